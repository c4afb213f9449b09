// The scaffold list of dastrel on any bytes: every line, unchanged, is one
// entry; a list with a NUL byte is refused.

#include "scaffold.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(bytes), size);
    const std::string file = fuzz::scratch("scaffold.txt");
    fuzz::put(file, text);

    // Samples named by every line and more: each line's flag says it was read.
    std::vector<std::string> samples = fuzz::lines(text);
    samples.push_back("\n");
    std::vector<char> storedOrder;
    const bool failed = fuzz::stopped(readScaffold(file, samples, storedOrder));
    std::remove(file.c_str());

    // Other bytes were read as what they are: not crashing is all asked.
    if (!fuzz::readsAsText(text)) return 0;
    // A NUL byte is no text: such a list is refused.
    FUZZ_CHECK(failed == (text.find('\0') != std::string::npos));
    if (failed) return 0;
    FUZZ_CHECK(storedOrder.size() == samples.size());
    for (std::size_t i = 0; i + 1 < samples.size(); i++) FUZZ_CHECK(storedOrder[i]);
    FUZZ_CHECK(!storedOrder.back());
    return 0;
}
