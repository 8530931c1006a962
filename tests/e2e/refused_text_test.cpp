// Text that the programs refuse to read line by line, since editing it so would damage it: on
// POSIX builds a line holding a lone LF (an LF that no CR comes right before), and on every build
// a file that begins with a UTF-16 byte-order mark. The run stops with 13 and its report, no file
// changes, and a source refused at its first bytes leaves no output beside it. The Windows build
// reads a lone LF as a byte of the line, but refuses to remove or replace a line holding one.
#include "harness.h"
#include "tests/support/same_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>
#include <unistd.h>

namespace {

// text in UTF-16 with its byte-order mark, each byte of text one unit.
std::string utf16(const std::string &text, bool bigEndian) {
    std::string units = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char c : text)
        units += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
    return units;
}

const std::string crlfIni = crlf("[core]¶port=80¶host=example¶");
const std::string lfIni = "[core]\nport=80\nhost=example\n";
const std::string osRelease = "NAME=x\nVERSION_ID=12\nBUG_REPORT=y\n";
const std::string oneLoneLf = crlf("a=1¶b=2\nc=3¶d=4¶"); // CR LF lines, one holding a lone LF

// What one run gives.
struct Outcome {
    int error = 0;           // the report's number, 0 for a normal end
    std::string file;        // app.ini afterwards
    std::string output = ""; // standard output of a normal end
    bool outputLeft = false; // the stopped pass left "~~splc~~.tmp" beside the source
};

// Refused before SPLICER made its output, or VALPICK's refusal.
Outcome refusedAtOpen(const std::string &file) {
    return {.error = errorNumber::invalidData, .file = file};
}

// Refused during SPLICER's pass: the source stays, the temporary file of the pass too.
Outcome refusedInPass(const std::string &file) {
    return {.error = errorNumber::invalidData, .file = file, .outputLeft = true};
}

Outcome edited(const std::string &file) {
    return {.file = file};
}

Outcome prints(const std::string &file, const std::string &output) {
    return {.file = file, .output = output};
}

struct RefusalCase {
    const char *name;
    std::string file; // app.ini before the run
    std::vector<std::string> arguments;
    Outcome posix;
    std::optional<Outcome> windows = {}; // unset: as posix
    std::string textFile = "";           // t.txt, unless empty
    std::string input = "";              // standard input
};

void checkRun(const Program &program, const RefusalCase &c) {
    SCOPED_TRACE(c.name);
    const Outcome &expected = program.emulated() && c.windows ? *c.windows : c.posix;
    ScratchDir dir;
    dir.write("app.ini", c.file);
    std::vector<std::string> names = {"app.ini"};
    if (!c.textFile.empty()) {
        dir.write("t.txt", c.textFile);
        names.push_back("t.txt");
    }
    if (expected.outputLeft)
        names.push_back(temporaryName);
    RunResult run = runIn(dir.path, program, c.arguments, c.input);
    if (expected.error == 0) {
        EXPECT_TRUE(sameBytes(run.output, expected.output)) << "standard output";
        EXPECT_EQ(run.exitCode, 0);
    } else {
        EXPECT_TRUE(isRuntimeErrorReport(run.output, expected.error)) << visible(run.output);
        EXPECT_EQ(run.exitCode, expected.error);
    }
    EXPECT_TRUE(sameBytes(dir.read("app.ini"), expected.file)) << "app.ini";
    if (!c.textFile.empty()) {
        EXPECT_TRUE(sameBytes(dir.read("t.txt"), c.textFile)) << "t.txt";
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(dir.names(), names) << "the files in the directory";
}

TEST(RefusedText, SplicerRefusesLoneLineFeedsOnPosix) {
    const RefusalCase cases[] = {
        {"LF line ends, no hit",
         lfIni,
         {"app.ini", "nomatch"},
         refusedInPass(lfIni),
         edited(lfIni + "\r\n")},
        {"LF line ends, /LAST",
         lfIni,
         {"app.ini", "/LAST", "x=1"},
         refusedInPass(lfIni),
         edited(lfIni + crlf("¶x=1¶"))},
        {"LF line ends, an entry of a group replaced",
         lfIni,
         {"app.ini", "port=", "/REPL", "port=8080", "/INIGR=core"},
         refusedInPass(lfIni)},
        {"LF line ends, a hit removed",
         osRelease,
         {"app.ini", "BUG_REPORT"},
         refusedInPass(osRelease)},
        {"LF line ends, the first line removed",
         osRelease,
         {"app.ini", "/FIRST"},
         refusedInPass(osRelease)},
        {"LF line ends, a hit replaced by standard input",
         osRelease,
         {"app.ini", "VERSION_ID=", "@", "/REPL"},
         refusedInPass(osRelease),
         {},
         "",
         crlf("VERSION_ID=13¶")},
        {"LF line ends, text inserted after a hit",
         osRelease,
         {"app.ini", "VERSION_ID", "X"},
         refusedInPass(osRelease),
         edited(osRelease + crlf("¶X¶"))},
        {"LF line ends, characters replaced",
         osRelease,
         {"app.ini", "VERSION_ID=12", "VERSION_ID=13", "/NOLIN", "/REPL"},
         refusedInPass(osRelease),
         edited("NAME=x\nVERSION_ID=13\nBUG_REPORT=y\n\r\n")},
        {"LF line ends, /LAST without TEXT",
         osRelease,
         {"app.ini", "/LAST"},
         refusedInPass(osRelease),
         edited(osRelease + "\r\n")},
        {"the line holding a lone LF removed",
         oneLoneLf,
         {"app.ini", "c="},
         refusedInPass(oneLoneLf)},
        {"another line of that file removed",
         oneLoneLf,
         {"app.ini", "d="},
         refusedInPass(oneLoneLf),
         edited(crlf("a=1¶b=2\nc=3¶"))},
        {"a lone LF as the first byte",
         "\n" + crlfIni,
         {"app.ini", "port=", "X"},
         refusedAtOpen("\n" + crlfIni),
         edited("\n" + crlf("[core]¶port=80¶X¶host=example¶"))},
        {"an \"@\" file with LF line ends",
         crlfIni,
         {"app.ini", "port=", "@t.txt"},
         refusedInPass(crlfIni),
         edited(crlf("[core]¶port=80¶") + "a=1\nb=2\n\r\n" + crlf("host=example¶")),
         "a=1\nb=2\n"},
        {"standard input with LF line ends",
         crlfIni,
         {"app.ini", "port=", "@"},
         refusedInPass(crlfIni),
         edited(crlf("[core]¶port=80¶") + "a=1\nb=2\n\r\n" + crlf("host=example¶")),
         "",
         "a=1\nb=2\n"},
        {"CR LF lines are edited as ever",
         crlfIni,
         {"app.ini", "port=", "/REPL", "@", "/INIGR=core"},
         edited(crlf("[core]¶port=8080¶x=1¶host=example¶")),
         {},
         "",
         crlf("port=8080¶x=1¶")},
    };
    for (const RefusalCase &c : cases)
        checkRun(splicerProgram(), c);
}

TEST(RefusedText, SplicerRefusesUtf16) {
    const std::string little = utf16(crlfIni, false);
    const std::string big = utf16(crlfIni, true);
    const RefusalCase cases[] = {
        {"a UTF-16 source, no hit", little, {"app.ini", "nomatch"}, refusedAtOpen(little)},
        {"a UTF-16 source, /LAST", big, {"app.ini", "/LAST", "x=1"}, refusedAtOpen(big)},
        {"a UTF-16 source, /NEW= makes no file",
         big,
         {"app.ini", "p", "/REPL", "/NOLIN", "/NEW=out.ini"},
         refusedAtOpen(big)},
        {"a UTF-16 \"@\" file",
         crlfIni,
         {"app.ini", "port=", "@t.txt"},
         refusedInPass(crlfIni),
         {},
         utf16(crlf("x=1¶"), false)},
        {"UTF-16 standard input",
         crlfIni,
         {"app.ini", "port=", "@", "/REPL"},
         refusedInPass(crlfIni),
         {},
         "",
         utf16(crlf("x=1¶"), true)},
        {"a UTF-8 mark is bytes of the first line",
         "\xEF\xBB\xBF" + crlfIni,
         {"app.ini", "port=80", "port=8080", "/NOLIN", "/REPL"},
         edited("\xEF\xBB\xBF" + crlf("[core]¶port=8080¶host=example¶"))},
    };
    for (const RefusalCase &c : cases)
        checkRun(splicerProgram(), c);
}

TEST(RefusedText, ValpickRefusesLoneLineFeedsOnPosixAndUtf16) {
    const std::string loneBefore = crlf("[core]¶x=1\nport=1¶port=80¶"); // LF starts no line
    const std::string loneAfter = crlf("[core]¶port=80¶x=1\ny=2¶");
    const std::vector<std::string> port = {"app.ini", "core", "port", "/DEF=unset"};
    const RefusalCase cases[] = {
        {"LF line ends", lfIni, port, refusedAtOpen(lfIni), prints(lfIni, "UNSET\r\n")},
        {"a lone LF before the entry, which starts no line on Windows", loneBefore, port,
         refusedAtOpen(loneBefore), prints(loneBefore, "80\r\n")},
        {"a lone LF after the entry is never read", loneAfter, port, prints(loneAfter, "80\r\n")},
        {"UTF-16, little-endian", utf16(crlfIni, false), port,
         refusedAtOpen(utf16(crlfIni, false))},
        {"UTF-16, big-endian", utf16(crlfIni, true), port, refusedAtOpen(utf16(crlfIni, true))},
        {"a UTF-16 mark after the first byte", crlf("[core]¶") + "\xFF\xFE" + crlf(";c¶port=80¶"),
         port, prints(crlf("[core]¶") + "\xFF\xFE" + crlf(";c¶port=80¶"), "80\r\n")},
    };
    for (const RefusalCase &c : cases)
        checkRun(valpickProgram(), c);
}

// A pipe may deliver the byte-order mark one byte at a time: the refusal waits for the second.
TEST(RefusedText, Utf16MarkArrivingByteByByteThroughAPipe) {
    ScratchDir dir;
    dir.write("app.ini", crlfIni);
    RunResult run;
    {
        HeldRun held(dir.path, splicerProgram(), {"app.ini", "port=", "@"});
        // The pass has begun once its output exists; its first edit then waits for the text.
        ASSERT_TRUE(appears(dir.at(temporaryName)));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ASSERT_EQ(write(held.input, "\xFF", 1), 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        run = held.finish("\xFE");
    }
    EXPECT_TRUE(isRuntimeErrorReport(run.output, errorNumber::invalidData)) << visible(run.output);
    EXPECT_EQ(run.exitCode, errorNumber::invalidData);
    EXPECT_TRUE(sameBytes(dir.read("app.ini"), crlfIni));
}

} // namespace
