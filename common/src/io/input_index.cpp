/*
 * Looks up, in the tabix or CSI index beside a file, the smallest virtual offset from which
 * records of a chromosome can be read, giving -1 on each path that finds none.
 */
#include "io/input_index.h"

#include <sys/stat.h>

#include <htslib/hts.h>
#include <htslib/tbx.h>

namespace {

// An index older than its file may point into the middle of lines: such a
// file is read through instead.
bool indexOlder(const std::string& file) {
    struct stat data, index;
    if (::stat(file.c_str(), &data) != 0) return true;
    // One older index is enough to refuse, even beside a newer one; equal times pass, and with no
    // index the load fails later.
    for (const char* ext : {".csi", ".tbi"})
        if (::stat((file + ext).c_str(), &index) == 0 &&
            (index.st_mtim.tv_sec < data.st_mtim.tv_sec ||
             (index.st_mtim.tv_sec == data.st_mtim.tv_sec && index.st_mtim.tv_nsec < data.st_mtim.tv_nsec)))
            return true;
    return false;
}

}  // namespace

std::int64_t indexedOffset(const std::string& file, const std::string& chrom, long long pos) {
    if (indexOlder(file)) return -1;
    tbx_t* tbx = tbx_index_load3(file.c_str(), nullptr, HTS_IDX_SILENT_FAIL);
    if (!tbx) return -1;
    std::int64_t offset = -1;
    const int tid = tbx_name2id(tbx, chrom.c_str());
    if (tid >= 0) {
        // The query start is 0-based: pos 100 asks from 99, pos 0 from 0.
        hts_itr_t* it = tbx_itr_queryi(tbx, tid, pos > 0 ? pos - 1 : 0, HTS_POS_MAX);
        if (it) {
            for (int k = 0; k < it->n_off; k++)
                if (offset < 0 || (std::int64_t)it->off[k].u < offset) offset = (std::int64_t)it->off[k].u;
            hts_itr_destroy(it);
        }
    }
    tbx_destroy(tbx);
    return offset;
}
