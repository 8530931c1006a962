// The version of the programs, as the build gives it.
#pragma once

#include <string>
#include <string_view>

// The project's version, such as "1.0.0": the one set in the build (CMake's project()).
std::string_view projectVersion();

// Writes the one line "<programName> <version>" to standard output and ends the program with
// exit code 0.
[[noreturn]] void printVersionAndEnd(std::string_view programName);
