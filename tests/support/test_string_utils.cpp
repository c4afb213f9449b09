#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <locale>
#include <random>
#include <string>
#include <vector>

#include "support/string_utils.h"

using sutils::tokenize;
using Fields = std::vector<std::string>;

TEST(Tokenize, RunsOfDelimitersSeparateLikeOne) {
    struct Case {
        std::string text, delims;
        Fields fields;
    } cases[] = {
        {"a\t\tb\t", "\t", {"a", "b"}},
        {"\t\t", "\t", {}},
        {"", "\t", {}},
        {"A,C", ",", {"A", "C"}},
        {"A", ",", {"A"}},
        {",,,", ",", {}},
        {"  20  rs1 100 ", " ", {"20", "rs1", "100"}},
        // Every character of the set is a delimiter.
        {"a,b;c", ",;", {"a", "b", "c"}},
        // Only the given characters split: a tab is part of a space-split field.
        {"a\tb c", " ", {"a\tb", "c"}},
        // A carriage return stays part of the last field.
        {"x 1\r", " ", {"x", "1\r"}},
    };
    for (const Case& c : cases) EXPECT_EQ(tokenize(c.text, c.delims), c.fields) << "text [" << c.text << "]";
}

TEST(Tokenize, LimitStopsAfterNFieldsWithoutJoiningTheRest) {
    const std::string line = "1\t100\trs1\tA\tG\t50\tPASS\t.\tGT\t0|1";
    EXPECT_EQ(tokenize(line, "\t", 5), (Fields{"1", "100", "rs1", "A", "G"}));
    EXPECT_EQ(tokenize(line, "\t", 1), (Fields{"1"}));
    EXPECT_EQ(tokenize(line, "\t", 0), Fields{});
    EXPECT_EQ(tokenize(line, "\t", -3), Fields{});
    // Fewer fields than the limit: all of them, with the usual splitting.
    EXPECT_EQ(tokenize("\ta\t\tb\t", "\t", 5), (Fields{"a", "b"}));
    EXPECT_EQ(tokenize("", "\t", 5), Fields{});
    // With a limit at least the field count both forms agree.
    EXPECT_EQ(tokenize(line, "\t", 10), tokenize(line, "\t"));
    EXPECT_EQ(tokenize(line, "\t", 100), tokenize(line, "\t"));
}

TEST(IntegerText, PlainDecimalAndListForm) {
    EXPECT_EQ(sutils::int2str(0), "0");
    EXPECT_EQ(sutils::int2str(-42), "-42");
    EXPECT_EQ(sutils::int2str(2147483647), "2147483647");
    EXPECT_EQ(sutils::long2str(-9000000000L), "-9000000000");
    EXPECT_EQ(sutils::long2str(9223372036854775807L), "9223372036854775807");
    // Negative elements show as a single "-", without their value.
    EXPECT_EQ(sutils::int2str(std::vector<int>{3, -1, 12}), "3-12");
    EXPECT_EQ(sutils::int2str(std::vector<int>{0, -5}), "0-");
    EXPECT_EQ(sutils::int2str(std::vector<int>{}), "");
}

TEST(DoubleText, FixedPointWithGivenDigits) {
    struct Case {
        double value;
        int prc;
        const char* text;
    } cases[] = {
        {0.5, 5, "0.50000"},      {1.0 / 3, 2, "0.33"},  {2.5, 0, "2.500000"},   {2.5, -4, "2.500000"},
        {0.999996, 5, "1.00000"}, {0.123456, 5, "0.12346"}, {-2.25, 1, "-2.2"},  {1e20, 2, "100000000000000000000.00"},
        {1e-9, 3, "0.000"},       {0.015625, 5, "0.01562"}, {0.125, 2, "0.12"},  {0.375, 2, "0.38"},
    };
    for (const Case& c : cases) EXPECT_EQ(sutils::double2str(c.value, c.prc), c.text) << c.value << " " << c.prc;
}

TEST(DoubleText, ListFormEndsEachValueWithABlank) {
    EXPECT_EQ(sutils::double2str(std::vector<double>{0.5, 1.0 / 3}, 2), "0.50 0.33 ");
    // 0 digits: whole numbers without a point, unlike the single-value form.
    EXPECT_EQ(sutils::double2str(std::vector<double>{0.4, 2.6}, 0), "0 3 ");
    EXPECT_EQ(sutils::double2str(std::vector<double>{0.5}, -1), "0.500000 ");
    EXPECT_EQ(sutils::double2str(std::vector<double>{}, 3), "");
}

namespace {
// Groups digits by threes with a comma, the way many named locales do.
struct grouping_punct : std::numpunct<char> {
    char do_thousands_sep() const override { return ','; }
    char do_decimal_point() const override { return ','; }
    std::string do_grouping() const override { return "\3"; }
};
}  // namespace

TEST(NumberText, IgnoresTheGlobalLocale) {
    std::locale old = std::locale::global(std::locale(std::locale::classic(), new grouping_punct));
    std::string i = sutils::int2str(1234567), l = sutils::long2str(1234567L), d = sutils::double2str(1234.5, 1),
                v = sutils::double2str(std::vector<double>{1234.5}, 1), iv = sutils::int2str(std::vector<int>{1234});
    std::locale::global(old);
    EXPECT_EQ(i, "1234567");
    EXPECT_EQ(l, "1234567");
    EXPECT_EQ(d, "1234.5");
    EXPECT_EQ(v, "1234.5 ");
    EXPECT_EQ(iv, "1234");
}

TEST(BitText, OneCharacterPerBit) {
    EXPECT_EQ(sutils::bool2str({true, false, false, true}), "1001");
    EXPECT_EQ(sutils::bool2str({}), "");
}

TEST(DateText, FormatsLocalTime) {
    const char* oldTz = std::getenv("TZ");
    std::string saved = oldTz ? oldTz : "";
    setenv("TZ", "UTC0", 1);  // POSIX forms: no time zone database needed
    tzset();
    time_t t = 86400 + 3600 + 61;
    std::string day = sutils::date2str(&t, "%Y-%m-%d %H:%M:%S");
    setenv("TZ", "XYZ-2", 1);  // two hours east of UTC
    tzset();
    std::string east = sutils::date2str(&t, "%H:%M");
    // A text that cannot fit the 128-byte buffer gives nothing.
    std::string tooLong = sutils::date2str(&t, std::string(200, 'x'));
    if (oldTz) setenv("TZ", saved.c_str(), 1);
    else unsetenv("TZ");
    tzset();
    EXPECT_EQ(day, "1970-01-02 01:01:01");
    EXPECT_EQ(east, "03:01");
    EXPECT_EQ(tooLong, "");
}

// appendFixed is the fast path of double2str: it has to give the very same
// text, rounding ties exactly as the formatted output of the C library does.
namespace {
std::string viaAppend(double x, int prc) {
    std::string s = "|";
    sutils::appendFixed(s, x, prc);
    return s.substr(1);
}
}  // namespace

TEST(AppendFixed, AppendsAndMatchesDoubleTextOnKnownValues) {
    std::string s = "p=";
    sutils::appendFixed(s, 0.5, 3);
    EXPECT_EQ(s, "p=0.500");
    struct Case {
        double value;
        int prc;
        const char* text;
    } cases[] = {
        {0.015625, 5, "0.01562"},  // 1/64: an exact tie, to even
        {0.046875, 5, "0.04688"},  // 3/64: an exact tie, to even
        {0.125, 2, "0.12"},        {0.375, 2, "0.38"},   {2.5, 1, "2.5"},      {0.999996, 5, "1.00000"},
        {0.123456, 5, "0.12346"},  {0.0, 4, "0.0000"},   {1.0, 1, "1.0"},      {0.05, 1, "0.1"},
        {2147483647.0, 2, "2147483647.00"}, {1e-30, 9, "0.000000000"}, {0.3333333333, 9, "0.333333333"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(viaAppend(c.value, c.prc), c.text) << c.value << " " << c.prc;
        EXPECT_EQ(sutils::double2str(c.value, c.prc), c.text) << c.value << " " << c.prc;
    }
}

TEST(AppendFixed, MatchesDoubleTextOnExactTies) {
    // k / 2^m has a finite binary expansion; many of these land exactly
    // halfway between two printed values at some precision.
    int checked = 0;
    for (int m = 1; m <= 40; m++)
        for (long long k = 1; k < 200; k += 2)
            for (int prc = 1; prc <= 9; prc++) {
                double x = std::ldexp((double)k, -m);
                ASSERT_EQ(viaAppend(x, prc), sutils::double2str(x, prc)) << k << "/2^" << m << " prc " << prc;
                checked++;
            }
    EXPECT_GT(checked, 30000);
}

TEST(AppendFixed, MatchesDoubleTextOnRandomValues) {
    std::mt19937_64 rng(20240611);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_int_distribution<int> digits(1, 9), scale(-12, 9);
    std::uniform_int_distribution<unsigned long long> bits;
    for (int n = 0; n < 200000; n++) {
        double x;
        switch (n % 4) {
            case 0: x = unit(rng); break;                                    // probabilities
            case 1: x = unit(rng) * std::pow(10.0, scale(rng)); break;       // every magnitude
            case 2: x = std::round(unit(rng) * 1e6) / 1e6; break;            // short decimals
            default: {                                                        // any bit pattern
                unsigned long long b = bits(rng);
                std::memcpy(&x, &b, sizeof x);
                if (!(x >= 0 && x < 2147483648.0)) x = std::fabs(std::fmod(x, 1e9));
                if (std::isnan(x)) x = 0.25;
            }
        }
        int prc = digits(rng);
        ASSERT_EQ(viaAppend(x, prc), sutils::double2str(x, prc)) << std::hexfloat << x << " prc " << prc;
    }
}

TEST(AppendFixed, ValuesOutsideTheFastRangeStillMatch) {
    const double values[] = {-0.5, -1e-12, 2147483648.0, 1e18, 1e300, HUGE_VAL, -HUGE_VAL, NAN, 4.9e-324, 1e-20};
    for (double x : values)
        for (int prc : {1, 5, 9}) EXPECT_EQ(viaAppend(x, prc), sutils::double2str(x, prc)) << x << " prc " << prc;
}

// The field helpers of the readers must split and convert exactly as
// tokenize, strtol and atof do; they are checked against them directly.
namespace {
std::vector<std::string> viaSpans(const std::string& text, char d) {
    // nextField walks the fields one at a time.
    const char* p = text.data();
    const char* e = text.data() + text.size();
    sutils::span f;
    std::vector<sutils::span> spans;
    std::vector<std::string> out;
    while (sutils::nextField(p, e, d, f)) {
        spans.push_back(f);
        out.push_back(f.str());
    }
    // Counting and walking to later fields see the same fields.
    EXPECT_EQ(sutils::countFields(text.data(), e, d), spans.size()) << text;
    for (std::size_t k = 0; k < spans.size(); k++)
        for (const char* from : {spans[k].b, spans[k].e - 1})
            for (std::size_t n = 1; n <= spans.size() - k; n++)
                EXPECT_EQ(sutils::advanceFields(from, e, d, n), k + n < spans.size() ? spans[k + n].b : e)
                    << text << " from field " << k << " by " << n;
    return out;
}

std::string randomText(std::mt19937& rng, const std::string& alphabet, int maxLen) {
    std::string s(rng() % (maxLen + 1), ' ');
    for (char& c : s) c = alphabet[rng() % alphabet.size()];
    return s;
}
}  // namespace

TEST(FieldHelpers, SplitLikeTokenize) {
    std::mt19937 rng(5);
    // Short texts, and texts over the 16 and 64 characters that are
    // scanned in one go.
    for (int n = 0; n < 40000; n++) {
        const std::string text = randomText(rng, "\t\t ab,1", n % 2 ? 12 : n % 4 ? 70 : 200);
        for (char d : {'\t', ' ', ','}) ASSERT_EQ(viaSpans(text, d), tokenize(text, std::string(1, d))) << text;
    }
    EXPECT_EQ(sutils::countFields(nullptr, nullptr, '\t'), 0u);
}

TEST(FieldHelpers, SiteFilterLikeTheTokenizedAlt) {
    std::mt19937 rng(6);
    const std::string fixed[] = {"G", ".", "0", "C,T", ",,", "", ",G", "G,", ".,", "00", "0.", "<DEL>", "*"};
    std::vector<std::string> alts(std::begin(fixed), std::end(fixed));
    for (int n = 0; n < 5000; n++) alts.push_back(randomText(rng, ",.0A", 4));
    for (const std::string& alt : alts) {
        std::vector<std::string> parts = tokenize(alt, ",");
        bool kept = parts.size() == 1 && parts[0] != "." && parts[0] != "0";
        EXPECT_EQ(sutils::keptAlt(alt), kept) << "[" << alt << "]";
    }
}

TEST(FieldHelpers, IntegersAsStrtolReadsThem) {
    const std::string texts[] = {"0",  "100", "-5", "+7", " 42", "chr20", "20x", "1e3", "", "4294967396",
                                 "-2147483649", "99999999999999999999999", "007", "-", "0x1A"};
    for (const std::string& t : texts) {
        const int expected = (int)std::strtol(t.c_str(), nullptr, 10);
        EXPECT_EQ(sutils::str2int(t), expected) << t;
        EXPECT_EQ(sutils::str2int(t.c_str()), expected) << t;
        // A field of a longer line is read on its own: digits right after
        // it do not count.
        const std::string line = t + "123";
        EXPECT_EQ(sutils::str2int(sutils::span{line.data(), line.data() + t.size()}), expected) << t;
    }
}

TEST(ParseWholeNumber, DecimalDigitsWithinTheBounds) {
    struct Case {
        const char* text;
        int min, max;
        bool ok;
        int value;
    } cases[] = {
        // --threads values: 1 to 1024.
        {"1", 1, 1024, true, 1}, {"2", 1, 1024, true, 2}, {"1024", 1, 1024, true, 1024},
        {"007", 1, 1024, true, 7}, {"0", 1, 1024, false, 0}, {"1025", 1, 1024, false, 0},
        {"-1", 1, 1024, false, 0}, {"+2", 1, 1024, false, 0}, {" 2", 1, 1024, false, 0},
        {"2 ", 1, 1024, false, 0}, {"2.0", 1, 1024, false, 0}, {"", 1, 1024, false, 0},
        {"abc", 1, 1024, false, 0}, {"2x", 1, 1024, false, 0}, {"99999999999999999999", 1, 1024, false, 0},
        // --bgen-bits values: 1 to 32; digits that would wrap an int are no small number.
        {"32", 1, 32, true, 32}, {"33", 1, 32, false, 0}, {"4294967304", 1, 32, false, 0},
        {"8.0", 1, 32, false, 0}, {"-8", 1, 32, false, 0},
    };
    for (const Case& c : cases) {
        int n = 5;
        EXPECT_EQ(sutils::parseWholeNumber(c.text, c.min, c.max, n), c.ok) << c.text;
        EXPECT_EQ(n, c.ok ? c.value : 5) << c.text;
    }
}

TEST(ParsePosition, AWholeNumberFrom1To2To31Minus1AndNothingElse) {
    struct Case {
        const char* text;
        bool ok;
        int pos;
    } cases[] = {
        {"1", true, 1}, {"100", true, 100}, {"0200", true, 200}, {"2147483647", true, 2147483647},
        {"02147483647", true, 2147483647}, {"0", false, 0}, {"000", false, 0}, {"2147483648", false, 0},
        {"4294967396", false, 0}, {"99999999999999999999", false, 0}, {"12abc", false, 0}, {"1e3", false, 0},
        {"-5", false, 0}, {"+5", false, 0}, {" 5", false, 0}, {"5 ", false, 0}, {"", false, 0}, {"1.0", false, 0},
    };
    for (const Case& c : cases) {
        // Read as a field of a longer line: the digits after it do not count.
        const std::string line = std::string(c.text) + "7\t";
        int pos = -3;
        EXPECT_EQ(sutils::parsePosition(sutils::span{line.data(), line.data() + std::strlen(c.text)}, pos), c.ok)
            << c.text;
        EXPECT_EQ(pos, c.ok ? c.pos : -3) << c.text;
    }
    EXPECT_EQ(sutils::notAPosition(sutils::spanOf("12abc")),
              "position [12abc] is not a whole number from 1 to 2147483647");
}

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
