#ifndef SUPPORT_STRING_UTILS_H
#define SUPPORT_STRING_UTILS_H

#include <cstddef>
#include <cstring>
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

// A field of a line, as a range of its characters (no copy).
struct span {
    const char* b = nullptr;
    const char* e = nullptr;
    std::size_t size() const { return e - b; }
    // Equality with a literal.
    template <std::size_t N>
    bool is(const char (&text)[N]) const {
        return size() == N - 1 && std::memcmp(b, text, N - 1) == 0;
    }
    std::string str() const { return std::string(b, e); }
};

inline span spanOf(const char* b, const char* e) {
    span s;
    s.b = b;
    s.e = e;
    return s;
}
inline span spanOf(const std::string& s) { return spanOf(s.data(), s.data() + s.size()); }
inline span spanOf(const char* s) { return spanOf(s, s + std::strlen(s)); }

// The next field of [p, end) split at the delimiter d, with the rules of
// tokenize: runs of d count as one, no field is empty. Moves p past the field;
// false when no field is left.
inline bool nextField(const char*& p, const char* end, char d, span& f) {
    while (p < end && *p == d) p++;
    if (p == end) return false;
    f.b = p;
    while (p < end && *p != d) p++;
    f.e = p;
    return true;
}

// How many fields tokenize would give for [b, e) split at d, without
// keeping them.
std::size_t countFields(const char* b, const char* e, char d);

// From p, at the start of a field or inside it, to the start of the field n
// fields further on (n >= 1), as countFields counts them; e when fewer are
// left. For walking to a few columns of a long line without splitting it.
const char* advanceFields(const char* p, const char* e, char d, std::size_t n);

// The site filter of the VCF readers: the ALT text split at commas is exactly
// one allele, and that allele is neither "." nor "0".
bool keptAlt(const char* b, const char* e);
inline bool keptAlt(const std::string& alt) { return keptAlt(alt.data(), alt.data() + alt.size()); }

// The value that the C library's atoi gives for text: (int) strtol(text, 10),
// so that values beyond the int range wrap instead of being undefined.
int str2int(const char* text);
inline int str2int(const std::string& text) { return str2int(text.c_str()); }
// The same for a field read on its own (strtol must not run on past it).
int str2int(const span& field);

// Reads a whole number from min to max written in decimal digits only: no
// sign, spaces or point, leading zeros allowed. False (value untouched) for
// anything else, also for digits beyond max however many there are.
bool parseWholeNumber(const char* text, int min, int max, int& value);
// The same for a field read on its own: the whole of [field.b, field.e).
bool parseWholeNumber(const span& field, int min, int max, int& value);

// A position (POS) as every reader takes it: a whole number from 1 to
// 2^31 - 1 in decimal digits, leading zeros read as the number they spell
// ("0200" is 200, as htslib reads it); false for anything else, so that no
// text is taken for a position it only begins with or wraps to.
const int kMaxPosition = 2147483647;
inline bool parsePosition(const span& field, int& pos) { return parseWholeNumber(field, 1, kMaxPosition, pos); }
// What a reader says of a text that parsePosition refuses.
std::string notAPosition(const span& field);

// The value that atof gives for the text [b, e) read on its own. Plain
// decimals take an exact fast path; anything else goes to strtod.
double parseDouble(const char* b, const char* e);

// Powers of ten that are exact doubles.
constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,
                             1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};

// Reads digits with at most one point from p on, as far as they go, moving p
// past them: m is the whole number of the digits, frac the count after the
// point. True when they make a plain decimal that m / kPow10[frac] gives
// exactly as atof does: 1 to 18 characters, a digit among them, m not above
// 2^53 (18 digits stay below it only up to 9e15).
inline bool scanPlainDecimal(const char*& p, const char* e, unsigned long long& m, int& frac) {
    // Locals, not the references: a char read may alias them, which would
    // keep them in memory through the loops. At most 19 characters are
    // read, so m cannot overflow, and 19 already fail.
    const char* const start = p;
    const char* const lim = e - start > 19 ? start + 19 : e;
    const char* q = start;
    unsigned long long v = 0;
    while (q < lim && (unsigned)(*q - '0') < 10) v = v * 10 + (unsigned)(*q++ - '0');
    bool dot = false;
    int f = 0;
    if (q < lim && *q == '.') {
        dot = true;
        const char* const digits = ++q;
        while (q < lim && (unsigned)(*q - '0') < 10) v = v * 10 + (unsigned)(*q++ - '0');
        f = (int)(q - digits);
    }
    p = q;
    m = v;
    frac = f;
    const long len = q - start;
    return len > (long)dot && len <= 18 && v <= (1ULL << 53);
}

// The same as parseDouble, with the commonest texts of genotype fields (up
// to 18 digits with at most one point, no sign) worked out inline: the
// genotype writer reads hundreds of millions of them.
inline double parseDoubleInline(const char* b, const char* e) {
    const char* p = b;
    unsigned long long m;
    int frac;
    if (scanPlainDecimal(p, e, m, frac) && p == e) return (double)m / kPow10[frac];
    return parseDouble(b, e);
}

}  // namespace sutils

#endif
