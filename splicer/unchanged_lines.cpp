#include "unchanged_lines.h"

#include "foundation/line_scan.h"
#include "foundation/platform_conventions.h"
#include "line_rules.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace {

constexpr std::size_t none = std::string_view::npos;

// A search string that the lines ahead can be searched for as a whole: it cannot reach from one
// line into the next, and it is found in the middle of a line only.
bool searchableAcrossLines(const std::string &needle) {
    return !needle.empty() && needle.find_first_of("\r\n") == none;
}

// False when every line must go through the pass one by one. The lines taken at once are those
// that keep the scope as it stands (headers stop while they are tested), so they get the edit of
// a line whose scope and previous scope are both the current one.
bool stopsFor(const PassState &state, const SplicerOptions &options, UnchangedScan &stops) {
    stops.headers = testsGroupHeaders(state.scopeState, options);
    // Held blank lines are taken out of the window and put back in front of the next line, in
    // every part of the file: the window's flushes then differ from its flushes for lines that
    // pass, so blank lines stop the lines, for the pass to hold them.
    stops.blanks = holdsBlankLines(options);
    switch (lineEditFor(options, state.scopeState, state.scopeState)) {
    case LineEdit::none:
        // Outside the wanted group or finished, or /LAST in scope: its edit comes after the last
        // line, or in a group in front of the header that ends it (after the blank lines before
        // that header, which stop the lines too).
        return true;
    case LineEdit::searchHits:
        if (!searchableAcrossLines(options.searchString))
            return false;
        stops.hits = true;
        return true;
    default:
        return false; // every line in scope is edited: the first line of the file or group
    }
}

// The scan that proposes what stops: headers and blank lines (which begin with the line end) as
// they stop, and the hits by the search string's first and last byte. (The reader tells where
// lines end otherwise than in the source's own line end.)
LineScan scanFor(const UnchangedScan &stops, const SplicerOptions &options,
                 std::string_view lineEnd) {
    LineScan scan = stops.hits ? hitScanFor(options) : LineScan{};
    scan.lines = stops.headers || stops.blanks;
    scan.lineFirst = quickByte(stops.headers ? '[' : lineEnd[0], false);
    if (stops.headers && stops.blanks)
        scan.otherFirst = quickByte(lineEnd[0], false);
    return scan;
}

// Start of the line that holds position at: the position after the line end that last comes
// before it, or 0. Every line end before at is the window's own (CR LF or LF; the lines stop at
// any other), so the last one is found by its LF: under POSIX conventions any LF, elsewhere one
// that a CR comes right before, for there an LF alone is a byte of its line.
std::size_t lineStart(std::string_view text, std::size_t at) {
    for (std::size_t end = at; end > 0;) {
        std::size_t lineFeed = text.rfind('\n', end - 1);
        if (lineFeed == none)
            return 0;
        if (posixConventions || (lineFeed > 0 && text[lineFeed - 1] == '\r'))
            return lineFeed + 1;
        end = lineFeed;
    }
    return 0;
}

// True when a line that the pass must look at begins at i: a header with headers, an empty line
// (one that begins with lineEnd) with blanks.
bool stopLineAt(std::string_view text, std::size_t i, const UnchangedScan &stops,
                std::string_view lineEnd) {
    return i < text.size() &&
           ((stops.headers && text[i] == '[') || (stops.blanks && text[i] == lineEnd[0]));
}

// A place in the lines ahead where the pass must look itself.
enum class StopKind {
    hit,        // a hit begins at at
    line,       // a header or blank line begins at at
    foreignEnd, // the line before at ends otherwise than by the source's own line end
};

struct Stop {
    std::size_t at = none;
    StopKind kind = StopKind::hit;
};

// The stop at the candidate p (p < text.size()), if there is one there. A hit begins before the
// last byte of text. (No line after a line end not of the source's own kind comes here: the
// lines stop at the first, and the scan does not go past it.)
Stop stopAt(std::string_view text, std::size_t p, const UnchangedScan &stops,
            const SplicerOptions &options, std::string_view lineEnd) {
    if (stopLineAt(text, p, stops, lineEnd) && lineStartsAt(text, p))
        return {p, StopKind::line};
    if (stops.hits && p + 1 < text.size() &&
        hitAt(text, p, options.searchString, options.caseSensitive))
        return {p, StopKind::hit};
    return {};
}

// True when line (a header, without its line end) is one of another group while the pass is
// outside the wanted group: the pass would take it as any other line, for the group stays left.
bool passableHeaderLine(const PassState &state, const SplicerOptions &options,
                        std::string_view line) {
    return state.scopeState == ScopeState::outsideGroup &&
           groupHeaderOf(line, options.groupHeader) == GroupHeader::otherGroup;
}

// passableHeaderLine of the line that begins at at in ahead, which must be whole.
bool passableHeader(const PassState &state, const SplicerOptions &options, std::string_view ahead,
                    std::size_t at) {
    if (at >= ahead.size())
        return false;
    std::size_t end = ahead.find(state.window.lineEnd[0], at);
    return end != none && passableHeaderLine(state, options, ahead.substr(at, end - at));
}

// True when text holds lineEnd (CR LF or LF) at position i.
bool lineEndAt(std::string_view text, std::size_t i, std::string_view lineEnd) {
    return i + lineEnd.size() <= text.size() && text[i] == lineEnd[0] &&
           (lineEnd.size() == 1 || text[i + 1] == lineEnd[1]);
}

// The first stop from position from on: where the pass must look at a line itself. Headers of
// other groups outside the wanted group are passed over, as the pass would take them. text may end
// before the block does (at a line end of another kind), while the scan's batch may hold the
// candidates of all of it: those after text's end stay in the batch for the calls that look there.
Stop firstStop(const PassState &state, const SplicerOptions &options, std::string_view text,
               std::size_t from, UnchangedScan &scan) {
    for (std::size_t p = from;
         (p = nextCandidate(scan.scan, text, p, scan.batch)) != none && p < text.size(); ++p) {
        Stop stop = stopAt(text, p, scan, options, state.window.lineEnd);
        if (stop.at != none &&
            !(stop.kind == StopKind::line && passableHeader(state, options, text, p)))
            return stop;
    }
    return {};
}

// The length of the blank lines that begin at at in text and of the line after them, when they
// may pass as lines that no edit touches, else 0. The pass would hold the blank lines back and put
// them in front of that line again: the same text, and, when the window has room for all of them,
// no flush in between either way. So they pass when that room is left, the line after them is
// whole in text, ends in the window's line end and is no line that stops the lines itself.
std::size_t passableBlankLines(const PassState &state, const SplicerOptions &options,
                               std::string_view text, std::size_t at, const UnchangedScan &scan) {
    std::string_view lineEnd = state.window.lineEnd;
    if (scan.hits || !lineEndAt(text, at, lineEnd))
        return 0;
    std::size_t next = at;
    while (lineEndAt(text, next, lineEnd))
        next += lineEnd.size();
    std::size_t end = next < text.size() ? text.find(lineEnd[0], next) : none;
    if (end == none || !lineEndAt(text, end, lineEnd))
        return 0;
    if (stopLineAt(text, next, scan, lineEnd) &&
        !passableHeaderLine(state, options, text.substr(next, end - next)))
        return 0;
    std::size_t length = end + lineEnd.size() - at;
    return static_cast<std::int64_t>(length) <= windowRoom(state) ? length : 0;
}

// Puts lines (whole lines at the start of what the source has read ahead) into the window as
// finished text, and takes them from the source.
void passLines(PassState &state, std::string_view lines) {
    appendWholeLines(state, lines);
    takeReadAhead(state.inputFile, lines.size());
}

// Makes scan the one for the block whose bytes ahead begin at ahead, in the scope that the pass
// stands in; a scan that is that already stays, with the batch it reached.
void prepareScan(const PassState &state, const SplicerOptions &options, std::string_view ahead,
                 UnchangedScan &scan) {
    if (scan.block == state.inputFile.blocksRead && scan.scope == state.scopeState)
        return;
    scan = UnchangedScan{};
    scan.block = state.inputFile.blocksRead;
    scan.origin = ahead.data();
    scan.scope = state.scopeState;
    scan.any = stopsFor(state, options, scan);
    scan.scan = scanFor(scan, options, state.window.lineEnd);
}

} // namespace

std::size_t passUnchangedLines(PassState &state, const SplicerOptions &options) {
    LineFile &source = state.inputFile;
    UnchangedScan &scan = state.unchangedScan;
    for (;;) {
        if (!state.skipUnchangedLines)
            return none;
        keepWindowBeforeRead(state);
        std::string_view ahead = readAhead(source);
        checkIo();
        if (ahead.size() < 2)
            return none;
        prepareScan(state, options, ahead, scan);
        if (!scan.any)
            return none;
        // The scan sees the block from its origin; lines are taken from position from on.
        auto from = static_cast<std::size_t>(ahead.data() - scan.origin);
        std::string_view text(scan.origin, from + ahead.size());
        // Every line that begins before the last byte is looked at; a hit in the last line, which
        // is not yet whole, stops at that line's start like the end of what is whole. A line
        // ended otherwise than by the source's own line end stops the lines too, where the reader
        // has found one: nothing after it is looked at now.
        std::size_t foreign = foreignLineEndAhead(source, ahead, 0);
        if (foreign != none && ahead.substr(0, foreign).find(state.window.lineEnd[0]) == none)
            return none; // the first line ends in it: the pass takes that line
        std::string_view scanned = foreign == none ? text : text.substr(0, from + foreign + 1);
        Stop stop = firstStop(state, options, scanned, from, scan);
        if (stop.at == none && foreign != none)
            stop = {from + foreign + 1, StopKind::foreignEnd};
        std::size_t taken; // where in text the lines taken here end
        std::string_view lines = text.substr(from);
        if (stop.at == none)
            taken = from + lastLineStart(lines); // up to the line not yet whole
        else if (stop.kind == StopKind::line)
            taken = stop.at;
        else if (stop.kind == StopKind::hit)
            taken = from + lineStart(lines, stop.at - from);
        else
            taken = from + lineStart(lines, stop.at - 1 - from); // the line that it ends
        if (taken > from)
            passLines(state, text.substr(from, taken - from));
        std::size_t blank = stop.kind == StopKind::line
                                ? passableBlankLines(state, options, scanned, stop.at, scan)
                                : 0;
        if (blank > 0) {
            passLines(state, text.substr(taken, blank));
            continue;
        }
        if (stop.at != none)
            return stop.kind == StopKind::hit ? stop.at - taken : none;
        if (taken < text.size())
            return none; // the pass takes the line not yet whole
    }
}

std::size_t findHitInLine(PassState &state, const SplicerOptions &options, std::size_t from) {
    UnchangedScan &scan = state.unchangedScan;
    std::string_view line = currentLine(state);
    const LineFile &source = state.inputFile;
    const char *blockEnd = source.buffer.data() + source.held;
    // The scan of the block proposes every hit from its origin on, and its batches hold for any
    // text from that origin that reaches as far.
    if (scan.block != source.blocksRead || !scan.hits || line.data() < scan.origin ||
        line.data() + line.size() > blockEnd) {
        if (from == 0) // a line's first search: the batch left is another line's
            state.lineBatch = ScanBatch{};
        return findHit(line, from, state.hitScan, options, state.lineBatch);
    }
    // The scan goes little further than the line: where candidates are few, a scan on to the next
    // one would cross many lines, and do so again for each of them; a little further leaves the
    // batch that the lines after it take up.
    auto base = static_cast<std::size_t>(line.data() - scan.origin);
    std::size_t reach = std::min(base + line.size() + 2 * ScanBatch::size,
                                 static_cast<std::size_t>(blockEnd - scan.origin));
    std::size_t hit = nextHit(std::string_view(scan.origin, reach), base + from, base + line.size(),
                              scan.scan, options, scan.batch);
    return hit == none ? none : hit - base;
}
