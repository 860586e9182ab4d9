// What keeps a user from a device node, told from udev's rule folders and its record of the
// node, laid out in a folder that stands for the system's root. /dev/null (c1:3) is the node.

#include "device/NodeAccess.h"
#include "kit/util/TranslationCatalogue.h"
#include "resources/Catalogues.h"
#include "FreshFolder.h"

#include <gtest/gtest.h>

namespace
{

struct AccessCase
{
    const char* name;
    const char* ruleFolder;   ///< where the program's rule lies under the root, or nullptr
    const char* record;       ///< udev's record of c1:3, or nullptr
    NodeAccessProblem expected;
};

const AccessCase accessCases[] = {
    { "NoRuleAnywhere",                nullptr,                  nullptr,                 NodeAccessProblem::ruleMissing },
    { "RuleInEtcNotApplied",           "etc/udev/rules.d",       nullptr,                 NodeAccessProblem::ruleNotApplied },
    { "RuleInUsrLibRecordWithoutTag",  "usr/lib/udev/rules.d",   "E:ID_SEAT=seat0\nG:seat\n", NodeAccessProblem::ruleNotApplied },
    { "RuleInRunTaggedNoSession",      "run/udev/rules.d",       "G:seat\nG:uaccess\n",   NodeAccessProblem::noLocalSession },
    { "CurrentTagOnlyNoSession",       "lib/udev/rules.d",       "Q:uaccess\n",           NodeAccessProblem::noLocalSession },
    { "TaggedByAnotherRule",           nullptr,                  "G:uaccess\n",           NodeAccessProblem::noLocalSession },
    { "RuleUnderUsrLocalIsNotRead",    "usr/local/lib/udev/rules.d", nullptr,             NodeAccessProblem::ruleMissing },
};

class NodeAccessProblemTest : public testing::TestWithParam<AccessCase> {};

TEST_P (NodeAccessProblemTest, SaysWhatIsMissing)
{
    const auto& c = GetParam();
    const auto root = testsupport::makeFreshFolder ("node-access");

    const auto write = [] (const juce::File& file, const char* text)
    {
        return file.getParentDirectory().createDirectory() && file.replaceWithText (text);
    };

    if (c.ruleFolder != nullptr)
    {
        ASSERT_TRUE (write (root.getChildFile (c.ruleFolder).getChildFile ("70-device-updater.rules"), "# rule\n"));
    }

    if (c.record != nullptr)
    {
        ASSERT_TRUE (write (root.getChildFile ("run/udev/data/c1:3"), c.record));
    }

    // This user is in no access group here (the test machine has none, or not for this user).
    EXPECT_EQ (nodeAccessProblem ("/dev/null", root), c.expected);
    root.deleteRecursively();
}

INSTANTIATE_TEST_SUITE_P (NodeAccess, NodeAccessProblemTest, testing::ValuesIn (accessCases),
                          [] (const testing::TestParamInfo<AccessCase>& param) { return std::string (param.param.name); });

TEST (NodeAccess, TheAdviceNamesTheCommandForWhatIsMissing)
{
    // This machine's own state decides which; every one names the udev rule and fills its names in.
    installTranslation (Catalogues::english());
    const auto advice = nodeAccessAdvice ("/dev/null");
    EXPECT_TRUE (advice.contains ("udev")) << advice;
    EXPECT_FALSE (advice.contains ("{")) << advice;
}

} // namespace
