#include "unchanged_lines.h"

#include "edit.h"
#include "foundation/arguments.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace {

constexpr std::size_t none = std::string_view::npos;

// A byte of the search string as a quick test: byte | caseBit == value | caseBit holds for every
// byte that the search would take for it (for a letter without case-sensitivity, both cases).
struct QuickByte {
    unsigned char value = 0;
    unsigned char caseBit = 0;
};

QuickByte quickByte(char c, bool caseSensitive) {
    auto value = static_cast<unsigned char>(c);
    bool letter = value >= 'A' && value <= 'Z';
    unsigned char caseBit = !caseSensitive && letter ? 0x20 : 0;
    return {static_cast<unsigned char>(value | caseBit), caseBit};
}

// What in the lines ahead makes the pass look at a line itself.
struct Stops {
    bool hits = false;      // a line that holds the search string
    bool headers = false;   // a group header
    bool blanks = false;    // an empty line, which /LAST in a group holds back
    QuickByte first, final; // with hits: the search string's first and last byte
};

// A search string that the lines ahead can be searched for as a whole: it cannot reach from one
// line into the next, and it is found in the middle of a line only.
bool searchableAcrossLines(const std::string &needle) {
    return !needle.empty() && needle.find_first_of("\r\n") == none;
}

// False when every line must go through the pass one by one.
bool stopsFor(const PassState &state, const SplicerOptions &options, Stops &stops) {
    stops.headers = options.groupGiven && state.scopeState != ScopeState::finished;
    // /LAST in a group takes blank lines out of the window and puts them back in front of the
    // next line, in every part of the file: the window's flushes then differ from its flushes
    // for lines that pass, so blank lines go through the pass.
    stops.blanks = options.position == PositionMode::lastLine && options.groupGiven;
    switch (state.scopeState) {
    case ScopeState::outsideGroup: // only a header can change that
    case ScopeState::finished:     // nothing is edited any more
        return true;
    default:
        switch (options.position) {
        case PositionMode::searchHit:
            if (!searchableAcrossLines(options.searchString))
                return false;
            stops.hits = true;
            stops.first = quickByte(options.searchString.front(), options.caseSensitive);
            stops.final = quickByte(options.searchString.back(), options.caseSensitive);
            return true;
        case PositionMode::lastLine:
            // The edit comes after the last line, or in a group in front of the header that
            // ends it (after the blank lines before that header, which stop the lines too).
            return true;
        default:
            return false; // the first line of the file or group is edited
        }
    }
}

// Start of the line that holds position at: the position after the CR LF that last comes
// before it, or 0.
std::size_t lineStart(std::string_view text, std::size_t at) {
    for (std::size_t i = at; i > 0; --i)
        if (text[i - 1] == '\r')
            return i + 1;
    return 0;
}

// True when a line that the pass must look at begins at i: a header with headers, an empty line
// with blanks.
bool stopLineAt(std::string_view text, std::size_t i, const Stops &stops) {
    return i < text.size() &&
           ((stops.headers && text[i] == '[') || (stops.blanks && text[i] == '\r'));
}

// True when the CR at i ends a line that the pass must look at (no LF follows it), or begins one
// after it. text holds a byte after i.
bool irregularAt(std::string_view text, std::size_t i, const Stops &stops) {
    if (text[i] != '\r')
        return false;
    if (text[i + 1] != '\n')
        return true;
    return stopLineAt(text, i + 2, stops);
}

// True when the search string (upper-cased unless caseSensitive) begins at i and ends in text.
bool hitAt(std::string_view text, std::size_t i, const std::string &needle, bool caseSensitive) {
    if (i + needle.size() > text.size())
        return false;
    for (std::size_t k = 0; k < needle.size(); ++k) {
        char byte = text[i + k];
        if ((caseSensitive ? byte : toUpperAsciiByte(byte)) != needle[k])
            return false;
    }
    return true;
}

// A place in the lines ahead where the pass must look itself.
struct Stop {
    std::size_t at = none;
    bool hit = false; // a hit begins at at; else the CR at at is irregular
};

// The stop at position i, if there is one there. text holds a byte after i.
Stop stopAt(std::string_view text, std::size_t i, const Stops &stops,
            const SplicerOptions &options) {
    if (text[i] == '\r') {
        if (irregularAt(text, i, stops))
            return {i, false};
    } else if (stops.hits && hitAt(text, i, options.searchString, options.caseSensitive)) {
        return {i, true};
    }
    return {};
}

// A batch of positions is first tested branch-free (the compiler runs the test on many bytes at
// once): the CR's next two bytes, and the first and last byte of a hit. Its flags are then
// looked at eight at a time, and only a flagged position is looked at closely. The batch last
// tested is kept: a search that goes on after a stop in it takes up its flags after the stop.
struct TestedBatch {
    static constexpr std::size_t size = 64;
    std::size_t start = none; // position of the first flag
    unsigned char flags[size] = {};
};

// The first stop among the flagged positions of the batch.
Stop stopInBatch(std::string_view text, const TestedBatch &batch, const Stops &stops,
                 const SplicerOptions &options) {
    for (std::size_t k = 0; k < TestedBatch::size; k += 8) {
        std::uint64_t eight;
        std::memcpy(&eight, batch.flags + k, sizeof eight);
        if (eight == 0)
            continue;
        for (std::size_t flagged = k; flagged < k + 8; ++flagged) {
            if (batch.flags[flagged] == 0)
                continue;
            Stop stop = stopAt(text, batch.start + flagged, stops, options);
            if (stop.at != none)
                return stop;
        }
    }
    return {};
}

// What testBatch flags: a CR whose next byte is not an LF or, with headerMask or blankMask, whose
// byte after the next is a "[" or a CR; with hitMask a first byte of the search string whose
// last byte (last bytes on) matches too.
struct BatchTest {
    unsigned char hitMask = 0, headerMask = 0, blankMask = 0;
    std::size_t last = 0;
    QuickByte first, final;
};

// Flags the batch's positions from batch.start on; false when it flags none. nextLines: the
// test looks at the byte after a CR LF as well (headerMask or blankMask is set); the test without
// it is quicker.
template <bool nextLines>
bool testBatch(const unsigned char *bytes, TestedBatch &batch, const BatchTest &test) {
    unsigned char any = 0;
    for (std::size_t k = 0; k < TestedBatch::size; ++k) {
        const unsigned char *at = bytes + batch.start + k;
        unsigned char irregular = at[1] != '\n';
        if constexpr (nextLines)
            irregular |= (test.headerMask & (at[2] == '[')) | (test.blankMask & (at[2] == '\r'));
        unsigned char flag = static_cast<unsigned char>(
            ((at[0] == '\r') & irregular) |
            (test.hitMask & ((at[0] | test.first.caseBit) == test.first.value) &
             ((at[test.last] | test.final.caseBit) == test.final.value)));
        batch.flags[k] = flag;
        any |= flag;
    }
    return any != 0;
}

// The first stop from position from on and before end (text holds a byte after end - 1): a CR
// that irregularAt, or with hits the start of a search hit that ends in text. batch is the batch
// that an earlier search in the same text with the same stops tested last, if any.
Stop firstStop(std::string_view text, std::size_t from, std::size_t end, const Stops &stops,
               const SplicerOptions &options, TestedBatch &batch) {
    const std::string &needle = options.searchString;
    const auto *bytes = reinterpret_cast<const unsigned char *>(text.data());
    std::size_t last = stops.hits ? needle.size() - 1 : 0;
    std::size_t reach = std::max<std::size_t>(2, last); // bytes the test reads after a position
    std::size_t tested = text.size() > reach ? std::min(end, text.size() - reach) : 0;
    BatchTest test;
    test.hitMask = stops.hits ? 1 : 0;
    test.headerMask = stops.headers ? 1 : 0;
    test.blankMask = stops.blanks ? 1 : 0;
    test.last = last;
    test.first = stops.first;
    test.final = stops.final;
    std::size_t i = from;
    if (batch.start != none && from >= batch.start && from < batch.start + TestedBatch::size) {
        std::memset(batch.flags, 0, from - batch.start); // the positions before from are passed
        Stop stop = stopInBatch(text, batch, stops, options);
        if (stop.at != none)
            return stop;
        i = batch.start + TestedBatch::size;
    }
    bool nextLines = stops.headers || stops.blanks;
    for (; i + TestedBatch::size <= tested; i += TestedBatch::size) {
        batch.start = i;
        // Most batches hold no flag at all.
        if (!(nextLines ? testBatch<true>(bytes, batch, test)
                        : testBatch<false>(bytes, batch, test)))
            continue;
        Stop stop = stopInBatch(text, batch, stops, options);
        if (stop.at != none)
            return stop;
    }
    for (; i < end; ++i) {
        Stop stop = stopAt(text, i, stops, options);
        if (stop.at != none)
            return stop;
    }
    return {};
}

// Puts the whole lines of text (each ended by CR LF, no other CR in it) into the window as
// finished text, flushing exactly where the pass would flush taking them one at a time: there,
// each line first makes room for itself, which flushes when the finished text and the line would
// exceed the limit. So the lines that fit into the room left go in as one piece, and a line that
// does not fit goes alone, after the flush that its room makes.
void passWholeLines(PassState &state, std::string_view text) {
    while (!text.empty()) {
        std::int64_t room =
            state.window.limit - static_cast<std::int64_t>(state.window.finished.size());
        std::size_t piece = none;
        if (room >= 2) {
            std::size_t reach = std::min(static_cast<std::size_t>(room), text.size());
            std::size_t lastReturn = text.rfind('\r', reach - 2);
            if (lastReturn != none)
                piece = lastReturn + 2;
        }
        if (piece == none)
            piece = text.find('\r') + 2; // the first line alone, after a flush
        insertAtCursor(state, text.substr(0, piece));
        text.remove_prefix(piece);
    }
}

// The end (its CR) of the line that holds the hit at hitAt, when the pass's edit of
// that line is made here, else none. That is a line-mode edit of the first hit (the one found)
// with the command-line text: the same steps on every hit line, which read nothing. The line
// must be whole and ended by CR LF.
std::size_t editableHitLineEnd(const SplicerOptions &options, std::string_view ahead,
                               std::size_t hitAt) {
    if (options.characterMode || options.textFromFile)
        return none;
    // The rest of a line is short as a rule: a plain loop finds its end sooner than memchr.
    std::size_t end = hitAt;
    while (end < ahead.size() && ahead[end] != '\r')
        ++end;
    if (end + 1 >= ahead.size() || ahead[end + 1] != '\n')
        return none;
    return end;
}

// Takes the hit line into the window and edits it as the pass does after reading, folding and
// searching it: the same window operations in the same order, so the window flushes at the same
// places.
void editHitLine(PassState &state, const SplicerOptions &options, std::string_view line) {
    putLineIntoWindow(state, line);
    applyEdit(state, options, 0);
    cursorToEnd(state);
}

// True when a header of another group begins at at while the pass is outside the wanted group:
// the pass would take it as any other line, for the group stays left. Its line must be whole.
bool passableHeader(const PassState &state, const SplicerOptions &options, std::string_view ahead,
                    std::size_t at) {
    if (state.scopeState != ScopeState::outsideGroup || at >= ahead.size() || ahead[at] != '[')
        return false;
    std::size_t end = ahead.find('\r', at);
    if (end == none)
        return false;
    const std::string &header = options.groupHeader;
    if (end - at < header.size())
        return true; // shorter than the wanted header: it cannot begin with it
    for (std::size_t k = 0; k < header.size(); ++k)
        if (toUpperAsciiByte(ahead[at + k]) != header[k])
            return true;
    return false;
}

// The first stop from position from on that the pass must look at itself: headers of other
// groups outside the wanted group are passed over.
Stop firstPassStop(const PassState &state, const SplicerOptions &options, std::string_view ahead,
                   std::size_t from, const Stops &stops, TestedBatch &batch) {
    for (;;) {
        Stop stop = firstStop(ahead, from, ahead.size() - 1, stops, options, batch);
        if (stop.at == none || stop.hit || ahead[stop.at + 1] != '\n' ||
            !passableHeader(state, options, ahead, stop.at + 2))
            return stop;
        from = stop.at + 3;
    }
}

} // namespace

void passUnchangedLines(PassState &state, const SplicerOptions &options) {
    if (!state.skipUnchangedLines)
        return;
    Stops stops;
    bool stopsKnown = false; // false again after an edit with /ONCE, which finishes the pass
    for (;;) {
        std::string_view ahead = readAhead(state.inputFile);
        checkIo();
        TestedBatch batch;
        // Lines are taken from position from on, after the hit lines edited in these bytes.
        for (std::size_t from = 0;;) {
            if (!stopsKnown) {
                stops = Stops{};
                batch = TestedBatch{};
                if (!stopsFor(state, options, stops))
                    return;
                stopsKnown = true;
            }
            if (ahead.size() - from < 2 ||
                (stopLineAt(ahead, from, stops) && !passableHeader(state, options, ahead, from))) {
                if (from == 0 || from < ahead.size())
                    return;
                break; // every byte read ahead is taken: read on
            }
            // Every CR but a last byte is looked at; a hit in the last line, which is not yet
            // whole, stops at that line's start like the end of what is whole.
            Stop stop = firstPassStop(state, options, ahead, from, stops, batch);
            std::size_t taken;
            std::size_t hitLineEnd = none;
            if (stop.hit) {
                taken = lineStart(ahead, stop.at);
                hitLineEnd = editableHitLineEnd(options, ahead, stop.at);
            } else if (stop.at != none) {
                // A header's or blank line begins after the CR LF; a lone CR ends a line the pass
                // must read.
                taken = ahead[stop.at + 1] == '\n' ? stop.at + 2 : lineStart(ahead, stop.at);
            } else {
                // Lines are whole up to the last CR that has a byte after it, which is an LF here.
                std::size_t lastReturn = ahead.rfind('\r', ahead.size() - 2);
                taken = lastReturn == none || lastReturn < from ? from : lastReturn + 2;
            }
            if (taken > from) {
                passWholeLines(state, ahead.substr(from, taken - from));
                takeReadAhead(state.inputFile, taken - from);
            }
            if (hitLineEnd == none)
                return;
            editHitLine(state, options, ahead.substr(taken, hitLineEnd - taken));
            stopsKnown = !options.onlyOnce;
            from = hitLineEnd + 2;
            takeReadAhead(state.inputFile, from - taken);
        }
    }
}
