#include "edit_window.h"

#include "foundation/run_end.h"

#include <algorithm>

namespace {

std::int64_t unfinishedLength(const EditWindow &window) {
    return static_cast<std::int64_t>(window.unfinishedBuffer.size() - window.unfinishedStart);
}

} // namespace

void FinishedText::grow(std::size_t more) {
    // At least doubled, so that a text that grows by small appends is copied a few times only.
    std::size_t capacity = std::max(size_ + more, 2 * capacity_);
    auto bytes = std::make_unique<char[]>(capacity);
    if (size_ > 0)
        std::memcpy(bytes.get(), bytes_.get(), size_);
    bytes_ = std::move(bytes);
    capacity_ = capacity;
}

std::int64_t windowLimitFor(std::size_t searchLength) {
    return windowSize - static_cast<std::int64_t>(searchLength);
}

std::string content(const EditWindow &window) {
    std::string text(window.finished.view());
    for (std::size_t i = 1; i < window.deferred.size(); ++i)
        text += window.deferred[i];
    return text + std::string(unfinishedText(window));
}

void flushWindow(PassState &state) {
    EditWindow &w = state.window;
    w.deferred[0] = w.finished.view();
    writeTexts(state.outputFile, w.deferred);
    checkIo();
    w.finished.clear();
    w.deferred.resize(1);
    w.deferredSize = 0;
}

void appendDeferring(PassState &state, std::string_view text) {
    EditWindow &w = state.window;
    if (text.empty())
        return;
    std::string_view &last = w.deferred.back();
    if (w.deferred.size() > 1 && last.data() + last.size() == text.data())
        last = {last.data(), last.size() + text.size()}; // it goes on where the last one ends
    else
        w.deferred.push_back(text);
    w.deferredSize += text.size();
}

void keepDeferredPieces(PassState &state) {
    EditWindow &w = state.window;
    for (std::size_t i = 1; i < w.deferred.size(); ++i)
        w.finished.append(w.deferred[i]);
    w.deferred.resize(1);
    w.deferredSize = 0;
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
        std::size_t length = pieceLength(lines, state.window.limit - (cursor(state.window) - 1),
                                         state.window.lineEnd);
        ensureRoom(state, static_cast<std::int64_t>(length));
        appendFinished(state, lines.substr(0, length));
        lines.remove_prefix(length);
    }
}

void advanceCursor(PassState &state, std::int64_t n) {
    EditWindow &w = state.window;
    std::int64_t count = std::clamp<std::int64_t>(n, 0, unfinishedLength(w));
    keepDeferred(state); // the unfinished text changes with the next line
    w.finished.append(std::string_view(w.unfinishedBuffer)
                          .substr(w.unfinishedStart, static_cast<std::size_t>(count)));
    w.unfinishedStart += static_cast<std::size_t>(count);
}

void deleteAtCursor(PassState &state, std::int64_t n) {
    EditWindow &w = state.window;
    w.unfinishedStart +=
        static_cast<std::size_t>(std::clamp<std::int64_t>(n, 0, unfinishedLength(w)));
}

namespace {

// Makes the line that the window's buffer holds current, in front of rest: makes room for it
// with its line end, which it then gets, and puts the cursor in front of it.
void enterBufferedLine(PassState &state, std::string_view rest) {
    EditWindow &w = state.window;
    std::size_t length = w.unfinishedBuffer.size();
    ensureRoom(state, static_cast<std::int64_t>(length + w.lineEnd.size()));
    // Each kind appended as the constant it is, which costs no more than its one or two bytes.
    if (w.lineEnd == crLf)
        w.unfinishedBuffer.append(crLf);
    else
        w.unfinishedBuffer.append(lineFeedAlone);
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
    w.lineEnd = state.inputFile.ownLineEnd;
    enterBufferedLine(state, rest);
}

void insertLineAtCursor(PassState &state, std::string_view s) {
    std::string_view lineEnd = state.window.lineEnd;
    ensureRoom(state, static_cast<std::int64_t>(s.size() + lineEnd.size()));
    appendFinished(state, s);
    appendFinished(state, lineEnd);
}

void restoreHeldBlankLines(PassState &state) {
    for (int i = 0; i < state.heldBlankLines; ++i)
        insertAtCursor(state, state.window.lineEnd);
    state.heldBlankLines = 0;
}
