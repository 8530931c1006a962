// Gathered output: the whole blocks written to a disk file wait in its buffer and leave in large
// writes, and every stop writes out those still waiting, so that the disk holds the same bytes
// at every stop as if each write operation had written out its own. Long texts that lie in a
// block lent by the file's source wait where they lie (see lendBlocks). Bytes deferred (see
// deferText) wait after them, and neither a write nor a stop takes them until writeDeferred.
#pragma once

#include "foundation/line_file.h"

#include <cstddef>

// Lists f among the files whose blocks are gathered; false when the list has no free place, and
// f then writes its blocks out as it completes them.
bool enterGathered(LineFile &f);

// Takes f off the list, if it is there, dropping what it gathered and deferred; f gathers no
// more, nor borrows blocks.
void leaveGathered(LineFile &f);

// Appends bytes to those gathered for f; whenever 1 MiB is gathered it leaves in one write.
// False when that write failed (ioResult says why): the rest of the bytes are dropped.
bool gatherBytes(LineFile &f, const char *data, std::size_t size);

// Appends bytes to those gathered for f as bytes deferred (see deferText): no write takes them
// until they are no longer deferred.
void deferBytes(LineFile &f, const char *data, std::size_t size);

// Writes every whole gatherBufferSize bytes gathered for f and not deferred, each in one write.
// False when a write failed (ioResult says why).
bool writeWholeGathers(LineFile &f);

// Writes the first count bytes gathered for f, in writes of 1 MiB (one write when count is
// less), and takes them off; a failed write drops every byte gathered, and gives
// false (ioResult says why).
bool writeGathered(LineFile &f, std::size_t count);

// Copies the bytes gathered for f that lie in lent blocks into its own buffer, in their places:
// afterwards no gathered byte lies in a lent block.
void keepGatheredViews(LineFile &f);

// Writes out the whole blocks gathered for every listed file still open for writing: what the
// write operations would have written out themselves. Its failures are dropped.
void writeOutGatheredBlocks();
