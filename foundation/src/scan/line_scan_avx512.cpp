// The line scanner's loops for machines with AVX-512 (its byte and word instructions): this file
// alone is compiled for them, and the scanner calls it only on a machine that has them. The
// reader's look for lone line ends passes over every byte it reads, and takes 64 bytes at a time
// here. The batch tests stay those of the AVX2 build: a scan that stops at every line, as with a
// hit on every line, ran 7 % slower with 64-byte batches, each of whose loads before and after
// the batch crosses a cache line.
#include "scan_batches.h"

const ScanLoops &avx512ScanLoops() {
    static const ScanLoops loops{avx2ScanLoops().batchesTests, skipsToLoneEnd()};
    return loops;
}
