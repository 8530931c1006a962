// The usage text of both programs: where it goes and how the run ends. Under POSIX conventions a
// command line that cannot run (too few or too many arguments, an unknown switch of SPLICER, an
// empty argument) is a failure that a script must see: the text goes to standard error and the
// exit code is 1. The text asked for with -h, -? or --help goes to standard output with 0. The
// Windows build, run under the launcher, prints every usage text on standard output and ends
// with 0. Either way no file is touched.
#include "harness.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

enum class Stream { standardOutput, standardError };

struct UsageCase {
    const char *name;
    bool splicer; // else VALPICK
    std::vector<std::string> arguments;
    Stream posix;
    std::optional<Stream> windows; // unset: the launcher's command line is no usage case
};

TEST(Usage, StreamAndExitStatusSayWhetherTheCommandLineCouldRun) {
    using enum Stream;
    const UsageCase cases[] = {
        {"no arguments", true, {}, standardError, standardOutput},
        {"File alone", true, {"app.ini"}, standardError, standardOutput},
        {"four positional arguments",
         true,
         {"app.ini", "a", "b", "c"},
         standardError,
         standardOutput},
        {"/FIRST with two more",
         true,
         {"app.ini", "/FIRST", "x", "y"},
         standardError,
         standardOutput},
        {"unknown switch /REPLACE",
         true,
         {"app.ini", "path", "/REPLACE"},
         standardError,
         standardOutput},
        {"/NEW without =", true, {"app.ini", "path", "/NEW"}, standardError, standardOutput},
        {"unknown switch /ONCE2",
         true,
         {"app.ini", "path", "/ONCE2"},
         standardError,
         standardOutput},
        {"unknown switch first", true, {"/x", "app.ini", "path"}, standardError, standardOutput},
        // The launcher passes an empty argument as "", which Windows splitting drops: File alone.
        {"empty argument", true, {"app.ini", ""}, standardError, standardOutput},
        {"-h alone", true, {"-h"}, standardOutput, standardOutput},
        {"-? alone", true, {"-?"}, standardOutput, standardOutput},
        {"--help after a usable command line",
         true,
         {"app.ini", "path", "--help"},
         standardOutput,
         std::nullopt},
        {"help after an unknown switch",
         true,
         {"/REPLACE", "--help"},
         standardOutput,
         standardOutput},
        {"an empty argument before help", true, {"", "-h"}, standardError, standardOutput},
        {"no arguments", false, {}, standardError, standardOutput},
        {"switches only", false, {"/LINE", "/FULL", "/DEF=x"}, standardError, standardOutput},
        {"File alone", false, {"app.ini"}, standardError, standardOutput},
        {"two positional arguments among switches",
         false,
         {"/FULL", "app.ini", "/DEF=x", "Boot", "/LINE"},
         standardError,
         standardOutput},
        {"a missing file is not opened",
         false,
         {"missing.ini", "Boot"},
         standardError,
         standardOutput},
        {"/app.ini is a switch", false, {"/app.ini", "Boot", "Path"}, standardError, std::nullopt},
        {"empty ValueName", false, {"app.ini", "Boot", ""}, standardError, standardOutput},
        {"-h alone", false, {"-h"}, standardOutput, standardOutput},
        {"--help after a usable command line",
         false,
         {"app.ini", "Boot", "Path", "--help"},
         standardOutput,
         std::nullopt},
    };
    ScratchDir dir;
    const std::string contents = crlf("[Boot]¶Path=1¶");
    dir.write("app.ini", contents);
    for (const UsageCase &c : cases) {
        Program program = c.splicer ? splicerProgram() : valpickProgram();
        std::optional<Stream> expected = program.emulated() ? c.windows : c.posix;
        if (!expected)
            continue;
        SCOPED_TRACE(std::string(c.splicer ? "splicer " : "valpick ") + c.name + ": " +
                     ::testing::PrintToString(c.arguments));
        const std::string usage = c.splicer ? splicerUsage : valpickUsage;
        RunResult run = runIn(dir.path, program, c.arguments);
        if (*expected == standardOutput) {
            EXPECT_EQ(run.output, usage);
            EXPECT_EQ(run.exitCode, 0);
        } else {
            EXPECT_EQ(run.output, "");
            EXPECT_EQ(run.exitCode, errorNumber::unusableCommandLine);
        }
        if (program.emulated()) // Wine may have its own words on standard error
            EXPECT_EQ(run.errors.find(usage), std::string::npos) << run.errors;
        else
            EXPECT_EQ(run.errors, *expected == standardError ? usage : "");
        EXPECT_EQ(dir.read("app.ini"), contents) << "a usage text touches no file";
        EXPECT_EQ(dir.names(), std::vector<std::string>{"app.ini"});
    }
}

} // namespace
