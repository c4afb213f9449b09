/*
 * Checks that unfinished output files do not outlive a run: a list of files that can be deleted in
 * one go or by a signal, and a wrapper that writes under a temporary name and gives the file its
 * final name on commit. The list belongs to the whole process, so each test that adds to it either
 * empties it with removeAll() or works in a child process. What still exists on disk afterwards
 * shows what was listed.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "io/temporary_output.h"
#include "io/unfinished_outputs.h"

namespace fs = std::filesystem;

namespace {

class OutputFiles : public ::testing::Test {
protected:
    fs::path dir;

    void SetUp() override {
        // mkdtemp replaces the six X's in the buffer it is given, so the path has to sit in a
        // writable string and goes to dir only afterwards.
        std::string t = (fs::path(::testing::TempDir()) / "outputs.XXXXXX").string();
        ASSERT_NE(mkdtemp(&t[0]), nullptr);
        dir = t;
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string path(const std::string& name) const { return (dir / name).string(); }
    std::string make(const std::string& name) const {
        std::string p = path(name);
        std::ofstream(p) << "text\n";
        return p;
    }
};

}  // namespace

TEST_F(OutputFiles, RemoveAllDeletesWhatIsStillListedBeyondTheFixedTable) {
    // More files than the table that the signal handlers walk has slots.
    std::vector<std::string> files;
    for (int i = 0; i < 70; i++) {
        files.push_back(make("f" + std::to_string(i)));
        unfinished::add(files.back());
    }
    const std::string unlisted = make("unlisted");
    // The first entry and the 70th are taken off, so removal has to work at both ends of the list,
    // and i = 1 to 68 must be deleted below.
    unfinished::remove(files.front());
    unfinished::remove(files.back());
    unfinished::removeAll();
    EXPECT_TRUE(fs::exists(files.front()));
    EXPECT_TRUE(fs::exists(files.back()));
    EXPECT_TRUE(fs::exists(unlisted));
    for (std::size_t i = 1; i + 1 < files.size(); i++) EXPECT_FALSE(fs::exists(files[i])) << files[i];

    // The list is empty afterwards.
    make("f1");
    unfinished::removeAll();
    EXPECT_TRUE(fs::exists(path("f1")));
}

using OutputFilesDeathTest = OutputFiles;

TEST_F(OutputFilesDeathTest, SignalsRemoveTheListedFilesAndEndTheProcessBySignal) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        const std::string listed = path("listed" + std::to_string(sig));
        const std::string done = path("done" + std::to_string(sig));
        // The block runs in a child process: its list ends with it, while the files it wrote stay
        // on disk for the checks below. Should raise() return, exit(0) ends the child normally and
        // KilledBySignal fails.
        EXPECT_EXIT(
            {
                std::ofstream(listed) << "partial\n";
                std::ofstream(done) << "complete\n";
                unfinished::add(listed);
                unfinished::add(done);
                unfinished::remove(done);
                raise(sig);
                std::exit(0);
            },
            ::testing::KilledBySignal(sig), "")
            << sig;
        EXPECT_FALSE(fs::exists(listed)) << sig;
        EXPECT_TRUE(fs::exists(done)) << sig;
    }
}

TEST(UnfinishedOutputsDeathTest, ASignalIgnoredAtTheStartStaysIgnored) {
    // A fresh copy of the test program, so that the handlers are set by the
    // add() below and not inherited from an earlier test.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The ignored SIGHUP has to return from raise(), so that SIGTERM ends the child. Had add() put
    // its handler on SIGHUP, the child would die of the wrong signal.
    EXPECT_EXIT(
        {
            signal(SIGHUP, SIG_IGN);
            unfinished::add("/nonexistent/unfinished.tmp");
            raise(SIGHUP);
            raise(SIGTERM);
            std::exit(0);
        },
        ::testing::KilledBySignal(SIGTERM), "");
    GTEST_FLAG_SET(death_test_style, style);
}

TEST(TemporaryOutput, HiddenNameInTheSameDirectory) {
    const std::string pid = std::to_string(getpid());
    // Of a long base name 200 characters are kept. With the leading dot, a seven-digit pid and its
    // dot, and ".tmp", that makes 213, under the usual limit of 255 bytes for one name.
    const std::string longBase(300, 'x');
    const std::pair<std::string, std::string> cases[] = {
        {"out.hap.gz", ".out.hap.gz." + pid + ".tmp"},
        {"runs/chr20/out.sample", "runs/chr20/.out.sample." + pid + ".tmp"},
        {"/abs.d/out", "/abs.d/.out." + pid + ".tmp"},
        {"dir/" + longBase, "dir/." + longBase.substr(0, 200) + "." + pid + ".tmp"},
    };
    for (const auto& c : cases) EXPECT_EQ(temporary_output::temporaryName(c.first), c.second) << c.first;
}

TEST_F(OutputFiles, TemporaryOutputIsListedUntilCommitted) {
    const std::string name = make("out.txt");
    temporary_output t;
    const std::string temp = t.begin(name);
    EXPECT_EQ(temp, temporary_output::temporaryName(name));
    EXPECT_EQ(t.path(), temp);
    std::ofstream(temp) << "new\n";
    ASSERT_TRUE(t.commit());
    EXPECT_FALSE(fs::exists(temp));
    std::ifstream in(name);
    std::string line;
    EXPECT_TRUE(std::getline(in, line) && line == "new") << "the old file was not replaced";
    // Committed once, it is off the list and a second commit does nothing.
    make(fs::path(temp).filename().string());
    // The file just put back under the temporary name tells both faults: a second rename would
    // move it away, and an entry left on the list would let removeAll() delete it.
    EXPECT_TRUE(t.commit());
    unfinished::removeAll();
    EXPECT_TRUE(fs::exists(temp));

    // Abandoned (the file could not be opened): off the list as well.
    temporary_output a;
    const std::string never = a.begin(path("never.txt"));
    a.abandon();
    make(fs::path(never).filename().string());
    unfinished::removeAll();
    EXPECT_TRUE(fs::exists(never));

    // A file that cannot take its name stays listed, for the run's fault.
    temporary_output b;
    const std::string stuck = b.begin(path("busy"));
    std::ofstream(stuck) << "complete\n";
    // A directory now holds the final name, and a plain file cannot be renamed over a directory,
    // so commit() has to fail.
    fs::create_directories(path("busy/sub"));
    EXPECT_FALSE(b.commit());
    EXPECT_TRUE(fs::exists(stuck));
    unfinished::removeAll();
    EXPECT_FALSE(fs::exists(stuck));
    EXPECT_TRUE(fs::is_directory(path("busy/sub")));
}

TEST_F(OutputFiles, DevicesAndLinksAreWrittenDirectlyAndNeverListed) {
    make("target.txt");
    fs::create_symlink(path("target.txt"), path("link.txt"));
    for (const std::string& name : {path("link.txt"), std::string("/dev/null")}) {
        temporary_output t;
        EXPECT_EQ(t.begin(name), name);
        // If begin() had listed the name, this would delete the link or try to delete the device
        // while it is being written.
        unfinished::removeAll();
        EXPECT_TRUE(fs::exists(name)) << name;
        EXPECT_TRUE(t.commit()) << name;
    }
    // Renaming a temporary file to this name would have replaced the link itself by a plain file,
    // which is why begin() hands back the name unchanged.
    EXPECT_TRUE(fs::is_symlink(path("link.txt")));
    EXPECT_TRUE(fs::exists(path("target.txt")));
}
