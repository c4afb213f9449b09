#ifndef DASTREL_HAP_CHUNK_PARSER_H
#define DASTREL_HAP_CHUNK_PARSER_H

#include <memory>
#include <string>

#include "join/chunk_reading.h"
#include "run/program_run.h"

// The parser of a haplotype chunk file's lines: "chr id pos a0 a1" then two
// allele fields per sample, each line matched to a site of run.sites by
// position and alleles (with flip, --flip, also the other way round). file
// names the chunk in messages and must outlive the parser.
std::unique_ptr<chunk_line_parser> hapChunkParser(const program_run& run, bool flip, const std::string& file);

#endif
