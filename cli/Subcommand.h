#pragma once

#include "station/ExitCode.h"

#include <juce_core/juce_core.h>

#include <map>
#include <vector>

class Console;

/// One long option of a subcommand.
struct OptionSpec
{
    juce::String name;          ///< with its dashes: "--json"
    juce::String valueName;     ///< empty for a flag; else the value's placeholder in the help: "LANGUAGE"
    juce::String help;          ///< one line for --help: its key in the catalogues
    juce::StringArray choices;  ///< the only values accepted; empty: any value
    bool valueOptional = false; ///< the value may be left out; when given, only as "--name=value"
    bool required = false;      ///< the command line must give it (the help shows it without brackets)
    bool standsForArguments = false; ///< given, the subcommand takes no positional arguments: its value names them
};

/// A subcommand's command line after parsing: its positional arguments and the options given.
struct Invocation
{
    juce::StringArray arguments;                     ///< in the order given
    std::map<juce::String, juce::String> options;    ///< option name -> value ("" for a flag); the last one given wins

    bool has (const juce::String& option) const      { return options.count (option) != 0; }

    juce::String valueOf (const juce::String& option, const juce::String& fallback) const
    {
        const auto found = options.find (option);
        return found != options.end() ? found->second : fallback;
    }
};

/// One row of the program's subcommand table: what the parser checks and --help shows, and
/// the function that runs it. A run function writes through the Console and returns the
/// cause of its ending; it is called on the main thread, once per process.
struct Subcommand
{
    juce::String name;
    juce::StringArray argumentNames;   ///< the positional arguments, all required: { "IMAGE" }
    juce::String summary;              ///< one line for --help: its key in the catalogues
    std::vector<OptionSpec> options;
    ExitCode (*run) (const Invocation&, const Console&) = nullptr;
    bool needsHidLayer = false;        ///< it looks for devices: a HID layer that cannot start ends it first

    const OptionSpec* findOption (const juce::String& optionName) const
    {
        for (auto& option : options)
            if (option.name == optionName)
                return &option;

        return nullptr;
    }
};
