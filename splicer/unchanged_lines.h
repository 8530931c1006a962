// Whole lines that no edit can touch, taken from what the source has read ahead straight into
// the window, so that a stretch of the file without hits costs no work line by line.
#pragma once

#include "edit_window.h"
#include "options.h"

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

// Puts into the window, as finished text, the whole lines that the source has read ahead and
// that the pass would copy unchanged, and takes them from the source. It stops in front of the
// first line that the pass must look at itself: one that holds the search string, a group header
// that may change the scope, a blank line that /LAST in a group holds back, one ended otherwise
// than by the source's own line end, and one not yet whole in the bytes read ahead. Returns where
// in that line the search string's first hit begins when the line stops for it, else npos. The
// window flushes exactly where it would with the lines taken one at a time, and never holds more.
// Called at a line's start with nothing unfinished in the window; scan is the one that the last
// call left.
std::size_t passUnchangedLines(PassState &state, const SplicerOptions &options,
                               UnchangedScan &scan);
