#ifndef SUPPORT_ALGORITHMS_H
#define SUPPORT_ALGORITHMS_H

#include <vector>

namespace autils {

// Index of the first greatest element; 0 for an empty list or when no element
// exceeds -1e300.
int max(const std::vector<double>& v);
// The same over ints, with -1000000000 as the value to exceed.
int max(const std::vector<int>& v);

// Number of set bits.
int count(const std::vector<bool>& v);

// Splits the blocks B at random (one draw of putils::getRandom per split,
// depth first, left before right) into runs of consecutive blocks, in order
// from the start of B, consecutive runs sharing two blocks. Lists of fewer
// than 2 * min blocks, or of exactly two, are not split; every run made by a
// split has at least min + 1 blocks. Pass an empty BB: an unsplit B is
// appended to it, while a split replaces its contents by the runs.
// A min below 2 is taken as 2: with a smaller one a split can hand back the
// whole list (endless recursion) or start a part before block 0.
void decompose(int min, const std::vector<std::vector<int>>& B, std::vector<std::vector<std::vector<int>>>& BB);

// Number of phase switch errors of the estimated pair (h1, h2) against the
// true pair (t1, t2) over the sites set in the mask m12; -1 when no masked
// site is heterozygous in the truth. The phase starts at the first such site
// (h2 carrying t1's allele there means swapped) and every later masked site
// compares t1 with the haplotype that the current phase assigns to it.
// All five vectors must have the same length: a mismatch stops the process
// through an assertion that is checked in every build type.
int switch_error(const std::vector<bool>& t1, const std::vector<bool>& t2, const std::vector<bool>& m12,
                 const std::vector<bool>& h1, const std::vector<bool>& h2);

}  // namespace autils

#endif
