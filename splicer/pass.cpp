#include "pass.h"

#include "edit.h"
#include "foundation/arguments.h"
#include "line_rules.h"
#include "unchanged_lines.h"

#include <algorithm>
#include <string_view>

namespace {

bool inputAtEnd(PassState &state) {
    keepWindowBeforeRead(state);
    bool end = atEnd(state.inputFile);
    checkIo();
    return end;
}

// /LAST: takes blank lines out of the window until a line with text or the last line is current.
void holdBlankLines(PassState &state) {
    state.heldBlankLines = 0;
    while (!inputAtEnd(state) && currentLine(state).empty()) {
        ++state.heldBlankLines;
        deleteAtCursor(state, static_cast<std::int64_t>(state.window.lineEnd.size()));
        readLineIntoWindow(state);
    }
}

// /LAST at the header that ends the wanted group: the text goes in front of that header, after
// the group's last line with text; the held blank lines stay in front of the header.
void editGroupEnd(PassState &state, const SplicerOptions &options) {
    if (removesFound(options)) {
        restoreHeldBlankLines(state); // removing at the end of a group removes nothing
        return;
    }
    if (options.characterMode)
        restoreHeldBlankLines(state);
    applyEdit(state, options, 0);
}

// Makes the edit that the line gets by its scope; held blank lines (only /LAST holds any) go back
// in front of a line that gets none. firstHit: where the search string's first hit in the line
// begins, when the lines ahead were searched for it already (else npos).
void editLine(PassState &state, const SplicerOptions &options, ScopeState previousScope,
              std::size_t firstHit) {
    switch (lineEditFor(options, state.scopeState, previousScope)) {
    case LineEdit::searchHits:
        editSearchHits(state, options, firstHit);
        break;
    case LineEdit::lineStart:
        applyEdit(state, options, 0);
        break;
    case LineEdit::groupEnd:
        editGroupEnd(state, options);
        break;
    case LineEdit::none:
        restoreHeldBlankLines(state);
        break;
    }
}

} // namespace

void openPassFiles(PassState &state, const SplicerOptions &options) {
    state.window = EditWindow{};
    state.window.limit = windowLimitFor(options.searchString.size());
    state.hitScan = hitScanFor(options);
    if (options.textFromFile)
        assignName(state.textFile, options.text);
    // The system resolves the source's links, with its protections of shared directories; the
    // replacement then goes to the file that was opened, found under editedPath.
    assignName(state.inputFile, options.sourcePath);
    // Nobody may write the source while it is read: also not this run's own output, when /NEW=
    // names the source under any name.
    if (options.newFileGiven)
        openForReading(state.inputFile, true);
    else
        openToReplace(state.inputFile);
    checkIo();
    // Nothing after a ^Z is dropped: a ^Z with more than ^Z bytes after it stops the run there.
    state.inputFile.refusesDataAfterEndOfText = true;
    // The source's first bytes are read before the output is made: a source that is refused for
    // how it begins (a UTF-16 byte-order mark) then stops the run with no output left behind.
    inputAtEnd(state);
    assignName(state.outputFile, options.outputPath);
    if (options.newFileGiven)
        openForWriting(state.outputFile);
    else
        openForWriting(state.outputFile, &state.inputFile, options.editedPath);
    checkIo();
    lendBlocks(state.inputFile, state.outputFile); // long unchanged runs leave uncopied
    // A UTF-8 byte-order mark, which reading skips, stays in front of the result, outside the
    // window.
    if (state.inputFile.utf8Mark) {
        writeText(state.outputFile, utf8ByteOrderMark);
        checkIo();
    }
    state.scopeState = options.groupGiven ? ScopeState::outsideGroup : ScopeState::inScope;
}

void passOverLines(PassState &state, const SplicerOptions &options) {
    ScopeState previousScope = ScopeState::outsideGroup; // no group ends at the first line
    state.unchangedScan = UnchangedScan{};
    std::size_t firstHit = std::string_view::npos;
    do {
        readLineIntoWindow(state);
        if (holdsBlankLines(options))
            holdBlankLines(state);
        if (testsGroupHeaders(state.scopeState, options)) {
            GroupHeader header = groupHeaderOf(currentLine(state), options.groupHeader);
            if (header != GroupHeader::none)
                state.scopeState = scopeAfterHeader(header);
        }
        editLine(state, options, previousScope, firstHit);
        previousScope = state.scopeState;
        cursorToEnd(state);
        firstHit = passUnchangedLines(state, options);
        // A line that stopped the fast path for a hit lies ahead: the input is not at its end.
    } while (firstHit != std::string_view::npos || !inputAtEnd(state));

    close(state.inputFile);
    checkIo();
    if (options.position == PositionMode::lastLine && state.scopeState == ScopeState::inScope) {
        state.heldBlankLines = 0;
        applyEdit(state, options, 0);
    }
    flushWindow(state);
    close(state.outputFile);
    checkIo();
    // The text file may be the source itself: it must be closed before the source is replaced.
    if (state.textFile.state == LineFileState::reading) {
        close(state.textFile);
        checkIo();
    }
}

void runSplicerPass(const SplicerOptions &options) {
    PassState state;
    openPassFiles(state, options);
    passOverLines(state, options);
    if (!options.newFileGiven) {
        // The result, already on stable storage, takes the source's place in one step: no
        // reader ever finds the name missing, and no crash leaves it without a whole file.
        replaceFile(state.outputFile, options.editedPath);
        checkIo();
    }
    endProgram();
}
