#include "splicer_fixture.h"
#include "tests/support/pass_output.h"
#include "tests/support/pass_sources.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The output of one pass with the window limit forced to limit; lineByLine passes even the
// lines that no edit touches through the pass one at a time.
std::string passOutputIn(ScratchDir &dir, const std::vector<std::string> &arguments,
                         std::int64_t limit, bool lineByLine = false) {
    bool usable = false;
    SplicerOptions options = sortSplicerArguments(arguments, usable);
    EXPECT_TRUE(usable);
    options.editedPath = options.sourcePath = dir.at("source");
    options.newFileGiven = true;
    options.outputPath = dir.at("out");
    if (options.textFromFile)
        options.text = dir.at(options.text);
    std::string output = passOutput(options, limit, lineByLine);
    EXPECT_EQ(ioResult, 0);
    return output;
}

TEST(SplicerPass, OutputDoesNotDependOnWhenTheWindowFlushes) {
    ScratchDir dir;
    std::string source;
    for (int i = 0; i < 300; ++i)
        source += (i % 7 == 0 ? "[Grp]\r\n" : "") + std::string("key") + std::to_string(i) +
                  "=a,b,a\r\n" + (i % 5 == 0 ? "\r\n\r\n" : "");
    source += std::string(20000, 'a') + "\rlast";
    dir.write("source", source);
    dir.write("lines", "p\r\nq");
    const std::vector<std::vector<std::string>> runs = {
        {"f", "key1", "ins"},
        {"f", "A", "xy", "/NOLIN"},
        {"f", "a,", "/NOLIN"},
        {"f", "key", "@lines", "/BEF"},
        {"f", "/LAST", "end", "/INIGR=grp"},
        {"f", "/FIRST", "top", "/INIGR=grp"},
        {"f", "/LAST", "tail"},
        {"f", "b", "@lines", "/NOLIN", "/BEF"},
    };
    for (const auto &arguments : runs) {
        SCOPED_TRACE(::testing::PrintToString(arguments));
        std::string reference = passOutputIn(dir, arguments, windowSize);
        EXPECT_EQ(passOutputIn(dir, arguments, 0), reference);
        EXPECT_EQ(passOutputIn(dir, arguments, -7), reference);
        EXPECT_EQ(passOutputIn(dir, arguments, 3), reference);
    }
}

TEST(SplicerPass, UnchangedLinesTakenAtOnceGiveTheOutputOfSingleLines) {
    ScratchDir dir;
    dir.write("lines", "p\r\nq");
    const std::string sources[] = {
        blockEdgeSource(),
        windowEdgeSource(),
        longLineSource(),
        groupEndSource(),
        blockEdgeSource().substr(0, 4 * 64 * 1024 + 3),      // ends in the middle of a line
        "a\rb\r\n\rpath\r",                                  // lone CRs only
        "path\r\n" + std::string(62, 'f') + "path\r\nk\r\n", // a hit across a 64-byte batch's end
        "",
        // LF text: every CR is a line end of another kind, which the pass takes itself.
        blockEdgeSource("\n"),
        withLineEnd(windowEdgeSource(), "\n"),
        withLineEnd(longLineSource(), "\n"),
        withLineEnd(groupEndSource(), "\n"),
        "a\nb\r\n\rpath\r\n[grp]\nk\n\n\n",   // LF text with the other ends
        "a\r\nb\nc\rpath\n\n[grp]\r\n\r\n\n", // CR LF text with lone LFs
        // The rest of a line that ends in a lone LF is searched by the block's scan, whose batch
        // then holds a hit after the next lone LF, which the lines before that LF must leave there.
        "v1\r\nv2\nabc\r\nabd\nv3\r\nv4\r\n" + std::string(80, 'x') + "\r\n",
        "path\n" + std::string(62, 'f') + "path\nk\n",
    };
    const std::vector<std::vector<std::string>> &runs = passComparisonRuns();
    for (std::size_t i = 0; i < std::size(sources); ++i) {
        dir.write("source", sources[i]);
        for (const auto &arguments : runs) {
            SCOPED_TRACE("source " + std::to_string(i) + " " + ::testing::PrintToString(arguments));
            std::string atOnce = passOutputIn(dir, arguments, windowSize);
            std::string single = passOutputIn(dir, arguments, windowSize, true);
            // The outputs are long: the first difference tells where it went wrong.
            auto differ = std::mismatch(atOnce.begin(), atOnce.end(), single.begin(), single.end());
            std::size_t at = static_cast<std::size_t>(differ.first - atOnce.begin());
            EXPECT_TRUE(atOnce == single)
                << "first difference at byte " << at << ": "
                << ::testing::PrintToString(atOnce.substr(at > 20 ? at - 20 : 0, 60)) << " against "
                << ::testing::PrintToString(single.substr(at > 20 ? at - 20 : 0, 60));
        }
    }
}

} // namespace
