// What both programs make of line ends, a UTF-8 byte-order mark and a ^Z: on POSIX builds a line
// ends at CR LF, a lone CR or a lone LF, and SPLICER writes every line with the source's own line
// end (LF for LF text and for text without any line end, else CR LF); the Windows build reads an
// LF without a CR before it as a byte of its line and writes CR LF, and refuses to remove or
// replace a line holding one. On both, a UTF-8 mark stays in front of SPLICER's result and is no
// part of the first line, a ^Z with more than ^Z bytes after it stops SPLICER with 13, and a file
// that begins with a UTF-16 byte-order mark is refused (13); a run stopped so changes no file.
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
const std::string mark = "\xEF\xBB\xBF"; // the UTF-8 byte-order mark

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

struct LineEndCase {
    const char *name;
    std::string file; // app.ini before the run
    std::vector<std::string> arguments;
    Outcome posix;
    std::optional<Outcome> windows = {}; // unset: as posix
    std::string textFile = "";           // t.txt, unless empty
    std::string input = "";              // standard input
    bool posixOnly = false;              // an argument that the Windows command line cannot carry
};

void checkRun(const Program &program, const LineEndCase &c) {
    SCOPED_TRACE(c.name);
    if (c.posixOnly && program.emulated())
        return;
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

TEST(LineEnds, SplicerKeepsTheSourcesOwnLineEnd) {
    const std::string lfGroups = "[A]\na=1\n\n[B]\nb=2\n";
    const std::string lfLastLine = crlf("a=1¶b=2¶") + "c=3\n";
    const std::string crlfLine = "a=1\nb=2\r\nc=3\n";
    const LineEndCase cases[] = {
        {"LF file, a hit replaced",
         lfIni,
         {"app.ini", "port=", "/REPL", "port=8080"},
         edited("[core]\nport=8080\nhost=example\n"),
         refusedInPass(lfIni)},
        {"LF file, /LAST in a group before blank lines",
         lfGroups,
         {"app.ini", "/LAST", "x=1", "/INIGR=A"},
         edited("[A]\na=1\nx=1\n\n[B]\nb=2\n"),
         edited(lfGroups + crlf("¶x=1¶"))},
        {"LF file, /FIRST",
         lfIni,
         {"app.ini", "/FIRST", ";top"},
         edited(";top\n" + lfIni),
         edited(crlf(";top¶") + lfIni + "\r\n")},
        {"LF file, the line a hit holds removed, to standard output",
         lfIni,
         {"app.ini", "host=", "/NEW="},
         prints(lfIni, "[core]\nport=80\n"),
         Outcome{.error = errorNumber::invalidData, .file = lfIni}},
        {"LF file, characters replaced",
         lfIni,
         {"app.ini", "80", "8080", "/NOLIN", "/REPL"},
         edited("[core]\nport=8080\nhost=example\n"),
         edited("[core]\nport=8080\nhost=example\n\r\n")},
        {"LF file, a TEXT holding CR LF, CR and LF",
         "a=1\n",
         {"app.ini", "/LAST", "p=1\r\nq=2\rr=3\ns=4"},
         edited("a=1\np=1\nq=2\nr=3\ns=4\n"),
         {},
         "",
         "",
         true},
        {"CR LF file, a TEXT holding LF",
         crlf("a=1¶"),
         {"app.ini", "a=", "p=1\nq=2"},
         edited(crlf("a=1¶p=1¶q=2¶")),
         {},
         "",
         "",
         true},
        {"LF file, standard input with LF ends replaces a hit",
         lfIni,
         {"app.ini", "port=", "@", "/REPL"},
         edited("[core]\nport=8080\nx=1\nhost=example\n"),
         refusedInPass(lfIni),
         "",
         "port=8080\nx=1\n"},
        {"CR LF file, an \"@\" file with LF ends",
         crlfIni,
         {"app.ini", "port=", "@t.txt"},
         edited(crlf("[core]¶port=80¶a=1¶b=2¶host=example¶")),
         edited(crlf("[core]¶port=80¶") + "a=1\nb=2\n\r\n" + crlf("host=example¶")),
         "a=1\nb=2\n"},
        {"CR LF file whose last line ends with LF",
         lfLastLine,
         {"app.ini", "/LAST", "d=4"},
         edited(crlf("a=1¶b=2¶c=3¶d=4¶")),
         edited(lfLastLine + crlf("¶d=4¶"))},
        {"LF file with a CR LF line, no hit",
         crlfLine,
         {"app.ini", "nomatch"},
         edited("a=1\nb=2\nc=3\n"),
         edited(crlfLine + "\r\n")},
        {"lone-CR file", "a=1\rb=2\r", {"app.ini", "/LAST", "c=3"}, edited(crlf("a=1¶b=2¶c=3¶"))},
        {"no line end",
         "a=1",
         {"app.ini", "/LAST", "b=2"},
         edited("a=1\nb=2\n"),
         edited(crlf("a=1¶b=2¶"))},
        {"empty file", "", {"app.ini", "/LAST", "x"}, edited("\nx\n"), edited(crlf("¶x¶"))},
        {"mark: the header on the first line is found",
         mark + crlf("[Boot]¶Timeout=30¶"),
         {"app.ini", "/LAST", "Debug=1", "/INIGR=Boot"},
         edited(mark + crlf("[Boot]¶Timeout=30¶Debug=1¶"))},
        {"mark: /FIRST inserts after it",
         mark + crlf("a=1¶"),
         {"app.ini", "/FIRST", "top"},
         edited(mark + crlf("top¶a=1¶"))},
        {"mark: the first line removed leaves it",
         mark + crlf("a=1¶b=2¶"),
         {"app.ini", "/FIRST"},
         edited(mark + crlf("b=2¶"))},
        {"mark: the first line replaced",
         mark + crlf("a=1¶b=2¶"),
         {"app.ini", "A=", "/REPL", "a=5"},
         edited(mark + crlf("a=5¶b=2¶"))},
        {"mark: characters at the start of the first line",
         mark + crlf("a=1¶"),
         {"app.ini", "a", "x", "/NOLIN", "/REPL", "/C"},
         edited(mark + crlf("x=1¶"))},
        {"mark of an LF file",
         mark + "a=1\n",
         {"app.ini", "/FIRST", "top"},
         edited(mark + "top\na=1\n"),
         edited(mark + crlf("top¶") + "a=1\n\r\n")},
        {"mark alone",
         mark,
         {"app.ini", "/LAST", "x"},
         edited(mark + "\nx\n"),
         edited(mark + crlf("¶x¶"))},
        {"mark of an \"@\" file is not inserted",
         crlfIni,
         {"app.ini", "port=", "@t.txt"},
         edited(crlf("[core]¶port=80¶x=1¶host=example¶")),
         {},
         mark + crlf("x=1¶")},
        {"^Z at the end",
         crlf("a=1¶") + "\x1a",
         {"app.ini", "/LAST", "b=2"},
         edited(crlf("a=1¶b=2¶"))},
        {"^Z followed only by ^Z",
         crlf("a=1¶") + std::string(300, '\x1a'),
         {"app.ini", "/LAST", "b=2"},
         edited(crlf("a=1¶b=2¶"))},
        {"^Z followed by data",
         crlf("[A]¶a=1¶") + "\x1a" + crlf("¶b=2¶"),
         {"app.ini", "a=1", "/REPL", "a=5"},
         refusedInPass(crlf("[A]¶a=1¶") + "\x1a" + crlf("¶b=2¶"))},
        {"^Z followed by data after many ^Z",
         crlf("a=1¶") + std::string(300, '\x1a') + "b",
         {"app.ini", "/LAST", "b=2"},
         refusedInPass(crlf("a=1¶") + std::string(300, '\x1a') + "b")},
        {"^Z first, then data",
         "\x1a" + crlfIni,
         {"app.ini", "/LAST", "b=2"},
         refusedAtOpen("\x1a" + crlfIni)},
    };
    for (const LineEndCase &c : cases)
        checkRun(splicerProgram(), c);
}

TEST(LineEnds, ValpickReadsEachLineEnd) {
    const std::string loneBefore = crlf("[core]¶x=1\nport=1¶port=80¶");
    const std::string mixed = "[core]\r\nport=80\n";
    const std::string afterEnd = crlf("[core]¶") + "\x1a" + crlf("¶port=80¶");
    const std::vector<std::string> port = {"app.ini", "core", "port", "/DEF=unset"};
    const LineEndCase cases[] = {
        {"LF line ends", lfIni, port, prints(lfIni, "80\n"), prints(lfIni, "UNSET\r\n")},
        {"a lone LF before the entry begins a line on POSIX", loneBefore, port,
         prints(loneBefore, "1\n"), prints(loneBefore, "80\r\n")},
        {"a CR LF, then an LF", mixed, port, prints(mixed, "80\n"), prints(mixed, "80\n\r\n")},
        {"lone CR line ends", "[core]\rport=80\r", port, prints("[core]\rport=80\r", "80\n"),
         prints("[core]\rport=80\r", "80\r\n")},
        {"a UTF-8 mark before the header", mark + crlfIni, port, prints(mark + crlfIni, "80\n"),
         prints(mark + crlfIni, "80\r\n")},
        {"data after a ^Z is not read", afterEnd, port, prints(afterEnd, "UNSET\n"),
         prints(afterEnd, "UNSET\r\n")},
        {"an empty file", "", port, prints("", "UNSET\n"), prints("", "UNSET\r\n")},
    };
    for (const LineEndCase &c : cases)
        checkRun(valpickProgram(), c);
}

TEST(RefusedText, SplicerRefusesUtf16) {
    const std::string little = utf16(crlfIni, false);
    const std::string big = utf16(crlfIni, true);
    const LineEndCase cases[] = {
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
    };
    for (const LineEndCase &c : cases)
        checkRun(splicerProgram(), c);
}

TEST(RefusedText, ValpickRefusesUtf16) {
    const std::vector<std::string> port = {"app.ini", "core", "port", "/DEF=unset"};
    const std::string markLater = crlf("[core]¶") + "\xFF\xFE" + crlf(";c¶port=80¶");
    const LineEndCase cases[] = {
        {"UTF-16, little-endian", utf16(crlfIni, false), port,
         refusedAtOpen(utf16(crlfIni, false))},
        {"UTF-16, big-endian", utf16(crlfIni, true), port, refusedAtOpen(utf16(crlfIni, true))},
        {"a UTF-16 mark after the first byte", markLater, port, prints(markLater, "80\n"),
         prints(markLater, "80\r\n")},
    };
    for (const LineEndCase &c : cases)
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
