// Runs SPLICER and VALPICK with one platform call made to fail, or the process killed at it,
// for every call of each kind that a run makes, in a build that can do so on demand (see
// foundation/src/platform/fault_injection.h). Whatever fails, the run ends with the report of that
// number and its exit code, and no byte of any file is lost: SPLICER's source is untouched, or
// replaced whole by the result; VALPICK changes nothing and prints no value line. Whenever a kill
// stops SPLICER, the source's name holds the old or the new content whole, and the next run ends as
// a first run would.
#include "fault_sweep.h"
#include "robustness.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// A memory request fails as an exhausted heap does: the run reports 203, whatever the system's
// number. Memory that stays exhausted may not even leave room for the report.
const std::vector<FaultAction> spliceFailures = {
    {"create", errorNumber::accessDenied},
    {"read", errorNumber::deviceError},
    {"write", errorNumber::diskFull},
    {"flush", errorNumber::deviceError},
    {"close", errorNumber::invalidHandle},
    {"delete", errorNumber::accessDenied},
    {"move", errorNumber::accessDenied},
    {"replace", errorNumber::accessDenied},
    {"replace", errorNumber::sharingViolation},
    {"leftover", errorNumber::sharingViolation},
    {"identity", errorNumber::sharingViolation},
    {"permissions", errorNumber::accessDenied},
    {"directory", errorNumber::accessDenied},
    {"sync", errorNumber::deviceError},
    {"alloc", errorNumber::notEnoughMemory},
    {"alloc", errorNumber::notEnoughMemory, true},
};
const std::vector<FaultAction> lookupFailures = {
    {"create", errorNumber::sharingViolation},
    {"read", errorNumber::deviceError},
    {"write", errorNumber::diskFull},
    {"alloc", errorNumber::notEnoughMemory},
    {"alloc", errorNumber::notEnoughMemory, true},
};
// Every kind of call, also those that a run no longer makes.
const std::vector<FaultAction> spliceKills = {
    {"create"},      {"standard"},  {"type"}, {"read"},    {"write"},    {"flush"},
    {"close"},       {"delete"},    {"move"}, {"replace"}, {"leftover"}, {"identity"},
    {"permissions"}, {"directory"}, {"sync"}, {"alloc"},
};

// The sync after the move comes when the change is made: its failure is no failure of the run.
bool failsAfterTheChange(const FaultAction &action) {
    return std::string(action.call) == "sync";
}

// A failure report of the number the run reports for the action, and its exit code. The report
// of memory that stays exhausted may be lost: it needs memory too.
::testing::AssertionResult endsWithReport(const FaultRun &fault, const Program &program) {
    int number = std::string(fault.action.call) == "alloc" ? errorNumber::outOfStringMemory
                                                           : fault.action.number;
    const RunResult &run = fault.run;
    if (run.exitCode != exitCodeFor(number, program))
        return ::testing::AssertionFailure() << "exit code " << run.exitCode << ", signal "
                                             << run.signal << ", output: " << run.output;
    if (isRuntimeErrorReport(run.output, number))
        return ::testing::AssertionSuccess();
    if (fault.action.persistent && run.output.empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "output: " << run.output;
}

void writeFiles(const ScratchDir &dir, const Files &files) {
    for (const auto &[name, bytes] : files)
        dir.write(name, bytes);
}

// An INI file of lineCount long lines, more than one read block: reads and window flushes come
// several times, memory requests only a few times per line. [Other] holds the short Path entry
// near the end.
std::string largeIni(int lineCount, std::size_t lineLength) {
    std::string text = "[Main]\r\n";
    for (int i = 0; i < lineCount; ++i) {
        text += "key" + std::to_string(i) + "=" +
                std::string(lineLength, static_cast<char>('a' + i % 26));
        text += i % 9 == 4 ? " path\r\n" : "\r\n";
        if (i == lineCount * 3 / 4)
            text += "\r\n[Other]\r\n";
        if (i == lineCount - 3)
            text += "Path = C:\\x\r\n";
    }
    return text;
}

const Files spliceFiles = {
    {"app.ini", largeIni(80, 900)},
    {"ins.txt", "p=1\r\nq=2\r\n"},
    {"notes.txt", "not to be touched\r\n"},
};
const Files lookupFiles = {
    {"app.ini", largeIni(24, 3500)},
    {"notes.txt", "not to be touched\r\n"},
};

struct SpliceRun {
    const char *name;
    std::vector<std::string> arguments;
    std::string newFile;   // the /NEW= file, or empty when the result replaces app.ini
    bool readOnly = false; // app.ini grants no one write access
};

// The files of a SPLICER run, ready to run.
PrepareDirectory spliceSetup(const SpliceRun &spliceRun) {
    return [&spliceRun](const ScratchDir &dir) {
        writeFiles(dir, spliceFiles);
        if (spliceRun.readOnly)
            chmod(dir.at("app.ini").c_str(), 0444);
    };
}

// How a run without any fault ends: its exit code and the files it leaves.
struct NormalEnd {
    int exitCode;
    Files files;
};

NormalEnd normalEnd(const Program &program, const std::vector<std::string> &arguments,
                    const PrepareDirectory &prepare) {
    ScratchDir reference;
    prepare(reference);
    RunResult run = runWith(reference.path, program, arguments, {});
    return {run.exitCode, reference.snapshot()};
}

TEST(RobustnessFaults, SplicerLosesNoByteWhicheverCallFails) {
    Program splicer = splicerProgram();
    if (!canInjectFaults(splicer))
        GTEST_SKIP() << "this build cannot fail platform calls on demand";
    const SpliceRun runs[] = {
        {"replace the source", {"app.ini", "path", "Backup=1"}, ""},
        {"text file into a new file", {"app.ini", "PATH", "@ins.txt", "/NEW=OUT.INI"}, "OUT.INI"},
        {"text file at a group's end", {"app.ini", "/LAST", "@ins.txt", "/INIGR=Main"}, ""},
    };
    for (const SpliceRun &spliceRun : runs) {
        SCOPED_TRACE(spliceRun.name);
        PrepareDirectory prepare = spliceSetup(spliceRun);
        NormalEnd normal = normalEnd(splicer, spliceRun.arguments, prepare);
        ASSERT_EQ(normal.exitCode, 0);
        const std::string result =
            normal.files.at(spliceRun.newFile.empty() ? "app.ini" : spliceRun.newFile);
        sweepFaults(splicer, spliceRun.arguments, spliceFailures, prepare,
                    [&](const ScratchDir &dir, const FaultRun &fault) {
                        Files after = dir.snapshot();
                        if (!fault.fired || failsAfterTheChange(fault.action)) {
                            // The run made fewer such calls: it ends as without any failure.
                            EXPECT_EQ(fault.run.exitCode, 0) << fault.run.output;
                            EXPECT_EQ(after, normal.files);
                            return;
                        }
                        EXPECT_TRUE(endsWithReport(fault, splicer));
                        if (spliceRun.newFile.empty())
                            EXPECT_TRUE(sourceKept(spliceFiles, after, "app.ini", result));
                        else
                            EXPECT_TRUE(othersUnchanged(spliceFiles, after, {spliceRun.newFile},
                                                        {spliceRun.newFile}));
                        if (std::string(fault.action.call) == "replace") {
                            // The pass was complete: its whole result waits in the temporary
                            // file, and the source is as it was.
                            EXPECT_TRUE(sameBytes(after[temporaryName], result));
                            EXPECT_TRUE(sameBytes(after["app.ini"], spliceFiles.at("app.ini")));
                        }
                    });
    }
}

TEST(RobustnessFaults, SplicerKilledAtAnyCallLeavesTheOldOrTheNewFileWhole) {
    Program splicer = splicerProgram();
    if (!canInjectFaults(splicer))
        GTEST_SKIP() << "this build cannot kill itself on demand";
    const SpliceRun runs[] = {
        {"replace the source", {"app.ini", "path", "Backup=1"}, ""},
        {"text file", {"app.ini", "path", "@ins.txt", "/REPL"}, ""},
        {"read-only source", {"app.ini", "/FIRST", "top"}, "", true},
    };
    for (const SpliceRun &spliceRun : runs) {
        SCOPED_TRACE(spliceRun.name);
        PrepareDirectory prepare = spliceSetup(spliceRun);
        NormalEnd normal = normalEnd(splicer, spliceRun.arguments, prepare);
        // The read-only source ends with 5 and the result in the temporary file.
        ASSERT_EQ(normal.exitCode, spliceRun.readOnly ? errorNumber::accessDenied : 0);
        const std::string result = normal.files.at(spliceRun.readOnly ? temporaryName : "app.ini");
        sweepFaults(splicer, spliceRun.arguments, spliceKills, prepare,
                    [&](const ScratchDir &dir, const FaultRun &fault) {
                        Files after = dir.snapshot();
                        if (!fault.fired) {
                            EXPECT_EQ(fault.run.exitCode, normal.exitCode) << fault.run.output;
                            EXPECT_EQ(after, normal.files);
                            return;
                        }
                        EXPECT_TRUE(fault.killed()) << "exit code " << fault.run.exitCode
                                                    << ", signal " << fault.run.signal;
                        EXPECT_TRUE(sourceKept(spliceFiles, after, "app.ini", result));
                        if (after["app.ini"] != spliceFiles.at("app.ini"))
                            return; // the run was complete
                        // What the kill left behind does not disturb the next run.
                        RunResult next = runWith(dir.path, splicer, spliceRun.arguments, {});
                        EXPECT_EQ(next.exitCode, normal.exitCode) << next.output;
                        EXPECT_EQ(dir.snapshot(), normal.files);
                    });
    }
}

TEST(RobustnessFaults, ValpickChangesNothingAndPrintsNoValueWhicheverCallFails) {
    Program valpick = valpickProgram();
    if (!canInjectFaults(valpick))
        GTEST_SKIP() << "this build cannot fail platform calls on demand";
    // Each value line is shorter than a block, so it leaves in one write: when that write fails,
    // none of it shows. (A longer line leaves block by block; its first blocks may then show
    // before the report.)
    const std::vector<std::vector<std::string>> lookups = {
        {"app.ini", "Other", "Path"},
        {"app.ini", "Main", "missing", "/DEF=none", "value", "#"},
    };
    for (const auto &arguments : lookups) {
        SCOPED_TRACE(::testing::PrintToString(arguments));
        ScratchDir reference;
        writeFiles(reference, lookupFiles);
        RunResult normal = runWith(reference.path, valpick, arguments, {});
        ASSERT_EQ(normal.exitCode, 0);
        sweepFaults(
            valpick, arguments, lookupFailures,
            [](const ScratchDir &dir) { writeFiles(dir, lookupFiles); },
            [&](const ScratchDir &dir, const FaultRun &fault) {
                EXPECT_EQ(dir.snapshot(), lookupFiles);
                if (!fault.fired) {
                    EXPECT_EQ(fault.run.exitCode, 0);
                    EXPECT_EQ(fault.run.output, normal.output);
                    return;
                }
                EXPECT_TRUE(endsWithReport(fault, valpick));
            });
    }
}

} // namespace
