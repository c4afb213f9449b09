#include "support/pedigree.h"

// Every function works out which alleles the parents can have passed on: a
// parent of dosage g can pass 0 when g < 2 and 1 when g > 0; the parent of a
// duo is paired with an unknown other parent who can pass either allele.
// Whether no, one or several transmissions fit the child decides the result.

namespace {

bool isAllele(int a) { return a == 0 || a == 1; }

bool isDosage(int g) { return g >= 0 && g <= 2; }

bool canPass(int g, int allele) { return allele == 0 ? g < 2 : g > 0; }

// Transmissions (tf, tm) with tf + tm == gc, the father of dosage gf and the
// mother of dosage gm. Returns how many there are; the last is kept in tf, tm.
int transmissions(int gf, int gm, int gc, int& tf, int& tm) {
    int found = 0;
    for (int f = 0; f <= 1; f++)
        for (int m = 0; m <= 1; m++)
            if (canPass(gf, f) && canPass(gm, m) && f + m == gc) {
                found++;
                tf = f;
                tm = m;
            }
    return found;
}

// The unknown parent of a duo passes either allele: dosage 1.
const int kAnyParent = 1;

// Where every individual is homozygous for the same allele there is no phase
// to fix: the solvers leave such combinations alone.
bool allAlike(int g1, int g2, int g3) { return g1 == g2 && g2 == g3 && g1 != 1; }

}  // namespace

int autils::checkDuo(int pa1, int pa2, int ca1, int ca2) {
    if (!isAllele(pa1) || !isAllele(pa2) || !isAllele(ca1) || !isAllele(ca2)) return 0;
    int gp = pa1 + pa2, tp, to;
    int n = transmissions(gp, kAnyParent, ca1 + ca2, tp, to);
    if (n == 0) return -1;
    return gp == 1 && n == 1 ? 1 : 0;
}

int autils::checkTrio(int fa1, int fa2, int ma1, int ma2, int ca1, int ca2) {
    if (!isAllele(fa1) || !isAllele(fa2) || !isAllele(ma1) || !isAllele(ma2) || !isAllele(ca1) || !isAllele(ca2))
        return 0;
    int gf = fa1 + fa2, gm = ma1 + ma2, tf, tm;
    int n = transmissions(gf, gm, ca1 + ca2, tf, tm);
    if (n == 0) return -1;
    if (n > 1) return 0;
    return (gf == 1) + (gm == 1);
}

int autils::solveDuoF(int& fa1, int& fa2, int& ca1, int& ca2) {
    int gf = fa1 + fa2, gc = ca1 + ca2, tf, to;
    if (!isDosage(gf) || !isDosage(gc)) return 0;
    int n = transmissions(gf, kAnyParent, gc, tf, to);
    if (n == 0) return -1;
    if (n > 1 || allAlike(gf, gc, gc)) return 0;
    fa1 = tf;
    fa2 = gf - tf;
    ca1 = tf;
    ca2 = to;
    return 1;
}

int autils::solveDuoM(int& ma1, int& ma2, int& ca1, int& ca2) {
    int gm = ma1 + ma2, gc = ca1 + ca2, to, tm;
    if (!isDosage(gm) || !isDosage(gc)) return 0;
    int n = transmissions(kAnyParent, gm, gc, to, tm);
    if (n == 0) return -1;
    if (n > 1 || allAlike(gm, gc, gc)) return 0;
    ma1 = gm - tm;
    ma2 = tm;
    ca1 = to;
    ca2 = tm;
    return 1;
}

int autils::solveTrio(int& fa1, int& fa2, int& ma1, int& ma2, int& ca1, int& ca2) {
    int gf = fa1 + fa2, gm = ma1 + ma2, gc = ca1 + ca2, tf, tm;
    if (!isDosage(gf) || !isDosage(gm) || !isDosage(gc)) return 0;
    int n = transmissions(gf, gm, gc, tf, tm);
    if (n == 0) return -1;
    if (n > 1 || allAlike(gf, gm, gc)) return 0;
    fa1 = tf;
    fa2 = gf - tf;
    ma1 = gm - tm;
    ma2 = tm;
    ca1 = tf;
    ca2 = tm;
    return 1;
}
