/*
 * Hands out lines of the two VCF inputs, always reading forward, and collects the declarations of
 * a header. likelihoodsLine returns the header lines first and then jumps or skips to the part's
 * start, if one was set; chunkLine keeps a single chunk file open and scans on from the last line
 * it found. Sites of one chunk must therefore be asked for in the order of its lines. The end of a
 * file where a line was still expected becomes a fault through notFound.
 */
#include "join/paired_input_reader.h"

#include "join/site_vcf.h"

// The arguments but for the thread pool's use are all kept as references, so they must outlive the
// reader.
paired_input_reader::paired_input_reader(const site_list& sites, const std::string& likelihoodsFile,
                                         const std::vector<std::string>& chunkFiles, const futils::worker_threads& threads)
    : sites_(sites), likelihoodsFile_(likelihoodsFile), chunkFiles_(chunkFiles), threads_(threads) {}

fault paired_input_reader::open() { return likelihoods_.open(likelihoodsFile_, &threads_); }

fault paired_input_reader::notFound(const char* what, int site, const std::string& file) const {
    return fault(std::string(what) + " [" + file + "]: no line of the site at position " +
                 std::to_string(sites_.pos(site)) +
                 " where the first reading found one: was the file changed while the run read it?");
}

fault paired_input_reader::likelihoodsLine(int nextSite, std::string& line) {
    // A part's lines: the header, then those from its start on.
    while (likelihoodsStart_.known()) {
        // With only a line number to go by, data lines are read and dropped until the reader's
        // count reaches it.
        if (likelihoodsStart_.offset < 0 && likelihoods_.place().line >= likelihoodsStart_.line) {
            likelihoodsStart_ = line_place();
            break;
        }
        if (!likelihoods_.next(line)) break;
        if (!line.empty() && line[0] == '#') return fault();
        // The first data line shows that the header is over. It is dropped by the seek, and the
        // line at the start place is read below instead.
        if (likelihoodsStart_.offset >= 0) {
            if (fault f = likelihoods_.seek(likelihoodsStart_)) return f;
            likelihoodsStart_ = line_place();
        }
    }
    if (likelihoods_.next(line)) return fault();
    if (fault f = likelihoods_.end()) return f;
    return notFound("Likelihoods VCF", nextSite, likelihoodsFile_);
}

fault paired_input_reader::chunkLine(int chunk, int site, std::string& line) {
    const std::string& file = chunkFiles_[chunk];
    // Returning to a chunk left earlier opens its file again from its start place, not from where
    // it was left.
    if (chunk != chunk_) {
        chunkIn_.close();
        chunk_ = chunk;
        if (fault f = chunkIn_.open(file, &threads_)) return f;
        if ((std::size_t)chunk < chunkStarts_.size() && chunkStarts_[chunk].known())
            if (fault f = chunkIn_.seek(chunkStarts_[chunk])) return f;
    }
    // The site's line lies ahead of the one found last.
    sutils::span f[5];
    while (chunkIn_.next(line)) {
        if (!line.empty() && line[0] == '#') continue;
        const int n = vcf_fields::leadingFields(line.data(), line.data() + line.size(), f, 5);
        // Position alone is not enough, as several sites may share it, so REF and ALT must match
        // too. The count comes first because a short line does not fill all five fields.
        if (n == 5 && sutils::str2int(f[1]) == sites_.pos(site) && sites_.allelesAre(site, f[3], f[4])) return fault();
    }
    // A damaged file also ends the loop, and its own fault goes before notFound.
    if (fault e = chunkIn_.end()) return e;
    return notFound("Chunk", site, file);
}

namespace {

// The ID, Number and Type of a "##INFO=<...>" or "##FORMAT=<...>" line;
// false when it has no ID.
bool declared(const std::string& line, vcf_declaration& d) {
    const std::size_t open = line.find('<');
    if (open == std::string::npos) return false;
    d = vcf_declaration();
    d.line = line;
    // KEY=VALUE pairs separated by commas; a quoted value may hold commas.
    std::size_t p = open + 1;
    while (p < line.size() && line[p] != '>') {
        const std::size_t eq = line.find('=', p);
        if (eq == std::string::npos) break;
        const std::string key = line.substr(p, eq - p);
        std::size_t end = eq + 1;
        if (end < line.size() && line[end] == '"') {
            // A backslash takes the next character with it, so \" does not close the value. That
            // step may pass the line's end, hence the min.
            end++;
            while (end < line.size() && line[end] != '"') end += line[end] == '\\' ? 2 : 1;
            end = std::min(end + 1, line.size());
        } else {
            while (end < line.size() && line[end] != ',' && line[end] != '>') end++;
        }
        const std::string value = line.substr(eq + 1, end - eq - 1);
        if (key == "ID") d.id = value;
        else if (key == "Number") d.number = value;
        else if (key == "Type") d.type = value;
        // After ID=DP, this moves to the next key; at the closing > it stays there and the loop
        // ends.
        p = end < line.size() && line[end] == ',' ? end + 1 : end;
    }
    return !d.id.empty();
}

}  // namespace

// Declarations are appended to out, which is not cleared first.
fault readVcfDeclarations(const std::string& file, const futils::worker_threads& threads, vcf_declarations& out) {
    line_reader in;
    if (fault f = in.open(file, &threads)) return f;
    std::string line;
    while (in.next(line) && line.compare(0, 2, "##") == 0) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        vcf_declaration d;
        if (line.compare(0, 8, "##INFO=<") == 0 && declared(line, d)) out.info.push_back(d);
        else if (line.compare(0, 10, "##FORMAT=<") == 0 && declared(line, d)) out.format.push_back(d);
    }
    return in.end();
}
