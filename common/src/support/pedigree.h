#ifndef SUPPORT_PEDIGREE_H
#define SUPPORT_PEDIGREE_H

// Genotype checks of a parent and child (duo) or father, mother and child
// (trio) at one biallelic site. Alleles are 0 (reference) or 1 (alternative);
// a genotype's dosage is the sum of its two alleles.
//
// The solvers write the phased order: the child's first allele came from the
// father and its second from the mother; the father's transmitted allele is
// his first, the mother's transmitted allele her second. They read only the
// dosages, so any ints whose sums are 0, 1 or 2 are accepted; a solver
// rewrites all of its arguments when it returns 1 and none otherwise.
namespace autils {

// -1: the child cannot descend from the parent (opposite homozygotes);
// 1: the parent is heterozygous and the child homozygous, so the allele the
// parent passed on is known; 0: any other combination, and any argument
// other than 0 or 1.
int checkDuo(int pa1, int pa2, int ca1, int ca2);

// -1: ruled out by Mendelian inheritance; otherwise the number of
// heterozygous parents whose transmitted allele the trio fixes (0 when both
// parents and the child are heterozygous). 0 for any argument other than
// 0 or 1.
int checkTrio(int fa1, int fa2, int ma1, int ma2, int ca1, int ca2);

// Father and child: 1 when the transmission is fixed and the alleles were
// rewritten in phased order; -1 for opposite homozygotes; 0 otherwise (child
// heterozygous with a heterozygous father, both homozygous alike, or a dosage
// outside 0 to 2).
int solveDuoF(int& fa1, int& fa2, int& ca1, int& ca2);

// The same for mother and child.
int solveDuoM(int& ma1, int& ma2, int& ca1, int& ca2);

// Trio: 1 when both transmissions are fixed and the alleles were rewritten
// in phased order; -1 when ruled out by Mendelian inheritance; 0 otherwise
// (all three heterozygous, all three homozygous alike, or a dosage outside
// 0 to 2).
int solveTrio(int& fa1, int& fa2, int& ma1, int& ma2, int& ca1, int& ca2);

}  // namespace autils

#endif
