#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/string_utils.h"

namespace {

std::uint64_t bitsOf(double d) {
    std::uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    return u;
}

// parseDouble on the characters of text, which sit inside a larger buffer
// with digits right after them: it must stop at the end it is given.
double parsed(const std::string& text) {
    const std::string buffer = text + "987e5";
    return sutils::parseDouble(buffer.data(), buffer.data() + text.size());
}

// The inline form, the same way.
double parsedInline(const std::string& text) {
    const std::string buffer = text + "987e5";
    return sutils::parseDoubleInline(buffer.data(), buffer.data() + text.size());
}

// Same value, same sign of zero; any NaN matches any NaN. Both forms.
void expectSameAsAtof(const std::string& text) {
    const double want = std::atof(text.c_str());
    for (double got : {parsed(text), parsedInline(text)}) {
        if (std::isnan(want)) {
            EXPECT_TRUE(std::isnan(got)) << "[" << text << "]";
            continue;
        }
        EXPECT_EQ(bitsOf(got), bitsOf(want)) << "[" << text << "] gives " << got << ", atof gives " << want;
    }
}

}  // namespace

TEST(ParseDouble, SameAsAtofOnOddTexts) {
    const char* texts[] = {
        "", "-", "+", ".", "-.", "+.", "..", "1.", ".5", "-.5", "+.5", "1..2", "1.2.3", "0", "-0", "+0", "-0.0",
        "00000", "007.50", "1e5", "1E-5", "-1e0", "1e", "1e+", "1e-", "1.5e3x", "2.5E+2", ".e1", "e1",
        "0x1A", "0X1p3", "-0x.8", "inf", "-INF", "infinity", "nan", "NaN", "-nan(1)",
        " 1.5", "\t-2", "1.5 ", "1,5", "1.5abc", "abc", "--1", "+-1", "-+1", "1-2", "0.30103", "-0.60206",
        "0.995", "0.1", "0.2", "0.3", "0.7", "1e-400", "1e400", "-1e400", "4.9e-324", "2.4e-324",
        "2.2250738585072014e-308", "1.7976931348623157e308", "1.7976931348623159e308",
        // Near the limits of the plain fast path: 19 digits, 2^53, 22
        // decimals and one beyond each.
        "1234567890123456789", "12345678901234567890", "9007199254740992", "9007199254740993",
        "-9007199254740993", "0.9007199254740993", "900719925474099.3", "0.0000000000000000000001",
        "0.00000000000000000000001", "1.2345678901234567890123", "0000000000000000000000000001.5",
        "18446744073709551615", "18446744073709551616", "99999999999999999999.9",
        "0.1000000000000000055511151231257827", "3.141592653589793238462643383279",
    };
    for (const char* t : texts) expectSameAsAtof(t);
}

TEST(ParseDouble, SameAsAtofOnRandomDecimals) {
    std::mt19937_64 rng(20261214);
    std::uniform_int_distribution<int> digit(0, 9), count(0, 24), sign(0, 3);
    for (int n = 0; n < 200000; n++) {
        std::string t;
        int s = sign(rng);
        if (s == 1) t += '-';
        if (s == 2) t += '+';
        const int whole = count(rng) % 12, frac = count(rng);
        for (int i = 0; i < whole; i++) t += char('0' + digit(rng));
        if (frac > 0 || n % 7 == 0) t += '.';
        for (int i = 0; i < frac; i++) t += char('0' + digit(rng));
        if (n % 10 == 0) t += (n % 20 ? "e" : "E") + std::to_string((int)count(rng) - 12);
        expectSameAsAtof(t);
        if (HasFailure()) break;
    }
}

TEST(ParseDouble, SameAsAtofOnTheTextOfRandomDoubles) {
    // Short and full-precision texts of values like likelihoods and
    // posteriors, where the fast path does all the work.
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> u(-20.0, 1.0);
    char buf[64];
    for (int n = 0; n < 100000; n++) {
        const double v = n % 2 ? u(rng) : std::pow(10.0, u(rng));
        for (int prec : {1, 3, 5, 6, 9, 17}) {
            std::snprintf(buf, sizeof buf, "%.*f", prec, v);
            expectSameAsAtof(buf);
        }
        std::snprintf(buf, sizeof buf, "%.17g", v);
        expectSameAsAtof(buf);
        if (HasFailure()) break;
    }
}

// The plain-decimal scan against a character-by-character reading of its
// rule, on texts that end, or do not, among the first eight characters.
TEST(ParseDouble, PlainDecimalScanAsItsRule) {
    std::mt19937 rng(11);
    const std::string alphabet = "0123456789012345678901234567890123456789..,:\t-e";
    for (int n = 0; n < 200000; n++) {
        std::string text(rng() % 24, ' ');
        for (char& c : text) c = alphabet[rng() % alphabet.size()];
        const std::size_t len = text.empty() ? 0 : rng() % (text.size() + 1);
        const char* const b = text.data();
        const char* const e = b + len;
        // The rule: digits with at most one point, up to 19 characters.
        const char* q = b;
        unsigned long long wantM = 0;
        int wantFrac = 0;
        bool dot = false;
        for (; q < e && q - b < 19; q++) {
            if (*q >= '0' && *q <= '9') {
                wantM = wantM * 10 + (unsigned)(*q - '0');
                wantFrac += dot;
            } else if (*q == '.' && !dot) {
                dot = true;
            } else {
                break;
            }
        }
        const bool want = q - b > (long)dot && q - b <= 18 && wantM <= (1ULL << 53);
        const char* p = b;
        unsigned long long m = 0;
        int frac = 0;
        ASSERT_EQ(sutils::scanPlainDecimal(p, e, m, frac), want) << "[" << text.substr(0, len) << "]";
        EXPECT_EQ(p, q) << "[" << text.substr(0, len) << "]";
        if (want) {
            EXPECT_EQ(m, wantM) << "[" << text.substr(0, len) << "]";
            EXPECT_EQ(frac, wantFrac) << "[" << text.substr(0, len) << "]";
        }
    }
}
