#include "gathered_output.h"

#include "failure_reason.h"
#include "foundation/io_result.h"
#include "lent_blocks.h"
#include "platform/platform.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// Room for the whole blocks gathered for a disk file: they leave in writes of this size (a
// multiple of the block), which cost far fewer system calls than a write of every few blocks.
constexpr std::size_t gatherBufferSize = 8192 * lineFileBlockSize;

// With views of at least shortestGatheredView bytes, one write of gatherBufferSize bytes takes at
// most 256 of them, two cut at its edges and the copies between them: about 520 pieces, which one
// gathered write of the system takes at once (1024 on Linux).
static_assert(gatherBufferSize / shortestGatheredView <= 256);

// The disk files open for writing whose whole blocks are gathered, for the stop to write them
// out. A file that finds no free place writes its blocks out as it completes them. A LineFile
// can be neither copied nor moved, so a listed address stays its file's until it leaves.
LineFile *gatheredFiles[16] = {};

// The address of bytes as a number. Pieces are told apart by where they lie, as numbers: so the
// copies of the gathered buffer are found again after it has moved, and a copy is never taken for
// a view, which lies in a lent block, memory of its own.
std::uintptr_t addressOf(const char *bytes) {
    return reinterpret_cast<std::uintptr_t>(bytes);
}

// True when the size bytes at data lie within the room bytes from the address start.
bool liesWithin(const char *data, std::size_t size, std::uintptr_t start, std::size_t room) {
    std::uintptr_t at = addressOf(data);
    return at >= start && at - start <= room && size <= room - (at - start);
}

// True when piece lies in f's own buffer: a copy, not a view of a lent block.
bool isCopy(const LineFile &f, std::string_view piece) {
    return liesWithin(piece.data(), piece.size(), addressOf(f.buffer.data()), f.buffer.size());
}

// True when the size bytes at data lie in the block that f's lender read last, which then stays
// until f has written them (see retireLentBlock).
bool inLentBlock(const LineFile &f, const char *data, std::size_t size) {
    const LineFile *lender = f.gathering.lender;
    return lender != nullptr && lender->state == LineFileState::reading &&
           liesWithin(data, size, addressOf(lender->buffer.data()), lender->buffer.size());
}

// True when f takes the size bytes at data where they lie: a text long enough that lies in the
// block that f's lender read last, which then stays until f has written them.
bool takesAsView(LineFile &f, const char *data, std::size_t size) {
    if (size < shortestGatheredView || !inLentBlock(f, data, size))
        return false;
    f.gathering.lender->lending.currentLent = true;
    return true;
}

// Gives f's buffer size bytes (at least the held ones), the copies that pieces show moving with
// it. At its full size it takes room for a few flushes of a window more, which bytes deferred may
// need until a write takes them (see appendCopy).
void resizeBuffer(LineFile &f, std::size_t size) {
    std::uintptr_t start = addressOf(f.buffer.data());
    std::size_t room = f.buffer.size();
    if (size >= gatherBufferSize)
        f.buffer.reserve(gatherBufferSize + gatherBufferSize / 16);
    f.buffer.resize(size);
    for (std::string_view &piece : f.gathering.pieces)
        if (liesWithin(piece.data(), piece.size(), start, room))
            piece = {f.buffer.data() + (addressOf(piece.data()) - start), piece.size()};
}

// Appends size bytes at data to f's pieces, copied after the held bytes of its buffer: copies lie
// there in the order of their pieces, from its start, and a copy right after another extends its
// piece. The buffer grows to its full size only when the output needs the room: a small file then
// costs no more memory, and no more pages to touch, than the block rules do.
void appendCopy(LineFile &f, const char *data, std::size_t size) {
    GatheredBytes &g = f.gathering;
    std::size_t needed = f.held + size;
    if (needed > f.buffer.size()) {
        // Bytes deferred may take the buffer beyond gatherBufferSize, until a write takes them:
        // room for a few flushes of a window more is taken with it, and used before any more.
        std::size_t grown = std::min(gatherBufferSize, std::max(needed, 2 * f.buffer.size()));
        if (needed > grown)
            grown = std::max(needed, f.buffer.capacity());
        resizeBuffer(f, grown);
    }
    char *to = f.buffer.data() + f.held;
    if (endsWithHeldCopy(f))
        g.pieces.back() = {g.pieces.back().data(), g.pieces.back().size() + size};
    else
        g.pieces.emplace_back(to, size);
    std::memcpy(to, data, size);
    f.held += size;
    g.pending += size;
}

// Appends size bytes at data, which lie in a lent block, to f's pieces where they lie; a view
// that goes on where the last one ends extends it.
void appendView(LineFile &f, const char *data, std::size_t size) {
    GatheredBytes &g = f.gathering;
    if (!g.pieces.empty() && !isCopy(f, g.pieces.back()) &&
        g.pieces.back().data() + g.pieces.back().size() == data)
        g.pieces.back() = {g.pieces.back().data(), g.pieces.back().size() + size};
    else
        g.pieces.emplace_back(data, size);
    g.pending += size;
}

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
    stopBorrowing(f);
    f.gathering = GatheredBytes{};
    f.gathered = false;
    f.deferred = 0;
    f.deferredCopy.clear();
}

// Appends bytes to the gathered ones; they leave in one write each time gatherBufferSize bytes
// are gathered, so that where the writes fall depends only on how many bytes came, never on how
// they were split into operations or into pieces (nor does the disk ever get a part of a block
// before a stop). A long text that lies in the lender's current block is gathered where it lies;
// the block is kept until it is written. A failed write drops what it held and the rest of the
// bytes, and gives false.
bool gatherBytes(LineFile &f, const char *data, std::size_t size) {
    bool view = takesAsView(f, data, size);
    while (size > 0) {
        std::size_t taken = std::min(size, gatherBufferSize - f.gathering.pending);
        if (view)
            appendView(f, data, taken);
        else
            appendCopy(f, data, taken);
        data += taken;
        size -= taken;
        if (f.gathering.pending == gatherBufferSize && !writeGathered(f, gatherBufferSize))
            return false;
    }
    return true;
}

void deferBytes(LineFile &f, const char *data, std::size_t size) {
    if (takesAsView(f, data, size))
        appendView(f, data, size);
    else
        appendCopy(f, data, size);
    f.deferred += size;
}

bool writeWholeGathers(LineFile &f) {
    std::size_t ready = f.gathering.pending - f.deferred;
    return writeGathered(f, ready - ready % gatherBufferSize);
}

bool writeGathered(LineFile &f, std::size_t count) {
    if (count == 0)
        return true; // most flushes complete no 1 MiB
    GatheredBytes &g = f.gathering;
    // Each write takes the pieces up to its last byte, the last one cut there for the write and
    // its rest left for the next; copied: the bytes of the buffer among those written. The pieces
    // and copies written leave at the end, at once, however many writes there were.
    std::size_t next = 0; // the first piece of the next write
    std::size_t copied = 0;
    for (std::size_t left = count; left > 0;) {
        std::size_t size = std::min(left, gatherBufferSize);
        std::size_t last = next;
        std::size_t before = 0;
        for (; before + g.pieces[last].size() < size; ++last) {
            before += g.pieces[last].size();
            copied += isCopy(f, g.pieces[last]) ? g.pieces[last].size() : 0;
        }
        std::string_view cutPiece = g.pieces[last];
        std::size_t cut = size - before;
        copied += isCopy(f, cutPiece) ? cut : 0;
        g.pieces[last] = cutPiece.substr(0, cut);
        bool written = platform::writeGathered(f.handle, {g.pieces.data() + next, last + 1 - next});
        g.pieces[last] = cutPiece.substr(cut);
        if (!written) {
            noteSystemFailureOf(f, false);
            // Nothing is written after a failed write: every byte gathered is dropped.
            g.gone += g.pending;
            g.pending = 0;
            f.deferred = 0;
            g.pieces.clear();
            f.held = 0;
            return false;
        }
        next = cut == cutPiece.size() ? last + 1 : last;
        left -= size;
        g.pending -= size;
        g.gone += size;
    }
    // The copies left move to the buffer's start.
    g.pieces.erase(g.pieces.begin(), g.pieces.begin() + static_cast<std::ptrdiff_t>(next));
    for (std::string_view &piece : g.pieces)
        if (isCopy(f, piece))
            piece = {piece.data() - copied, piece.size()};
    std::memmove(f.buffer.data(), f.buffer.data() + copied, f.held - copied);
    f.held -= copied;
    return true;
}

void keepGatheredViews(LineFile &f) {
    GatheredBytes &g = f.gathering;
    if (g.pending == f.held)
        return; // every piece is a copy
    if (f.buffer.size() < g.pending)
        resizeBuffer(f, std::max(gatherBufferSize, g.pending));
    // From the last piece to the first, each to its place: a copy moves towards the buffer's end
    // only, over bytes of its own or of the pieces after it, which have moved already.
    std::size_t end = g.pending;
    for (auto piece = g.pieces.rbegin(); piece != g.pieces.rend(); ++piece) {
        end -= piece->size();
        std::memmove(f.buffer.data() + end, piece->data(), piece->size());
    }
    g.pieces.resize(1);
    g.pieces[0] = {f.buffer.data(), g.pending};
    f.held = g.pending;
}

// Writes out the whole blocks gathered for every disk file still open: what the write
// operations would have written out themselves. Its failures are dropped.
void writeOutGatheredBlocks() {
    int savedResult = ioResult;
    for (LineFile *f : gatheredFiles) {
        if (f == nullptr || f->state != LineFileState::writing)
            continue;
        std::size_t written = f->gathering.pending - f->deferred;
        writeGathered(*f, written - written % lineFileBlockSize);
    }
    ioResult = savedResult;
}
