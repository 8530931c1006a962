// Whole lines that the lookup need not look at, taken from what the INI file has read ahead at
// once, so that a stretch of the file without the group or the entry costs no work line by line.
#pragma once

#include "foundation/line_file.h"

#include <cstddef>
#include <string_view>

// The lines ahead that the lookup must read itself; it passes over every other line.
struct LinesLookedAt {
    std::string_view start; // upper-cased: a line that begins with it (in any case) is looked at
    bool wholeLine = false; // only a line that is start and nothing more (a group header)
    bool bracketed = false; // also every line that begins with "["
};

// Outside the wanted group only its header matters.
LinesLookedAt outsideGroup(std::string_view group);

// Inside it an entry of the name and any line that ends the group.
LinesLookedAt insideGroup(std::string_view valueName);

// The length of the whole lines at the start of text that lookedAt passes over: up to the start
// of the first line looked at, or of the last line that text may not hold whole. A line looked
// at includes one that text cuts off too early to tell. text begins at a line's start.
std::size_t skippableLength(std::string_view text, const LinesLookedAt &lookedAt);

// Takes those lines from what file has read ahead (refilling its buffer when all of it is
// taken, as the end test would). Called at a line's start; the caller tests ioResult.
void skipLines(LineFile &file, const LinesLookedAt &lookedAt);
