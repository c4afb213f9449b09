/*
 * Writes the joined haplotypes as BGEN, honouring the scaffold through joined().
 */
#include "data/data.h"

void dastrel_run::writeBgen(const bgen_output& bgen) { writePhasedBgenOutputs(bgen, samples, joined(), threads); }
