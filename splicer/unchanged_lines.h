// Whole lines that no edit can touch, taken from what the source has read ahead straight into
// the window, so that a stretch of the file without hits costs no work line by line.
#pragma once

#include "edit_window.h"
#include "options.h"

// Puts into the window, as finished text, the whole lines that the source has read ahead and
// that the pass would copy unchanged, and takes them from the source. It stops in front of the
// first line that the pass must look at itself: one that holds the search string, a group
// header while headers matter, a blank line that /LAST in a group holds back, one ended otherwise
// than by the source's own line end, and one not yet whole in the buffer. Some of these it takes
// itself, with the room tests and the finished text that the pass gives them, and goes on after
// them: a line that holds the search string when its edit reads nothing (the command-line text, or
// a text file's lines once kept; in line or character mode), and held blank lines with the line
// after them when that line leaves the scope as it stands. The window flushes exactly where it
// would with the lines taken one at a time, and never holds more. Called at a line's start with
// nothing unfinished in the window.
void passUnchangedLines(PassState &state, const SplicerOptions &options);
