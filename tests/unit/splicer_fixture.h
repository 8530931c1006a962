// Helpers for the tests of SPLICER's window, edit and pass.
#pragma once

#include "splicer/edit_window.h"
#include "tests/support/crlf.h"
#include "tests/support/scratch_dir.h"

#include <string>

// The window's text with "|" at the cursor and ¶ for CR LF.
inline std::string showWindow(const EditWindow &window) {
    return showCrlf(finishedText(window) + "|" + unfinishedText(window));
}

// Makes text the window's finished text.
inline void setFinished(EditWindow &window, std::string_view text) {
    window.copied.clear();
    window.copied.append(text);
}
