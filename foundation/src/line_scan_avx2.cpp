// The line scanner's batch loops built with AVX2 comparisons: this file alone is compiled for
// machines with AVX2, and the scanner calls it only on a machine that has them.
#include "scan_batches.h"

const BatchesTest *avx2BatchesTests() {
    return batchesTests();
}
