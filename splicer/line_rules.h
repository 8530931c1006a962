// The rules that decide what a line of the source is to SPLICER's pass: a header of the wanted
// group or of another one, a line that the edit looks at, a hit of the search string. The pass
// asks here for every line it looks at, and the fast path that passes unchanged lines at once
// asks here which lines it may pass, so that the two cannot disagree. The functions are small and
// inline: they sit in hot loops.
#pragma once

#include "edit_window.h"
#include "foundation/arguments.h"
#include "foundation/line_scan.h"
#include "options.h"

#include <string>
#include <string_view>

// What a line is as a group header.
enum class GroupHeader {
    none,        // the line does not begin with "["
    wantedGroup, // it begins with groupHeader in any case: the line is in scope
    otherGroup,  // any other line beginning with "[" (also one shorter than groupHeader)
};

// Tests the text of a line (without its line end) against groupHeader (upper-cased, in brackets):
// only a line whose first byte is "[" is a header, and it is the wanted group's when its first
// groupHeader.size() bytes, upper-cased, equal groupHeader. "[Main] ; x" is a header of [MAIN];
// " [Main]" is no header.
inline GroupHeader groupHeaderOf(std::string_view line, std::string_view groupHeader) {
    if (line.empty() || line[0] != '[')
        return GroupHeader::none;
    if (line.size() < groupHeader.size())
        return GroupHeader::otherGroup;
    for (std::size_t k = 0; k < groupHeader.size(); ++k)
        if (toUpperAsciiByte(line[k]) != groupHeader[k])
            return GroupHeader::otherGroup;
    return GroupHeader::wantedGroup;
}

// The scope that a header line sets.
inline ScopeState scopeAfterHeader(GroupHeader header) {
    return header == GroupHeader::wantedGroup ? ScopeState::inScope : ScopeState::outsideGroup;
}

// True when lines are tested for group headers: a group is given and an edit with /ONCE has not
// finished the pass.
inline bool testsGroupHeaders(ScopeState scope, const SplicerOptions &options) {
    return options.groupGiven && scope != ScopeState::finished;
}

// True when empty lines are held back in front of the next line with text. /LAST in a group does
// so, to put its text after the group's last line with text; without a group the edit comes after
// the file's last line, where held lines would go back in front of the same line at once.
inline bool holdsBlankLines(const SplicerOptions &options) {
    return options.position == PositionMode::lastLine && options.groupGiven;
}

// The edit that a line gets.
enum class LineEdit {
    none,       // the line stays as it is
    searchHits, // the hits of the search string in it are edited
    lineStart,  // the edit is made at the line's start (/FIRST)
    groupEnd,   // the line is the header that ends the wanted group: /LAST edits in front of it
};

// The edit for a line whose scope is scope after its header test, after a line whose scope was
// previousScope. Lines that keep an outside or finished scope are never edited.
inline LineEdit lineEditFor(const SplicerOptions &options, ScopeState scope,
                            ScopeState previousScope) {
    switch (options.position) {
    case PositionMode::searchHit:
        return scope == ScopeState::inScope ? LineEdit::searchHits : LineEdit::none;
    case PositionMode::firstLine:
        return scope == ScopeState::inScope ? LineEdit::lineStart : LineEdit::none;
    case PositionMode::lastLine:
        return scope == ScopeState::outsideGroup && previousScope == ScopeState::inScope
                   ? LineEdit::groupEnd
                   : LineEdit::none;
    }
    return LineEdit::none;
}

// The byte as the search compares it: upper-cased unless caseSensitive. The options hold the
// search string folded alike.
inline char searchedByte(char byte, bool caseSensitive) {
    return caseSensitive ? byte : toUpperAsciiByte(byte);
}

// True when the search string begins at position i of text, as the search compares it, and ends
// within text.
inline bool hitAt(std::string_view text, std::size_t i, std::string_view needle,
                  bool caseSensitive) {
    if (i > text.size() || needle.size() > text.size() - i)
        return false;
    for (std::size_t k = 0; k < needle.size(); ++k)
        if (searchedByte(text[i + k], caseSensitive) != needle[k])
            return false;
    return true;
}

// The scan that proposes where the search string may begin: by its first and last byte, in
// either case unless caseSensitive.
inline LineScan hitScanFor(const SplicerOptions &options) {
    const std::string &needle = options.searchString;
    LineScan scan;
    if (needle.empty())
        return scan;
    scan.hits = true;
    scan.hitFirst = quickByte(needle.front(), !options.caseSensitive);
    scan.hitLast = quickByte(needle.back(), !options.caseSensitive);
    scan.hitLastAt = needle.size() - 1;
    return scan;
}

// Position of the first hit of the search string that lies whole in text before position end,
// from position from on, or npos: scan proposes the places (in text, which may go on past end),
// hitAt decides. batch is the one that an earlier call of the same scan in a text with the same
// start left, or a fresh one.
inline std::size_t nextHit(std::string_view text, std::size_t from, std::size_t end,
                           const LineScan &scan, const SplicerOptions &options, ScanBatch &batch) {
    for (std::size_t p = from;
         (p = nextCandidate(scan, text, p, batch)) != std::string_view::npos && p < end; ++p)
        if (hitAt(text.substr(0, end), p, options.searchString, options.caseSensitive))
            return p;
    return std::string_view::npos;
}

// Position of the first hit of the search string in text from position from on, or npos: scan
// (hitScanFor) proposes the places, hitAt decides. batch is the one that an earlier call for the
// same text left (so that the search of a long line's rest goes on with the batch it reached), or
// a fresh one.
inline std::size_t findHit(std::string_view text, std::size_t from, const LineScan &scan,
                           const SplicerOptions &options, ScanBatch &batch) {
    // A short text costs less to test place by place, by the quick tests of the first and the
    // last byte, than the start of a scan does.
    std::size_t needle = options.searchString.size();
    if (needle == 0)
        return std::string_view::npos; // no line is searched for an empty string
    if (text.size() - from < 2 * ScanBatch::size) {
        const auto *bytes = reinterpret_cast<const unsigned char *>(text.data());
        for (std::size_t p = from; p + needle <= text.size(); ++p)
            if ((bytes[p] | scan.hitFirst.caseBit) == scan.hitFirst.value &&
                (bytes[p + needle - 1] | scan.hitLast.caseBit) == scan.hitLast.value &&
                hitAt(text, p, options.searchString, options.caseSensitive))
                return p;
        return std::string_view::npos;
    }
    return nextHit(text, from, text.size(), scan, options, batch);
}
