// The sliding edit window through which every line passes from the source to the output, and
// the state of SPLICER's one pass over the source. The few operations that every edited line
// calls several times are inline here.
#pragma once

#include "foundation/line_file.h"
#include "foundation/line_scan.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

// The window's size: finished text plus a piece about to go in, before a flush. A search string's
// length is taken off it (windowLimitFor).
constexpr std::int64_t windowSize = 10240;

// The current line as the window holds it: its text where it lies (in the block that the source
// read, or in the buffer of a line that crossed a block's edge) and its line end, the window's
// own. The first `cursor` bytes of the two are finished or deleted; the rest is the window's
// unfinished text.
struct CurrentLine {
    std::string_view text;
    std::string_view end;
    std::size_t cursor = 0;
    std::size_t size() const { return text.size() + end.size(); }
    std::size_t rest() const { return size() - cursor; }
};

// The window's text is the finished text (before the cursor) followed by the unfinished rest of
// the current line with its line end (from the cursor on). The finished text waits in the output
// file as bytes deferred (deferText), which flushWindow writes: so it is copied once, or, when
// long and lying in the source's read block, written from there. Every line in the window ends
// with the source's own line end, which the window's room counts.
struct EditWindow {
    CurrentLine line;
    std::int64_t limit = windowSize; // see windowLimitFor
    // The line end of every line that the window holds: the source's own (CR LF, or LF for a
    // source of LF text), known once its first line is read.
    std::string_view lineEnd = crLf;
};

// Where the pass stands towards the wanted group: edits are made in scope only. Without a group
// the whole file is in scope; a pass edited once with /ONCE is finished.
enum class ScopeState { inScope, outsideGroup, finished };

// What the fast path keeps between its calls while the source's read block stays: the scan of the
// block from a line's start (origin), for the scope it was made for, and the batch it reached.
struct UnchangedScan {
    std::uint64_t block = 0; // the source's block that the scan is of (blocksRead); 0: none
    const char *origin = nullptr;
    ScopeState scope = ScopeState::inScope;
    bool any = false;     // false: every line goes through the pass itself
    bool hits = false;    // a line that holds the search string stops
    bool headers = false; // a group header stops
    bool blanks = false;  // an empty line, which /LAST in a group holds back, stops
    LineScan scan;        // proposes these lines and the hits
    ScanBatch batch;
};

// The state of the single pass over the source file.
struct PassState {
    LineFile inputFile;       // the source, read
    LineFile outputFile;      // the result, written only by flushWindow
    LineFile textFile;        // the "@" file of the insert text
    std::string crossingLine; // a line that crossed the edge of the source's read block
    std::string textLine;     // a line of the "@" file, read for an insert
    // The lines of a named "@" file as its first read found them, each ended by a CR (which no
    // line holds), while they are short enough to keep; later edits insert them from here. Empty
    // while none are kept.
    std::string keptText;
    LineScan hitScan; // proposes the places of the search string in a line
    // Where the search of the current line with hitScan stands, when the line is searched by a scan
    // of its own: the search of a rest after an edit goes on from there.
    ScanBatch lineBatch;
    // The command-line text with each line end it holds (CR LF, CR or LF) made the window's,
    // once the window's line end is known (textReady); under Windows conventions kept as it is.
    std::string text;
    bool textReady = false;
    ScopeState scopeState = ScopeState::inScope;
    int heldBlankLines = 0; // blank lines taken out of the window in front of the current line
    bool skipUnchangedLines = true; // whole lines that no edit touches pass at once (off: every
                                    // line goes through the pass one by one)
    UnchangedScan unchangedScan;    // the fast path's scan of the source's read block
    EditWindow window;
};

// The text of the line last read (without its line end), until the next read.
inline std::string_view currentLine(const PassState &state) {
    return state.window.line.text;
}

// True when the lines of the "@" file are kept: edits insert them without reading the file.
inline bool textKept(const PassState &state) {
    return !state.keptText.empty();
}

// The finished window limit for a search string of searchLength characters.
std::int64_t windowLimitFor(std::size_t searchLength);

// 1-based position of the cursor in the window's text.
inline std::int64_t cursor(const PassState &state) {
    return static_cast<std::int64_t>(state.outputFile.deferred) + 1;
}

// The finished text, and the text from the cursor to the end of the window.
std::string finishedText(const PassState &state);
std::string unfinishedText(const EditWindow &window);

// The whole text of the window.
inline std::string content(const PassState &state) {
    return finishedText(state) + unfinishedText(state.window);
}

// Writes the finished text to outputFile and removes it; the cursor goes to 1.
void flushWindow(PassState &state);

// The characters that may still go in before the finished text exceeds the limit.
inline std::int64_t windowRoom(const PassState &state) {
    return state.window.limit - (cursor(state) - 1);
}

// Flushes when the finished text plus n characters would exceed the limit.
inline void ensureRoom(PassState &state, std::int64_t n) {
    if (n > windowRoom(state))
        flushWindow(state);
}

// Appends text to the finished text, without a room test: what cursorToEnd or advanceCursor add
// of the current line, and what every insertion adds after its room test.
KEPT_INLINE void appendFinished(PassState &state, std::string_view text) {
    deferText(state.outputFile, text);
}

// Copies the current line's unfinished text, when it lies in the source's read block, into
// memory of its own.
void keepWindowFromBlock(PassState &state);

// Called before a look at the bytes that the source has read ahead: when that look reads the next
// block, keeps what the window shows of the block it replaces (keepWindowFromBlock).
inline void keepWindowBeforeRead(PassState &state) {
    if (readsNextBlock(state.inputFile))
        keepWindowFromBlock(state);
}

// Puts lines (whole lines, each ended by the window's line end, no other line end in them) into
// the window as finished text, flushing exactly where taking them one at a time would flush:
// there each line first makes room for itself (ensureRoom), with nothing unfinished in the window.
void appendWholeLines(PassState &state, std::string_view lines);

// finishLine of the current line up to position end, where the line's text and its line end lie
// apart.
void finishLineApart(PassState &state, std::size_t end);

// Makes the next n unfinished characters finished (fewer when the window ends sooner).
KEPT_INLINE void finishLine(PassState &state, std::size_t n) {
    CurrentLine &line = state.window.line;
    std::size_t end = line.cursor + std::min(n, line.rest());
    // Mostly the line end follows the text where it lies, or the cursor stays in the text: one
    // append then.
    if (end <= line.text.size() || line.text.data() + line.text.size() == line.end.data()) {
        appendFinished(state, {line.text.data() + line.cursor, end - line.cursor});
        line.cursor = end;
    } else {
        finishLineApart(state, end);
    }
}

// Makes everything in the window finished.
KEPT_INLINE void cursorToEnd(PassState &state) {
    if (state.window.line.rest() > 0)
        finishLine(state, state.window.line.rest());
}

// Moves the cursor n characters forward, over unfinished text.
inline void advanceCursor(PassState &state, std::int64_t n) {
    if (n > 0)
        finishLine(state, static_cast<std::size_t>(n));
}

// Removes n characters at the cursor (fewer when the window ends sooner); the cursor stays.
inline void deleteAtCursor(PassState &state, std::int64_t n) {
    CurrentLine &line = state.window.line;
    if (n > 0)
        line.cursor += std::min(static_cast<std::size_t>(n), line.rest());
}

// Reads the next line of inputFile and puts it with the window's line end at the cursor
// (currentLine shows it); the cursor stays in front of it. The first line read sets that line
// end: the source's own. Called with nothing unfinished in the window.
void readLineIntoWindow(PassState &state);

// Puts s at the cursor, after making room, and moves the cursor past it.
KEPT_INLINE void insertAtCursor(PassState &state, std::string_view s) {
    ensureRoom(state, static_cast<std::int64_t>(s.size()));
    appendFinished(state, s);
}

// insertAtCursor of s followed by the window's line end.
inline void insertLineAtCursor(PassState &state, std::string_view s) {
    EditWindow &w = state.window;
    ensureRoom(state, static_cast<std::int64_t>(s.size() + w.lineEnd.size()));
    appendFinished(state, s);
    appendFinished(state, w.lineEnd);
}

// Puts the blank lines held back in front of the current line (heldBlankLines) back at the
// cursor, each making room for itself, and holds none.
void restoreHeldBlankLines(PassState &state);
