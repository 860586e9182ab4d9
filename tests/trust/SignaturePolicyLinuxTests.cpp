// A policy file that is there but cannot be read as a policy requires signatures, and says why;
// none of them is waited for.

#include "trust/SignaturePolicy.h"
#include "update/ImageFiles.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

// Each case puts one kind of bad file where a policy belongs and expects readFile to come back
// with signatures required and exactly one problem. A plain read of /dev/zero never ends, and
// opening a FIFO that has no writer blocks, so a reader that waited for either would hang this
// test instead of failing it.
TEST (SignaturePolicyLinux, WhatCannotBeReadAsAPolicyRequiresSignatures)
{
    struct Case
    {
        const char* name;
        std::function<void (const juce::File&)> make;
        const char* reasonHolds;
    };

    const auto text = [] (std::string bytes)
    {
        // The bytes are captured by copy because the returned function runs later, when the
        // parameter of the outer lambda is gone.
        return [bytes] (const juce::File& file) { file.replaceWithData (bytes.data(), bytes.size()); };
    };

    // The explicit length 28 keeps what follows the zero byte: "# policy" and its newline fill
    // bytes 0 to 8, so the zero byte is byte 9. Likewise "require-signature" and its newline are
    // 18 bytes, which puts the first invalid UTF-8 byte at 18.
    const Case cases[] {
        { "a link to /dev/zero", [] (const juce::File& f) { ::symlink ("/dev/zero", f.getFullPathName().toRawUTF8()); }, "it is a character device, not a file" },
        { "a FIFO",              [] (const juce::File& f) { ::mkfifo (f.getFullPathName().toRawUTF8(), 0644); },       "it is a FIFO (named pipe), not a file" },
        { "zero bytes",          text (std::string (100, '\0')),                                                       "not text (a zero byte at byte 0)" },
        { "a setting, then a zero byte", text (std::string ("# policy\n\0require-signature\n", 28)),                  "a zero byte at byte 9" },
        { "not UTF-8",           text ("require-signature\n\xff\xfe\n"),                                               "not text (not UTF-8 at byte 18)" },
        { "garbage text",        text ("yes please\n"),                                                                "line 1 is not a known setting: \"yes please\"" },
        { "control characters",  text ("\x1b[2Jrequire\n"),                                                            "line 1 is not a known setting: \"?[2Jrequire\"" },
        { "too large",           text (std::string (SignaturePolicy::maxPolicyFileSize + 1, '#')),                     "larger than 65536 bytes" },
    };

    for (auto& test : cases)
    {
        SCOPED_TRACE (test.name);
        testsupport::TempFolder folder;
        const auto file = folder.file ("policy");
        test.make (file);

        const auto policy = SignaturePolicy::readFile (file);
        EXPECT_TRUE (policy.requiresSignature());
        // Asserted rather than expected, because the next line indexes the first problem.
        ASSERT_EQ (policy.problems().size(), 1u);
        EXPECT_TRUE (policy.problems()[0].reason.contains (test.reasonHolds)) << policy.problems()[0].reason;
    }
}
