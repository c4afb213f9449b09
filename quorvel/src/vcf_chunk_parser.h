#ifndef QUORVEL_VCF_CHUNK_PARSER_H
#define QUORVEL_VCF_CHUNK_PARSER_H

#include <memory>
#include <string>

#include "join/chunk_reading.h"
#include "run/program_run.h"

// The parser of a chunk VCF's lines: its header line, whose samples must be
// those of the run (run.samples, of the likelihoods VCF or, without one, of
// the first chunk), then site lines with phased GT first in each sample
// column (and GP where needsGp), each found in run.sites by position and
// alleles, or, without a likelihoods VCF, listed as the chunk's own sites
// (chunk::ownSites). file names the chunk in messages and must outlive the
// parser.
std::unique_ptr<chunk_line_parser> vcfChunkParser(const program_run& run, const std::string& file, bool needsGp);

#endif
