#include "join/site_vcf.h"

#include <cstring>

#include <htslib/vcf.h>

#include "io/input_index.h"
#include "io/line_reader.h"
#include "join/chunk_reading.h"

#include <algorithm>

namespace {

// Holds the sites to one chromosome. Chunk lines find their sites by
// position and alleles alone, so with two chromosomes in one list a chunk
// of the second would be matched to sites of the first and joined with it
// over an overlap that is not one.
class one_chromosome_check {
public:
    one_chromosome_check(const char* what, const std::string& file) : what_(what), file_(file) {}

    // For each site as it is read: its chromosome and its line. A fault at
    // the first site of a second chromosome, naming both by their first
    // sites.
    fault site(const chromosomes& chroms, int chr, long line) {
        if (first_ < 0) {
            first_ = chr;
            firstLine_ = line;
        } else if (chr != first_) {
            return fault(std::string(what_) + " [" + file_ + "] holds more than one chromosome ([" +
                         chroms.name(first_) + "] at line " + std::to_string(firstLine_) + ", [" + chroms.name(chr) +
                         "] at line " + std::to_string(line) + "): join one chromosome per run");
        }
        return fault();
    }

private:
    const char* what_;
    const std::string& file_;
    int first_ = -1;
    long firstLine_ = 0;
};

// The checks of a site line: FORMAT holds the key, and the line has one
// column per sample of the header. FORMAT is looked at again only where it
// differs from the last line's.
class site_line_check {
public:
    site_line_check(const site_vcf_checks& checks, const std::string& file) : checks_(checks), file_(file) {}

    fault line(const std::string& text, const sutils::span lead[5], long restFields, long lineNo,
               std::size_t samples) {
        sutils::span more[4];
        const char* p = lead[4].e;
        int n = 0;
        while (n < 4 && sutils::nextField(p, text.data() + text.size(), '\t', more[n])) n++;
        const std::string where = std::string(checks_.name) + " [" + file_ + "] line " + std::to_string(lineNo) + ": ";
        if (n < 4)
            return fault(where + "no FORMAT column (" + std::to_string(5 + n) + " fields): " + checks_.formatKey +
                         " is needed for every sample");
        const sutils::span format = more[3];
        if (!(format.size() == lastFormat_.size() && std::equal(format.b, format.e, lastFormat_.data()))) {
            lastFormat_.assign(format.b, format.e);
            hasKey_ = vcf_fields::formatHasKey(format.b, format.e, checks_.formatKey);
        }
        if (!hasKey_) return fault(where + "no " + checks_.formatKey + " field in FORMAT [" + lastFormat_ + "]");
        if ((std::size_t)restFields != samples)
            return fault(where + std::to_string(restFields) + " sample columns, " + std::to_string(samples) +
                         " expected: its header names " + std::to_string(samples) + " samples");
        return fault();
    }

private:
    const site_vcf_checks& checks_;
    const std::string& file_;
    std::string lastFormat_;
    bool hasKey_ = false;
};

// A header line without the carriage return that ends a line of a CRLF
// file, as data lines are read: else the last sample's name, or a contig
// line, would carry it into every output.
void withoutCarriageReturn(std::string& line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
}

// The sample names of the #CHROM line: its columns from the tenth on.
void readSamples(std::string& line, std::vector<std::string>& samples) {
    withoutCarriageReturn(line);
    std::vector<std::string> tok = sutils::tokenize(line, "\t");
    for (std::size_t t = 9; t < tok.size(); t++) samples.push_back(tok[t]);
}

// The position of a site line, or a fault naming file and line.
fault sitePosition(const char* what, const std::string& file, long lineNo, const sutils::span& text, int& pos) {
    if (sutils::parsePosition(text, pos)) return fault();
    return fault(std::string(what) + " [" + file + "] line " + std::to_string(lineNo) + ": " + sutils::notAPosition(text));
}

}  // namespace

fault readSiteVcf(const std::string& file, const char* what, site_list& sites, site_vcf& out,
                  const futils::worker_threads& threads, const site_vcf_steps& steps, const site_vcf_checks& checks,
                  const site_vcf_range* range) {
    line_reader in;
    if (fault f = in.open(file, &threads)) return f;
    one_chromosome_check oneChromosome(what, file);
    std::string line;
    sutils::span f[5];
    site_line_check lineCheck(checks, file);
    long restFields = 0;
    // Of a data line only the five leading fields are needed (nine, with
    // FORMAT, for the checks): the sample columns, nearly all of the file,
    // are passed over (only counted, for the checks).
    // A part's lines: the header, then those of its range.
    bool sought = !range || !range->begin.known();
    const bool byOffset = range && range->begin.offset >= 0;
    while (true) {
        if (!sought && !byOffset && in.place().line >= range->begin.line) sought = true;
        if (range && sought && range->end.known() && reachedPlace(in.place(), range->end)) break;
        if (!(checks.name ? in.nextHead(line, 9, &restFields) : in.nextHead(line, 5))) break;
        if (!sought && (line.empty() || line[0] != '#')) {
            if (byOffset) {
                sought = true;
                if (fault f = in.seek(range->begin)) return f;
            }
            continue;
        }
        // The header line; "#CHR" as the site map was always read.
        if (line.compare(0, 4, "#CHR") == 0) {
            readSamples(line, out.samples);
            if (steps.samplesRead) steps.samplesRead(out);
        } else if (line.compare(0, 9, "##contig=") == 0) {
            withoutCarriageReturn(line);
            out.contigs.push_back(line);
        } else if (line.empty() || line[0] != '#') {
            const int n = vcf_fields::leadingFields(line.data(), line.data() + line.size(), f, 5);
            if (n > 0 && n < 5)
                return fault("Malformed line " + std::to_string(in.number()) + " in [" + file + "]: " +
                             std::to_string(n) + " fields, at least 5 expected");
            if (isSiteLine(f, n)) {
                const int chr = sites.chroms.find(f[0].b, f[0].e);
                if (fault c = oneChromosome.site(sites.chroms, chr, in.number())) return c;
                int pos;
                if (fault c = sitePosition(what, file, in.number(), f[1], pos)) return c;
                if (checks.name)
                    if (fault c = lineCheck.line(line, f, restFields, in.number(), out.samples.size())) return c;
                if (fault failed = sites.add(chr, f[2], pos, f[3], f[4])) return failed;
            }
        }
        if (steps.lineRead) steps.lineRead(in.number());
    }
    if (fault e = in.end()) return e;
    in.close();
    sites.finish();
    return fault();
}

struct site_window::state {
    std::string file;
    const char* what;
    site_list& sites;
    const futils::worker_threads& threads;
    const site_vcf_checks checks;  // a copy: the caller's may be a temporary
    line_reader in;
    one_chromosome_check oneChromosome;
    site_line_check lineCheck;
    std::size_t samples = 0;
    std::string chrom;  // of the first data line, for the index
    // A data line read ahead: the first past the last stretch covered.
    bool pending = false, ended = false;
    std::string line;
    long restFields = 0;
    line_place lineStart, lineEnd;
    long long linePos = 0, lastPos = 0;

    state(const std::string& f, const char* w, site_list& s, const futils::worker_threads& t, const site_vcf_checks& c)
        : file(f), what(w), sites(s), threads(t), checks(c), oneChromosome(w, file), lineCheck(checks, file) {}

    // The next data line into line; false at the end (then ended).
    fault next() {
        pending = false;
        while (!ended) {
            lineStart = in.place();
            if (!(checks.name ? in.nextHead(line, 9, &restFields) : in.nextHead(line, 5))) {
                ended = true;
                return in.end();
            }
            if (!line.empty() && line[0] == '#') continue;
            lineEnd = in.place();
            sutils::span f[5];
            const int n = vcf_fields::leadingFields(line.data(), line.data() + line.size(), f, 5);
            if (n < 2) continue;
            int pos;
            if (!sutils::parsePosition(f[1], pos)) {
                // As a whole run: only a site's position must be one.
                if (isSiteLine(f, n)) return sitePosition(what, file, in.number(), f[1], pos);
                continue;
            }
            if (chrom.empty()) chrom = f[0].str();
            linePos = pos;
            if (linePos < lastPos)
                return fault(std::string(what) + " [" + file + "] line " + std::to_string(in.number()) +
                             ": position " + std::to_string(linePos) + " comes after " + std::to_string(lastPos) +
                             ": a split run needs the sites sorted by position (bcftools sort)");
            lastPos = linePos;
            pending = true;
            return fault();
        }
        return fault();
    }
};

site_window::site_window(const std::string& file, const char* what, site_list& sites,
                         const futils::worker_threads& threads, const site_vcf_checks& checks)
    : s_(new state(file, what, sites, threads, checks)) {}

site_window::~site_window() = default;

fault site_window::open(site_vcf& out) {
    state& s = *s_;
    if (fault f = s.in.open(s.file, &s.threads)) return f;
    std::string line;
    while (true) {
        s.lineStart = s.in.place();
        if (!s.in.nextHead(line, 5)) return s.in.end();
        if (line.compare(0, 4, "#CHR") == 0) {
            readSamples(line, out.samples);
            s.samples = out.samples.size();
            break;
        } else if (line.compare(0, 9, "##contig=") == 0) {
            withoutCarriageReturn(line);
            out.contigs.push_back(line);
        } else if (line.empty() || line[0] != '#') {
            return fault(std::string(s.what) + " [" + s.file + "] has no #CHROM header line before its data");
        }
    }
    return s.next();
}

fault site_window::cover(long long from, long long to) {
    state& s = *s_;
    if (s.pending && s.linePos < from && !s.chrom.empty()) {
        // A stretch far ahead is reached through the index, where there is one.
        const std::int64_t offset = indexedOffset(s.file, s.chrom, from);
        const line_place here = s.in.place();
        if (offset >= 0 && here.offset >= 0 && offset > here.offset) {
            line_place target;
            target.offset = offset;
            if (fault f = s.in.seek(target)) return f;
            if (fault f = s.next()) return f;
        }
    }
    while (s.pending && s.linePos <= to) {
        if (s.linePos >= from) {
            sutils::span f[5];
            const int n = vcf_fields::leadingFields(s.line.data(), s.line.data() + s.line.size(), f, 5);
            if (n > 0 && n < 5)
                return fault("Malformed line " + std::to_string(s.in.number()) + " in [" + s.file + "]: " +
                             std::to_string(n) + " fields, at least 5 expected");
            if (isSiteLine(f, n)) {
                const int chr = s.sites.chroms.find(f[0].b, f[0].e);
                if (fault c = s.oneChromosome.site(s.sites.chroms, chr, s.in.number())) return c;
                if (s.checks.name)
                    if (fault c = s.lineCheck.line(s.line, f, s.restFields, s.in.number(), s.samples)) return c;
                if (fault failed = s.sites.add(chr, f[2], (int)s.linePos, f[3], f[4])) return failed;
                starts_.push_back(s.lineStart);
                ends_.push_back(s.lineEnd);
            }
        }
        if (fault f = s.next()) return f;
    }
    return fault();
}

bool isSiteRecord(const bcf1_t* rec) {
    if (rec->n_allele != 2) return false;
    const char* alt = rec->d.allele[1];
    return std::strcmp(alt, ".") != 0 && std::strcmp(alt, "0") != 0;
}
