// SPLICER run for real on files in a temporary directory: the resulting files byte for byte,
// standard output and the exit code.
#include "fault_sweep.h"
#include "harness.h"
#include "tests/support/same_bytes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Collects the names in the Files container's own iteration order, so expectFiles can compare them
// element for element with dir.names(); an extra, missing or differently ordered name fails.
std::vector<std::string> namesOf(const Files &files) {
    std::vector<std::string> names;
    for (const auto &[name, bytes] : files)
        names.push_back(name);
    return names;
}

// lstat looks at the entry itself, not at what it points to, so a symbolic link counts as a link
// even when its target is missing. A failed lstat counts as no link.
bool isSymbolicLink(const std::string &path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// stat follows links, so these are the bits of the file a link leads to. The mask 07777 keeps the
// permission bits with setuid, setgid and sticky and drops the file type: a regular file of mode
// 0100644 gives 0644. A failed stat gives 0, and no case here expects 0.
unsigned permissionBits(const std::string &path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

// readlink does not end its text with a zero byte, so the string is built from the returned
// length. On failure it returns a marker that no expected link text equals.
std::string linkText(const std::string &path) {
    char buffer[4096];
    ssize_t length = readlink(path.c_str(), buffer, sizeof buffer);
    return length < 0 ? std::string("<no link>") : std::string(buffer, length);
}

// Checks a finished run: a normal end prints exactly expectedOutput (nothing for a run on a
// file), a failure prints exactly one report of its number and ends with that number.
void expectEnd(const RunResult &run, int error, const std::string &expectedOutput = "") {
    // Output is compared byte for byte, so a stray line end or message after a normal end fails.
    // For a failure, the exit code must also equal the report's number.
    if (error == 0) {
        EXPECT_TRUE(sameBytes(run.output, expectedOutput)) << "standard output";
        EXPECT_EQ(run.exitCode, 0);
    } else {
        EXPECT_TRUE(isRuntimeErrorReport(run.output, error)) << visible(run.output);
        EXPECT_EQ(run.exitCode, error);
    }
}

// The directory holds exactly these files with these bytes.
void expectFiles(const ScratchDir &dir, const Files &expected) {
    // Each expected file is read and compared byte for byte, and the name is streamed so that a
    // failure names the file.
    for (const auto &[name, bytes] : expected)
        EXPECT_TRUE(sameBytes(dir.read(name), bytes)) << name;
    // The list of names is checked as well, so any leftover file fails the case even when every
    // expected file has the right bytes. A temporary file left behind is one example.
    EXPECT_EQ(dir.names(), namesOf(expected)) << "the files in the directory";
}

// One run on app.ini in a fresh directory.
struct PassCase {
    // SCOPED_TRACE shows this name, so a failing expectation names its case.
    const char *name;
    std::string source; // app.ini before the run
    // Passed to the program unchanged and in this order. The source named here need not be
    // app.ini. That lets a case point at a missing file while app.ini still exists.
    std::vector<std::string> arguments;
    std::string result;                    // app.ini after the run
    Files others = {};                     // further files before the run
    std::optional<Files> othersAfter = {}; // further files after it; unset: as before
    std::string input = "";                // standard input
    std::string output = "";               // standard output of a normal end
    int error = 0;                         // the report's number, 0 for a normal end
};

// Each case gets a fresh directory, so cases never see one another's files. app.ini is always
// written first and always expected afterwards, even in a case whose arguments name a different,
// missing source.
void checkRun(const PassCase &c) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    dir.write("app.ini", c.source);
    for (const auto &[name, bytes] : c.others)
        dir.write(name, bytes);
    RunResult run = runIn(dir.path, splicerProgram(), c.arguments, c.input);
    expectEnd(run, c.error, c.output);
    // An unset othersAfter means the further files must stay exactly as written. A set value
    // replaces them whole. Files{} demands that a pre-existing temporary file is gone, and
    // Files{{temporaryName, ""}} demands that an empty one is left.
    Files expected = c.othersAfter ? *c.othersAfter : c.others;
    // This is assigned after the copy, so app.ini's expected bytes win even if othersAfter also
    // names app.ini.
    expected["app.ini"] = c.result;
    expectFiles(dir, expected);
}

// Cases run one after another in the order listed. Every check is an EXPECT, not an ASSERT, so a
// failing case does not stop the ones after it.
void checkRuns(const std::vector<PassCase> &cases) {
    for (const PassCase &c : cases)
        checkRun(c);
}

// Two groups hold "Path" and "path" in different cases. A search without /C therefore hits one
// line in each group, and a search with /C hits only the lower-case line in [Other].
const std::string mainFile = crlf("[Main]¶Path=C:\\x¶Mode=1¶[Other]¶path=D:\\y¶");

// In line mode each line with a hit is edited as a whole. In the header case the expected result
// edits a=1 and a=4, because "[Main]" and "[main] ; c" open the group. "[MainX]" and " [Main]",
// with its leading blank, do not open it, so a=2 and a=3 stay as they are.
TEST(SplicerPass, SearchHitsInLineMode) {
    checkRuns({
        {.name = "text goes after every line with a hit, in any case",
         .source = mainFile,
         .arguments = {"app.ini", "path", "Backup=1"},
         .result = crlf("[Main]¶Path=C:\\x¶Backup=1¶Mode=1¶[Other]¶path=D:\\y¶Backup=1¶")},
        {.name = "/INIGR= limits the edits to the group",
         .source = mainFile,
         .arguments = {"app.ini", "path", "Backup=1", "/INIGR=Main"},
         .result = crlf("[Main]¶Path=C:\\x¶Backup=1¶Mode=1¶[Other]¶path=D:\\y¶")},
        {.name = "/ONCE edits the first line with a hit only",
         .source = mainFile,
         .arguments = {"app.ini", "path", "Backup=1", "/ONCE"},
         .result = crlf("[Main]¶Path=C:\\x¶Backup=1¶Mode=1¶[Other]¶path=D:\\y¶")},
        {.name = "/BEF puts the text in front of each line with a hit",
         .source = mainFile,
         .arguments = {"app.ini", "path", "Backup=1", "/BEF"},
         .result = crlf("[Main]¶Backup=1¶Path=C:\\x¶Mode=1¶[Other]¶Backup=1¶path=D:\\y¶")},
        {.name = "/REPL puts the text in the place of each line with a hit",
         .source = mainFile,
         .arguments = {"app.ini", "path", "Backup=1", "/REPL"},
         .result = crlf("[Main]¶Backup=1¶Mode=1¶[Other]¶Backup=1¶")},
        {.name = "without TEXT every line with a hit is removed with its line end",
         .source = mainFile,
         .arguments = {"app.ini", "path"},
         .result = crlf("[Main]¶Mode=1¶[Other]¶")},
        {.name = "/C compares the case",
         .source = mainFile,
         .arguments = {"app.ini", "path", "Backup=1", "/C"},
         .result = crlf("[Main]¶Path=C:\\x¶Mode=1¶[Other]¶path=D:\\y¶Backup=1¶")},
        {.name = "a line gets one edit however many hits it holds",
         .source = crlf("a=a=a¶b¶"),
         .arguments = {"app.ini", "a=", "x"},
         .result = crlf("a=a=a¶x¶b¶")},
        {.name = "the group's header line is searched too",
         .source = mainFile,
         .arguments = {"app.ini", "main", "x", "/INIGR=Main"},
         .result = crlf("[Main]¶x¶Path=C:\\x¶Mode=1¶[Other]¶path=D:\\y¶")},
        {.name = "a header matches by its start in any case, each time it occurs, never "
                 "after blanks",
         .source = crlf("[Main]¶a=1¶[MainX]¶a=2¶ [Main]¶a=3¶[main] ; c¶a=4¶"),
         .arguments = {"app.ini", "a=", "X", "/INIGR=Main"},
         .result = crlf("[Main]¶a=1¶X¶[MainX]¶a=2¶ [Main]¶a=3¶[main] ; c¶a=4¶X¶")},
        {.name = "lines before the first header are outside every group",
         .source = crlf(";c¶[A]¶x=1¶"),
         .arguments = {"app.ini", "c", "y", "/INIGR=A"},
         .result = crlf(";c¶[A]¶x=1¶")},
        {.name = "a group that does not exist gets no edit",
         .source = mainFile,
         .arguments = {"app.ini", "path", "x", "/INIGR=Boot"},
         .result = mainFile},
    });
}

// In character mode (/NOLIN) each occurrence inside a line is edited, not the line. For "a=1,a=2"
// with the text "a=", each hit gets a copy inserted after it. The copies are not searched again,
// so the line ends as "a=a=1,a=a=2" instead of growing on and on.
TEST(SplicerPass, SearchHitsInCharacterMode) {
    checkRuns({
        {.name = "/NOLIN /REPL replaces every occurrence in a line",
         .source = crlf("axbxc¶"),
         .arguments = {"app.ini", "x", "yz", "/NOLIN", "/REPL"},
         .result = crlf("ayzbyzc¶")},
        {.name = "/NOLIN /ONCE edits all occurrences of the first line with one, no later line",
         .source = crlf("axbxc¶x¶"),
         .arguments = {"app.ini", "x", "yz", "/NOLIN", "/REPL", "/ONCE"},
         .result = crlf("ayzbyzc¶x¶")},
        {.name = "/NOLIN inserts after each found text, which keeps its case",
         .source = crlf("a=1,A=2¶b¶"),
         .arguments = {"app.ini", "a=", "X", "/NOLIN"},
         .result = crlf("a=X1,A=X2¶b¶")},
        {.name = "/NOLIN /BEF inserts in front of each found text",
         .source = crlf("a=1,a=2¶"),
         .arguments = {"app.ini", "a=", "X", "/NOLIN", "/BEF"},
         .result = crlf("Xa=1,Xa=2¶")},
        {.name = "/NOLIN without TEXT removes the found text only",
         .source = crlf("a=1,a=2¶a¶"),
         .arguments = {"app.ini", "a=", "/NOLIN"},
         .result = crlf("1,2¶a¶")},
        {.name = "inserted text equal to the found text is not searched again",
         .source = crlf("a=1,a=2¶"),
         .arguments = {"app.ini", "a=", "a=", "/NOLIN"},
         .result = crlf("a=a=1,a=a=2¶")},
        {.name = "/NOLIN /C skips other cases",
         .source = crlf("Path path¶"),
         .arguments = {"app.ini", "path", "X", "/NOLIN", "/C", "/REPL"},
         .result = crlf("Path X¶")},
    });
}

// /FIRST needs no search string, so the first argument that is not an option is the text, even
// when it follows /REPL and /BEF. With /INIGR= the place is right after the group's first header.
// Without text, line mode removes that header line, while character mode removes nothing.
TEST(SplicerPass, FirstLine) {
    checkRuns({
        {.name = "the text goes in front of the first line",
         .source = crlf("a¶b¶"),
         .arguments = {"app.ini", "/FIRST", ";top"},
         .result = crlf(";top¶a¶b¶")},
        {.name = "/REPL, /BEF and /ONCE have no effect",
         .source = crlf("a¶b¶"),
         .arguments = {"app.ini", "/FIRST", "/REPL", "/BEF", "x=1"},
         .result = crlf("x=1¶a¶b¶")},
        {.name = "a blank first line is the first line",
         .source = crlf("¶a¶"),
         .arguments = {"app.ini", "/FIRST", "x"},
         .result = crlf("x¶¶a¶")},
        {.name = "with a group the text goes right after the header",
         .source = crlf("a¶[B]¶c¶"),
         .arguments = {"app.ini", "/FIRST", ";top", "/INIGR=B"},
         .result = crlf("a¶[B]¶;top¶c¶")},
        {.name = "blank lines around the group's header stay",
         .source = crlf("a¶¶[B]¶¶c¶"),
         .arguments = {"app.ini", "/FIRST", "x", "/INIGR=B"},
         .result = crlf("a¶¶[B]¶x¶¶c¶")},
        {.name = "only the group's first header gets the text",
         .source = crlf("[B]¶c¶[b]¶d¶"),
         .arguments = {"app.ini", "/FIRST", ";top", "/INIGR=b"},
         .result = crlf("[B]¶;top¶c¶[b]¶d¶")},
        {.name = "a group that does not exist gets no edit",
         .source = crlf(";c¶[A]¶x=1¶"),
         .arguments = {"app.ini", "/FIRST", "y", "/INIGR=B"},
         .result = crlf(";c¶[A]¶x=1¶")},
        {.name = "without TEXT the first line is removed",
         .source = crlf("a¶b¶"),
         .arguments = {"app.ini", "/FIRST"},
         .result = crlf("b¶")},
        {.name = "without TEXT a blank first line is removed",
         .source = crlf("¶a¶"),
         .arguments = {"app.ini", "/FIRST"},
         .result = crlf("a¶")},
        {.name = "without TEXT and with a group the group's header line is removed",
         .source = crlf("a¶[B]¶c¶"),
         .arguments = {"app.ini", "/FIRST", "/INIGR=B"},
         .result = crlf("a¶c¶")},
        {.name = "/NOLIN puts the text in front of the first line's characters",
         .source = crlf("ab¶c¶"),
         .arguments = {"app.ini", "/FIRST", "X", "/NOLIN"},
         .result = crlf("Xab¶c¶")},
        {.name = "/NOLIN with a group puts the text right in front of the header's characters",
         .source = crlf("a¶[B]¶c¶"),
         .arguments = {"app.ini", "/FIRST", "X", "/NOLIN", "/INIGR=B"},
         .result = crlf("a¶X[B]¶c¶")},
        {.name = "/NOLIN without TEXT removes nothing",
         .source = crlf("a¶b¶"),
         .arguments = {"app.ini", "/FIRST", "/NOLIN"},
         .result = crlf("a¶b¶")},
        {.name = "/NOLIN without TEXT with a group removes nothing",
         .source = crlf("a¶[B]¶c¶"),
         .arguments = {"app.ini", "/FIRST", "/NOLIN", "/INIGR=B"},
         .result = crlf("a¶[B]¶c¶")},
    });
}

// Without a group, /LAST puts the text after the very last line, including any trailing blank
// lines. At a group's end the text follows the group's last non-blank line, and the group's blank
// lines stay behind it. A line holding a single blank counts as non-blank.
TEST(SplicerPass, LastLine) {
    // A blank line separates the two groups, so "after A's last non-blank line" shows up in the
    // result: first x=1, then z=3, then the blank line.
    const std::string twoGroups = crlf("[A]¶x=1¶¶[B]¶y=2¶");
    checkRuns({
        {.name = "the text goes after the last line with one line end",
         .source = crlf("a¶¶b¶"),
         .arguments = {"app.ini", "/LAST", "z"},
         .result = crlf("a¶¶b¶z¶")},
        {.name = "the text goes after trailing blank lines",
         .source = crlf("a¶¶¶"),
         .arguments = {"app.ini", "/LAST", "z"},
         .result = crlf("a¶¶¶z¶")},
        {.name = "at a group's end the text follows its last non-blank line",
         .source = twoGroups,
         .arguments = {"app.ini", "/LAST", "z=3", "/INIGR=A"},
         .result = crlf("[A]¶x=1¶z=3¶¶[B]¶y=2¶")},
        {.name = "several blank lines at a group's end stay behind the text",
         .source = crlf("[A]¶x=1¶¶¶[B]¶y=2¶"),
         .arguments = {"app.ini", "/LAST", "z=3", "/INIGR=A"},
         .result = crlf("[A]¶x=1¶z=3¶¶¶[B]¶y=2¶")},
        {.name = "a line of blanks is no blank line",
         .source = crlf("[A]¶x¶ ¶[B]¶"),
         .arguments = {"app.ini", "/LAST", "z", "/INIGR=A"},
         .result = crlf("[A]¶x¶ ¶z¶[B]¶")},
        {.name = "the last group ends at the end of the file",
         .source = twoGroups,
         .arguments = {"app.ini", "/LAST", "z=3", "/INIGR=B"},
         .result = crlf("[A]¶x=1¶¶[B]¶y=2¶z=3¶")},
        {.name = "the last group's trailing blank lines come before the text",
         .source = crlf("[A]¶x¶[B]¶y¶¶¶"),
         .arguments = {"app.ini", "/LAST", "z=3", "/INIGR=B"},
         .result = crlf("[A]¶x¶[B]¶y¶¶¶z=3¶")},
        {.name = "only the end of the group's first occurrence gets the text",
         .source = crlf("[A]¶x¶[B]¶[A]¶y¶"),
         .arguments = {"app.ini", "/LAST", "z", "/INIGR=A"},
         .result = crlf("[A]¶x¶z¶[B]¶[A]¶y¶")},
        {.name = "a group that does not exist gets no edit",
         .source = crlf(";c¶[A]¶x=1¶"),
         .arguments = {"app.ini", "/LAST", "y", "/INIGR=B"},
         .result = crlf(";c¶[A]¶x=1¶")},
        {.name = "without TEXT nothing is removed",
         .source = crlf("a¶¶b¶¶"),
         .arguments = {"app.ini", "/LAST"},
         .result = crlf("a¶¶b¶¶")},
        {.name = "without TEXT at a group's end neither the header nor blank lines go",
         .source = twoGroups,
         .arguments = {"app.ini", "/LAST", "/INIGR=A"},
         .result = twoGroups},
        {.name = "without TEXT at the last group's end nothing goes",
         .source = crlf("[A]¶x=1¶¶[B]¶y=2¶¶"),
         .arguments = {"app.ini", "/LAST", "/INIGR=B"},
         .result = crlf("[A]¶x=1¶¶[B]¶y=2¶¶")},
        {.name = "/NOLIN without TEXT at a group's end removes nothing",
         .source = twoGroups,
         .arguments = {"app.ini", "/LAST", "/NOLIN", "/INIGR=A"},
         .result = twoGroups},
        {.name = "/NOLIN at a group's end puts the text in front of the next header's "
                 "characters, behind the blank lines",
         .source = twoGroups,
         .arguments = {"app.ini", "/LAST", "z", "/NOLIN", "/INIGR=A"},
         .result = crlf("[A]¶x=1¶¶z[B]¶y=2¶")},
        {.name = "/NOLIN appends the text without a line end",
         .source = crlf("a¶b¶"),
         .arguments = {"app.ini", "/LAST", "z", "/NOLIN"},
         .result = crlf("a¶b¶z")},
    });
}

// An empty source counts as one empty line, and the line end it gets comes from
// lineEndOfTextWithoutOne. "a\r\nb\rc\r\r\nd" splits into a, b, c, an empty line and d. A lone CR
// ends a line, and "\r\r\n" is a CR followed by a CR LF. d gets a line end even though it had
// none. The zero-byte case uses an explicit length so that the string keeps its zero byte.
TEST(SplicerPass, LineEndsAndEmptyFiles) {
    checkRuns({
        {.name = "an empty source yields one empty line",
         .source = "",
         .arguments = {"app.ini", "x", "y"},
         .result = lineEndOfTextWithoutOne()},
        {.name = "/FIRST on an empty source",
         .source = "",
         .arguments = {"app.ini", "/FIRST", "new"},
         .result = "new" + lineEndOfTextWithoutOne() + lineEndOfTextWithoutOne()},
        {.name = "/LAST on an empty source",
         .source = "",
         .arguments = {"app.ini", "/LAST", "new"},
         .result = lineEndOfTextWithoutOne() + "new" + lineEndOfTextWithoutOne()},
        {.name = "without a hit every line comes out ended by CR LF",
         .source = "a\r\nb\rc\r\r\nd",
         .arguments = {"app.ini", "zz", "y"},
         .result = crlf("a¶b¶c¶¶d¶")},
        {.name = "the Ctrl+Z bytes that end a file are dropped",
         .source = "a\r\nb\r\n\x1A\x1A",
         .arguments = {"app.ini", "b", "y"},
         .result = crlf("a¶b¶y¶")},
        {.name = "a Ctrl+Z at the end of a line ends it and the file",
         .source = "x\r\nab\x1A",
         .arguments = {"app.ini", "ab", "y"},
         .result = crlf("x¶ab¶y¶")},
        {.name = "zero bytes stay in their line",
         .source = std::string("a\0b\r\n", 5),
         .arguments = {"app.ini", "b", "X"},
         .result = std::string("a\0b\r\nX\r\n", 8)},
    });
}

// "@name" takes the text from that file. The expected results show that a last line without a line
// end gets one, and that an empty file inserts one empty line.
TEST(SplicerPass, TextFromFile) {
    const Files pq = {{"t.txt", crlf("p¶q¶")}};
    // 1100 × 1024 gives 1,126,400 bytes of 'b', more than 1,048,576, plus CR LF. The file then
    // ends with "z" and no line end, and the expected result gives that line an end at each of the
    // two edits.
    const std::string bigText = std::string(1100 * 1024, 'b') + "\r\n";
    // In the failing cases the source keeps its bytes and an empty temporary file is left beside
    // it. "@app.ini" fails with /LAST and a group, where it is read during the pass. Plain /LAST
    // succeeds and appends a copy of the source.
    checkRuns({
        {.name = "the file's lines go in after the line",
         .source = crlf("a=1¶b¶"),
         .arguments = {"app.ini", "a", "@t.txt"},
         .result = crlf("a=1¶p¶q¶b¶"),
         .others = pq},
        {.name = "a last line without line end gives the same",
         .source = crlf("a=1¶b¶"),
         .arguments = {"app.ini", "a", "@t.txt"},
         .result = crlf("a=1¶p¶q¶b¶"),
         .others = {{"t.txt", crlf("p¶q")}}},
        {.name = "a blank line at the file's end goes in",
         .source = crlf("a=1¶b¶"),
         .arguments = {"app.ini", "a", "@t.txt"},
         .result = crlf("a=1¶p¶q¶¶b¶"),
         .others = {{"t.txt", crlf("p¶q¶¶")}}},
        {.name = "/REPL puts the file's lines in the place of the line",
         .source = crlf("a=1¶b¶"),
         .arguments = {"app.ini", "a", "@t.txt", "/REPL"},
         .result = crlf("p¶q¶b¶"),
         .others = pq},
        {.name = "/BEF puts the file's lines in front of the line",
         .source = crlf("a=1¶b¶"),
         .arguments = {"app.ini", "a", "@t.txt", "/BEF"},
         .result = crlf("p¶q¶a=1¶b¶"),
         .others = pq},
        {.name = "/NOLIN puts the lines into the line, splitting it",
         .source = crlf("a=1¶"),
         .arguments = {"app.ini", "a=", "@t.txt", "/NOLIN"},
         .result = crlf("a=p¶q1¶"),
         .others = pq},
        {.name = "the file is read afresh at every edit",
         .source = crlf("a=1¶a=2¶"),
         .arguments = {"app.ini", "a", "@t.txt"},
         .result = crlf("a=1¶p¶q¶a=2¶p¶q¶"),
         .others = pq},
        {.name = "every edit inserts the same lines, blank ones too",
         .source = crlf("a=1¶a=2¶a=3¶"),
         .arguments = {"app.ini", "a", "@t.txt"},
         .result = crlf("a=1¶p¶¶q¶a=2¶p¶¶q¶a=3¶p¶¶q¶"),
         .others = {{"t.txt", crlf("p¶¶q")}}},
        {.name = "/NOLIN inserts the same lines at every hit of a line",
         .source = crlf("xax¶"),
         .arguments = {"app.ini", "x", "@t.txt", "/NOLIN", "/REPL"},
         .result = crlf("p¶qap¶q¶"),
         .others = pq},
        {.name = "a text file of over a megabyte goes in whole at every edit",
         .source = crlf("a¶a¶"),
         .arguments = {"app.ini", "a", "@t.txt"},
         .result = crlf("a¶") + bigText + crlf("z¶a¶") + bigText + crlf("z¶"),
         .others = {{"t.txt", bigText + crlf("z")}}},
        {.name = "an empty file inserts an empty line",
         .source = crlf("a=1¶b¶"),
         .arguments = {"app.ini", "a", "@t.txt"},
         .result = crlf("a=1¶¶b¶"),
         .others = {{"t.txt", ""}}},
        {.name = "an empty file with /REPL leaves an empty line",
         .source = crlf("a=1¶b¶"),
         .arguments = {"app.ini", "a", "@t.txt", "/REPL"},
         .result = crlf("¶b¶"),
         .others = {{"t.txt", ""}}},
        {.name = "a missing file that no edit needs is no error",
         .source = crlf("a=1¶"),
         .arguments = {"app.ini", "zz", "@t.txt"},
         .result = crlf("a=1¶")},
        {.name = "a missing file at the first edit: report 2, source unchanged",
         .source = crlf("a=1¶b¶"),
         .arguments = {"app.ini", "a", "@t.txt"},
         .result = crlf("a=1¶b¶"),
         .othersAfter = Files{{temporaryName, ""}},
         .error = errorNumber::fileNotFound},
        {.name = "the source itself cannot be read at an edit during the pass",
         .source = crlf("a=1¶b¶"),
         .arguments = {"app.ini", "a", "@app.ini"},
         .result = crlf("a=1¶b¶"),
         .othersAfter = Files{{temporaryName, ""}},
         .error = errorNumber::sharingViolation},
        {.name = "the source itself at a group's end is read during the pass",
         .source = crlf("[A]¶x¶[B]¶"),
         .arguments = {"app.ini", "/LAST", "@app.ini", "/INIGR=A"},
         .result = crlf("[A]¶x¶[B]¶"),
         .othersAfter = Files{{temporaryName, ""}},
         .error = errorNumber::sharingViolation},
        {.name = "the /NEW= file cannot be the text file: it is not read while written",
         .source = crlf("a=1¶b¶"),
         .arguments = {"app.ini", "a", "@t.txt", "/NEW=t.txt"},
         .result = crlf("a=1¶b¶"),
         .others = {{"t.txt", crlf("p¶")}},
         .othersAfter = Files{{"t.txt", ""}},
         .error = errorNumber::sharingViolation},
        {.name = "the temporary file cannot be the text file: it is not read while written",
         .source = crlf("a=1¶b¶"),
         .arguments = {"app.ini", "a", "@" + temporaryName},
         .result = crlf("a=1¶b¶"),
         .othersAfter = Files{{temporaryName, ""}},
         .error = errorNumber::sharingViolation},
        {.name = "/LAST appends a copy of the source to itself",
         .source = crlf("a¶b¶"),
         .arguments = {"app.ini", "/LAST", "@app.ini"},
         .result = crlf("a¶b¶a¶b¶")},
    });
}

// A lone "@" reads the text from standard input. The input is used up at the first edit, so with
// two hits the second insertion finds its end and inserts an empty line: "a=1¶p¶a=2¶¶".
TEST(SplicerPass, TextFromStandardInput) {
    checkRuns({
        {.name = "a text from standard input keeps the replaced line's line end",
         .source = crlf("a=1¶b¶"),
         .arguments = {"app.ini", "a", "@", "/REPL"},
         .result = crlf("p¶b¶"),
         .input = "p"},
        {.name = "an empty standard input with /REPL leaves an empty line",
         .source = crlf("a=1¶b¶"),
         .arguments = {"app.ini", "a", "@", "/REPL"},
         .result = crlf("¶b¶")},
        {.name = "standard input is read once; a later edit finds its end",
         .source = crlf("a=1¶a=2¶"),
         .arguments = {"app.ini", "a", "@"},
         .result = crlf("a=1¶p¶a=2¶¶"),
         .input = crlf("p¶")},
    });
}

// With /NEW=name the result goes to that file and the source is left unchanged. An empty name
// sends the result to standard output instead. Naming the source, as "app.ini" or as "./app.ini",
// is refused with sharingViolation. A pass with no edit still rewrites the source, so "a\rb" comes
// out with CR LF line ends.
TEST(SplicerPass, OutputFiles) {
    checkRuns({
        {.name = "/NEW= without a name writes the result to standard output",
         .source = crlf("a¶b¶"),
         .arguments = {"app.ini", "a", "X", "/NEW="},
         .result = crlf("a¶b¶"),
         .output = crlf("a¶X¶b¶")},
        {.name = "/NEW= empties an existing file and writes the result into it",
         .source = crlf("a¶b¶"),
         .arguments = {"app.ini", "a", "X", "/NEW=out.ini"},
         .result = crlf("a¶b¶"),
         .others = {{"out.ini", crlf("old old old old old¶")}},
         .othersAfter = Files{{"out.ini", crlf("a¶X¶b¶")}}},
        {.name = "/NEW= in a folder that does not exist: report 3",
         .source = crlf("a¶"),
         .arguments = {"app.ini", "a", "X", "/NEW=nodir/out.ini"},
         .result = crlf("a¶"),
         .error = errorNumber::pathNotFound},
        {.name = "/NEW= naming the source is refused",
         .source = crlf("a¶b¶"),
         .arguments = {"app.ini", "a", "X", "/NEW=app.ini"},
         .result = crlf("a¶b¶"),
         .error = errorNumber::sharingViolation},
        {.name = "/NEW= naming the source by another spelling is refused",
         .source = crlf("a¶b¶"),
         .arguments = {"app.ini", "a", "X", "/NEW=./app.ini"},
         .result = crlf("a¶b¶"),
         .error = errorNumber::sharingViolation},
        {.name = "an existing temporary file is emptied and becomes the source",
         .source = crlf("a¶"),
         .arguments = {"app.ini", "a", "X"},
         .result = crlf("a¶X¶"),
         .others = {{temporaryName, crlf("stale stale stale stale stale¶")}},
         .othersAfter = Files{}},
        {.name = "a pass without any edit still rewrites the source",
         .source = "a\rb",
         .arguments = {"app.ini", "zz"},
         .result = crlf("a¶b¶")},
        {.name = "a missing source: report 2, nothing created",
         .source = crlf("a¶"),
         .arguments = {"missing.ini", "a", "X"},
         .result = crlf("a¶"),
         .error = errorNumber::fileNotFound},
        {.name = "a source in a missing folder: report 3, nothing created",
         .source = crlf("a¶"),
         .arguments = {"nodir/app.ini", "a", "X"},
         .result = crlf("a¶"),
         .error = errorNumber::pathNotFound},
    });
}

// Case kept on POSIX, where names of files differ by case; upper-cased on Windows, where the
// case of a name does not matter.
TEST(SplicerPass, NewFileNameReachesTheFileSystem) {
    ScratchDir dir;
    dir.write("app.ini", crlf("a¶b¶"));
    // The option is given as "/new=" in lower case. The file name after it, in mixed case, is what
    // the check below is about.
    RunResult run = runIn(dir.path, splicerProgram(), {"app.ini", "b", "X", "/new=Out.Ini"});
    expectEnd(run, 0);
    // When emulated() is true the file is expected as OUT.INI, otherwise with its case as given.
    // expectFiles also demands that no file of the other spelling exists.
    std::string name = splicerProgram().emulated() ? "OUT.INI" : "Out.Ini";
    expectFiles(dir, {{"app.ini", crlf("a¶b¶")}, {name, crlf("a¶b¶X¶")}});
}

// Flushes of the window must not show in the result: large files, long lines and a search string
// longer than the window.
TEST(SplicerPass, LargeFilesComeOutWhole) {
    // This builds 3000 lines whose lengths vary with i % 151, so line ends fall at shifting
    // offsets. Every line with i % 7 == 3 ends in " hit", 429 lines in all. The same loop builds
    // the three expected results: X after each hit line, X before it, or " hit" replaced by " X".
    std::string lines, insertedAfter, insertedBefore, replacedInside;
    for (int i = 0; i < 3000; ++i) {
        std::string body = "line " + std::to_string(i) + " " + std::string(i % 151, 'v');
        bool hit = i % 7 == 3;
        std::string line = hit ? body + " hit" : body;
        lines += line + "\r\n";
        insertedAfter += line + "\r\n" + (hit ? "X\r\n" : "");
        insertedBefore += (hit ? "X\r\n" : "") + line + "\r\n";
        replacedInside += (hit ? body + " X" : body) + "\r\n";
    }
    // The line holds 30,000 'x', then "HIT", then 20,000 'y', 50,003 bytes in all. The search
    // string "hit" is lower case, so the hit is found only because the comparison ignores case by
    // default.
    const std::string longLine = std::string(30000, 'x') + "HIT" + std::string(20000, 'y');
    // The search string is 10,300 'n' followed by "!", 10,301 bytes.
    const std::string needle = std::string(10300, 'n') + "!";
    std::string needleLines, needleResult;
    // The 'c' line grows by 300 bytes with each of the 40 pairs, so each copy of the search string
    // sits at a different distance from the one before.
    for (int i = 0; i < 40; ++i) {
        needleLines += "a" + needle + "b\r\nc" + std::string(i * 300, 'c') + "\r\n";
        needleResult += "aRb\r\nc" + std::string(i * 300, 'c') + "\r\n";
    }
    // Group A ends with three blank lines before [B]. The expected result puts z right after A's
    // last line, with all three blank lines behind it. Those held blank lines must survive a group
    // of about 3000 lines.
    std::string group = "[A]\r\n" + lines + "\r\n\r\n\r\n[B]\r\nb\r\n";
    std::string groupResult = "[A]\r\n" + lines + "z\r\n\r\n\r\n\r\n[B]\r\nb\r\n";
    // A long line is upper-cased for the search in pieces of 64 KiB: a hit that a piece's end cuts
    // is found whole, also after an earlier hit of the same line.
    std::vector<PassCase> cutHits;
    // A piece is 64 KiB, 65,536 bytes. With at = 65534, "cUt" takes bytes 65534 to 65536: two
    // bytes in the first piece and one in the second. With at = 65536 it starts exactly at the
    // second piece. The values from 131067 to 131070 place "cUt" around the next boundary, at
    // 131072, in the same way.
    for (std::size_t at : {65533, 65534, 65535, 65536, 131067, 131068, 131069, 131070}) {
        // before starts with "cut", so the character-mode line already has a hit at offset 0. The
        // at - 3 'y' bytes then put "cUt" at offset at. Each line is 140,003 bytes long and so
        // spans three pieces.
        std::string before = "cut" + std::string(at - 3, 'y');
        std::string after = std::string(140000 - at, 'y');
        // Both hits become "X", the upper-case "cUt" too, and nothing else in the line changes.
        cutHits.push_back({.name = "a hit at a piece's end, character mode",
                           .source = before + "cUt" + after + "\r\n",
                           .arguments = {"app.ini", "cut", "X", "/NOLIN", "/REPL"},
                           .result = "X" + before.substr(3) + "X" + after + "\r\n"});
        // In line mode the one hit at the cut keeps the line as it is, and X follows it on a line
        // of its own.
        cutHits.push_back({.name = "a hit at a piece's end, line mode",
                           .source = std::string(at, 'y') + "cUt" + after + "\r\n",
                           .arguments = {"app.ini", "cut", "X"},
                           .result = std::string(at, 'y') + "cUt" + after + "\r\nX\r\n"});
    }
    checkRuns(cutHits);
    checkRuns({
        {.name = "insert after many hits",
         .source = lines,
         .arguments = {"app.ini", "HIT", "X"},
         .result = insertedAfter},
        {.name = "insert before many hits",
         .source = lines,
         .arguments = {"app.ini", "HIT", "X", "/BEF"},
         .result = insertedBefore},
        {.name = "replace many hits in character mode",
         .source = lines,
         .arguments = {"app.ini", "hit", "X", "/NOLIN", "/REPL"},
         .result = replacedInside},
        {.name = "a line longer than the window",
         .source = "a\r\n" + longLine + "\r\nb\r\n",
         .arguments = {"app.ini", "hit", "-", "/NOLIN"},
         .result =
             "a\r\n" + std::string(30000, 'x') + "HIT-" + std::string(20000, 'y') + "\r\nb\r\n"},
        {.name = "a search string longer than the window",
         .source = needleLines,
         .arguments = {"app.ini", needle, "R", "/NOLIN", "/REPL"},
         .result = needleResult},
        {.name = "blank lines held at a group's end after a long group",
         .source = group,
         .arguments = {"app.ini", "/LAST", "z", "/INIGR=A"},
         .result = groupResult},
    });
}

// The source is made read-only with mode 0444. The run ends with accessDenied, the source keeps
// its bytes, and the finished result stays in the temporary file. The "sub/" round shows that this
// file lies in the source's own directory, not in the directory the run starts in.
TEST(SplicerFailure, ReadOnlySourceLeavesTheResultInTheTemporaryFile) {
    for (std::string folder : {"", "sub/"}) {
        SCOPED_TRACE("source in '" + folder + "'");
        ScratchDir dir;
        if (!folder.empty())
            mkdir(dir.at("sub").c_str(), 0700);
        dir.write(folder + "app.ini", crlf("a¶b¶"));
        chmod(dir.at(folder + "app.ini").c_str(), 0444);
        RunResult run = runIn(dir.path, splicerProgram(), {folder + "app.ini", "a", "X"});
        expectEnd(run, errorNumber::accessDenied);
        EXPECT_TRUE(sameBytes(dir.read(folder + "app.ini"), crlf("a¶b¶")));
        EXPECT_TRUE(sameBytes(dir.read(folder + temporaryName), crlf("a¶X¶b¶")));
        std::vector<std::string> beside = {"app.ini", temporaryName};
        EXPECT_EQ(namesIn(dir.at(folder)), beside) << "the temporary file lies beside the source";
        if (!folder.empty()) {
            // At the top level only sub may remain, so nothing was created in the directory the
            // run starts in.
            EXPECT_EQ(dir.names(), std::vector<std::string>{"sub"});
        }
    }
}

// Two failures both report fileNotFound: a missing source and a missing text file. Each is run
// twice in fresh directories, and the two outputs must be equal byte for byte, so the report holds
// nothing that changes from run to run.
TEST(SplicerFailure, SameFailureReportsSamePlace) {
    const std::vector<std::vector<std::string>> failures = {
        {"missing.ini", "a", "X"},
        {"app.ini", "a", "@missing.txt"},
    };
    for (const auto &arguments : failures) {
        SCOPED_TRACE(::testing::PrintToString(arguments));
        std::vector<std::string> outputs;
        for (int run = 0; run < 2; ++run) {
            ScratchDir dir;
            dir.write("app.ini", crlf("a¶"));
            outputs.push_back(runIn(dir.path, splicerProgram(), arguments).output);
            EXPECT_TRUE(isRuntimeErrorReport(outputs.back(), errorNumber::fileNotFound))
                << visible(outputs.back());
        }
        EXPECT_EQ(outputs[0], outputs[1]);
    }
}

// Sets the file-creation mask for the programs started while it lives.
struct FileMask {
    // umask sets the mask for the whole process and returns the mask it replaced. Programs started
    // while this object lives inherit the new mask.
    explicit FileMask(mode_t mask) : previous(umask(mask)) {}
    // Puts the earlier mask back, so later tests start programs under the usual mask.
    ~FileMask() { umask(previous); }
    mode_t previous;
};

TEST(SplicerFiles, ReplacedFileKeepsThePermissionBits) {
    if (splicerProgram().emulated())
        GTEST_SKIP() << "permission bits are POSIX's";
    struct Case {
        unsigned mode;
        mode_t mask; // a mask that alone would give other bits
    };
    // For a file created with mode 0666, the masks 0, 077 and 022 would give 0666, 0600 and 0644.
    // None of these equals the chosen mode, so a match at the end shows that the bits came from
    // the replaced file.
    for (const Case &c : {Case{0600, 0}, Case{0640, 077}, Case{0604, 022}}) {
        SCOPED_TRACE(::testing::Message() << std::oct << "mode " << c.mode << " mask " << c.mask);
        ScratchDir dir;
        dir.write("app.ini", crlf("a¶"));
        chmod(dir.at("app.ini").c_str(), c.mode);
        // The mask is set after the source is written and given its mode, so it acts only on the
        // files the run creates. It is restored when each round ends.
        FileMask mask(c.mask);
        RunResult run = runIn(dir.path, splicerProgram(), {"app.ini", "a", "X"});
        expectEnd(run, 0);
        expectFiles(dir, {{"app.ini", crlf("a¶X¶")}});
        EXPECT_EQ(permissionBits(dir.at("app.ini")), c.mode);
    }
}

TEST(SplicerFiles, NewFileNamingTheSourceThroughALinkIsRefused) {
    if (splicerProgram().emulated())
        GTEST_SKIP() << "links and absolute paths are POSIX's";
    // Four spellings of the source: a symbolic link, a hard link, a path through sub/.., and, for
    // the empty entry, the source's absolute path from dir.at.
    for (std::string name :
         std::vector<std::string>{"link.ini", "hard.ini", "sub/../app.ini", ""}) {
        ScratchDir dir;
        if (name.empty())
            name = dir.at("app.ini");
        SCOPED_TRACE("/NEW=" + name);
        dir.write("app.ini", crlf("a¶b¶"));
        // sub must exist for "sub/../app.ini" to resolve. It must also stay empty, as checked at
        // the end.
        mkdir(dir.at("sub").c_str(), 0700);
        // The link text "app.ini" is relative and resolves against the link's own directory.
        ASSERT_EQ(symlink("app.ini", dir.at("link.ini").c_str()), 0);
        // After this, app.ini and hard.ini are one file under two names.
        ASSERT_EQ(link(dir.at("app.ini").c_str(), dir.at("hard.ini").c_str()), 0);
        RunResult run = runIn(dir.path, splicerProgram(), {"app.ini", "a", "X", "/NEW=" + name});
        expectEnd(run, errorNumber::sharingViolation);
        EXPECT_TRUE(sameBytes(dir.read("app.ini"), crlf("a¶b¶")));
        // The link must still be a link and must not have been replaced by a regular file.
        EXPECT_TRUE(isSymbolicLink(dir.at("link.ini")));
        std::vector<std::string> names = {"app.ini", "hard.ini", "link.ini", "sub"};
        EXPECT_EQ(dir.names(), names);
        EXPECT_EQ(namesIn(dir.at("sub")), std::vector<std::string>{});
    }
}

// Runs in one directory take turns through the temporary file: a live run's file is never taken
// by another run, and one left by a run that ended is removed, never reused.
TEST(SplicerFiles, AnotherRunsTemporaryFileIsNeverTaken) {
    ScratchDir dir;
    dir.write("a.ini", crlf("a¶"));
    dir.write("b.ini", crlf("b¶"));
    // The "@" makes the first run wait for standard input at its edit, so it holds its temporary
    // file until finish supplies "y¶".
    HeldRun first(dir.path, splicerProgram(), {"a.ini", "/LAST", "@"});
    ASSERT_TRUE(appears(dir.at(temporaryName)));
    // The second run waits for the first's file rather than take it, and goes on after it.
    RunResult second;
    // The second run goes on a thread because runIn returns only when the program ends.
    std::thread waiting([&] {
        second = runIn(dir.path, splicerProgram(), {"b.ini", "/LAST", "x"});
    });
    // This gives the second run time to start and meet the held temporary file before the first
    // run is released.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    RunResult run = first.finish(crlf("y¶"));
    EXPECT_EQ(run.exitCode, 0) << run.output;
    waiting.join();
    expectEnd(second, 0);
    expectFiles(dir, {{"a.ini", crlf("a¶y¶")}, {"b.ini", crlf("b¶x¶")}});

    // A 300-byte file under the temporary name with no run behind it. The exact name list below
    // shows it was removed, and b.ini's bytes show that none of its 'x' bytes reached the result.
    dir.write(temporaryName, std::string(300, 'x')); // left by a run that ended
    expectEnd(runIn(dir.path, splicerProgram(), {"b.ini", "/LAST", "z"}), 0);
    expectFiles(dir, {{"a.ini", crlf("a¶y¶")}, {"b.ini", crlf("b¶x¶z¶")}});
}

TEST(SplicerFiles, PlantedTemporaryFileIsRemovedNotFollowed) {
    if (splicerProgram().emulated())
        GTEST_SKIP() << "symbolic and hard links are POSIX's";
    enum Plant { linkToFile, linkToNothing, hardLink };
    // With the hard link, victim.txt and the temporary name are one file, so any write into it
    // would change victim.txt's bytes. Following the link to nothing would create absent.txt,
    // which the exact name list rules out.
    for (Plant plant : {linkToFile, linkToNothing, hardLink}) {
        SCOPED_TRACE(plant == linkToFile      ? "symbolic link to a file"
                     : plant == linkToNothing ? "symbolic link to no file"
                                              : "hard link");
        ScratchDir dir;
        dir.write("app.ini", crlf("a¶"));
        dir.write("victim.txt", crlf("victim¶"));
        std::string tmp = dir.at(temporaryName);
        if (plant == linkToFile)
            ASSERT_EQ(symlink("victim.txt", tmp.c_str()), 0);
        else if (plant == linkToNothing)
            ASSERT_EQ(symlink("absent.txt", tmp.c_str()), 0);
        else
            ASSERT_EQ(link(dir.at("victim.txt").c_str(), tmp.c_str()), 0);
        // The planted name is removed, never written through; the run makes its own file.
        RunResult run = runIn(dir.path, splicerProgram(), {"app.ini", "a", "X"});
        expectEnd(run, 0);
        EXPECT_TRUE(sameBytes(dir.read("app.ini"), crlf("a¶X¶")));
        // victim.txt must keep its bytes under every plant.
        EXPECT_TRUE(sameBytes(dir.read("victim.txt"), crlf("victim¶")));
        std::vector<std::string> names = {"app.ini", "victim.txt"};
        EXPECT_EQ(dir.names(), names);
    }
}

// lstat gives a link's own inode, not its target's. A failed lstat gives 0, so a file that has
// vanished differs from the inode held earlier.
ino_t inodeOf(const std::string &path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// A run on another file of the same directory waits while the first run holds the temporary
// file, creating and changing nothing, and goes on once the first is done.
TEST(SplicerFiles, SecondRunInTheSameDirectoryWaitsForTheFirst) {
    ScratchDir dir;
    dir.write("app.ini", crlf("a=1¶b¶"));
    dir.write("other.ini", crlf("b¶"));
    HeldRun first(dir.path, splicerProgram(), {"app.ini", "a", "@"});
    ASSERT_TRUE(appears(dir.at(temporaryName))) << "the first run creates the temporary file";
    // The temporary file appears at the opening; the first run then reads its lines and waits
    // for standard input at its first edit.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // An equal inode later shows that the first run's file was neither replaced nor created anew
    // while the second run waited.
    ino_t held = inodeOf(dir.at(temporaryName));

    RunResult second;
    // The second run goes on a thread because runIn returns only when the program ends.
    std::thread waiting([&] {
        second = runIn(dir.path, splicerProgram(), {"other.ini", "b", "Y"});
    });
    // During these 500 ms the second run must leave other.ini as it was and must not take the
    // first run's temporary file.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(sameBytes(dir.read("other.ini"), crlf("b¶")));
    EXPECT_EQ(inodeOf(dir.at(temporaryName)), held) << "the first run's temporary file";

    // Supplying "p" lets the first run finish. Only then may the second go on, and it edits
    // other.ini.
    expectEnd(first.finish("p"), 0);
    waiting.join();
    expectEnd(second, 0);
    expectFiles(dir, {{"app.ini", crlf("a=1¶p¶b¶")}, {"other.ini", crlf("b¶Y¶")}});
}

// A run that waits longer than its bound ends with 32, having created and changed nothing. The
// bound is shortened through the test builds' setting.
TEST(SplicerFiles, ARunThatWaitsPastItsBoundChangesNothing) {
    Program splicer = splicerProgram();
    // Without the setting, the run waits for its full bound, so the case is skipped.
    if (!canInjectFaults(splicer))
        GTEST_SKIP() << "this build waits its full minute";
    ScratchDir dir;
    dir.write("app.ini", crlf("a=1¶b¶"));
    dir.write("other.ini", crlf("b¶"));
    HeldRun first(dir.path, splicer, {"app.ini", "a", "@"});
    ASSERT_TRUE(appears(dir.at(temporaryName)));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // A snapshot of all files and bytes, taken while the first run holds its temporary file.
    Files before = dir.snapshot();
    RunSettings settings;
    // This setting shortens the second run's bound to 200 milliseconds.
    settings.environment = {"FAULT_INJECTION_TURN_WAIT_MS=200"};
    RunResult second = runWith(dir.path, splicer, {"other.ini", "b", "Y"}, settings);
    expectEnd(second, errorNumber::sharingViolation);
    // An equal snapshot shows that the timed-out run created, removed and changed no file.
    EXPECT_EQ(dir.snapshot(), before);
    // The first run still finishes normally after the second has given up.
    expectEnd(first.finish("p"), 0);
}

TEST(SplicerFiles, TemporaryFileIsPrivateFromItsCreation) {
    if (splicerProgram().emulated())
        GTEST_SKIP() << "permission bits are POSIX's";
    ScratchDir dir;
    dir.write("app.ini", crlf("a=1¶"));
    chmod(dir.at("app.ini").c_str(), 0600);
    // With mask 0 the umask narrows nothing, so 0600 on the temporary file must come from the run
    // itself.
    FileMask mask(0);
    HeldRun run(dir.path, splicerProgram(), {"app.ini", "a", "@"});
    ASSERT_TRUE(appears(dir.at(temporaryName)));
    // Checked while the run still waits for input, before its result replaces the source.
    EXPECT_EQ(permissionBits(dir.at(temporaryName)), 0600u);
    expectEnd(run.finish("p"), 0);
    expectFiles(dir, {{"app.ini", crlf("a=1¶p¶")}});
    // The source keeps 0600 after being replaced.
    EXPECT_EQ(permissionBits(dir.at("app.ini")), 0600u);
}

TEST(SplicerFiles, SourceThatIsASymbolicLink) {
    if (splicerProgram().emulated())
        GTEST_SKIP() << "symbolic links are POSIX's";
    ScratchDir dir;
    mkdir(dir.at("sub").c_str(), 0700);
    dir.write("sub/real.ini", crlf("a=1¶b¶"));
    // app.ini is a relative link to sub/real.ini. The edit must reach the real file and leave the
    // link in place.
    ASSERT_EQ(symlink("sub/real.ini", dir.at("app.ini").c_str()), 0);

    HeldRun run(dir.path, splicerProgram(), {"app.ini", "a", "@"});
    // The temporary file must appear in sub, beside real.ini, and none may appear at the top
    // level.
    ASSERT_TRUE(appears(dir.at("sub/" + temporaryName)))
        << "the temporary file lies beside the file that is edited";
    EXPECT_FALSE(dir.exists(temporaryName));
    expectEnd(run.finish("p"), 0);

    EXPECT_TRUE(isSymbolicLink(dir.at("app.ini")));
    // The link keeps its exact text and was not rewritten to another path.
    EXPECT_EQ(linkText(dir.at("app.ini")), "sub/real.ini");
    EXPECT_TRUE(sameBytes(dir.read("sub/real.ini"), crlf("a=1¶p¶b¶")));
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"app.ini", "sub"}));
    // After the run, sub holds only real.ini, so no temporary file is left behind.
    EXPECT_EQ(namesIn(dir.at("sub")), std::vector<std::string>{"real.ini"});
}

} // namespace
