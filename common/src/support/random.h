#ifndef SUPPORT_RANDOM_H
#define SUPPORT_RANDOM_H

#include <cstdint>
#include <vector>

// Seeded pseudo-random numbers and helpers on lists of weights. The generator
// has one state per process, so a given seed reproduces every random choice
// of the library. Not thread-safe.
namespace putils {

// Restarts the generator from s; s == -1 takes the current time in seconds.
// s >= 0 refills the shuffle table from s (from 1 when s is 0) at the next
// draw. s < -1 makes the generator go on from -s with its present table
// (from 1 if nothing has been drawn yet).
// Seeds of magnitude 2147483647 or more are first reduced modulo 2147483647,
// the generator's modulus: outside that range the base generator would leave
// its range and the table index would run past the table.
void initRandom(std::int64_t s);

// Uniform double in [1/2147483647, 0.99999988]: minimal standard generator
// (16807, 2^31 - 1) behind a 32-entry shuffle table.
double getRandom();

// The generator's running value (before any draw: -123456789).
std::int64_t getSeed();

// floor(getRandom() * n): uniform in 0 .. n-1 for n >= 1, 0 for n == 0.
// Always draws one number.
int getRandom(int n);

// Divides every element by the sum of all of them; a zero sum leaves v as is.
void normalise(std::vector<double>& v);

// An index of v drawn in proportion to the weights, sum being their total
// (1.0 for normalised weights). Draws one number per call. An empty v gives
// -1 (no index) and still draws one number, so the sequence of later draws
// does not depend on it.
int sample(std::vector<double>& v, double sum);

// Sorts V ascending in place and returns V[size / 2] (for an even size the
// upper middle value). NaN elements sort after all numbers. An empty V gives
// NaN, as mean() does.
double median(std::vector<double>& V);

// Sum over number of elements; NaN for an empty V.
double mean(std::vector<double>& V);

}  // namespace putils

#endif
