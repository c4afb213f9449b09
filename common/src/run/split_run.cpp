/*
 * Carries out the steps of a split run: making the plan, running one part and joining the parts.
 * makePlan reads little more than the chunks' overlaps, joins them and turns each junction into
 * places where one part's rows and sites end and the next one's begin. For a part, openPart checks
 * the plan and removes an old receipt, readPart loads the planned stretch into the program_run,
 * and finishPart names the outputs before it writes the receipt. For the join, checkReceipts
 * compares each part's files with its receipt, joinOutputParts puts them together, and finishJoin
 * names the results before it deletes the parts.
 */
#include "run/split_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <iostream>
#include <thread>

#include "io/content_digest.h"
#include "io/input_index.h"
#include "io/line_reader.h"
#include "join/chunk_sites.h"
#include "join/ligation.h"
#include "join/ordering.h"
#include "run/file_checks.h"
#include "run/join_run.h"
#include "run/outputs.h"
#include "write/junction_report.h"
#include "write/part_join.h"

namespace {

// Writing, checking, joining and deleting the part files all build their names here, so they
// agree.
std::string partSuffix(int part) { return ".part" + std::to_string(part); }

// The position of a chunk file's first data line, -1 when it has none.
fault firstPosition(const std::string& file, const chunk_line_parser& parser, long long& pos) {
    // Stays -1 when the file has no data line; orderByFirstLines turns that into a fault. Header
    // lines, and lines for which the parser gives no position, are passed over.
    pos = -1;
    line_reader in;
    if (fault f = in.open(file)) return f;
    std::string line;
    while (in.next(line)) {
        if (!line.empty() && line[0] == '#') continue;
        pos = parser.position(line);
        if (pos >= 0) return fault();
    }
    return in.end();
}

// The chromosome of a data line: its first field, up to a tab or a space.
std::string chromosomeOf(const std::string& line) {
    // Without a tab or a space e is npos, and the whole line is returned.
    const std::size_t e = line.find_first_of("\t ");
    return line.substr(0, e);
}

// A chunk as the plan reads it: only the rows of its overlaps, each with
// the places of its line and of the line after it.
struct overlap_rows {
    std::unique_ptr<chunk> c;
    // Indexed like the chunk's rows: starts[i] and ends[i] belong to row i. planParts relies on
    // this when it turns the row numbers of a junction into places in the file.
    std::vector<line_place> starts, ends;
    // Position of the last row taken. For a chunk with a later neighbour that is the end of the
    // chunk, and it becomes the headEnd of that neighbour.
    long long lastPos = -1;
};

// The plan's choice of a chunk's lines: the first row, those at positions
// up to headEnd (the overlap with the chunk before; -1: none) and those
// from tailStart on (the overlap with the chunk after; -1: none), the sites
// there read into the window as they come.
class overlap_choice : public chunk_line_choice {
public:
    // Parser, file name, window and rows are held by reference and must outlive the choice;
    // readOverlaps keeps them for the one reading.
    overlap_choice(const chunk_line_parser& parser, const std::string& file, long long headEnd, long long tailStart,
                   site_window& window, bool covers, overlap_rows& rows)
        : parser_(parser), file_(file), headEnd_(headEnd), tailStart_(tailStart), window_(window), covers_(covers),
          rows_(rows) {}

    // With headEnd 500 and tailStart 900, lines at 450 and 900 are taken and one at 700 is passed.
    // The first row is taken wherever it lies, so that each chunk has a first site to be ordered
    // by.
    verdict before(const std::string& line, const line_place& at, line_reader& in, fault& failed) override {
        pos_ = parser_.position(line);
        const bool tail = tailStart_ >= 0 && pos_ >= tailStart_;
        if (!rows_.starts.empty() && !tail && pos_ > headEnd_) {
            if (tailStart_ < 0) return stop;  // nothing the plan needs further on
            // Between the overlaps: passed over, through the index where
            // the file has one.
            if (!sought_ && at.offset >= 0) {
                // Set before the attempt, so the index is asked once for a file. If it gives no
                // place further on, the lines up to the tail are passed one by one.
                sought_ = true;
                const std::int64_t offset = indexedOffset(file_, chromosomeOf(line), tailStart_);
                // Only a jump forward is made; an offset at or before this line would have lines
                // read twice.
                if (offset > at.offset) {
                    line_place to;
                    to.offset = offset;
                    failed = in.seek(to);
                }
            }
            return pass;
        }
        // The sites must be in the window before the line is taken, since the parser then looks
        // for the line's site among them. A tail row asks for the whole stretch from tailStart_,
        // so sites there that the chunk lacks are read as well; a head row asks for its own
        // position only.
        if (covers_) failed = tail ? window_.cover(tailStart_, pos_) : window_.cover(pos_, pos_);
        return take;
    }

    // Relies on before() having been called last for this same line, as pos_ is set there.
    void taken(const line_place& at, const line_place& after) override {
        rows_.starts.push_back(at);
        rows_.ends.push_back(after);
        rows_.lastPos = pos_;
    }

private:
    const chunk_line_parser& parser_;
    const std::string& file_;
    const long long headEnd_, tailStart_;
    site_window& window_;
    const bool covers_;  // the sites come from the window (a site VCF), not the chunks
    overlap_rows& rows_;
    long long pos_ = -1;  // of the line last asked about
    bool sought_ = false;
};

// The choice fills the places and lastPos of out while the file is read; the chunk itself is moved
// in at the end. After a fault out.c is still empty.
fault readOverlaps(const program_run& run, const std::string& file, long long headEnd, long long tailStart,
                   site_window& window, overlap_rows& out) {
    std::unique_ptr<chunk_line_parser> parser = run.kind.chunkParser(run, file);
    overlap_choice choice(*parser, file, headEnd, tailStart, window, !run.sitesFromChunks(), out);
    chunk_lines lines;
    lines.choice = &choice;
    // The reading takes a cancel flag, but nothing sets it here: one file is read at a time.
    std::atomic<bool> cancel{false};
    chunk_reading r = readChunkFile(file, (int)run.samples.size(), *parser, cancel, &lines, &run.threads);
    if (r.failed) return r.failed;
    out.c = std::move(r.c);
    return fault();
}

// The identity of every input, as the plan saw it.
fault identifyInputs(const std::vector<std::string>& files, run_plan& plan) {
    for (const std::string& file : files) {
        input_identity id;
        if (fault f = identify(file, id)) return f;
        plan.inputs.push_back(id);
    }
    return fault();
}

// The chunks in the order of their first positions, from their first
// lines alone: the order in which their overlaps are read.
fault orderByFirstLines(const program_run& run, const std::vector<std::string>& chunkFiles,
                        std::vector<long long>& firstPos, std::vector<std::size_t>& order) {
    const std::size_t N = chunkFiles.size();
    firstPos.assign(N, -1);
    for (std::size_t k = 0; k < N; k++) {
        // A parser is made for each file, as its lines may be read differently from another's.
        if (fault f = firstPosition(chunkFiles[k], *run.kind.chunkParser(run, chunkFiles[k]), firstPos[k])) return f;
        // A chunk without a position cannot be placed among the others, so the plan stops here.
        if (firstPos[k] < 0) return fault("Chunk [" + chunkFiles[k] + "] has no sites");
    }
    order.resize(N);
    for (std::size_t k = 0; k < N; k++) order[k] = k;
    // Stable, so chunks that begin at the same position keep the order in which they were given.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return firstPos[a] < firstPos[b]; });
    return fault();
}

// Each chunk's overlaps in that order: from the later chunk's first
// position to the earlier chunk's last row.
fault readAllOverlaps(const program_run& run, const std::vector<std::string>& chunkFiles,
                      const std::vector<long long>& firstPos, const std::vector<std::size_t>& order,
                      site_window& window, std::vector<overlap_rows>& rows) {
    const std::size_t N = order.size();
    std::cout << "Reading the overlaps of the " << N << " chunks" << std::endl;
    rows.resize(N);
    // Must go in order, as each chunk's headEnd is known only once the one before is read. With
    // first positions 100, 400 and 700 and a first chunk that ends at 500, the second gives its
    // rows from 400 to 500 and those from 700 on.
    for (std::size_t j = 0; j < N; j++) {
        const long long headEnd = j > 0 ? rows[j - 1].lastPos : -1;
        const long long tailStart = j + 1 < N ? firstPos[order[j + 1]] : -1;
        if (fault f = readOverlaps(run, chunkFiles[order[j]], headEnd, tailStart, window, rows[j])) return f;
        // The last chunk's reading stops after its head overlap, so its lastPos is not the chunk's
        // end and is not told.
        std::cout << "  * part " << j + 1 << ": [" << chunkFiles[order[j]] << "] first=" << firstPos[order[j]]
                  << (j + 1 < N ? ", last=" + std::to_string(rows[j].lastPos) : std::string()) << std::endl;
    }
    // The overlaps were read for the neighbours the first lines gave; the
    // join orders the chunks by their first sites, as a whole run does. The
    // two orders differ only where a chunk's first line is not a site of
    // the run.
    for (std::size_t j = 1; j < N; j++)
        if (less_than_chunk()(rows[j].c.get(), rows[j - 1].c.get()))
            return fault("Chunk [" + rows[j].c->file + "] begins after chunk [" + rows[j - 1].c->file +
                         "] by its first line but before it by its first site: this run cannot be split; run it whole");
    return fault();
}

// Each chunk's part: the rows the ligation left it, as places in its file,
// and the stretch of the site VCF up to the line after its last site.
fault planParts(std::vector<overlap_rows>& rows, const std::vector<junction>& junctions, const site_window& window,
                bool covers, run_plan& plan) {
    const std::size_t N = rows.size();
    // Carried from part to part: where one part's sites end, the next one's begin, so the
    // stretches neither overlap nor leave a gap. Unknown at first, which means from the first data
    // line.
    line_place boundary;  // where the next part's sites begin
    for (std::size_t j = 0; j < N; j++) {
        overlap_rows& r = rows[j];
        const std::vector<int>& sites = r.c->rowSites;
        part_plan p;
        p.chunkFile = r.c->file;
        p.exchanged = r.c->exchanged;
        p.sitesBegin = boundary;
        // First row this part writes, by its number among the rows read. The first chunk has no
        // junction before it and starts at row 0.
        const int from = j > 0 ? junctions[j - 1].laterKeptFrom : 0;
        // The line after the last row given up, not the start of row from. With head rows 0 to 9
        // and from 10, row 10 is the first of the tail overlap, and its start would leave out all
        // the lines between the overlaps. from must be at least 1 here.
        if (j > 0) p.rowsBegin = r.ends[from - 1];
        if (j + 1 < N) {
            const junction& jn = junctions[j];
            // One past the last row this part writes. If the last rows have sites 40, 41 and 41
            // and the next part begins with site 41, the loop below takes end back by two, and the
            // next part alone writes site 41.
            int end = jn.earlierKeptEnd;
            // A site that both chunks hold twice goes to the later one, as a
            // later chunk replaces an earlier supplier.
            const int nextFirst =
                jn.laterKeptFrom < (int)rows[j + 1].c->rowSites.size() ? rows[j + 1].c->rowSites[jn.laterKeptFrom] : -1;
            while (end > jn.earlierFirstRow && nextFirst >= 0 && sites[end - 1] == nextFirst) end--;
            // When every row read is kept, rowsEnd stays unknown and the part runs to the end of
            // its file.
            if (end < (int)sites.size()) p.rowsEnd = r.starts[end];
            // No row left between what the two junctions took.
            p.empty = end < from || (end == from && j > 0 && end < (int)sites.size() &&
                                     r.ends[from - 1].offset == r.starts[end].offset &&
                                     r.ends[from - 1].line == r.starts[end].line);
            // An equal from and end do not alone make a part empty, since lines between the
            // overlaps were not read. If row 9 ends at offset 5000 and row 10 starts there,
            // nothing lies between; if row 10 starts at 9000, the lines from 5000 on are this
            // part's. An empty part leaves boundary as it is, so its stretch of sites is empty
            // too.
            if (!p.empty) {
                // The last row kept would then lie between the overlaps, among the lines not read.
                // sites[end - 1] would not be the part's last site, and its stretch of the site
                // VCF could not be ended there.
                if (end <= jn.earlierFirstRow)
                    return fault("Chunk [" + p.chunkFile + "] keeps no site of its overlap with [" + jn.later->file +
                                 "]: this run cannot be split; run it whole");
                // Without a site VCF a part's sites are its chunk's own.
                if (covers) boundary = window.after(sites[end - 1]);
            }
            p.sitesEnd = boundary;
        }
        // The last chunk's part keeps unknown ends, for its rows as for its sites, and so runs to
        // the end of both files.
        plan.parts.push_back(p);
    }
    return fault();
}

}  // namespace

// The steps depend on each other: the header gives the samples by which chunk lines are parsed,
// the first lines give the neighbours, and the overlaps give the rows that the junctions are
// decided on. Progress goes to standard output; the plan is returned, not written.
fault makePlan(program_run& run, const std::vector<std::string>& chunkFiles,
               const std::vector<std::string>& ownInputs, double maxDiscordance, bool report,
               const std::vector<std::string>& args, run_plan& plan) {
    plan = run_plan();
    plan.id = newPlanId();
    plan.program = run.kind.name;
    plan.arguments = args;
    std::vector<std::string> identified;
    if (!run.sitesFromChunks()) identified.push_back(run.siteFile);
    identified.insert(identified.end(), chunkFiles.begin(), chunkFiles.end());
    identified.insert(identified.end(), ownInputs.begin(), ownInputs.end());
    // Taken before the contents are read, so that an input changed while the plan is being made no
    // longer matches it when a part starts.
    if (fault f = identifyInputs(identified, plan)) return f;

    // Without a site VCF the overlaps' sites are the chunks' own, merged
    // once read; the window then covers nothing.
    const std::string& headerFile = run.sitesFromChunks() ? run.firstChunk : run.siteFile;
    std::cout << "Reading " << (run.sitesFromChunks() ? "chunk" : run.kind.siteWhat) << " header in [" << headerFile
              << "]" << std::endl;
    // An empty list for the window when the sites come from the chunks: run.sites is then left to
    // mergeChunkSites. It is declared before the window, which is given it by reference.
    site_list noSites;
    site_window window(headerFile, run.sitesFromChunks() ? "Chunk" : run.kind.siteWhat,
                       run.sitesFromChunks() ? noSites : run.sites, run.threads,
                       run.sitesFromChunks() ? site_vcf_checks() : run.kind.siteChecks);
    site_vcf header;
    if (fault f = window.open(header)) return f;
    // Set before a chunk is read, because the parsers and the row width depend on the run's
    // samples.
    run.samples = header.samples;
    run.contigs = header.contigs;
    std::cout << "  * #inds=" << run.samples.size() << std::endl;
    if (fault f = run.kind.checkChunkSamples(run, chunkFiles)) return f;

    std::vector<long long> firstPos;
    std::vector<std::size_t> order;
    if (fault f = orderByFirstLines(run, chunkFiles, firstPos, order)) return f;
    std::vector<overlap_rows> rows;
    if (fault f = readAllOverlaps(run, chunkFiles, firstPos, order, window, rows)) return f;

    // Borrowed pointers: rows owns the chunks and must last until planParts is done.
    std::vector<chunk*> chunks;
    for (overlap_rows& r : rows) chunks.push_back(r.c.get());
    // The join works on run.sites, so without a site VCF the sites are merged from the overlaps
    // first.
    if (run.sitesFromChunks())
        if (fault f = mergeChunkSites(chunks, run.sites)) return f;
    // planParts takes junctions[j] to lie between rows[j] and rows[j + 1]. That holds because
    // readAllOverlaps has refused chunks whose first sites would give another order.
    std::vector<junction> junctions;
    if (fault f = joinShown(chunks, run.sites, run.kind.differWord, report ? &plan.junctions : nullptr,
                            maxDiscordance, true, &junctions))
        return f;
    return planParts(rows, junctions, window, !run.sitesFromChunks(), plan);
}

// The program is compared first, then the options, then the inputs, so that a plan of the other
// program is told as such and not as a difference in options.
fault readPlanChecked(const std::string& planFile, const char* program, const std::vector<std::string>& args,
                      run_plan& plan) {
    if (fault f = readPlan(planFile, plan)) return f;
    if (plan.program != program)
        return fault("The plan [" + planFile + "] was made by " + plan.program + ", not " + program);
    if (fault f = checkPlanArguments(plan, args, planFile)) return f;
    return checkInputs(plan);
}

// Tests only the upper end of part; the caller must give a number of at least 1, as readPart takes
// parts[part - 1].
fault openPart(const std::string& planFile, const char* program, const std::vector<std::string>& args, int part,
               run_plan& plan) {
    if (fault f = readPlanChecked(planFile, program, args, plan)) return f;
    if (part > (int)plan.parts.size())
        return fault("Invalid --part value [" + std::to_string(part) + "]: the plan [" + planFile + "] has " +
                     std::to_string(plan.parts.size()) + " parts");
    // Done once the plan is accepted and before an output is written. A receipt left by an earlier
    // attempt would otherwise stand beside outputs that this attempt has only half replaced.
    startPart(planFile, part);
    return fault();
}

// The result is not looked at: on a part's first run there is no receipt to remove.
void startPart(const std::string& planFile, int part) { ::unlink(receiptName(planFile, part).c_str()); }

namespace {

// The chunk of a part: its stretch of rows, or none for an empty part.
fault readPartChunk(const program_run& run, const part_plan& p, chunk*& out) {
    const int samples = (int)run.samples.size();
    // An empty part still gets a chunk, without rows but with the width of two haplotypes a
    // sample, so readPart goes on with it as with another.
    if (p.empty) {
        out = new chunk(samples, p.chunkFile.c_str());
        out->memoryRows.setWidth(2 * samples);
        return fault();
    }
    std::unique_ptr<chunk_line_parser> parser = run.kind.chunkParser(run, p.chunkFile);
    std::atomic<bool> cancel{false};
    chunk_lines lines;
    // An unknown place means from the first data line, or to the end of the file, as the plan left
    // it for the outer parts.
    lines.begin = p.rowsBegin;
    lines.end = p.rowsEnd;
    chunk_reading r = readChunkFile(p.chunkFile, samples, *parser, cancel, &lines, &run.threads);
    if (r.failed) return r.failed;
    // Ownership passes to the caller; readPart hands the chunk to run.chunks.
    out = r.c.release();
    return fault();
}

// The part's rows mapped to its sites, each site to its one row: the plan
// gave the part the rows of one stretch of sites, which must come in site
// order (a whole run does not need it).
fault mapPartRows(program_run& run, chunk& c) {
    // rowSites is used only between loadMapping and dropMapping.
    if (fault f = c.loadMapping()) return f;
    for (std::size_t r = 0; r < c.rowSites.size(); r++) {
        // Equal neighbours are allowed: with sites 5, 5 and 7, row 1 is the last one set for site
        // 5.
        if (r > 0 && c.rowSites[r] < c.rowSites[r - 1])
            return fault("Chunk [" + c.file + "]: the site at position " + std::to_string(run.sites.pos(c.rowSites[r])) +
                         " comes before that of an earlier line: a split run needs a chunk's lines in the order of [" +
                         run.siteFile + "]");
        // The chunk number is 0 because a part holds a single chunk, whatever its place in the
        // plan.
        run.sites.setSupplier(c.rowSites[r], 0, (int)r);
    }
    c.dropMapping();
    return fault();
}

}  // namespace

// Fills run as reading the sites, reading the chunks and joining them do in a whole run, but for
// one part: nothing is decided here, as the orientations and the stretches come from the plan.
// part counts from 1.
fault readPart(program_run& run, const std::vector<std::string>& chunkFiles, const run_plan& plan, int part) {
    const part_plan& p = plan.parts[part - 1];
    if (run.sitesFromChunks()) {
        if (fault f = run.readFirstChunkHeader()) return f;
    } else {
        std::cout << "Reading " << run.kind.siteWhat << " in [" << run.siteFile << "] for part " << part << " of "
                  << plan.parts.size() << std::endl;
        site_vcf header;
        // Limits the reading to the part's own stretch of the site VCF, so run.sites numbers its
        // sites from the start of that stretch and not from that of the file.
        site_vcf_range range;
        range.begin = p.sitesBegin;
        range.end = p.sitesEnd;
        if (fault f = readSiteVcf(run.siteFile, run.kind.siteWhat, run.sites, header, run.threads, site_vcf_steps(),
                                  run.kind.siteChecks, &range))
            return f;
        run.samples = header.samples;
        run.contigs = header.contigs;
        std::cout << "  * #inds=" << run.samples.size() << "\n  * #sites=" << run.sites.size() << std::endl;
    }
    // exchanged goes by sample column. With another number of samples the orientations would fall
    // on the wrong ones or run out.
    if (p.exchanged.size() != run.samples.size())
        return fault("The plan has " + std::to_string(p.exchanged.size()) + " samples, [" + (run.sitesFromChunks() ? run.firstChunk : run.siteFile) + "] " +
                     std::to_string(run.samples.size()) + ": make the plan again");
    if (std::find(chunkFiles.begin(), chunkFiles.end(), p.chunkFile) == chunkFiles.end())
        return fault("Chunk [" + p.chunkFile + "] of the plan is not among the chunks given");
    if (fault f = run.kind.checkChunkSamples(run, {p.chunkFile})) return f;

    std::cout << "Reading chunk [" << p.chunkFile << "]" << std::endl;
    chunk* c = nullptr;
    if (fault f = readPartChunk(run, p, c)) return f;
    // Handed over at once: run owns its chunks, so the faults that can follow do not leak this
    // one.
    run.chunks.push_back(c);
    // The plan's decision for each sample takes the place of a join in this run.
    c->exchanged = p.exchanged;
    if (run.sitesFromChunks()) {
        // Must come before mapPartRows, which sets the suppliers in run.sites.
        if (fault f = mergeChunkSites(run.chunks, run.sites)) return f;
        std::cout << "  * #sites=" << run.sites.size() << std::endl;
    }
    if (fault f = mapPartRows(run, *c)) return f;
    std::cout << "  * #rows=" << c->rowCount() << std::endl;
    // Comes after mapPartRows, which decides which sites of the stretch have a supplier.
    std::cout << unsuppliedLines(run.sites, false) << std::flush;

    // From here on the writers treat the run as a part: no sample file, and stretches that begin
    // at the plan's places.
    run.part.is = true;
    run.part.sitesBegin = p.sitesBegin;
    run.part.rowsBegin = p.rowsBegin;
    run.part.rowsEnd = p.rowsEnd;
    for (const part_plan& q : plan.parts) run.part.planChunks.push_back(q.chunkFile);
    return fault();
}

// Opens the window for the header and asks it for no sites; the local list is there because the
// window needs one.
fault siteVcfSamples(const std::string& file, const futils::worker_threads& threads,
                     std::vector<std::string>& samples) {
    site_list sites;
    site_window window(file, "Site VCF", sites, threads);
    site_vcf header;
    if (fault f = window.open(header)) return f;
    samples = header.samples;
    return fault();
}

// An empty vcf or bgen adds nothing. The VCF's index is added only where vcfIndexName gives one,
// while a BGEN file always brings its ".bgi".
std::vector<std::string> withIndexes(const std::vector<std::string>& textFiles, const std::string& vcf,
                                     const std::string& bgen) {
    std::vector<std::string> files = textFiles;
    if (!vcf.empty()) {
        files.push_back(vcf);
        const std::string index = futils::vcfIndexName(vcf);
        if (!index.empty()) files.push_back(index);
    }
    if (!bgen.empty()) {
        files.push_back(bgen);
        files.push_back(bgen + ".bgi");
    }
    return files;
}

// all holds the names of the run's files, parted those outputs that each part writes under its own
// suffix. Part names are gathered in the first loop, so that the receipts are compared with every
// name.
fault checkPlanNames(const std::string& planFile, const std::vector<std::string>& all,
                     const std::vector<std::string>& parted, int parts) {
    std::vector<std::string> named = all;
    named.push_back(planFile);
    for (int k = 1; k <= parts; k++)
        for (const std::string& out : parted) {
            const std::string file = out + partSuffix(k);
            // For instance, a plan called "x.part1" beside an output "x" would be overwritten by
            // part 1.
            if (cli::sameOutput(planFile, file))
                return fault("The plan [" + planFile + "] has the name of part " + std::to_string(k) + "'s output [" +
                             file + "]: give the plan another name");
            named.push_back(file);
        }
    // A plan that has the name of an output "x" is found here: its receipt "x.part1" is also the
    // name of part 1's output.
    for (int k = 1; k <= parts; k++) {
        const std::string receipt = receiptName(planFile, k);
        for (const std::string& other : named)
            if (cli::sameOutput(receipt, other))
                return fault("The receipt [" + receipt + "] of part " + std::to_string(k) + " would have the name of [" +
                             other + "], a file of the run: give the plan another name");
    }
    return fault();
}

fault finishPart(const std::string& planFile, const run_plan& plan, int part,
                 const std::vector<std::string>& finalNames, long sliceSites, long written, long others) {
    // Gives the outputs their names with the part's suffix. The sizes and digests below are taken
    // from the files under those names, so this must come first.
    if (fault f = finishOutputs(partSuffix(part))) return f;
    part_receipt r;
    r.planId = plan.id;
    r.planCheck = plan.check;
    r.part = part;
    r.sites = sliceSites;
    r.written = written;
    r.others = others;
    // These names must be the ones the join passes to checkReceipts, which looks up each of them
    // in the receipt.
    for (const std::string& name : finalNames) {
        struct stat st;
        part_output o;
        o.file = name + partSuffix(part);
        if (::stat(o.file.c_str(), &st) != 0) return fault("Cannot write file [" + o.file + "]");
        o.size = (long long)st.st_size;
        if (fault f = digest::ofFile(o.file, o.check)) return f;
        r.outputs.push_back(o);
    }
    ofile out;
    if (fault f = out.open(receiptName(planFile, part))) return f;
    out << receiptText(r);
    if (fault f = out.close()) return f;
    // Gives the receipt its name, as the last step. After an earlier fault there is none, since
    // startPart removed the old one, and the join asks for the part to be run again.
    return finishOutputs();
}

fault checkReceipts(const std::string& planFile, const run_plan& plan, const std::vector<std::string>& finalNames,
                    const futils::worker_threads& threads, std::vector<part_receipt>& receipts) {
    receipts.clear();
    auto again = [&](int k) { return ": run it (--plan " + planFile + " --part " + std::to_string(k) + ")"; };
    // Every receipt and the sizes first, which tell a missing or cut-short
    // part at once; then the contents, read whole.
    for (int k = 1; k <= (int)plan.parts.size(); k++) {
        const std::string name = receiptName(planFile, k);
        struct stat st;
        if (::stat(name.c_str(), &st) != 0)
            return fault("Part " + std::to_string(k) + " of the plan [" + planFile + "] is missing (no [" + name + "])" +
                         again(k) + " first");
        part_receipt r;
        if (fault f = readReceipt(name, r))
            return fault("Part " + std::to_string(k) + " of the plan [" + planFile + "] is incomplete ([" + name + "] " +
                         f.message + ")" + again(k) + " first");
        // The id alone would accept a part made with an edited copy of the plan; the content check
        // tells the two apart. The part number finds a receipt copied to another part's name.
        if (r.planId != plan.id || r.planCheck != plan.check || r.part != k)
            return fault("Part " + std::to_string(k) + " [" + name + "] belongs to another plan than [" + planFile + "]" +
                         again(k) + " again");
        // An output must be in the receipt, exist and have the size written there. This costs one
        // stat a file, before the digests read whole files.
        for (const std::string& out : finalNames) {
            const std::string file = out + partSuffix(k);
            auto o = std::find_if(r.outputs.begin(), r.outputs.end(), [&](const part_output& w) { return w.file == file; });
            if (o == r.outputs.end() || ::stat(file.c_str(), &st) != 0 || st.st_size != o->size)
                return fault("Part " + std::to_string(k) + " output [" + file +
                             "] is missing or not the one its part wrote" + again(k) + " again");
        }
        // Added in part order, so receipts[k - 1] is that of part k.
        receipts.push_back(r);
    }
    // The files are read on as many threads as the run has, the first
    // fault in the parts' order told.
    std::vector<std::pair<const part_receipt*, const part_output*>> files;
    // The pointers go into receipts and their outputs, which must not change until the threads are
    // done.
    for (const part_receipt& r : receipts)
        for (const part_output& o : r.outputs) files.push_back({&r, &o});
    std::vector<fault> faults(files.size());
    // Hands each index to one thread. A thread writes only faults[i] of its own index, and the
    // vector has its full size beforehand, so no lock is needed.
    std::atomic<std::size_t> next{0};
    auto check = [&] {
        for (std::size_t i; (i = next++) < files.size();) {
            const part_receipt& r = *files[i].first;
            const part_output& o = *files[i].second;
            std::string now;
            // The assignment is meant: a file that cannot be read leaves its fault in place and
            // its digest is not compared.
            if ((faults[i] = digest::ofFile(o.file, now))) continue;
            if (now != o.check)
                faults[i] = fault("Part " + std::to_string(r.part) + " output [" + o.file +
                                  "] has been changed since its part wrote it (its content check differs)" +
                                  again(r.part) + " again");
        }
    };
    std::vector<std::thread> pool;
    // Starts at 1 because the calling thread checks files as well; with one thread the pool stays
    // empty.
    for (int t = 1; t < threads.count(); t++) pool.emplace_back(check);
    check();
    for (std::thread& t : pool) t.join();
    // Looked at only after every thread has ended, so the fault told does not depend on which
    // thread was faster.
    for (fault& f : faults)
        if (f) return f;
    return fault();
}

// Parts are joined in the plan's order, which is the order of the site stretches. The results do
// not have their final names until finishJoin.
fault joinOutputParts(const run_plan& plan, const std::vector<std::string>& textFiles, const std::string& vcf,
                      const std::vector<std::string>& provenance, const std::string& bgen) {
    auto parts = [&](const std::string& name) {
        std::vector<std::string> files;
        for (std::size_t k = 1; k <= plan.parts.size(); k++) files.push_back(name + partSuffix((int)k));
        return files;
    };
    for (const std::string& text : textFiles) {
        std::cout << "Joining the parts of [" << text << "]" << std::endl;
        if (fault f = joinTextParts(text, parts(text))) return f;
    }
    if (!vcf.empty()) {
        std::cout << "Joining the parts of [" << vcf << "]" << std::endl;
        const std::string index = futils::vcfIndexName(vcf);
        // Without an index for this VCF the list of index parts is empty.
        if (fault f = joinVcfParts(vcf, parts(vcf), index.empty() ? std::vector<std::string>() : parts(index),
                                   provenance))
            return f;
    }
    if (!bgen.empty()) {
        std::cout << "Joining the parts of [" << bgen << "]" << std::endl;
        if (fault f = joinBgenParts(bgen, parts(bgen), parts(bgen + ".bgi"))) return f;
    }
    return fault();
}

fault finishJoin(const std::string& planFile, const run_plan& plan, const std::vector<part_receipt>& receipts,
                 const std::vector<std::string>& finalNames, bool vcf) {
    // The joined files get their names before a part is deleted. A fault here leaves the parts and
    // receipts, and the join can be run again.
    if (fault f = finishOutputs()) return f;
    for (int k = 1; k <= (int)plan.parts.size(); k++) {
        // What cannot be deleted is left without a fault, as the joined outputs are complete by
        // now. The plan file itself stays.
        for (const std::string& name : finalNames) ::unlink((name + partSuffix(k)).c_str());
        ::unlink(receiptName(planFile, k).c_str());
    }
    // The totals come from the receipts, since the join does not count sites itself. Each stretch
    // belongs to one part, so the sums count no site twice.
    long sites = 0, written = 0, others = 0;
    for (const part_receipt& r : receipts) sites += r.sites, written += r.written, others += r.others;
    std::vector<const std::vector<bool>*> exchanged;
    for (const part_plan& p : plan.parts) exchanged.push_back(&p.exchanged);
    // Sites that the parts went through but did not write are the ones told as uncovered.
    uncoveredWarning(sites - written, sites);
    // Neighbouring parts meet in one junction, so 4 parts have 3.
    std::cerr << runSummary(sites, written, (long)plan.parts.size() - 1, exchangedSampleCount(exchanged))
              << otherRecordsNote(others, vcf) << std::endl;
    return fault();
}
