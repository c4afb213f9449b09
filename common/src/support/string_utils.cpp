/*
 * Splits delimited text into fields and converts numbers, flags and dates to and from text. The
 * formatters build their text in streams from one helper, while appendFixed and parseDouble do
 * common values in integer arithmetic and hand the rest to double2str and strtod. countFields and
 * advanceFields scan 64 characters at a time where SSE2 is present, carry one bit from block to
 * block, and finish the tail one character at a time. The span versions read text that has no
 * terminator, so they stop at the field's end or copy it before calling the C library.
 */
#include "support/string_utils.h"

#include "support/bit_count.h"

#include <cmath>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <locale>
#include <sstream>

namespace {

// A new stream takes the global locale, under which 1234567 could come out as "1,234,567"; the
// classic locale keeps digits ungrouped and the decimal point a point.
std::ostringstream classicStream() {
    std::ostringstream s;
    s.imbue(std::locale::classic());
    return s;
}

}  // namespace

std::vector<std::string> sutils::tokenize(const std::string& str, const std::string& d) {
    std::vector<std::string> tokens;
    std::string::size_type start = str.find_first_not_of(d, 0);
    // Once start is npos this search gives npos too, which ends the loop. For ",a,,b" the pairs
    // are (1, 2) and (4, npos); in the second, substr cuts the oversized length at the end of the
    // text and yields "b".
    std::string::size_type end = str.find_first_of(d, start);
    while (start != std::string::npos || end != std::string::npos) {
        tokens.push_back(str.substr(start, end - start));
        start = str.find_first_not_of(d, end);
        end = str.find_first_of(d, start);
    }
    return tokens;
}

std::vector<std::string> sutils::tokenize(const std::string& str, const std::string& d, int n) {
    std::vector<std::string> tokens;
    if (n <= 0) return tokens;
    std::string::size_type start = str.find_first_not_of(d, 0);
    std::string::size_type end = str.find_first_of(d, start);
    while ((start != std::string::npos || end != std::string::npos) && (int)tokens.size() < n) {
        tokens.push_back(str.substr(start, end - start));
        start = str.find_first_not_of(d, end);
        end = str.find_first_of(d, start);
    }
    return tokens;
}

std::string sutils::int2str(int n) {
    std::ostringstream s = classicStream();
    s << n;
    return s.str();
}

std::string sutils::int2str(const std::vector<int>& v) {
    std::ostringstream s = classicStream();
    for (int x : v) {
        // {1, -1, 0} becomes "1-0". Nothing separates the elements, so {12} and {1, 2} give the
        // same text.
        if (x < 0) s << "-";
        else s << x;
    }
    return s.str();
}

std::string sutils::long2str(long n) {
    std::ostringstream s = classicStream();
    s << n;
    return s.str();
}

std::string sutils::double2str(double n, int prc) {
    std::ostringstream s = classicStream();
    s << std::fixed << std::setprecision(prc > 0 ? prc : 6) << n;
    return s.str();
}

std::string sutils::double2str(const std::vector<double>& v, int prc) {
    std::ostringstream s = classicStream();
    s << std::fixed << std::setprecision(prc >= 0 ? prc : 6);
    for (double x : v) s << x << " ";
    return s.str();
}

std::string sutils::bool2str(const std::vector<bool>& v) {
    std::string s(v.size(), '0');
    for (std::size_t i = 0; i < v.size(); i++)
        if (v[i]) s[i] = '1';
    return s;
}

std::string sutils::date2str(time_t* t, std::string format) {
    char buffer[128];
    std::tm* local = std::localtime(t);
    if (!local) return std::string();
    // strftime returns 0 when the result does not fit and leaves the buffer's contents
    // unspecified, so the length comes from n and not from a terminator.
    std::size_t n = std::strftime(buffer, sizeof buffer, format.c_str(), local);
    return std::string(buffer, n);
}

void sutils::appendFixed(std::string& out, double n, int prc) {
    static const long long pow10[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};
    // Exact rounding for 0 <= n < 2^31: n = m * 2^e with an integer m of at
    // most 53 bits, so n * 10^prc = m * 10^prc / 2^-e is computed exactly in
    // 128 bits and rounded to nearest, ties to even, as the formatted output
    // of the C library does. Everything else (negative, huge, tiny
    // exponents, not a number) goes the slow way.
    if (prc >= 1 && prc <= 9 && n >= 0 && n < 2147483648.0) {
        int e;
        double frac = std::frexp(n, &e);  // n = frac * 2^e, 0.5 <= frac < 1
        // A double has at most 53 significant bits, so this product is a whole number and the cast
        // loses nothing. For 2.5, frac is 0.625 and e is 2, giving a shift of 51.
        long long m = (long long)std::ldexp(frac, 53);
        int shift = 53 - e;  // n = m / 2^shift
        if (n == 0 || (shift > 0 && shift <= 120)) {
            unsigned long long whole;
            if (n == 0) {
                whole = 0;
            } else {
                // Below 2^53 times 10^9, under 2^83, so it fits in 128 bits; the limit of 120 on
                // shift keeps the shifts below within the type's width.
                unsigned __int128 scaled = (unsigned __int128)m * (unsigned __int128)pow10[prc];
                unsigned __int128 q = scaled >> shift;
                unsigned __int128 r = scaled - (q << shift);
                unsigned __int128 half = (unsigned __int128)1 << (shift - 1);
                // 0.125 at two digits is 12.5: a tie with q = 12 even, so it stays "0.12". 0.375
                // is 37.5, and the odd 37 goes up to give "0.38".
                if (r > half || (r == half && (q & 1))) q++;
                whole = (unsigned long long)q;
            }
            // Splitting after rounding lets a carry reach the integer part: 9.96 at one digit
            // rounds to 100, which splits into 10 and 0, "10.0".
            unsigned long long ip = whole / pow10[prc], fp = whole % pow10[prc];
            char buf[32];
            int len = 0;
            char digits[24];
            int nd = 0;
            do {
                digits[nd++] = char('0' + ip % 10);
                ip /= 10;
            } while (ip);
            while (nd) buf[len++] = digits[--nd];
            buf[len++] = '.';
            // Filling exactly prc places from the right keeps leading zeros: 1.05 at two digits
            // has fp = 5, written "05".
            for (int k = prc - 1; k >= 0; k--) {
                buf[len + k] = char('0' + fp % 10);
                fp /= 10;
            }
            len += prc;
            out.append(buf, len);
            return;
        }
        if (shift > 120) {  // below 2^-67: rounds to zero at any precision here
            out += '0';
            out += '.';
            out.append(prc, '0');
            return;
        }
    }
    out += double2str(n, prc);
}

namespace {

// Field starts among the 64 characters at p: a character other than d that
// follows d (or, for the first, when prevIsDelim). prevIsDelim is left
// telling whether the last of them is d.
#ifdef __SSE2__
inline std::uint64_t fieldStarts64(const char* p, __m128i delim, std::uint64_t& prevIsDelim) {
    std::uint64_t t = 0;
    for (int k = 0; k < 4; k++)
        t |= (std::uint64_t)(unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128((const __m128i*)(p + 16 * k)), delim))
             << (16 * k);
    // Shifting t up by one lines each character up with its predecessor; bit 0 comes from the
    // block before. For "ab,,c" at the start of a text, t has bits 2 and 3 set, and starts has
    // bits 0 and 4.
    const std::uint64_t starts = ~t & ((t << 1) | prevIsDelim);
    prevIsDelim = t >> 63;
    return starts;
}
#endif

}  // namespace

std::size_t sutils::countFields(const char* b, const char* e, char d) {
    std::size_t n = 0;
    // The start of the text counts as following a delimiter, so a field that begins at b is
    // counted.
    std::uint64_t prev = 1;
    const char* p = b;
#ifdef __SSE2__
    const __m128i delim = _mm_set1_epi8(d);
    for (; e - p >= 64; p += 64) n += popcount64(fieldStarts64(p, delim, prev));
#endif
    for (; p < e; p++) {
        n += *p != d && prev;
        prev = *p == d;
    }
    return n;
}

const char* sutils::advanceFields(const char* p, const char* e, char d, std::size_t n) {
    if (p >= e) return e;
    // The character at p is stepped over without being counted, so a field starting right there is
    // not one of the n: from the "a" of "a,b,c", n = 1 leads to "b".
    std::uint64_t prev = *p == d;
    p++;
#ifdef __SSE2__
    const __m128i delim = _mm_set1_epi8(d);
    for (; e - p >= 64; p += 64) {
        std::uint64_t starts = fieldStarts64(p, delim, prev);
        // A block with too few starts is used up whole: with n = 12 and 10 starts here, the next
        // block is searched for the 2nd.
        const std::size_t here = popcount64(starts);
        if (here < n) {
            n -= here;
            continue;
        }
        while (--n) starts &= starts - 1;
        // The loop above cleared the n - 1 lowest set bits, so the lowest one left is the n-th
        // start. There is one, because here was at least n.
        return p + __builtin_ctzll(starts);
    }
#endif
    for (; p < e; p++) {
        if (*p != d && prev && --n == 0) return p;
        prev = *p == d;
    }
    return e;
}

int sutils::str2int(const char* text) { return (int)std::strtol(text, nullptr, 10); }

int sutils::str2int(const span& field) {
    char buf[32];
    // The buffer holds 31 characters and the terminator that strtol needs; longer fields take a
    // std::string instead.
    if (field.size() >= sizeof buf) return str2int(field.str());
    std::memcpy(buf, field.b, field.size());
    buf[field.size()] = 0;
    return str2int(buf);
}

double sutils::parseDouble(const char* b, const char* e) {
    static const double pow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    // [sign] digits [. digits] taking the whole text: m / 10^k with m below
    // 2^53 and k at most 22 is one correctly rounded division of two exact
    // doubles, which is exactly what strtod gives.
    const char* p = b;
    bool neg = false;
    if (p < e && (*p == '-' || *p == '+')) neg = *p++ == '-';
    unsigned long long m = 0;
    int digits = 0, frac = 0;
    bool dot = false;
    for (; p < e; p++) {
        if (*p >= '0' && *p <= '9') {
            // Nineteen digits fit in m whatever they are. A twentieth breaks off with p short of
            // e, which sends the text to strtod, as an exponent or a stray character does. Leading
            // zeros count as digits here.
            if (++digits > 19) break;
            m = m * 10 + (*p - '0');
            frac += dot;
        } else if (*p == '.' && !dot) {
            dot = true;
        } else {
            break;
        }
    }
    // "-12.50" arrives with m = 1250 and frac = 2, giving -12.5. A lone "." has no digits and goes
    // to strtod.
    if (p == e && digits > 0 && digits <= 19 && m <= (1ULL << 53) && frac <= 22) {
        double v = (double)m / pow10[frac];
        return neg ? -v : v;
    }
    return std::strtod(std::string(b, e).c_str(), nullptr);
}

bool sutils::keptAlt(const char* b, const char* e) {
    span allele, more;
    // The first call moves b past the first allele, so the second looks only at what follows:
    // "A,C" is refused, while "A," still counts as one allele.
    if (!nextField(b, e, ',', allele) || nextField(b, e, ',', more)) return false;
    return !allele.is(".") && !allele.is("0");
}

bool sutils::parseWholeNumber(const span& field, int min, int max, int& value) {
    long v = 0;
    const char* p = field.b;
    for (; p < field.e && *p >= '0' && *p <= '9'; p++) {
        v = v * 10 + (*p - '0');
        if (v > max) return false;  // before it can overflow
    }
    // Refuses an empty field, one with anything after its digits such as "12a", and a number below
    // min. value is written only after these tests.
    if (p == field.b || p != field.e || v < min) return false;
    value = (int)v;
    return true;
}

std::string sutils::notAPosition(const span& field) {
    return "position [" + field.str() + "] is not a whole number from 1 to " + std::to_string(kMaxPosition);
}

// The terminator is not a digit, so it stops the loop; any other character found at p means the
// text held more than digits.
bool sutils::parseWholeNumber(const char* text, int min, int max, int& value) {
    long v = 0;
    const char* p = text;
    for (; *p >= '0' && *p <= '9'; p++) {
        v = v * 10 + (*p - '0');
        if (v > max) return false;  // before it can overflow
    }
    if (p == text || *p || v < min) return false;
    value = (int)v;
    return true;
}
