// The haploid list of quorvel on any bytes, against a fixed sample list that
// holds a name twice, an empty name and one ending in a carriage return:
// exactly the first entry of each name that a whole line equals is flagged,
// and the count printed is the number of matching lines; a list with a NUL
// byte is refused.

#include <algorithm>
#include <sstream>

#include "data/data.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(bytes), size);
    const std::string file = fuzz::scratch("haploid.txt");
    fuzz::put(file, text);

    const futils::worker_threads threads;
    quorvel_run D("unused.vcf", 0.995, threads);
    D.samples = {"S1", "S2", "S1", "", "S3\r", "S 4"};
    D.haploid.assign(D.samples.size(), false);

    std::vector<bool> want(D.samples.size(), false);
    long matches = 0;
    for (const std::string& line : fuzz::lines(text)) {
        auto it = std::find(D.samples.begin(), D.samples.end(), line);
        if (it != D.samples.end()) {
            want[it - D.samples.begin()] = true;
            matches++;
        }
    }

    std::ostringstream err;
    std::streambuf* old = std::cerr.rdbuf(err.rdbuf());
    bool failed = false;
    try {
        D.readHaploidSamples(file);
    } catch (const fuzz::fault&) {
        failed = true;
    }
    std::cerr.rdbuf(old);
    std::remove(file.c_str());

    // Other bytes were read as what they are: not crashing is all asked.
    if (!fuzz::readsAsText(text)) return 0;
    // A NUL byte is no text: such a list is refused.
    FUZZ_CHECK(failed == (text.find('\0') != std::string::npos));
    if (failed) return 0;
    FUZZ_CHECK(D.haploid == want);
    FUZZ_CHECK(err.str() == "  * #males=" + std::to_string(matches) + "\n");
    return 0;
}
