#include "run/file_checks.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "io/output_lock.h"
#include "io/streams.h"
#include "io/temporary_output.h"
#include "run/split_plan.h"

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

}  // namespace

fault cli::checkOutputs(const std::vector<std::string>& outputs, const std::vector<std::string>& inputs) {
    std::set<file_identity> read;
    file_identity id;
    for (const std::string& in : inputs)
        if (identity(in, id)) read.insert(id);
    for (const std::string& out : outputs) {
        if (temporary_output::standardOutput(out)) continue;
        if (fault f = temporary_output::checkPlace(out)) return f;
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

namespace {

// Every file a run writes, by its final name: the given ones, then the
// report, the VCF and its index, the files of a BGEN output.
std::vector<std::string> runOutputs(std::vector<std::string> outputs, const char* report, const char* vcf,
                                    const std::vector<std::string>& bgenFiles) {
    if (report) outputs.push_back(report);
    if (vcf) outputs.push_back(vcf);
    if (vcf && !futils::vcfIndexName(vcf).empty()) outputs.push_back(futils::vcfIndexName(vcf));
    outputs.insert(outputs.end(), bgenFiles.begin(), bgenFiles.end());
    return outputs;
}

}  // namespace

fault cli::checkRunFiles(std::vector<std::string> outputs, const char* report, const char* vcf,
                         const std::vector<std::string>& bgenFiles, const std::vector<std::string>& chunks,
                         const std::vector<const char*>& otherInputs) {
    outputs = runOutputs(std::move(outputs), report, vcf, bgenFiles);
    for (const std::string& out : outputs)
        if (temporary_output::standardOutput(out) && !(vcf && out == vcf))
            return fault("Cannot write file [" + out + "]: only --output-vcf can go to standard output");
    if (fault f = checkOutputNames(outputs)) return f;
    std::vector<std::string> inputs = chunks;
    for (const char* in : otherInputs)
        if (in) inputs.push_back(in);
    if (fault f = checkChunksOnce(chunks)) return f;
    return checkOutputs(outputs, inputs);
}

fault cli::claimRunFiles(std::vector<std::string> outputs, const char* report, const char* vcf,
                         const std::vector<std::string>& bgenFiles, const char* plan, const std::optional<int>& part,
                         bool joinParts) {
    outputs = runOutputs(std::move(outputs), report, vcf, bgenFiles);
    std::vector<std::pair<std::string, output_lock::claim>> claims;
    const output_lock::claim write = output_lock::claim::write;
    if (!plan) {
        for (const std::string& out : outputs) claims.push_back({out, write});
    } else {
        // The parts and the join write each output under other names: a
        // split run writes to files, never to standard output.
        if (temporary_output::standardOutput(plan))
            return fault(std::string("Cannot write file [") + plan + "]: only --output-vcf can go to standard output");
        if (vcf && temporary_output::standardOutput(vcf))
            return fault(std::string("Cannot write file [") + vcf + "]: a split run cannot write to standard output");
        if (part) {
            // Parts of one plan run at once, each on its own files; a
            // read claim on the plan keeps the plan step and the join away
            // while any runs.
            claims.push_back({plan, output_lock::claim::read});
            claims.push_back({receiptName(plan, *part), write});
            for (const std::string& out : outputs) {
                const std::string file = out + ".part" + std::to_string(*part);
                if (fault f = temporary_output::checkPlace(file)) return f;
                claims.push_back({file, write});
            }
        } else {
            claims.push_back({plan, write});
            if (joinParts)
                for (const std::string& out : outputs) claims.push_back({out, write});
        }
    }
    // In one order for every run: two runs that want the same files never
    // hold half of them each and both give up.
    std::sort(claims.begin(), claims.end());
    for (const auto& c : claims)
        if (fault f = output_lock::acquire(c.first, c.second)) return f;
    return fault();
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
