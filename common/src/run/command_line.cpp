/*
 * Turns the command line into settings held by the caller, then checks and claims the files a run
 * names. An option carries a store function bound to one of the caller's fields, so reading an
 * option means looking its name up, collecting its values and calling store. readCommandLine
 * answers help and version first, then has every argument checked before the first field is
 * written. The second half compares files by device and inode rather than by name, so that links
 * and different spellings of a path are seen as one file. claimRunFiles then takes locks that
 * depend on the step: a whole run, a plan, a part or a join.
 */
#include "run/command_line.h"

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <iostream>
#include <set>

#include <sys/stat.h>
#include <unistd.h>

#include "io/output_lock.h"
#include "io/streams.h"
#include "io/temporary_output.h"
#include "run/messages.h"
#include "run/split_plan.h"
#include "support/string_utils.h"

#include "io/thread_pool.h"
#include "run/messages.h"
#include "write/bgen_format.h"

namespace {

bool named(const cli::option& o, const char* arg) {
    return !std::strcmp(o.name, arg) || (o.alias && !std::strcmp(o.alias, arg));
}

// The first match wins, and the result points into options, so it holds only while that vector is
// neither changed nor destroyed.
const cli::option* find(const std::vector<cli::option>& options, const char* arg) {
    for (const cli::option& o : options)
        if (named(o, arg)) return &o;
    return nullptr;
}

// The values of the option at argv[a]: up to its number of them, or a list
// up to the next argument starting with '-'.
std::vector<const char*> valuesAfter(const cli::option& o, int a, int argc, char** argv) {
    std::vector<const char*> values;
    // With two values and the option at a = 3, b takes 4 and 5 and stops at 6. A fixed count takes
    // values that start with '-' as well, while a list ends at them. Fewer values than asked for
    // come back when argv runs out, which readOptions detects by the size.
    for (int b = a + 1; b < argc; b++) {
        if (o.what.values == cli::kList ? argv[b][0] == '-' : b > a + o.what.values) break;
        values.push_back(argv[b]);
    }
    return values;
}

// A value parsed into a field of type T or std::optional<T>, kept as it was
// without a value.
template <class Field, class Parse>
cli::takes parsed(Field& field, Parse parse, const char* rule) {
    // The field is captured by reference, so it must outlive the option. v[0] is read only when
    // complete is true, since the vector may be empty otherwise.
    return {1,
            [&field, parse](const std::vector<const char*>& v, bool complete) {
                return !complete || parse(v[0], field);
            },
            rule};
}

// value is a reference on purpose: callers pass parse(text, v) and v in one call, and v is read
// only in here, after the parse has filled it, whatever order the arguments are evaluated in. A
// failed parse leaves the field as it was.
template <class T>
bool intoOptional(std::optional<T>& field, bool ok, const T& value) {
    if (ok) field = value;
    return ok;
}

}  // namespace

// Without its value the option clears the field, even one set by an earlier use of the same
// option; the parsed options keep theirs.
cli::takes cli::text(const char*& field) {
    return {1, [&field](const std::vector<const char*>& v, bool complete) {
                field = complete ? v[0] : nullptr;
                return true;
            }};
}

cli::takes cli::text(const char*& field, bool (*valid)(const char*), const char* rule) {
    return {1,
            [&field, valid](const std::vector<const char*>& v, bool complete) {
                // The text is stored before it is tested, so a refused value stays in the field;
                // readOptions then returns a fault.
                field = complete ? v[0] : nullptr;
                return !complete || valid(v[0]);
            },
            rule};
}

cli::takes cli::pair(const char*& first, const char*& second) {
    return {2, [&first, &second](const std::vector<const char*>& v, bool complete) {
                // Both or neither: with one value of the two given, first is cleared as well, so
                // the caller never sees half a pair.
                first = complete ? v[0] : nullptr;
                second = complete ? v[1] : nullptr;
                return true;
            }};
}

cli::takes cli::list(std::vector<std::string>& field) {
    return {kList, [&field](const std::vector<const char*>& v, bool) {
                // Values are appended, so an option given twice adds to its list: two files and
                // then one make three. Each text is copied into a string.
                field.insert(field.end(), v.begin(), v.end());
                return true;
            }};
}

cli::takes cli::flag(bool& field) {
    return {0, [&field](const std::vector<const char*>&, bool) {
                field = true;
                return true;
            }};
}

cli::takes cli::fraction(double& field, const char* rule) { return parsed(field, parseThreshold, rule); }

cli::takes cli::fraction(std::optional<double>& field, const char* rule) {
    return parsed(field, [](const char* text, std::optional<double>& f) {
        double v = 0;
        return intoOptional(f, parseThreshold(text, v), v);
    }, rule);
}

cli::takes cli::wholeNumber(int& field, int min, int max, const char* rule) {
    // min and max are captured by value, as they are gone once this function returns; only the
    // field is held by reference.
    return parsed(field, [min, max](const char* text, int& f) { return sutils::parseWholeNumber(text, min, max, f); },
                  rule);
}

cli::takes cli::wholeNumber(std::optional<int>& field, int min, int max, const char* rule) {
    return parsed(field, [min, max](const char* text, std::optional<int>& f) {
        int v = 0;
        return intoOptional(f, sutils::parseWholeNumber(text, min, max, v), v);
    }, rule);
}

cli::option cli::bgenBitsOption(int& bits) {
    // The range stands as plain text in the rule and in the help, apart from the constants that
    // enforce it: a change of kMinBits or kMaxBits needs both texts changed too. The default named
    // in the help is whatever the caller put in bits beforehand.
    return {"--bgen-bits", "N", wholeNumber(bits, bgen::kMinBits, bgen::kMaxBits, "a whole number from 1 to 32"),
            {"bits per stored probability in the BGEN file, a whole number from 1 to 32 (default 8)"}};
}

cli::option cli::reportOption(const char*& file) {
    return {"--report", "FILE", text(file),
            {"writes a tab-separated report of how sure each junction of two chunks was"}};
}

cli::option cli::maxDiscordanceOption(std::optional<double>& share) {
    return {"--max-discordance", "F", fraction(share, "a number from 0 to 1"),
            {"largest share of an overlap's genotypes two chunks may differ in (default 0.10);",
             "more ends the run: chunks of other samples, or in another order"}};
}

cli::option cli::threadsOption(std::optional<int>& threads) {
    // With a null rule the message for a bad value ends after the value itself, without an
    // explanation.
    return {"--threads", "N", wholeNumber(threads, 1, futils::kMaxThreads, nullptr),
            {"threads for compressed input and output, a whole number from 1 to 1024 (default 1)"}};
}

std::vector<cli::option> cli::splitOptions(const char*& plan, std::optional<int>& part, bool& joinParts) {
    // The optional doubles as the mark of an earlier use, so it must be empty before reading
    // starts. For "--part 2 --part 3" the second call finds f holding 2 and returns false, and the
    // message names the value 3 with this rule.
    takes once = parsed(part, [](const char* text, std::optional<int>& f) {
        int v = 0;
        return !f && intoOptional(f, sutils::parseWholeNumber(text, 1, 1 << 30, v), v);
    }, "a part number from 1, given once");
    return {
        {"--plan", "FILE", text(plan),
         {"a split run: with the inputs and outputs of a whole run, decides every junction and writes",
          "the plan FILE instead of the outputs (see --part and --join-parts)"}},
        {"--part", "K", once,
         {"with --plan: writes the outputs for the sites that chunk K (from 1, in the plan's order)",
          "supplies, each under its name followed by .partK"}},
        {"--join-parts", "", flag(joinParts),
         {"with --plan: joins the parts into the outputs, without recompressing, and removes the parts"}},
    };
}

void cli::checkSplitSettings(const char* plan, const std::optional<int>& part, bool joinParts, const char* colon) {
    // The missing plan is tested first, so a part and a join given together without a plan are
    // told about the plan, not about each other.
    if ((part || joinParts) && !plan) msg::fail(std::string(part ? "--part" : "--join-parts") + " needs --plan FILE");
    if (part && joinParts) msg::fail("--part and --join-parts are separate steps: give one of them");
    if (plan) std::cout << "Plan" << colon << "\t[" << plan << "]" << std::endl;
    if (part) std::cout << "Part" << colon << "\t" << *part << std::endl;
    if (joinParts) std::cout << "Join parts" << colon << "\tyes" << std::endl;
}

cli::option cli::helpOption() {
    // Storing does nothing here: the answer field is what counts, and firstRequest acts on it
    // before any option is stored.
    return {"--help", "", {0, [](const std::vector<const char*>&, bool) { return true; }, nullptr, request::help},
            {"print this text and exit"}, "-h"};
}

cli::option cli::versionOption() {
    return {"--version", "", {0, [](const std::vector<const char*>&, bool) { return true; }, nullptr, request::version},
            {"print the version and exit"}};
}

cli::request cli::firstRequest(const std::vector<option>& options, int argc, char** argv) {
    for (int a = 1; a < argc; a++) {
        // Each argument is looked up, even one standing where a value belongs, so "--plan --help"
        // asks for the help. Of several requests the leftmost decides.
        const option* o = find(options, argv[a]);
        if (o && o->what.answer != request::run) return o->what.answer;
    }
    return request::run;
}

std::string cli::helpText(const command_line& c) {
    std::vector<std::string> entries;
    std::size_t width = 0;
    for (const option& o : c.options) {
        std::string entry = o.alias ? std::string(o.alias) + ", " + o.name : std::string(o.name);
        if (*o.placeholder) entry += std::string(" ") + o.placeholder;
        width = std::max(width, entry.size());
        entries.push_back(entry);
    }
    // The column is as wide as the longest entry plus two spaces. If "--max-discordance F" (19
    // characters) is the longest, width is 21 and "-h, --help" (10) is followed by 11 spaces. No
    // entry exceeds width, so the unsigned subtraction below cannot wrap.
    width += 2;
    std::string text = c.synopsis;
    for (std::size_t k = 0; k < c.options.size(); k++)
        for (std::size_t line = 0; line < c.options[k].help.size(); line++) {
            // Only an option's first help line carries its entry; the others get an empty head and
            // are padded to the same column.
            const std::string head = line ? std::string() : entries[k];
            text += "  " + head + std::string(width - head.size(), ' ') + c.options[k].help[line] + "\n";
        }
    return text + "\n" + c.examples;
}

fault cli::checkArguments(const std::vector<option>& options, int argc, char** argv) {
    // Marks the arguments that are values of some option, so that the second loop does not report
    // them. For "--bgen-bits 8 x", place 2 is marked and x at place 3 is unexpected. a + k stays
    // below argc because valuesAfter stops there.
    std::vector<char> value(argc, 0);
    for (int a = 1; a < argc; a++)
        if (const option* o = find(options, argv[a]))
            for (std::size_t k = 1; k <= valuesAfter(*o, a, argc, argv).size(); k++) value[a + k] = 1;
    for (int a = 1; a < argc; a++) {
        if (value[a] || find(options, argv[a])) continue;
        if (argv[a][0] == '-') return fault("Unknown option [" + std::string(argv[a]) + "]: see --help");
        return fault("Unexpected argument [" + std::string(argv[a]) + "]");
    }
    return fault();
}

fault cli::readOptions(const std::vector<option>& options, int argc, char** argv) {
    // Checked as a whole first: an unknown option anywhere on the line leaves all fields
    // untouched.
    if (fault f = checkArguments(options, argc, argv)) return f;
    for (int a = 1; a < argc; a++) {
        const option* o = find(options, argv[a]);
        if (!o) continue;
        const std::vector<const char*> values = valuesAfter(*o, a, argc, argv);
        // A list is complete with any number of values, even none; other options need exactly
        // their count.
        const bool complete = o->what.values == kList || (int)values.size() == o->what.values;
        if (!o->what.store(values, complete)) {
            // values[0] relies on a rule for store functions: they may return false only when
            // complete and taking at least one value. A new one that refuses an incomplete option
            // would read past an empty vector here.
            std::string message = "Invalid " + std::string(o->name) + " value [" + values[0] + "]";
            return fault(o->what.rule ? message + ": " + o->what.rule : message);
        }
    }
    return fault();
}

bool cli::readCommandLine(const command_line& c, int argc, char** argv) {
    // Requests come before the argument checks, so help is printed even when the rest of the line
    // is wrong. False tells the caller that the text is out and there is nothing to run.
    switch (firstRequest(c.options, argc, argv)) {
    case request::help:
        std::cout << helpText(c);
        return false;
    case request::version:
        std::cout << c.program << " " << c.version << std::endl;
        return false;
    case request::run:
        break;
    }
    if (fault f = readOptions(c.options, argc, argv)) msg::fail(f);
    return true;
}


namespace {

struct file_identity {
    dev_t dev;
    ino_t ino;
    // An inode number is unique only within its device, so both are compared. Equality is tested
    // as neither being less than the other.
    bool operator<(const file_identity& o) const { return dev != o.dev ? dev < o.dev : ino < o.ino; }
};

// The file a name leads to (links followed); false when there is none.
bool identity(const std::string& name, file_identity& id) {
    struct stat st;
    if (stat(name.c_str(), &st) != 0) return false;
    id = {st.st_dev, st.st_ino};
    return true;
}

std::string folderOf(const std::string& name) {
    const std::size_t slash = name.find_last_of('/');
    if (slash == std::string::npos) return ".";
    // A slash at place 0 needs its own case, since the text before it is empty: "/x.vcf" gives
    // "/", "a/x.vcf" gives "a" and a bare "x.vcf" gives ".".
    return slash == 0 ? "/" : name.substr(0, slash);
}

}  // namespace

void cli::checkOutputs(const std::vector<std::string>& outputs, const std::vector<std::string>& inputs) {
    std::set<file_identity> read;
    file_identity id;
    for (const std::string& in : inputs)
        if (identity(in, id)) read.insert(id);
    for (const std::string& out : outputs) {
        if (temporary_output::standardOutput(out)) continue;
        if (fault f = temporary_output::checkPlace(out)) msg::fail(f);
        // The temporary file is always a new one (see temporary_output):
        // only the final name can lead to an input.
        if (identity(out, id) && read.count(id)) msg::fail("Output file [" + out + "] is also an input");
    }
}

void cli::checkChunksOnce(const std::vector<std::string>& chunks) {
    std::set<file_identity> seen;
    file_identity id;
    for (const std::string& c : chunks)
        if (identity(c, id) && !seen.insert(id).second) msg::fail("Chunk file [" + c + "] is given twice");
}

namespace {

// Every file a run writes, by its final name: the given ones, then the
// report, the VCF and its index, the files of a BGEN output.
std::vector<std::string> runOutputs(std::vector<std::string> outputs, const char* report, const char* vcf,
                                    const std::vector<std::string>& bgenFiles) {
    if (report) outputs.push_back(report);
    if (vcf) outputs.push_back(vcf);
    // An empty index name means that this VCF output has no index to check or claim.
    if (vcf && !futils::vcfIndexName(vcf).empty()) outputs.push_back(futils::vcfIndexName(vcf));
    outputs.insert(outputs.end(), bgenFiles.begin(), bgenFiles.end());
    return outputs;
}

}  // namespace

void cli::checkRunFiles(std::vector<std::string> outputs, const char* report, const char* vcf,
                        const std::vector<std::string>& bgenFiles, const std::vector<std::string>& chunks,
                        const std::vector<const char*>& otherInputs) {
    outputs = runOutputs(std::move(outputs), report, vcf, bgenFiles);
    // The comparison with vcf is by text, so a standard output name passes only if it is the one
    // given for the VCF.
    for (const std::string& out : outputs)
        if (temporary_output::standardOutput(out) && !(vcf && out == vcf))
            msg::fail("Cannot write file [" + out + "]: only --output-vcf can go to standard output");
    checkOutputNames(outputs);
    std::vector<std::string> inputs = chunks;
    // Null entries stand for inputs that were not given.
    for (const char* in : otherInputs)
        if (in) inputs.push_back(in);
    checkChunksOnce(chunks);
    checkOutputs(outputs, inputs);
}

void cli::claimRunFiles(std::vector<std::string> outputs, const char* report, const char* vcf,
                        const std::vector<std::string>& bgenFiles, const char* plan, const std::optional<int>& part,
                        bool joinParts) {
    outputs = runOutputs(std::move(outputs), report, vcf, bgenFiles);
    // Pairs compare by name first and by kind of claim second, which is what the sort below orders
    // them by.
    std::vector<std::pair<std::string, output_lock::claim>> claims;
    const output_lock::claim write = output_lock::claim::write;
    if (!plan) {
        for (const std::string& out : outputs) claims.push_back({out, write});
    } else {
        // The parts and the join write each output under other names: a
        // split run writes to files, never to standard output.
        if (temporary_output::standardOutput(plan))
            msg::fail(std::string("Cannot write file [") + plan + "]: only --output-vcf can go to standard output");
        if (vcf && temporary_output::standardOutput(vcf))
            msg::fail(std::string("Cannot write file [") + vcf + "]: a split run cannot write to standard output");
        if (part) {
            // Parts of one plan run at once, each on its own files; a
            // read claim on the plan keeps the plan step and the join away
            // while any runs.
            claims.push_back({plan, output_lock::claim::read});
            claims.push_back({receiptName(plan, *part), write});
            for (const std::string& out : outputs) {
                // For part 3, "out.vcf.gz" becomes "out.vcf.gz.part3". Its place is checked under
                // this name, the one the part writes.
                const std::string file = out + ".part" + std::to_string(*part);
                if (fault f = temporary_output::checkPlace(file)) msg::fail(f);
                claims.push_back({file, write});
            }
        } else {
            // The plan step writes only the plan, so it leaves the outputs unclaimed; the join
            // writes them too and claims both.
            claims.push_back({plan, write});
            if (joinParts)
                for (const std::string& out : outputs) claims.push_back({out, write});
        }
    }
    // In one order for every run: two runs that want the same files never
    // hold half of them each and both give up.
    std::sort(claims.begin(), claims.end());
    for (const auto& c : claims)
        if (fault f = output_lock::acquire(c.first, c.second)) msg::fail(f);
}

bool cli::parseThreshold(const char* text, double& value) {
    // Digits, a point, an exponent: no spaces, hexadecimal, "inf" or "nan",
    // which strtod would also take.
    if (!*text) return false;
    for (const char* p = text; *p; p++)
        if (!std::strchr("0123456789.eE+-", *p)) return false;
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    // Text left over after the number refuses it: "0.5e" stops at the e, while "1e-1" is read
    // whole as 0.1. value is written only on success.
    if (*end || !(v >= 0 && v <= 1)) return false;
    value = v;
    return true;
}

bool cli::sameOutput(const std::string& a, const std::string& b) {
    if (a == b) return true;
    file_identity x, y;
    // When both files exist their identities settle it, so two links to one file count as the same
    // output whatever their names.
    if (identity(a, x) && identity(b, y)) return !(x < y) && !(y < x);
    // Files yet to be made: the same name in the same folder, however
    // the folder is named.
    const std::size_t sa = a.find_last_of('/'), sb = b.find_last_of('/');
    const std::string baseA = sa == std::string::npos ? a : a.substr(sa + 1);
    const std::string baseB = sb == std::string::npos ? b : b.substr(sb + 1);
    // For "out/x.vcf" and "./out/x.vcf", neither made yet, the last parts match and both folders
    // lead to one directory, so they are the same. A folder that cannot be found makes them count
    // as different.
    if (baseA != baseB || !identity(folderOf(a), x) || !identity(folderOf(b), y)) return false;
    return !(x < y) && !(y < x);
}

void cli::checkOutputNames(const std::vector<std::string>& outputs) {
    // Compares each pair once; the message names the later of the two.
    for (std::size_t k = 1; k < outputs.size(); k++)
        for (std::size_t j = 0; j < k; j++)
            if (sameOutput(outputs[j], outputs[k])) msg::fail("Output file [" + outputs[k] + "] is named twice");
}

bool cli::outputPrefixIsFolder(const std::string& prefix) {
    struct stat st;
    // The empty test must come first, as back() needs a character. "out/" counts as a folder
    // whether or not it exists, "out" only when a directory of that name is there.
    return prefix.empty() || prefix.back() == '/' || (stat(prefix.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
}
