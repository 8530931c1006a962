#include "skipped_lines.h"

#include "foundation/arguments.h"
#include "foundation/line_scan.h"

#include <algorithm>

namespace {

constexpr std::size_t none = std::string_view::npos;

// True unless the bytes from p show that the line there is not looked at; a line that text cuts
// off before that shows counts as looked at.
bool lookedAtFrom(std::string_view text, std::size_t p, const LinesLookedAt &lookedAt) {
    if (lookedAt.bracketed && text[p] == '[')
        return true;
    std::size_t n = lookedAt.start.size();
    std::size_t shown = std::min(n, text.size() - p);
    for (std::size_t k = 0; k < shown; ++k)
        if (toUpperAsciiByte(text[p + k]) != lookedAt.start[k])
            return false;
    if (shown < n || !lookedAt.wholeLine)
        return true;
    return p + n == text.size() || endsLineText(text[p + n]);
}

} // namespace

LinesLookedAt outsideGroup(std::string_view group) {
    return {group, true, false};
}

LinesLookedAt insideGroup(std::string_view valueName) {
    return {valueName, false, true};
}

std::size_t skippableLength(std::string_view text, const LinesLookedAt &lookedAt) {
    if (lookedAt.start.empty())
        return 0; // every line may be looked at
    // The scanner proposes the lines that begin with the start's first byte (in either case), and
    // with bracketed those that begin with "[".
    LineScan scan;
    scan.lines = true;
    scan.lineFirst = quickByte(lookedAt.start[0], true);
    if (lookedAt.bracketed)
        scan.otherFirst = quickByte('[', false);
    if (lookedAt.wholeLine && !lookedAt.bracketed && lookedAt.start.size() >= 2) {
        // A group header: every header begins with "[", but few with the wanted one's first two
        // bytes, so the scanner proposes the places where those two stand, wherever they are. A
        // line that text cuts off after its first byte is not proposed, but it is the last line,
        // where the skip stops all the same.
        scan.lines = false;
        scan.hits = true;
        scan.hitFirst = scan.lineFirst;
        scan.hitLast = quickByte(lookedAt.start[1], true);
        scan.hitLastAt = 1;
    }
    ScanBatch batch;
    for (std::size_t p = 0; (p = nextCandidate(scan, text, p, batch)) != none; ++p)
        if (lineStartsAt(text, p) && lookedAtFrom(text, p, lookedAt))
            return p;
    return lastLineStart(text);
}

void skipLines(LineFile &file, const LinesLookedAt &lookedAt) {
    std::string_view ahead = readAhead(file);
    if (!ahead.empty())
        takeReadAhead(file, skippableLength(ahead, lookedAt));
}
