#include "io/bcf_records.h"

#include <sys/stat.h>

#include <htslib/kstring.h>

#include "io/hts_devices.h"

bcf_records::bcf_records() {}

bcf_records::~bcf_records() {}

bool bcf_records::open(const std::string& file, const futils::worker_threads* threads) {
    struct stat st;
    if (stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    quietHtslib();
    // Opened as the text reading opens it, so that both take the same files
    // for BCF and check their end alike.
    std::unique_ptr<hts_input> in = openInput(file, threads ? threads->pool() : nullptr);
    // A BCF whose header cannot be read is left to the text reading, which
    // reports it as damaged.
    if (!in || !in->bcf || !in->hdr || !in->rec || in->broken) return false;
    kstring_t text = KS_INITIALIZE;
    if (bcf_hdr_format(in->hdr, 0, &text) < 0) {
        ks_free(&text);
        return false;
    }
    headerLines_.clear();
    for (std::size_t b = 0, e; b < text.l; b = e + 1) {
        e = b;
        while (e < text.l && text.s[e] != '\n') e++;
        headerLines_.emplace_back(text.s + b, e - b);
    }
    ks_free(&text);
    in_ = std::move(in);
    number_ = (long)headerLines_.size();
    damaged_ = false;
    return true;
}

const bcf_hdr_t* bcf_records::header() const { return in_ ? in_->hdr : nullptr; }

bcf1_t* bcf_records::next() {
    if (!in_ || damaged_) return nullptr;
    bcf1_t* rec = in_->rec;
    const int r = bcf_read(in_->bcf, in_->hdr, rec);
    if (r == -1) {
        // A BGZF file without its end-of-file block was cut short.
        damaged_ = in_->noEnd;
        return nullptr;
    }
    // Unpacked whole, as formatting it to text would unpack it: a record
    // that cannot be is damaged here as there.
    if (r < 0 || rec->errcode || bcf_unpack(rec, BCF_UN_ALL) != 0) {
        damaged_ = true;
        return nullptr;
    }
    number_++;
    return rec;
}

fault bcf_records::end() const {
    if (!damaged_) return fault();
    return fault("Damaged compressed file [" + in_->name + "]" +
                 (in_->noEnd ? ": it ends without the end-of-file block: cut short?" : ""));
}
