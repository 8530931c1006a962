// The one rule by which a run is made again: under Wine, an exit code of 1 with nothing printed
// and no file touched is Wine's own early exit. A stand-in launcher named "wine" plays each part,
// counting how often it was started, so the rule is checked without Wine and on every build.
#include "harness.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

namespace {

struct RetryCase {
    const char *name;
    const char *launcherName;
    std::string body; // shell commands; $n is the number of this start, from 1
    int exitCode;
    int signal;
    int starts;
    std::string output;
};

TEST(LauncherRetry, OnlyWinesEarlyExitIsMadeAgainAtMostTwice) {
    const RetryCase cases[] = {
        {"early exit, then the run", "wine", "[ $n -le 1 ] && exit 1; echo done", 0, 0, 2,
         "done\n"},
        {"early exit twice, then the run", "wine", "[ $n -le 2 ] && exit 1; echo done", 0, 0, 3,
         "done\n"},
        {"1 every time is not hidden", "wine", "exit 1", 1, 0, 3, ""},
        {"1 after printing is the program's", "wine", "echo x; exit 1", 1, 0, 1, "x\n"},
        {"1 after creating a file", "wine", "touch made; exit 1", 1, 0, 1, ""},
        {"1 after changing a file", "wine", "printf x >> app.ini; exit 1", 1, 0, 1, ""},
        {"another launcher", "qemu", "exit 1", 1, 0, 1, ""},
        {"other exit codes", "wine", "exit 2", 2, 0, 1, ""},
        {"a kill", "wine", "kill -9 $$", -1, SIGKILL, 1, ""},
    };
    for (const RetryCase &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir tools;
        ScratchDir dir;
        dir.write("app.ini", "a=1\r\n");
        const std::string launcher = tools.at(c.launcherName);
        tools.write(c.launcherName, "#!/bin/sh\nn=$(($(cat '" + tools.at("starts") +
                                        "' 2>/dev/null || echo 0) + 1))\necho $n > '" +
                                        tools.at("starts") + "'\n" + c.body + "\n");
        chmod(launcher.c_str(), 0700);

        RunResult run = runIn(dir.path, Program{{launcher}, "program.exe"}, {"app.ini"});
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.signal, c.signal);
        EXPECT_EQ(run.output, c.output);
        EXPECT_EQ(tools.read("starts"), std::to_string(c.starts) + "\n");
    }
}

} // namespace
