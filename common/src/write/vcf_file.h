#ifndef WRITE_VCF_FILE_H
#define WRITE_VCF_FILE_H

#include <string>
#include <vector>

#include "join/joined.h"
#include "support/fault.h"
#include "io/streams.h"
#include "write/site_statistics.h"

// The lines that record which program wrote a VCF and how it was called,
// as bcftools records its commands: "##source=PROGRAM VERSION" and
// "##PROGRAMCommand=ARGS; Date=DATE".
std::vector<std::string> vcfProvenance(const std::string& program, const std::string& version, int argc,
                                       char** argv);

// The joined result as a phased VCF (dastrel's): a name ending in ".bcf"
// gives BCF, in ".gz" or ".bgz" BGZF VCF (case aside), both with a CSI index
// (NAME.csi); any other name plain VCF text. One record per written site,
// GT "a|b" with the two alleles the haplotype file writes, and INFO/AC, AN
// and AF counted from the haplotypes over all samples.
class vcf_writer {
public:
    explicit vcf_writer(const joined_result& joined);
    vcf_writer(const vcf_writer&) = delete;
    vcf_writer& operator=(const vcf_writer&) = delete;

    // Starts the file. contigs: the input VCF's ##contig lines (kept, with
    // one more line for each written chromosome they do not declare);
    // provenance: the lines of vcfProvenance; samples in the order of the
    // sample files; threads compress it. A fault when the file cannot be
    // made.
    fault open(const std::string& name, const std::vector<std::string>& contigs,
               const std::vector<std::string>& provenance, const std::vector<std::string>& samples,
               const futils::worker_threads& threads);
    // One record. A fault when the spill storage fails; a refused record
    // shows at close().
    fault write(const joined_result::step& s);
    // Completes the file and its index and marks them ready to take their
    // names with the run's other outputs (see temporary_output); a fault
    // when they could not be written, and then neither takes its name.
    fault close();
    // Gives the output up: neither the file nor its index takes its name.
    void discard() { out_.discard(); }

private:
    const joined_result& joined_;
    joined_result::allele_reader alleles_;
    site_list::id_reader ids_;
    ofile out_;
};

// The fault that stops a run when the joined result cannot be written as the
// VCF named name: a sample named twice (a VCF cannot hold that), or, for an
// indexed output, sites that are not sorted by position within each
// chromosome, one chromosome after the other. Asked before any output is
// started.
fault checkVcfOutput(const std::string& name, const joined_result& joined, const std::vector<std::string>& samples);

// Writes the whole joined result as a phased VCF; told hears of
// the sites written every block of about a MiB of genotypes.
fault writeVcfFile(const std::string& name, const joined_result& joined, const std::vector<std::string>& contigs,
                   const std::vector<std::string>& provenance, const std::vector<std::string>& samples,
                   const futils::worker_threads& threads, const sites_written& told = {});

#endif
