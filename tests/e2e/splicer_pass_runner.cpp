// SPLICER's pass as a program for the tests, with one choice that SPLICER does not offer: the
// first argument "single" takes every line through the pass by itself, "atonce" lets unchanged
// lines pass at once. The other arguments are SPLICER's; /NEW= must name the output. Failures
// end the run as they end SPLICER's, so that a test can compare what the two passes leave.
#include "foundation/run_end.h"
#include "splicer/options.h"
#include "tests/support/pass_output.h"

#include <string_view>
#include <vector>

int main(int argc, char **argv) {
    startConsoleProgram();
    if (argc < 2)
        fatalIoError(1);
    std::vector<std::string> arguments(argv + 2, argv + argc);
    bool usable = false;
    SplicerOptions options = sortSplicerArguments(arguments, usable);
    if (!usable || !options.newFileGiven)
        fatalIoError(1);
    options.editedPath = options.sourcePath;
    runPass(options, {}, std::string_view(argv[1]) == "single");
    endProgram();
}
