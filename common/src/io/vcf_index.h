#ifndef IO_VCF_INDEX_H
#define IO_VCF_INDEX_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <htslib/vcf.h>

// The CSI index of a BCF or BGZF VCF file, made once the file is complete
// from the length of each record's text, which the writer knows, and the
// file's compressed blocks, read back from disk. htslib's own indexing while
// writing takes its offsets from the compressor, and before htslib 1.19
// those are wrong when worker threads compress the file: this way every
// htslib version and thread count gives an index that points at the
// records' true places.
//
// The records' entries go to the run's spill storage as they come, so
// that memory does not grow with the chromosome.
class vcf_index {
public:
    // For a BCF file (index by the header's contig numbers), or a BGZF VCF
    // file (by chromosome name, as tabix does).
    explicit vcf_index(bool bcf);
    vcf_index(const vcf_index&) = delete;
    vcf_index& operator=(const vcf_index&) = delete;

    // The record just written: its contig in the header, its range (0-based,
    // end excluded) and the bytes of its text in the uncompressed stream.
    // The records follow the header and nothing follows them. False when
    // the spill storage fails.
    bool add(int rid, std::int64_t beg, std::int64_t end, std::size_t bytes);

    // Saves the index of the complete BGZF file open for reading at fd,
    // written with header hdr and the records given to add(), to indexPath.
    // False when the file cannot be read, is not what was written, or the
    // index cannot be saved.
    bool save(int fd, const bcf_hdr_t* hdr, const char* indexPath);

private:
    struct entry {
        std::int32_t rid;
        std::uint32_t bytes;
        std::int64_t beg, end;
    };
    struct piece {
        std::int64_t place;  // in the spill storage
        std::size_t count;
    };
    bool bcf_;
    std::vector<entry> entries_;  // not yet in spill storage
    std::vector<piece> pieces_;
    std::uint64_t bytes_ = 0;     // of every record's text
    std::int64_t maxEnd_ = 0;
    bool failed_ = false;

    bool store();
};

#endif
