/*
 * Maps chromosome names to small integer handles, adding a name on first sight and remembering the
 * last handle to shortcut repeated lookups.
 */
#include "chunk/site_record.h"

#include "utils/string_utils.h"

namespace {

bool onlyDigits(const std::string& s) {
    if (s.empty()) return false;
    for (char ch : s)
        if (ch < '0' || ch > '9') return false;
    return true;
}

}  // namespace

int chromosomes::find(const char* b, const char* e) {
    if (last_ >= 0 && names_[last_].compare(0, std::string::npos, b, e - b) == 0) return last_;
    std::string name(b, e);
    auto it = index_.find(name);
    if (it != index_.end()) return last_ = it->second;
    const int c = (int)names_.size();
    // Must keep step with names_, since one handle indexes both vectors.
    texts_.push_back(onlyDigits(name) ? std::to_string(sutils::str2int(name)) : name);
    index_.emplace(name, c);
    names_.push_back(std::move(name));
    return last_ = c;
}
