// Runs the real programs as processes in a fresh temporary directory. The program paths and an
// optional launcher (for example an emulator) come from the environment, so the same cases run
// against every build:
//   SPLICER_PROGRAM, VALPICK_PROGRAM  the programs (default: this build's)
//   PROGRAM_LAUNCHER                  words put in front of the program, split at blanks
#pragma once

#include "foundation/error_numbers.h"
#include "tests/support/crlf.h"
#include "tests/support/scratch_dir.h"

#include <csignal>
#include <memory>
#include <string>
#include <vector>

// The temporary file that SPLICER writes its result to beside the source.
inline const std::string temporaryName = "~~splc~~.tmp";

struct RunResult {
    std::string output;    // standard output, bytes as written
    std::string errors;    // standard error, bytes as written
    int exitCode = -1;     // -1 when the process did not exit normally
    int signal = 0;        // the signal that ended the process, 0 when it exited
    bool timedOut = false; // it was killed after RunSettings::timeoutSeconds
};

struct Program {
    std::vector<std::string> launcher; // words in front of the program path
    std::string path;
    bool emulated() const { return !launcher.empty(); }
};

Program splicerProgram();
Program valpickProgram();

// Runs program with arguments in directory; standard input is stdinBytes (empty: an empty
// pipe), standard output and standard error are captured.
RunResult runIn(const std::string &directory, const Program &program,
                const std::vector<std::string> &arguments, const std::string &stdinBytes = "");

// How a program is run beyond its arguments.
struct RunSettings {
    std::string stdinBytes;               // standard input: a file of these bytes
    bool stdinClosed = false;             // the program starts without standard input
    std::vector<std::string> environment; // "NAME=value" entries that override this process's
    std::string stdoutPath;    // empty: captured in RunResult::output; else opened for writing
    bool stdoutClosed = false; // the program starts without standard output
    int timeoutSeconds = 0;    // > 0: the process is killed when it runs longer than that
    long killAfterMicroseconds = -1; // >= 0: the process is sent killSignal after that long
    int killSignal = SIGKILL;
};

// Runs program with arguments in directory as settings say. Every run of a program, also through
// runIn, passes here: under Wine, a run that ends with 1 before it printed anything or touched a
// file of directory is Wine's own early exit and is made again, at most twice.
RunResult runWith(const std::string &directory, const Program &program,
                  const std::vector<std::string> &arguments, const RunSettings &settings);

// A run of program whose standard input is a pipe that the test holds open: a SPLICER run that
// reads its text from standard input ("@" alone) waits at its first edit, in the middle of its
// pass and with its files open, until finish() sends the text.
struct HeldRun {
    HeldRun(const std::string &directory, const Program &program,
            const std::vector<std::string> &arguments);
    HeldRun(const HeldRun &) = delete;
    HeldRun &operator=(const HeldRun &) = delete;
    ~HeldRun() { finish(""); }

    // Sends text as the whole standard input and waits for the end of the run, for at most a
    // minute: a run that outlives it is killed (RunResult::timedOut).
    RunResult finish(const std::string &text);

    // Sends text as the first part of standard input, which stays open, and waits until the run
    // has taken it, for at most half a minute: the run then waits for the rest. True when it
    // took it.
    bool sendPart(const std::string &text);

    // True once the run has ended; it stays to be finished.
    bool ended() const;

    // Waits, with standard input still open, until the run ends, for at most seconds; true when
    // it ended.
    bool endsWithin(int seconds) const;

    ScratchDir io;
    int pid = -1;
    int input = -1;
};

// Waits until path exists, for at most half a minute (an emulated program starts slowly).
bool appears(const std::string &path);

// A HeldRun of program, returned once path exists, or once the run has ended without it, or
// after half a minute. Under Wine a run that ends with 1 before path appears, leaving directory
// as it was, is Wine's own early exit and is started again, at most twice, as runWith does.
std::unique_ptr<HeldRun> heldUntilAppears(const std::string &directory, const Program &program,
                                          const std::vector<std::string> &arguments,
                                          const std::string &path);

// The line end of the programs' console lines: LF from POSIX builds, CR LF from the Windows build
// (which runs through a launcher).
std::string printedLineEnd();

// text as a console line of the programs: text and printedLineEnd().
std::string printedLine(const std::string &text);

// text with every ¶ a console line end (printedLineEnd()).
std::string printedText(const std::string &text);

// The line end that SPLICER gives the lines of a source without any line end: LF from POSIX
// builds, CR LF from the Windows build.
std::string lineEndOfTextWithoutOne();

// The usage texts, byte for byte.
extern const std::string splicerUsage;
extern const std::string valpickUsage;

// True when output is exactly one runtime-error report with number.
bool isRuntimeErrorReport(const std::string &output, int number);
