#pragma once

#include "cli/Subcommand.h"

/// The program's subcommands, in the order --help lists them. A new subcommand is one more row
/// here and a run function of its own.
const std::vector<Subcommand>& subcommands();

/// The whole --help text: usage, every subcommand with its options, the exit codes.
juce::String helpText (const std::vector<Subcommand>& table);
