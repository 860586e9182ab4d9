/*
 * Picks a translation key for what keeps the user from a node and fills in the group and user
 * names only after translating, so every translation must keep both placeholders as they are.
 */
#include "device/NodeAccess.h"

juce::String nodeAccessAdvice (const juce::String& path)
{
    const auto problem = nodeAccessProblem (path);
    const auto* key = problem == NodeAccessProblem::ruleMissing    ? "access.ruleMissing"
                    : problem == NodeAccessProblem::ruleNotApplied ? "access.ruleNotApplied"
                    : problem == NodeAccessProblem::loginAgain     ? "access.loginAgain"
                                                                   : "access.noLocalSession";

    return juce::translate (key).replace ("{group}", deviceAccessGroup)
                                .replace ("{user}", juce::SystemStats::getLogonName());
}
