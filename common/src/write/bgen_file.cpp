#include "write/bgen_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>

#include "io/block_pipeline.h"
#include "io/spill_file.h"
#include "io/streams.h"
#include "io/thread_pool.h"

std::string bgenSampleFile(const std::string& bgen) {
    const std::string ext = ".bgen";
    if (bgen.size() > ext.size() && bgen.compare(bgen.size() - ext.size(), ext.size(), ext) == 0)
        return bgen.substr(0, bgen.size() - ext.size()) + ".sample";
    return bgen + ".sample";
}

namespace {

// Bytes gathered before each write to the file.
const std::size_t kFlushAt = 256 << 10;
const std::size_t kFirstBytes = bgen_index::kFirstBytes;

}  // namespace

bgen_writer::bgen_writer(const joined_result& joined) : joined_(joined), ids_(joined.sites()) {}

bgen_writer::~bgen_writer() { discard(); }

fault bgen_writer::fail(const std::string& why) {
    discard();
    return fault("Cannot write file [" + name_ + "]" + (why.empty() ? "" : ": " + why));
}

fault bgen_writer::open(const std::string& name, const std::vector<std::string>& samples) {
    name_ = name;
    // The header states the number of variant blocks, known before the
    // first: the file is written straight through and may go to a pipe.
    variants_ = (std::uint32_t)joined_.writtenSites();
    if (fault f = bgen::encodeFileStart(samples, variants_, buffer_)) return fault("Cannot write file [" + name_ + "]: " + f.message);
    if (fault f = out_.openBytes(name_)) return f;
    const std::string indexName = name_ + ".bgi";
    // SQLite opens its database by name: it is given one that leads to the
    // file made here whatever has its name now.
    if (indexOut_.openBytes(indexName, true) || index_.open(indexOut_.reopenPath())) {
        discard();
        return outputFault(indexName);
    }
    size_ = buffer_.size();
    first_.assign(buffer_, 0, kFirstBytes);
    written_ = 0;
    open_ = true;
    return fault();
}

fault bgen_writer::write(const joined_result::step& s, const bgen::probability_block& block) {
    if (!open_) return outputFault(name_);
    const site_list& sites = joined_.sites();
    const std::string& id = ids_.id(s.site);
    if (ids_.failed()) {
        discard();
        return fault(spill::failure());
    }
    const int pos = sites.pos(s.site);
    const std::string& chrom = joined_.chroms().name(sites.chr(s.site));
    if (pos < 0) return fail("BGEN cannot hold position " + std::to_string(pos) + " (" + chrom + ", " + id + ")");
    if (written_ == variants_) return fail("more sites than the header states");
    const std::string ref = sites.a0(s.site), alt = sites.a1(s.site);
    const std::size_t before = buffer_.size();
    if (fault f = bgen::appendVariant({chrom, (std::uint32_t)pos, id, ref, alt}, block, buffer_))
        return fail(f.message);
    const std::size_t blockSize = buffer_.size() - before;
    if (index_.add(chrom, (std::uint32_t)pos, id, ref, alt, size_, blockSize)) {
        const std::string indexName = name_ + ".bgi";
        discard();
        return outputFault(indexName);
    }
    if (first_.size() < kFirstBytes) first_.append(buffer_, before, std::min(blockSize, kFirstBytes - first_.size()));
    size_ += blockSize;
    written_++;
    if (buffer_.size() >= kFlushAt && flush()) return fail("");
    return fault();
}

fault bgen_writer::flush() {
    const fault f = out_.writeBytes(buffer_);
    buffer_.clear();
    return f;
}

fault bgen_writer::close() {
    if (!open_) return outputFault(name_);
    if (written_ != variants_) return fail("fewer sites than the header states");
    std::int64_t modified = 0;
    if (flush() || out_.lastWriteTime(modified)) return fail("");
    // The index describes the file as it is now; the rename keeps it so.
    if (index_.finish(name_, size_, modified, first_)) {
        const std::string indexName = name_ + ".bgi";
        discard();
        return outputFault(indexName);
    }
    open_ = false;
    // Both wait for the run's other outputs, the index after every data file.
    if (out_.close()) {
        indexOut_.discard();
        return outputFault(name_);
    }
    return indexOut_.close();
}

void bgen_writer::discard() {
    open_ = false;
    index_.abandon();
    out_.discard();
    indexOut_.discard();
}

namespace {

// A block of sites whose probability data a worker thread packs and
// compresses.
struct phased_block : futils::ordered_jobs::job {
    const joined_result* joined = nullptr;
    int bits = 8;
    std::vector<joined_result::step> steps;
    std::vector<bgen::probability_block> data;  // one per step; kept from use to use
    fault failure;                              // the first fault met
    bool spillFailed = false;                   // in the spill storage, not in the file

    void run() override {
        const std::size_t n = (std::size_t)joined->samples();
        joined_result::allele_reader alleles(*joined, steps.size());
        if (data.size() < steps.size()) data.resize(steps.size());
        for (std::size_t k = 0; k < steps.size(); k++) {
            const bitrows::word* a;
            if (fault f = alleles.alleles(steps[k], a)) {
                failure = f;
                spillFailed = true;
                return;
            }
            fault f = bgen::packPhased(a, n, bits, data[k].packed);
            if (!f) f = bgen::compress(data[k]);
            if (f) {
                failure = f;
                return;
            }
        }
    }
    void clear() {
        steps.clear();
        failure = fault();
        spillFailed = false;
    }
};

}  // namespace

fault writePhasedBgenFile(const std::string& name, const joined_result& joined, const std::vector<std::string>& samples,
                          int bits, const futils::worker_threads& threads, const sites_written& told) {
    bgen_writer out(joined);
    if (fault f = out.open(name, samples)) return f;
    // Blocks of about 256 KiB of packed data (two values of bits per sample
    // and site), packed by the worker threads and written in order: enough
    // work per job, while the blocks in flight, each held twice (packed and
    // compressed), stay a few MiB.
    const std::size_t siteBytes = (2 * (std::size_t)joined.samples() * (std::size_t)bits + 7) / 8 + 64;
    const std::size_t sites = std::max<std::size_t>(1, (std::size_t)(256 << 10) / siteBytes);
    long done = 0;
    futils::block_pipeline<phased_block> blocks(threads, [&](phased_block& b) {
        if (b.failure)
            return b.spillFailed ? b.failure : fault("Cannot write file [" + name + "]: " + b.failure.message);
        for (std::size_t k = 0; k < b.steps.size(); k++)
            if (fault f = out.write(b.steps[k], b.data[k])) return f;
        done += (long)b.steps.size();
        if (told) told(done);
        return fault();
    });
    joined_result::walk walk = joined.begin();
    joined_result::step s;
    fault failed;
    while (!failed && walk.next(s)) {
        phased_block& block = blocks.current();
        block.joined = &joined;
        block.bits = bits;
        block.steps.push_back(s);
        if (block.steps.size() == sites) failed = blocks.give();
    }
    if (!failed) failed = blocks.finish();
    if (failed) {
        out.discard();
        return failed;
    }
    return out.close();
}
