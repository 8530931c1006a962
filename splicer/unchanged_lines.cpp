#include "unchanged_lines.h"

#include "edit.h"
#include "foundation/line_scan.h"
#include "foundation/platform_conventions.h"
#include "line_rules.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace {

constexpr std::size_t none = std::string_view::npos;

// What in the lines ahead makes the pass look at a line itself.
struct Stops {
    bool hits = false;    // a line that holds the search string
    bool headers = false; // a group header
    bool blanks = false;  // an empty line, which /LAST in a group holds back
    LineScan scan;        // proposes these lines and the hits
};

// A search string that the lines ahead can be searched for as a whole: it cannot reach from one
// line into the next, and it is found in the middle of a line only.
bool searchableAcrossLines(const std::string &needle) {
    return !needle.empty() && needle.find_first_of("\r\n") == none;
}

// False when every line must go through the pass one by one. The lines taken at once are those
// that keep the scope as it stands (headers stop while they are tested), so they get the edit of
// a line whose scope and previous scope are both the current one.
bool stopsFor(const PassState &state, const SplicerOptions &options, Stops &stops) {
    stops.headers = testsGroupHeaders(state.scopeState, options);
    // Held blank lines are taken out of the window and put back in front of the next line, in
    // every part of the file: the window's flushes then differ from its flushes for lines that
    // pass, so blank lines stop the lines, and passHeldBlankLines takes them as the pass does.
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
LineScan scanFor(const Stops &stops, const SplicerOptions &options, std::string_view lineEnd) {
    LineScan scan;
    scan.lines = stops.headers || stops.blanks;
    scan.lineFirst = quickByte(stops.headers ? '[' : lineEnd[0], false);
    if (stops.headers && stops.blanks)
        scan.otherFirst = quickByte(lineEnd[0], false);
    if (stops.hits) {
        const std::string &needle = options.searchString;
        scan.hits = true;
        scan.hitFirst = quickByte(needle.front(), !options.caseSensitive);
        scan.hitLast = quickByte(needle.back(), !options.caseSensitive);
        scan.hitLastAt = needle.size() - 1;
    }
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
bool stopLineAt(std::string_view text, std::size_t i, const Stops &stops,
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
Stop stopAt(std::string_view text, std::size_t p, const Stops &stops, const SplicerOptions &options,
            std::string_view lineEnd) {
    if (stopLineAt(text, p, stops, lineEnd) && lineStartsAt(text, p))
        return {p, StopKind::line};
    if (stops.hits && p + 1 < text.size() &&
        hitAt(text, p, options.searchString, options.caseSensitive))
        return {p, StopKind::hit};
    return {};
}

// The first stop from position from on. batch is the one that an earlier search in the same text
// with the same stops left, if any.
Stop firstStop(std::string_view text, std::size_t from, const Stops &stops,
               const SplicerOptions &options, std::string_view lineEnd, ScanBatch &batch) {
    for (std::size_t p = from; (p = nextCandidate(stops.scan, text, p, batch)) != none; ++p) {
        Stop stop = stopAt(text, p, stops, options, lineEnd);
        if (stop.at != none)
            return stop;
    }
    return {};
}

// True when a header of another group begins at at while the pass is outside the wanted group:
// the pass would take it as any other line, for the group stays left. Its line must be whole.
bool passableHeader(const PassState &state, const SplicerOptions &options, std::string_view ahead,
                    std::size_t at) {
    if (state.scopeState != ScopeState::outsideGroup || at >= ahead.size())
        return false;
    std::size_t end = ahead.find(state.window.lineEnd[0], at);
    return end != none && groupHeaderOf(ahead.substr(at, end - at), options.groupHeader) ==
                              GroupHeader::otherGroup;
}

// The end (the first byte of its line end) of the line that begins at start, when that line is
// whole and ended by lineEnd in ahead, else none. ahead holds no other line end before that one.
std::size_t wholeLineEnd(std::string_view ahead, std::size_t start, std::string_view lineEnd) {
    std::size_t end = ahead.find(lineEnd[0], start);
    if (end == none || end + lineEnd.size() > ahead.size() ||
        (lineEnd.size() == 2 && ahead[end + 1] != lineEnd[1]))
        return none;
    return end;
}

// Edits the line that begins at start and holds the first hit at firstHit as the pass edits it
// after reading it, while it stays out of the window (see OutsideLine). Done when the edit reads
// nothing (the command-line text, or a text file's lines once kept) and the line is whole;
// returns the position after the line, else none. In line mode the edit is the same at any hit,
// so the line is not searched again; in character mode the scan that found the first hit
// proposes the others, and each search begins after the previous edit, as the pass's does.
std::size_t passHitLine(PassState &state, const SplicerOptions &options, std::string_view ahead,
                        std::size_t start, std::size_t firstHit, const Stops &stops,
                        ScanBatch &batch) {
    std::string_view lineEnd = state.window.lineEnd;
    std::size_t end = wholeLineEnd(ahead, firstHit, lineEnd);
    if ((options.textFromFile && !textKept(state)) || end == none)
        return none;
    OutsideLine line{ahead.substr(start, end + lineEnd.size() - start)};
    enterOutsideLine(state, line);
    if (!options.characterMode) {
        editOutsideLine(state, options, line);
    } else {
        editHitInOutsideLine(state, options, line, firstHit - start);
        // A hit cannot reach the line's end, for the search string holds no line end.
        for (std::size_t p = start + line.cursor;
             (p = nextCandidate(stops.scan, ahead, p, batch)) < end; ++p) {
            if (p >= start + line.cursor &&
                hitAt(ahead, p, options.searchString, options.caseSensitive))
                editHitInOutsideLine(state, options, line, p - start);
        }
    }
    finishOutsideLine(state, line);
    return end + lineEnd.size();
}

// Takes the blank lines (line ends) that begin at start and the line after them as the pass takes
// them while it holds blank lines back (/LAST in a group): each blank line enters the window and
// is held, the next line enters, and the held lines go back in front of it. Done when that line
// is whole and leaves the scope as it stands (no header, or outside the wanted group a header
// of another group); returns the position after it, else none. Nor is it done when that line
// ends where the bytes read ahead end: the pass looks for the end of the input as soon as the
// line has arrived, which reads on before the held lines go back, and a failing read must stop
// the run before their room tests, as there.
std::size_t passHeldBlankLines(PassState &state, const SplicerOptions &options,
                               std::string_view ahead, std::size_t start) {
    std::string_view lineEnd = state.window.lineEnd;
    std::size_t line = start;
    while (ahead.compare(line, lineEnd.size(), lineEnd) == 0)
        line += lineEnd.size();
    std::size_t end = line < ahead.size() && !endsLineText(ahead[line])
                          ? wholeLineEnd(ahead, line, lineEnd)
                          : none;
    if (end == none || end + lineEnd.size() == ahead.size() ||
        (testsGroupHeaders(state.scopeState, options) && ahead[line] == '[' &&
         !passableHeader(state, options, ahead, line)))
        return none;
    // The lines stay out of the window, which makes the same room tests and gets the same
    // finished text: each blank line's arrival, the next line's, then the held lines put back.
    // The held lines go back as the source's own line ends, so that the finished text stays one
    // stretch of the block read ahead.
    const auto endSize = static_cast<std::int64_t>(lineEnd.size());
    for (std::size_t blank = start; blank < line; blank += lineEnd.size())
        ensureRoom(state, endSize);
    ensureRoom(state, static_cast<std::int64_t>(end + lineEnd.size() - line));
    for (std::size_t blank = start; blank < line; blank += lineEnd.size()) {
        ensureRoom(state, endSize);
        appendFinished(state, ahead.substr(blank, lineEnd.size()));
    }
    state.heldBlankLines = 0;
    appendFinished(state, ahead.substr(line, end + lineEnd.size() - line));
    return end + lineEnd.size();
}

// The first stop from position from on that the pass must look at itself: headers of other
// groups outside the wanted group are passed over.
Stop firstPassStop(const PassState &state, const SplicerOptions &options, std::string_view ahead,
                   std::size_t from, const Stops &stops, ScanBatch &batch) {
    for (;;) {
        Stop stop = firstStop(ahead, from, stops, options, state.window.lineEnd, batch);
        if (stop.at == none || stop.kind != StopKind::line ||
            !passableHeader(state, options, ahead, stop.at))
            return stop;
        from = stop.at + 1;
    }
}

// Defers the finished text to a gathered output's flushes (see EditWindow) while the lines are
// taken here, where all of it lies in the block read ahead, the options or the kept text; keeps
// it before the pass goes on.
class Deferring {
  public:
    explicit Deferring(PassState &state) : state_(state) {
        state.window.deferring = state.outputFile.gathered;
    }
    ~Deferring() {
        keepDeferred(state_);
        state_.window.deferring = false;
    }
    Deferring(const Deferring &) = delete;
    Deferring &operator=(const Deferring &) = delete;

  private:
    PassState &state_;
};

} // namespace

void passUnchangedLines(PassState &state, const SplicerOptions &options) {
    if (!state.skipUnchangedLines)
        return;
    Deferring deferring(state);
    Stops stops;
    bool stopsKnown = false; // false again after an edit with /ONCE, which finishes the pass
    for (;;) {
        keepDeferred(state); // the next read may put other bytes where the pieces lie
        std::string_view ahead = readAhead(state.inputFile);
        checkIo();
        ScanBatch batch;
        // Lines are taken from position from on, after the hit lines edited in these bytes.
        for (std::size_t from = 0;;) {
            if (!stopsKnown) {
                stops = Stops{};
                batch = ScanBatch{};
                if (!stopsFor(state, options, stops))
                    return;
                stops.scan = scanFor(stops, options, state.window.lineEnd);
                stopsKnown = true;
            }
            if (ahead.size() - from < 2) {
                if (from == 0 || from < ahead.size())
                    return;
                break; // every byte read ahead is taken: read on
            }
            // Every line that begins before the last byte is looked at; a hit in the last line,
            // which is not yet whole, stops at that line's start like the end of what is whole.
            // A line ended otherwise than by the source's own line end stops the lines too, where
            // the reader has found one: nothing after it is looked at now.
            std::size_t foreign = foreignLineEndAhead(state.inputFile, ahead, from);
            if (foreign != none &&
                ahead.substr(from, foreign - from).find(state.window.lineEnd[0]) == none)
                return; // the line here ends in it: the pass takes that line
            std::string_view scanned = foreign == none ? ahead : ahead.substr(0, foreign + 1);
            Stop stop = firstPassStop(state, options, scanned, from, stops, batch);
            if (stop.at == none && foreign != none)
                stop = {foreign + 1, StopKind::foreignEnd};
            std::size_t taken;
            if (stop.at == none)
                taken = std::max(from, lastLineStart(ahead)); // up to the line not yet whole
            else if (stop.kind == StopKind::hit)
                taken = lineStart(ahead, stop.at);
            else if (stop.kind == StopKind::line)
                taken = stop.at;
            else
                taken = lineStart(ahead, stop.at - 1); // the line that the foreign line end ends
            if (taken > from) {
                appendWholeLines(state, ahead.substr(from, taken - from));
                takeReadAhead(state.inputFile, taken - from);
            }
            // The lines at the stop are taken here too when their edit is one that needs no
            // more than the bytes read ahead; else the pass takes them.
            std::size_t after = none;
            if (stop.at != none && stop.kind == StopKind::hit)
                after = passHitLine(state, options, scanned, taken, stop.at, stops, batch);
            else if (stop.at != none && stop.kind == StopKind::line &&
                     ahead[stop.at] == state.window.lineEnd[0])
                after = passHeldBlankLines(state, options, scanned, stop.at);
            if (after == none)
                return;
            if (stop.kind == StopKind::hit)
                stopsKnown = !options.onlyOnce;
            takeReadAhead(state.inputFile, after - taken);
            from = after;
        }
    }
}
