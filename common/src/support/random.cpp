#include "support/random.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>

namespace {

const std::int64_t kModulus = 2147483647;
const std::int64_t kMultiplier = 16807;
const std::int64_t kQuotient = 127773;  // kModulus / kMultiplier
const std::int64_t kRemainder = 2836;   // kModulus % kMultiplier
const int kTable = 32;
const std::int64_t kDivisor = 1 + (kModulus - 1) / kTable;
const double kScale = 4.656612875245797e-10;  // nearest double to 1 / kModulus
const double kMax = 0.99999988;

// Static initial values, in place before main runs.
std::int64_t seed = -123456789;

// One step of the base generator; Schrage's factorisation keeps 16807 * seed
// from overflowing.
void step() {
    std::int64_t k = seed / kQuotient;
    seed = kMultiplier * (seed - k * kQuotient) - kRemainder * k;
    if (seed < 0) seed += kModulus;
}

}  // namespace

void putils::initRandom(std::int64_t s) {
    if (s == -1) s = static_cast<std::int64_t>(std::time(nullptr));
    // Keeps -s and every later value of seed inside the generator's range.
    if (s >= kModulus || s <= -kModulus) s %= kModulus;
    seed = -s;
}

double putils::getRandom() {
    static std::int64_t iy = 0;
    static std::int64_t iv[kTable] = {0};
    if (seed <= 0 || iy == 0) {
        seed = -seed >= 1 ? -seed : 1;
        for (int j = kTable + 7; j >= 0; j--) {
            step();
            if (j < kTable) iv[j] = seed;
        }
        iy = iv[0];
    }
    step();
    int j = static_cast<int>(iy / kDivisor);
    iy = iv[j];
    iv[j] = seed;
    double temp = static_cast<double>(iy) * kScale;
    return temp > kMax ? kMax : temp;
}

std::int64_t putils::getSeed() { return seed; }

int putils::getRandom(int n) { return static_cast<int>(std::floor(getRandom() * n)); }

void putils::normalise(std::vector<double>& v) {
    double sum = 0.0;
    for (double x : v) sum += x;
    if (sum == 0.0) return;
    for (double& x : v) x /= sum;
}

int putils::sample(std::vector<double>& v, double sum) {
    double u = getRandom() * sum;
    if (v.empty()) return -1;
    double c = v[0];
    for (std::size_t i = 0; i + 1 < v.size(); i++) {
        if (u < c) return static_cast<int>(i);
        c += v[i + 1];
    }
    return static_cast<int>(v.size()) - 1;
}

double putils::median(std::vector<double>& V) {
    if (V.empty()) return std::numeric_limits<double>::quiet_NaN();
    // NaN compares false with everything, which breaks the ordering that
    // std::sort relies on (and can make it run off the range); ranking NaNs
    // after every number keeps the ordering strict and weak.
    std::sort(V.begin(), V.end(),
              [](double a, double b) { return a < b || (!std::isnan(a) && std::isnan(b)); });
    return V[V.size() / 2];
}

double putils::mean(std::vector<double>& V) {
    double sum = 0.0;
    for (double x : V) sum += x;
    return sum / static_cast<double>(V.size());
}
