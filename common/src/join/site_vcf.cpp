#include "join/site_vcf.h"

#include "io/line_reader.h"
#include "io/spill_file.h"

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
            hasKey_ = false;
            const char* q = format.b;
            sutils::span key;
            while (!hasKey_ && sutils::nextField(q, format.e, ':', key)) hasKey_ = key.str() == checks_.formatKey;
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

}  // namespace

fault readSiteVcf(const std::string& file, const char* what, site_list& sites, site_vcf& out,
                  const futils::worker_threads& threads, const site_vcf_steps& steps, const site_vcf_checks& checks) {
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
    while (checks.name ? in.nextHead(line, 9, &restFields) : in.nextHead(line, 5)) {
        // The header line; "#CHR" as the site map was always read.
        if (line.compare(0, 4, "#CHR") == 0) {
            std::vector<std::string> tok = sutils::tokenize(line, "\t");
            for (std::size_t t = 9; t < tok.size(); t++) out.samples.push_back(tok[t]);
            if (steps.samplesRead) steps.samplesRead(out);
        } else if (line.compare(0, 9, "##contig=") == 0) {
            out.contigs.push_back(line);
        } else if (line.empty() || line[0] != '#') {
            const int n = leadingFields(line.data(), line.data() + line.size(), f, 5);
            if (n > 0 && n < 5)
                return fault("Malformed line " + std::to_string(in.number()) + " in [" + file + "]: " +
                             std::to_string(n) + " fields, at least 5 expected");
            if (isSiteLine(f, n)) {
                const int chr = sites.chroms.find(f[0].b, f[0].e);
                if (fault c = oneChromosome.site(sites.chroms, chr, in.number())) return c;
                if (checks.name)
                    if (fault c = lineCheck.line(line, f, restFields, in.number(), out.samples.size())) return c;
                if (sites.add(chr, f[2], sutils::str2int(f[1]), f[3], f[4]) < 0) return fault(spill::failure());
            }
        }
        if (steps.lineRead) steps.lineRead(in.number());
    }
    if (fault e = in.end()) return e;
    in.close();
    sites.finish();
    return fault();
}
