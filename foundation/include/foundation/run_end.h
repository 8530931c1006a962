// How a run ends: the I/O result, the check that turns a failure into the fatal stop, the
// runtime-error report, and the normal end.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

// The I/O result: 0 while no operation has failed, else the number of the latest failure (one of
// error_numbers.h).
extern thread_local int ioResult;

// First statement of each program: ioResult and exit code 0, consoleOutput made closed, and a
// failed memory request made a fatal stop with outOfStringMemory.
void startConsoleProgram();

// Ends the run through fatalIoError(ioResult) when ioResult is not 0; reports the place right
// after its own call.
void checkIo();

// The fatal stop: the whole blocks gathered for open disk files written out, the runtime-error
// report on standard output, exit code number. Reports the place right after its own call.
[[noreturn]] void fatalIoError(int number);

// The normal end: standard output written out and closed, exit code 0. Should that last
// write-out fail, the run ends through the fatal stop with its number instead.
[[noreturn]] void endProgram();

// Writes each of lines to standard output, then ends the run as endProgram does: how the programs
// print their usage text.
[[noreturn]] void printLinesAndEnd(std::initializer_list<std::string_view> lines);

// The report line for number at place, without line end: "Runtime error   2 at 0000ABCD".
std::string runtimeErrorReport(int number, std::uint32_t place);
