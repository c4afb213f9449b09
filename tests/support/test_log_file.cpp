/*
 * Tests a log that writes messages to a file and to standard error, two sides that can be muted
 * separately. The tests swap the buffer behind std::cerr to see the console side and read the log
 * from disk for the other. Plain messages obey both mute flags, while warnings and errors reach
 * the console regardless. Nothing goes to the file until open succeeds, but the console side works
 * without it.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "../helpers/scratch_dir.h"
#include "support/log_file.h"

namespace {

// The colour codes belong to the console text; the log gets a plain "WARNING: " or "ERROR: ".
const std::string kWarnC = "\x1b[33mWARNING:\x1b[0m ";
const std::string kErrorC = "\x1b[33mERROR:\x1b[0m ";

// Standard error into a string while in scope. Each write also notes the
// size that the watched log file has at that moment, which tells whether
// the log side was written before or after the console side.
class StderrCapture : public std::stringbuf {
public:
    std::string watched;
    std::vector<std::uintmax_t> logSizeAtWrite;

    StderrCapture() : old_(std::cerr.rdbuf(this)) {}
    // std::cerr outlives this object, so the old buffer must go back; otherwise later output would
    // use a destroyed one.
    ~StderrCapture() override { std::cerr.rdbuf(old_); }

protected:
    // A stream can hand over text in blocks, here, or by single characters, through overflow, so
    // both have to note the size.
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        note();
        return std::stringbuf::xsputn(s, n);
    }
    int_type overflow(int_type c) override {
        note();
        return std::stringbuf::overflow(c);
    }

private:
    std::streambuf* old_;
    void note() {
        if (watched.empty()) return;
        // The error_code form does not throw on a missing file; a log that cannot be measured
        // counts as size 0.
        std::error_code ec;
        std::uintmax_t size = std::filesystem::file_size(watched, ec);
        logSizeAtWrite.push_back(ec ? 0 : size);
    }
};

using LogFile = scratch_dir;

}  // namespace

// An ending of .log is kept and cut off for the prefix. Case matters, so run.LOG gets a second
// ending, and other endings stay: out.gz becomes out.gz.log.
TEST_F(LogFile, OpenNamesTheLog) {
    struct {
        std::string given, file, prefix;
    } cases[] = {
        {"run", "run.log", "run"},         {"run.log", "run.log", "run"},      {"run.LOG", "run.LOG.log", "run.LOG"},
        {"out.gz", "out.gz.log", "out.gz"}, {"a.b", "a.b.log", "a.b"},
    };
    for (auto& c : cases) {
        lfile log;
        ASSERT_TRUE(log.open(path(c.given))) << c.given;
        EXPECT_EQ(log.name(), path(c.file));
        EXPECT_EQ(log.getPrefix(), path(c.prefix));
        log.printlnL("plain text");
        log.close();
        EXPECT_EQ(fileBytes(path(c.file)), "plain text\n") << c.given;
    }
    EXPECT_FALSE(std::filesystem::exists(path("run.LOG")));
    EXPECT_FALSE(std::filesystem::exists(path("out.gz")));
}

TEST_F(LogFile, PrefixAndNameBeforeOpen) {
    lfile log;
    EXPECT_EQ(log.name(), "");
    EXPECT_EQ(log.getPrefix(), "");
    // The prefix is worked out from file, so it follows a direct assignment; a name without a dot
    // comes back whole.
    log.file = "nodot";
    EXPECT_EQ(log.getPrefix(), "nodot");
}

TEST_F(LogFile, OpenReplacesAnExistingLog) {
    std::ofstream(path("old.log")) << "previous run\n";
    lfile log;
    ASSERT_TRUE(log.open(path("old")));
    log.printlnL("new");
    // The log is still open, so the line has to be on disk without waiting for close.
    EXPECT_EQ(fileBytes(path("old.log")), "new\n");
}

TEST_F(LogFile, OpenFailureLosesTheLogSideOnly) {
    StderrCapture err;
    lfile log;
    EXPECT_FALSE(log.open(path("missing/dir/run")));
    EXPECT_EQ(err.str(), "") << "open prints nothing";
    log.println("still here");
    log.warning("w");
    EXPECT_EQ(err.str(), "still here\n" + kWarnC + "w\n");
}

TEST_F(LogFile, OpenOnAnOpenLogMovesToTheNewOne) {
    lfile log;
    ASSERT_TRUE(log.open(path("first")));
    log.printlnL("one");
    ASSERT_TRUE(log.open(path("second")));
    EXPECT_EQ(log.name(), path("second.log"));
    log.printlnL("two");
    log.close();
    EXPECT_EQ(fileBytes(path("first.log")), "one\n");
    EXPECT_EQ(fileBytes(path("second.log")), "two\n");
}

TEST_F(LogFile, PrintFamiliesFollowTheMuteFlags) {
    typedef void (lfile::*op)(std::string);
    struct {
        const char* name;
        op f;
        bool toLog, toConsole, line;
    } ops[] = {
        {"print", &lfile::print, true, true, false},       {"printC", &lfile::printC, false, true, false},
        {"printL", &lfile::printL, true, false, false},    {"println", &lfile::println, true, true, true},
        {"printlnC", &lfile::printlnC, false, true, true}, {"printlnL", &lfile::printlnL, true, false, true},
    };
    for (auto& o : ops)
        for (bool c : {true, false})
            for (bool l : {true, false}) {
                // Names can repeat: print with both sides on and printC with the console off both
                // give printCL. That does no harm, since open replaces the file and each is read
                // before the next is opened.
                std::string name = path(std::string(o.name) + (c ? "C" : "") + (l ? "L" : ""));
                StderrCapture err;
                lfile log;
                ASSERT_TRUE(log.open(name));
                if (!c) log.muteC();
                if (!l) log.muteL();
                (log.*o.f)("msg");
                log.close();
                std::string text = o.line ? "msg\n" : "msg";
                // Text is expected only where the operation writes to a side and that side is not
                // muted: printL with the log muted leaves both empty.
                EXPECT_EQ(fileBytes(name + ".log"), o.toLog && l ? text : "") << o.name << " C=" << c << " L=" << l;
                EXPECT_EQ(err.str(), o.toConsole && c ? text : "") << o.name << " C=" << c << " L=" << l;
            }
}

TEST_F(LogFile, UnmuteTurnsSidesBackOn) {
    StderrCapture err;
    lfile log;
    ASSERT_TRUE(log.open(path("u")));
    log.muteC();
    log.muteL();
    log.println("hidden");
    log.unmuteC();
    log.unmuteL();
    log.println("shown");
    EXPECT_EQ(fileBytes(path("u.log")), "shown\n");
    EXPECT_EQ(err.str(), "shown\n");
}

TEST_F(LogFile, WarningReachesTheConsoleEvenWhenMuted) {
    StderrCapture err;
    lfile log;
    ASSERT_TRUE(log.open(path("w")));
    log.warning("first");
    log.muteC();
    log.warning("second");
    log.muteL();
    log.warning("third");
    // muteC changes nothing here but muteL holds, so three warnings reach the console and two the
    // log.
    EXPECT_EQ(err.str(), kWarnC + "first\n" + kWarnC + "second\n" + kWarnC + "third\n");
    EXPECT_EQ(fileBytes(path("w.log")), "WARNING: first\nWARNING: second\n");
}

TEST_F(LogFile, PrintBeforeOpenGoesToTheConsoleOnly) {
    StderrCapture err;
    lfile log;
    log.print("early ");
    log.println("line");
    EXPECT_EQ(err.str(), "early line\n");
    // The failed log writes leave nothing behind once a log is opened.
    ASSERT_TRUE(log.open(path("late")));
    log.println("later");
    EXPECT_EQ(fileBytes(path("late.log")), "later\n");
}

TEST_F(LogFile, OrderOfTheTwoSides) {
    StderrCapture err;
    lfile log;
    ASSERT_TRUE(log.open(path("order")));
    err.watched = path("order.log");

    log.println("abc");  // log first: four bytes on disk when the console sees it
    ASSERT_FALSE(err.logSizeAtWrite.empty());
    // Only the first write is compared, as one message may arrive in several.
    EXPECT_EQ(err.logSizeAtWrite.front(), 4u);

    err.logSizeAtWrite.clear();
    log.warning("x");  // console first: the log still holds only "abc\n"
    ASSERT_FALSE(err.logSizeAtWrite.empty());
    EXPECT_EQ(err.logSizeAtWrite.front(), 4u);
    EXPECT_EQ(fileBytes(path("order.log")), "abc\nWARNING: x\n");
}

TEST_F(LogFile, ErrorWritesBothSidesAndExitsWithOne) {
    lfile log;
    ASSERT_TRUE(log.open(path("err")));
    log.printlnL("before");
    // EXPECT_EXIT runs error in a child process and matches that child's standard error, so no
    // StderrCapture is used. The child writes to the same log file, which the parent reads
    // afterwards.
    EXPECT_EXIT(log.error("boom"), ::testing::ExitedWithCode(1), "^\x1b\\[33mERROR:\x1b\\[0m boom\n$");
    EXPECT_EQ(fileBytes(path("err.log")), "before\nERROR: boom\n");
}

TEST_F(LogFile, ErrorWithTheLogMutedLeavesItUntouched) {
    lfile log;
    ASSERT_TRUE(log.open(path("quiet")));
    log.printlnL("before");
    log.muteL();
    log.muteC();
    // The console is muted as well, yet the message must still appear there.
    EXPECT_EXIT(log.error("boom"), ::testing::ExitedWithCode(1), "\x1b\\[33mERROR:\x1b\\[0m boom");
    EXPECT_EQ(fileBytes(path("quiet.log")), "before\n");
}
