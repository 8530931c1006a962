/*
 * Tests the edit window of a pass: finished text before the cursor, the current line after it, and
 * the flush of finished text to the output once what the window holds would pass its limit.
 * WindowFiles wires a PassState to a scratch input and an "out" file, and written() closes the
 * output so the file can be read back. afterLines replays a set of lines either through
 * appendWholeLines or line by line through insertAtCursor, so the two paths can be compared byte
 * for byte.
 */
#include "splicer/edit_window.h"
#include "splicer_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A pass state reading input and writing to the file "out".
struct WindowFiles {
    ScratchDir dir;
    PassState state;
    void start(const std::string &input) {
        // Cleared first so that the assertion below judges only these opens.
        ioResult = 0;
        dir.write("in", input);
        assignName(state.inputFile, dir.at("in"));
        openForReading(state.inputFile);
        assignName(state.outputFile, dir.at("out"));
        openForWriting(state.outputFile);
        ASSERT_EQ(ioResult, 0);
    }
    std::string written() {
        close(state.outputFile);
        return dir.read("out");
    }
};

struct WindowFixture : ::testing::Test, WindowFiles {};

// The room counts each line with the source's own line end: two bytes in CR LF text, one in LF
// text (under POSIX conventions).
TEST(EditWindow, LineFillsWindowUpToLimitWithoutFlush) {
    struct Case {
        const char *name;
        std::string input; // a line that just fits after 10230 finished bytes, one that does not
        std::string fits, flushes;
    };
    std::vector<Case> cases = {
        {"CR LF text", "12345678\r\n123456789\r\n", "12345678\r\n", "123456789\r\n"}};
    if (posixConventions)
        cases.push_back({"LF text", "123456789\n1234567890\n", "123456789\n", "1234567890\n"});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WindowFiles window;
        window.start(c.input);
        PassState &state = window.state;
        // 10230 finished bytes and the 10-byte fitting line make 10240, the limit exactly, so
        // nothing is flushed and the window holds both.
        setFinished(state, std::string(10230, 'f'));
        readLineIntoWindow(state);
        EXPECT_EQ(content(state), std::string(10230, 'f') + c.fits)
            << "the line and its line end reach the limit exactly";
        cursorToEnd(state);
        // setFinished replaces the finished text, so the first round never reaches the output. Now
        // the 11-byte line makes 10241, one past the limit, and the 10230 bytes are flushed before
        // the line enters.
        setFinished(state, std::string(10230, 'f'));
        readLineIntoWindow(state);
        EXPECT_EQ(content(state), c.flushes) << "one byte more flushes first";
        EXPECT_EQ(window.written(), std::string(10230, 'f'));
    }
}

TEST_F(WindowFixture, LongLineArrivesInAFlushedWindowAndStaysWhole) {
    std::string longLine(30000, 'L');
    start("short\r\n" + longLine + "\r\n");
    // With "short" finished, the 30000-byte line flushes it and is then held whole rather than
    // split.
    readLineIntoWindow(state);
    cursorToEnd(state);
    readLineIntoWindow(state);
    EXPECT_EQ(finishedText(state), "");
    EXPECT_EQ(unfinishedText(state.window), longLine + "\r\n");
    cursorToEnd(state);
    flushWindow(state);
    EXPECT_EQ(written(), "short\r\n" + longLine + "\r\n");
}

TEST_F(WindowFixture, InsertBeforeCurrentLineFlushesOnlyFinishedText) {
    start("current\r\n");
    state.window.limit = 10;
    setFinished(state, "finished");
    readLineIntoWindow(state); // flushes: 8 + 9 > 10
    setFinished(state, "12345678");
    // The window would pass 10, so only the old finished "12345678" is flushed. The inserted text
    // becomes finished text and the current line stays in the window.
    insertAtCursor(state, "inserted");
    EXPECT_EQ(showWindow(state), "inserted|current¶");
    EXPECT_EQ(written(), "finished12345678");
}

TEST_F(WindowFixture, CursorAndDeletionEdges) {
    start("ab\r\n");
    flushWindow(state);
    EXPECT_EQ(showWindow(state), "|") << "a flush at cursor 1 changes nothing";
    readLineIntoWindow(state);
    // The cursor now sits between "ab" and its CR LF, so a two-byte delete removes just the line
    // end.
    advanceCursor(state, 2);
    deleteAtCursor(state, 2);
    EXPECT_EQ(showWindow(state), "ab|") << "the final CR LF is deleted";
    deleteAtCursor(state, 5);
    EXPECT_EQ(showWindow(state), "ab|") << "nothing after the cursor to delete";
    insertAtCursor(state, "");
    EXPECT_EQ(showWindow(state), "ab|");
    // Past the end of input the window still gains a line end after the cursor, though the line
    // read is empty.
    readLineIntoWindow(state);
    EXPECT_EQ(currentLine(state), "") << "at the end of the input";
    EXPECT_EQ(showWindow(state), "ab|¶");
    deleteAtCursor(state, -1);
    EXPECT_EQ(showWindow(state), "ab|¶");
}

TEST_F(WindowFixture, EmptyInsertFlushesOnlyWhenFinishedTextExceedsLimit) {
    start("");
    state.window.limit = 4;
    // 4 bytes equal the limit, so an empty insert keeps them; 5 bytes exceed it, and the same
    // insert flushes all five.
    setFinished(state, "1234");
    insertAtCursor(state, "");
    EXPECT_EQ(finishedText(state), "1234");
    setFinished(state, "12345");
    insertAtCursor(state, "");
    EXPECT_EQ(finishedText(state), "");
    EXPECT_EQ(written(), "12345");
}

// What a window with the limit and finished text flushes and keeps after taking lines, at once
// or one line at a time: the flushed text, "|", then the finished text.
std::string afterLines(ScratchDir &dir, std::int64_t limit, std::size_t finished,
                       const std::string &lines, bool atOnce) {
    PassState state;
    state.window.limit = limit;
    assignName(state.outputFile, dir.at("out"));
    openForWriting(state.outputFile);
    setFinished(state, std::string(finished, 'f'));
    if (atOnce) {
        appendWholeLines(state, lines);
    } else {
        for (std::size_t at = 0; at < lines.size();) {
            // Each piece ends just after its CR LF, and every line set passed in ends with one.
            std::size_t end = lines.find("\r\n", at) + 2;
            insertAtCursor(state, std::string_view(lines).substr(at, end - at));
            at = end;
        }
    }
    std::string kept = finishedText(state);
    close(state.outputFile);
    return dir.read("out") + "|" + kept;
}

TEST(WindowLines, WholeLinesAtOnceFlushWhereSingleLinesFlush) {
    ScratchDir dir;
    ioResult = 0;
    const std::string lineSets[] = {
        crlf("a¶"),           crlf("abc¶de¶¶fghij¶"),
        crlf("123456789¶1¶"), crlf("12345678¶"),
        crlf("¶¶¶¶¶¶¶"),      crlf("a very long line, longer than the window¶b¶"),
    };
    // Finished sizes 0 to 12 straddle the limit of 10, so each set meets the limit at every offset
    // around it.
    for (const std::string &lines : lineSets)
        for (std::size_t finished = 0; finished <= 12; ++finished)
            EXPECT_EQ(afterLines(dir, 10, finished, lines, true),
                      afterLines(dir, 10, finished, lines, false))
                << showCrlf(lines) << " after " << finished << " finished bytes";
    // afterLines checks no numbers itself, so the ioResult of all the runs is checked once here.
    EXPECT_EQ(ioResult, 0);
}

} // namespace
