#ifndef CHUNK_CHUNK_H
#define CHUNK_CHUNK_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Haplotype rows of one chunk, packed: every row holds the same number of
// bits and all rows live in one allocation, so a chunk of L rows and N
// samples costs about L * 2N bits.
class bitrows {
public:
    typedef std::uint64_t word;

    explicit bitrows(int nbits = 0);
    // Sets the row width; only while there are no rows.
    void setWidth(int nbits);
    int width() const { return nbits_; }
    int wordsPerRow() const { return wpr_; }
    std::size_t size() const { return rows_; }
    bool empty() const { return rows_ == 0; }

    // Appends a row of clear bits and returns its words.
    word* push();
    // Gives back the spare capacity left by the growth of the rows.
    void shrink();

    // Through data(), not [], so that rows of no bits (a run without
    // samples) do not index an empty vector.
    const word* row(std::size_t r) const { return bits_.data() + r * wpr_; }
    word* row(std::size_t r) { return bits_.data() + r * wpr_; }
    bool get(std::size_t r, int b) const { return (row(r)[b >> 6] >> (b & 63)) & 1; }
    void set(std::size_t r, int b) { row(r)[b >> 6] |= word(1) << (b & 63); }

private:
    int nbits_ = 0;
    int wpr_ = 0;
    std::size_t rows_ = 0;
    std::vector<word> bits_;
};

// One chunk file in memory: for each row the site index it stands for, the
// samples' two alleles (bit 2i first haplotype, 2i+1 second of sample i),
// and one switch bit per sample decided by the ligation.
class chunk {
public:
    std::string id;
    std::vector<int> mappingS;
    bitrows H;
    std::vector<bool> switches;

    // The word that the overlap-size fault uses; each program sets its own.
    static const char* overlapWord;

    explicit chunk(const char* id);
    chunk(int n, const char* id);
    ~chunk();

    // Ligation to the predecessor pc: splits the overlap and decides this
    // chunk's switch bits. Ends the run when the two do not overlap.
    void assemble(chunk* pc);
};

// Orders chunks by the site index of their first row.
struct less_than_chunk {
    bool operator()(const chunk* c1, const chunk* c2) const { return c1->mappingS[0] < c2->mappingS[0]; }
};

#endif
