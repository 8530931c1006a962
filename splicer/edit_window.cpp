#include "edit_window.h"

#include "foundation/run_end.h"

#include <algorithm>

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

std::string finishedText(const EditWindow &window) {
    std::string text(window.copied.view());
    for (std::string_view piece : window.pieces)
        text += piece;
    return text;
}

std::string unfinishedText(const EditWindow &window) {
    const CurrentLine &line = window.line;
    std::string text = std::string(line.text) + std::string(line.end);
    return text.substr(std::min(line.cursor, text.size()));
}

void flushWindow(PassState &state) {
    EditWindow &w = state.window;
    // Pieces are listed only for a disk file, whose output takes several write operations exactly
    // as one.
    writeText(state.outputFile, w.copied.view());
    checkIo();
    w.copied.clear();
    if (!w.pieces.empty()) {
        writeTexts(state.outputFile, w.pieces);
        checkIo();
        w.pieces.clear();
        w.piecesSize = 0;
    }
}

void appendDeferring(EditWindow &window, std::string_view text) {
    if (text.empty())
        return;
    if (!window.pieces.empty() &&
        window.pieces.back().data() + window.pieces.back().size() == text.data()) {
        std::string_view &last = window.pieces.back(); // text goes on where it ends
        last = {last.data(), last.size() + text.size()};
    } else {
        window.pieces.push_back(text);
    }
    window.piecesSize += text.size();
}

void keepDeferredPieces(EditWindow &window) {
    for (std::string_view piece : window.pieces)
        window.copied.append(piece);
    window.pieces.clear();
    window.piecesSize = 0;
}

void keepWindowFromBlock(PassState &state) {
    EditWindow &w = state.window;
    keepDeferred(w);
    CurrentLine &line = w.line;
    // A line read into crossingLine is shown whole from there, and stays.
    if (line.rest() > 0 && line.text.data() != state.crossingLine.data()) {
        state.crossingLine.assign(line.text);
        line.text = state.crossingLine;
        line.end = w.lineEnd;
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
        std::size_t length = pieceLength(lines, state.window.limit - (cursor(state.window) - 1),
                                         state.window.lineEnd);
        ensureRoom(state, static_cast<std::int64_t>(length));
        appendFinished(state.window, lines.substr(0, length));
        lines.remove_prefix(length);
    }
}

void finishLineApart(EditWindow &window, std::size_t end) {
    CurrentLine &line = window.line;
    if (line.cursor < line.text.size())
        appendFinished(window, line.text.substr(line.cursor, end - line.cursor));
    if (end > line.text.size()) {
        std::size_t from = std::max(line.cursor, line.text.size()) - line.text.size();
        appendFinished(window, line.end.substr(from, end - line.text.size() - from));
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
        // its own; the next block may replace the bytes that listed pieces lie in.
        keepDeferred(w);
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
