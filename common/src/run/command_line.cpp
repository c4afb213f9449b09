#include "run/command_line.h"

#include <algorithm>
#include <cstring>
#include <cstdlib>

#include "run/messages.h"

cli::request cli::firstRequest(int argc, char** argv) {
    for (int a = 1; a < argc; a++) {
        if (!std::strcmp(argv[a], "--help") || !std::strcmp(argv[a], "-h")) return request::help;
        if (!std::strcmp(argv[a], "--version")) return request::version;
    }
    return request::run;
}

void cli::checkArguments(int argc, char** argv, const std::vector<option_spec>& options) {
    auto find = [&](const char* arg) -> const option_spec* {
        for (const option_spec& o : options)
            if (!std::strcmp(o.name, arg)) return &o;
        return nullptr;
    };
    // Every argument is compared with the option names, values too, as the
    // programs' scans do; the rest must be values of an option.
    std::vector<char> value(argc, 0);
    for (int a = 1; a < argc; a++) {
        const option_spec* o = find(argv[a]);
        if (!o) continue;
        if (o->values == kList)
            for (int b = a + 1; b < argc && argv[b][0] != '-'; b++) value[b] = 1;
        else
            for (int b = a + 1; b < argc && b <= a + o->values; b++) value[b] = 1;
    }
    for (int a = 1; a < argc; a++) {
        if (value[a] || find(argv[a])) continue;
        if (argv[a][0] == '-') msg::fail("Unknown option [" + std::string(argv[a]) + "]: see --help");
        msg::fail("Unexpected argument [" + std::string(argv[a]) + "]");
    }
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

void cli::checkOutputNames(const std::vector<std::string>& outputs, std::size_t from) {
    for (std::size_t k = from; k < outputs.size(); k++)
        if (std::find(outputs.begin(), outputs.begin() + k, outputs[k]) != outputs.begin() + k)
            msg::fail("Output file [" + outputs[k] + "] is named twice");
}
