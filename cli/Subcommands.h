#pragma once

#include "cli/Subcommand.h"

/// The program's subcommands, in the order --help lists them. A new subcommand is one more row
/// here and a run function of its own.
const std::vector<Subcommand>& subcommands();

/// The whole --help text: usage, every subcommand with its options, the exit codes.
juce::String helpText (const std::vector<Subcommand>& table);

/// One subcommand's help (`SUBCOMMAND --help`, `help SUBCOMMAND`): its usage, what it does and
/// its options; required options are shown without brackets.
juce::String subcommandHelpText (const Subcommand& subcommand);

/// "flash IMAGE [--device DEVICE] ...": the subcommand, its arguments and its options.
juce::String synopsisOf (const Subcommand& subcommand);
