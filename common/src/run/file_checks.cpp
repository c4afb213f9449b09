#include "run/file_checks.h"

#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include "io/streams.h"

namespace {

struct file_identity {
    dev_t dev;
    ino_t ino;
    bool operator<(const file_identity& o) const { return dev != o.dev ? dev < o.dev : ino < o.ino; }
};

// The file a name leads to (links followed); false when there is none.
bool identity(const std::string& name, file_identity& id) {
    struct stat st;
    if (stat(name.c_str(), &st) != 0) return false;
    id = {st.st_dev, st.st_ino};
    return true;
}

std::string folderOf(const std::string& name) {
    const std::size_t slash = name.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : name.substr(0, slash);
}

// Whether a new file can be made in folder: one is made and removed.
bool takesNewFile(const std::string& folder) {
    std::string name = folder + "/.chunkjoin-check.XXXXXX";
    const int fd = mkstemp(&name[0]);
    if (fd < 0) return false;
    close(fd);
    unlink(name.c_str());
    return true;
}

}  // namespace

fault cli::checkOutputs(const std::vector<std::string>& outputs, const std::vector<std::string>& inputs) {
    std::set<file_identity> read;
    file_identity id;
    for (const std::string& in : inputs)
        if (identity(in, id)) read.insert(id);
    for (const std::string& out : outputs) {
        struct stat st;
        // A device, pipe or link that is there already is written directly:
        // no new file is made beside it.
        const bool direct = lstat(out.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
        const std::string folder = folderOf(out);
        struct stat fst;
        if (stat(folder.c_str(), &fst) != 0 || !S_ISDIR(fst.st_mode))
            return fault("Cannot write file [" + out + "]: no such folder");
        if (!direct && !takesNewFile(folder)) return fault("Cannot write file [" + out + "]");
        // The temporary file is always a new one (see temporary_output):
        // only the final name can lead to an input.
        if (identity(out, id) && read.count(id)) return fault("Output file [" + out + "] is also an input");
    }
    return fault();
}

fault cli::checkChunksOnce(const std::vector<std::string>& chunks) {
    std::set<file_identity> seen;
    file_identity id;
    for (const std::string& c : chunks)
        if (identity(c, id) && !seen.insert(id).second) return fault("Chunk file [" + c + "] is given twice");
    return fault();
}

fault cli::checkRunFiles(std::vector<std::string> outputs, const char* report, const char* vcf,
                         const std::vector<std::string>& bgenFiles, const std::vector<std::string>& chunks,
                         const std::vector<const char*>& otherInputs) {
    if (report) outputs.push_back(report);
    if (vcf) outputs.push_back(vcf);
    if (vcf && !futils::vcfIndexName(vcf).empty()) outputs.push_back(futils::vcfIndexName(vcf));
    outputs.insert(outputs.end(), bgenFiles.begin(), bgenFiles.end());
    if (fault f = checkOutputNames(outputs)) return f;
    std::vector<std::string> inputs = chunks;
    for (const char* in : otherInputs)
        if (in) inputs.push_back(in);
    if (fault f = checkChunksOnce(chunks)) return f;
    return checkOutputs(outputs, inputs);
}

bool cli::sameOutput(const std::string& a, const std::string& b) {
    if (a == b) return true;
    file_identity x, y;
    if (identity(a, x) && identity(b, y)) return !(x < y) && !(y < x);
    // Files yet to be made: the same name in the same folder, however
    // the folder is named.
    const std::size_t sa = a.find_last_of('/'), sb = b.find_last_of('/');
    const std::string baseA = sa == std::string::npos ? a : a.substr(sa + 1);
    const std::string baseB = sb == std::string::npos ? b : b.substr(sb + 1);
    if (baseA != baseB || !identity(folderOf(a), x) || !identity(folderOf(b), y)) return false;
    return !(x < y) && !(y < x);
}

fault cli::checkOutputNames(const std::vector<std::string>& outputs) {
    for (std::size_t k = 1; k < outputs.size(); k++)
        for (std::size_t j = 0; j < k; j++)
            if (sameOutput(outputs[j], outputs[k])) return fault("Output file [" + outputs[k] + "] is named twice");
    return fault();
}

bool cli::outputPrefixIsFolder(const std::string& prefix) {
    struct stat st;
    return prefix.empty() || prefix.back() == '/' || (stat(prefix.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
}
