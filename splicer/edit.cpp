#include "edit.h"

#include "foundation/arguments.h"
#include "foundation/platform_conventions.h"
#include "foundation/run_end.h"
#include "line_rules.h"
#include "unchanged_lines.h"

#include <algorithm>

namespace {

std::int64_t lengthOf(std::string_view text) {
    return static_cast<std::int64_t>(text.size());
}

// The rest of the current line after the cursor, without its line end: an untouched end of the
// line.
std::string_view restOfLine(const EditWindow &window) {
    const CurrentLine &line = window.line;
    return line.text.substr(std::min(line.cursor, line.text.size()));
}

// Step 0: a line-mode edit that would remove or replace a found line holding a line feed stops
// the run before any of it is made. In a file with LF line ends such a "line" is many lines, up
// to the whole file, which the edit would lose; the fatal stop leaves the source untouched.
// Under POSIX conventions an LF ends its line, so that no line holds one: only the Windows build
// looks. What is looked at is what step 1 deletes, the current line from the cursor on: at the
// place after the last line (/LAST) nothing follows the cursor, and nothing is refused.
void refuseLineFeedInReplacedLine(const PassState &state, const SplicerOptions &options) {
    if (posixConventions || options.characterMode || !options.replace)
        return;
    if (restOfLine(state.window).find('\n') != std::string_view::npos)
        fatalIoError(errorNumber::invalidData);
}

// Step 1: puts the cursor where the text goes and deletes what it replaces.
void placeCursor(PassState &state, const SplicerOptions &options, std::int64_t offset) {
    if (!options.characterMode) {
        if (options.replace) {
            deleteAtCursor(state, lengthOf(currentLine(state)));
            if (removesFound(options)) // the line end goes too: the line is removed
                deleteAtCursor(state, lengthOf(state.window.lineEnd));
        } else if (!options.insertBefore) {
            cursorToEnd(state);
        }
        return;
    }
    advanceCursor(state, offset);
    if (options.replace)
        deleteAtCursor(state, lengthOf(options.searchString));
    else if (!options.insertBefore)
        advanceCursor(state, lengthOf(options.searchString));
}

// The most of a named text file's lines that an edit keeps, so that later edits need not read
// the file again: more would make memory grow with the text file.
constexpr std::size_t keptTextLimit = 1024 * 1024;

// Inserts the lines of text, each ended by a CR, joined by the window's line end with no line end
// after the last one: line by line, as they were read, so that the window makes room at the same
// places.
void insertKeptText(PassState &state, std::string_view text) {
    for (std::size_t end; (end = text.find('\r')) != text.size() - 1; text.remove_prefix(end + 1))
        insertLineAtCursor(state, text.substr(0, end));
    insertAtCursor(state, text.substr(0, text.size() - 1));
}

// The command-line text with each line end it holds (CR LF, CR or LF) made lineEnd.
std::string withLineEnd(std::string_view text, std::string_view lineEnd) {
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') {
            result += text[i];
            continue;
        }
        result += lineEnd;
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
    }
    return result;
}

// The command-line text as it goes into the window: under POSIX conventions with the window's
// line end for each line end it holds, made once, after the first line has set that line end.
std::string_view commandLineText(PassState &state, const SplicerOptions &options) {
    if (!posixConventions)
        return options.text;
    if (!state.textReady) {
        state.text = withLineEnd(options.text, state.window.lineEnd);
        state.textReady = true;
    }
    return state.text;
}

// Step 2: inserts the command-line text, or the lines of the text file joined by the window's
// line end with no line end after the last one. A text file of up to keptTextLimit bytes is read at
// the first edit only, and every later edit inserts what that read found; a larger one, and
// standard input (which is read once: a later edit finds it at its end), are read at every edit.
void insertText(PassState &state, const SplicerOptions &options) {
    if (!options.textFromFile) {
        insertAtCursor(state, commandLineText(state, options));
        return;
    }
    if (textKept(state)) {
        insertKeptText(state, state.keptText);
        return;
    }
    // Writers are kept out: the text file must not be the output that this run is writing,
    // which would grow as fast as it is read and never end.
    openForReading(state.textFile, true);
    checkIo();
    bool keep = !state.textFile.console;
    state.keptText.clear();
    for (;;) {
        readLineInto(state.textFile, state.textLine);
        checkIo();
        bool end = atEnd(state.textFile);
        checkIo();
        keep = keep && state.keptText.size() + state.textLine.size() < keptTextLimit;
        if (keep) {
            state.keptText += state.textLine;
            state.keptText += '\r';
        }
        if (end)
            break;
        insertLineAtCursor(state, state.textLine);
    }
    insertAtCursor(state, state.textLine);
    if (!keep)
        state.keptText = std::string();
}

// The line end of a line-mode insert and, after it, the held blank lines.
void insertLineEnds(PassState &state) {
    for (int i = 0; i <= state.heldBlankLines; ++i)
        insertAtCursor(state, state.window.lineEnd);
}

// Step 3: closes an insert: in line mode its line end and the held blank lines after it.
void closeInsert(PassState &state, const SplicerOptions &options) {
    if (options.replace)
        return;
    if (!options.characterMode) {
        insertLineEnds(state);
        if (options.insertBefore)
            cursorToEnd(state);
    } else if (options.insertBefore) {
        advanceCursor(state, lengthOf(options.searchString));
    }
}

} // namespace

bool removesFound(const SplicerOptions &options) {
    // A text from a file, even an empty one or standard input, is a TEXT.
    return options.replace && options.text.empty() && !options.textFromFile;
}

void applyEdit(PassState &state, const SplicerOptions &options, std::int64_t offset) {
    refuseLineFeedInReplacedLine(state, options);
    placeCursor(state, options, offset);
    insertText(state, options);
    closeInsert(state, options);
    if (options.onlyOnce)
        state.scopeState = ScopeState::finished;
}

void editSearchHits(PassState &state, const SplicerOptions &options, std::size_t firstHit) {
    std::size_t hit = firstHit;
    for (;;) {
        if (hit == std::string_view::npos) {
            std::size_t from = std::min(state.window.line.cursor, currentLine(state).size());
            hit = findHitInLine(state, options, from);
            if (hit != std::string_view::npos)
                hit -= from;
        }
        if (hit == std::string_view::npos)
            return;
        applyEdit(state, options, static_cast<std::int64_t>(hit));
        if (!options.characterMode)
            return;
        hit = std::string_view::npos;
    }
}
