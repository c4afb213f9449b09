#ifndef QUORVEL_HAPLOID_H
#define QUORVEL_HAPLOID_H

#include <string>
#include <vector>

#include "support/fault.h"

// The haploid list (--haploid): sample names, one per line, never given a
// certain heterozygous call. Sets the flag of each listed sample of samples
// in haploid (one per sample, already sized); tells how many it set.
fault readHaploidSamples(const std::string& file, const std::vector<std::string>& samples, std::vector<bool>& haploid);

#endif
