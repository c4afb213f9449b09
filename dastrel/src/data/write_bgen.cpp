#include "data/data.h"

void data::writeBgen(const bgen_output& bgen) { writePhasedBgenOutputs(bgen, samples, joined()); }
