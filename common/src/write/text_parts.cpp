// The join of haplotype and genotype text parts (see part_join.h).

#include "io/bgzf_blocks.h"
#include "io/streams.h"
#include "write/part_file.h"
#include "write/part_join.h"

namespace {

fault copyParts(const std::vector<std::string>& parts, bool bgzfText, bool bzip2, ofile& out) {
    for (const std::string& file : parts) {
        part_file part;
        if (fault f = part.open(file)) return f;
        std::int64_t end = part.size;
        std::uint64_t text;
        // end starts as the whole size and is passed by reference: for BGZF it comes back as the
        // place where the part's end-of-file block begins, so the copy leaves that block out.
        // Bzip2 and plain text keep the whole size.
        if (fault f = bgzfText ? part.walkBgzf(end, text) : bzip2 ? part.checkBzip2() : part.checkLines()) return f;
        if (fault f = out.copyBytes(part.fd, 0, end)) return f;
    }
    return bgzfText ? out.writeBytes((const char*)kBgzfEndBlock, sizeof kBgzfEndBlock) : fault();
}

}  // namespace

fault joinTextParts(const std::string& name, const std::vector<std::string>& parts) {
    if (fault f = checkParts(name, parts, nullptr)) return f;
    ofile out;
    if (fault f = out.openBytes(name)) return f;
    // The output is already open here, so a fault in any part gives up what was copied before it.
    if (fault f = copyParts(parts, futils::bgzfOutputName(name), futils::extensionFile(name) == "bz2", out)) {
        out.discard();
        return f;
    }
    return out.close();
}
