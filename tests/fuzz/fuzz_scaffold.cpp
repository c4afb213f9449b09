// The scaffold list of dastrel on any bytes: every line, unchanged, is one
// entry; a list with a NUL byte is refused.

#include <set>

#include "data/data.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(bytes), size);
    const std::string file = fuzz::scratch("scaffold.txt");
    fuzz::put(file, text);

    const futils::worker_threads threads;
    dastrel_run D(threads);
    bool failed = false;
    try {
        D.readScaffold(file.c_str());
    } catch (const fuzz::fault&) {
        failed = true;
    }
    std::remove(file.c_str());

    // Other bytes were read as what they are: not crashing is all asked.
    if (!fuzz::readsAsText(text)) return 0;
    // A NUL byte is no text: such a list is refused.
    FUZZ_CHECK(failed == (text.find('\0') != std::string::npos));
    if (failed) return 0;
    std::vector<std::string> v = fuzz::lines(text);
    FUZZ_CHECK(D.scaffold == std::set<std::string>(v.begin(), v.end()));
    return 0;
}
