#include "edit_window.h"

#include "foundation/run_end.h"

#include <algorithm>

std::int64_t windowLimitFor(std::size_t searchLength) {
    return windowSize - static_cast<std::int64_t>(searchLength);
}

std::string finishedText(const PassState &state) {
    return deferredText(state.outputFile);
}

std::string unfinishedText(const EditWindow &window) {
    const CurrentLine &line = window.line;
    std::string text = std::string(line.text) + std::string(line.end);
    return text.substr(std::min(line.cursor, text.size()));
}

void flushWindow(PassState &state) {
    writeDeferred(state.outputFile);
    checkIo();
}

void keepWindowFromBlock(PassState &state) {
    CurrentLine &line = state.window.line;
    // A line read into crossingLine is shown whole from there, and stays.
    if (line.rest() > 0 && line.text.data() != state.crossingLine.data()) {
        state.crossingLine.assign(line.text);
        line.text = state.crossingLine;
        line.end = state.window.lineEnd;
    }
}

namespace {

// The length of the first piece of lines (whole lines, each ended by lineEnd) that goes into the
// window when room is left: the lines that fit into it, or the first line alone when none fits
// (after the flush that its room then makes).
std::size_t pieceLength(std::string_view lines, std::int64_t room, std::string_view lineEnd) {
    if (room >= static_cast<std::int64_t>(lineEnd.size())) {
        std::size_t reach = std::min(static_cast<std::size_t>(room), lines.size());
        std::size_t lastEnd = lines.rfind(lineEnd[0], reach - lineEnd.size());
        if (lastEnd != std::string_view::npos)
            return lastEnd + lineEnd.size();
    }
    return lines.find(lineEnd[0]) + lineEnd.size();
}

} // namespace

void appendWholeLines(PassState &state, std::string_view lines) {
    while (!lines.empty()) {
        std::size_t length = pieceLength(lines, windowRoom(state), state.window.lineEnd);
        ensureRoom(state, static_cast<std::int64_t>(length));
        appendFinished(state, lines.substr(0, length));
        lines.remove_prefix(length);
    }
}

void finishLineApart(PassState &state, std::size_t end) {
    CurrentLine &line = state.window.line;
    if (line.cursor < line.text.size())
        appendFinished(state, line.text.substr(line.cursor, end - line.cursor));
    if (end > line.text.size()) {
        std::size_t from = std::max(line.cursor, line.text.size()) - line.text.size();
        appendFinished(state, line.end.substr(from, end - line.text.size() - from));
    }
    line.cursor = end;
}

void readLineIntoWindow(PassState &state) {
    EditWindow &w = state.window;
    LineFile &source = state.inputFile;
    std::string_view text;
    std::string_view end;
    if (!takeWholeLine(source, text, end)) {
        // A line that reading takes in more than the bytes read ahead is read into a buffer of
        // its own.
        readLineInto(source, state.crossingLine);
        checkIo();
        text = state.crossingLine;
    }
    w.lineEnd = source.ownLineEnd;
    // The line end that the data holds goes out where it lies when it is the window's own (CR LF
    // or LF, told apart from a CR alone by length and first byte).
    if (end.size() != w.lineEnd.size() || end[0] != w.lineEnd[0])
        end = w.lineEnd;
    ensureRoom(state, static_cast<std::int64_t>(text.size() + end.size()));
    w.line = {text, end, 0};
}

void restoreHeldBlankLines(PassState &state) {
    for (int i = 0; i < state.heldBlankLines; ++i)
        insertAtCursor(state, state.window.lineEnd);
    state.heldBlankLines = 0;
}
