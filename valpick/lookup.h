// VALPICK's work: the lookup of one entry in one group of an INI file, and the result line.
#pragma once

#include "foundation/line_file.h"
#include "options.h"

#include <optional>
#include <string>
#include <string_view>

// Opens the INI file fileName for reading; ends the run when it cannot be opened.
void openIniFile(LineFile &iniFile, std::string_view fileName);

// One forward pass over the open iniFile up to the first entry named options.valueName inside
// options.group: its value (or its whole line with options.wholeLine), or none without a hit.
// Reads nothing after the hit and never writes the file; ends the run when it cannot be read.
// Lines that cannot matter are taken in bulk from the read block; with skipInBulk off, every
// line goes through the lookup one at a time, which gives the same result.
std::optional<std::string> findValue(LineFile &iniFile, const ValpickOptions &options,
                                     bool skipInBulk = true);

// Writes options.value into options.text at its first "#" (or after it) as one line on standard
// output; ends the run when the line cannot be written.
void printResult(const ValpickOptions &options);
