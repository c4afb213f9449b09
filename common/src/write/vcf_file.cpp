/*
 * Writes a joined result as a phased VCF, one record per step of its walk. writeVcfFile drives a
 * vcf_writer through open, one write per site and close, and discards the output when a write
 * fails. The same walk is made up to three times: by checkVcfOutput to test the site order, by
 * header to find the chromosomes in use, and by writeVcfFile for the records. The writer keeps a
 * reference to the joined result, which must outlive it.
 */
#include "write/vcf_file.h"

#include <algorithm>
#include <ctime>
#include <set>

#include "io/spill_file.h"

// Arguments are joined from argv[1] on with single spaces and no quoting, so "a b" given as one
// argument reads like two. A call with --flip alone gives "##dastrelCommand=--flip; Date=...".
std::vector<std::string> vcfProvenance(const std::string& program, const std::string& version, int argc,
                                       char** argv) {
    std::string command = "##" + program + "Command=";
    for (int a = 1; a < argc; a++) {
        if (a > 1) command += ' ';
        command += argv[a];
    }
    // A header line ends at the first line break: one inside an argument
    // would start a line of its own.
    for (char& ch : command)
        if (ch == '\n' || ch == '\r') ch = ' ';
    std::time_t now = std::time(nullptr);
    // ctime_r needs room for 26 bytes and ends its text with a line break, which is stripped
    // below; if it fails, the date is left empty.
    char date[64];
    if (!ctime_r(&now, date)) date[0] = 0;
    std::string when(date);
    while (!when.empty() && when.back() == '\n') when.pop_back();
    return {"##source=" + program + " " + version, command + "; Date=" + when};
}

namespace {

// The ID of a ##contig line, empty when it has none.
std::string contigId(const std::string& line) {
    // The leading "<" or "," keeps a key that merely ends in ID from matching. Both patterns are
    // four characters long, so one step of 4 reaches the value: "##contig=<ID=chr1,length=500>"
    // gives "chr1".
    std::size_t at = line.find("<ID=");
    if (at == std::string::npos) at = line.find(",ID=");
    if (at == std::string::npos) return std::string();
    at += 4;
    std::size_t end = line.find_first_of(",>", at);
    return line.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

std::vector<std::string> header(const joined_result& joined, const std::vector<std::string>& contigs,
                                const std::vector<std::string>& provenance) {
    std::vector<std::string> lines;
    std::set<std::string> declared;
    for (const std::string& c : contigs) {
        lines.push_back(c);
        declared.insert(contigId(c));
    }
    // Every record's CHROM needs a contig line: the written chromosomes that
    // the input did not declare get one, in the order they first appear.
    const chromosomes& chroms = joined.chroms();
    // One flag per chromosome, set by a full walk, so a chromosome without written sites gets no
    // line of its own.
    std::vector<char> written(chroms.size(), 0);
    joined_result::walk sites = joined.begin();
    joined_result::step s;
    while (sites.next(s)) written[joined.sites().chr(s.site)] = 1;
    for (int c = 0; c < chroms.size(); c++)
        if (written[c] && declared.insert(chroms.name(c)).second) lines.push_back("##contig=<ID=" + chroms.name(c) + ">");
    // Each value is computed per site over all samples of the joined result,
    // as the Descriptions say.
    lines.push_back("##INFO=<ID=AC,Number=A,Type=Integer,Description=\"ALT alleles in the haplotypes of all "
                    "samples\">");
    lines.push_back("##INFO=<ID=AN,Number=1,Type=Integer,Description=\"Alleles in the haplotypes of all samples: "
                    "2 per sample\">");
    lines.push_back("##INFO=<ID=AF,Number=A,Type=Float,Description=\"ALT allele frequency: AC / AN\">");
    lines.push_back("##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Phased genotype\">");
    lines.insert(lines.end(), provenance.begin(), provenance.end());
    return lines;
}

}  // namespace

fault checkVcfOutput(const std::string& name, const joined_result& joined, const std::vector<std::string>& samples) {
    std::set<std::string> seen;
    for (const std::string& s : samples)
        if (!seen.insert(s).second) return fault("Cannot write file [" + name + "]: sample [" + s + "] is named twice");
    if (futils::vcfOutputKind(name) == 'v') return fault();
    // An index needs each chromosome's records in one run, by position.
    const chromosomes& chroms = joined.chroms();
    const site_list& sites = joined.sites();
    // done marks chromosomes whose run has ended. Equal positions pass, but chr1, chr2, chr1 is
    // refused at the third run, since chr1 was marked when chr2 began.
    std::vector<char> done(chroms.size(), 0);
    int last = -1;
    joined_result::walk walk = joined.begin();
    joined_result::step s;
    while (walk.next(s)) {
        const int site = s.site;
        const int chr = sites.chr(site), lastChr = last < 0 ? -1 : sites.chr(last);
        if (last >= 0 && (chr == lastChr ? sites.pos(site) < sites.pos(last) : done[chr]))
            return fault("Cannot index file [" + name + "]: sites not sorted (" + chroms.name(chr) + ":" +
                         std::to_string(sites.pos(site)) + " after " + chroms.name(lastChr) + ":" +
                         std::to_string(sites.pos(last)) + ")");
        if (last >= 0 && chr != lastChr) done[lastChr] = 1;
        last = site;
    }
    return fault();
}

vcf_writer::vcf_writer(const joined_result& joined) : joined_(joined), alleles_(joined), ids_(joined.sites()) {}

fault vcf_writer::open(const std::string& name, const std::vector<std::string>& contigs,
                       const std::vector<std::string>& provenance, const std::vector<std::string>& samples,
                       const futils::worker_threads& threads) {
    return out_.openVcf(name, header(joined_, contigs, provenance), samples, &threads);
}

// The alleles come first and may fault by themselves; the ID reader returns no fault, so failed()
// has to be asked after each ID is fetched and before it is used.
fault vcf_writer::write(const joined_result::step& s) {
    const site_list& sites = joined_.sites();
    const bitrows::word* a;
    if (fault f = alleles_.alleles(s, a)) return f;
    const std::string& id = ids_.id(s.site);
    if (ids_.failed()) return fault(spill::failure());
    const std::size_t n = joined_.samples();
    vcf_values values;
    // Without samples there is nothing to count.
    if (n > 0) {
        // With 3 samples and 2 ALT alleles, AC is 2, AN 6 and AF 2 / 6, about 0.333.
        const int ac = (int)altAlleleCount(a, n), an = (int)(2 * n);
        values.addInt("AC", ac);
        values.addInt("AN", an);
        values.addFloat("AF", (float)ac / (float)an);
    }
    return out_.writeVcf(joined_.chroms().name(sites.chr(s.site)), sites.pos(s.site), id, sites.a0(s.site),
                         sites.a1(s.site), a, values);
}

fault vcf_writer::close() {
    return out_.close();
}

fault writeVcfFile(const std::string& name, const joined_result& joined, const std::vector<std::string>& contigs,
                   const std::vector<std::string>& provenance, const std::vector<std::string>& samples,
                   const futils::worker_threads& threads, const sites_written& told) {
    vcf_writer out(joined);
    if (fault f = out.open(name, contigs, provenance, samples, threads)) return f;
    joined_result::walk walk = joined.begin();
    joined_result::step s;
    // Counts 4 bytes per sample and 64 per record: 1000 samples give 1048576 / 4064, so told is
    // called every 258 sites. The lower bound of 1 keeps the remainder below from dividing by zero
    // when a single record exceeds a MiB.
    const long block = std::max<long>(1, (1 << 20) / (4L * joined.samples() + 64));
    long done = 0;
    while (walk.next(s)) {
        if (fault f = out.write(s)) {
            out.discard();
            return f;
        }
        // done is counted first, whether or not told is set. Sites after the last full block are
        // not reported.
        if (++done % block == 0 && told) told(done);
    }
    return out.close();
}
