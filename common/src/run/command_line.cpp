#include "run/command_line.h"

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <iostream>
#include <set>

#include "io/thread_pool.h"
#include "support/string_utils.h"
#include "write/bgen_format.h"


namespace {

bool named(const cli::option& o, const char* arg) {
    return !std::strcmp(o.name, arg) || (o.alias && !std::strcmp(o.alias, arg));
}

const cli::option* find(const std::vector<cli::option>& options, const char* arg) {
    for (const cli::option& o : options)
        if (named(o, arg)) return &o;
    return nullptr;
}

// The values of the option at argv[a]: up to its number of them, or a list
// up to the next argument starting with '-'.
std::vector<const char*> valuesAfter(const cli::option& o, int a, int argc, char** argv) {
    std::vector<const char*> values;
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
    return {1,
            [&field, parse](const std::vector<const char*>& v, bool complete) {
                return !complete || parse(v[0], field);
            },
            rule};
}

template <class T>
bool intoOptional(std::optional<T>& field, bool ok, const T& value) {
    if (ok) field = value;
    return ok;
}

}  // namespace

cli::takes cli::text(const char*& field) {
    return {1, [&field](const std::vector<const char*>& v, bool complete) {
                field = complete ? v[0] : nullptr;
                return true;
            }};
}

cli::takes cli::text(const char*& field, bool (*valid)(const char*), const char* rule) {
    return {1,
            [&field, valid](const std::vector<const char*>& v, bool complete) {
                field = complete ? v[0] : nullptr;
                return !complete || valid(v[0]);
            },
            rule};
}

cli::takes cli::pair(const char*& first, const char*& second) {
    return {2, [&first, &second](const std::vector<const char*>& v, bool complete) {
                first = complete ? v[0] : nullptr;
                second = complete ? v[1] : nullptr;
                return true;
            }};
}

cli::takes cli::list(std::vector<std::string>& field) {
    return {kList, [&field](const std::vector<const char*>& v, bool) {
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
    return {"--threads", "N", wholeNumber(threads, 1, futils::kMaxThreads, nullptr),
            {"threads for compressed input and output, a whole number from 1 to 1024 (default 1)"}};
}

std::vector<cli::option> cli::splitOptions(const char*& plan, std::optional<int>& part, bool& joinParts) {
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

fault cli::checkSplitSettings(const char* plan, const std::optional<int>& part, bool joinParts, const char* colon) {
    if ((part || joinParts) && !plan) return fault(std::string(part ? "--part" : "--join-parts") + " needs --plan FILE");
    if (part && joinParts) return fault("--part and --join-parts are separate steps: give one of them");
    if (plan) std::cout << "Plan" << colon << "\t[" << plan << "]" << std::endl;
    if (part) std::cout << "Part" << colon << "\t" << *part << std::endl;
    if (joinParts) std::cout << "Join parts" << colon << "\tyes" << std::endl;
    return fault();
}

cli::option cli::helpOption() {
    return {"--help", "", {0, [](const std::vector<const char*>&, bool) { return true; }, nullptr, request::help},
            {"print this text and exit"}, "-h"};
}

cli::option cli::versionOption() {
    return {"--version", "", {0, [](const std::vector<const char*>&, bool) { return true; }, nullptr, request::version},
            {"print the version and exit"}};
}

cli::request cli::firstRequest(const std::vector<option>& options, int argc, char** argv) {
    for (int a = 1; a < argc; a++) {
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
    width += 2;
    std::string text = c.synopsis;
    for (std::size_t k = 0; k < c.options.size(); k++)
        for (std::size_t line = 0; line < c.options[k].help.size(); line++) {
            const std::string head = line ? std::string() : entries[k];
            text += "  " + head + std::string(width - head.size(), ' ') + c.options[k].help[line] + "\n";
        }
    return text + "\n" + c.examples;
}

fault cli::checkArguments(const std::vector<option>& options, int argc, char** argv) {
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
    if (fault f = checkArguments(options, argc, argv)) return f;
    for (int a = 1; a < argc; a++) {
        const option* o = find(options, argv[a]);
        if (!o) continue;
        const std::vector<const char*> values = valuesAfter(*o, a, argc, argv);
        const bool complete = o->what.values == kList || (int)values.size() == o->what.values;
        if (!o->what.store(values, complete)) {
            std::string message = "Invalid " + std::string(o->name) + " value [" + values[0] + "]";
            return fault(o->what.rule ? message + ": " + o->what.rule : message);
        }
    }
    return fault();
}

fault cli::readCommandLine(const command_line& c, int argc, char** argv, bool& run) {
    run = false;
    switch (firstRequest(c.options, argc, argv)) {
    case request::help:
        std::cout << helpText(c);
        return fault();
    case request::version:
        std::cout << c.program << " " << c.version << std::endl;
        return fault();
    case request::run:
        break;
    }
    run = true;
    return readOptions(c.options, argc, argv);
}

bool cli::parseThreshold(const char* text, double& value) {
    // Digits, a point, an exponent: no spaces, hexadecimal, "inf" or "nan",
    // which strtod would also take.
    if (!*text) return false;
    for (const char* p = text; *p; p++)
        if (!std::strchr("0123456789.eE+-", *p)) return false;
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    if (*end || !(v >= 0 && v <= 1)) return false;
    value = v;
    return true;
}
