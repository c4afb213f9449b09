#ifndef JOIN_CHUNK_SAMPLES_H
#define JOIN_CHUNK_SAMPLES_H

#include <functional>
#include <string>
#include <vector>

#include "support/fault.h"

// The samples of haplotype chunks. A haplotype file names no sample: its
// columns are only known to be the site map's through the sample file that
// came with it, which is read and held against the site map's samples.

// The names of an Oxford sample file: a header line whose first two fields
// are ID_1 and ID_2 (`ID_1 ID_2 missing ...`), a type line of as many
// fields whose first ones are 0 (`0 0 0 ...`), then one line of as many
// fields per sample, fields separated by spaces or tabs. A sample is named
// by its ID_2, the individual's ID: bcftools, plink and these programs
// write the VCF sample name there (and bcftools and these programs in ID_1
// as well). A fault names the file, and the line of what is malformed.
fault readSampleFile(const std::string& file, std::vector<std::string>& names);

// The sample file that lies beside a haplotype chunk named P.hap or P.haps
// (either one followed by .gz, .bgz or .bz2, or not): the first of
// P.samples (bcftools convert --hapsample), P.sample (the phasing
// programs, dastrel's --output) and P.hap.sample or P.haps.sample
// (quorvel's --output) that exists; empty when none does, or when the
// chunk is named otherwise.
std::string sampleFileBeside(const std::string& chunkFile);

// Whether names (read from sampleFile) are the site map's samples in its
// order: a fault naming the first difference otherwise. chunkFile: the one
// chunk the sample file is of, or empty for a file given for every chunk.
fault compareSamples(const std::string& chunkFile, const std::string& sampleFile,
                     const std::vector<std::string>& names, const std::vector<std::string>& mapSamples,
                     const std::string& mapFile);

// The samples of every chunk against the site map's: with given (a file
// for every chunk), that file; otherwise each chunk's sample file beside
// it, chunks without one passing unchecked (their order is trusted).
// reading(sampleFile, chunkFile) is told of each file before it is read
// (chunkFile empty for given). The first fault ends it.
fault checkChunkSamples(const std::vector<std::string>& chunkFiles, const std::string& given,
                        const std::vector<std::string>& mapSamples, const std::string& mapFile,
                        const std::function<void(const std::string&, const std::string&)>& reading = nullptr);

#endif
