// Whole lines that no edit can touch, taken from what the source has read ahead straight into
// the window, so that a stretch of the file without hits costs no work line by line.
#pragma once

#include "edit_window.h"
#include "options.h"

// Puts into the window, as finished text, the whole lines that the source has read ahead and
// that the pass would copy unchanged, and takes them from the source. It stops in front of the
// first line that the pass must look at itself: one that holds the search string, a group header
// that may change the scope, a blank line that /LAST in a group holds back, one ended otherwise
// than by the source's own line end, and one not yet whole in the bytes read ahead. Returns where
// in that line the search string's first hit begins when the line stops for it, else npos. The
// window flushes exactly where it would with the lines taken one at a time, and never holds more.
// Called at a line's start with nothing unfinished in the window; state.unchangedScan is the one
// that the last call left.
std::size_t passUnchangedLines(PassState &state, const SplicerOptions &options);

// Position in the current line's text of the first hit of the search string at or after from, or
// npos. Where the line lies in the block that the fast path has scanned for hits, the scan's
// proposals are taken up there (the search of the rest of a line after an edit costs nothing
// more); elsewhere the line is searched itself.
std::size_t findHitInLine(PassState &state, const SplicerOptions &options, std::size_t from);
