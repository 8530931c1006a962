// A program that reads SPLICER's file while SPLICER edits it, as a service reads its settings
// while a script changes them: every one of its opens finds the file, and every content it reads
// is a whole version of it, the one before an edit or the one after.
#include "robustness.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <thread>

namespace {

// "count=" followed by six digits: every version of the file has the same length.
std::string countLine(int count) {
    char line[32];
    std::snprintf(line, sizeof line, "count=%06d", count);
    return line;
}

TEST(RobustnessConcurrentReader, EveryOpenFindsAWholeOldOrNewFile) {
    Program splicer = splicerProgram();
    // An emulated program starts slowly: fewer edits take as long.
    const int edits = splicer.emulated() ? 40 : 300;
    std::string source = "[begin]\r\n";
    for (int i = 0; i < 200; ++i)
        source += "key" + std::to_string(i) + "=" + std::string(40, 'v') + "\r\n";
    source += countLine(0) + "\r\n[end]\r\n";

    ScratchDir dir, control;
    dir.write("app.ini", source);
    const std::string stop = control.at("stop");
    RunResult reading;
    std::thread reader([&] {
        reading = runWith(dir.path, Program{{}, FILE_READER},
                          {"app.ini", std::to_string(source.size()), "[begin]", "[end]", stop}, {});
    });
    bool started = appears(stop + ".ready");
    for (int count = 1; started && count <= edits; ++count) {
        RunResult run = runIn(dir.path, splicer, {"app.ini", "count=", countLine(count), "/REPL"});
        EXPECT_EQ(run.exitCode, 0) << run.output;
        if (::testing::Test::HasFailure())
            break;
    }
    control.write("stop", "");
    reader.join();
    ASSERT_TRUE(started) << "the reader did not start";

    long opens = 0, missing = -1, broken = -1;
    std::istringstream(reading.output) >> opens >> missing >> broken;
    EXPECT_EQ(reading.exitCode, 0);
    EXPECT_GT(opens, edits) << "the reader ran alongside the edits";
    EXPECT_EQ(missing, 0) << "of " << opens << " opens";
    EXPECT_EQ(broken, 0) << "of " << opens << " opens";
    std::string expected = source;
    expected.replace(expected.find(countLine(0)), countLine(0).size(), countLine(edits));
    EXPECT_TRUE(sameBytes(dir.read("app.ini"), expected));
    EXPECT_EQ(dir.names(), std::vector<std::string>{"app.ini"});
}

} // namespace
