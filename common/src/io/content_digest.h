#ifndef IO_CONTENT_DIGEST_H
#define IO_CONTENT_DIGEST_H

#include <cstddef>
#include <string>

#include "support/fault.h"

// A check of content: the 128-bit XXH3 hash of the bytes, as 32 lower-case
// hexadecimal digits. It tells apart any two contents that differ by
// accident (a damaged byte, a file of another run), at the speed of reading
// from memory, so that a join can check every part it copies.
namespace digest {

std::string ofBytes(const void* data, std::size_t n);
inline std::string ofText(const std::string& text) { return ofBytes(text.data(), text.size()); }
// Of a whole file; a fault ("Cannot open file [NAME]") when it cannot be
// read to its end.
fault ofFile(const std::string& file, std::string& out);

}  // namespace digest

#endif
