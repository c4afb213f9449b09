#ifndef WRITE_PART_JOIN_H
#define WRITE_PART_JOIN_H

#include <string>
#include <vector>

#include "support/fault.h"

// An output written in parts (each a complete file of the kind the final
// name gives, holding a stretch of one chromosome, the stretches in order)
// joined into one file without decompressing the parts' data: their
// compressed blocks are copied byte for byte, and only what describes the
// whole file (a header, an index) is made anew.
//
// The joined file and its index are written like every output of the run,
// under temporary names (see temporary_output), and marked ready together
// once both are complete, to take their names with the run's other
// outputs; after a fault neither will. A part (or a part's index) that is
// missing, unreadable, cut short or not what its writer makes is a fault
// that names it.

// A haplotype or genotype text file. BGZF (".gz", ".bgz"): every part's
// blocks but its end-of-file block, one such block at the end. Plain text
// and bzip2 (whose streams follow one another validly): the parts' bytes.
fault joinTextParts(const std::string& name, const std::vector<std::string>& parts);

// A VCF output, of the form futils::vcfOutputKind gives: one header, then
// every part's records. The header is that of the first part with records
// (of the first part when none has), with its provenance lines
// ("##source=", "##NAMECommand=") replaced by provenance; every other part
// with records must have the same header apart from those lines, since its
// records are written against it. BCF and BGZF VCF: indexParts are the
// parts' CSI indexes (NAME.csi of each), merged into NAME.csi (some ten
// times faster than indexing the joined file anew, which reads it all); a
// part's records must start on a block of their own, as ofile::openVcf
// writes them. VCF text: no index, indexParts empty.
fault joinVcfParts(const std::string& name, const std::vector<std::string>& parts,
                   const std::vector<std::string>& indexParts, const std::vector<std::string>& provenance);

// A BGEN file: the parts' common file start with the total number of
// variants, then every part's variant blocks; and its index NAME.bgi, every
// part's rows (indexParts, NAME.bgi of each) pointing into the joined file.
// The parts' file starts must agree but for their numbers of variants.
fault joinBgenParts(const std::string& name, const std::vector<std::string>& parts,
                    const std::vector<std::string>& indexParts);

#endif
