// Gathered output: the whole blocks written to a disk file wait in its buffer and leave in large
// writes, and every stop writes out those still waiting, so that the disk holds the same bytes
// at every stop as if each write operation had written out its own.
#pragma once

#include "foundation/line_file.h"

#include <cstddef>

// Lists f among the files whose blocks are gathered; false when the list has no free place, and
// f then writes its blocks out as it completes them.
bool enterGathered(LineFile &f);

// Takes f off the list, if it is there; f gathers no more.
void leaveGathered(LineFile &f);

// Appends bytes to those gathered for f; a full buffer leaves in one write. False when that write
// failed (ioResult says why): the rest of the bytes are dropped.
bool gatherBytes(LineFile &f, const char *data, std::size_t size);

// Writes out the whole blocks gathered for every listed file still open for writing: what the
// write operations would have written out themselves. Its failures are dropped.
void writeOutGatheredBlocks();
