#include "support/algorithms.h"

#include "support/checks.h"
#include "support/random.h"

namespace {

// Index of the first element greater than every one before it and than
// floor; 0 when there is none.
template <class T>
int firstGreatest(const std::vector<T>& v, T floor) {
    T best = floor;
    int index = 0;
    for (std::size_t i = 0; i < v.size(); i++)
        if (v[i] > best) {
            best = v[i];
            index = static_cast<int>(i);
        }
    return index;
}

}  // namespace

int autils::max(const std::vector<double>& v) { return firstGreatest(v, -1e300); }

int autils::max(const std::vector<int>& v) { return firstGreatest(v, -1000000000); }

int autils::count(const std::vector<bool>& v) {
    int c = 0;
    for (bool b : v) c += b;
    return c;
}

void autils::decompose(int min, const std::vector<std::vector<int>>& B,
                       std::vector<std::vector<std::vector<int>>>& BB) {
    if (min < 2) min = 2;
    // In 64 bits so that a huge min cannot overflow 2 * min.
    long long n = static_cast<long long>(B.size());
    if (n < 2LL * min || n == 2) {
        BB.push_back(B);
        return;
    }
    // min <= l <= n - min - 1, so both parts are shorter than B and share
    // blocks l - 1 and l.
    int l = putils::getRandom(static_cast<int>(n - 2LL * min)) + min;
    std::vector<std::vector<int>> left(B.begin(), B.begin() + l + 1);
    std::vector<std::vector<int>> right(B.begin() + (l - 1), B.end());
    std::vector<std::vector<std::vector<int>>> leftRuns, rightRuns;
    decompose(min, left, leftRuns);
    decompose(min, right, rightRuns);
    BB = std::move(leftRuns);
    for (auto& run : rightRuns) BB.push_back(std::move(run));
}

int autils::switch_error(const std::vector<bool>& t1, const std::vector<bool>& t2, const std::vector<bool>& m12,
                         const std::vector<bool>& h1, const std::vector<bool>& h2) {
    CHECKED_ASSERT(t1.size() == h1.size());
    CHECKED_ASSERT(t1.size() == h2.size());
    CHECKED_ASSERT(t1.size() == t2.size());
    CHECKED_ASSERT(t1.size() == m12.size());
    std::size_t first = 0;
    while (first < t1.size() && !(t1[first] != t2[first] && m12[first])) first++;
    if (first == t1.size()) return -1;
    bool swap = t1[first] == h2[first];
    int errors = 0;
    for (std::size_t l = first + 1; l < t1.size(); l++) {
        if (!m12[l]) continue;
        if (!swap && t1[l] != h1[l]) {
            errors++;
            swap = true;
        } else if (swap && t1[l] != h2[l]) {
            errors++;
            swap = false;
        }
    }
    return errors;
}
