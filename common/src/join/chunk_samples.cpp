/*
 * Finds the sample file that belongs to a haplotype chunk, reads the names from it and holds them
 * against the site map's samples. checkChunkSamples drives the rest: for a chunk it takes the path
 * from sampleFileBeside, the names from readSampleFile and the verdict from compareSamples, and
 * the first fault ends the run through the chunks. One file given for every chunk is read and
 * compared once instead, and no chunk's own sample file is then looked for.
 */
#include "join/chunk_samples.h"

#include <sys/stat.h>

#include "io/line_reader.h"

namespace {

// The fields of a line, split at runs of spaces and tabs; the carriage
// return of a CRLF line is not part of its last field.
std::vector<std::string> fieldsOf(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t end = line.size();
    if (end > 0 && line[end - 1] == '\r') end--;
    std::size_t p = 0;
    while (true) {
        while (p < end && (line[p] == ' ' || line[p] == '\t')) p++;
        // Blanks at the end of a line add no empty field, and a blank line gives no fields at all.
        if (p == end) break;
        const std::size_t start = p;
        while (p < end && line[p] != ' ' && line[p] != '\t') p++;
        fields.push_back(line.substr(start, p - start));
    }
    return fields;
}

// A line as a message shows it: a file that is not a sample file at all
// (a haplotype file, binary data) must not flood the message.
std::string shown(const std::string& line) {
    const std::size_t kShown = 60;
    std::string text = line.size() > kShown ? line.substr(0, kShown) + "..." : line;
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and the letters
    // of a UTF-8 name would turn into question marks.
    for (char& c : text)
        if ((unsigned char)c < 0x20 && c != '\t') c = '?';
    return text;
}

bool exists(const std::string& file) {
    struct stat st;
    return ::stat(file.c_str(), &st) == 0;
}

bool endsWith(const std::string& s, const std::string& end) {
    // The sizes are compared first because the unsigned subtraction would wrap for a string
    // shorter than its ending.
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

fault readSampleFile(const std::string& file, std::vector<std::string>& names) {
    // Cleared here so that a caller can pass the same vector for file after file; after a fault it
    // may hold the names read up to that line.
    names.clear();
    line_reader in;
    if (fault f = in.open(file)) return f;
    const std::string malformed = "Malformed sample file [" + file + "] line ";
    std::string line;
    std::size_t columns = 0;
    while (in.next(line)) {
        const long n = in.number();
        const std::vector<std::string> fields = fieldsOf(line);
        if (n == 1) {
            if (fields.size() < 2 || fields[0] != "ID_1" || fields[1] != "ID_2")
                return fault(malformed + "1: [" + shown(line) + "] is not the header line ID_1 ID_2 missing");
            // The header's width, at least 2 by the check above, binds every later line, so
            // fields[1] exists wherever a name is taken.
            columns = fields.size();
        } else if (n == 2) {
            bool types = fields.size() == columns;
            // Columns past the third may hold another type: under a header of four columns, "0 0 0
            // D" passes. Lines of another width never enter the loop, which keeps fields[i] in
            // range.
            for (std::size_t i = 0; types && i < 3 && i < columns; i++) types = fields[i] == "0";
            if (!types)
                return fault(malformed + "2: [" + shown(line) + "] is not the type line 0 0 0 of its " +
                             std::to_string(columns) + " columns");
        } else if (fields.size() != columns) {
            // A blank line has 0 fields and so is a fault too, even at the end of the file.
            return fault(malformed + std::to_string(n) + ": " + std::to_string(fields.size()) + " fields, " +
                         std::to_string(columns) + " expected (one per column of its header line)");
        } else {
            names.push_back(fields[1]);
        }
    }
    // The loop also ends when reading fails, so this comes before the line count: a damaged file
    // must not be reported as one that is too short.
    if (fault f = in.end()) return f;
    if (in.number() < 2)
        return fault("Malformed sample file [" + file + "]: " +
                     (in.number() == 0 ? std::string("it is empty") : std::string("it ends after its header line")) +
                     ": the header line ID_1 ID_2 missing and the type line 0 0 0 expected");
    return fault();
}

std::string sampleFileBeside(const std::string& chunkFile) {
    std::string stem = chunkFile;
    for (const char* compressed : {".gz", ".bgz", ".bz2"})
        if (endsWith(stem, compressed)) {
            // One compression suffix at most is taken off, giving "d/c1.haps" for "d/c1.haps.gz".
            stem.resize(stem.size() - std::string(compressed).size());
            break;
        }
    std::string prefix;
    for (const char* haplotypes : {".hap", ".haps"})
        if (endsWith(stem, haplotypes)) prefix = stem.substr(0, stem.size() - std::string(haplotypes).size());
    // A name that is only the suffix (".hap") has no prefix to go by.
    if (prefix.empty() || prefix.back() == '/') return "";
    // For "d/c1.haps.gz" these are d/c1.samples, d/c1.sample and d/c1.haps.sample, tried in that
    // order.
    for (const std::string& candidate : {prefix + ".samples", prefix + ".sample", stem + ".sample"})
        if (exists(candidate)) return candidate;
    return "";
}

fault compareSamples(const std::string& chunkFile, const std::string& sampleFile,
                     const std::vector<std::string>& names, const std::vector<std::string>& mapSamples,
                     const std::string& mapFile) {
    std::size_t i = 0;
    while (i < names.size() && i < mapSamples.size() && names[i] == mapSamples[i]) i++;
    // The loop above stops at the first difference or at the end of the shorter list, so only
    // equal lists reach both ends.
    if (i == names.size() && i == mapSamples.size()) return fault();
    const std::string whose = chunkFile.empty() ? "The sample file [" + sampleFile + "] of --chunk-samples"
                                                : "Chunk [" + chunkFile + "]: its sample file [" + sampleFile + "]";
    const std::string rule = chunkFile.empty() ? ": every chunk's columns must hold the site map's samples in its order"
                                               : ": the chunk's columns must hold the site map's samples in its order";
    const std::string where = std::to_string(i + 1);
    if (names.size() != mapSamples.size()) {
        // Stays empty when one list is the beginning of the other, as A B against A B C: no pair
        // differs, and the counts alone tell.
        std::string first;
        if (i < names.size() && i < mapSamples.size())
            first = " (they differ first at sample " + where + ", [" + names[i] + "] against [" + mapSamples[i] + "])";
        return fault(whose + " names " + std::to_string(names.size()) + " samples, the site map [" + mapFile + "] " +
                     std::to_string(mapSamples.size()) + first + rule);
    }
    // The lists are equally long here but not the same, so i lies inside both.
    return fault(whose + " names sample " + where + " [" + names[i] + "], the site map [" + mapFile + "] names [" +
                 mapSamples[i] + "] there" + rule);
}

fault checkChunkSamples(const std::vector<std::string>& chunkFiles, const std::string& given,
                        const std::vector<std::string>& mapSamples, const std::string& mapFile,
                        const std::function<void(const std::string&, const std::string&)>& reading) {
    std::vector<std::string> names;
    if (!given.empty()) {
        // Tested because calling an empty std::function throws.
        if (reading) reading(given, "");
        if (fault f = readSampleFile(given, names)) return f;
        return compareSamples("", given, names, mapSamples, mapFile);
    }
    for (const std::string& chunkFile : chunkFiles) {
        const std::string file = sampleFileBeside(chunkFile);
        if (file.empty()) continue;
        if (reading) reading(file, chunkFile);
        if (fault f = readSampleFile(file, names)) return f;
        if (fault f = compareSamples(chunkFile, file, names, mapSamples, mapFile)) return f;
    }
    return fault();
}
