#ifndef TESTS_HELPERS_TEST_OUTPUT_H
#define TESTS_HELPERS_TEST_OUTPUT_H

// Helpers that several test programs share: what a call prints, standard
// output in death tests, and gzip data made with zlib itself (so that the
// streams are tested against the format, not against themselves).

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <iostream>
#include <string>

#include "run/messages.h"

// Runs f and returns what it printed on standard output.
template <class F>
std::string printed(F f) {
    ::testing::internal::CaptureStdout();
    f();
    std::cout.flush();
    return ::testing::internal::GetCapturedStdout();
}

// In a death test's child: standard output goes to standard error, where the
// test sees it, through the same line tracking as the programs.
inline void stdoutToStderr() {
    std::cout.flush();
    dup2(2, 1);
    msg::trackStandardOutput();
}

// What a program's main does with a fault the library returns: prints it
// and ends the run (a death test's child).
inline void endOnFault(const fault& f) {
    if (f) msg::fail(f);
}

// Matches the whole text, not a regular expression.
inline ::testing::Matcher<const std::string&> Exactly(const std::string& text) {
    return ::testing::Matcher<const std::string&>(text);
}

inline std::string gzipOf(const std::string& text, int level = Z_DEFAULT_COMPRESSION, int windowBits = 15 + 16) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(deflateBound(&z, text.size()) + 64, '\0');
    z.next_in = (Bytef*)text.data();
    z.avail_in = (uInt)text.size();
    z.next_out = (Bytef*)&out[0];
    z.avail_out = (uInt)out.size();
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

#endif
