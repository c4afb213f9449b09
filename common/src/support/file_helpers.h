#ifndef SUPPORT_FILE_HELPERS_H
#define SUPPORT_FILE_HELPERS_H

#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace futils {

// Characters after the last "." of the name; empty when there is none.
std::string extensionFile(const std::string& filename);

// True when f opens for reading (it is closed again at once). A directory
// is not a file, although Linux lets it be opened.
bool isFile(std::string f);

// Creates f empty, or cuts an existing f to length 0; true if that worked.
bool createFile(std::string f);

// Binary form of a bit vector: the number of bits n as a signed 32-bit
// little-endian integer, then ceil(n / 8) bytes, byte k holding bits 8k to
// 8k + 7 with bit 8k + l in the bit of value 2^l; unused high bits of the
// last byte are 0. No padding or trailer, so forms can follow one another
// in a stream. The layout does not depend on the host's byte order.
//
// Writes V's form to fd. Nothing is returned: a failed write is recorded in
// the stream's state. A vector of more than 2^31 - 1 bits has no form; it
// sets failbit on fd and writes nothing.
void bool2binary(const std::vector<bool>& V, std::ostream& fd);

// Reads one form from fd into V. Returns false on a short or failed read:
// when the count itself cannot be read V is left untouched, otherwise V has
// the count's size with the bits read so far and the rest clear. A negative
// count is no form at all: false, V untouched (the four bytes are consumed).
bool binary2bool(std::vector<bool>& V, std::istream& fd);

}  // namespace futils

#endif
