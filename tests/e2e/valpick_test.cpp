/*
 * Runs VALPICK against small INI files written into a scratch folder and compares its standard
 * output and exit code with the expected text. A table of lookup cases covers how headers, names,
 * blanks, comments, line ends, ^Z and the text argument decide the printed line. Further tests
 * feed a very long line, thousands of groups, a file name with blanks and a named pipe, then check
 * the error report for a missing file or folder. Finally a read-only file confirms that no run,
 * not even one that shows the usage text, changes or adds a file.
 */
#include "harness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// One lookup: the file's contents and the arguments after "app.ini", with the whole standard
// output expected and exit code 0.
struct LookupCase {
    const char *name;
    std::string file;                   // contents of app.ini; ¶ is CR LF
    std::vector<std::string> arguments; // after the file name
    std::string output;                 // standard output; ¶ is CR LF
};

TEST(ValpickLookup, PrintsTheFirstEntryOfTheGroup) {
    // The default makes a miss visible: the cases below expect NONE where no entry matched, unlike
    // an empty value, which prints an empty line.
    const std::vector<std::string> boot = {"Boot", "Path", "/DEF=none"};
    const LookupCase cases[] = {
        {"lower-case header opens the group", "[boot]¶Path=1¶", boot, "1¶"},
        {"blank before the header", " [Boot]¶Path=1¶", boot, "NONE¶"},
        {"blank after the header", "[Boot] ¶Path=1¶", boot, "NONE¶"},
        {"comment after the header", "[Boot] ;main¶Path=1¶", boot, "NONE¶"},
        {"group typed without closing bracket", "[Boot¶Path=1¶", {"[boot", "Path"}, "1¶"},
        {"blanks stripped at both ends",
         "[Boot]¶Path = C:\\Boot  ¶",
         {"Boot", "Path"},
         "C:\\Boot¶"},
        {"full keeps blanks after =",
         "[Boot]¶Path = C:\\Boot  ¶",
         {"Boot", "Path", "/FULL"},
         " C:\\Boot  ¶"},
        {"line prints the entry as read",
         "[Boot]¶Path = C:\\Boot  ¶",
         {"Boot", "Path", "/LINE"},
         "Path = C:\\Boot  ¶"},
        {"line wins over full",
         "[Boot]¶Path = C:\\Boot  ¶",
         {"Boot", "Path", "/LINE", "/FULL"},
         "Path = C:\\Boot  ¶"},
        {"name of any case, value keeps its case",
         "[Boot]¶PATH=MixedCase¶",
         {"boot", "path"},
         "MixedCase¶"},
        {"longer name is another entry", "[Boot]¶Paths=1¶", boot, "NONE¶"},
        {"tab before = is no blank", "[Boot]¶Path\t=1¶", boot, "NONE¶"},
        {"name must start the line", "[Boot]¶ Path=1¶", boot, "NONE¶"},
        {"empty value beats the default", "[Boot]¶Path=¶", boot, "¶"},
        {"first entry wins", "[Boot]¶Path=1¶Path=2¶", boot, "1¶"},
        {"entry before any header", "Path=0¶[Boot]¶x=1¶", boot, "NONE¶"},
        {"entry of another group", "[Other]¶Path=9¶[Boot]¶x=1¶Path=1¶[Next]¶Path=3¶", boot, "1¶"},
        {"repeated header ends the group", "[Boot]¶x=1¶[Boot]¶Path=2¶", boot, "NONE¶"},
        {"group entered again", "[Boot]¶[Other]¶[Boot]¶Path=2¶", boot, "2¶"},
        {"unclosed bracket ends the group", "[Boot]¶[Other¶Path=1¶", boot, "NONE¶"},
        {"blank lines and comments passed over", "[Boot]¶¶;Path=0¶x=1¶Path=1¶", boot, "1¶"},
        {"tabs are not stripped", "[Boot]¶Path=\tx\t¶", {"Boot", "Path"}, "\tx\t¶"},
        {"last line without line end", "[Boot]¶Path=1", boot, "1¶"},
        {"empty file", "", boot, "NONE¶"},
        {"^Z before the group ends the data", "[Other]¶x=1¶\x1A[Boot]¶Path=2¶", boot, "NONE¶"},
        {"^Z inside the group ends the data", "[Boot]¶x=1¶y\x1A¶Path=2¶", boot, "NONE¶"},
        {"lone CR ends a line", "[Other]\r[Boot]¶x=1\rPath=1¶", boot, "1¶"},
        {"value replaces the #",
         "[Boot]¶Path=C:\\x¶",
         {"Boot", "Path", "set", "P=#;"},
         "set P=C:\\x;¶"},
        {"value appended without a blank",
         "[Boot]¶Path=1¶",
         {"Boot", "Path", "Value:"},
         "Value:1¶"},
        {"only the first # replaced",
         "[Boot]¶Path=1¶",
         {"Boot", "Path", "#,", "and", "#"},
         "1, and #¶"},
        {"nothing found and no default", "[Boot]¶x=1¶", {"Boot", "Path", "a#b"}, "ab¶"},
        {"nothing found, no default, no text", "[Boot]¶x=1¶", {"Boot", "Path"}, "¶"},
    };
    // Each case gets a fresh folder, so no file is left over from the case before.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        dir.write("app.ini", crlf(c.file));
        std::vector<std::string> arguments = {"app.ini"};
        // "app.ini" always comes first, so the table holds only the group, the name and the
        // switches or text.
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        RunResult run = runIn(dir.path, valpickProgram(), arguments);
        EXPECT_EQ(run.output, printedText(c.output));
        EXPECT_EQ(run.exitCode, 0);
    }
}

TEST(ValpickLookup, ReadsLongLinesWhole) {
    // Blanks around a value of 1,500 bytes, so the line spans many read blocks.
    std::string value = "v";
    // The value starts with "v", takes cycling letters a to z until it holds 1,500 bytes, then
    // gets a final "z", so its first and last bytes are not blanks and only the blanks around it
    // may be stripped.
    for (int i = 0; value.size() < 1500; ++i)
        value += static_cast<char>('a' + i % 26);
    value += "z";
    ScratchDir dir;
    dir.write("app.ini", crlf("[Boot]¶Path =   " + value + "   ¶"));
    RunResult run = runIn(dir.path, valpickProgram(), {"app.ini", "Boot", "Path"});
    EXPECT_EQ(run.output, printedLine(value));
    EXPECT_EQ(run.exitCode, 0);
}

TEST(ValpickLookup, FindsTheGroupAtTheEndBehindManyOthers) {
    std::string file;
    // Each of the 3,000 groups holds its own Path entry and a comment line that looks like a
    // [Boot] header, so only the real header appended last may open the group.
    for (int i = 0; i < 3000; ++i) {
        std::string n = std::to_string(i);
        file += "[Group" + n + "]¶Path=" + n + "¶; [Boot]¶Name=Boot¶¶";
    }
    // Other=x comes before Path, so the hit is not simply the group's first line.
    file += "[Boot]¶Other=x¶Path=found¶";
    ScratchDir dir;
    dir.write("app.ini", crlf(file));
    RunResult run = runIn(dir.path, valpickProgram(), {"app.ini", "Boot", "Path"});
    EXPECT_EQ(run.output, printedLine("found"));
    EXPECT_EQ(run.exitCode, 0);
}

TEST(ValpickLookup, OpensAFileNameWithBlanks) {
    ScratchDir dir;
    dir.write("My Settings.ini", crlf("[Boot]¶Path=1¶"));
    RunResult run = runIn(dir.path, valpickProgram(), {"My Settings.ini", "Boot", "Path"});
    EXPECT_EQ(run.output, printedLine("1"));
    EXPECT_EQ(run.exitCode, 0);
}

TEST(ValpickLookup, StopsReadingAtTheFirstHit) {
    // Emulated builds skip this test, because there the pipe would not open as a file.
    if (valpickProgram().emulated())
        GTEST_SKIP() << "feeds the file through a named pipe, which only a native POSIX build "
                        "opens as a file";
    ScratchDir dir;
    std::string feed = dir.at("feed.ini");
    // A FIFO lets the test control when data arrives and whether more would ever come.
    ASSERT_EQ(mkfifo(feed.c_str(), 0600), 0);
    // A program that fails before reading everything must not kill the test with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);

    // The writer sends the lines up to the hit and keeps the pipe open without sending more, so
    // a program that reads on after the hit waits until the writer gives up.
    std::atomic<bool> programEnded{false};
    bool heldUntilEnd = false;
    std::thread writer([&] {
        const std::string head = crlf("[Boot]¶x=1¶Path=1¶");
        auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        int fd = -1;
        // A non-blocking open for writing fails until a reader has the FIFO open, so this loop
        // polls every 10 ms until VALPICK opens it, the run ends, or 20 seconds pass.
        while (fd < 0 && !programEnded && std::chrono::steady_clock::now() < giveUp) {
            fd = open(feed.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (fd < 0)
            return;
        ssize_t written = write(fd, head.data(), head.size());
        (void)written;
        // The pipe stays open with nothing more to read, so a program that goes on reading blocks
        // here until the deadline.
        while (!programEnded && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // True only if the run ended before the writer gave up; a run that blocked until the
        // deadline leaves it false.
        heldUntilEnd = programEnded;
        close(fd);
    });
    RunResult run = runIn(dir.path, valpickProgram(), {"feed.ini", "Boot", "Path"});
    // Set only once the run has returned, which lets the writer close the pipe and end.
    programEnded = true;
    writer.join();
    EXPECT_EQ(run.output, printedLine("1"));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(heldUntilEnd) << "VALPICK went on reading after the hit";
}

TEST(ValpickLookup, UnreadableFileEndsWithTheReportAndNoValueLine) {
    struct FailureCase {
        const char *name;
        std::string fileName;
        int number;
    };
    // Each expected number is checked both in the printed report and as the exit code.
    const FailureCase cases[] = {
        {"missing file", "missing.ini", 2},
        {"missing folder", "nowhere/app.ini", 3},
    };
    ScratchDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RunResult run =
            runIn(dir.path, valpickProgram(), {c.fileName, "Boot", "Path", "/DEF=x", "value:"});
        EXPECT_TRUE(isRuntimeErrorReport(run.output, c.number)) << run.output;
        EXPECT_EQ(run.exitCode, c.number);
    }
    // The folder was never written to, so it must still be empty after both runs.
    EXPECT_TRUE(dir.names().empty()) << "a failed lookup creates no file";
}

TEST(ValpickLookup, ChangesNoFile) {
    ScratchDir dir;
    const std::string contents = crlf("[Boot]¶Path = 1 ¶[Other]¶Path=2¶");
    dir.write("app.ini", contents);
    dir.write("other.ini", "x");
    // Read-only, so that an open with write access would fail; VALPICK only reads.
    ASSERT_EQ(chmod(dir.at("app.ini").c_str(), 0400), 0);
    const std::vector<std::vector<std::string>> commandLines = {
        {"app.ini", "Boot", "Path"},
        {"app.ini", "Boot", "Path", "/LINE", "/FULL"},
        {"app.ini", "Missing", "Path", "/DEF=x", "#.ini"},
        {"app.ini", "Boot"},
    };
    // Too few arguments: the usage text, on standard error with 1 under POSIX conventions.
    bool posix = !valpickProgram().emulated();
    // The second line keeps the blanks around = because /LINE overrides /FULL; the third is the
    // default "x", upper-cased, put in place of the #.
    const std::string outputs[] = {printedLine("1"), printedLine("Path = 1 "), printedLine("X.ini"),
                                   posix ? "" : valpickUsage};
    // The fourth command line lacks a name, so POSIX builds print nothing on standard output and
    // end with the usage error, while emulated builds print the usage text there with 0.
    const int exitCodes[] = {0, 0, 0, posix ? errorNumber::unusableCommandLine : 0};
    for (std::size_t i = 0; i < commandLines.size(); ++i) {
        SCOPED_TRACE(::testing::PrintToString(commandLines[i]));
        RunResult run = runIn(dir.path, valpickProgram(), commandLines[i]);
        EXPECT_EQ(run.output, outputs[i]);
        EXPECT_EQ(run.exitCode, exitCodes[i]);
        // After every run the folder must hold exactly the two files written above, each
        // unchanged.
        EXPECT_EQ(dir.names(), (std::vector<std::string>{"app.ini", "other.ini"}));
        EXPECT_EQ(dir.read("app.ini"), contents);
        EXPECT_EQ(dir.read("other.ini"), "x");
    }
}

} // namespace
