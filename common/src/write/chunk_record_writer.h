#ifndef WRITE_CHUNK_RECORD_WRITER_H
#define WRITE_CHUNK_RECORD_WRITER_H

#include <memory>
#include <string>
#include <vector>

#include "io/line_reader.h"
#include "io/thread_pool.h"
#include "join/joined.h"
#include "support/fault.h"

// The joined result as a VCF or BCF made of the chunks' own records, read
// through htslib (VCF text and BCF alike) and written as they are: every
// record of the supplying chunk, with its ID, alleles, QUAL, FILTER, INFO
// and FORMAT fields.
//
// - A site (a biallelic record of the site list) is written from the chunk
//   that supplies it. Any other record (more than one ALT allele, or not a
//   site of the run) is written from the chunk that owns its position:
//   chunk c owns [start c, start of the next chunk that supplies a site),
//   start c the position of the first site c supplies, the first such
//   chunk from the chromosome's start and the last to its end. Records
//   come out in position order, also where two chunks' sites interleave.
// - For a sample whose haplotypes the join exchanged in the record's chunk,
//   the two GT alleles (phase bits kept; a haploid call has nothing to
//   exchange), the two HDS values, and AP1 with AP2 are exchanged.
// - Computed per record over all samples: INFO/AF and INFO/INFO from GP for
//   a biallelic record with GP, and FORMAT/DS where it has GP but no DS of
//   its own; INFO/AC, AN and AF from the GT alleles for any other record.
//   These replace the chunk's fields of the same names.
// - Header: the first chunk's (all its lines and samples), the FILTER,
//   INFO, FORMAT and contig declarations of the other header files that it
//   lacks, a contig line for each written chromosome none declares, the
//   lines of the computed fields, then the provenance lines.
class chunk_record_writer {
public:
    // Where the records come from beyond the joined result's chunk files.
    struct sources {
        // The files whose headers make the output's, the first chunk's
        // first: every chunk of the run in the joined result's order, or,
        // for a part of a split run, every chunk of the plan, so that all
        // parts have one header. Empty: the joined result's chunks.
        std::vector<std::string> headerFiles;
        std::vector<std::string> provenance;  // see vcfProvenance
        // A part of a split run (one chunk): its records begin at rowsBegin
        // and it owns positions up to that of the record at rowsEnd (a
        // place not known: from the first record, to the end).
        bool part = false;
        line_place rowsBegin, rowsEnd;
        // The BGEN output of the same records (see bgen_record_writer),
        // with bits per value and the samples of its sample file; empty:
        // none.
        std::string bgenFile;
        int bgenBits = 8;
        std::vector<std::string> samples;
    };

    chunk_record_writer(const joined_result& joined, const futils::worker_threads& threads);
    ~chunk_record_writer();
    chunk_record_writer(const chunk_record_writer&) = delete;
    chunk_record_writer& operator=(const chunk_record_writer&) = delete;

    // Reads the header files and starts the output (BCF for a name ending
    // in ".bcf", BGZF VCF for ".gz" or ".bgz", both with a CSI index, else
    // VCF text; none for an empty name), and the BGEN output where from
    // names one. A fault when a header cannot be read or an output made.
    fault open(const std::string& name, const sources& from);
    // Writes every record; told hears of the records written about every
    // MiB of genotypes. A fault for a chunk that cannot be read or is not
    // what the join read (changed since), a GP that is not one probability
    // per genotype (three, two for a haploid call, or missing), a record the
    // output refuses, or one of a chromosome the header cannot declare; the
    // outputs are then given up.
    fault run(const sites_written& told = {});
    // Completes the file and its index and marks them ready to take their
    // names with the run's other outputs; a fault when they could not be
    // written.
    fault close();
    // Gives the output up: neither the file nor its index takes its name.
    void discard();

    // After run(): the lines to tell on standard error (fields that a text
    // chunk uses without declaring them, which the output leaves out).
    const std::vector<std::string>& warnings() const;

    struct state;

private:
    std::unique_ptr<state> s_;
};

#endif
