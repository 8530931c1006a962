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
    return std::string(window.finished.view()) + std::string(unfinishedText(window));
}

void flushWindow(PassState &state, std::string_view after) {
    writeText(state.outputFile, state.window.finished.view(), after);
    checkIo();
    state.window.finished.clear();
}

namespace {

// The length of the first piece of lines (whole lines, each ended by CR LF) that goes into the
// window when room is left: the lines that fit into it, or the first line alone when none fits
// (after the flush that its room then makes).
std::size_t pieceLength(std::string_view lines, std::int64_t room) {
    if (room >= 2) {
        std::size_t reach = std::min(static_cast<std::size_t>(room), lines.size());
        std::size_t lastReturn = lines.rfind('\r', reach - 2);
        if (lastReturn != std::string_view::npos)
            return lastReturn + 2;
    }
    return lines.find('\r') + 2;
}

} // namespace

void appendWholeLines(PassState &state, std::string_view lines) {
    EditWindow &w = state.window;
    // A piece goes into the window as insertAtCursor puts it: after the room test. When the
    // output gathers its bytes into large writes, a short piece is not copied into the window
    // at once: if the next piece's room test flushes, the window and that piece leave in that
    // flush's one write operation, from where they lie, which gives the output the same bytes
    // (and the system the same writes, which depend only on the bytes) with one copy less. Else
    // the piece is copied then.
    std::string_view deferred;
    auto inWindow = [&] { return static_cast<std::int64_t>(w.finished.size() + deferred.size()); };
    while (!lines.empty()) {
        std::size_t length = pieceLength(lines, w.limit - inWindow());
        if (static_cast<std::int64_t>(length) + inWindow() > w.limit) {
            flushWindow(state, deferred);
        } else {
            w.finished.append(deferred);
        }
        deferred = {};
        std::string_view piece = lines.substr(0, length);
        lines.remove_prefix(length);
        if (state.outputFile.gathered)
            deferred = piece;
        else
            w.finished.append(piece);
    }
    w.finished.append(deferred);
}

void advanceCursor(PassState &state, std::int64_t n) {
    EditWindow &w = state.window;
    std::int64_t count = std::clamp<std::int64_t>(n, 0, unfinishedLength(w));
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
    state.window.finished.append(s);
    state.window.finished.append(lineEnd);
}

void restoreHeldBlankLines(PassState &state) {
    for (int i = 0; i < state.heldBlankLines; ++i)
        insertAtCursor(state, lineEnd);
    state.heldBlankLines = 0;
}
