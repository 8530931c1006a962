// VALPICK's command line: the options record, its reading and the usage text.
#pragma once

#include "foundation/arguments.h"
#include "foundation/run_end.h"

#include <string>
#include <vector>

// Everything a run needs: filled once from the command line; a value found replaces the default.
struct ValpickOptions {
    std::string fileName;  // the INI file, as typed
    std::string group;     // upper-cased; in brackets unless typed with a leading "["
    std::string valueName; // upper-cased
    std::string text;      // the template: the fourth and later positional arguments, joined by " "
    std::string value;     // the "/DEF=" default (upper-cased) until the entry is found
    bool full = false;     // "/FULL": keep the blanks around the value
    bool wholeLine = false; // "/LINE": the whole entry line instead of the value
    int positionalCount = 0;
    // POSIX: -h, --help and the like ask for the usage text, --version for the version line, and
    // an empty argument makes the command line unusable, instead of a run.
    CommandLineRequest request = CommandLineRequest::run;
};

// The fewest positional arguments (File, GROUP, ValueName) that make a usable command line.
inline constexpr int valpickRequiredPositionals = 3;

// Sorts arguments (1 to n, without the program name) into options. The group gets its brackets
// only when at least three positional arguments were given. Touches no file.
ValpickOptions sortValpickArguments(const std::vector<std::string> &arguments);

// Reads the process's arguments into options; prints the version line or the usage text and ends
// the program when the command line asks for them, is unusable or gives fewer than three
// positional arguments.
ValpickOptions readValpickCommandLine();

// Prints the seven usage lines and ends the program, as printUsageAndEnd does for reason.
[[noreturn]] void printValpickUsage(UsageReason reason);
