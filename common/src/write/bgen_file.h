#ifndef WRITE_BGEN_FILE_H
#define WRITE_BGEN_FILE_H

#include <cstdint>
#include <string>
#include <vector>

#include "io/streams.h"
#include "io/thread_pool.h"
#include "join/joined.h"
#include "support/fault.h"
#include "write/bgen_format.h"
#include "write/bgen_index.h"

// The name of the sample file that goes beside a BGEN file: NAME with a
// trailing ".bgen" replaced by ".sample", any other NAME with ".sample"
// added.
std::string bgenSampleFile(const std::string& bgen);

// The joined result as a BGEN file (v1.2, layout 2, zlib blocks, sample
// IDs), one variant block per written site in the order of the walk, REF as
// the first allele, CHROM text as the chromosome, the ID as variant ID and
// rsid; and its index NAME.bgi. Both are written under temporary names and
// marked ready once complete (see temporary_output): they take their own
// names with the run's other outputs, the BGEN file before the index.
//
// The probability data of a site is packed and compressed by the caller,
// on any thread (bgen::packUnphased or bgen::packPhased, then
// bgen::compress); write() appends the finished blocks in walk order.
class bgen_writer {
public:
    explicit bgen_writer(const joined_result& joined);
    bgen_writer(const bgen_writer&) = delete;
    bgen_writer& operator=(const bgen_writer&) = delete;
    // Gives an unfinished output up.
    ~bgen_writer();

    // Starts the file and its index; a fault when either cannot be made, or
    // the samples cannot be stored.
    fault open(const std::string& name, const std::vector<std::string>& samples);
    // The block of the next written site, s; a fault when it cannot be
    // stored or written, after which the output is given up.
    fault write(const joined_result::step& s, const bgen::probability_block& block);
    // Completes the file and its index and marks them ready; a fault when
    // they could not be written, and then neither will take its name.
    fault close();
    // Gives the output up: neither the file nor its index takes its name.
    void discard();

    const std::string& name() const { return name_; }

private:
    const joined_result& joined_;
    site_list::id_reader ids_;
    std::string name_;
    ofile out_, indexOut_;    // the index's file is written by SQLite
    bool open_ = false;
    bgen_index index_;
    std::string buffer_;      // bytes not yet written to out_
    std::uint64_t size_ = 0;  // bytes of the file so far, buffered ones too
    std::string first_;       // the file's first 1000 bytes, for the index
    std::uint32_t variants_ = 0, written_ = 0;

    fault fail(const std::string& why);
    fault flush();
};

// Writes the joined haplotypes as a phased BGEN file with bits per value
// (each haplotype stores the probability of REF: 2^bits - 1 or 0) and its
// index, packed and compressed in blocks of sites on the worker threads. A
// fault when they cannot be written or the spill storage fails; nothing
// then takes their names. told hears of the sites written after each block.
fault writePhasedBgenFile(const std::string& name, const joined_result& joined, const std::vector<std::string>& samples,
                          int bits, const futils::worker_threads& threads, const sites_written& told = {});

#endif
