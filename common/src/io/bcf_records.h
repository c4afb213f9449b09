#ifndef IO_BCF_RECORDS_H
#define IO_BCF_RECORDS_H

#include <memory>
#include <string>
#include <vector>

#include <htslib/vcf.h>

#include "io/thread_pool.h"
#include "support/fault.h"

struct hts_input;

// The records of a BCF file (plain or BGZF) as htslib decodes them, never
// formatted to VCF text: the header, then one record at a time. Each record
// is numbered as the VCF text line it stands for (after the header's text
// lines), so that messages name the line that a reading of the file as
// text would name. Damaged or cut-short data ends the records, as the end
// of the file would, and end() then reports it.
class bcf_records {
public:
    bcf_records();
    ~bcf_records();
    bcf_records(const bcf_records&) = delete;
    bcf_records& operator=(const bcf_records&) = delete;

    // Opens the file when it is a regular file that holds BCF, with its
    // header whole, decompressed by the worker threads when given; false,
    // with nothing open, for anything else, which is read as text instead
    // (a pipe too: it can be read once only, and is not looked at here).
    bool open(const std::string& file, const futils::worker_threads* threads = nullptr);
    const bcf_hdr_t* header() const;
    // The header as VCF text lines ("##" lines, then the "#CHROM" line),
    // without their newlines.
    const std::vector<std::string>& headerLines() const { return headerLines_; }
    // The next record, unpacked (BCF_UN_ALL); nullptr at the end, or at
    // damaged data.
    bcf1_t* next();
    // The line number of the last record given.
    long number() const { return number_; }
    // After the last record: the fault when the records ended at damaged
    // data or without the end-of-file block ("Damaged compressed file
    // [NAME]", as a reading of the text says).
    fault end() const;

private:
    std::unique_ptr<hts_input> in_;
    std::vector<std::string> headerLines_;
    long number_ = 0;
    bool damaged_ = false;
};

#endif
