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

// The joined result as a phased VCF: a name ending in ".bcf" gives BCF, in
// ".gz" or ".bgz" BGZF VCF (case aside), both with a CSI index (NAME.csi);
// any other name plain VCF text. One record per written site, GT "a|b" with
// the two alleles the haplotype file writes. With GP, also the dosage DS and
// INFO/AF and INFO/INFO computed from it; without, INFO/AC, AN and AF
// counted from the haplotypes. Every value is of one site over all samples.
class vcf_writer {
public:
    // What the records carry beyond GT and the INFO values of their kind.
    struct content {
        bool gp = false;   // GP, DS, INFO/AF and INFO/INFO; without, INFO/AC, AN and AF
        bool hds = false;  // FORMAT/HDS, with its ##FORMAT line
        bool ap = false;   // FORMAT/AP1 and AP2, with theirs
        std::string hdsLine, ap1Line, ap2Line;
        std::vector<std::string> infoLines;  // ##INFO lines of copied fields
    };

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
               const content& fields, const futils::worker_threads& threads);
    // One record of a writer without GP. A fault when the spill storage
    // fails; a refused record shows at close().
    fault write(const joined_result::step& s);
    // One record of a writer with GP: values holds GP (three values per
    // sample: hom REF, het, hom ALT), DS and any other FORMAT and copied
    // INFO values, dosages what siteDosages made of GP (so that the caller
    // can compute them on worker threads).
    fault write(const joined_result::step& s, vcf_values& values, const site_dosages& dosages);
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
    bool gp_ = false;

    fault writeRecord(const joined_result::step& s, vcf_values& values);
};

// The fault that stops a run when the joined result cannot be written as the
// VCF named name: a sample named twice (a VCF cannot hold that), or, for an
// indexed output, sites that are not sorted by position within each
// chromosome, one chromosome after the other. Asked before any output is
// started.
fault checkVcfOutput(const std::string& name, const joined_result& joined, const std::vector<std::string>& samples);

// Writes the whole joined result as a phased VCF without GP; told hears of
// the sites written every block of about a MiB of genotypes.
fault writeVcfFile(const std::string& name, const joined_result& joined, const std::vector<std::string>& contigs,
                   const std::vector<std::string>& provenance, const std::vector<std::string>& samples,
                   const futils::worker_threads& threads, const sites_written& told = {});

#endif
