// One edit at a found place: insert after or before it, replace it, or remove it.
#pragma once

#include "edit_window.h"
#include "options.h"

#include <cstdint>

// True when the run removes what it finds: a replacement without any TEXT.
bool removesFound(const SplicerOptions &options);

// Makes one edit at the window's cursor. offset is the distance from the cursor to the found
// text (character mode only). Afterwards the cursor stands after both the inserted and the
// found text; with onlyOnce the pass is marked finished.
void applyEdit(PassState &state, const SplicerOptions &options, std::int64_t offset);

// A whole line (with its line end) that holds hits, edited while it stays out of the window. It is
// entered with enterOutsideLine, edited with editOutsideLine and finished with
// finishOutsideLine: the window then makes the same room tests and gets the same finished text
// as when the line is read into it, edited there and the cursor put at the end.
struct OutsideLine {
    std::string_view text;  // the line and its line end
    std::size_t cursor = 0; // the bytes of text before the cursor are finished or deleted
};

// The room test of the line's arrival in the window.
inline void enterOutsideLine(PassState &state, const OutsideLine &line) {
    ensureRoom(state, static_cast<std::int64_t>(line.text.size()));
}

// applyEdit in line mode.
void editOutsideLine(PassState &state, const SplicerOptions &options, OutsideLine &line);

// applyEdit in character mode at the hit that begins at position hit of the line, at or after
// its cursor.
void editHitInOutsideLine(PassState &state, const SplicerOptions &options, OutsideLine &line,
                          std::size_t hit);

// Makes the line's text up to position end (at or after its cursor) finished, as advanceCursor
// does.
inline void finishOutsideLineTo(PassState &state, OutsideLine &line, std::size_t end) {
    if (end > line.cursor)
        appendFinished(state, {line.text.data() + line.cursor, end - line.cursor});
    line.cursor = end;
}

// Makes the rest of the line finished.
inline void finishOutsideLine(PassState &state, OutsideLine &line) {
    finishOutsideLineTo(state, line, line.text.size());
}

// Edits every hit of the search string in the current line, which the window holds from the
// cursor on: the first only in line mode, each one left to right in character mode, every
// search starting after the previous edit. Each search looks at the window's rest of the line,
// which no edit has touched.
void editSearchHits(PassState &state, const SplicerOptions &options);
