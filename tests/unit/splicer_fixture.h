// Helpers for the tests of SPLICER's window, edit and pass.
#pragma once

#include "splicer/edit_window.h"
#include "tests/support/crlf.h"
#include "tests/support/scratch_dir.h"

#include <string>

// The window's text with "|" at the cursor and ¶ for CR LF.
inline std::string showWindow(const PassState &state) {
    return showCrlf(finishedText(state) + "|" + unfinishedText(state.window));
}

// Makes text the window's finished text.
inline void setFinished(PassState &state, std::string_view text) {
    dropDeferred(state.outputFile);
    deferText(state.outputFile, text);
}
