// Every failure says why: next to the runtime-error report on standard output, a POSIX run
// writes one line to standard error with the program's name, the file or stream whose
// operation failed, and the words for the number. A case for each number that a run can meet
// here, from real causes where a test can make them, else from a platform call failed on
// demand. The Windows build writes no such line: its runs end as they always did.
#include "fault_sweep.h"
#include "harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>

namespace {

struct FailureCase {
    const char *name;
    bool splicer; // else VALPICK
    std::vector<std::string> arguments;
    int number;
    std::string line;       // the line on standard error, without its line end
    std::string fault = ""; // a platform call failed on demand: FAULT_INJECTION's value
    std::string stdinBytes = "";
    bool stdoutClosed = false;
};

// app.ini, read-only.ini, wide.ini (UTF-16), z.ini (data after a Ctrl+Z) and the directory sub.
void prepare(const ScratchDir &dir) {
    dir.write("app.ini", crlf("[Net]¶Port=80¶"));
    dir.write("read-only.ini", crlf("[Net]¶Port=80¶"));
    chmod(dir.at("read-only.ini").c_str(), 0444);
    dir.write("wide.ini", std::string("\xFF\xFE[\0N\0]\0", 8));
    dir.write("z.ini", crlf("[Net]¶Port=80¶\x1Amore¶"));
    mkdir(dir.at("sub").c_str(), 0700);
}

TEST(FailureReason, EachFailureNamesTheFileAndTheReasonOnStandardError) {
    const std::string refused = "refused: text that editing would damage";
    const FailureCase cases[] = {
        {"missing file", false, {"gone.ini", "Net", "Port"}, 2, "valpick: gone.ini: not found"},
        {"missing \"@\" file",
         true,
         {"app.ini", "Port", "@none.txt"},
         2,
         "splicer: none.txt: not found"},
        {"missing directory",
         true,
         {"none/app.ini", "Port"},
         3,
         "splicer: none/app.ini: directory not found"},
        {"read-only source",
         true,
         {"read-only.ini", "Port"},
         5,
         "splicer: read-only.ini: permission denied"},
        {"a directory as the source", true, {"sub", "Port"}, 5, "splicer: sub: permission denied"},
        {"UTF-16 text", false, {"wide.ini", "Net", "Port"}, 13, "valpick: wide.ini: " + refused},
        {"UTF-16 text on standard input",
         true,
         {"app.ini", "Port", "@"},
         13,
         "splicer: standard input: " + refused,
         "",
         std::string("\xFF\xFEx\0", 4)},
        {"data after a Ctrl+Z", true, {"z.ini", "Port"}, 13, "splicer: z.ini: " + refused},
        {"\"@\" file that is the output",
         true,
         {"app.ini", "Port", "@out.ini", "/NEW=out.ini"},
         32,
         "splicer: out.ini: in use"},
        {"/NEW= names the source",
         true,
         {"app.ini", "Port", "/NEW=app.ini"},
         32,
         "splicer: app.ini: in use"},
        {"standard output closed",
         false,
         {"app.ini", "Net", "Port"},
         103,
         "valpick: standard output: not open",
         "",
         "",
         true},
        {"disk full",
         true,
         {"app.ini", "Port", "x=1"},
         112,
         "splicer: ~~splc~~.tmp: disk full",
         "write:1:112"},
        {"pipe closed",
         false,
         {"app.ini", "Net", "Port"},
         109,
         "valpick: standard output: the reading end of the pipe is gone",
         "write:1:109"},
        {"an output of a kind the system cannot tell",
         true,
         {"app.ini", "Port", "x=1"},
         105,
         "splicer: ~~splc~~.tmp: not open for writing",
         "type:2:6"},
        {"out of memory",
         true,
         {"app.ini", "Port", "x=1"},
         203,
         "splicer: out of memory",
         "alloc:1:8"},
        {"the whole number of an I/O error",
         true,
         {"app.ini", "Port"},
         1117,
         "splicer: app.ini: an I/O error of the device",
         "read:1:1117"},
    };
    if (splicerProgram().emulated())
        GTEST_SKIP() << "POSIX only: the Windows programs write nothing to standard error";
    for (const FailureCase &c : cases) {
        Program program = c.splicer ? splicerProgram() : valpickProgram();
        if (!c.fault.empty() && !canInjectFaults(program))
            continue;
        SCOPED_TRACE(std::string(c.name) + ": " + ::testing::PrintToString(c.arguments));
        ScratchDir dir;
        prepare(dir);
        RunSettings settings;
        settings.stdinBytes = c.stdinBytes;
        settings.stdoutClosed = c.stdoutClosed;
        if (!c.fault.empty())
            settings.environment = {"FAULT_INJECTION=" + c.fault};
        RunResult run = runWith(dir.path, program, c.arguments, settings);
        if (!c.stdoutClosed) {
            EXPECT_TRUE(isRuntimeErrorReport(run.output, c.number)) << run.output;
        }
        EXPECT_EQ(run.exitCode, std::min(c.number, 255));
        EXPECT_EQ(run.errors, printedText(c.line + " (" + std::to_string(c.number) + ")¶"));
    }
}

} // namespace
