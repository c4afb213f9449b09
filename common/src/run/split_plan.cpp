/*
 * Turns a split run's plan, and the receipt each part leaves, into tab-separated text and back,
 * and compares a plan with the inputs and options of the present command. Both texts end with a
 * digest of the bytes before it and an end line, and the readers recompute that digest. A plan
 * just built in memory has no content check of its own; it gets one when parsePlan reads its text.
 * A receipt names that check beside the plan's id, which ties it to one exact plan text. Nothing
 * is kept here between calls.
 */
#include "run/split_plan.h"

#include <sys/random.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "io/content_digest.h"
#include "io/streams.h"
#include "support/string_utils.h"

namespace {

// Version 2 added the content checks; a plan of version 1 is made again.
const char* const kPlanHead = "#split-run plan 2";
// Known only so that an older plan gets its own message; another first line is told as not being a
// plan at all.
const char* const kOldPlanHead = "#split-run plan 1";
const char* const kReceiptHead = "#split-run part 2";

// The text with its content check and end: "check\tDIGEST", then "end",
// the digest being that of every byte before the check line.
std::string withCheck(const std::string& body) { return body + "check\t" + digest::ofText(body) + "\nend\n"; }

// A count written by a plan or a receipt: decimal digits only, below 2^53
// (no count of a run comes near), so that sums of them cannot overflow.
bool parseCount(const std::string& t, long long& n) {
    // Sixteen digits stay below 10^16, well inside a long long, so stoll cannot throw. The digit
    // test also refuses signs and blanks, which stoll would accept.
    if (t.empty() || t.size() > 16 || t.find_first_not_of("0123456789") != std::string::npos) return false;
    n = std::stoll(t);
    // Still needed after the length test: 9999999999999999 has sixteen digits but is above 2^53 =
    // 9007199254740992.
    return n < (1LL << 53);
}

std::string placeText(const line_place& p) {
    if (!p.known()) return "-";
    return std::to_string(p.offset) + ":" + std::to_string(p.line);
}

// The reverse of placeText. "-" succeeds and leaves p unknown; other text must give a known place.
bool parsePlace(const std::string& t, line_place& p) {
    p = line_place();
    if (t == "-") return true;
    const std::size_t colon = t.find(':');
    if (colon == std::string::npos) return false;
    char* end = nullptr;
    p.offset = std::strtoll(t.c_str(), &end, 10);
    // The number must end exactly at the colon, so "51x:4" is refused.
    if (end != t.c_str() + colon) return false;
    p.line = std::strtol(t.c_str() + colon + 1, &end, 10);
    return *end == '\0' && p.known();
}

// Four samples a hexadecimal digit, the first sample in the lowest bit.
std::string bitsText(const std::vector<bool>& bits) {
    // Rounded up to whole digits: 5 samples take 2. No samples give an empty string.
    std::string t((bits.size() + 3) / 4, '0');
    for (std::size_t i = 0; i < bits.size(); i++)
        if (bits[i]) {
            // The digit so far is turned back into its value and the sample's bit added. Samples
            // 0, 2 and 3 set give 1 + 4 + 8 = 13, written "d"; sample 4 starts the next digit.
            const int d = (t[i / 4] <= '9' ? t[i / 4] - '0' : t[i / 4] - 'a' + 10) | (1 << (i % 4));
            t[i / 4] = "0123456789abcdef"[d];
        }
    return t;
}

// The sample count n has to come from elsewhere, since the digits tell it only to the next
// multiple of four. The length must fit n exactly, and only the lower-case digits that bitsText
// writes are read.
bool parseBits(const std::string& t, std::size_t n, std::vector<bool>& bits) {
    if (t.size() != (n + 3) / 4) return false;
    bits.assign(n, false);
    for (std::size_t i = 0; i < n; i++) {
        const char c = t[i / 4];
        const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (d < 0) return false;
        bits[i] = (d >> (i % 4)) & 1;
    }
    return true;
}

// Fields that may hold any text but a tab or a line end.
bool plain(const std::string& t) { return t.find_first_of("\t\n\r") == std::string::npos; }

}  // namespace

// The options that take a value are dropped together with the argument after them. What remains
// keeps its order and spelling, because checkPlanArguments compares the lists element by element.
std::vector<std::string> sharedArguments(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        if (a == "--plan" || a == "--part" || a == "--threads") {
            i++;
            continue;
        }
        if (a == "--join-parts") continue;
        args.push_back(a);
    }
    return args;
}

// The name is kept as given, so a relative one is looked up from the working directory of
// whichever step calls this. The modification time is in whole nanoseconds: 2 s and 5 ns give
// 2000000005.
fault identify(const std::string& file, input_identity& out) {
    struct stat st;
    if (::stat(file.c_str(), &st) != 0) return fault("Cannot open file [" + file + "]");
    out.file = file;
    out.size = (long long)st.st_size;
    out.mtimeNs = (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
    return fault();
}

// Looks at size and modification time, not at contents, so it stays quick for large inputs. Where
// both differ, the message tells the size.
fault checkInputs(const run_plan& plan) {
    for (const input_identity& in : plan.inputs) {
        input_identity now;
        if (fault f = identify(in.file, now)) return f;
        if (now.size != in.size || now.mtimeNs != in.mtimeNs)
            return fault("Input [" + in.file + "] has changed since the plan was made (" +
                         (now.size != in.size ? "size " + std::to_string(in.size) + ", now " + std::to_string(now.size)
                                              : std::string("modification time")) +
                         "): make the plan again");
    }
    return fault();
}

// The same options in another order count as different. The texts joined by blanks serve the
// message alone; comparing those would make one argument "a b" equal to the two arguments "a" and
// "b".
fault checkPlanArguments(const run_plan& plan, const std::vector<std::string>& args, const std::string& planFile) {
    if (args == plan.arguments) return fault();
    std::string given, planned;
    for (const std::string& a : args) given += (given.empty() ? "" : " ") + a;
    for (const std::string& a : plan.arguments) planned += (planned.empty() ? "" : " ") + a;
    return fault("The plan [" + planFile + "] was made with other options: give a part and the join the plan's [" +
                 planned + "], not [" + given + "]");
}

// plan.check is not written from the plan: withCheck computes the digest from the text itself. A
// field added here changes a line's field count, by which parsePlan recognises the line, so both
// must change together.
std::string planText(const run_plan& plan) {
    std::ostringstream o;
    o << kPlanHead << "\n";
    o << "id\t" << plan.id << "\n";
    o << "program\t" << plan.program << "\n";
    for (const std::string& a : plan.arguments) o << "argument\t" << a << "\n";
    for (const input_identity& in : plan.inputs)
        o << "input\t" << in.size << "\t" << in.mtimeNs << "\t" << in.file << "\n";
    // Parts are numbered from 1. The sample count stands before the digits of bitsText because
    // parseBits needs it to know how many bits are meant.
    for (std::size_t k = 0; k < plan.parts.size(); k++) {
        const part_plan& p = plan.parts[k];
        o << "part\t" << k + 1 << "\t" << (p.empty ? "empty" : "rows") << "\t" << placeText(p.rowsBegin) << "\t"
          << placeText(p.rowsEnd) << "\t" << placeText(p.sitesBegin) << "\t" << placeText(p.sitesEnd) << "\t"
          << p.exchanged.size() << "\t" << bitsText(p.exchanged) << "\t" << p.chunkFile << "\n";
    }
    char margin[40];
    for (const junction_summary& j : plan.junctions) {
        // Seventeen significant digits bring a double back unchanged through strtod. The longest
        // such text, with sign, point and exponent, is 24 characters and fits the buffer.
        std::snprintf(margin, sizeof margin, "%.17g", j.medianMargin);
        o << "junction\t" << j.overlap << "\t" << j.firstPos << "\t" << j.lastPos << "\t" << j.earlierLastPos << "\t"
          << j.samples << "\t" << j.switched << "\t" << j.undecided << "\t" << margin << "\t" << j.minMargin << "\t"
          << j.differingGenotypes << "\t" << j.sampleSites << "\t" << j.earlier << "\t" << j.later << "\n";
    }
    return withCheck(o.str());
}

// Each line is recognised by its first field together with its number of fields. out is cleared
// first and filled as lines are read, so after a fault it may hold part of a plan and must not be
// used.
fault parsePlan(const std::string& text, const std::string& file, run_plan& out) {
    out = run_plan();
    std::istringstream in(text);
    std::string line;
    long lineNo = 0;
    std::size_t at = 0;  // where the next line starts in text
    bool ended = false, checked = false;
    auto bad = [&](const std::string& why) {
        return fault("Plan [" + file + "] line " + std::to_string(lineNo) + ": " + why +
                     ": not a plan of this program, or damaged");
    };
    while (std::getline(in, line)) {
        lineNo++;
        const std::size_t lineStart = at;
        // getline drops the line end, and the 1 counts it again. The 17 characters of the first
        // line therefore put the second at byte 18, and lineStart at the check line is the length
        // of the text the digest covers.
        at += line.size() + 1;
        if (lineNo == 1) {
            if (line == kOldPlanHead)
                return fault("Plan [" + file + "] was made by an earlier version of the program: make the plan again");
            if (line != kPlanHead) return fault("File [" + file + "] is not a plan (made by --plan FILE)");
            continue;
        }
        if (ended) return bad("text after its end");
        // With the test before it, this leaves no place for a line outside the digest: after the
        // check line comes "end", and after that nothing.
        if (checked && line != "end") return bad("text after its content check");
        std::vector<std::string> t;
        // Splits at every tab and keeps empty fields. A part of no samples has an empty bits field
        // and still counts its ten fields.
        for (std::size_t from = 0;;) {
            const std::size_t tab = line.find('\t', from);
            t.push_back(line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
            if (tab == std::string::npos) break;
            from = tab + 1;
        }
        const std::string& key = t[0];
        if (key == "end" && t.size() == 1) {
            if (!checked) return bad("no content check");
            ended = true;
        } else if (key == "check" && t.size() == 2) {
            // Every byte before this line, as the plan step wrote it.
            if (t[1] != digest::ofBytes(text.data(), lineStart))
                return fault("Plan [" + file + "] has been changed since it was made (its content check does not "
                             "match): make the plan again");
            out.check = t[1];
            checked = true;
        } else if (key == "id" && t.size() == 2) {
            out.id = t[1];
        } else if (key == "program" && t.size() == 2) {
            out.program = t[1];
        } else if (key == "argument" && t.size() == 2) {
            out.arguments.push_back(t[1]);
        } else if (key == "input" && t.size() == 4) {
            input_identity in;
            in.size = std::atoll(t[1].c_str());
            in.mtimeNs = std::atoll(t[2].c_str());
            in.file = t[3];
            out.inputs.push_back(in);
        } else if (key == "part" && t.size() == 10) {
            part_plan p;
            // A number that is missing, doubled or out of turn is refused, so that parts[K - 1] is
            // part K wherever the plan is indexed.
            if (std::atoi(t[1].c_str()) != (int)out.parts.size() + 1) return bad("parts out of order");
            p.empty = t[2] == "empty";
            if (!parsePlace(t[3], p.rowsBegin) || !parsePlace(t[4], p.rowsEnd) || !parsePlace(t[5], p.sitesBegin) ||
                !parsePlace(t[6], p.sitesEnd) || !parseBits(t[8], (std::size_t)std::atol(t[7].c_str()), p.exchanged))
                return bad("a part that cannot be read");
            p.chunkFile = t[9];
            out.parts.push_back(p);
        } else if (key == "junction" && t.size() == 14) {
            junction_summary j;
            j.overlap = std::atoi(t[1].c_str());
            j.firstPos = std::atoi(t[2].c_str());
            j.lastPos = std::atoi(t[3].c_str());
            j.earlierLastPos = std::atoi(t[4].c_str());
            j.samples = std::atoi(t[5].c_str());
            j.switched = std::atoi(t[6].c_str());
            j.undecided = std::atoi(t[7].c_str());
            j.medianMargin = std::strtod(t[8].c_str(), nullptr);
            j.minMargin = std::atoi(t[9].c_str());
            j.differingGenotypes = std::atoll(t[10].c_str());
            j.sampleSites = std::atoll(t[11].c_str());
            j.earlier = t[12];
            j.later = t[13];
            out.junctions.push_back(j);
        } else {
            return bad("a line that cannot be read");
        }
    }
    // ended is set only after a matching check line, so passing this test also means that the
    // digest held. Empty text ends here too, since its first line was never seen.
    if (!ended) return fault("Plan [" + file + "] is cut short: make the plan again");
    if (out.id.empty() || out.parts.empty()) return bad("no id or no parts");
    return fault();
}

// The text is put together again with one line end after each line, the form planText wrote,
// because the digest is taken over these bytes.
fault readPlan(const std::string& file, run_plan& out) {
    std::vector<std::string> lines;
    if (fault f = readLines(file, lines)) return f;
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    return parsePlan(text, file, out);
}

// Names and arguments are checked before the output is opened, so a plan that cannot be written
// starts no file.
fault writePlan(const std::string& file, const run_plan& plan) {
    for (const std::string& a : plan.arguments)
        if (!plain(a)) return fault("Argument [" + a + "] holds a tab or a line end, which a plan cannot hold");
    for (const part_plan& p : plan.parts)
        if (!plain(p.chunkFile)) return fault("File name [" + p.chunkFile + "] holds a tab or a line end");
    ofile out;
    if (fault f = out.open(file)) return f;
    out << planText(plan);
    return out.close();
}

std::string receiptName(const std::string& planFile, int part) { return planFile + ".part" + std::to_string(part); }

// The file name comes last in an output line so that it may hold tabs. The others line is left out
// at zero, which readReceipt gives by default.
std::string receiptText(const part_receipt& r) {
    std::ostringstream o;
    o << kReceiptHead << "\nplan\t" << r.planId << "\t" << r.planCheck << "\npart\t" << r.part << "\nsites\t" << r.sites
      << "\t" << r.written << "\n";
    if (r.others > 0) o << "others\t" << r.others << "\n";
    for (const part_output& f : r.outputs) o << "output\t" << f.size << "\t" << f.check << "\t" << f.file << "\n";
    return withCheck(o.str());
}

// Lines may come in any order between the head and the check. One left out leaves its field at the
// default, such as part 0, which checkReceipts then finds unlike the plan.
fault readReceipt(const std::string& file, part_receipt& out) {
    out = part_receipt();
    std::vector<std::string> lines;
    if (fault f = readLines(file, lines)) return f;
    const fault damaged("damaged");
    // Head, check and end are the least a receipt can have; this also keeps the access to the last
    // two lines below in range.
    if (lines.size() < 3 || lines[0] != kReceiptHead || lines.back() != "end") return damaged;
    // The check of every line before it.
    std::string body;
    for (std::size_t i = 0; i + 2 < lines.size(); i++) body += lines[i] + "\n";
    // Recomputes the ending for the body and compares it with the one in the file, so the check
    // line's form and its digest are tested at once.
    if (withCheck(body) != body + lines[lines.size() - 2] + "\nend\n") return damaged;
    long long n, m;
    for (std::size_t i = 1; i + 2 < lines.size(); i++) {
        const std::vector<std::string> t = sutils::tokenize(lines[i], "\t");
        if (t.size() == 3 && t[0] == "plan") {
            out.planId = t[1];
            out.planCheck = t[2];
        } else if (t.size() == 2 && t[0] == "part" && parseCount(t[1], n) && n <= 1000000) {
            out.part = (int)n;
        } else if (t.size() == 3 && t[0] == "sites" && parseCount(t[1], n) && parseCount(t[2], m) && m <= n &&
                   n <= 2147483647) {  // a site list's size, so that the join's sums stay in range
            out.sites = (long)n;
            out.written = (long)m;
        } else if (t.size() == 2 && t[0] == "others" && parseCount(t[1], n) && n <= 2147483647) {
            out.others = (long)n;
        } else if (t.size() >= 4 && t[0] == "output" && parseCount(t[1], n)) {
            // The file name is the rest of the line, tabs and all.
            std::size_t name = 0;
            // Steps past three tabs. In "output\t120\tab12\tx.vcf" name goes to 7, 11 and 16,
            // where the file name starts.
            for (int k = 0; k < 3; k++) name = lines[i].find('\t', name) + 1;
            out.outputs.push_back({lines[i].substr(name), n, t[2]});
        } else {
            return damaged;
        }
    }
    return fault();
}

std::string newPlanId() {
    unsigned char b[8];
    std::size_t got = 0;
    // getrandom may give fewer bytes than asked, or fail when a signal interrupts it, so it is
    // asked again for the rest.
    while (got < sizeof b) {
        const ssize_t n = getrandom(b + got, sizeof b - got, 0);
        if (n > 0) got += (std::size_t)n;
    }
    std::string id;
    for (unsigned char c : b) {
        // High half first: the byte 0x3f adds "3f", and eight bytes make an id of 16 digits.
        id += "0123456789abcdef"[c >> 4];
        id += "0123456789abcdef"[c & 15];
    }
    return id;
}
