// Lines read ahead, scanned for the few that a reader must look at itself. The scanner tests many
// bytes at once and proposes candidates: every line that may matter is proposed (more may be), and
// the reader decides on each candidate by its own exact rules. Lines end in CR LF or in a CR that
// no LF follows; under POSIX conventions also in an LF that no CR comes right before, which is
// elsewhere a byte of its line.
#pragma once

#include "foundation/platform_conventions.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

// The line-start rule, on the two bytes before a position and the byte at it: a line begins after
// a CR LF, and after a CR that no LF follows; under POSIX conventions after every LF (an LF right
// after a CR belongs to that line's end, which the LF closes). Written once for single bytes and
// for the scanner's vectors of bytes (whose comparisons with a byte give flags that & and |
// join), and without branches, so that a scan applies it to many positions at once.
template <typename Bytes>
constexpr auto startsLineWhere([[maybe_unused]] Bytes twoBefore, Bytes before, Bytes at) {
    auto afterLoneReturn = (before == '\r') & (at != '\n');
    if constexpr (posixConventions)
        return afterLoneReturn | (before == '\n');
    else
        return afterLoneReturn | ((before == '\n') & (twoBefore == '\r'));
}

constexpr bool startsLine(unsigned char twoBefore, unsigned char before, unsigned char at) {
    return startsLineWhere(twoBefore, before, at);
}

// True for a byte that ends the text of a line, where its line end begins: a CR, and under POSIX
// conventions an LF (the bytes after which startsLine lets a line begin).
constexpr bool endsLineText(char byte) {
    return byte == '\r' || (posixConventions && byte == '\n');
}

// True when a line begins at p (p < text.size()) in text, which begins at a line's start.
bool lineStartsAt(std::string_view text, std::size_t p);

// The start of the last line of text, which text may not hold whole: the position after the last
// line end that text holds whole, or 0. A CR as the last byte may still be followed by an LF, so
// its line counts as not whole.
std::size_t lastLineStart(std::string_view text);

// ^Z, the byte that ends a text file's data: no byte from it on is data.
constexpr char endOfTextByte = 0x1A;

// The first line ends of text that stand alone.
struct LoneLineEnds {
    std::size_t lineFeed;       // the first LF that no CR comes right before, or end
    std::size_t carriageReturn; // the first CR that no LF follows, before lineFeed, or end
    std::size_t end;            // where the text that was looked at ends
};

// What firstLoneLineEnds is told about its text and asked to look for.
struct LoneEndSearch {
    bool afterReturn = false;   // the byte before the text was a CR
    bool lineFeeds = false;     // lone LFs are looked for too; else LFs are not looked at
    bool upToEndOfText = false; // the text ends at its first ^Z
};

// The first lone line ends of text. A CR as the last byte is not taken for lone: the byte after
// it is not known. Without lineFeeds, lineFeed is end. With upToEndOfText, end is the position of
// the first ^Z (or text.size() without one), and so nothing from it on is looked at: a CR right
// before it is the last byte; without, end is text.size(). The same look at every byte finds
// both, so a reader that cuts its data at a ^Z pays for one pass.
LoneLineEnds firstLoneLineEnds(std::string_view text, LoneEndSearch search);

// A byte as a quick test: byte | caseBit == value holds for every byte taken for it (with
// foldCase, both cases of a capital letter).
struct QuickByte {
    unsigned char value = 0;
    unsigned char caseBit = 0;
    bool operator==(const QuickByte &) const = default;
};

QuickByte quickByte(char c, bool foldCase);

// What the scanner proposes.
struct LineScan {
    bool lines = false; // a line that begins with lineFirst, or with otherFirst where there is one
    QuickByte lineFirst;
    std::optional<QuickByte> otherFirst; // none: lines that begin with lineFirst alone
    bool hits = false; // a position with hitFirst there and hitLast hitLastAt bytes later
    QuickByte hitFirst, hitLast;
    std::size_t hitLastAt = 0;
};

// The scan's flags for the batch of positions last tested, kept between calls, so that a scan
// that goes on after a candidate takes up the batch's flags after it.
struct ScanBatch {
    static constexpr std::size_t size = 64;
    std::size_t start = std::string_view::npos; // position of the first flag
    std::uint64_t flags = 0;                    // bit k set: position start + k is a candidate
};

// The first candidate of text at or after from (a line's start or a hit's), or npos. batch is the
// one that an earlier call with the same scan left in a text with the same start, or a fresh one.
// A line candidate lies before text.size(), a hit candidate's last byte too, except one that a
// batch left by a call in a longer text holds: such a candidate may lie at or after this text's
// end, and a caller that meets one stops there, leaving it in the batch. text begins at a line's
// start.
std::size_t nextCandidate(const LineScan &scan, std::string_view text, std::size_t from,
                          ScanBatch &batch);

// nextCandidate where no batch that the last call left holds from: the positions from from on
// are tested.
std::size_t scanForCandidate(const LineScan &scan, std::string_view text, std::size_t from,
                             ScanBatch &batch);

// A scan that goes on after a candidate mostly finds the next one in the same batch: that case
// is answered here, inline; with no flag left there, the scan goes on after the batch.
inline std::size_t nextCandidate(const LineScan &scan, std::string_view text, std::size_t from,
                                 ScanBatch &batch) {
    if (from >= batch.start && from - batch.start < ScanBatch::size) { // none: never
        std::uint64_t flags = batch.flags & (~std::uint64_t{0} << (from - batch.start));
        if (flags != 0) {
            batch.flags = flags;
            return batch.start + static_cast<std::size_t>(std::countr_zero(flags));
        }
        from = batch.start + ScanBatch::size;
    }
    return scanForCandidate(scan, text, from, batch);
}

// The sets of instructions that the scanner is built for, narrowest first: those that every
// machine of its kind has, and on x86-64 AVX2 and AVX-512.
enum class ScanInstructions { baseline, avx2, avx512 };

// The scanner compares many bytes at once with the widest instructions that the machine has, up
// to widest (at first the widest of all), so that a test can check every build the machine runs.
void scanWithInstructionsUpTo(ScanInstructions widest);
