/*
 * Runs argument lists through a small option table and compares what comes out. The table writes
 * into a settings struct, which show() turns into one line of text, so a case can state its fault
 * message and its complete settings as two strings. read() joins these steps for the first test:
 * it builds the argument array, reads it into fresh settings and returns both strings. The other
 * two tests use the same option kinds to find a help or version request and to lay out the help
 * text.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "run/command_line.h"

namespace {

// One option of each kind, bound to these settings.
struct settings {
    // A null pointer or an empty share stands for an option without a value and shows as "-". The
    // number n has no such state, so an untouched n shows its starting 5.
    const char* in = nullptr;
    const char* checked = nullptr;
    const char* first = nullptr;
    const char* second = nullptr;
    std::vector<std::string> names;
    bool flag = false;
    int n = 5;
    std::optional<double> share;
};

// The options write into the members of s, so s must outlive the returned table, and reading a
// second list into the same s would start from what the first one left there.
std::vector<cli::option> table(settings& s) {
    return {
        {"--in", "FILE", cli::text(s.in), {"a file"}},
        {"--checked", "FILE", cli::text(s.checked, [](const char* v) { return v[0] != 'x'; }, "no x"), {"checked"}},
        {"--pair", "A B", cli::pair(s.first, s.second), {"two names"}},
        {"--names", "FILE...", cli::list(s.names), {"names"}},
        {"--flag", "", cli::flag(s.flag), {"a switch"}},
        {"--n", "N", cli::wholeNumber(s.n, 1, 9, nullptr), {"a digit"}},
        {"--share", "F", cli::fraction(s.share, "a number from 0 to 1"), {"a share"}},
        cli::helpOption(),
        cli::versionOption(),
    };
}

std::string show(const char* text) { return text ? text : "-"; }

// The settings in one line, for a whole case to be compared at once.
std::string show(const settings& s) {
    // A comma follows each name, also the last: b and c give "b,c,", and an empty list gives
    // nothing. The share is printed by std::to_string with six decimals, so 0.5 is expected as
    // 0.500000.
    std::string names;
    for (const std::string& n : s.names) names += n + ",";
    return "in=" + show(s.in) + " checked=" + show(s.checked) + " pair=" + show(s.first) + "/" + show(s.second) +
           " names=" + names + " flag=" + std::to_string(s.flag) + " n=" + std::to_string(s.n) +
           " share=" + (s.share ? std::to_string(*s.share) : "-");
}

struct scan {
    std::string fault;
    std::string settings;
};

// The list is taken by value because the program name is put in front of it and the option reader
// wants writable char pointers.
scan read(std::vector<std::string> args) {
    args.insert(args.begin(), "program");
    std::vector<char*> argv;
    // Taken only after the insertion above, which moves the strings and would leave earlier
    // pointers dangling. From here on args must not change.
    for (std::string& a : args) argv.push_back(&a[0]);
    settings s;
    const fault f = cli::readOptions(table(s), (int)argv.size(), argv.data());
    // The settings are turned into text while args is still alive, so no pointer into it leaves
    // this function.
    return {f.message, show(s)};
}

// What show() gives for settings that nothing has changed. It must follow the format of show() and
// the starting value of n.
const std::string kNothing = "in=- checked=- pair=-/- names= flag=0 n=5 share=-";

}  // namespace

// In the cases with an invalid value, the settings show how far the reading came. With --in a --n
// 0 --share 2, in is already a, n keeps its 5 because 0 is below the minimum of 1, and share stays
// unset because its value is not reached. A text that its check refuses is stored all the same, as
// checked=xy shows.
TEST(CommandLine, OptionsAreReadByTheirTable) {
    struct Case {
        std::vector<std::string> args;
        scan want;
    } cases[] = {
        {{}, {"", kNothing}},
        {{"--in", "a", "--names", "b", "c", "--flag", "--n", "7", "--share", "0.5", "--pair", "p", "q"},
         {"", "in=a checked=- pair=p/q names=b,c, flag=1 n=7 share=0.500000"}},
        // A later occurrence wins; a list adds to what it has.
        {{"--in", "a", "--n", "2", "--in", "b", "--n", "3"}, {"", "in=b checked=- pair=-/- names= flag=0 n=3 share=-"}},
        {{"--names", "a", "--in", "x", "--names", "b"}, {"", "in=x checked=- pair=-/- names=a,b, flag=0 n=5 share=-"}},
        // A list ends at the next argument starting with '-', and may be empty.
        {{"--names", "--in", "a"}, {"", "in=a checked=- pair=-/- names= flag=0 n=5 share=-"}},
        {{"--names", "a", "-", "b"}, {"Unknown option [-]: see --help", kNothing}},
        // Values are not skipped: a value that is an option name is one.
        {{"--in", "--names", "a"}, {"", "in=--names checked=- pair=-/- names=a, flag=0 n=5 share=-"}},
        {{"--pair", "--flag", "b"}, {"", "in=- checked=- pair=--flag/b names= flag=1 n=5 share=-"}},
        // Without all its values an option is not given: a name is unset,
        // a number keeps what it had.
        {{"--in", "a", "--in"}, {"", kNothing}},
        {{"--pair", "a", "b", "--pair", "c"}, {"", kNothing}},
        {{"--in", "a", "--pair", "c"}, {"", "in=a checked=- pair=-/- names= flag=0 n=5 share=-"}},
        {{"--n", "3", "--share", "0.25", "--n"}, {"", "in=- checked=- pair=-/- names= flag=0 n=3 share=0.250000"}},
        {{"--share"}, {"", kNothing}},
        // Arguments that are neither options nor values end the run before
        // any value is read, whatever comes first.
        {{"--in", "a", "--bogus"}, {"Unknown option [--bogus]: see --help", kNothing}},
        {{"--n", "x", "--in", "a", "stray"}, {"Unexpected argument [stray]", kNothing}},
        {{"--in", "a", "b"}, {"Unexpected argument [b]", kNothing}},
        // An invalid value ends the scan where it stands, with its rule.
        {{"--in", "a", "--n", "0", "--share", "2"}, {"Invalid --n value [0]", "in=a checked=- pair=-/- names= flag=0 n=5 share=-"}},
        {{"--share", "2", "--n", "0"}, {"Invalid --share value [2]: a number from 0 to 1", kNothing}},
        {{"--checked", "xy", "--checked", "ok"}, {"Invalid --checked value [xy]: no x", "in=- checked=xy pair=-/- names= flag=0 n=5 share=-"}},
        {{"--checked", "xy", "--bogus"}, {"Unknown option [--bogus]: see --help", kNothing}},
    };
    // Each case goes through read() and so starts from fresh settings. The joined arguments only
    // label a failure.
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& a : c.args) line += a + " ";
        const scan got = read(c.args);
        EXPECT_EQ(got.fault, c.want.fault) << line;
        EXPECT_EQ(got.settings, c.want.settings) << line;
    }
}

// Of several requests the first one in the arguments decides. It counts even where a value is
// expected, as -h after --in, and beside unknown options or bad values. The spelling has to match
// exactly: -version and --HELP are no requests, so that case stays a normal run.
TEST(CommandLine, HelpAndVersionComeFirstWhereverTheyStand) {
    const std::pair<std::vector<const char*>, cli::request> cases[] = {
        {{"--in", "a"}, cli::request::run},
        {{"--bogus", "--help"}, cli::request::help},
        {{"--in", "-h"}, cli::request::help},
        {{"--n", "x", "--version", "--help"}, cli::request::version},
        {{"--help", "--version"}, cli::request::help},
        {{"help", "-version", "--HELP"}, cli::request::run},
    };
    // One object serves all the cases, since only the returned request is compared.
    settings s;
    for (const auto& c : cases) {
        std::vector<char*> argv = {const_cast<char*>("program")};
        for (const char* a : c.first) argv.push_back(const_cast<char*>(a));
        // The label reads argv[1], so a case needs at least one argument.
        EXPECT_EQ(cli::firstRequest(table(s), (int)argv.size(), argv.data()), c.second) << argv[1];
    }
}

// The longest left parts, "--pair A B" and "-h, --help", have 10 characters. With 2 spaces before
// and 2 after them, every description starts after 14 characters, and so does the second line of a
// two-line one. The blank line before the example is not in the given texts: helpText adds it.
TEST(CommandLine, HelpListsTheTableInOneColumn) {
    settings s;
    const cli::command_line c{"program", "1.0", "Usage: program\n\nOptions:\n",
                              {{"--in", "FILE", cli::text(s.in), {"a file (required)"}},
                               {"--pair", "A B", cli::pair(s.first, s.second), {"two names,", "on two lines"}},
                               {"--flag", "", cli::flag(s.flag), {"a switch"}},
                               cli::helpOption()},
                              "Example:\n  program --in a\n"};
    EXPECT_EQ(cli::helpText(c),
              "Usage: program\n\nOptions:\n"
              "  --in FILE   a file (required)\n"
              "  --pair A B  two names,\n"
              "              on two lines\n"
              "  --flag      a switch\n"
              "  -h, --help  print this text and exit\n"
              "\nExample:\n  program --in a\n");
}
