/*
 * Fetches the text lines of sites again after a first reading has found them. The likelihoods VCF,
 * which open() must have opened, is stepped through one line per call, while chunk lines are
 * searched for by site in the one chunk file kept open. Both only move forward, so a caller asks
 * for sites in file order.
 */
#include "join/genotype_input.h"

#include "join/site_vcf.h"

genotype_input::genotype_input(const site_list& sites, const std::string& likelihoodsFile,
                               const std::vector<std::string>& chunkFiles, const futils::worker_threads& threads)
    : sites_(sites), likelihoodsFile_(likelihoodsFile), chunkFiles_(chunkFiles), threads_(threads) {}

fault genotype_input::open() { return likelihoods_.open(likelihoodsFile_, &threads_); }

fault genotype_input::notFound(const char* what, int site, const std::string& file) const {
    return fault(std::string(what) + " [" + file + "]: no line of the site at position " +
                 std::to_string(sites_.pos(site)) +
                 " where the first reading found one: was the file changed while the run read it?");
}

fault genotype_input::likelihoodsLine(int nextSite, std::string& line) {
    if (likelihoods_.next(line)) return fault();
    // A read failure is reported as itself; only a file that ended early gets the message about a
    // missing line.
    if (fault f = likelihoods_.end()) return f;
    return notFound("Likelihoods VCF", nextSite, likelihoodsFile_);
}

fault genotype_input::chunkLine(int chunk, int site, std::string& line) {
    const std::string& file = chunkFiles_[chunk];
    if (chunk != chunk_) {
        chunkIn_.close();
        chunk_ = chunk;
        if (fault f = chunkIn_.open(file, &threads_)) return f;
    }
    // The site's line lies ahead of the one found last.
    sutils::span f[5];
    while (chunkIn_.next(line)) {
        if (!line.empty() && line[0] == '#') continue;
        const int n = leadingFields(line.data(), line.data() + line.size(), f, 5);
        // Several sites may share a position, so the alleles must agree as well.
        if (n == 5 && sutils::str2int(f[1]) == sites_.pos(site) && sites_.allelesAre(site, f[3], f[4])) return fault();
    }
    if (fault e = chunkIn_.end()) return e;
    return notFound("Chunk", site, file);
}
