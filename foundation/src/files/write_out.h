// The plain write of a line file's bytes, which every way of writing ends in: the write
// operations, the gathered blocks of a disk file and the stop's write-out of them.
#pragma once

#include "foundation/line_file.h"

#include <cstddef>

// One system call for size bytes of f; a failure drops them, sets ioResult and gives false.
bool writeOut(LineFile &f, const char *data, std::size_t size);
