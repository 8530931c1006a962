#include "unchanged_lines.h"

#include "edit.h"
#include "foundation/line_scan.h"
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
    LineScan scan;        // proposes these lines, the hits and the lines after a lone CR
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
    // pass, so blank lines go through the pass.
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

// The scan that proposes what stops: the lines after a lone CR always, headers and blank lines
// as they stop, and the hits by the search string's first and last byte.
LineScan scanFor(const Stops &stops, const SplicerOptions &options) {
    LineScan scan;
    scan.afterLoneCr = true;
    scan.lines = stops.headers || stops.blanks;
    scan.lineFirst = quickByte(stops.headers ? '[' : '\r', false);
    scan.otherFirst = quickByte(stops.blanks ? '\r' : '[', false);
    if (stops.hits) {
        const std::string &needle = options.searchString;
        scan.hits = true;
        scan.hitFirst = quickByte(needle.front(), !options.caseSensitive);
        scan.hitLast = quickByte(needle.back(), !options.caseSensitive);
        scan.hitLastAt = needle.size() - 1;
    }
    return scan;
}

// Start of the line that holds position at: the position after the CR LF that last comes
// before it, or 0.
std::size_t lineStart(std::string_view text, std::size_t at) {
    for (std::size_t i = at; i > 0; --i)
        if (text[i - 1] == '\r')
            return i + 1;
    return 0;
}

// True when a line that the pass must look at begins at i: a header with headers, an empty line
// with blanks.
bool stopLineAt(std::string_view text, std::size_t i, const Stops &stops) {
    return i < text.size() &&
           ((stops.headers && text[i] == '[') || (stops.blanks && text[i] == '\r'));
}

// A place in the lines ahead where the pass must look itself.
enum class StopKind {
    hit,    // a hit begins at at
    line,   // a header or blank line begins at at
    loneCr, // the line before at ends in a lone CR
};

struct Stop {
    std::size_t at = none;
    StopKind kind = StopKind::hit;
};

// The stop at the candidate p (p < text.size()), if there is one there. A hit begins before the
// last byte of text.
Stop stopAt(std::string_view text, std::size_t p, const Stops &stops,
            const SplicerOptions &options) {
    if (lineStartsAt(text, p)) {
        if (p > 0 && text[p - 1] == '\r')
            return {p, StopKind::loneCr};
        if (stopLineAt(text, p, stops))
            return {p, StopKind::line};
    }
    if (stops.hits && p + 1 < text.size() &&
        hitAt(text, p, options.searchString, options.caseSensitive))
        return {p, StopKind::hit};
    return {};
}

// The first stop from position from on. batch is the one that an earlier search in the same text
// with the same stops left, if any.
Stop firstStop(std::string_view text, std::size_t from, const Stops &stops,
               const SplicerOptions &options, ScanBatch &batch) {
    for (std::size_t p = from; (p = nextCandidate(stops.scan, text, p, batch)) != none; ++p) {
        Stop stop = stopAt(text, p, stops, options);
        if (stop.at != none)
            return stop;
    }
    return {};
}

// The end (its CR) of the line that holds the hit at hitAt, when the pass's edit of that line
// is made here, else none. That is the edit of the hits of that line with the command-line text,
// or with the lines of a text file once an edit has kept them: the same steps on every hit line,
// which read nothing. The line must be whole and ended by CR LF.
std::size_t editableHitLineEnd(const SplicerOptions &options, bool textKept, std::string_view ahead,
                               std::size_t hitAt) {
    if (options.textFromFile && !textKept)
        return none;
    std::size_t end = ahead.find('\r', hitAt);
    if (end == none || end + 1 >= ahead.size() || ahead[end + 1] != '\n')
        return none;
    return end;
}

// Takes the hit line into the window and edits it as the pass does after reading it: the same
// window operations in the same order, so the window flushes at the same places. In line mode
// the edit is the same at any hit, so the line is not searched again.
void editHitLine(PassState &state, const SplicerOptions &options, std::string_view line) {
    putLineIntoWindow(state, line);
    if (options.characterMode)
        editSearchHits(state, options);
    else
        applyEdit(state, options, 0);
    cursorToEnd(state);
}

// True when a header of another group begins at at while the pass is outside the wanted group:
// the pass would take it as any other line, for the group stays left. Its line must be whole.
bool passableHeader(const PassState &state, const SplicerOptions &options, std::string_view ahead,
                    std::size_t at) {
    if (state.scopeState != ScopeState::outsideGroup || at >= ahead.size())
        return false;
    std::size_t end = ahead.find('\r', at);
    return end != none && groupHeaderOf(ahead.substr(at, end - at), options.groupHeader) ==
                              GroupHeader::otherGroup;
}

// The first stop from position from on that the pass must look at itself: headers of other
// groups outside the wanted group are passed over.
Stop firstPassStop(const PassState &state, const SplicerOptions &options, std::string_view ahead,
                   std::size_t from, const Stops &stops, ScanBatch &batch) {
    for (;;) {
        Stop stop = firstStop(ahead, from, stops, options, batch);
        if (stop.at == none || stop.kind != StopKind::line ||
            !passableHeader(state, options, ahead, stop.at))
            return stop;
        from = stop.at + 1;
    }
}

} // namespace

void passUnchangedLines(PassState &state, const SplicerOptions &options) {
    if (!state.skipUnchangedLines)
        return;
    Stops stops;
    bool stopsKnown = false; // false again after an edit with /ONCE, which finishes the pass
    for (;;) {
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
                stops.scan = scanFor(stops, options);
                stopsKnown = true;
            }
            if (ahead.size() - from < 2 ||
                (stopLineAt(ahead, from, stops) && !passableHeader(state, options, ahead, from))) {
                if (from == 0 || from < ahead.size())
                    return;
                break; // every byte read ahead is taken: read on
            }
            // Every line that begins before the last byte is looked at; a hit in the last line,
            // which is not yet whole, stops at that line's start like the end of what is whole.
            Stop stop = firstPassStop(state, options, ahead, from, stops, batch);
            std::size_t taken;
            std::size_t hitLineEnd = none;
            if (stop.at == none) {
                taken = std::max(from, lastLineStart(ahead)); // up to the line not yet whole
            } else if (stop.kind == StopKind::hit) {
                taken = lineStart(ahead, stop.at);
                hitLineEnd = editableHitLineEnd(options, textKept(state), ahead, stop.at);
            } else if (stop.kind == StopKind::line) {
                taken = stop.at;
            } else {
                taken = lineStart(ahead, stop.at - 1); // the line that the lone CR ends
            }
            if (taken > from) {
                appendWholeLines(state, ahead.substr(from, taken - from));
                takeReadAhead(state.inputFile, taken - from);
            }
            if (hitLineEnd == none)
                return;
            editHitLine(state, options, ahead.substr(taken, hitLineEnd - taken));
            stopsKnown = !options.onlyOnce;
            from = hitLineEnd + 2;
            takeReadAhead(state.inputFile, from - taken);
        }
    }
}
