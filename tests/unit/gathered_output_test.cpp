#include "files/gathered_output.h"
#include "foundation/line_file.h"
#include "platform/platform_system.h"
#include "splicer_fixture.h"
#include "tests/support/pass_output.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t mebibyte = 1024 * 1024;
constexpr std::size_t readBlock = 64 * 1024; // what the source reads of a disk file at once

// How a script takes the next bytes of the block that the source read last: written from where
// they lie, written from a copy of their own, or left out (as a removal leaves lines out).
enum class Take { view, copy, skip };

struct Step {
    Take take;
    std::size_t size; // cut at the block's end, where the next step begins
};

// The source's bytes go through the steps in turn, over and over; textsPerWrite texts make one
// write operation, and a block's last texts go before the source reads the next one, as the
// edit window's do.
struct Script {
    const char *name;
    std::size_t sourceSize;
    std::vector<Step> steps;
    std::size_t textsPerWrite;
    bool fillsPool; // the lending source's pool reaches its bound
};

// What a run of a script left: the output file, the sizes of its write calls in turn, the bytes
// the script wrote, and the most blocks that the source kept at once.
struct Outcome {
    std::string file;
    std::vector<std::string> writes;
    std::string written;
    std::size_t mostBlocksKept = 0;
};

// Bytes that tell every place of a source of many blocks from every other.
std::string sourceBytes(std::size_t size) {
    std::string bytes(size, ' ');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>('a' + (i * 7 + i / 997) % 26);
    return bytes;
}

// The sizes of the write calls that the trace file at path holds for handle.
std::vector<std::string> writesIn(const std::string &path, std::intptr_t handle) {
    std::vector<std::string> writes;
    std::istringstream trace(readBytes(path));
    // Each line: the call, its handle, its number (for a write, the bytes written), names.
    for (std::string kind, from, bytes, rest;
         std::getline(trace, kind, '\t') && std::getline(trace, from, '\t') &&
         std::getline(trace, bytes, '\t') && std::getline(trace, rest);)
        if (kind == "write" && from == std::to_string(handle))
            writes.push_back(bytes);
    return writes;
}

// How a run hands its texts to the output: a write operation of them (writeTexts), the source
// lending its blocks to the output or not, or each text deferred as it comes and a write
// operation of the deferred ones (writeDeferred), the source lending its blocks.
enum class Hand { copied, lent, deferred };

// Runs script over dir's "source" into a new output, its platform calls traced; with stop, the
// run ends in the stop's write-out of the whole blocks gathered, else in the output's close.
// Deferring, the run defers one text more at the end, which neither writes.
Outcome runScript(const ScratchDir &dir, const Script &script, Hand hand, bool stop) {
    ioResult = 0;
    const char *names[] = {"copied", "lent", "deferred"};
    std::string name = names[static_cast<int>(hand)] + std::string(stop ? "-stopped" : "");
    bool lend = hand != Hand::copied;
    bool defer = hand == Hand::deferred;
    LineFile source, output;
    assignName(source, dir.at("source"));
    openForReading(source);
    assignName(output, dir.at(name));
    openForWriting(output);
    if (lend)
        lendBlocks(source, output);
    std::intptr_t handle = output.handle;
    std::remove(dir.at(name + ".trace").c_str()); // a trace is appended to
    setenv("FAULT_INJECTION_TRACE", dir.at(name + ".trace").c_str(), 1);
    Outcome outcome;
    std::vector<std::string_view> operation;
    std::deque<std::string> copies; // the copied texts of the operation, which stay put
    auto writeOperation = [&] {
        if (defer)
            writeDeferred(output);
        else
            writeTexts(output, operation);
        operation.clear();
        copies.clear();
    };
    std::size_t step = 0;
    for (std::string_view ahead; !(ahead = readAhead(source)).empty();) {
        outcome.mostBlocksKept = std::max(outcome.mostBlocksKept, source.lending.retired.size());
        for (std::size_t at = 0; at < ahead.size(); ++step) {
            const Step &next = script.steps[step % script.steps.size()];
            std::string_view text = ahead.substr(at, next.size);
            at += text.size();
            if (next.take == Take::skip)
                continue;
            outcome.written += text;
            operation.push_back(next.take == Take::view ? text : copies.emplace_back(text));
            if (defer) { // a copied text is gone once deferred
                deferText(output, operation.back());
                if (next.take == Take::copy)
                    copies.back().assign(copies.back().size(), '#');
            }
            if (operation.size() == script.textsPerWrite)
                writeOperation();
        }
        if (!operation.empty())
            writeOperation();
        takeReadAhead(source, ahead.size());
    }
    if (defer)
        deferText(output, std::string(5000, '#'));
    if (stop)
        writeOutGatheredBlocks();
    else
        close(output);
    unsetenv("FAULT_INJECTION_TRACE");
    outcome.file = dir.read(name);
    outcome.writes = writesIn(dir.at(name + ".trace"), handle);
    close(source);
    close(output); // after a stop: the run is over, the files go
    EXPECT_EQ(ioResult, stop ? 0 : errorNumber::fileNotOpen);
    return outcome;
}

// A long text written where it lies in the source's block leaves in the same write calls, of the
// same sizes, as its copy: 1 MiB each time that much is gathered, the rest at the close, the whole
// blocks at a stop. So do texts deferred, whose write operation comes after them, and deferred
// bytes that no write operation takes are never written. The source keeps the blocks that waiting
// texts lie in until they are written, while it reads on; it reuses a block once it is written, and
// never keeps more than its bound, even when a removal leaves one text of each block.
TEST(GatheredOutput, TextsWrittenWhereTheyLieLeaveAsTheirCopies) {
    ScratchDir dir;
    const Script scripts[] = {
        {"long texts between short copies, the 1 MiB marks inside texts",
         3 * mebibyte + 5000,
         {{Take::view, 10000}, {Take::copy, 40}},
         1,
         false},
        {"several texts an operation, short ones among them copied",
         3 * mebibyte,
         {{Take::view, 6000}, {Take::copy, 7}, {Take::view, 4096}, {Take::view, 300}},
         3,
         false},
        {"whole blocks in one text", 2 * mebibyte + 77, {{Take::view, readBlock}}, 1, false},
        {"a removal keeps one text of each block",
         16 * mebibyte,
         {{Take::view, 4500}, {Take::skip, readBlock - 4500}},
         1,
         true},
    };
    for (const Script &script : scripts) {
        SCOPED_TRACE(script.name);
        dir.write("source", sourceBytes(script.sourceSize));
        for (bool stop : {false, true}) {
            SCOPED_TRACE(stop ? "stopped" : "closed");
            Outcome copied = runScript(dir, script, Hand::copied, stop);
            if (copied.writes.empty())
                GTEST_SKIP() << "this build cannot record platform calls";
            Outcome lent = runScript(dir, script, Hand::lent, stop);
            Outcome deferred = runScript(dir, script, Hand::deferred, stop);
            ASSERT_TRUE(lent.written == copied.written);
            std::size_t whole = lent.written.size() - lent.written.size() % lineFileBlockSize;
            std::string expected = stop ? lent.written.substr(0, whole) : lent.written;
            // The outputs are long: a failure shows their sizes only.
            EXPECT_TRUE(copied.file == expected) << copied.file.size() << " of " << expected.size();
            EXPECT_TRUE(lent.file == expected) << lent.file.size() << " of " << expected.size();
            EXPECT_TRUE(deferred.file == expected)
                << deferred.file.size() << " of " << expected.size();
            EXPECT_EQ(lent.writes, copied.writes);
            EXPECT_EQ(deferred.writes, copied.writes);
            EXPECT_EQ(deferred.mostBlocksKept, lent.mostBlocksKept);
            for (std::size_t k = 0; k + 1 < copied.writes.size(); ++k)
                EXPECT_EQ(copied.writes[k], std::to_string(mebibyte)) << "write " << k;
            EXPECT_EQ(copied.mostBlocksKept, 0u);
            EXPECT_EQ(lent.mostBlocksKept == lentBlocksKept, script.fillsPool)
                << lent.mostBlocksKept << " blocks kept";
            // A written block is taken again: 1 MiB of texts lies in at most 17 blocks, and one
            // is read meanwhile.
            EXPECT_LE(lent.mostBlocksKept,
                      script.fillsPool ? lentBlocksKept : mebibyte / readBlock + 2);
        }
    }
}

// A gathered write of more pieces than the system takes in one call, empty ones among them,
// leaves all their bytes in order.
TEST(GatheredOutput, WriteOfManyPiecesLeavesThemInOrder) {
    ScratchDir dir;
    const std::string bytes = sourceBytes(40000);
    std::vector<std::string_view> pieces;
    std::size_t at = 0;
    for (std::size_t i = 0; i < 3000; ++i) {
        std::size_t size = i % 7 == 0 ? 0 : i % 13 + 1;
        pieces.push_back(std::string_view(bytes).substr(at, size));
        at += size;
    }
    platform::Handle handle =
        platform::os::createFile(dir.at("out"), platform::Access::write, platform::shareRead);
    ASSERT_NE(handle, platform::invalidHandle);
    EXPECT_TRUE(platform::os::writeGathered(handle, pieces));
    EXPECT_TRUE(platform::os::closeHandle(handle));
    EXPECT_EQ(dir.read("out"), bytes.substr(0, at));
}

// Bytes deferred wait for the next write operation and come first in it, whether the output
// gathers its blocks (a disk file) or writes them as they come (a pipe); a close drops those that
// no write operation took.
TEST(GatheredOutput, DeferredBytesComeFirstInTheNextWriteOperation) {
    ScratchDir dir;
    ASSERT_EQ(mkfifo(dir.at("pipe").c_str(), 0600), 0);
    int reader = open(dir.at("pipe").c_str(), O_RDONLY | O_NONBLOCK); // the pipe's far end
    ASSERT_GE(reader, 0);
    for (const char *name : {"file", "pipe"}) {
        SCOPED_TRACE(name);
        ioResult = 0;
        LineFile out;
        assignName(out, dir.at(name));
        openForWriting(out);
        deferText(out, "A");
        EXPECT_EQ(deferredText(out), "A");
        writeText(out, "B");
        deferText(out, "C");
        deferText(out, "D");
        writeDeferred(out);
        deferText(out, "dropped");
        close(out);
        EXPECT_EQ(ioResult, 0);
        std::string written(16, '\0');
        if (std::string(name) == "pipe")
            written.resize(
                static_cast<std::size_t>(std::max(0L, read(reader, written.data(), 16))));
        else
            written = dir.read(name);
        EXPECT_EQ(written, "ABCD");
    }
    ::close(reader);
}

// A deferred text of several MiB leaves in writes of 1 MiB, as the same text written at once
// does, and what follows it stays in order.
TEST(GatheredOutput, LongDeferredTextLeavesInWritesOf1MiB) {
    ScratchDir dir;
    const std::string longText = sourceBytes(3 * mebibyte + mebibyte / 2);
    Outcome outcome[2];
    for (bool defer : {false, true}) {
        ioResult = 0;
        std::string name = defer ? "deferred" : "written";
        LineFile out;
        assignName(out, dir.at(name));
        openForWriting(out);
        std::intptr_t handle = out.handle;
        std::remove(dir.at(name + ".trace").c_str());
        setenv("FAULT_INJECTION_TRACE", dir.at(name + ".trace").c_str(), 1);
        for (int round = 0; round < 2; ++round) {
            const std::string_view texts[] = {"head", longText, "tail"};
            if (defer) {
                for (std::string_view text : texts)
                    deferText(out, text);
                writeDeferred(out);
            } else {
                writeTexts(out, texts);
            }
        }
        close(out);
        unsetenv("FAULT_INJECTION_TRACE");
        EXPECT_EQ(ioResult, 0);
        outcome[defer].file = dir.read(name);
        outcome[defer].writes = writesIn(dir.at(name + ".trace"), handle);
    }
    if (outcome[0].writes.empty())
        GTEST_SKIP() << "this build cannot record platform calls";
    std::string once = "head" + longText + "tail";
    EXPECT_TRUE(outcome[1].file == once + once) << outcome[1].file.size() << " bytes";
    EXPECT_EQ(outcome[1].writes, outcome[0].writes);
    EXPECT_EQ(outcome[1].writes.size(), 8u); // seven of 1 MiB, then the rest at the close
}

// SPLICER's pass over a source whose every block keeps a run of lines longer than the window and
// loses the rest: the runs leave from where they lie, in more blocks than the source keeps, and
// the output is the source without the removed lines.
TEST(GatheredOutput, PassWithLongRemovalsKeepsEveryOtherLine) {
    ScratchDir dir;
    std::string source, expected;
    for (int line = 0; source.size() < 12 * mebibyte; ++line) {
        bool kept = source.size() % readBlock < 12 * 1024;
        std::string text = (kept ? "keep" : "gone") + std::to_string(line) + "=" +
                           std::string(static_cast<std::size_t>(line % 61), 'v') + "\r\n";
        source += text;
        if (kept)
            expected += text;
    }
    dir.write("source", source);
    bool usable = false;
    SplicerOptions options = sortSplicerArguments({"f", "gone"}, usable);
    ASSERT_TRUE(usable);
    options.editedPath = options.sourcePath = dir.at("source");
    options.newFileGiven = true;
    options.outputPath = dir.at("out");
    std::string output = passOutput(options);
    EXPECT_EQ(ioResult, 0);
    EXPECT_TRUE(output == expected) << output.size() << " bytes of " << expected.size();
}

} // namespace
