#ifndef JOIN_PAIRED_INPUT_READER_H
#define JOIN_PAIRED_INPUT_READER_H

#include <string>
#include <vector>

#include "io/line_reader.h"
#include "join/site_list.h"
#include "support/fault.h"

// The two inputs of the genotype pass, read in step: every line of the
// likelihoods VCF, and for each written site the line of the chunk VCF that
// supplies it, each chunk file read on from where its last site was found.
class paired_input_reader {
public:
    // chunkFiles: by place in the sorted chunk list.
    // threads decompress them.
    paired_input_reader(const site_list& sites, const std::string& likelihoodsFile,
                        const std::vector<std::string>& chunkFiles, const futils::worker_threads& threads);

    fault open();
    // A part of a split run: the likelihoods VCF's data lines begin at
    // likelihoods (after its header), each chunk file's at chunks[c]; places
    // not known: from the start.
    void startAt(const line_place& likelihoods, const std::vector<line_place>& chunks) {
        likelihoodsStart_ = likelihoods;
        chunkStarts_ = chunks;
    }
    // The next line of the likelihoods VCF, read while site nextSite is not
    // reached: a fault when the file ends first or is damaged.
    fault likelihoodsLine(int nextSite, std::string& line);
    // The line of chunk file chunk for site site: a fault when the file
    // cannot be opened, is damaged or has no such line after the last one
    // found.
    fault chunkLine(int chunk, int site, std::string& line);

private:
    const site_list& sites_;
    const std::string& likelihoodsFile_;
    const std::vector<std::string>& chunkFiles_;
    const futils::worker_threads& threads_;
    line_reader likelihoods_, chunkIn_;
    int chunk_ = -1;  // the chunk file open in chunkIn_
    line_place likelihoodsStart_;
    std::vector<line_place> chunkStarts_;

    fault notFound(const char* what, int site, const std::string& file) const;
};

// The field declarations of a VCF header: its ##INFO and ##FORMAT lines,
// in order, each with the ID, Number and Type it declares.
struct vcf_declaration {
    std::string id, number, type;
    std::string line;  // as it stands
};
struct vcf_declarations {
    std::vector<vcf_declaration> info, format;
};

// Reads the header of a VCF (up to its #CHROM line) for its declarations.
// A fault when the file cannot be opened or is damaged.
fault readVcfDeclarations(const std::string& file, const futils::worker_threads& threads, vcf_declarations& out);

#endif
