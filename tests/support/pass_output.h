// SPLICER's pass run inside a test's own process, with choices that SPLICER does not offer, so
// that tests can compare the outputs of passes that must agree.
#pragma once

#include "foundation/run_end.h"
#include "splicer/edit_window.h"
#include "splicer/pass.h"
#include "tests/support/scratch_dir.h"

#include <cstdint>
#include <optional>
#include <string>

// One pass over the files of options: with limit, the window limit is forced to it; with
// lineByLine, even the lines that no edit touches go through the pass one at a time.
inline void runPass(const SplicerOptions &options, std::optional<std::int64_t> limit = {},
                    bool lineByLine = false) {
    PassState state;
    openPassFiles(state, options);
    if (limit)
        state.window.limit = *limit;
    state.skipUnchangedLines = !lineByLine;
    passOverLines(state, options);
}

// The output file that runPass leaves, from ioResult 0; ioResult is left for the caller to check.
inline std::string passOutput(const SplicerOptions &options, std::optional<std::int64_t> limit = {},
                              bool lineByLine = false) {
    ioResult = 0;
    runPass(options, limit, lineByLine);
    return readBytes(options.outputPath);
}
