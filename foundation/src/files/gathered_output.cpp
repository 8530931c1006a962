#include "gathered_output.h"

#include "foundation/io_result.h"
#include "write_out.h"

#include <algorithm>
#include <cstring>

namespace {

// Room for the whole blocks gathered for a disk file: they leave in writes of this size (a
// multiple of the block), which cost far fewer system calls than a write of every few blocks.
constexpr std::size_t gatherBufferSize = 8192 * lineFileBlockSize;

// The disk files open for writing whose whole blocks are gathered, for the stop to write them
// out. A file that finds no free place writes its blocks out as it completes them. A LineFile
// can be neither copied nor moved, so a listed address stays its file's until it leaves.
LineFile *gatheredFiles[16] = {};

} // namespace

bool enterGathered(LineFile &f) {
    for (LineFile *&place : gatheredFiles) {
        if (place == nullptr) {
            place = &f;
            return true;
        }
    }
    return false;
}

void leaveGathered(LineFile &f) {
    for (LineFile *&place : gatheredFiles)
        if (place == &f)
            place = nullptr;
    f.gathered = false;
}

// Appends bytes to the gathered ones; the buffer leaves in one write each time it holds
// gatherBufferSize bytes, so that where the writes fall depends only on how many bytes came, never
// on how they were split into operations (nor does the disk ever get a part of a block before a
// stop). The buffer grows to its full size only when the output needs the room: a small file then
// costs no more memory, and no more pages to touch, than the block rules do. A failed write drops
// what it held and the rest of the bytes, and gives false.
bool gatherBytes(LineFile &f, const char *data, std::size_t size) {
    while (size > 0) {
        if (f.held == f.buffer.size()) // below its full size: a full buffer has left already
            f.buffer.resize(
                std::min(gatherBufferSize, std::max(2 * f.buffer.size(), f.held + size)));
        std::size_t taken = std::min(size, f.buffer.size() - f.held);
        std::memcpy(f.buffer.data() + f.held, data, taken);
        f.held += taken;
        data += taken;
        size -= taken;
        if (f.held == gatherBufferSize) {
            f.held = 0;
            if (!writeOut(f, f.buffer.data(), gatherBufferSize))
                return false;
        }
    }
    return true;
}

// Writes out the whole blocks gathered for every disk file still open: what the write
// operations would have written out themselves. Its failures are dropped.
void writeOutGatheredBlocks() {
    int savedResult = ioResult;
    for (LineFile *f : gatheredFiles) {
        if (f == nullptr || f->state != LineFileState::writing)
            continue;
        std::size_t whole = f->held - f->held % lineFileBlockSize;
        writeOut(*f, f->buffer.data(), whole);
        std::memmove(f->buffer.data(), f->buffer.data() + whole, f->held - whole);
        f->held -= whole;
    }
    ioResult = savedResult;
}
