// Every exit number that the programs set, report or compare, named once with the words that say
// it. The system's numbers are the Windows error numbers (the POSIX side maps errno values to
// them); the line files add their own numbers for misuse and for a lack of memory, and POSIX runs
// one for a command line that cannot run. A number is the fatal stop's exit code and the number
// in its report; its words end the line that says why a POSIX run failed (see run_end.h), and
// the manual pages list each number with them.
#pragma once

#include <string_view>

// XX(name, number, words), one row for each number. The words are written to follow the name of
// the file concerned: "app.ini: permission denied".
// clang-format off
#define ERROR_NUMBER_LIST(XX)                                                                      \
    XX(unusableCommandLine, 1, "the command line cannot run") /* POSIX only: usage on stderr */    \
    XX(fileNotFound, 2, "not found")                                                               \
    XX(pathNotFound, 3, "directory not found")                                                     \
    XX(tooManyOpenFiles, 4, "too many open files")                                                 \
    XX(accessDenied, 5, "permission denied") /* a read-only file, a directory, no permission */    \
    XX(invalidHandle, 6, "not usable")                                                             \
    XX(notEnoughMemory, 8, "the system had no memory left")                                        \
    XX(invalidData, 13, "refused: text that editing would damage")                                 \
    XX(notSameDevice, 17, "on another device")                                                     \
    XX(writeProtected, 19, "write-protected")                                                      \
    XX(writeFault, 29, "the device took nothing and said nothing")                                 \
    XX(generalFailure, 31, "a failure the system gives no number for")                             \
    XX(sharingViolation, 32, "in use") /* the sharing of another open forbids the call */          \
    XX(invalidParameter, 87, "an argument the system call cannot take")                            \
    XX(fileNotAssigned, 102, "no file name assigned") /* also renaming a file not closed */        \
    XX(fileNotOpen, 103, "not open")                                                               \
    XX(notOpenForReading, 104, "not open for reading")                                             \
    XX(notOpenForWriting, 105, "not open for writing") /* also an open of an unknown type */       \
    XX(brokenPipe, 109, "the reading end of the pipe is gone")                                     \
    XX(diskFull, 112, "disk full")                                                                 \
    XX(alreadyExists, 183, "already exists")                                                       \
    XX(outOfStringMemory, 203, "out of memory")                                                    \
    XX(nameTooLong, 206, "name too long")                                                          \
    XX(fileTooLarge, 223, "file too large")                                                        \
    XX(deviceError, 1117, "an I/O error of the device")                                            \
    XX(unresolvableName, 1921, "too many symbolic links")
// clang-format on

namespace errorNumber {

enum : int {
#define ERROR_NUMBER_NAME(name, value, words) name = value,
    ERROR_NUMBER_LIST(ERROR_NUMBER_NAME)
#undef ERROR_NUMBER_NAME
};

// The words for number; for a number that the list does not hold (a Windows system error that
// no POSIX failure maps to), "failed".
constexpr std::string_view wordsFor(int number) {
    switch (number) {
#define ERROR_NUMBER_WORDS(name, value, words)                                                     \
    case value:                                                                                    \
        return words;
        ERROR_NUMBER_LIST(ERROR_NUMBER_WORDS)
#undef ERROR_NUMBER_WORDS
    }
    return "failed";
}

} // namespace errorNumber
