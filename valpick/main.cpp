// VALPICK: prints one value of one group of an INI file, placed into a template.
#include "foundation/line_file.h"
#include "foundation/run_end.h"
#include "lookup.h"
#include "options.h"

#include <optional>
#include <string>

int main() {
    startConsoleProgram("valpick");
    ValpickOptions options = readValpickCommandLine();
    // The INI file is only read, and it stays open until the program ends.
    LineFile iniFile;
    openIniFile(iniFile, options.fileName);
    if (std::optional<std::string> found = findValue(iniFile, options))
        options.value = *found;
    printResult(options);
    endProgram();
}
