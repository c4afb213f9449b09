#include "io/input_index.h"

#include <htslib/hts.h>
#include <htslib/tbx.h>

std::int64_t indexedOffset(const std::string& file, const std::string& chrom, long long pos) {
    tbx_t* tbx = tbx_index_load3(file.c_str(), nullptr, HTS_IDX_SILENT_FAIL);
    if (!tbx) return -1;
    std::int64_t offset = -1;
    const int tid = tbx_name2id(tbx, chrom.c_str());
    if (tid >= 0) {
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
