#ifndef WRITE_PART_FILE_H
#define WRITE_PART_FILE_H

#include <cstdint>
#include <string>
#include <vector>

#include <htslib/bgzf.h>

#include "support/fault.h"

// What the joins of every output kind share (see part_join.h): a part open
// for reading, the checks that it is whole, and their faults.

// "Cannot open file [NAME]".
fault openFault(const std::string& file);
// "Cannot join file [NAME]: WHY".
fault partFault(const std::string& file, const std::string& why);
// "Damaged compressed file [NAME]", with cutShort the reason that it ends
// without its end-of-file block.
fault damagedFault(const std::string& file, bool cutShort);

// A fault unless there are parts, and as many index parts as parts when
// indexParts is given.
fault checkParts(const std::string& name, const std::vector<std::string>& parts,
                 const std::vector<std::string>* indexParts);

// Little-endian integers of the formats, whatever the host's byte order.
void putLittleEndian(std::string& out, std::uint64_t v, int bytes);
std::uint64_t getLittleEndian(const char* p, int bytes);

// Appends text to out as BGZF blocks (without the end-of-file block), at
// the level of the run's other BGZF outputs; false when zlib fails.
bool appendBgzf(const std::string& text, std::string& out);

class ofile;

// Completes a joined file and its index, which then take their names with
// the run's other outputs; after a fault neither will.
fault closeBoth(ofile& data, ofile& index);

// A part, open for reading.
struct part_file {
    std::string name;
    int fd = -1;
    std::int64_t size = 0;

    part_file() = default;
    part_file(const part_file&) = delete;
    part_file& operator=(const part_file&) = delete;
    ~part_file();

    fault open(const std::string& file);
    // A BGZF part: whole, block after block, up to its end-of-file block,
    // which starts at end. text: the bytes it holds.
    fault walkBgzf(std::int64_t& end, std::uint64_t& text) const;
    // A reader of the part's data (through a descriptor of its own, which
    // bgzf_close closes); nullptr when it cannot be had.
    BGZF* reader() const;
    // Text, which ends with a line break (when it is not empty).
    fault checkLines() const;
    // bzip2: empty, or its last stream ends with the end-of-stream marker.
    fault checkBzip2() const;
};

#endif
