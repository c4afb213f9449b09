#ifndef JOIN_CHUNK_READING_H
#define JOIN_CHUNK_READING_H

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "io/line_reader.h"
#include "io/thread_pool.h"
#include "join/chunk.h"
#include "support/fault.h"

struct bcf_hdr_t;
struct bcf1_t;

// What a chunk line is: the site index of the row it holds, kNoRow for a
// line that is not a row of the chunk (a header or comment line, a line of
// no site), or a fault.
struct parsed_line {
    static const int kNoRow = -1;
    int site = kNoRow;
    fault failed;
    parsed_line(int siteIndex) : site(siteIndex) {}
    parsed_line(fault f) : failed(std::move(f)) {}
};

// A program's reading of the lines of its chunk files: one object per file,
// used by the thread that reads that file.
class chunk_line_parser {
public:
    virtual ~chunk_line_parser() {}
    static const int kNoRow = parsed_line::kNoRow;
    // Line lineNo of the file, with the row (2 bits per sample: 2i the first
    // haplotype of sample i, 2i+1 the second; clear when given) filled for
    // a line that holds one.
    virtual parsed_line parse(const std::string& line, long lineNo, bitrows::word* row) = 0;
    // Whether a BCF chunk read whole is given as records (parseRecord)
    // rather than as the VCF text of them (parse); its header lines go to
    // parse() as text either way.
    virtual bool readsRecords() const { return false; }
    // The same as parse() for a BCF record (unpacked, BCF_UN_ALL) that
    // stands for line lineNo of the file's VCF text: the same row, the same
    // checks and the same faults.
    virtual parsed_line parseRecord(const bcf_hdr_t* hdr, bcf1_t* rec, long lineNo, bitrows::word* row) {
        (void)hdr, (void)rec, (void)lineNo, (void)row;
        return fault("This program reads no BCF records");
    }
    // After the last line: a fault for what the file lacks.
    virtual fault finish() { return fault(); }
    // What the program prints after the file's reading line, for a chunk
    // read whole (its rows' sites still in rowSites).
    virtual std::string summary(const chunk& c) const = 0;
    // After the summary: hands the chunk what the parser gathered besides
    // its rows (chunk::ownSites, chunk::otherPositions); nothing by default.
    virtual void handOver(chunk&) {}
    // The position a data line names, read from its leading fields alone;
    // -1 for a header or comment line, or a line without one.
    virtual long long position(const std::string& line) const = 0;
};

// A choice of a chunk file's data lines made as they come (the plan of a
// split run, which reads only the overlaps): asked before each data line
// whether the reading takes it, passes over it or stops there, with the
// place where the line begins; it may move the reader on (line_reader::seek).
// Told the places where each row taken begins and ends.
class chunk_line_choice {
public:
    virtual ~chunk_line_choice() {}
    enum verdict { take, pass, stop };
    virtual verdict before(const std::string& line, const line_place& at, line_reader& in, fault& failed) = 0;
    virtual void taken(const line_place& at, const line_place& after) = 0;
};

// Which lines of a chunk file a reading takes, beyond its header lines
// (those starting with '#', always read): a part of a split run takes the
// lines from begin up to, not including, end; a place that is not known
// stands for the first data line, or the file's end. With choice, the
// lines it takes instead (a chunk of no row is then a fault, as when the
// whole file is read), the chunk's mapping kept in memory.
struct chunk_lines {
    line_place begin, end;
    chunk_line_choice* choice = nullptr;
};

// One chunk file as it was read: the chunk and the summary line, or the
// fault that ends the run there.
struct chunk_reading {
    std::unique_ptr<chunk> c;
    std::string summary;
    fault failed;
};

// Reads one chunk file of samples samples, line by line, through parser,
// rows going to spill storage as they come. A fault for a file that
// cannot be opened or is damaged, a line the parser refuses, a file without
// a row ("Chunk [NAME] has no sites"), a failed spill storage, or
// "cancelled" once cancel is set. The file is decompressed by the thread
// that reads it, or by the worker threads when given. A BCF chunk read
// whole goes to a parser that reads records as its records.
// With lines, only those lines are read, the file sought to begin where
// its place allows.
chunk_reading readChunkFile(const std::string& file, int samples, chunk_line_parser& parser,
                            const std::atomic<bool>& cancel, const chunk_lines* lines = nullptr,
                            const futils::worker_threads* threads = nullptr);

// Whether reading has come to place end (a place of the same file).
bool reachedPlace(const line_place& at, const line_place& end);

// Reads the files with readChunkFile, each through the parser that
// makeParser(k) gives for file k, up to threads.count() files at once in
// threads of their own (in the calling thread when that is one), and hands
// each reading to take(k, reading) in order in the calling thread. Once a
// reading with a fault is handed over, no other is. At most threads.count()
// readings are under way or waiting to be taken.
void readChunkFiles(const std::vector<std::string>& files, int samples, const futils::worker_threads& threads,
                    const std::function<std::unique_ptr<chunk_line_parser>(std::size_t)>& makeParser,
                    const std::function<void(std::size_t, chunk_reading&)>& take);

#endif
