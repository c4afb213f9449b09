#ifndef DASTREL_SCAFFOLD_H
#define DASTREL_SCAFFOLD_H

#include <string>
#include <vector>

#include "support/fault.h"

// The scaffold list (--scaffold): sample names, one per line, whose two
// haplotypes are written in the order their chunk rows store. Sets
// storedOrder, one flag per sample of samples; tells the names it holds.
fault readScaffold(const std::string& file, const std::vector<std::string>& samples, std::vector<char>& storedOrder);

#endif
