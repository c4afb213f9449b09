#include "join/chunk_reading.h"

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "io/bcf_records.h"
#include "io/line_reader.h"
#include "io/spill_file.h"
#include "io/thread_pool.h"

bool reachedPlace(const line_place& at, const line_place& end) {
    if (!end.known()) return false;
    if (at.offset >= 0 && end.offset >= 0) return at.offset >= end.offset;
    return at.line > 0 && end.line > 0 && at.line >= end.line;
}

namespace {

// What is done with a chunk once its last line or record is read: the
// parser's last word, the summary, the rows and the mapping stored.
chunk_reading& finishReading(chunk_reading& out, const std::string& file, chunk_line_parser& parser,
                             const chunk_lines* lines) {
    chunk_line_choice* const choice = lines ? lines->choice : nullptr;
    chunk& c = *out.c;
    auto fail = [&](fault f) -> chunk_reading& {
        out.failed = std::move(f);
        out.c.reset();
        return out;
    };
    if (fault e = parser.finish()) return fail(e);
    if (c.rowSites.empty() && (!lines || choice)) return fail(fault("Chunk [" + file + "] has no sites"));
    if (!c.rowSites.empty()) out.summary = parser.summary(c);
    parser.handOver(c);
    if (fault f = c.spill()) return fail(f);
    // A choice of lines keeps the few rows' sites in memory: the plan reads
    // them again after the join, with what the ligation marked in them.
    if (!choice)
        if (fault f = c.storeMapping()) return fail(f);
    c.memoryRows.clear();
    return out;
}

// A chunk of records, its header lines given to the parser as text.
chunk_reading& readRecords(chunk_reading& out, bcf_records& in, const std::string& file, chunk_line_parser& parser,
                           const std::atomic<bool>& cancel) {
    chunk& c = *out.c;
    auto fail = [&](fault f) -> chunk_reading& {
        out.failed = std::move(f);
        out.c.reset();
        return out;
    };
    auto take = [&](const parsed_line& parsed) -> fault {
        if (parsed.failed) return parsed.failed;
        if (parsed.site == chunk_line_parser::kNoRow) {
            c.memoryRows.pop();
            return fault();
        }
        c.rowSites.push_back(parsed.site);
        return c.spillIfFull();
    };
    long lineNo = 0;
    for (const std::string& line : in.headerLines())
        if (fault f = take(parser.parse(line, ++lineNo, c.memoryRows.push()))) return fail(f);
    const bcf_hdr_t* hdr = in.header();
    while (bcf1_t* rec = in.next()) {
        if (cancel) return fail(fault("cancelled"));
        if (fault f = take(parser.parseRecord(hdr, rec, in.number(), c.memoryRows.push()))) return fail(f);
    }
    if (fault e = in.end()) return fail(e);
    return finishReading(out, file, parser, nullptr);
}

}  // namespace

chunk_reading readChunkFile(const std::string& file, int samples, chunk_line_parser& parser,
                            const std::atomic<bool>& cancel, const chunk_lines* lines,
                            const futils::worker_threads* threads) {
    chunk_reading out;
    auto fail = [&](fault f) -> chunk_reading&& {
        out.failed = std::move(f);
        out.c.reset();
        return std::move(out);
    };
    out.c.reset(new chunk(samples, file.c_str()));
    chunk& c = *out.c;
    c.memoryRows.setWidth(2 * samples);
    c.memoryRows.reserve(c.spillRows());
    // A split run's lines are found by their places in the text; a whole
    // BCF is read as records, not as text formatted from them.
    if (!lines && parser.readsRecords()) {
        bcf_records records;
        if (records.open(file, threads)) return std::move(readRecords(out, records, file, parser, cancel));
    }
    line_reader in;
    if (fault f = in.open(file, threads)) return fail(f);
    std::string line;
    bool sought = !lines || !lines->begin.known();
    const bool byOffset = lines && lines->begin.offset >= 0;
    chunk_line_choice* const choice = lines ? lines->choice : nullptr;
    line_place at;
    while (true) {
        if (!sought && !byOffset && in.place().line >= lines->begin.line) sought = true;
        if (lines && lines->end.known() && sought && reachedPlace(in.place(), lines->end)) break;
        if (choice) at = in.place();
        if (!in.next(line)) break;
        if (cancel) return fail(fault("cancelled"));
        if (choice && (line.empty() || line[0] != '#')) {
            fault failed;
            const chunk_line_choice::verdict v = choice->before(line, at, in, failed);
            if (failed) return fail(failed);
            if (v == chunk_line_choice::stop) break;
            if (v == chunk_line_choice::pass) continue;
        }
        if (!sought && (line.empty() || line[0] != '#')) {
            // Data lines before the part's own: passed over one by one, or,
            // where the place is an offset, left at once for it.
            if (byOffset) {
                sought = true;
                if (fault f = in.seek(lines->begin)) return fail(f);
            }
            continue;
        }
        bitrows::word* row = c.memoryRows.push();
        parsed_line parsed = parser.parse(line, in.number(), row);
        if (parsed.failed) return fail(parsed.failed);
        if (parsed.site == chunk_line_parser::kNoRow) {
            c.memoryRows.pop();
            continue;
        }
        c.rowSites.push_back(parsed.site);
        if (choice) choice->taken(at, in.place());
        if (fault f = c.spillIfFull()) return fail(f);
    }
    if (fault e = in.end()) return fail(e);
    in.close();
    return std::move(finishReading(out, file, parser, lines));
}

void readChunkFiles(const std::vector<std::string>& files, int samples, const futils::worker_threads& threads,
                    const std::function<std::unique_ptr<chunk_line_parser>(std::size_t)>& makeParser,
                    const std::function<void(std::size_t, chunk_reading&)>& take) {
    std::atomic<bool> cancel{false};
    // With 8 threads and 3 files this gives 3 workers. No files gives 0, which takes the serial
    // branch and does nothing.
    const std::size_t workers = std::min<std::size_t>(files.size(), (std::size_t)threads.count());
    auto read = [&](std::size_t k) {
        std::unique_ptr<chunk_line_parser> parser = makeParser(k);
        return readChunkFile(files[k], samples, *parser, cancel);
    };
    if (workers <= 1) {
        for (std::size_t k = 0; k < files.size(); k++) {
            chunk_reading r = read(k);
            take(k, r);
            if (r.failed) return;
        }
        return;
    }

    std::mutex m;
    std::condition_variable changed;
    std::vector<chunk_reading> done(files.size());
    std::vector<char> ready(files.size(), 0);
    std::size_t next = 0;   // next file to start
    std::size_t taken = 0;  // files handed to take()
    auto work = [&] {
        std::unique_lock<std::mutex> lock(m);
        while (true) {
            // A new file only while fewer than `workers` readings are under
            // way or waiting: memory holds that many chunks at most.
            changed.wait(lock, [&] { return cancel || next >= files.size() || next < taken + workers; });
            // With 3 workers and nothing taken, files 0 to 2 may start; file 3 waits until taken
            // is 1.
            if (cancel || next >= files.size()) return;
            const std::size_t k = next++;
            lock.unlock();
            chunk_reading r = read(k);
            lock.lock();
            done[k] = std::move(r);
            ready[k] = 1;
            changed.notify_all();
        }
    };
    std::vector<std::thread> pool;
    for (std::size_t w = 0; w < workers; w++) pool.emplace_back(work);
    auto stop = [&] {
        {
            // Set under the mutex so that a worker cannot miss the wake-up between testing its
            // condition and going to sleep. Readings under way see the flag at their next line.
            std::lock_guard<std::mutex> lock(m);
            cancel = true;
        }
        changed.notify_all();
        for (std::thread& t : pool) t.join();
        pool.clear();
    };
    for (std::size_t k = 0; k < files.size(); k++) {
        chunk_reading r;
        {
            std::unique_lock<std::mutex> lock(m);
            changed.wait(lock, [&] { return ready[k] != 0; });
            r = std::move(done[k]);
        }
        // The workers stop before a fault is handed over: the program ends
        // the run there.
        if (r.failed) stop();
        take(k, r);
        if (r.failed) return;
        {
            std::lock_guard<std::mutex> lock(m);
            // Raised after take() has returned, so the chunk being taken still counts towards the
            // limit.
            taken = k + 1;
        }
        changed.notify_all();
    }
    stop();
}
