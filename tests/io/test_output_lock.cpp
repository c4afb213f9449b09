/*
 * Tests the claims that runs place on an output through a lock file beside it: a writer excludes
 * other runs, readers share, and a killed run blocks nothing. Conflicts need a second process, so
 * a forked child makes one claim, answers over a pipe whether it got it, and then waits for a
 * signal. The fixture gives each test its own directory and drops the test process's claims before
 * removing it.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "io/output_lock.h"

namespace fs = std::filesystem;
using output_lock::claim;

namespace {

// Another run: a child process that makes one claim and holds it until it
// is told to end (normally, releasing it) or is killed.
class other_run {
public:
    other_run(const std::string& output, claim how) {
        int answerPipe[2];
        if (pipe(answerPipe) != 0) std::abort();
        pid = fork();
        if (pid == 0) {
            close(answerPipe[0]);
            // The handler is installed before the claim is answered. Otherwise a SIGUSR1 sent
            // right after the answer could end the child by default action, with nothing released.
            signal(SIGUSR1, endNormally);
            const fault f = output_lock::acquire(output, how);
            const char answer = f ? 'n' : 'y';
            if (write(answerPipe[1], &answer, 1) != 1) _exit(2);
            while (true) pause();
        }
        // With its own write end still open, the parent would wait forever in read if the child
        // died without an answer; closed, it sees end of file and held stays false.
        close(answerPipe[1]);
        char answer = 'n';
        held = read(answerPipe[0], &answer, 1) == 1 && answer == 'y';
        close(answerPipe[0]);
    }
    ~other_run() {
        // The check matters: once the child is reaped pid is -1, and ::kill with -1 signals every
        // process the caller may signal.
        if (pid > 0) kill(SIGKILL);
    }
    // Ends normally, as a run that is done.
    void end() { kill(SIGUSR1); }
    void kill(int sig) {
        ::kill(pid, sig);
        int status;
        // Waits until the child is gone, so its locks are gone too when the caller makes the next
        // claim.
        waitpid(pid, &status, 0);
        pid = -1;
    }

    pid_t pid = -1;
    bool held = false;


private:
    static void endNormally(int) {
        output_lock::releaseAllAtSignal();
        // _exit skips the exit handlers and static destructors the child inherited from the test
        // program.
        _exit(0);
    }
};

class OutputLock : public ::testing::Test {
protected:
    fs::path dir;

    void SetUp() override {
        std::string t = (fs::path(::testing::TempDir()) / "locks.XXXXXX").string();
        ASSERT_NE(mkdtemp(&t[0]), nullptr);
        dir = t;
    }
    void TearDown() override {
        output_lock::releaseAll();
        fs::remove_all(dir);
    }
    std::string path(const std::string& name) const { return (dir / name).string(); }
    long files() const { return std::distance(fs::directory_iterator(dir), fs::directory_iterator()); }
};

}  // namespace

TEST_F(OutputLock, TheLockFileIsHiddenBesideTheOutput) {
    EXPECT_EQ(output_lock::lockName("out.bcf"), ".out.bcf.lock");
    EXPECT_EQ(output_lock::lockName("a/b/out.bcf.csi"), "a/b/.out.bcf.csi.lock");
    EXPECT_EQ(output_lock::lockName("/out"), "/.out.lock");
}

TEST_F(OutputLock, AWriteClaimOfALiveRunRefusesEveryOtherAndAKilledOneBlocksNothing) {
    const std::string out = path("o.bcf");
    other_run first(out, claim::write);
    ASSERT_TRUE(first.held);
    EXPECT_TRUE(fs::exists(path(".o.bcf.lock")));
    const std::string busy = "Output file [" + out + "] is being written by another run (process " +
                             std::to_string(first.pid) + "): wait for it to end or choose other names";
    EXPECT_EQ(output_lock::acquire(out, claim::write).message, busy);
    EXPECT_EQ(output_lock::acquire(out, claim::read).message, busy);
    other_run second(out, claim::write);
    EXPECT_FALSE(second.held);

    // SIGKILL leaves the lock file, but no lock on it.
    first.kill(SIGKILL);
    EXPECT_TRUE(fs::exists(path(".o.bcf.lock")));
    other_run third(out, claim::write);
    EXPECT_TRUE(third.held);
    // A fault converts to true, so EXPECT_TRUE on acquire means that the claim was refused.
    EXPECT_TRUE(output_lock::acquire(out, claim::read));
    third.end();
    EXPECT_EQ(files(), 0) << "the lock file is removed with the claim";

    // (No process is forked from here on: a child would share the claims.)
    EXPECT_FALSE(output_lock::acquire(out, claim::write));
    EXPECT_FALSE(output_lock::acquire(out, claim::write)) << "a second claim of the same run is no conflict";
    output_lock::releaseAll();
    EXPECT_EQ(files(), 0);
}

TEST_F(OutputLock, ReadClaimsGoTogetherAndKeepWritersAwayUntilTheLastEnds) {
    const std::string plan = path("chr20.plan");
    other_run a(plan, claim::read), b(plan, claim::read);
    ASSERT_TRUE(a.held);
    ASSERT_TRUE(b.held);
    const fault f = output_lock::acquire(plan, claim::write);
    EXPECT_NE(f.message.find("Output file [" + plan + "] is being read by another run (process "), std::string::npos)
        << f.message;
    a.end();
    EXPECT_TRUE(fs::exists(path(".chr20.plan.lock"))) << "another run still reads";
    // One of two readers has ended, and the other is enough to refuse a writer.
    EXPECT_TRUE(output_lock::acquire(plan, claim::write));
    b.end();
    EXPECT_EQ(files(), 0) << "the last reader removes the lock file";
    EXPECT_FALSE(output_lock::acquire(plan, claim::write));
}

TEST_F(OutputLock, ALinkOrAFolderAtTheLockNameIsNeverFollowedAndDirectOutputsTakeNoLock) {
    std::ofstream(path("target")) << "keep\n";
    fs::create_symlink(path("target"), path(".o.txt.lock"));
    fs::create_directory(path(".p.txt.lock"));
    // The fault names the lock file, not the output, since that is the path which could not be
    // used.
    EXPECT_EQ(output_lock::acquire(path("o.txt")).message, "Cannot write file [" + path(".o.txt.lock") + "]");
    EXPECT_EQ(output_lock::acquire(path("p.txt")).message, "Cannot write file [" + path(".p.txt.lock") + "]");
    std::ifstream in(path("target"));
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "keep\n");
    for (const char* direct : {"/dev/null", "-", "/dev/stdout"}) EXPECT_FALSE(output_lock::acquire(direct)) << direct;
    EXPECT_FALSE(fs::exists("/dev/.null.lock"));
    EXPECT_FALSE(fs::exists(".-.lock"));
}
