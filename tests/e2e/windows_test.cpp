// What only the Windows programs show, run under the launcher (Wine): the command line split as
// typed, sharing between two programs, the read-only attribute, Windows paths and their length
// limit. Each case skips, saying why, when the programs run natively.
#include "harness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

const char *const nativeReason = "Windows only: the programs run natively, not under the launcher";

// The launcher's Windows path of a host path: Wine's drive Z: is the host's root.
std::string windowsPath(const std::string &hostPath) {
    std::string path = "Z:" + hostPath;
    for (char &c : path)
        if (c == '/')
            c = '\\';
    return path;
}

// A Windows command run through the launcher, such as cmd.
Program windowsCommand(const Program &like, const std::string &name) {
    return Program{like.launcher, name};
}

// Runs program in directory with the command line typed exactly as tail after the quoted program
// path, as a line of a batch file: cmd hands that line to the program unchanged.
RunResult runTyped(const std::string &directory, const Program &program, const std::string &tail,
                   const std::string &programPath = "") {
    ScratchDir script;
    std::string path = programPath.empty() ? program.path : programPath;
    script.write("run.bat", "@\"" + windowsPath(path) + "\" " + tail + "\r\n");
    return runIn(directory, windowsCommand(program, "cmd"),
                 {"/c", windowsPath(script.at("run.bat"))});
}

bool copyFile(const std::string &from, const std::string &to) {
    FILE *in = std::fopen(from.c_str(), "rb");
    if (in == nullptr)
        return false;
    FILE *out = std::fopen(to.c_str(), "wb");
    bool copied = out != nullptr;
    char block[65536];
    for (std::size_t got; copied && (got = std::fread(block, 1, sizeof block, in)) > 0;)
        copied = std::fwrite(block, 1, got, out) == got;
    std::fclose(in);
    if (out != nullptr && std::fclose(out) != 0)
        copied = false;
    return copied;
}

void expectReport(const RunResult &run, int number) {
    EXPECT_TRUE(isRuntimeErrorReport(run.output, number)) << run.output;
    EXPECT_EQ(run.exitCode, number);
}

// The first file argument of the command-line cases holds "first¶file <name>¶", so SPLICER's
// output shows which file it read and which text it inserted.
std::string fileText(const std::string &name) {
    return crlf("first¶file " + name + "¶");
}

struct TypedCase {
    const char *typed;                  // the command line after "/FIRST /NEW=", as typed
    std::vector<std::string> arguments; // File and TEXT as the program must see them
};

TEST(WindowsCommandLine, SplitAsTyped) {
    Program splicer = splicerProgram();
    if (!splicer.emulated())
        GTEST_SKIP() << nativeReason << "; each POSIX argument is one argument";
    // With /FIRST and /NEW= (standard output), SPLICER prints TEXT, then the file's lines; with
    // no TEXT it removes the first line. No File, or a third argument, gives the usage text.
    const TypedCase cases[] = {
        {"", {}},
        {"a   b", {"a", "b"}},
        {"a\t \tb", {"a", "b"}},
        {"\"My Files\\a.ini\" x", {"My Files\\a.ini", "x"}},
        {"\"\" a", {"a"}},
        {"a \"\"", {"a"}},
        {"\"\" \"\"", {}},
        {"a\"\"b", {"ab"}},
        {"\"ab\"\"cd\"", {"abcd"}},
        {"\"a b\"c", {"a bc"}},
        {"ab\"c d\"e", {"abc de"}},
        {"a \"b c", {"a", "b c"}},
        {"a \"", {"a"}},
        {"a \"x\ty\"", {"a", "x\ty"}},
        {"a \"C:\\x\\\"", {"a", "C:\\x\\"}}, // a backslash escapes nothing
        {"a b c", {"a", "b", "c"}},
    };
    for (const TypedCase &c : cases) {
        SCOPED_TRACE(std::string("typed: ") + c.typed);
        ScratchDir dir;
        mkdir(dir.at("My Files").c_str(), 0700);
        for (const char *name : {"a", "ab", "abcd", "a bc", "abc de"})
            dir.write(name, fileText(name));
        dir.write("My Files/a.ini", fileText("My Files\\a.ini"));

        RunResult run = runTyped(dir.path, splicer, std::string("/FIRST /NEW= ") + c.typed);
        std::string expected;
        if (c.arguments.size() == 1)
            expected = crlf("file " + c.arguments[0] + "¶");
        else if (c.arguments.size() == 2)
            expected = crlf(c.arguments[1] + "¶") + fileText(c.arguments[0]);
        else
            expected = splicerUsage;
        EXPECT_EQ(run.output, expected);
        EXPECT_EQ(run.exitCode, 0);
    }
}

TEST(WindowsCommandLine, QuotedSwitchValueKeepsItsBlankAndNamesTheFileUpperCased) {
    Program splicer = splicerProgram();
    if (!splicer.emulated())
        GTEST_SKIP() << nativeReason << "; POSIX keeps a /NEW= name as typed";
    ScratchDir dir;
    dir.write("app.ini", crlf("[Main]¶Path=1¶"));
    RunResult run = runTyped(dir.path, splicer, "app.ini /LAST x=1 /new=\"New copy.ini\"");
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"NEW COPY.INI", "app.ini"}));
    EXPECT_EQ(dir.read("NEW COPY.INI"), crlf("[Main]¶Path=1¶x=1¶"));
    EXPECT_EQ(dir.read("app.ini"), crlf("[Main]¶Path=1¶"));
}

TEST(WindowsCommandLine, QuotedProgramPathWithBlankIsSkippedWhole) {
    Program splicer = splicerProgram();
    if (!splicer.emulated())
        GTEST_SKIP() << nativeReason << "; the POSIX program name is one argument";
    ScratchDir place;
    mkdir(place.at("Program Files").c_str(), 0700);
    std::string copy = place.at("Program Files/splicer.exe");
    ASSERT_TRUE(copyFile(splicer.path, copy));

    ScratchDir dir;
    dir.write("a", fileText("a"));
    RunResult run = runTyped(dir.path, splicer, "/FIRST /NEW= a", copy);
    EXPECT_EQ(run.output, crlf("file a¶"));
    EXPECT_EQ(run.exitCode, 0);
}

TEST(WindowsFiles, ValpickIsRefusedWhileSplicerReadsTheFile) {
    Program splicer = splicerProgram();
    Program valpick = valpickProgram();
    if (!splicer.emulated() || !valpick.emulated())
        GTEST_SKIP() << nativeReason
                     << "; on POSIX the share rules hold only among one run's own open files";
    ScratchDir dir;
    dir.write("app.ini", crlf("[Main]¶Path=1¶"));
    // SPLICER holds app.ini open for reading (others may only write) and the temporary file for
    // writing (others may only read) while it waits for its text on standard input.
    HeldRun held(dir.path, splicer, {"app.ini", "/FIRST", "@"});
    ASSERT_TRUE(appears(dir.at(temporaryName))) << "SPLICER opens its files";

    expectReport(runIn(dir.path, valpick, {"app.ini", "Main", "Path"}),
                 errorNumber::sharingViolation);
    RunResult partial = runIn(dir.path, valpick, {temporaryName, "Main", "Path", "/DEF=none"});
    EXPECT_EQ(partial.output, "NONE\r\n") << "a file being written may be read";
    EXPECT_EQ(partial.exitCode, 0);

    RunResult first = held.finish(crlf("top¶"));
    EXPECT_EQ(first.output, "");
    EXPECT_EQ(first.exitCode, 0);
    EXPECT_EQ(dir.read("app.ini"), crlf("top¶[Main]¶Path=1¶"));
    EXPECT_EQ(dir.names(), std::vector<std::string>{"app.ini"});
}

TEST(WindowsFiles, ReadOnlySourceLeavesTheResultInTheTemporaryFile) {
    Program splicer = splicerProgram();
    if (!splicer.emulated())
        GTEST_SKIP() << nativeReason << "; the POSIX build's read-only files are permission bits";
    ScratchDir dir;
    dir.write("app.ini", crlf("[Main]¶Path=1¶"));
    Program cmd = windowsCommand(splicer, "cmd");
    ASSERT_EQ(runIn(dir.path, cmd, {"/c", "attrib", "+r", "app.ini"}).exitCode, 0);

    expectReport(runIn(dir.path, splicer, {"app.ini", "path", "Backup=1"}),
                 errorNumber::accessDenied);
    EXPECT_EQ(dir.read("app.ini"), crlf("[Main]¶Path=1¶"));
    EXPECT_EQ(dir.read(temporaryName), crlf("[Main]¶Path=1¶Backup=1¶"));

    // Once the attribute is gone, the next run removes the file left behind and makes its own.
    ASSERT_EQ(runIn(dir.path, cmd, {"/c", "attrib", "-r", "app.ini"}).exitCode, 0);
    RunResult again = runIn(dir.path, splicer, {"app.ini", "/FIRST", "top"});
    EXPECT_EQ(again.output, "");
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_EQ(dir.read("app.ini"), crlf("top¶[Main]¶Path=1¶"));
    EXPECT_EQ(dir.names(), std::vector<std::string>{"app.ini"});
}

TEST(WindowsFiles, SourceThatAnotherProgramHoldsOpenIsNotReplaced) {
    Program splicer = splicerProgram();
    if (!splicer.emulated())
        GTEST_SKIP() << nativeReason << "; on POSIX an open file does not stop a rename";
    ScratchDir dir;
    dir.write("app.ini", crlf("x¶b¶"));
    // The first run has read and closed app.ini and waits for the text of its /LAST edit.
    HeldRun first(dir.path, splicer, {"app.ini", "/LAST", "@"});
    ASSERT_TRUE(appears(dir.at(temporaryName)));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // The second holds app.ini open for reading while it waits for the text of its first edit.
    HeldRun second(dir.path, splicer, {"app.ini", "x", "@", "/NEW=out.ini"});
    ASSERT_TRUE(appears(dir.at("OUT.INI")));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    RunResult refused = first.finish("end");
    EXPECT_EQ(refused.exitCode, errorNumber::accessDenied) << refused.output;
    EXPECT_TRUE(isRuntimeErrorReport(refused.output, refused.exitCode)) << refused.output;
    EXPECT_EQ(dir.read("app.ini"), crlf("x¶b¶"));
    EXPECT_EQ(dir.read(temporaryName), crlf("x¶b¶end¶"));

    RunResult reader = second.finish("p");
    EXPECT_EQ(reader.exitCode, 0) << reader.output;
    EXPECT_EQ(dir.read("OUT.INI"), crlf("x¶p¶b¶"));
}

// The small Windows program that shows and sets a file's attributes and times as a Windows
// program sees them (tests/windows/file_probe.cpp), run under the launcher; WINDOWS_FILE_PROBE
// names it (scripts/test-windows builds it). Its path is empty when none is given.
Program fileProbe(const Program &like) {
    const char *path = std::getenv("WINDOWS_FILE_PROBE");
    return Program{like.launcher, path != nullptr ? path : ""};
}

// A file as the probe shows it.
struct FileView {
    unsigned long attributes = 0;
    unsigned long long created = 0;
    unsigned long long written = 0;
};

::testing::AssertionResult viewOf(const std::string &directory, const Program &probe,
                                  const std::string &name, FileView &view) {
    RunResult run = runIn(directory, probe, {"show", name});
    std::istringstream words(run.output);
    if (run.exitCode != 0 || !(words >> view.attributes >> view.created >> view.written))
        return ::testing::AssertionFailure()
               << "probe: exit code " << run.exitCode << ", output: " << run.output;
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult setView(const std::string &directory, const Program &probe,
                                   const std::string &name, const FileView &view) {
    RunResult run = runIn(directory, probe,
                          {"set", name, std::to_string(view.attributes),
                           std::to_string(view.created), std::to_string(view.written)});
    if (run.exitCode != 0)
        return ::testing::AssertionFailure()
               << "probe: exit code " << run.exitCode << ", output: " << run.output;
    return ::testing::AssertionSuccess();
}

// The attributes of a file, by the numbers Windows gives them.
constexpr unsigned long attributeHidden = 0x2;
constexpr unsigned long attributeSystem = 0x4;
constexpr unsigned long attributeArchive = 0x20;
constexpr unsigned long attributeNotIndexed = 0x2000;

// Two moments long past, as counts of 100 ns since 1601: 2001-01-01 and 2010-01-01.
constexpr unsigned long long createdLongAgo = 126227808000000000ULL;
constexpr unsigned long long writtenLongAgo = 129067776000000000ULL;

struct AttributeCase {
    const char *name;
    unsigned long attributes;
};

// An edited file's attributes and times, as the probe shows them before and after the edit.
class WindowsReplacedFile : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!splicer.emulated())
            GTEST_SKIP() << nativeReason
                         << "; POSIX files have no such attributes and no creation time that a "
                            "program may set";
        if (probe.path.empty())
            GTEST_SKIP() << "WINDOWS_FILE_PROBE names no probe to read them with";
    }

    Program splicer = splicerProgram();
    Program probe = fileProbe(splicer);
};

TEST_F(WindowsReplacedFile, KeepsItsAttributes) {
    const AttributeCase cases[] = {
        {"none", 0},
        {"archive", attributeArchive},
        {"system", attributeSystem | attributeArchive},
        {"hidden", attributeHidden | attributeArchive},
        {"hidden and system", attributeHidden | attributeSystem | attributeArchive},
        {"hidden and system, archive cleared", attributeHidden | attributeSystem},
        {"not content-indexed", attributeNotIndexed | attributeArchive},
        {"not content-indexed, archive cleared", attributeNotIndexed},
    };
    for (const AttributeCase &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        dir.write("desktop.ini", crlf("[.ShellClassInfo]¶IconResource=a.ico¶"));
        ASSERT_TRUE(setView(dir.path, probe, "desktop.ini",
                            {c.attributes, createdLongAgo, writtenLongAgo}));
        // A file system may refuse some attributes (Wine keeps hidden and system alone and shows
        // every file archived): the file keeps those that its source shows, and the edit marks
        // it for archiving, also where its source's mark was cleared.
        FileView before;
        ASSERT_TRUE(viewOf(dir.path, probe, "desktop.ini", before));
        ASSERT_EQ(before.attributes & (attributeHidden | attributeSystem),
                  c.attributes & (attributeHidden | attributeSystem));

        RunResult run = runIn(dir.path, splicer, {"desktop.ini", "/LAST", "InfoTip=x"});
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(dir.read("desktop.ini"), crlf("[.ShellClassInfo]¶IconResource=a.ico¶InfoTip=x¶"));
        EXPECT_EQ(dir.names(), std::vector<std::string>{"desktop.ini"});
        FileView after;
        ASSERT_TRUE(viewOf(dir.path, probe, "desktop.ini", after));
        EXPECT_EQ(after.attributes, before.attributes | attributeArchive);
        EXPECT_NE(after.written, writtenLongAgo) << "the last write time is the edit's";
    }
}

TEST_F(WindowsReplacedFile, KeepsItsCreationTime) {
    ScratchDir dir;
    dir.write("app.ini", crlf("[Main]¶Path=1¶"));
    ASSERT_TRUE(
        setView(dir.path, probe, "app.ini", {attributeArchive, createdLongAgo, writtenLongAgo}));
    FileView before;
    ASSERT_TRUE(viewOf(dir.path, probe, "app.ini", before));
    if (before.created != createdLongAgo)
        GTEST_SKIP() << "the launcher keeps no creation time that a program sets (Wine shows the "
                        "last write time as the creation time)";

    RunResult run = runIn(dir.path, splicer, {"app.ini", "path", "Backup=1"});
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(dir.read("app.ini"), crlf("[Main]¶Path=1¶Backup=1¶"));
    FileView after;
    ASSERT_TRUE(viewOf(dir.path, probe, "app.ini", after));
    EXPECT_EQ(after.created, createdLongAgo);
    EXPECT_NE(after.written, writtenLongAgo) << "the last write time is the edit's";
}

struct FailingRun {
    const char *name;
    bool splicer;                       // else VALPICK
    std::vector<std::string> arguments; // "<dir>" stands for the run's directory
    int number;
    bool temporaryFileStays; // the pass had begun: its output stays, as far as it was written
};

TEST(WindowsFiles, MissingFileOrFolderEndsWithTheReport) {
    if (!splicerProgram().emulated())
        GTEST_SKIP() << nativeReason << "; the cases use Windows paths";
    const FailingRun runs[] = {
        {"missing source", true, {"missing.ini", "x"}, errorNumber::fileNotFound, false},
        {"source in a missing folder",
         true,
         {"absent\\app.ini", "x"},
         errorNumber::pathNotFound,
         false},
        {"missing folder by drive letter",
         true,
         {"<dir>\\absent\\app.ini", "x"},
         errorNumber::pathNotFound,
         false},
        {"slashes separate folders too",
         true,
         {"absent/app.ini", "x"},
         errorNumber::pathNotFound,
         false},
        {"new file in a missing folder",
         true,
         {"app.ini", "x", "/NEW=absent\\out.ini"},
         errorNumber::pathNotFound,
         false},
        {"missing text file",
         true,
         {"app.ini", "/FIRST", "@missing.txt"},
         errorNumber::fileNotFound,
         true},
        {"text file in a missing folder",
         true,
         {"app.ini", "/FIRST", "@absent\\t.txt"},
         errorNumber::pathNotFound,
         true},
        {"missing INI file",
         false,
         {"missing.ini", "Main", "Path"},
         errorNumber::fileNotFound,
         false},
        {"INI file in a missing folder",
         false,
         {"absent\\app.ini", "Main", "Path"},
         errorNumber::pathNotFound,
         false},
    };
    for (const FailingRun &run : runs) {
        SCOPED_TRACE(run.name);
        ScratchDir dir;
        dir.write("app.ini", crlf("[Main]¶Path=1¶"));
        std::vector<std::string> arguments = run.arguments;
        for (std::string &argument : arguments)
            if (argument.rfind("<dir>", 0) == 0)
                argument.replace(0, 5, windowsPath(dir.path));

        expectReport(runIn(dir.path, run.splicer ? splicerProgram() : valpickProgram(), arguments),
                     run.number);
        EXPECT_EQ(dir.read("app.ini"), crlf("[Main]¶Path=1¶"));
        std::vector<std::string> names = {"app.ini"};
        if (run.temporaryFileStays)
            names.push_back(temporaryName);
        EXPECT_EQ(dir.names(), names);
    }
}

TEST(WindowsFiles, BackslashPathsAndDotDotResolvedWithoutTheDisk) {
    Program splicer = splicerProgram();
    if (!splicer.emulated())
        GTEST_SKIP() << nativeReason << "; the cases use Windows paths";
    ScratchDir dir;
    mkdir(dir.at("sub").c_str(), 0700);
    dir.write("sub/app.ini", crlf("[Main]¶Path=1¶"));

    // The temporary file lies beside the source: "sub\app.ini\..\~~splc~~.tmp" is in sub.
    HeldRun edit(dir.path, splicer, {"sub\\app.ini", "path", "@"});
    ASSERT_TRUE(appears(dir.at("sub/" + temporaryName)));
    EXPECT_EQ(dir.names(), std::vector<std::string>{"sub"});
    RunResult edited = edit.finish(crlf("Backup=1¶"));
    EXPECT_EQ(edited.output, "");
    EXPECT_EQ(edited.exitCode, 0);
    EXPECT_EQ(dir.read("sub/app.ini"), crlf("[Main]¶Path=1¶Backup=1¶"));
    EXPECT_EQ(namesIn(dir.at("sub")), std::vector<std::string>{"app.ini"});

    // A folder before ".." need not exist.
    RunResult pick =
        runIn(dir.path, valpickProgram(), {"absent\\..\\sub\\app.ini", "Main", "Backup"});
    EXPECT_EQ(pick.output, "1\r\n");
    EXPECT_EQ(pick.exitCode, 0);
}

TEST(WindowsFiles, NamesLongerThan259CharactersAreRefusedNotShortened) {
    Program splicer = splicerProgram();
    if (!splicer.emulated())
        GTEST_SKIP() << nativeReason << "; POSIX names are as long as the system takes them";
    ScratchDir dir;
    // 259 characters in three parts (a host name part holds at most 255 bytes).
    const std::string a(100, 'a'), b(100, 'b');
    const std::string longest = a + "\\" + b + "\\" + std::string(57, 'c');
    ASSERT_EQ(longest.size(), 259u);
    mkdir(dir.at(a).c_str(), 0700);
    mkdir(dir.at(a + "/" + b).c_str(), 0700);
    dir.write(a + "/" + b + "/" + std::string(57, 'c'), crlf("[Main]¶Path=1¶"));

    RunResult whole = runIn(dir.path, valpickProgram(), {longest, "Main", "Path"});
    EXPECT_EQ(whole.output, "1\r\n");
    EXPECT_EQ(whole.exitCode, 0);
    // Cut to 259 characters, this name would be the file above.
    expectReport(runIn(dir.path, valpickProgram(), {longest + "c", "Main", "Path"}),
                 errorNumber::nameTooLong);

    // A source that fits, whose temporary path (16 characters more) does not.
    const std::string source = a + "\\" + std::string(149, 's');
    ASSERT_EQ(source.size() + 16, 266u);
    dir.write(a + "/" + std::string(149, 's'), crlf("[Main]¶Path=1¶"));
    expectReport(runIn(dir.path, splicer, {source, "path", "x"}), errorNumber::nameTooLong);
    EXPECT_EQ(dir.read(a + "/" + std::string(149, 's')), crlf("[Main]¶Path=1¶"));
    EXPECT_EQ(namesIn(dir.at(a)), (std::vector<std::string>{b, std::string(149, 's')}))
        << "no file of a shortened name is made";
}

} // namespace
