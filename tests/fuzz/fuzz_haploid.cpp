// The haploid list of quorvel on any bytes, against a fixed sample list that
// holds a name twice, an empty name and one ending in a carriage return:
// exactly the first entry of each name that a whole line equals is flagged,
// and the count printed is the number of matching lines; a list with a NUL
// byte is refused.

#include <algorithm>
#include <sstream>

#include "haploid.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(bytes), size);
    const std::string file = fuzz::scratch("haploid.txt");
    fuzz::put(file, text);

    const std::vector<std::string> samples = {"S1", "S2", "S1", "", "S3\r", "S 4"};
    std::vector<bool> haploid(samples.size(), false);

    std::vector<bool> want(samples.size(), false);
    long matches = 0;
    for (const std::string& line : fuzz::lines(text)) {
        auto it = std::find(samples.begin(), samples.end(), line);
        if (it != samples.end()) {
            want[it - samples.begin()] = true;
            matches++;
        }
    }

    std::ostringstream err;
    std::streambuf* old = std::cerr.rdbuf(err.rdbuf());
    const bool failed = fuzz::stopped(readHaploidSamples(file, samples, haploid));
    std::cerr.rdbuf(old);
    std::remove(file.c_str());

    // Other bytes were read as what they are: not crashing is all asked.
    if (!fuzz::readsAsText(text)) return 0;
    // A NUL byte is no text: such a list is refused.
    FUZZ_CHECK(failed == (text.find('\0') != std::string::npos));
    if (failed) return 0;
    FUZZ_CHECK(haploid == want);
    FUZZ_CHECK(err.str() == "  * #males=" + std::to_string(matches) + "\n");
    return 0;
}
