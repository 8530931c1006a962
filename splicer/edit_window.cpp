#include "edit_window.h"

#include "foundation/run_end.h"

#include <algorithm>

namespace {

std::int64_t unfinishedLength(const EditWindow &window) {
    return static_cast<std::int64_t>(window.unfinishedBuffer.size() - window.unfinishedStart);
}

} // namespace

std::int64_t windowLimitFor(std::size_t searchLength) {
    return windowSize - static_cast<std::int64_t>(searchLength);
}

std::string content(const EditWindow &window) {
    return window.finished + std::string(unfinishedText(window));
}

void flushWindow(PassState &state) {
    writeText(state.outputFile, state.window.finished);
    checkIo();
    state.window.finished.clear();
}

void appendWholeLines(PassState &state, std::string_view lines) {
    // The lines that fit into the room left go in as one piece, and a line that does not fit goes
    // alone, after the flush that its room makes.
    while (!lines.empty()) {
        std::int64_t room =
            state.window.limit - static_cast<std::int64_t>(state.window.finished.size());
        std::size_t piece = std::string_view::npos;
        if (room >= 2) {
            std::size_t reach = std::min(static_cast<std::size_t>(room), lines.size());
            std::size_t lastReturn = lines.rfind('\r', reach - 2);
            if (lastReturn != std::string_view::npos)
                piece = lastReturn + 2;
        }
        if (piece == std::string_view::npos)
            piece = lines.find('\r') + 2; // the first line alone, after a flush
        insertAtCursor(state, lines.substr(0, piece));
        lines.remove_prefix(piece);
    }
}

void advanceCursor(PassState &state, std::int64_t n) {
    EditWindow &w = state.window;
    std::int64_t count = std::clamp<std::int64_t>(n, 0, unfinishedLength(w));
    w.finished.append(w.unfinishedBuffer.data() + w.unfinishedStart,
                      static_cast<std::size_t>(count));
    w.unfinishedStart += static_cast<std::size_t>(count);
}

void deleteAtCursor(PassState &state, std::int64_t n) {
    EditWindow &w = state.window;
    w.unfinishedStart +=
        static_cast<std::size_t>(std::clamp<std::int64_t>(n, 0, unfinishedLength(w)));
}

namespace {

// Makes the line that the window's buffer holds current, in front of rest: makes room for it
// with its CR LF, which it then gets, and puts the cursor in front of it.
void enterBufferedLine(PassState &state, std::string_view rest) {
    EditWindow &w = state.window;
    std::size_t length = w.unfinishedBuffer.size();
    ensureRoom(state, static_cast<std::int64_t>(length + lineEnd.size()));
    w.unfinishedBuffer.append(lineEnd);
    w.unfinishedBuffer.append(rest);
    w.unfinishedStart = 0;
    state.currentLine = std::string_view(w.unfinishedBuffer).substr(0, length);
}

} // namespace

void readLineIntoWindow(PassState &state) {
    EditWindow &w = state.window;
    std::string rest(unfinishedText(w)); // empty when the pass reads: it reads at a line's end
    // The line is read straight into the window's buffer, so that a long line is held once.
    readLineInto(state.inputFile, w.unfinishedBuffer);
    checkIo();
    enterBufferedLine(state, rest);
}

void putLineIntoWindow(PassState &state, std::string_view line) {
    state.window.unfinishedBuffer.assign(line);
    enterBufferedLine(state, {});
}

void insertLineAtCursor(PassState &state, std::string_view s) {
    ensureRoom(state, static_cast<std::int64_t>(s.size() + lineEnd.size()));
    state.window.finished.append(s).append(lineEnd);
}

void restoreHeldBlankLines(PassState &state) {
    for (int i = 0; i < state.heldBlankLines; ++i)
        insertAtCursor(state, lineEnd);
    state.heldBlankLines = 0;
}
