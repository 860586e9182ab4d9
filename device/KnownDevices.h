#pragma once

#include <juce_core/juce_core.h>

#include <utility>

/// The vendor/product pairs of the devices in their update mode that the updater writes to:
/// watched for arrivals and removals, and listed by the console program.
constexpr std::pair<juce::uint16, juce::uint16> knownDevicePairs[] = { { 0x9527, 0xC157 }, { 0x0483, 0x5550 }, { 0x3703, 0x0001 } };

/// The pairs searched, in this order, for an image that names no device.
constexpr std::pair<juce::uint16, juce::uint16> defaultDevicePairs[] = { { 0x9527, 0xC157 }, { 0x3703, 0x0001 } };
