#include "foundation/line_scan.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "scan_batches.h"

namespace {

constexpr std::size_t none = std::string_view::npos;

// True when byte is taken for q.
bool quickMatch(QuickByte q, unsigned char byte) {
    return (byte | q.caseBit) == q.value;
}

// True when position p of bytes (size bytes) is a candidate, tested alone at the edges of the
// text: a hit there must end before size.
bool flagAt(const LineScan &scan, const unsigned char *bytes, std::size_t size, std::size_t p) {
    // Text begins at a line's start, as after a CR LF.
    unsigned char twoBefore = p >= 2 ? bytes[p - 2] : p == 1 ? 0 : '\r';
    unsigned char before = p >= 1 ? bytes[p - 1] : '\n';
    bool line = scan.lines && startsLine(twoBefore, before, bytes[p]) &&
                (quickMatch(scan.lineFirst, bytes[p]) ||
                 (scan.otherFirst && quickMatch(*scan.otherFirst, bytes[p])));
    bool hit = scan.hits && p + scan.hitLastAt < size && quickMatch(scan.hitFirst, bytes[p]) &&
               quickMatch(scan.hitLast, bytes[p + scan.hitLastAt]);
    return line || hit;
}

// The first flagged position of the batch, or none.
std::size_t firstFlag(const ScanBatch &batch) {
    return batch.flags == 0 ? none
                            : batch.start + static_cast<std::size_t>(std::countr_zero(batch.flags));
}

// The widest instructions that the scan may use (see scanWithInstructionsUpTo).
ScanInstructions widestAllowed = ScanInstructions::avx512;

// The loops to use: the widest build that the machine runs and the scan may use.
const ScanLoops &chooseLoops() {
#if defined(LINE_SCAN_AVX2)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    static const bool avx512 = avx2 && __builtin_cpu_supports("avx512bw");
    if (avx512 && widestAllowed >= ScanInstructions::avx512)
        return avx512ScanLoops();
    if (avx2 && widestAllowed >= ScanInstructions::avx2)
        return avx2ScanLoops();
#endif
    return scanLoops();
}

// The loops chosen, once a scan has asked for them since the start or since the choice was
// bounded anew (see scanWithInstructionsUpTo); null before. Each scan asks, and most scans
// find the next candidate in a batch or two.
const ScanLoops *chosenLoops = nullptr;

const ScanLoops &loops() {
    if (chosenLoops == nullptr)
        chosenLoops = &chooseLoops();
    return *chosenLoops;
}

// The batch loop for the tests that scan turns on.
BatchesTest batchesTestFor(const LineScan &scan) {
    return loops().batchesTests[(scan.lines ? 2 : 0) | (scan.hits ? 1 : 0)];
}

// The position of the first byte at or after from, or none.
std::size_t search(std::string_view text, std::size_t from, char byte) {
    const void *at = std::memchr(text.data() + from, byte, text.size() - from);
    return at ? static_cast<std::size_t>(static_cast<const char *>(at) - text.data()) : none;
}

// The position of the first byte at or after from that ends a line's text (endsLineText), or
// none. Under POSIX conventions an LF is looked for first and a CR only before it: in a file of
// lines ended by CR LF the two searches take the same few bytes.
std::size_t nextLineEndByte(std::string_view text, std::size_t from) {
    if constexpr (!posixConventions)
        return search(text, from, '\r');
    std::size_t lineFeed = search(text, from, '\n');
    std::size_t end = lineFeed == none ? text.size() : lineFeed;
    const void *cr = std::memchr(text.data() + from, '\r', end - from);
    return cr ? static_cast<std::size_t>(static_cast<const char *>(cr) - text.data()) : lineFeed;
}

// nextCandidate for a scan of lines that begin with one byte of one case: the library's search
// for a byte finds it fastest. Where that byte stands inside a line, the search goes on after the
// line's end, so a line full of it costs no more than a line read whole.
std::size_t nextLineByByte(std::string_view text, std::size_t from, char first) {
    for (std::size_t p = from; p < text.size(); ++p) {
        p = search(text, p, first);
        if (p == none || lineStartsAt(text, p))
            return p;
        if ((p = nextLineEndByte(text, p)) == none)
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
    if constexpr (posixConventions) {
        // The line end met first from the back: an LF ends a line, also as the last byte, and a
        // CR met before any LF stands alone, unless it is the last byte, which may still get its
        // LF. Both bytes are looked for at once, so that in text of either kind only the last
        // line is passed over.
        for (std::size_t i = text.size(); i > 0; --i)
            if (text[i - 1] == '\n' || (text[i - 1] == '\r' && i < text.size()))
                return i;
        return 0;
    }
    std::size_t lastReturn = text.size() < 2 ? none : text.rfind('\r', text.size() - 2);
    if (lastReturn == none)
        return 0;
    return lastReturn + (text[lastReturn + 1] == '\n' ? 2 : 1);
}

LoneLineEnds firstLoneLineEnds(std::string_view text, LoneEndSearch search) {
    const bool afterReturn = search.afterReturn, lineFeeds = search.lineFeeds,
               upToEndOfText = search.upToEndOfText;
    const auto *bytes = reinterpret_cast<const unsigned char *>(text.data());
    const std::size_t size = text.size();
    std::size_t lineFeed = size, carriageReturn = size;
    // The text ends at end: what was not found before it is not in it.
    auto endingAt = [&](std::size_t end) {
        return LoneLineEnds{std::min(lineFeed, end), std::min(carriageReturn, end), end};
    };
    if (size == 0 || (upToEndOfText && bytes[0] == endOfTextByte))
        return endingAt(0);
    if (!lineFeeds && !upToEndOfText) {
        // The search for a lone CR alone, which a reader makes once a line in a file of lines
        // ended by a CR alone: kept to the one test.
        const LoneEndSkip skip =
            loops().skipsToLoneEnd[0][static_cast<int>(LoneEnd::carriageReturn)];
        for (std::size_t i = 1; i < size;) {
            i = skip(bytes, i, size);
            for (std::size_t stop = std::min(size, i + ScanBatch::size); i < stop; ++i)
                if (bytes[i - 1] == '\r' && bytes[i] != '\n')
                    return {size, i - 1, size};
        }
        return endingAt(size);
    }
    if (lineFeeds && bytes[0] == '\n' && !afterReturn)
        lineFeed = 0;
    // Position i stands for the LF (or ^Z) at i and the CR before it. Most batches of a CR LF
    // file hold none of them: they are passed over at once, and only a batch that holds one is
    // looked at byte by byte.
    const LoneEndSkip *skips = loops().skipsToLoneEnd[upToEndOfText ? 1 : 0];
    std::size_t i = 1;
    auto searching = [&] {
        return i < size && lineFeed == size && (lineFeeds || carriageReturn == size);
    };
    while (searching()) {
        LoneEnd kind = !lineFeeds              ? LoneEnd::carriageReturn
                       : carriageReturn < size ? LoneEnd::lineFeed
                                               : LoneEnd::either;
        i = skips[static_cast<int>(kind)](bytes, i, size);
        for (std::size_t stop = std::min(size, i + ScanBatch::size); i < stop; ++i) {
            if (upToEndOfText && bytes[i] == endOfTextByte)
                return endingAt(i); // a CR before it is the last byte, not a lone one
            bool returnBefore = bytes[i - 1] == '\r', feed = bytes[i] == '\n';
            if (feed == returnBefore)
                continue; // a CR LF, or neither
            if (feed && lineFeeds)
                lineFeed = i;
            else if (returnBefore && carriageReturn == size)
                carriageReturn = i - 1;
            if (!searching()) {
                ++i;
                break;
            }
        }
    }
    // A lone line end found first leaves the rest of the text to search for a ^Z alone.
    if (!upToEndOfText || i >= size)
        return endingAt(size);
    const void *stop = std::memchr(bytes + i, endOfTextByte, size - i);
    return endingAt(
        stop ? static_cast<std::size_t>(static_cast<const unsigned char *>(stop) - bytes) : size);
}

void scanWithInstructionsUpTo(ScanInstructions widest) {
    widestAllowed = widest;
    chosenLoops = nullptr;
}

QuickByte quickByte(char c, bool foldCase) {
    auto value = static_cast<unsigned char>(c);
    unsigned char caseBit = foldCase && value >= 'A' && value <= 'Z' ? 0x20 : 0;
    return {static_cast<unsigned char>(value | caseBit), caseBit};
}

std::size_t scanForCandidate(const LineScan &scan, std::string_view text, std::size_t from,
                             ScanBatch &batch) {
    // Lines that begin with one byte of one case. Blank lines begin with a line end, which ends
    // every line: the batches find them sooner.
    if (scan.lines && !scan.hits && scan.lineFirst.caseBit == 0 &&
        scan.otherFirst.value_or(scan.lineFirst) == scan.lineFirst &&
        !endsLineText(static_cast<char>(scan.lineFirst.value)))
        return nextLineByByte(text, from, static_cast<char>(scan.lineFirst.value));
    const auto *bytes = reinterpret_cast<const unsigned char *>(text.data());
    std::size_t p = from;
    // The first two positions have too few bytes before them for a batch.
    for (; p < std::min<std::size_t>(2, text.size()); ++p)
        if (flagAt(scan, bytes, text.size(), p))
            return p;
    std::size_t reach = scan.hitLastAt; // bytes a batch reads after a position
    std::size_t tested = text.size() > reach ? text.size() - reach : 0;
    p = batchesTestFor(scan)(scan, bytes, p, tested, batch);
    if (p + ScanBatch::size <= tested)
        return firstFlag(batch);
    for (; p < text.size(); ++p)
        if (flagAt(scan, bytes, text.size(), p))
            return p;
    return none;
}
