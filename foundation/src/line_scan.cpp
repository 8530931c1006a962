#include "foundation/line_scan.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

constexpr std::size_t none = std::string_view::npos;

// The scan's tests as masks: a test whose mask is 0 flags nothing.
struct ScanMasks {
    unsigned char lines = 0, afterLoneCr = 0, hits = 0;
};

// 1 when byte is taken for q, else 0: a number, so that tests combine without branches.
unsigned char quickMatch(QuickByte q, unsigned char byte) {
    return (byte | q.caseBit) == q.value ? 1 : 0;
}

// The flag for the position of at: twoBefore and before are the bytes before it, last the byte
// hitLastAt after it (any byte when hits cannot end in the text).
unsigned char flagFor(const LineScan &scan, const ScanMasks &masks, unsigned char twoBefore,
                      unsigned char before, unsigned char at, unsigned char last) {
    unsigned char lineFlag =
        (masks.lines & (quickMatch(scan.lineFirst, at) | quickMatch(scan.otherFirst, at))) |
        (masks.afterLoneCr & (before == '\r'));
    return static_cast<unsigned char>(
        (startsLine(twoBefore, before, at) & lineFlag) |
        (masks.hits & quickMatch(scan.hitFirst, at) & quickMatch(scan.hitLast, last)));
}

// The flag for position p of bytes (size bytes), tested alone at the edges of the text.
unsigned char flagAt(const LineScan &scan, ScanMasks masks, const unsigned char *bytes,
                     std::size_t size, std::size_t p) {
    if (p + scan.hitLastAt >= size)
        masks.hits = 0;
    // Text begins at a line's start, as after a CR LF.
    unsigned char twoBefore = p >= 2 ? bytes[p - 2] : p == 1 ? 0 : '\r';
    unsigned char before = p >= 1 ? bytes[p - 1] : '\n';
    unsigned char last = masks.hits ? bytes[p + scan.hitLastAt] : 0;
    return flagFor(scan, masks, twoBefore, before, bytes[p], last);
}

// The first flagged position of the batch, or none.
std::size_t firstFlag(const ScanBatch &batch) {
    for (std::size_t k = 0; k < ScanBatch::size; k += 8) {
        std::uint64_t eight;
        std::memcpy(&eight, batch.flags + k, sizeof eight);
        if (eight == 0)
            continue;
        for (std::size_t flagged = k; flagged < k + 8; ++flagged)
            if (batch.flags[flagged] != 0)
                return batch.start + flagged;
    }
    return none;
}

// Flags the batch's positions for the tests that are on; false when it flags none. The loop has
// no branch, and the tests that are off are left out when it is compiled, so the compiler tests
// many positions at once with only the work that the scan asks for. Every position has two bytes
// before it and hitLastAt bytes after it in bytes.
template <bool lines, bool afterLoneCr, bool hits>
bool testBatchFor(const LineScan &scan, const unsigned char *bytes, ScanBatch &batch) {
    // Copies, so that the compiler knows no flag written changes them.
    const QuickByte lineFirst = scan.lineFirst, otherFirst = scan.otherFirst;
    const QuickByte hitFirst = scan.hitFirst, hitLast = scan.hitLast;
    const std::size_t hitLastAt = scan.hitLastAt;
    const unsigned char *start = bytes + batch.start;
    unsigned char flags[ScanBatch::size];
    unsigned char any = 0;
    for (std::size_t k = 0; k < ScanBatch::size; ++k) {
        const unsigned char *at = start + k;
        unsigned char lineFlag = 0;
        if constexpr (lines)
            lineFlag |= quickMatch(lineFirst, at[0]) | quickMatch(otherFirst, at[0]);
        if constexpr (afterLoneCr)
            lineFlag |= static_cast<unsigned char>(at[-1] == '\r');
        unsigned char flag = 0;
        if constexpr (lines || afterLoneCr)
            flag = static_cast<unsigned char>(startsLine(at[-2], at[-1], at[0]) & lineFlag);
        if constexpr (hits)
            flag |= static_cast<unsigned char>(quickMatch(hitFirst, at[0]) &
                                               quickMatch(hitLast, at[hitLastAt]));
        flags[k] = flag;
        any |= flag;
    }
    std::memcpy(batch.flags, flags, sizeof flags);
    return any != 0;
}

using BatchTest = bool (*)(const LineScan &, const unsigned char *, ScanBatch &);

// The batch test for the tests that masks turns on.
BatchTest batchTestFor(const ScanMasks &masks) {
    static constexpr BatchTest tests[8] = {
        testBatchFor<false, false, false>, testBatchFor<false, false, true>,
        testBatchFor<false, true, false>,  testBatchFor<false, true, true>,
        testBatchFor<true, false, false>,  testBatchFor<true, false, true>,
        testBatchFor<true, true, false>,   testBatchFor<true, true, true>,
    };
    return tests[(masks.lines << 2) | (masks.afterLoneCr << 1) | masks.hits];
}

// The position of the first byte at or after from, or none.
std::size_t search(std::string_view text, std::size_t from, char byte) {
    const void *at = std::memchr(text.data() + from, byte, text.size() - from);
    return at ? static_cast<std::size_t>(static_cast<const char *>(at) - text.data()) : none;
}

// nextCandidate for a scan of lines that begin with one byte of one case: the library's search
// for a byte finds it fastest. Where that byte stands inside a line, the search goes on after the
// line's end, so a line full of it costs no more than a line read whole.
std::size_t nextLineByByte(std::string_view text, std::size_t from, char first) {
    for (std::size_t p = from; p < text.size(); ++p) {
        p = search(text, p, first);
        if (p == none || lineStartsAt(text, p))
            return p;
        if ((p = search(text, p, '\r')) == none)
            return none;
    }
    return none;
}

} // namespace

bool lineStartsAt(std::string_view text, std::size_t p) {
    if (p == 0)
        return true;
    unsigned char twoBefore = p >= 2 ? static_cast<unsigned char>(text[p - 2]) : 0;
    return startsLine(twoBefore, static_cast<unsigned char>(text[p - 1]),
                      static_cast<unsigned char>(text[p]));
}

std::size_t lastLineStart(std::string_view text) {
    if (text.size() < 2)
        return 0;
    std::size_t lastReturn = text.rfind('\r', text.size() - 2);
    if (lastReturn == none)
        return 0;
    return lastReturn + (text[lastReturn + 1] == '\n' ? 2 : 1);
}

QuickByte quickByte(char c, bool foldCase) {
    auto value = static_cast<unsigned char>(c);
    unsigned char caseBit = foldCase && value >= 'A' && value <= 'Z' ? 0x20 : 0;
    return {static_cast<unsigned char>(value | caseBit), caseBit};
}

std::size_t nextCandidate(const LineScan &scan, std::string_view text, std::size_t from,
                          ScanBatch &batch) {
    if (scan.lines && !scan.afterLoneCr && !scan.hits && scan.lineFirst.caseBit == 0 &&
        scan.otherFirst.value == scan.lineFirst.value && scan.otherFirst.caseBit == 0)
        return nextLineByByte(text, from, static_cast<char>(scan.lineFirst.value));
    ScanMasks masks;
    masks.lines = scan.lines ? 1 : 0;
    masks.afterLoneCr = scan.afterLoneCr ? 1 : 0;
    masks.hits = scan.hits ? 1 : 0;
    const auto *bytes = reinterpret_cast<const unsigned char *>(text.data());
    std::size_t p = from;
    if (batch.start != none && from >= batch.start && from < batch.start + ScanBatch::size) {
        std::memset(batch.flags, 0, from - batch.start); // the positions before from are passed
        std::size_t flagged = firstFlag(batch);
        if (flagged != none)
            return flagged;
        p = batch.start + ScanBatch::size;
    }
    // The first two positions have too few bytes before them for a batch.
    for (; p < std::min<std::size_t>(2, text.size()); ++p)
        if (flagAt(scan, masks, bytes, text.size(), p) != 0)
            return p;
    std::size_t reach = scan.hitLastAt; // bytes a batch reads after a position
    std::size_t tested = text.size() > reach ? text.size() - reach : 0;
    BatchTest testBatch = batchTestFor(masks);
    for (; p + ScanBatch::size <= tested; p += ScanBatch::size) {
        batch.start = p;
        // Most batches hold no flag at all.
        if (!testBatch(scan, bytes, batch))
            continue;
        return firstFlag(batch);
    }
    for (; p < text.size(); ++p)
        if (flagAt(scan, masks, bytes, text.size(), p) != 0)
            return p;
    return none;
}
