/*
 * Copies through a single reused record, going on only while each htslib call succeeds, and
 * releases what was opened on success and failure alike.
 */
#include "bcf_copy.h"

#include <htslib/hts.h>
#include <htslib/vcf.h>

bool writeBcfCopy(const std::string& vcfFile, const std::string& bcfFile, bool compressed) {
    htsFile* in = hts_open(vcfFile.c_str(), "r");
    htsFile* out = hts_open(bcfFile.c_str(), compressed ? "wb" : "wbu");
    bcf_hdr_t* hdr = in ? bcf_hdr_read(in) : nullptr;
    bcf1_t* rec = bcf_init();
    bool ok = in && out && hdr && rec && bcf_hdr_write(out, hdr) == 0;
    int r = 0;
    while (ok && (r = bcf_read(in, hdr, rec)) == 0) ok = bcf_write(out, hdr, rec) == 0;
    // bcf_read returns -1 at the end of the file and a lower value on an error, so a bad record
    // fails the copy.
    ok = ok && r == -1;
    bcf_destroy(rec);
    if (hdr) bcf_hdr_destroy(hdr);
    if (in) hts_close(in);
    // Closing writes out what is still buffered, so its failure counts too.
    if (out && hts_close(out) != 0) ok = false;
    return ok;
}
