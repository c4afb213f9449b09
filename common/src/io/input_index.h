#ifndef IO_INPUT_INDEX_H
#define IO_INPUT_INDEX_H

#include <cstdint>
#include <string>

// Where the records of a BGZF VCF at or after a position begin, found
// through its index (FILE.tbi or FILE.csi beside it, as tabix, bcftools and
// the phasing and imputation tools write them): a virtual offset from which
// reading on meets every record of chrom at pos (1-based) or later, and
// perhaps a few before it. -1 when the file has no index, the index does
// not know chrom, no record lies that far, or the index is older than the
// file (made before the file was last changed).
std::int64_t indexedOffset(const std::string& file, const std::string& chrom, long long pos);

#endif
