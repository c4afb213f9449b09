#ifndef WRITE_BGEN_RECORDS_H
#define WRITE_BGEN_RECORDS_H

#include <memory>
#include <string>
#include <vector>

#include <htslib/vcf.h>

#include "io/thread_pool.h"
#include "join/joined.h"
#include "support/fault.h"

// The joined result as a BGEN file made from the records the VCF output
// writes: one variant block per written site, from its record as written
// (GT in the output's orientation). Where the chunks declare GP, unphased
// probabilities, each record's GP as it stands (a missing GP, or a record
// without one, the missing flag); else the phased haplotypes of GT. Each sample has the ploidy of
// its GT: a haploid call (males on chromosome X) is stored with ploidy 1,
// its GP of two values as P(REF), P(ALT). Records that are no sites (of
// more than two alleles) are not given to it. The blocks are packed and
// compressed on the worker threads and written in order, with the index
// NAME.bgi, under temporary names (see bgen_writer).
class bgen_record_writer {
public:
    bgen_record_writer(const joined_result& joined, const futils::worker_threads& threads);
    ~bgen_record_writer();
    bgen_record_writer(const bgen_record_writer&) = delete;
    bgen_record_writer& operator=(const bgen_record_writer&) = delete;

    // Starts the file and its index; a fault when either cannot be made.
    // unphased: from GP, as above.
    fault open(const std::string& name, const std::vector<std::string>& samples, int bits, bool unphased);
    // The record of written site s, in walk order, unpacked (BCF_UN_FMT):
    // its values are copied, the record may change once this returns. A
    // fault when an earlier block could not be made or written, after which
    // the output is given up.
    fault add(const joined_result::step& s, const bcf_hdr_t* hdr, bcf1_t* rec);
    // Writes what is left, completes the file and its index and marks them
    // ready; a fault when they could not be written.
    fault close();
    void discard();

    struct block;

private:
    struct state;
    std::unique_ptr<state> s_;
};

#endif
