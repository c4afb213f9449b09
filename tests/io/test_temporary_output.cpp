/*
 * Exercises, on real files in a scratch folder, how an output is written under a hidden temporary
 * name and takes its final name only at the end. The path under test is begin, write through the
 * descriptor, close, ready, then commitAll, with discard as the way out before ready. Temporary
 * files are also on a process-wide list, which removeAll or a handled signal deletes, so what one
 * object leaves listed outlives that object. Signal cases run in a child process, and the parent
 * then looks at what the child left on disk.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "io/temporary_output.h"
#include "io/unfinished_outputs.h"

namespace fs = std::filesystem;

namespace {

// Gives each test its own empty folder, so a test can count the entries in it to prove that no
// temporary file was left behind.
class OutputFiles : public ::testing::Test {
protected:
    fs::path dir;

    void SetUp() override {
        std::string t = (fs::path(::testing::TempDir()) / "outputs.XXXXXX").string();
        // mkdtemp writes the final name over the X's in place, so it needs a mutable buffer, and
        // dir can be set only after it.
        ASSERT_NE(mkdtemp(&t[0]), nullptr);
        dir = t;
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string path(const std::string& name) const { return (dir / name).string(); }
    // Takes a name relative to dir, not a full path, and returns the full path. The stream is a
    // temporary, so the file is flushed and closed before the return.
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
    // The first and last added come off the list, which leaves f1 to f68 to be deleted. The loop
    // below runs over just those indexes.
    unfinished::remove(files.front());
    unfinished::remove(files.back());
    unfinished::removeAll();
    EXPECT_TRUE(fs::exists(files.front()));
    EXPECT_TRUE(fs::exists(files.back()));
    EXPECT_TRUE(fs::exists(unlisted));
    for (std::size_t i = 1; i + 1 < files.size(); i++) EXPECT_FALSE(fs::exists(files[i])) << files[i];

    // The list is empty afterwards.
    make("f1");
    // f1 was listed and deleted above. Made again under the same name, it would be deleted here if
    // its old entry had stayed.
    unfinished::removeAll();
    EXPECT_TRUE(fs::exists(path("f1")));
}

using OutputFilesDeathTest = OutputFiles;

// The child must die of the signal itself: a handler that cleaned up and then exited with a status
// would not satisfy KilledBySignal. The exit(0) after raise is reached only if the signal did not
// end the process, and fails the test too. GoogleTest runs suites whose names end in DeathTest
// before the others.
TEST_F(OutputFilesDeathTest, SignalsRemoveTheListedFilesAndEndTheProcessBySignal) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        const std::string listed = path("listed" + std::to_string(sig));
        const std::string done = path("done" + std::to_string(sig));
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

// SIGHUP is ignored before the first add(), as nohup does. If add() put a handler in its place,
// the child would die of SIGHUP and not reach SIGTERM, which is the signal expected. The listed
// path does not exist, so a removal that fails must not stop the process from ending.
TEST(UnfinishedOutputsDeathTest, ASignalIgnoredAtTheStartStaysIgnored) {
    // A fresh copy of the test program, so that the handlers are set by the
    // add() below and not inherited from an earlier test.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    // This style runs the test binary anew for the child instead of only forking. The flag is
    // global, so the earlier value is put back at the end.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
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
    // The base name is cut to 200 characters and the folder does not count towards that. The
    // result is 1 + 200 + 7 + 4 = 212 characters, below the usual limit of 255 for a file name.
    const std::string longBase(300, 'x');
    const std::pair<std::string, std::string> cases[] = {
        {"out.hap.gz", ".out.hap.gz.AbC123.tmp"},
        {"runs/chr20/out.sample", "runs/chr20/.out.sample.AbC123.tmp"},
        {"/abs.d/out", "/abs.d/.out.AbC123.tmp"},
        {"dir/" + longBase, "dir/." + longBase.substr(0, 200) + ".AbC123.tmp"},
    };
    for (const auto& c : cases) EXPECT_EQ(temporary_output::temporaryName(c.first, "AbC123"), c.second) << c.first;
}

namespace {

// A missing file reads as an empty string, and a last line without a newline gains one, so the
// texts compared here all end in a newline.
std::string content(const std::string& name) {
    std::ifstream in(name);
    std::string all, line;
    while (std::getline(in, line)) all += line + "\n";
    return all;
}

// Takes over the descriptor and closes it. A failed begin gives a negative descriptor, for which
// the write fails and the assertion reports it, so callers can pass the result of begin straight
// in.
void put(int fd, const std::string& text) {
    ASSERT_EQ(write(fd, text.data(), text.size()), (ssize_t)text.size());
    close(fd);
}

}  // namespace

TEST_F(OutputFiles, NewUnguessableFilesWithThePermissionsOfAnyNewFile) {
    const std::regex hidden("\\.out\\.txt\\.[A-Za-z0-9]{6}\\.tmp");
    // umask can be read only by setting it, so this call is made for its return value, which is
    // restored after the loop.
    const mode_t before = umask(0);
    std::set<std::string> names;
    for (mode_t mask : {022, 002, 077}) {
        umask(mask);
        temporary_output t;
        const int fd = t.begin(path("out.txt"));
        ASSERT_GE(fd, 0);
        struct stat st;
        ASSERT_EQ(fstat(fd, &st), 0);
        // For example, mask 022 must give 0644, 002 gives 0664 and 077 gives 0600. A file made
        // private, as mkstemp does, would fail the first two.
        EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << std::oct << mask;
        EXPECT_EQ(fs::path(t.path()).parent_path(), dir);
        EXPECT_TRUE(std::regex_match(fs::path(t.path()).filename().string(), hidden)) << t.path();
        // Each file is gone before the next begins, so a repeated random part would not collide on
        // disk. Only the size of this set shows it.
        names.insert(t.path());
        close(fd);
        t.discard();
        EXPECT_FALSE(fs::exists(t.path()));
    }
    umask(before);
    EXPECT_EQ(names.size(), 3u) << "the random part repeats";
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(OutputFiles, APlantedLinkOrFileAtTheTemporaryNameIsNeverOpened) {
    // Whatever is at the exact name the output is about to take, a link to
    // another file (or a dangling one) or a file of someone else's, the
    // output fails rather than write through it or over it.
    const std::string target = make("target.txt");
    const std::string name = path("out.txt");
    const std::string planted = temporary_output::temporaryName(name, "PLANTD");
    for (int k = 0; k < 3; k++) {
        // Removes the link itself and not its target. In the first round there is nothing to
        // remove.
        fs::remove(planted);
        if (k == 0) fs::create_symlink(target, planted);
        if (k == 1) fs::create_symlink(path("nothing.txt"), planted);
        if (k == 2) make(fs::path(planted).filename().string());
        temporary_output t;
        EXPECT_LT(t.begin(name, "PLANTD"), 0) << k;
        // A begin that failed does not own the name, so discard must leave the planted entry
        // alone.
        t.discard();
        // symlink_status does not follow the link. A plain exists would say false for the dangling
        // link of round 1, although the link is still there.
        EXPECT_TRUE(fs::exists(fs::symlink_status(planted))) << k;
        EXPECT_FALSE(fs::exists(path("nothing.txt"))) << k;
        EXPECT_EQ(content(target), "text\n") << k;
        EXPECT_LT(temporary_output::createNew(planted), 0) << k;
    }
    // Shows that the failed begins did not leave the name on the list. What stands there now is
    // the plain file of the last round.
    unfinished::removeAll();
    EXPECT_TRUE(fs::exists(fs::symlink_status(planted)));
    EXPECT_FALSE(fs::exists(name));
}

TEST_F(OutputFiles, TheDescriptorPathLeadsToTheFileMadeWhateverHasItsNameNow) {
    temporary_output t;
    const int fd = t.begin(path("out.csi"));
    ASSERT_GE(fd, 0);
    const std::string byFd = temporary_output::descriptorPath(fd, t.path());
    // Someone swaps the name for a link to a file of theirs.
    const std::string other = make("other.txt");
    // A rename keeps the open descriptor on the same file, so fd now leads to "moved" while the
    // temporary name leads to other.txt.
    fs::rename(t.path(), path("moved"));
    fs::create_symlink(other, t.path());
    // Opened by path, as a library that takes only file names would do. The descriptor is still
    // open here, and is closed only after this write.
    std::ofstream(byFd) << "index\n";
    EXPECT_EQ(content(other), "text\n");
    EXPECT_EQ(content(path("moved")), "index\n");
    close(fd);
    fs::remove(t.path());
    t.discard();
}

TEST_F(OutputFiles, ReadyOutputsTakeTheirNamesTogetherDataBeforeIndexes) {
    // An earlier run's set.
    for (const char* f : {"a.txt", "b.gz", "b.gz.csi"}) std::ofstream(path(f)) << "old\n";
    temporary_output a, b, index;
    // Begun and made ready with the index ahead of its data, so that the order of the calls cannot
    // be what puts the data first.
    const int fa = a.begin(path("a.txt")), fi = index.begin(path("b.gz.csi")), fb = b.begin(path("b.gz"));
    put(fa, "new a\n");
    put(fi, "new index\n");
    put(fb, "new b\n");
    index.ready(true);
    a.ready();
    b.ready();
    // Ready is not committed: the old set is whole, the new one waits.
    for (const char* f : {"a.txt", "b.gz", "b.gz.csi"}) EXPECT_EQ(content(path(f)), "old\n") << f;
    EXPECT_TRUE(fs::exists(a.path()));
    // The ready files are no longer the objects' to discard.
    a.discard();
    EXPECT_TRUE(fs::exists(a.path()));
    // A fault converts to true when there is an error, so false here means that the commit
    // succeeded.
    EXPECT_FALSE(temporary_output::commitAll());
    EXPECT_EQ(content(path("a.txt")), "new a\n");
    EXPECT_EQ(content(path("b.gz")), "new b\n");
    EXPECT_EQ(content(path("b.gz.csi")), "new index\n");
    for (const temporary_output* t : {&a, &b, &index}) EXPECT_FALSE(fs::exists(t->path()));
    EXPECT_FALSE(temporary_output::commitAll()) << "nothing is left to commit";

    // A data file that cannot take its name: the index registered before
    // it is not renamed either, and the run's fault removes what is left.
    temporary_output c, cIndex;
    const int fci = cIndex.begin(path("c.csi")), fc = c.begin(path("c"));
    put(fci, "index\n");
    put(fc, "data\n");
    // A folder that is not empty cannot be replaced by renaming a file onto it. It is made after
    // begin, so the failure comes at the commit.
    fs::create_directories(path("c/sub"));
    cIndex.ready(true);
    c.ready();
    const fault f = temporary_output::commitAll();
    EXPECT_EQ(f.message, "Cannot write file [" + path("c") + "]");
    EXPECT_FALSE(fs::exists(path("c.csi")));
    // The failed commit deletes nothing: both temporary files stay, and stay listed, until
    // removeAll.
    EXPECT_TRUE(fs::exists(c.path()) && fs::exists(cIndex.path()));
    unfinished::removeAll();
    EXPECT_FALSE(fs::exists(c.path()) || fs::exists(cIndex.path()));
    EXPECT_TRUE(fs::is_directory(path("c/sub")));
}

// One output is ready and another only begun when the signal comes. Both temporary files must go,
// since ready does not take a file off the list of what a signal removes.
TEST_F(OutputFilesDeathTest, ASignalBeforeTheCommitLeavesTheEarlierSetWhole) {
    std::ofstream(path("a.txt")) << "old\n";
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        EXPECT_EXIT(
            {
                temporary_output a;
                temporary_output b;
                put(a.begin(path("a.txt")), "new\n");
                a.ready();
                b.begin(path("b.txt"));
                raise(sig);
                std::exit(0);
            },
            ::testing::KilledBySignal(sig), "")
            << sig;
        EXPECT_EQ(content(path("a.txt")), "old\n") << sig;
        // The single entry is the old a.txt.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << sig;
    }
}

TEST_F(OutputFiles, DevicesAndLinksToThemAreWrittenDirectlyAndNeverListed) {
    fs::create_symlink("/dev/null", path("null.txt"));
    for (const std::string& name : {path("null.txt"), std::string("/dev/null")}) {
        temporary_output t;
        const int fd = t.begin(name);
        ASSERT_GE(fd, 0) << name;
        // The path is the final name itself. Were it listed, the removeAll below would delete the
        // user's link or the device.
        EXPECT_EQ(t.path(), name);
        EXPECT_TRUE(t.direct());
        put(fd, "direct\n");
        t.ready();
        unfinished::removeAll();
        EXPECT_TRUE(fs::exists(name)) << name;
        EXPECT_FALSE(temporary_output::commitAll()) << name;
    }
    EXPECT_TRUE(fs::is_symlink(path("null.txt")));
}

TEST_F(OutputFiles, ALinkIsReplacedOnCommitAndItsTargetNeverWritten) {
    fs::create_directories(path("elsewhere"));
    std::ofstream(path("elsewhere/target.txt")) << "target\n";
    // The links lead to a file by full path, to the same file by a path relative to the link's
    // folder, to nothing, and to a folder.
    const struct {
        const char* link;
        std::string to;
    } links[] = {{"file.txt", path("elsewhere/target.txt")},
                 {"relative.txt", "elsewhere/target.txt"},
                 {"dangling.txt", path("elsewhere/none.txt")},
                 {"folder.txt", path("elsewhere")}};
    for (const auto& l : links) {
        fs::create_symlink(l.to, path(l.link));
        EXPECT_FALSE(temporary_output::writtenDirectly(path(l.link))) << l.link;
        // Given up: the link stays as it was.
        temporary_output dropped;
        put(dropped.begin(path(l.link)), "dropped\n");
        EXPECT_FALSE(dropped.direct());
        EXPECT_EQ(fs::path(dropped.path()).parent_path(), dir) << "beside the link, not its target";
        dropped.discard();
        EXPECT_TRUE(fs::is_symlink(path(l.link))) << l.link;
        // Kept: the new file takes the link's place.
        temporary_output kept;
        put(kept.begin(path(l.link)), "new\n");
        kept.ready();
        ASSERT_FALSE(temporary_output::commitAll()) << l.link;
        EXPECT_FALSE(fs::is_symlink(path(l.link))) << l.link;
        EXPECT_EQ(content(path(l.link)), "new\n") << l.link;
    }
    EXPECT_EQ(content(path("elsewhere/target.txt")), "target\n");
    EXPECT_FALSE(fs::exists(path("elsewhere/none.txt")));
    // Only target.txt is there: no file was made through the dangling link or inside the linked
    // folder, and no temporary file stayed behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(path("elsewhere")), fs::directory_iterator()), 1);
}

TEST_F(OutputFiles, StandardOutputIsToldByNameAndWrittenThroughACopyOfItsDescriptor) {
    for (const char* name : {"-", "/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
        EXPECT_TRUE(temporary_output::standardOutput(name)) << name;
        EXPECT_TRUE(temporary_output::writtenDirectly(name)) << name;
        EXPECT_FALSE(temporary_output::checkPlace(name)) << name;
    }
    // Near misses: "./-" is an ordinary file named "-", and "/dev/fd/10" begins with "/dev/fd/1",
    // so comparing prefixes would be wrong.
    for (const char* name : {"./-", "/dev/stdout.gz", "/dev/fd/10", "-.vcf", "/dev/stderr"})
        EXPECT_FALSE(temporary_output::standardOutput(name)) << name;
    temporary_output t;
    const int fd = t.begin("-");
    ASSERT_GE(fd, 0);
    // With a descriptor of its own, the output can be closed like any other without closing the
    // standard output of the process.
    EXPECT_NE(fd, STDOUT_FILENO);
    struct stat a, b;
    ASSERT_EQ(fstat(fd, &a), 0);
    ASSERT_EQ(fstat(STDOUT_FILENO, &b), 0);
    // Equal device and inode numbers mean that both descriptors lead to the same file.
    EXPECT_TRUE(a.st_dev == b.st_dev && a.st_ino == b.st_ino);
    EXPECT_TRUE(t.direct());
    close(fd);
    EXPECT_FALSE(fs::exists("-"));
}

TEST_F(OutputFiles, CheckPlaceNamesTheOutputThatCannotBeMade) {
    fs::create_directories(path("out.bcf.csi"));
    make("plain");
    // An empty message stands for no fault. A parent that is a plain file gets the same message as
    // one that is missing.
    const struct {
        std::string name, message;
    } cases[] = {
        {path("new.txt"), ""},
        {make("old.txt"), ""},
        {path("out.bcf.csi"), "Cannot write file [" + path("out.bcf.csi") + "]: a folder has that name"},
        {path("missing/x.txt"), "Cannot write file [" + path("missing/x.txt") + "]: no such folder"},
        {path("plain/x.txt"), "Cannot write file [" + path("plain/x.txt") + "]: no such folder"},
        {"/dev/null", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(temporary_output::checkPlace(c.name).message, c.message) << c.name;
    // The three are out.bcf.csi, plain and old.txt, the last made while the table was filled.
    // new.txt passed the check and yet must not exist.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 3) << "the probe is removed";
}
