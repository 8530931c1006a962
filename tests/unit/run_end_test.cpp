/*
 * Tests how a run ends: the text of a runtime error report, and what a fatal stop, the normal end
 * or a failed allocation leave on standard output, in the exit code and in open line files. Each
 * death test runs its body in a child process whose standard output goes to a file in a scratch
 * directory. The parent then reads that file and the line files the child wrote. This shows the
 * report's text and which buffered bytes reached the disk.
 */
#include "foundation/error_numbers.h"
#include "foundation/line_file.h"
#include "foundation/run_end.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <fcntl.h>
#include <functional>
#include <regex>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

// The line end of every console line: the report's too.
const std::string end(consoleLineEnd);

// The number is right-aligned in three columns and the address is eight uppercase hex digits. A
// four-digit number like 1117 just widens the field, so 0x10 still shows as 00000010.
TEST(RunEnd, ReportLayout) {
    EXPECT_EQ(runtimeErrorReport(errorNumber::fileNotFound, 0x1A2B),
              "Runtime error   2 at 00001A2B");
    EXPECT_EQ(runtimeErrorReport(errorNumber::sharingViolation, 0xFFFFFFFF),
              "Runtime error  32 at FFFFFFFF");
    EXPECT_EQ(runtimeErrorReport(errorNumber::notOpenForWriting, 0),
              "Runtime error 105 at 00000000");
    EXPECT_EQ(runtimeErrorReport(errorNumber::deviceError, 16), "Runtime error 1117 at 00000010");
}

// Runs body with standard output sent to the file out; the test checks how it ended.
void withStdoutTo(const std::string &out, const std::function<void()> &body) {
    // The descriptor is moved onto 1 and the original closed. Only standard output changes, and
    // since the body runs inside the child process of a death test, the parent's output stays as
    // it was.
    int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 1);
    ::close(fd);
    body();
}

// checkIo after the failed open of a missing file makes a fatal stop with code 2. The stop writes
// the report after the earlier console line and flushes own.txt.
TEST(RunEndDeathTest, FatalStopReportsAndKeepsWholeBlocks) {
    GTEST_FLAG_SET(death_test_style, "fast");
    ScratchDir dir;
    EXPECT_EXIT(withStdoutTo(dir.at("stdout"),
                             [&] {
                                 startConsoleProgram();
                                 writeLine(consoleOutput, "before");
                                 LineFile own;
                                 assignName(own, dir.at("own.txt"));
                                 openForWriting(own);
                                 writeText(own, std::string(300, 'w'));
                                 LineFile missing;
                                 assignName(missing, dir.at("missing.txt"));
                                 openForReading(missing);
                                 checkIo();
                             }),
                ::testing::ExitedWithCode(errorNumber::fileNotFound), "");
    std::string out = dir.read("stdout");
    EXPECT_TRUE(std::regex_match(
        out, std::regex("before" + end + "Runtime error   2 at [0-9A-F]{8}" + end)))
        << out;
    // 300 bytes hold two whole 128-byte blocks, so 300 - 300 % 128 = 256 bytes reach the file and
    // the last 44 are lost.
    EXPECT_EQ(dir.read("own.txt"), std::string(256, 'w')) << "the last 44 bytes are lost";
}

// A disk file's whole blocks are gathered into large writes (1 MiB); the fatal stop and the
// normal end write out exactly those whole blocks, whatever the sizes of the writes: a short
// one, many that fill the gathering more than once, one longer than it, and two files at once.
TEST(RunEndDeathTest, StopsKeepTheWholeBlocksOfGatheredWrites) {
    GTEST_FLAG_SET(death_test_style, "fast");
    constexpr std::size_t mebibyte = 1024 * 1024;
    struct Case {
        std::vector<std::size_t> writes; // sizes of the write operations, in turn
        bool fatal;                      // a fatal stop ends the run, else the normal end
    };
    // The second case writes 260 × 10000 = 2,600,000 bytes, more than twice the 1 MiB gathering.
    // The third has a write over 3 MiB. The last ends normally with a size just past 2 MiB.
    const Case cases[] = {
        {{300}, true},
        {std::vector<std::size_t>(260, 10000), true},
        {{100, 3 * mebibyte + 70, 5000}, true},
        {{2 * mebibyte + 1, 130}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.writes));
        ScratchDir dir;
        std::string bytes;
        // Each byte depends on its position in the stream, so a block written twice, skipped or
        // out of order changes the file's contents, not only its size.
        for (std::size_t size : c.writes)
            for (std::size_t i = 0; i < size; ++i)
                bytes += static_cast<char>('a' + (bytes.size() * 7 + bytes.size() / 997) % 26);
        EXPECT_EXIT(withStdoutTo(dir.at("stdout"),
                                 [&] {
                                     startConsoleProgram();
                                     LineFile first, second;
                                     assignName(first, dir.at("first.txt"));
                                     openForWriting(first);
                                     assignName(second, dir.at("second.txt"));
                                     openForWriting(second);
                                     std::size_t at = 0;
                                     for (std::size_t size : c.writes) {
                                         writeText(first, std::string_view(bytes).substr(at, size));
                                         writeText(second,
                                                   std::string_view(bytes).substr(0, at % 500));
                                         at += size;
                                     }
                                     checkIo();
                                     if (c.fatal)
                                         fatalIoError(errorNumber::accessDenied);
                                     endProgram();
                                 }),
                    ::testing::ExitedWithCode(c.fatal ? errorNumber::accessDenied : 0), "");
        // This repeats the child's sums for second.txt, where each step writes at % 500 bytes with
        // at counted before that step's write.
        std::size_t secondSize = 0;
        std::size_t at = 0;
        for (std::size_t size : c.writes) {
            secondSize += at % 500;
            at += size;
        }
        // For the first case this gives wholeBlocks(300) = 256, as in the test above.
        auto wholeBlocks = [](std::size_t size) { return size - size % 128; };
        EXPECT_TRUE(dir.read("first.txt") == bytes.substr(0, wholeBlocks(bytes.size())))
            << dir.read("first.txt").size() << " bytes of " << bytes.size();
        EXPECT_EQ(dir.read("second.txt").size(), wholeBlocks(secondSize));
    }
}

// An exit code keeps only 0 to 255, so error 1117 exits with 255. The report still shows the full
// number.
TEST(RunEndDeathTest, LargeNumbersExitWith255) {
    GTEST_FLAG_SET(death_test_style, "fast");
    ScratchDir dir;
    EXPECT_EXIT(withStdoutTo(dir.at("stdout"),
                             [] {
                                 startConsoleProgram();
                                 fatalIoError(errorNumber::deviceError);
                             }),
                ::testing::ExitedWithCode(255), "");
    EXPECT_TRUE(std::regex_match(dir.read("stdout"),
                                 std::regex("Runtime error 1117 at [0-9A-F]{8}" + end)));
}

// A normal end with nothing written leaves standard output empty: no line end and no report are
// added.
TEST(RunEndDeathTest, NormalEndLeavesSilentOutputUntouched) {
    GTEST_FLAG_SET(death_test_style, "fast");
    ScratchDir dir;
    dir.write("stdout", "");
    EXPECT_EXIT(withStdoutTo(dir.at("stdout"),
                             [] {
                                 startConsoleProgram();
                                 endProgram();
                             }),
                ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(dir.read("stdout"), "");
}

// Reserving 2^46 bytes fails, and the run ends with error 203 on both the report and the exit
// code.
TEST(RunEndDeathTest, FailedAllocationEndsWith203) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reports an oversized allocation itself, before the program "
                    "can see it fail; the plain test build checks this";
#endif
    GTEST_FLAG_SET(death_test_style, "fast");
    ScratchDir dir;
    EXPECT_EXIT(withStdoutTo(dir.at("stdout"),
                             [] {
                                 startConsoleProgram();
                                 std::string huge;
                                 huge.reserve(std::size_t(1) << 46);
                             }),
                ::testing::ExitedWithCode(errorNumber::outOfStringMemory), "");
    EXPECT_TRUE(
        std::regex_match(dir.read("stdout"), std::regex("Runtime error 203 at [0-9A-F]{8}" + end)));
}

} // namespace
