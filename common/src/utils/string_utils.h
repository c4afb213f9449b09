#ifndef UTILS_STRING_UTILS_H
#define UTILS_STRING_UTILS_H

#include <ctime>
#include <string>
#include <vector>

namespace sutils {

// Fields of str separated by any character of d. Runs of delimiters count as
// one and leading or trailing ones are dropped, so no field is ever empty.
std::vector<std::string> tokenize(const std::string& str, const std::string& d);
// The same, stopping after at most n fields (the last field is a field like
// the others, not the rest of the text).
std::vector<std::string> tokenize(const std::string& str, const std::string& d, int n);

std::string int2str(int n);
// Each element's decimal text, or "-" for a negative one, run together.
std::string int2str(const std::vector<int>& v);
std::string long2str(long n);
// Fixed point with prc digits after the point (6 when prc <= 0).
std::string double2str(double n, int prc);
// Each element in fixed point followed by a blank; prc >= 0 digits after the
// point (0: none), 6 when prc < 0.
std::string double2str(const std::vector<double>& v, int prc);
std::string bool2str(const std::vector<bool>& v);
// Local time of *t through strftime. A result that would not fit in 127
// characters gives an empty text.
std::string date2str(time_t* t, std::string format);

// Appends exactly the text that double2str(n, prc) gives, without going
// through a string stream: the hot path of the genotype writer.
// prc must be between 1 and 9.
void appendFixed(std::string& out, double n, int prc);

}  // namespace sutils

#endif
