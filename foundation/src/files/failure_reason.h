// Why a run failed, for the line that a POSIX run writes to standard error when it stops: the
// file or stream whose operation failed, noted where it failed, and the words for its number.
#pragma once

#include "foundation/line_file.h"

#include <string>
#include <string_view>

// Sets ioResult to number, the failure of an operation on concerned (a file's name, "standard
// input" or "standard output"; empty: none), and notes concerned with it. With fromSystem the
// number is the platform's lastError(), and the words that the platform gave for it, if any, are
// taken along.
void noteFailure(int number, std::string_view concerned, bool fromSystem = false);

// noteFailure of number for an operation on f: its name, or for the console the stream it stands
// for, standard input when reading and standard output otherwise (nothing when f is unassigned).
void noteFailureOf(const LineFile &f, int number, bool reading);

// noteFailureOf f with the platform's number, lastError(), and its words.
void noteSystemFailureOf(const LineFile &f, bool reading);

// Forgets the noted failure: a run starts with none.
void forgetFailure();

// The line, without its line end, that says why a run that stops with number failed:
// "program: concerned: words (number)", with the noted file and the number's words
// (error_numbers.h), or "program: reason (number)" with the platform's words, which name what
// they are about themselves; "program: words (number)" when the noted failure has another
// number. An empty program leaves out "program: ".
std::string failureLine(std::string_view program, int number);
