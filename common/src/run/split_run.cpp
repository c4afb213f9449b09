#include "run/split_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <iostream>

#include "io/input_index.h"
#include "io/line_reader.h"
#include "join/ligation.h"
#include "join/ordering.h"
#include "run/command_line.h"
#include "run/join_run.h"
#include "run/messages.h"
#include "run/outputs.h"
#include "write/junction_report.h"
#include "write/part_join.h"

namespace {

std::string partSuffix(int part) { return ".part" + std::to_string(part); }

// The first data line of a chunk file: its position, -1 when it has none.
long long firstPosition(const std::string& file, const chunk_line_parser& parser) {
    line_reader in;
    if (fault f = in.open(file)) msg::fail(f);
    std::string line;
    while (in.next(line)) {
        if (!line.empty() && line[0] == '#') continue;
        const long long pos = parser.position(line);
        if (pos >= 0) return pos;
    }
    if (fault f = in.end()) msg::fail(f);
    return -1;
}

// A chunk as the plan reads it: only the rows of its overlaps, each with
// the places of its line and of the line after it.
struct overlap_rows {
    std::unique_ptr<chunk> c;
    std::vector<line_place> starts, ends;
    long long lastPos = -1;
};

// The chromosome of a data line: its first field, up to a tab or a space.
std::string chromosomeOf(const std::string& line) {
    const std::size_t e = line.find_first_of("\t ");
    return line.substr(0, e);
}

// Reads the rows of chunk file that the plan needs: the first, those at
// positions up to headEnd (the overlap with the chunk before; -1: none)
// and those from tailStart on (the overlap with the chunk after; -1: none),
// the sites of the latter read into the window as they come.
overlap_rows readOverlaps(const split_inputs& in, std::size_t k, long long headEnd, long long tailStart,
                          site_window& window) {
    const std::string& file = in.chunkFiles[k];
    std::unique_ptr<chunk_line_parser> parser = in.makeParser(k);
    overlap_rows out;
    const int samples = (int)in.samples->size();
    out.c.reset(new chunk(samples, file.c_str()));
    chunk& c = *out.c;
    c.memoryRows.setWidth(2 * samples);
    line_reader reader;
    if (fault f = reader.open(file, in.threads)) msg::fail(f);
    std::string line;
    bool first = true, sought = false;
    while (true) {
        const line_place at = reader.place();
        if (!reader.next(line)) break;
        const bool header = !line.empty() && line[0] == '#';
        long long pos = -1;
        if (!header) {
            pos = parser->position(line);
            const bool tail = tailStart >= 0 && pos >= tailStart;
            if (!first && !tail && pos > headEnd) {
                if (tailStart < 0) break;  // nothing the plan needs further on
                // Between the overlaps: passed over, through the index
                // where the file has one.
                if (!sought && at.offset >= 0) {
                    sought = true;
                    const std::int64_t offset = indexedOffset(file, chromosomeOf(line), tailStart);
                    if (offset > at.offset) {
                        line_place to;
                        to.offset = offset;
                        if (fault f = reader.seek(to)) msg::fail(f);
                    }
                }
                continue;
            }
            if (fault f = tail ? window.cover(tailStart, pos) : window.cover(pos, pos)) msg::fail(f);
        }
        bitrows::word* row = c.memoryRows.push();
        parsed_line parsed = parser->parse(line, reader.number(), row);
        if (parsed.failed) msg::fail(parsed.failed);
        if (parsed.site == chunk_line_parser::kNoRow) {
            c.memoryRows.pop();
            continue;
        }
        first = false;
        c.rowSites.push_back(parsed.site);
        out.starts.push_back(at);
        out.ends.push_back(reader.place());
        out.lastPos = pos;
        if (fault f = c.spillIfFull()) msg::fail(f);
    }
    if (fault f = reader.end()) msg::fail(f);
    if (fault f = parser->finish()) msg::fail(f);
    if (c.rowSites.empty()) msg::fail("Chunk [" + file + "] has no sites");
    if (fault f = c.spill()) msg::fail(f);
    // Every chunk's overlaps are held until the ligation: only in the
    // temporary storage, not in memory rows kept for more.
    c.memoryRows.clear();
    return out;
}

}  // namespace

run_plan makePlan(const split_inputs& in, double maxDiscordance, bool report, const std::vector<std::string>& args) {
    run_plan plan;
    plan.id = newPlanId();
    plan.program = in.program;
    plan.arguments = args;
    std::vector<std::string> identified = {in.siteFile};
    identified.insert(identified.end(), in.chunkFiles.begin(), in.chunkFiles.end());
    identified.insert(identified.end(), in.otherInputs.begin(), in.otherInputs.end());
    for (const std::string& file : identified) {
        input_identity id;
        if (fault f = identify(file, id)) msg::fail(f);
        plan.inputs.push_back(id);
    }

    std::cout << "Reading " << in.siteWhat << " header in [" << in.siteFile << "]" << std::endl;
    site_window window(in.siteFile, in.siteWhat, *in.sites, *in.threads, in.siteChecks);
    site_vcf header;
    if (fault f = window.open(header)) msg::fail(f);
    *in.samples = header.samples;
    *in.contigs = header.contigs;
    std::cout << "  * #inds=" << in.samples->size() << std::endl;
    if (in.checkSamples)
        if (fault f = in.checkSamples(in.chunkFiles)) msg::fail(f);

    // The chunks in the order of their first positions, from their first
    // lines alone; each overlap is then read from the later chunk's first
    // position to the earlier chunk's last row.
    const std::size_t N = in.chunkFiles.size();
    std::vector<long long> firstPos(N);
    for (std::size_t k = 0; k < N; k++) {
        firstPos[k] = firstPosition(in.chunkFiles[k], *in.makeParser(k));
        if (firstPos[k] < 0) msg::fail("Chunk [" + in.chunkFiles[k] + "] has no sites");
    }
    std::vector<std::size_t> order(N);
    for (std::size_t k = 0; k < N; k++) order[k] = k;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return firstPos[a] < firstPos[b]; });

    std::cout << "Reading the overlaps of the " << N << " chunks" << std::endl;
    std::vector<overlap_rows> rows(N);
    for (std::size_t j = 0; j < N; j++) {
        const long long headEnd = j > 0 ? rows[j - 1].lastPos : -1;
        const long long tailStart = j + 1 < N ? firstPos[order[j + 1]] : -1;
        rows[j] = readOverlaps(in, order[j], headEnd, tailStart, window);
        std::cout << "  * part " << j + 1 << ": [" << in.chunkFiles[order[j]] << "] first=" << firstPos[order[j]]
                  << (j + 1 < N ? ", last=" + std::to_string(rows[j].lastPos) : std::string()) << std::endl;
    }

    std::cout << "Sorting the " << N << " chunks of data" << std::endl;
    std::vector<junction> junctions(N > 0 ? N - 1 : 0);
    for (std::size_t j = 1; j < N; j++) {
        chunk& earlier = *rows[j - 1].c;
        chunk& later = *rows[j].c;
        std::cout << "Assembling [" << earlier.file << "] with [" << later.file << "]" << std::endl;
        junction& jn = junctions[j - 1];
        if (fault f = ligate(earlier, later, in.differWord, jn)) msg::fail(f);
        std::cout << "  * overlap=" << jn.overlap << " (positions " << in.sites->pos(jn.firstSite) << " to "
                  << in.sites->pos(jn.lastSite) << ")\n  * prev chunk end = position " << in.sites->pos(jn.earlierEnd)
                  << "\n  * curr chunk beg = position "
                  << (jn.laterBegin >= 0 ? std::to_string(in.sites->pos(jn.laterBegin)) : std::string("none"))
                  << "\n  * #switches=" << jn.switched << " out of " << jn.samples() << " possible" << std::endl;
        if (report) plan.junctions.push_back(summarize(jn, *in.sites));
        checkJunction(jn, maxDiscordance);
    }

    // Each chunk's part: the rows the ligation left it, as places in its
    // file, and the stretch of the site VCF up to the line after its last
    // site.
    line_place boundary;  // where the next part's sites begin
    for (std::size_t j = 0; j < N; j++) {
        overlap_rows& r = rows[j];
        const std::vector<int>& sites = r.c->rowSites;
        part_plan p;
        p.chunkFile = r.c->file;
        p.opposite = r.c->opposite;
        p.sitesBegin = boundary;
        const int from = j > 0 ? junctions[j - 1].laterKeptFrom : 0;
        if (j > 0) p.rowsBegin = r.ends[from - 1];
        if (j + 1 < N) {
            const junction& jn = junctions[j];
            int end = jn.earlierKeptEnd;
            // A site that both chunks hold twice goes to the later one, as a
            // later chunk replaces an earlier supplier.
            const int nextFirst =
                jn.laterKeptFrom < (int)rows[j + 1].c->rowSites.size() ? rows[j + 1].c->rowSites[jn.laterKeptFrom] : -1;
            while (end > jn.earlierFirstRow && nextFirst >= 0 && sites[end - 1] == nextFirst) end--;
            if (end < (int)sites.size()) p.rowsEnd = r.starts[end];
            // No row left between what the two junctions took.
            p.empty = end < from || (end == from && j > 0 && end < (int)sites.size() &&
                                     r.ends[from - 1].offset == r.starts[end].offset &&
                                     r.ends[from - 1].line == r.starts[end].line);
            if (!p.empty) {
                if (end <= jn.earlierFirstRow)
                    msg::fail("Chunk [" + p.chunkFile + "] keeps no site of its overlap with [" + jn.later->file +
                              "]: this run cannot be split; run it whole");
                boundary = window.after(sites[end - 1]);
            }
            p.sitesEnd = boundary;
        }
        plan.parts.push_back(p);
    }
    return plan;
}

run_plan readPlanChecked(const std::string& planFile, const char* program, const std::vector<std::string>& args) {
    run_plan plan;
    if (fault f = readPlan(planFile, plan)) msg::fail(f);
    if (plan.program != program)
        msg::fail("The plan [" + planFile + "] was made by " + plan.program + ", not " + program);
    if (fault f = checkArguments(plan, args, planFile)) msg::fail(f);
    if (fault f = checkInputs(plan)) msg::fail(f);
    return plan;
}

chunk* readPart(const split_inputs& in, const run_plan& plan, int part) {
    const part_plan& p = plan.parts[part - 1];
    std::cout << "Reading " << in.siteWhat << " in [" << in.siteFile << "] for part " << part << " of "
              << plan.parts.size() << std::endl;
    site_vcf header;
    site_vcf_range range;
    range.begin = p.sitesBegin;
    range.end = p.sitesEnd;
    if (fault f = readSiteVcf(in.siteFile, in.siteWhat, *in.sites, header, *in.threads, site_vcf_steps(), in.siteChecks,
                              &range))
        msg::fail(f);
    *in.samples = header.samples;
    *in.contigs = header.contigs;
    std::cout << "  * #inds=" << in.samples->size() << "\n  * #sites=" << in.sites->size() << std::endl;
    const int samples = (int)in.samples->size();
    if (p.opposite.size() != (std::size_t)samples)
        msg::fail("The plan has " + std::to_string(p.opposite.size()) + " samples, [" + in.siteFile + "] " +
                  std::to_string(samples) + ": make the plan again");

    std::size_t k = 0;
    while (k < in.chunkFiles.size() && in.chunkFiles[k] != p.chunkFile) k++;
    if (k == in.chunkFiles.size()) msg::fail("Chunk [" + p.chunkFile + "] of the plan is not among the chunks given");
    if (in.checkSamples)
        if (fault f = in.checkSamples({p.chunkFile})) msg::fail(f);
    std::cout << "Reading chunk [" << p.chunkFile << "]" << std::endl;
    chunk* c = nullptr;
    if (p.empty) {
        c = new chunk(samples, p.chunkFile.c_str());
        c->memoryRows.setWidth(2 * samples);
    } else {
        std::unique_ptr<chunk_line_parser> parser = in.makeParser(k);
        std::atomic<bool> cancel{false};
        chunk_lines lines;
        lines.begin = p.rowsBegin;
        lines.end = p.rowsEnd;
        chunk_reading r = readChunkFile(p.chunkFile, samples, *parser, cancel, &lines, in.threads);
        if (r.failed) msg::fail(r.failed);
        c = r.c.release();
    }
    c->opposite = p.opposite;
    if (fault f = c->loadMapping()) msg::fail(f);
    // The plan gave this part the rows of one stretch of sites: they must
    // come in site order, which a whole run does not need.
    for (std::size_t r = 0; r < c->rowSites.size(); r++) {
        if (r > 0 && c->rowSites[r] < c->rowSites[r - 1])
            msg::fail("Chunk [" + p.chunkFile + "]: the site at position " + std::to_string(in.sites->pos(c->rowSites[r])) +
                      " comes before that of an earlier line: a split run needs a chunk's lines in the order of [" +
                      in.siteFile + "]");
        in.sites->setSupplier(c->rowSites[r], 0, (int)r);
    }
    c->dropMapping();
    std::cout << "  * #rows=" << c->rowCount() << std::endl;
    // As a whole run tells them, by position: the part does not know the
    // sites' numbers in the whole file.
    for (const std::pair<int, int>& gap : unsuppliedSites(*in.sites))
        for (int s = gap.first; s < gap.second; s++)
            std::cout << "Site with pos=" << in.sites->pos(s) << " is unmapped\n";
    std::cout << std::flush;
    return c;
}

void runPlanStep(const split_inputs& in, const std::string& planFile, double maxDiscordance, bool report,
                 const std::vector<std::string>& args, const std::vector<std::string>& outputs) {
    // The parts' receipts are named after the plan: it cannot be an output.
    std::vector<std::string> named = outputs;
    named.push_back(planFile);
    cli::checkOutputNames(named);
    std::vector<std::string> inputs = in.chunkFiles;
    inputs.push_back(in.siteFile);
    inputs.insert(inputs.end(), in.otherInputs.begin(), in.otherInputs.end());
    cli::checkOutputs({planFile}, inputs);
    const run_plan plan = makePlan(in, maxDiscordance, report, args);
    std::cout << "Writing the plan of " << plan.parts.size() << " parts in [" << planFile << "]" << std::endl;
    if (fault f = writePlan(planFile, plan)) msg::fail(f);
    finishOutputs();
}

run_plan openPart(const std::string& planFile, const char* program, const std::vector<std::string>& args, int part) {
    run_plan plan = readPlanChecked(planFile, program, args);
    if (part > (int)plan.parts.size())
        msg::fail("Invalid --part value [" + std::to_string(part) + "]: the plan [" + planFile + "] has " +
                  std::to_string(plan.parts.size()) + " parts");
    startPart(planFile, part);
    return plan;
}

void startPart(const std::string& planFile, int part) { ::unlink(receiptName(planFile, part).c_str()); }

std::vector<std::string> siteVcfSamples(const std::string& file, const futils::worker_threads& threads) {
    site_list sites;
    site_window window(file, "Site VCF", sites, threads);
    site_vcf header;
    if (fault f = window.open(header)) msg::fail(f);
    return header.samples;
}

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

void finishPart(const std::string& planFile, const run_plan& plan, int part, const std::vector<std::string>& finalNames,
                long sliceSites, long written) {
    finishOutputs(partSuffix(part));
    part_receipt r;
    r.planId = plan.id;
    r.part = part;
    r.sites = sliceSites;
    r.written = written;
    for (const std::string& name : finalNames) {
        struct stat st;
        const std::string file = name + partSuffix(part);
        if (::stat(file.c_str(), &st) != 0) msg::fail("Cannot write file [" + file + "]");
        r.outputs.push_back({file, (long long)st.st_size});
    }
    ofile out;
    if (fault f = out.open(receiptName(planFile, part))) msg::fail(f);
    out << receiptText(r);
    if (fault f = out.close()) msg::fail(f);
    finishOutputs();
}

std::vector<part_receipt> checkParts(const std::string& planFile, const run_plan& plan,
                                     const std::vector<std::string>& finalNames) {
    std::vector<part_receipt> receipts;
    for (int k = 1; k <= (int)plan.parts.size(); k++) {
        const std::string name = receiptName(planFile, k);
        const std::string step = ": run it (--plan " + planFile + " --part " + std::to_string(k) + ")";
        struct stat st;
        if (::stat(name.c_str(), &st) != 0)
            msg::fail("Part " + std::to_string(k) + " of the plan [" + planFile + "] is missing (no [" + name + "])" +
                      step + " first");
        part_receipt r;
        if (fault f = readReceipt(name, r))
            msg::fail("Part " + std::to_string(k) + " of the plan [" + planFile + "] is incomplete ([" + name + "] " +
                      f.message + ")" + step + " first");
        if (r.planId != plan.id || r.part != k)
            msg::fail("Part " + std::to_string(k) + " [" + name + "] belongs to another plan than [" + planFile + "]" +
                      step + " again");
        for (const std::string& out : finalNames) {
            const std::string file = out + partSuffix(k);
            struct stat st;
            bool found = false;
            for (const auto& o : r.outputs) found |= o.first == file && ::stat(file.c_str(), &st) == 0 && st.st_size == o.second;
            if (!found)
                msg::fail("Part " + std::to_string(k) + " output [" + file + "] is missing or not the one its part wrote" +
                          step + " again");
        }
        receipts.push_back(r);
    }
    return receipts;
}

void joinOutputParts(const run_plan& plan, const std::vector<std::string>& textFiles, const std::string& vcf,
                     const std::vector<std::string>& provenance, const std::string& bgen) {
    auto parts = [&](const std::string& name) {
        std::vector<std::string> files;
        for (std::size_t k = 1; k <= plan.parts.size(); k++) files.push_back(name + partSuffix((int)k));
        return files;
    };
    for (const std::string& text : textFiles) {
        std::cout << "Joining the parts of [" << text << "]" << std::endl;
        if (fault f = joinTextParts(text, parts(text))) msg::fail(f);
    }
    if (!vcf.empty()) {
        std::cout << "Joining the parts of [" << vcf << "]" << std::endl;
        const std::string index = futils::vcfIndexName(vcf);
        if (fault f = joinVcfParts(vcf, parts(vcf), index.empty() ? std::vector<std::string>() : parts(index),
                                   provenance))
            msg::fail(f);
    }
    if (!bgen.empty()) {
        std::cout << "Joining the parts of [" << bgen << "]" << std::endl;
        if (fault f = joinBgenParts(bgen, parts(bgen), parts(bgen + ".bgi"))) msg::fail(f);
    }
}

void finishJoin(const std::string& planFile, const run_plan& plan, const std::vector<part_receipt>& receipts,
                const std::vector<std::string>& finalNames) {
    finishOutputs();
    for (int k = 1; k <= (int)plan.parts.size(); k++) {
        for (const std::string& name : finalNames) ::unlink((name + partSuffix(k)).c_str());
        ::unlink(receiptName(planFile, k).c_str());
    }
    long sites = 0, written = 0;
    for (const part_receipt& r : receipts) sites += r.sites, written += r.written;
    std::vector<bool> switched;
    for (const part_plan& p : plan.parts) {
        switched.resize(std::max(switched.size(), p.opposite.size()));
        for (std::size_t i = 0; i < p.opposite.size(); i++)
            if (p.opposite[i]) switched[i] = true;
    }
    const long samples = (long)std::count(switched.begin(), switched.end(), true);
    if (sites > written)
        std::cerr << "Warning: " << sites - written << " of " << sites
                  << " sites are covered by no chunk and left out of the outputs" << std::endl;
    std::cerr << runSummary(sites, written, (long)plan.parts.size() - 1, samples) << std::endl;
}
