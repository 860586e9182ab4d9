#pragma once

#include <ostream>
#include <streambuf>

namespace testsupport
{

/// An output stream whose writes all fail, as a pipe's do once its reader has gone (with
/// SIGPIPE ignored); counts the attempts that reach it.
class FailingStream final : public std::ostream
{
public:
    FailingStream() : std::ostream (&buffer) {}

    /// Writes and flushes that reached the stream's buffer.
    int attempts() const noexcept    { return buffer.attempts; }

private:
    struct Buffer final : std::streambuf
    {
        int_type overflow (int_type) override                   { ++attempts; return traits_type::eof(); }
        std::streamsize xsputn (const char*, std::streamsize) override { ++attempts; return 0; }
        int sync() override                                     { ++attempts; return -1; }

        int attempts = 0;
    };

    Buffer buffer;
};

} // namespace testsupport
