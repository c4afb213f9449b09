// bgzf_check FILE...: exit status 0 when every FILE is BGZF (blocks with their
// size field, as htslib reads them) ending in the end-of-file block; else 1,
// with one line per file on standard error.
#include <htslib/bgzf.h>
#include <htslib/hts.h>
#include <htslib/hts_log.h>

#include <cstdio>

int main(int argc, char** argv) {
    hts_set_log_level(HTS_LOG_OFF);
    int status = 0;
    for (int a = 1; a < argc; a++) {
        BGZF* f = bgzf_open(argv[a], "r");
        const char* fault = nullptr;
        if (!f) fault = "cannot be opened";
        else if (bgzf_compression(f) != bgzf) fault = "is not BGZF";
        else if (bgzf_check_EOF(f) != 1) fault = "has no BGZF end-of-file block";
        if (f) bgzf_close(f);
        if (fault) {
            std::fprintf(stderr, "%s %s\n", argv[a], fault);
            status = 1;
        }
    }
    return status;
}
