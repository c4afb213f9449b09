#include "write/chunk_record_writer.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include <fcntl.h>
#include <unistd.h>

#include <htslib/hfile.h>
#include <htslib/hts.h>
#include <htslib/kstring.h>
#include <htslib/vcf.h>

#include "io/hts_devices.h"
#include "io/format_values.h"
#include "io/streams.h"
#include "io/thread_pool.h"
#include "join/site_vcf.h"
#include "join/record_ownership.h"
#include "write/bgen_records.h"
#include "write/site_statistics.h"

namespace {

// The declarations of the fields this writer computes, in the words the
// joined VCF has always used for them.
const char* const kAfFromGp =
    "##INFO=<ID=AF,Number=A,Type=Float,Description=\"ALT allele frequency: the mean of DS from GP over the samples "
    "with GP / 2; AC / AN where a record has no GP or more than one ALT allele\">";
const char* const kInfoLine =
    "##INFO=<ID=INFO,Number=1,Type=Float,Description=\"IMPUTE info score of GP: 1 - sum(f - e^2) / (2N theta (1 - "
    "theta)) over the N samples with GP, with e = P(het) + 2 P(hom ALT), f = P(het) + 4 P(hom ALT), theta = sum(e) / "
    "2N; 1 where theta is 0 or 1; held to [0, 1]\">";
const char* const kAcLine =
    "##INFO=<ID=AC,Number=A,Type=Integer,Description=\"ALT alleles in the haplotypes of all samples\">";
const char* const kAnLine =
    "##INFO=<ID=AN,Number=1,Type=Integer,Description=\"Alleles in the haplotypes of all samples: 2 per sample\">";
const char* const kAfFromGt = "##INFO=<ID=AF,Number=A,Type=Float,Description=\"ALT allele frequency: AC / AN\">";
const char* const kDsLine =
    "##FORMAT=<ID=DS,Number=A,Type=Float,Description=\"ALT dosage: P(het) + 2 P(hom ALT) of GP\">";

// What a text chunk may use without a ##FORMAT line (hand-made files,
// older tools): declared here so that htslib reads them with their types
// rather than as text.
struct known_format {
    const char* id;
    const char* line;
};
const known_format kKnownFormats[] = {
    {"GT", "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Phased genotype\">"},
    {"GP", "##FORMAT=<ID=GP,Number=G,Type=Float,Description=\"Genotype probabilities\">"},
    {"DS", "##FORMAT=<ID=DS,Number=A,Type=Float,Description=\"ALT dosage\">"},
    {"HDS", "##FORMAT=<ID=HDS,Number=2,Type=Float,Description=\"ALT dosage of each haplotype\">"},
    {"AP1", "##FORMAT=<ID=AP1,Number=A,Type=Float,Description=\"ALT allele probability of the first haplotype\">"},
    {"AP2", "##FORMAT=<ID=AP2,Number=A,Type=Float,Description=\"ALT allele probability of the second haplotype\">"},
};

const long long kNoEnd = LLONG_MAX;

bool declared(const bcf_hdr_t* h, int type, const char* id) {
    return bcf_hdr_idinfo_exists(h, type, bcf_hdr_id2int(h, BCF_DT_ID, id));
}

std::string listed(const std::set<std::string>& names) {
    std::string text;
    for (const std::string& n : names) text += (text.empty() ? "" : ", ") + n;
    return text;
}

// The FORMAT column of a VCF data line; empty when it has none.
std::string formatColumn(const std::string& line) {
    std::size_t at = 0;
    int field = 0;
    for (; field < 8; field++) {
        const std::size_t tab = line.find('\t', at);
        if (tab == std::string::npos) break;
        at = tab + 1;
    }
    if (field < 8) return std::string();
    const std::size_t end = line.find('\t', at);
    return line.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// An open chunk file read record by record, one record looked at ahead:
// a BCF through htslib's reader, VCF text through the line reader that
// every text input goes through (any compression, its checks and places)
// and htslib's parser.
// A run of a text chunk's data lines parsed into records on a worker
// thread, through a copy of the chunk's header: parsing the text is most of
// what reading a text chunk costs, and its lines parse apart. The records
// parsed before the first line that a copy could not take alone (a fault,
// a field or chromosome the header does not declare, which the parser would
// add to it) are kept; that line and those after it are parsed again in the
// reading thread, with the chunk's own header.
struct text_batch : futils::ordered_jobs::job {
    // At most this many lines, and about this much text: enough to keep a
    // worker busy for a while, little next to the chunks' rows in memory.
    static const std::size_t kLines = 64;
    static const std::size_t kBytes = 256 << 10;
    bcf_hdr_t* hdr = nullptr;  // the copy
    int ids = -1, ctgs = -1;   // its dictionary sizes as copied
    std::vector<std::string> lines;
    std::vector<long> numbers;  // of the lines
    std::vector<bcf1_t*> recs;
    std::size_t count = 0;   // lines held
    std::size_t parsed = 0;  // records parsed through the copy, from the first
    kstring_t text = KS_INITIALIZE;

    text_batch() : lines(kLines), numbers(kLines), recs(kLines, nullptr) {
        for (bcf1_t*& r : recs) r = bcf_init();
    }
    ~text_batch() {
        ks_free(&text);
        for (bcf1_t* r : recs) bcf_destroy(r);
        if (hdr) bcf_hdr_destroy(hdr);
    }
    void run() override {
        parsed = 0;
        for (std::size_t i = 0; i < count; i++) {
            text.l = 0;
            kputsn(lines[i].data(), lines[i].size(), &text);
            if (vcf_parse(&text, hdr, recs[i]) != 0 || recs[i]->errcode || hdr->n[BCF_DT_ID] != ids ||
                hdr->n[BCF_DT_CTG] != ctgs)
                return;
            parsed = i + 1;
        }
    }
};

struct record_reader {
    int chunk = -1;
    std::string file;
    htsFile* fp = nullptr;            // BCF
    std::unique_ptr<line_reader> in;  // VCF text
    bcf_hdr_t* hdr = nullptr;
    bcf1_t* rec = nullptr;
    std::string line;          // the text's next line
    bool pending = false;      // line holds the first data line, not yet parsed
    kstring_t text = KS_INITIALIZE;
    long headerLines = 0;      // lines of the header as a line reader gives them
    long nextLine = 0;         // BCF: the line number of the next record; 0 when not known
    bool held = false;         // rec holds the next record, not yet handled
    bool done = false;         // no record left
    long long pos = 0;         // of rec (1-based)
    int site = -1, row = -1;   // rec's site and row where it is a row of the chunk
    int rows = 0;              // rows read so far
    int ids = -1, ctgs = -1;   // the dictionary sizes the translation was made for
    // Per key of the header: declared in the output's header as an INFO,
    // FORMAT or FILTER field (made with the translation).
    std::vector<char> infoOut, formatOut, filterOut;
    std::vector<int> exchanged;  // samples whose haplotypes this chunk has exchanged
    // A text chunk read with worker threads: its lines parsed ahead in
    // batches, taken back in order.
    std::unique_ptr<futils::ordered_jobs> batches;
    std::vector<std::unique_ptr<text_batch>> spareBatches;
    std::unique_ptr<text_batch> batch;  // the one being delivered
    std::size_t delivered = 0;          // its records handed out
    bool linesLeft = true;

    ~record_reader() {
        batch.reset();
        batches.reset();
        ks_free(&text);
        if (rec) bcf_destroy(rec);
        if (hdr) bcf_hdr_destroy(hdr);
        if (fp) hts_close(fp);
    }
};

}  // namespace

struct chunk_record_writer::state {
    const joined_result& joined;
    const futils::worker_threads& threads;
    ofile out;
    bool opened = false;
    bool toVcf = false;
    std::unique_ptr<bgen_record_writer> bgen;
    bcf_hdr_t* ownHeader = nullptr;  // the output's header where no VCF holds it
    const bcf_hdr_t* hdr = nullptr;  // the output's
    bool gpKind = false;             // the header declares GP: AF and INFO from it
    sources from;
    std::vector<std::string> chromNames;  // the written chromosomes, to declare in every header
    std::vector<std::string> warnings;
    std::set<std::string> undeclaredInfo, undeclaredFormat, undeclaredFilter;

    // Per chunk (place in the joined result's list).
    std::vector<std::unique_ptr<record_reader>> readers;
    std::vector<position_stretch> owned;  // the positions whose other records each supplies
    std::vector<long> remaining;  // sites still to write

    // The output header's IDs of the fields looked at in every record.
    int gtId = -1, gpId = -1, dsId = -1, hdsId = -1, ap1Id = -1, ap2Id = -1;
    int afId = -1, acId = -1, anId = -1, infoId = -1;
    std::vector<float> ds;
    std::vector<std::int32_t> ac;
    std::vector<float> af;

    state(const joined_result& j, const futils::worker_threads& t) : joined(j), threads(t) {}

    fault openChunk(const std::string& file, record_reader& r, bool everyKnown);
    fault buildHeader(bcf_hdr_t*& out);
    fault openReader(int c, const line_place& at, std::unique_ptr<record_reader>& r);
    fault readRecord(record_reader& r, bool& got);
    fault next(record_reader& r);
    bool suppliedRow(const record_reader& r) const;
    fault handle(record_reader& r);
    fault advanceTo(long long P);
    fault write(record_reader& r);
    void exchange(record_reader& r, bcf1_t* rec);
    fault computed(bcf1_t* rec);
    fault checkPosteriors(const record_reader& r, bcf1_t* rec) const;
    fault endPosition(long long& E);
    ~state() {
        if (ownHeader) bcf_hdr_destroy(ownHeader);
    }
};

namespace {

// The field of the record (unpacked) under the output header's id; null
// when it has none.
bcf_fmt_t* formatOf(bcf1_t* rec, int id) {
    if (id < 0) return nullptr;
    for (int k = 0; k < rec->n_fmt; k++)
        if (rec->d.fmt[k].id == id && rec->d.fmt[k].p) return &rec->d.fmt[k];
    return nullptr;
}

bool hasInfo(const bcf1_t* rec, int id) {
    if (id < 0) return false;
    for (int k = 0; k < rec->n_info; k++)
        if (rec->d.info[k].key == id && rec->d.info[k].vptr) return true;
    return false;
}

// The values of a record's arrays, which lie unaligned in its data.
template <class T>
T load(const std::uint8_t* p, int k) {
    T v;
    std::memcpy(&v, p + (std::size_t)k * sizeof(T), sizeof v);
    return v;
}
template <class T>
void store(std::uint8_t* p, int k, T v) {
    std::memcpy(p + (std::size_t)k * sizeof(T), &v, sizeof v);
}
// Exchanges values j and k of the array at p.
template <class T>
void exchangeValues(std::uint8_t* p, int j, std::uint8_t* q, int k) {
    const T a = load<T>(p, j), b = load<T>(q, k);
    store<T>(p, j, b);
    store<T>(q, k, a);
}

// Exchanges the two alleles of a sample's GT, each keeping its phase bit
// (the first carries none, the second says whether the pair is phased);
// false for a call that is not of two alleles.
template <class T>
bool exchangeAlleles(std::uint8_t* p, T vectorEnd) {
    const T x = load<T>(p, 0), y = load<T>(p, 1);
    if (x == vectorEnd || y == vectorEnd) return false;
    store<T>(p, 0, (T)((y & ~1) | (x & 1)));
    store<T>(p, 1, (T)((x & ~1) | (y & 1)));
    return true;
}

// The alleles of every sample's GT: the count of each ALT allele into ac
// (n_alt values) and of all called alleles.
template <class T>
void countAlleles(const bcf_fmt_t& gt, int samples, T vectorEnd, std::int32_t* ac, int nalt, long long& an) {
    for (int i = 0; i < samples; i++) {
        const std::uint8_t* a = gt.p + (std::size_t)i * gt.size;
        for (int k = 0; k < gt.n; k++) {
            const T v = load<T>(a, k);
            if (v == vectorEnd) break;
            if (bcf_gt_is_missing(v)) continue;
            const int allele = bcf_gt_allele(v);
            an++;
            if (allele > 0 && allele <= nalt) ac[allele - 1]++;
        }
    }
}

// The three genotype probabilities of sample i's GP (a haploid call's two,
// p0 and p1, as p0, 0, p1); false where any is missing or the count is
// neither.
bool gpTriple(const bcf_fmt_t& gp, int i, float* t) {
    const std::uint8_t* p = gp.p + (std::size_t)i * gp.size;
    float v[3];
    int n = 0;
    for (; n < gp.n; n++) {
        const float x = load<float>(p, n);
        if (bcf_float_is_vector_end(x)) break;
        if (bcf_float_is_missing(x) || n == 3) return false;
        v[n] = x;
    }
    if (n == 3) {
        t[0] = v[0], t[1] = v[1], t[2] = v[2];
        return true;
    }
    if (n == 2) {
        t[0] = v[0], t[1] = 0, t[2] = v[1];
        return true;
    }
    return false;
}

}  // namespace

chunk_record_writer::chunk_record_writer(const joined_result& joined, const futils::worker_threads& threads)
    : s_(new state(joined, threads)) {}

chunk_record_writer::~chunk_record_writer() { discard(); }

void chunk_record_writer::discard() {
    s_->readers.clear();
    if (s_->opened && s_->toVcf) s_->out.discard();
    if (s_->bgen) s_->bgen->discard();
    s_->bgen.reset();
    s_->opened = false;
}

const std::vector<std::string>& chunk_record_writer::warnings() const { return s_->warnings; }

// Opens a chunk file and reads its header as every reading of it takes
// it: with the known FORMAT fields that a text chunk uses without declaring
// them (those of its first record, or with everyKnown all, so that any
// record is read with their types), and a contig line for each written
// chromosome. The first data line of a text chunk is left pending.
fault chunk_record_writer::state::openChunk(const std::string& file, record_reader& r, bool everyKnown) {
    quietHtslib();
    r.file = file;
    const fault unread("Chunk [" + file + "]: its VCF header cannot be read: was it changed since it was read?");
    // Opened as a path, whatever its name ("-", a URL scheme), as every
    // input is.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    hFILE* h = fd >= 0 ? hdopen(fd, "r") : nullptr;
    if (!h) {
        if (fd >= 0) ::close(fd);
        return fault("Cannot open file [" + file + "]");
    }
    htsFormat format;
    const bool isBcf = hts_detect_format(h, &format) == 0 && format.format == bcf;
    if (isBcf) {
        r.fp = hts_hopen(h, file.c_str(), "r");
        if (!r.fp) {
            hclose_abruptly(h);
            return unread;
        }
        r.hdr = bcf_hdr_read(r.fp);
        if (!r.hdr) return unread;
        // The header lines a line reader gives a BCF: the VCF text of it.
        kstring_t t = KS_INITIALIZE;
        if (bcf_hdr_format(r.hdr, 0, &t) < 0) return unread;
        for (std::size_t k = 0; k < t.l; k++) r.headerLines += t.s[k] == '\n';
        ks_free(&t);
        r.nextLine = r.headerLines + 1;
    } else {
        hclose_abruptly(h);
        r.in.reset(new line_reader);
        if (fault f = r.in->open(file, &threads)) return f;
        std::string header;
        while ((r.pending = r.in->next(r.line))) {
            if (r.line.empty() || r.line[0] != '#') break;
            std::size_t size = r.line.size() - (r.line.back() == '\r' ? 1 : 0);
            // htslib takes a #CHROM line without samples only without
            // its FORMAT column.
            if (r.line.compare(0, 6, "#CHROM") == 0 && sutils::countFields(r.line.data(), r.line.data() + size, '\t') == 9 &&
                size >= 7 && r.line.compare(size - 7, 7, "\tFORMAT") == 0)
                size -= 7;
            header.append(r.line, 0, size);
            header += '\n';
        }
        if (fault f = r.in->end()) return f;
        r.headerLines = r.in->number() - (r.pending ? 1 : 0);
        // A text header without its first line is read as if it had it.
        if (header.compare(0, 12, "##fileformat") != 0) header.insert(0, "##fileformat=VCFv4.2\n");
        r.hdr = bcf_hdr_init("r");
        if (!r.hdr || bcf_hdr_parse(r.hdr, &header[0]) != 0) return unread;
    }
    bool added = false;
    if (r.pending) {
        const std::string keys = ":" + formatColumn(r.line) + ":";
        // All looked up before any is appended: an append moves the
        // header's id table, which declared() reads, until bcf_hdr_sync.
        std::vector<const char*> missing;
        for (const known_format& k : kKnownFormats)
            if ((everyKnown || keys.find(std::string(":") + k.id + ":") != std::string::npos) &&
                !declared(r.hdr, BCF_HL_FMT, k.id))
                missing.push_back(k.line);
        for (const char* line : missing) {
            if (bcf_hdr_append(r.hdr, line) != 0) return unread;
            added = true;
        }
    }
    for (const std::string& c : chromNames)
        if (bcf_hdr_name2id(r.hdr, c.c_str()) < 0) {
            const std::string line = "##contig=<ID=" + c + ">";
            if (bcf_hdr_append(r.hdr, line.c_str()) != 0) return unread;
            added = true;
        }
    if (added && bcf_hdr_sync(r.hdr) != 0) return unread;
    r.rec = bcf_init();
    if (!r.rec) return unread;
    if (r.fp && threads.pool()) {
        htsThreadPool p = {threads.pool(), futils::kPoolQueue};
        hts_set_thread_pool(r.fp, &p);
    }
    return fault();
}

fault chunk_record_writer::state::buildHeader(bcf_hdr_t*& out) {
    out = nullptr;
    std::vector<std::string> files = from.headerFiles;
    if (files.empty())
        for (const chunk* c : joined.chunks()) files.push_back(c->file);
    for (std::size_t k = 0; k < files.size(); k++) {
        record_reader r;
        fault f = openChunk(files[k], r, false);
        const bcf_hdr_t* h = r.hdr;
        if (!f && k == 0) {
            out = bcf_hdr_dup(h);
            if (!out) f = fault("Chunk [" + files[k] + "]: its VCF header cannot be read");
        } else if (!f) {
            // The declarations the first chunk lacks, in the other chunks'
            // order; its own lines stand as they are.
            bool added = false;
            for (int i = 0; !f && i < h->nhrec; i++) {
                bcf_hrec_t* hr = h->hrec[i];
                if (hr->type != BCF_HL_FLT && hr->type != BCF_HL_INFO && hr->type != BCF_HL_FMT &&
                    hr->type != BCF_HL_CTG)
                    continue;
                const int idAt = bcf_hrec_find_key(hr, "ID");
                if (idAt < 0 || bcf_hdr_get_hrec(out, hr->type, "ID", hr->vals[idAt], nullptr)) continue;
                if (bcf_hdr_add_hrec(out, bcf_hrec_dup(hr)) < 0)
                    f = fault("Chunk [" + files[k] + "]: its VCF header cannot be read");
                added = true;
            }
            if (!f && added && bcf_hdr_sync(out) != 0)
                f = fault("Chunk [" + files[k] + "]: its VCF header cannot be read");
        }
        if (f) {
            if (out) bcf_hdr_destroy(out);
            out = nullptr;
            return f;
        }
    }
    if (!out) return fault("No chunk to write the VCF output from");
    gpKind = declared(out, BCF_HL_FMT, "GP");
    const bool hasDs = declared(out, BCF_HL_FMT, "DS");
    // The computed fields replace the chunks' own of the same names.
    for (const char* id : {"AF", "AC", "AN"}) bcf_hdr_remove(out, BCF_HL_INFO, id);
    if (gpKind) bcf_hdr_remove(out, BCF_HL_INFO, "INFO");
    std::vector<const char*> ours;
    if (gpKind) ours = {kAfFromGp, kInfoLine, kAcLine, kAnLine};
    else ours = {kAcLine, kAnLine, kAfFromGt};
    if (gpKind && !hasDs) ours.push_back(kDsLine);
    for (const char* line : ours)
        if (bcf_hdr_append(out, line) != 0) return fault("The VCF output's header cannot be made");
    for (const std::string& line : from.provenance)
        if (bcf_hdr_append(out, line.c_str()) != 0) return fault("The VCF output's header cannot be made");
    if (bcf_hdr_sync(out) != 0) return fault("The VCF output's header cannot be made");
    return fault();
}

fault chunk_record_writer::open(const std::string& name, const sources& from) {
    state& s = *s_;
    s.from = from;
    // Every written chromosome gets a contig line where no header has one.
    const chromosomes& chroms = s.joined.chroms();
    std::vector<char> written(chroms.size(), 0);
    {
        joined_result::walk walk = s.joined.begin();
        joined_result::step st;
        while (walk.next(st)) written[s.joined.sites().chr(st.site)] = 1;
    }
    for (int c = 0; c < chroms.size(); c++)
        if (written[c]) s.chromNames.push_back(chroms.name(c));

    bcf_hdr_t* header = nullptr;
    if (fault f = s.buildHeader(header)) return f;
    // The chunks' posteriors are many distinct floats, which cost deflate
    // far more than haplotypes do: level 4 keeps the file within 10% of the
    // size bcftools gives it at its default level, in 12% fewer
    // instructions than level 5.
    s.toVcf = !name.empty();
    if (s.toVcf) {
        if (s.gpKind) s.out.compressionLevel(4);
        if (fault f = s.out.openVcf(name, header, &s.threads)) return f;
        s.hdr = s.out.vcfHeader();
    } else {
        s.ownHeader = header;
        s.hdr = header;
    }
    s.opened = true;
    if (!from.bgenFile.empty()) {
        s.bgen.reset(new bgen_record_writer(s.joined, s.threads));
        if (fault f = s.bgen->open(from.bgenFile, from.samples, from.bgenBits, s.gpKind)) {
            s.bgen.reset();
            discard();
            return f;
        }
    }
    auto id = [&](const char* key) { return bcf_hdr_id2int(s.hdr, BCF_DT_ID, key); };
    s.gtId = id("GT");
    s.gpId = s.gpKind ? id("GP") : -1;
    s.dsId = id("DS");
    s.hdsId = id("HDS");
    s.ap1Id = id("AP1");
    s.ap2Id = id("AP2");
    s.afId = id("AF");
    s.acId = id("AC");
    s.anId = id("AN");
    s.infoId = s.gpKind ? id("INFO") : -1;
    s.ds.resize(std::max(1, s.joined.samples()));
    return fault();
}

fault chunk_record_writer::state::openReader(int c, const line_place& at, std::unique_ptr<record_reader>& out) {
    std::unique_ptr<record_reader> r(new record_reader);
    r->chunk = c;
    if (fault f = openChunk(joined.chunks()[c]->file, *r, true)) return f;
    if (at.known()) {
        if (r->in) {
            // The first data line, read with the header, may be where the
            // stretch begins.
            const bool there = r->pending && at.offset < 0 && at.line == r->in->number();
            if (!there) {
                r->pending = false;
                if (fault f = r->in->seek(at)) return f;
            }
        } else if (at.offset >= 0) {
            // A BCF's records are found again by number only.
            return fault("Cannot go to offset " + std::to_string(at.offset) + " in [" + r->file +
                         "]: was it changed since the plan was made?");
        } else {
            while (r->nextLine < at.line) {
                if (bcf_read(r->fp, r->hdr, r->rec) < 0)
                    return fault("File [" + r->file + "] ends before line " + std::to_string(at.line) +
                                 ": was it changed since the plan was made?");
                r->nextLine++;
            }
        }
    }
    const int samples = joined.samples();
    for (int i = 0; i < samples; i++)
        if (joined.exchanged(c, i)) r->exchanged.push_back(i);
    out = std::move(r);
    return fault();
}

// The next record into r.rec; got false at the end.
namespace {

// A text line parsed in the reading thread with the chunk's own header.
fault parseLine(record_reader& r, const std::string& line, long number) {
    r.text.l = 0;
    kputsn(line.data(), line.size(), &r.text);
    // A field or chromosome without a declaration is declared by the
    // parser as it goes (see write).
    if (vcf_parse(&r.text, r.hdr, r.rec) != 0 || (r.rec->errcode & ~(BCF_ERR_TAG_UNDEF | BCF_ERR_CTG_UNDEF)))
        return fault("Chunk [" + r.file + "]: line " + std::to_string(number) +
                     " cannot be read as a VCF record: was it changed since it was read?");
    r.rec->errcode = 0;
    return fault();
}

// Gives the worker threads batches of the next data lines while they may
// take more.
void giveBatches(record_reader& r) {
    while (r.linesLeft && !r.batches->full()) {
        std::unique_ptr<text_batch> b;
        if (r.spareBatches.empty()) {
            b.reset(new text_batch);
        } else {
            b = std::move(r.spareBatches.back());
            r.spareBatches.pop_back();
        }
        // A header that has grown since the copy was made is copied again.
        if (!b->hdr || b->ids != r.hdr->n[BCF_DT_ID] || b->ctgs != r.hdr->n[BCF_DT_CTG] ||
            b->hdr->n[BCF_DT_ID] != b->ids || b->hdr->n[BCF_DT_CTG] != b->ctgs) {
            if (b->hdr) bcf_hdr_destroy(b->hdr);
            b->hdr = bcf_hdr_dup(r.hdr);
            b->ids = r.hdr->n[BCF_DT_ID];
            b->ctgs = r.hdr->n[BCF_DT_CTG];
        }
        b->count = 0;
        std::size_t bytes = 0;
        while (b->count < text_batch::kLines && bytes < text_batch::kBytes) {
            std::string& line = b->lines[b->count];
            if (r.pending) {
                line.swap(r.line);
                r.pending = false;
            } else if (!r.in->next(line)) {
                r.linesLeft = false;
                break;
            }
            if (line.empty() || line[0] == '#') continue;
            bytes += line.size();
            b->numbers[b->count++] = r.in->number();
        }
        if (b->count == 0) {
            r.spareBatches.push_back(std::move(b));
            break;
        }
        r.batches->give(b.release());
    }
}

}  // namespace

fault chunk_record_writer::state::readRecord(record_reader& r, bool& got) {
    got = false;
    if (r.fp) {
        const int k = bcf_read(r.fp, r.hdr, r.rec);
        if (k == -1) return fault();
        if (k < -1 || r.rec->errcode)
            return fault("Chunk [" + r.file + "]: a record cannot be read" +
                         (r.nextLine > 0 ? " (line " + std::to_string(r.nextLine) + ")" : std::string()) +
                         ": was it changed since it was read?");
        r.nextLine += r.nextLine > 0;
        got = true;
        return fault();
    }
    // Only where no VCF is written: a VCF keeps the worker threads busy
    // compressing it, and the reading thread's own parsing then overlaps
    // with that (measured: 1.25x the wall time with batches at two
    // threads), while a BGEN alone leaves them room.
    if (threads.count() > 1 && !toVcf) {
        if (!r.batches) r.batches.reset(new futils::ordered_jobs(threads, threads.jobsInFlight()));
        while (true) {
            if (r.batch && r.delivered < r.batch->count) {
                const std::size_t k = r.delivered++;
                if (k < r.batch->parsed) {
                    std::swap(r.rec, r.batch->recs[k]);
                } else if (fault f = parseLine(r, r.batch->lines[k], r.batch->numbers[k])) {
                    return f;
                }
                got = true;
                return fault();
            }
            if (r.batch) r.spareBatches.push_back(std::move(r.batch));
            giveBatches(r);
            r.batch.reset(static_cast<text_batch*>(r.batches->take()));
            r.delivered = 0;
            if (!r.batch) return r.in->end();
        }
    }
    while (r.pending || r.in->next(r.line)) {
        r.pending = false;
        if (r.line.empty() || r.line[0] == '#') continue;
        if (fault f = parseLine(r, r.line, r.in->number())) return f;
        got = true;
        return fault();
    }
    return r.in->end();
}

fault chunk_record_writer::state::next(record_reader& r) {
    if (r.held || r.done) return fault();
    bool got;
    if (fault f = readRecord(r, got)) return f;
    if (!got) {
        r.done = true;
        return fault();
    }
    if (bcf_unpack(r.rec, BCF_UN_STR) != 0) return fault("Chunk [" + r.file + "]: a record cannot be read");
    r.held = true;
    r.pos = (long long)r.rec->pos + 1;
    r.site = r.row = -1;
    if (isSiteRecord(r.rec)) {
        const char* a0 = r.rec->d.allele[0];
        const char* a1 = r.rec->d.allele[1];
        const int site = joined.sites().find((int)r.pos, sutils::span{a0, a0 + std::strlen(a0)},
                                             sutils::span{a1, a1 + std::strlen(a1)});
        if (site >= 0) {
            r.site = site;
            r.row = r.rows++;
        }
    }
    return fault();
}

bool chunk_record_writer::state::suppliedRow(const record_reader& r) const {
    int c, row;
    return r.row >= 0 && joined.sites().supplier(r.site, c, row) && c == r.chunk && row == r.row;
}

// A record met before the next site of its chunk: a site that another
// chunk supplies is left out, any other record written where the chunk
// owns its position.
fault chunk_record_writer::state::handle(record_reader& r) {
    r.held = false;
    if (r.row >= 0) {
        if (suppliedRow(r))
            return fault("Chunk [" + r.file + "]: the site at position " + std::to_string(r.pos) +
                         " comes after the next one it supplies: was it changed since it was read?");
        return fault();
    }
    if (!owned[r.chunk].holds(r.pos)) return fault();
    return write(r);
}

// Every open chunk's records before position P, in position order, up to
// the next site each supplies; a chunk that has nothing left to write is
// closed.
fault chunk_record_writer::state::advanceTo(long long P) {
    while (true) {
        record_reader* best = nullptr;
        for (std::unique_ptr<record_reader>& r : readers) {
            if (!r) continue;
            if (fault f = next(*r)) return f;
            if (remaining[r->chunk] == 0 && (r->done || r->pos >= owned[r->chunk].to)) {
                r.reset();
                continue;
            }
            if (r->done || r->pos >= P || suppliedRow(*r)) continue;
            if (!best || r->pos < best->pos) best = r.get();
        }
        if (!best) return fault();
        if (fault f = handle(*best)) return f;
    }
}

void chunk_record_writer::state::exchange(record_reader& r, bcf1_t* rec) {
    bcf_fmt_t* gt = formatOf(rec, gtId);
    if (!gt || gt->n < 2) return;
    bcf_fmt_t* hds = formatOf(rec, hdsId);
    if (hds && (hds->type != BCF_BT_FLOAT || hds->n != 2)) hds = nullptr;
    bcf_fmt_t *ap1 = formatOf(rec, ap1Id), *ap2 = formatOf(rec, ap2Id);
    if (!ap1 || !ap2 || ap1->type != BCF_BT_FLOAT || ap2->type != BCF_BT_FLOAT || ap1->n != ap2->n) ap1 = ap2 = nullptr;
    for (int i : r.exchanged) {
        std::uint8_t* p = gt->p + (std::size_t)i * gt->size;
        bool two = false;
        switch (gt->type) {
        case BCF_BT_INT8: two = exchangeAlleles<std::int8_t>(p, bcf_int8_vector_end); break;
        case BCF_BT_INT16: two = exchangeAlleles<std::int16_t>(p, bcf_int16_vector_end); break;
        case BCF_BT_INT32: two = exchangeAlleles<std::int32_t>(p, bcf_int32_vector_end); break;
        default: break;
        }
        // A haploid call has one haplotype: its values stay as they are.
        if (!two) continue;
        if (hds) {
            std::uint8_t* h = hds->p + (std::size_t)i * hds->size;
            if (!bcf_float_is_vector_end(load<float>(h, 1))) exchangeValues<float>(h, 0, h, 1);
        }
        if (ap1) {
            std::uint8_t* a = ap1->p + (std::size_t)i * ap1->size;
            std::uint8_t* b = ap2->p + (std::size_t)i * ap2->size;
            for (int k = 0; k < ap1->n; k++) exchangeValues<float>(a, k, b, k);
        }
    }
    // The arrays point into the record's own data, changed in place: it is
    // encoded again only where its layout changes.
}

fault chunk_record_writer::state::computed(bcf1_t* rec) {
    bcf_hdr_t* h = const_cast<bcf_hdr_t*>(hdr);
    const int n = joined.samples();
    auto remove = [&](int id, const char* key) {
        return hasInfo(rec, id) ? bcf_update_info(h, rec, key, nullptr, 0, BCF_HT_INT) : 0;
    };
    // Without samples there is nothing to count or average.
    if (n == 0) {
        if (remove(afId, "AF") < 0 || remove(acId, "AC") < 0 || remove(anId, "AN") < 0 || remove(infoId, "INFO") < 0)
            return fault("refused");
        return fault();
    }
    const bcf_fmt_t* gp = gpId >= 0 && rec->n_allele == 2 ? formatOf(rec, gpId) : nullptr;
    if (gp && gp->type == BCF_BT_FLOAT) {
        const bool needDs = !formatOf(rec, dsId);
        dosage_summary sum;
        float t[3];
        for (int i = 0; i < n; i++) {
            if (gpTriple(*gp, i, t)) {
                sum.add(t);
                ds[i] = altDosage(t);
            } else {
                ds[i] = missingValue();
            }
        }
        const float af1 = (float)sum.alleleFrequency(), info = (float)sum.info();
        if (bcf_update_info_float(h, rec, "AF", &af1, 1) < 0 || bcf_update_info_float(h, rec, "INFO", &info, 1) < 0 ||
            remove(acId, "AC") < 0 || remove(anId, "AN") < 0)
            return fault("refused");
        if (needDs && bcf_update_format_float(h, rec, "DS", ds.data(), n) < 0) return fault("refused");
        return fault();
    }
    const int nalt = std::max(0, (int)rec->n_allele - 1);
    ac.assign(std::max(1, nalt), 0);
    af.assign(std::max(1, nalt), 0.0f);
    long long an = 0;
    if (const bcf_fmt_t* gt = formatOf(rec, gtId)) {
        switch (gt->type) {
        case BCF_BT_INT8: countAlleles<std::int8_t>(*gt, n, bcf_int8_vector_end, ac.data(), nalt, an); break;
        case BCF_BT_INT16: countAlleles<std::int16_t>(*gt, n, bcf_int16_vector_end, ac.data(), nalt, an); break;
        case BCF_BT_INT32: countAlleles<std::int32_t>(*gt, n, bcf_int32_vector_end, ac.data(), nalt, an); break;
        default: break;
        }
    }
    const std::int32_t an32 = (std::int32_t)an;
    for (int k = 0; k < nalt; k++) af[k] = an ? (float)ac[k] / (float)an : missingValue();
    if (remove(infoId, "INFO") < 0 || bcf_update_info_int32(h, rec, "AN", &an32, 1) < 0) return fault("refused");
    if (nalt > 0 && (bcf_update_info_int32(h, rec, "AC", ac.data(), nalt) < 0 ||
                     bcf_update_info_float(h, rec, "AF", af.data(), nalt) < 0))
        return fault("refused");
    if (nalt == 0 && (remove(acId, "AC") < 0 || remove(afId, "AF") < 0)) return fault("refused");
    return fault();
}

fault chunk_record_writer::state::write(record_reader& r) {
    bcf1_t* rec = r.rec;
    // Without a VCF only the sites are needed, for the BGEN.
    if (!toVcf && r.row < 0) return fault();
    // The translation to the output's IDs is made once per header, and
    // again where the reading has added to it (a text chunk's fields
    // without a declaration).
    if (r.ids != r.hdr->n[BCF_DT_ID] || r.ctgs != r.hdr->n[BCF_DT_CTG]) {
        if (r.hdr->ntransl > 0) {
            std::free(r.hdr->transl[0]);
            std::free(r.hdr->transl[1]);
        }
        r.hdr->transl[0] = r.hdr->transl[1] = nullptr;
        r.hdr->ntransl = 0;
        r.ids = r.hdr->n[BCF_DT_ID];
        r.ctgs = r.hdr->n[BCF_DT_CTG];
        r.infoOut.assign(r.ids, 0);
        r.formatOut.assign(r.ids, 0);
        r.filterOut.assign(r.ids, 0);
        for (int k = 0; k < r.ids; k++) {
            const char* key = r.hdr->id[BCF_DT_ID][k].key;
            if (!key) continue;
            r.infoOut[k] = declared(hdr, BCF_HL_INFO, key);
            r.formatOut[k] = declared(hdr, BCF_HL_FMT, key);
            r.filterOut[k] = declared(hdr, BCF_HL_FLT, key);
        }
    }
    // Fields that the output's header, written already, does not declare
    // are left out.
    if (bcf_unpack(rec, BCF_UN_ALL) != 0) return fault("Chunk [" + r.file + "]: a record cannot be read");
    for (int k = 0; k < rec->n_info; k++) {
        const int key = rec->d.info[k].key;
        if (!rec->d.info[k].vptr || r.infoOut[key]) continue;
        const char* name = bcf_hdr_int2id(r.hdr, BCF_DT_ID, key);
        undeclaredInfo.insert(name);
        if (bcf_update_info(r.hdr, rec, name, nullptr, 0, BCF_HT_INT) < 0) return outputFault(out.file);
    }
    for (int k = 0; k < rec->n_fmt; k++) {
        const int key = rec->d.fmt[k].id;
        if (!rec->d.fmt[k].p || r.formatOut[key]) continue;
        const char* name = bcf_hdr_int2id(r.hdr, BCF_DT_ID, key);
        undeclaredFormat.insert(name);
        if (bcf_update_format(r.hdr, rec, name, nullptr, 0, BCF_HT_INT) < 0) return outputFault(out.file);
    }
    for (int k = 0; k < rec->d.n_flt; k++) {
        const int key = rec->d.flt[k];
        if (r.filterOut[key]) continue;
        undeclaredFilter.insert(bcf_hdr_int2id(r.hdr, BCF_DT_ID, key));
        if (bcf_remove_filter(r.hdr, rec, key, 0) < 0) return outputFault(out.file);
        k--;
    }
    const char* chrom = bcf_hdr_id2name(r.hdr, rec->rid);
    if (bcf_translate(hdr, r.hdr, rec) < 0) return outputFault(out.file);
    if (rec->rid < 0 || rec->rid >= hdr->n[BCF_DT_CTG] || std::strcmp(bcf_hdr_id2name(hdr, rec->rid), chrom) != 0)
        return fault("Cannot write file [" + out.file + "]: chromosome [" + chrom + "] of chunk [" + r.file +
                     "] has no ##contig line in any chunk's header");
    if (bcf_unpack(rec, BCF_UN_ALL) != 0) return fault("Chunk [" + r.file + "]: a record cannot be read");
    if (!r.exchanged.empty()) exchange(r, rec);
    if (r.row >= 0)
        if (fault f = checkPosteriors(r, rec)) return f;
    if (!toVcf) return fault();
    if (computed(rec)) return outputFault(out.file);
    return out.writeVcf(rec);
}

namespace {

std::string shownValue(float x) {
    if (bcf_float_is_missing(x)) return ".";
    char text[32];
    std::snprintf(text, sizeof text, "%g", (double)x);
    return text;
}

}  // namespace

// A site's GP, where it has one, is what the text readers take: per sample
// three probabilities, two for a haploid call, or missing.
fault chunk_record_writer::state::checkPosteriors(const record_reader& r, bcf1_t* rec) const {
    const bcf_fmt_t* gp = formatOf(rec, gpId);
    const bcf_fmt_t* gt = formatOf(rec, gtId);
    if (!gp || gp->type != BCF_BT_FLOAT) return fault();
    for (int i = 0; i < rec->n_sample; i++) {
        const std::uint8_t* p = gp->p + (std::size_t)i * gp->size;
        int n = 0;
        float x[64];
        for (; n < gp->n && n < 64; n++) {
            std::memcpy(&x[n], p + 4 * (std::size_t)n, 4);
            if (bcf_float_is_vector_end(x[n])) break;
        }
        // The message's texts are made only for a fault.
        auto values = [&] {
            std::string text;
            for (int k = 0; k < n; k++) text += (k ? "," : "") + shownValue(x[k]);
            return text;
        };
        auto where = [&] { return "Chunk [" + r.file + "]: its line of the site at position " + std::to_string(r.pos); };
        if (n == 1 && bcf_float_is_missing(x[0])) continue;
        for (int k = 0; k < n; k++)
            if (!bcf_float_is_missing(x[k]) && !(std::isfinite(x[k]) && isProbability(x[k])))
                return fault(where() + " has a GP value that is not a probability from 0 to 1, [" + shownValue(x[k]) +
                             "] in [" + values() + "]");
        // A GT of one allele is a haploid call's.
        const bool haploid = gt && (gt->n < 2 || formatInt(*gt, i, 1) == bcf_int32_vector_end);
        if (n != 3 && !(n == 2 && haploid))
            return fault(where() + " has a GP of " + std::to_string(n) + " values, [" + values() +
                         "]: 3 expected (2 for a haploid call)");
    }
    return fault();
}

// The position of the record at the part's end place, where the next
// part's records begin; kNoEnd when there is none.
fault chunk_record_writer::state::endPosition(long long& E) {
    E = kNoEnd;
    if (!from.rowsEnd.known()) return fault();
    std::unique_ptr<record_reader> r;
    if (fault f = openReader(0, from.rowsEnd, r)) return f;
    bool got;
    if (fault f = readRecord(*r, got)) return f;
    if (got) E = (long long)r->rec->pos + 1;
    return fault();
}

fault chunk_record_writer::run(const sites_written& told) {
    state& s = *s_;
    const int C = (int)s.joined.chunks().size();
    const site_list& sites = s.joined.sites();
    s.readers.resize(C);
    s.remaining.assign(C, 0);
    for (const site_list::supply& run : sites.supplies()) s.remaining[run.chunk] += run.end - run.first;
    s.owned = ownedStretches(s.joined.chunks(), sites);
    fault failed;
    if (s.from.part && C == 1 && s.remaining[0] > 0) {
        // A part stands for its chunk alone: the first part from the start,
        // the last to the end, any other from its first site to where the
        // next part begins.
        if (s.from.rowsBegin.known()) s.owned[0].from = sites.pos(sites.supplies().front().first);
        failed = s.endPosition(s.owned[0].to);
    }

    const long block = std::max<long>(1, (1 << 20) / (4L * s.joined.samples() + 64));
    long done = 0;
    joined_result::walk walk = s.joined.begin();
    joined_result::step st;
    while (!failed && walk.next(st)) {
        std::unique_ptr<record_reader>& R = s.readers[st.chunk];
        if (!R) failed = s.openReader(st.chunk, s.from.part ? s.from.rowsBegin : line_place(), R);
        if (!failed) failed = s.advanceTo(sites.pos(st.site));
        while (!failed) {
            if ((failed = s.next(*R))) break;
            if (R->done) {
                failed = fault("Chunk [" + R->file + "] ends before the site at position " +
                               std::to_string(sites.pos(st.site)) + ": was it changed since it was read?");
                break;
            }
            if (R->row == st.row) {
                if (R->site != st.site) {
                    failed = fault("Chunk [" + R->file + "]: the record at position " + std::to_string(R->pos) +
                                   " is not the site the join read there: was it changed since it was read?");
                    break;
                }
                failed = s.write(*R);
                if (!failed && s.bgen) failed = s.bgen->add(st, s.hdr, R->rec);
                R->held = false;
                s.remaining[st.chunk]--;
                break;
            }
            failed = s.handle(*R);
        }
        if (!failed && ++done % block == 0 && told) told(done);
    }
    if (!failed) failed = s.advanceTo(kNoEnd);
    if (!failed)
        for (int c = 0; c < C; c++)
            if (s.remaining[c] > 0) failed = fault("Chunk [" + s.joined.chunks()[c]->file + "] ends before its last site: was it changed since it was read?");
    s.readers.clear();
    if (failed) {
        discard();
        return failed;
    }
    if (s.toVcf && !s.undeclaredInfo.empty())
        s.warnings.push_back("Warning: INFO fields of the chunks without a ##INFO line, left out of the VCF output: " +
                             listed(s.undeclaredInfo));
    if (s.toVcf && !s.undeclaredFilter.empty())
        s.warnings.push_back("Warning: FILTER values of the chunks without a ##FILTER line, left out of the VCF output: " +
                             listed(s.undeclaredFilter));
    if (s.toVcf && !s.undeclaredFormat.empty())
        s.warnings.push_back(
            "Warning: FORMAT fields of the chunks without a ##FORMAT line, left out of the VCF output: " +
            listed(s.undeclaredFormat));
    return fault();
}

fault chunk_record_writer::close() {
    state& s = *s_;
    if (!s.opened) return fault();
    fault failed;
    if (s.toVcf) failed = s.out.close();
    if (!failed && s.bgen) failed = s.bgen->close();
    // Neither takes its name then, the one completed too.
    if (failed) discard();
    s.bgen.reset();
    s.opened = false;
    return failed;
}
