/*
 * Supplies the version set in the build and prints "<name> <version>" as a run's last output.
 */
#include "foundation/version.h"

#include "foundation/run_end.h"

std::string_view projectVersion() {
    return PROJECT_VERSION_TEXT;
}

void printVersionAndEnd(std::string_view programName) {
    std::string line = std::string(programName) + " " + std::string(projectVersion());
    printLinesAndEnd({line});
}
