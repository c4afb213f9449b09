#ifndef RUN_FILE_CHECKS_H
#define RUN_FILE_CHECKS_H

#include <optional>
#include <string>
#include <vector>

#include "support/fault.h"

// The checks of a run's files on the file system, made before any input is
// read: the outputs can be written and destroy no input, no file is named
// twice.
namespace cli {

// A fault, before any input is read, when an output cannot be written where
// it is to go or would destroy an input: "Cannot write file [F]: no such
// folder", "Cannot write file [F]: a folder has that name", "Cannot write
// file [F]" (its folder takes no new file), or
// "Output file [F] is also an input" (the output, or its temporary name, is
// one of the inputs: the same device and inode, however it is named).
fault checkOutputs(const std::vector<std::string>& outputs, const std::vector<std::string>& inputs);

// A fault when a chunk file is given twice (the same device and inode):
// "Chunk file [F] is given twice".
fault checkChunksOnce(const std::vector<std::string>& chunks);

// The checks of a run's files before any input is read: the outputs'
// names (the text outputs, the report and the VCF with its index, each
// null when not asked for, and the files of a BGEN output; see
// checkOutputNames), the chunk files (checkChunksOnce) and the outputs
// against the inputs (checkOutputs). Only the VCF may be standard output
// (see temporary_output::standardOutput): "Cannot write file [F]: only
// --output-vcf can go to standard output".
fault checkRunFiles(std::vector<std::string> outputs, const char* report, const char* vcf,
                    const std::vector<std::string>& bgenFiles, const std::vector<std::string>& chunks,
                    const std::vector<const char*>& otherInputs);

// Claims the files a run writes (see io/output_lock) until it ends, in one
// fixed order, after the checks above and before any input is read; a
// file that another live run writes (or reads, for a plan) is a fault:
// "Output file [F] is being written by another run (process PID): wait for
// it to end or choose other names". The arguments are those of
// checkRunFiles, then the split settings: a whole run claims its outputs,
// the plan step its plan, part K its outputs' ".partK" files (each checked
// as checkOutputs does) and its receipt (with a read claim on the plan),
// the join the plan and the outputs. A split run that would write to
// standard output is a fault here.
fault claimRunFiles(std::vector<std::string> outputs, const char* report, const char* vcf,
                    const std::vector<std::string>& bgenFiles, const char* plan, const std::optional<int>& part,
                    bool joinParts);

// True when the two output names lead to one file: the same name, the
// same device and inode for files that exist (a hard link, a symbolic
// link), or the same name in the same folder for files yet to be made
// ("./a" and "a").
bool sameOutput(const std::string& a, const std::string& b);

// "Output file [NAME] is named twice" when one of the outputs is the file
// of an output before it (see sameOutput): both would be written at once,
// and only one kept.
fault checkOutputNames(const std::vector<std::string>& outputs);

// True for a --output prefix that names a folder, which would only give
// hidden files in it: one that ends with '/', or an existing directory.
bool outputPrefixIsFolder(const std::string& prefix);

}  // namespace cli

#endif
