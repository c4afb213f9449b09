#ifndef IO_SPILL_FILE_H
#define IO_SPILL_FILE_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "support/fault.h"

// The run's spill storage: one file in TMPDIR (else /tmp), made on first
// use and unlinked at once, so that it is gone however the run ends, even on
// SIGKILL. Chunk rows and site texts are written to it while the inputs are
// read and brought back only where the ligation and the writers need them,
// which keeps memory bounded by the chunks in use rather than by the
// chromosome. Data read back stays in the page cache while there is room.
// Safe to use from several threads at once.
namespace spill {

// Appends n bytes, their place in the file going to at; failure() when the
// file cannot be made or written (a full disk, a directory that is missing
// or not writable).
fault append(const void* data, std::size_t n, std::int64_t& at);

// Reads n bytes from place at; failure() when the file fails.
fault read(std::int64_t at, void* data, std::size_t n);

// Where the file is made: TMPDIR when it is set and not empty, else /tmp.
std::string directory();

// The message of a failed append or read: "Cannot write temporary file in
// [DIR]".
std::string failure();

// Bytes written so far.
std::int64_t size();

}  // namespace spill

#endif
