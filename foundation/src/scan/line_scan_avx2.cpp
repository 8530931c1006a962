// The line scanner's loops built with AVX2 comparisons: this file alone is compiled for machines
// with AVX2, and the scanner calls it only on a machine that has them.
#include "scan_batches.h"

const ScanLoops &avx2ScanLoops() {
    return scanLoops();
}
