/*
 * Runs SPLICER against a missing source, a missing folder and a missing "@" text file, and checks
 * that each run ends with its runtime error report and exit code, that a repeated failure reports
 * the same text, and that app.ini is unchanged.
 */
#include "harness.h"

#include <gtest/gtest.h>

namespace {

TEST(SplicerCommandLine, ReportNamesTheFailingPlaceTheSameOnEveryRun) {
    ScratchDir dir;
    dir.write("app.ini", crlf("a=1¶"));
    RunResult missingSource = runIn(dir.path, splicerProgram(), {"missing.ini", "a"});
    RunResult again = runIn(dir.path, splicerProgram(), {"missing.ini", "a"});
    // A missing folder ends with pathNotFound rather than fileNotFound, yet its report from
    // character 21 on must equal the missing source's.
    RunResult missingFolder = runIn(dir.path, splicerProgram(), {"none/missing.ini", "a"});
    RunResult missingText = runIn(dir.path, splicerProgram(), {"app.ini", "a", "@none.txt"});
    EXPECT_TRUE(isRuntimeErrorReport(missingSource.output, errorNumber::fileNotFound))
        << missingSource.output;
    EXPECT_EQ(missingSource.exitCode, errorNumber::fileNotFound);
    EXPECT_TRUE(isRuntimeErrorReport(missingFolder.output, errorNumber::pathNotFound))
        << missingFolder.output;
    EXPECT_EQ(missingFolder.exitCode, errorNumber::pathNotFound);
    EXPECT_EQ(again.output, missingSource.output);
    EXPECT_EQ(missingFolder.output.substr(21), missingSource.output.substr(21))
        << "the same check found both";
    EXPECT_TRUE(isRuntimeErrorReport(missingText.output, errorNumber::fileNotFound))
        << missingText.output;
    EXPECT_NE(missingText.output.substr(21), missingSource.output.substr(21))
        << "another check, another place";
    // No failing run may touch the existing app.ini.
    EXPECT_EQ(dir.read("app.ini"), crlf("a=1¶"));
}

} // namespace
