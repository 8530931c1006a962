// The I/O result, which every operation of the foundation that fails sets and the programs test.
#pragma once

// 0 while no operation has failed, else the number of the latest failure (one of
// error_numbers.h). checkIo (run_end.h) turns it into the fatal stop.
extern thread_local constinit int ioResult;
