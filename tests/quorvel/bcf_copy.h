#ifndef TESTS_QUORVEL_BCF_COPY_H
#define TESTS_QUORVEL_BCF_COPY_H

#include <string>

// Writes the VCF text file vcf as BCF, record for record, with htslib:
// BGZF, or uncompressed where compressed is false. False when htslib
// refuses any of it. (htslib's headers are kept out of the tests that use
// it: they declare a name, vcf, that the tests' own helper has.)
bool writeBcfCopy(const std::string& vcf, const std::string& bcf, bool compressed = true);

#endif
