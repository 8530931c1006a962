/*
 * Tests LineFile, the file type behind line reading and writing. It covers how reads split bytes
 * into lines at each kind of line end, stop at ^Z or refuse data that reading as lines would
 * damage, and grow room for long lines; how writes place exact bytes; and which number misuse and
 * system failures leave in ioResult. Most tests assign a name, open, act and close, then compare
 * the scratch file or ioResult, clearing ioResult first so that each check sees only its own
 * steps. The replacement tests follow a fixed order: openToReplace the target, open a writer tied
 * to it, close both, then replaceFile.
 */
#include "foundation/line_file.h"
#include "foundation/platform_conventions.h"
#include "foundation/run_end.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads every line of path, checking that neither the reading nor one read past the end sets
// ioResult.
std::vector<std::string> readAllLines(const std::string &path) {
    LineFile f;
    assignName(f, path);
    openForReading(f);
    EXPECT_EQ(ioResult, 0);
    std::vector<std::string> lines;
    while (!atEnd(f))
        lines.push_back(readLine(f));
    EXPECT_EQ(readLine(f), "") << "reading past the end gives empty lines";
    EXPECT_EQ(ioResult, 0);
    close(f);
    return lines;
}

struct ReadCase {
    const char *name;
    std::string bytes;
    std::vector<std::string> lines;
};

TEST(LineFile, ReadsLinesAsTheyEnd) {
    // 127 bytes put the CR at byte 128 and its LF at byte 129, so the pair straddles a 128-byte
    // boundary; 65535 bytes do the same at 65536.
    std::string block(127, 'x');
    std::string bigBlock(65535, 'y');
    std::string thousand(1000, 'z');
    // A zero byte in the middle must stay part of the line, not end it.
    thousand[500] = '\0';
    // A ^Z ends the data wherever it stands, even inside a line, and nothing after it is read.
    // Literals are split after \x1a because a following hex digit such as a, b or c would
    // otherwise join the escape.
    const ReadCase cases[] = {
        {"CR LF ends", "a\r\nb\r\n", {"a", "b"}},
        {"lone CR ends", "a\rb", {"a", "b"}},
        {"CR CR LF gives an empty line", "a\r\r\nb", {"a", "", "b"}},
        {"^Z ends the data",
         "a\r\n\x1a"
         "b\r\n",
         {"a"}},
        {"^Z first reads as empty",
         "\x1a"
         "abc",
         {}},
        {"^Z inside a line",
         "ab\x1a"
         "cd",
         {"ab"}},
        {"empty file", "", {}},
        {"last line without line end", "a\r\nlast", {"a", "last"}},
        {"long line with a zero byte", thousand + "\r\n", {thousand}},
        {"CR LF across 128-byte blocks", block + "\r\nnext", {block, "next"}},
        {"CR LF across large blocks", bigBlock + "\r\nnext", {bigBlock, "next"}},
        {"only CR bytes", "\r\r\r", {"", "", ""}},
    };
    ScratchDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ioResult = 0;
        dir.write("in.txt", c.bytes);
        EXPECT_EQ(readAllLines(dir.at("in.txt")), c.lines);
    }
}

// Under POSIX conventions a line ends at CR LF, at a lone CR and at a lone LF, and the first line
// end sets the text's own kind; a UTF-8 byte-order mark at the start is skipped. Reading stops with
// invalidData at data that would be damaged if it were read as lines: a UTF-16 byte-order mark,
// and for a reader that refuses it a ^Z that a byte other than ^Z follows. The lines before it are
// read as ever, whatever the size of the blocks that the system delivers.
TEST(LineFile, ReadsThreeLineEndsAndRefusesDamagingData) {
    if (!posixConventions)
        GTEST_SKIP() << "the rows hold under POSIX conventions";
    struct ReadingCase {
        const char *name;
        std::string bytes;
        std::vector<std::string> lines; // read before the end or the refusal
        int error = 0;                  // ioResult afterwards
        // CR LF when the first line end seen is CR LF or a lone CR, otherwise LF, including text
        // with no line end at all.
        std::string_view ownLineEnd = "\n";
        // Copied onto the LineFile before its first read to choose the reader that refuses data
        // after a ^Z.
        bool refusesDataAfterEndOfText = false;
        // Whether the file reports afterwards that it skipped a UTF-8 byte-order mark.
        bool utf8Mark = false;
    };
    const std::string block(127, 'x');
    const std::string crLf = "\r\n";
    // After a ^Z: a batch of bytes without line ends, then an LF.
    const std::string afterEnd = std::string(70, 'z') + "\n";
    const std::string mark = "\xEF\xBB\xBF";
    // A lone CR ends a line even in LF text, so "a\n\rb" gives an empty line between a and b. A
    // UTF-16 mark refuses the data only at the very start; later, or cut by a ^Z, its bytes are
    // ordinary. The UTF-8 mark is skipped only at the start and only once.
    const ReadingCase cases[] = {
        {"LF line ends", "a\nb\n", {"a", "b"}},
        {"LF in the second line", "a\r\nb\nc\r\n", {"a", "b", "c"}, 0, crLf},
        {"LF starting a line", "a\r\n\nb", {"a", "", "b"}, 0, crLf},
        {"LF first", "\nab", {"", "ab"}},
        {"LF CR", "a\n\rb", {"a", "", "b"}},
        {"a lone CR first makes CR LF text", "a\rb\nc", {"a", "b", "c"}, 0, crLf},
        {"lines ended every way", "a\r\r\nb\r\n\n", {"a", "", "b", ""}, 0, crLf},
        {"no line end: LF text", "abc", {"abc"}},
        {"empty: LF text", "", {}},
        {"LF across 128-byte blocks", block + "\nnext", {block, "next"}},
        {"CR LF across 128-byte blocks", block + "\r\nnext", {block, "next"}, 0, crLf},
        {"LF after ^Z is no data", "a\r\n\x1a\nb", {"a"}, 0, crLf},
        {"^Z first, then an LF", "\x1a\nb", {}},
        {"^Z right after a CR, then an LF", "a\r\x1a\nb", {"a"}, 0, crLf},
        {"^Z ending LF lines", "a\nb\nc\x1a", {"a", "b", "c"}},
        {"^Z inside a batch, an LF later", "ab\r\ncd\x1a" + afterEnd, {"ab", "cd"}, 0, crLf},
        {"lone CR then ^Z inside a batch", "a\rb\x1a" + afterEnd, {"a", "b"}, 0, crLf},
        {"refused: data after ^Z, at the read that stops there",
         "a\nb\x1a\nc",
         {"a"},
         errorNumber::invalidData,
         "\n",
         true},
        {"refused: ^Z first, then data", "\x1a\nb", {}, errorNumber::invalidData, "\n", true},
        {"refused: ^Z bytes over many blocks, then data",
         "a\r\n" + std::string(300, '\x1a') + "b",
         {"a"},
         errorNumber::invalidData,
         crLf,
         true},
        {"ending in ^Z bytes is no refusal", "a\nb\n\x1a\x1a\x1a", {"a", "b"}, 0, "\n", true},
        {"a ^Z as the last byte is no refusal", "a\r\nb\x1a", {"a", "b"}, 0, crLf, true},
        {"UTF-16 mark cut by ^Z", "\xFF\x1a\xFE", {"\xFF"}},
        {"UTF-16 little-endian",
         std::string("\xFF\xFE"
                     "a\0\r\0\n\0",
                     8),
         {},
         errorNumber::invalidData},
        {"UTF-16 big-endian", std::string("\xFE\xFF\0a\0\r\0\n", 8), {}, errorNumber::invalidData},
        {"UTF-16 mark alone", "\xFF\xFE", {}, errorNumber::invalidData},
        {"a mark after the first byte", "a\xFF\xFE\r\n", {"a\xFF\xFE"}, 0, crLf},
        {"a mark on the second line", "a\r\n\xFE\xFF", {"a", "\xFE\xFF"}, 0, crLf},
        {"half a mark", "\xFF", {"\xFF"}},
        {"the UTF-8 mark is skipped", mark + "k=1\r\n", {"k=1"}, 0, crLf, false, true},
        {"the UTF-8 mark alone", mark, {}, 0, "\n", false, true},
        {"the UTF-8 mark once", mark + mark + "\n", {mark}, 0, "\n", false, true},
        {"part of a UTF-8 mark is bytes", "\xEF\xBB\n", {"\xEF\xBB"}},
        {"a UTF-8 mark after the first byte is bytes", "a" + mark, {"a" + mark}},
        {"a ^Z inside the UTF-8 mark", "\xEF\xBB\x1a\xBF", {"\xEF\xBB"}},
    };
    ScratchDir dir;
    for (const auto &c : cases) {
        dir.write("in.txt", c.bytes);
        // As a pipe may deliver them: one byte at a time, a few, a block, a disk file's block;
        // each line read by readLine, or taken where it lies whenever it is whole there.
        for (std::size_t blockSize : {1, 2, 3, 128, 65536})
            for (bool whole : {false, true}) {
                SCOPED_TRACE(std::string(c.name) + ", blocks of " + std::to_string(blockSize) +
                             (whole ? ", taken whole" : ""));
                ioResult = 0;
                LineFile f;
                assignName(f, dir.at("in.txt"));
                openForReading(f);
                // Set after the open but before any read, so it governs every read of the file.
                f.refusesDataAfterEndOfText = c.refusesDataAfterEndOfText;
                f.buffer.resize(
                    blockSize); // every read asks the system for exactly this many bytes
                std::vector<std::string> lines;
                // The loop stops at the end or at the first failure, so a refused case ends with
                // the lines read before the refusal.
                while (!atEnd(f) && ioResult == 0) {
                    std::string_view text, lineEnd;
                    std::string line =
                        whole && takeWholeLine(f, text, lineEnd) ? std::string(text) : readLine(f);
                    // Only lines from reads that left ioResult at 0 are counted. So in
                    // "a\nb\x1a\nc" only "a" is kept: the read that meets the ^Z already sets
                    // invalidData.
                    if (ioResult == 0)
                        lines.push_back(line);
                }
                EXPECT_EQ(lines, c.lines);
                EXPECT_EQ(ioResult, c.error);
                EXPECT_EQ(f.utf8Mark, c.utf8Mark);
                if (c.error != 0) {
                    // Cleared so that the error checked below can come only from atEnd itself.
                    ioResult = 0;
                    EXPECT_TRUE(atEnd(f)) << "the refused data stays the end";
                    EXPECT_EQ(ioResult, c.error) << "and every further read is refused";
                } else {
                    ioResult = 0;
                    readLine(f); // at the end: sets the kind of text without any line end
                    EXPECT_EQ(f.ownLineEnd, c.ownLineEnd);
                }
                close(f);
            }
    }
}

// A long line is read whole, and the room reserved for it stays within 16 MiB or twice its
// length, whichever is more, as it grows one read block at a time.
TEST(LineFile, LongLineReservesBoundedRoom) {
    constexpr std::size_t mib = 1024 * 1024;
    ScratchDir dir;
    // About 68 KiB and 1.1 MiB stay under the 16 MiB floor, while 16.5 MiB must stay within twice
    // its length, 33 MiB.
    for (std::size_t length : {70'000 * std::size_t{1}, 11 * mib / 10, 33 * mib / 2}) {
        SCOPED_TRACE(length);
        ioResult = 0;
        dir.write("in.txt", "short\r\n" + std::string(length, 'L') + "\r\nnext");
        LineFile f;
        assignName(f, dir.at("in.txt"));
        openForReading(f);
        std::string line;
        // One string serves all three reads, so its capacity reflects growth over the whole run;
        // the first read takes "short".
        readLineInto(f, line);
        readLineInto(f, line);
        EXPECT_EQ(line.size(), length);
        EXPECT_EQ(line.find_first_not_of('L'), std::string::npos);
        EXPECT_LE(line.capacity(), std::max(16 * mib, 2 * length));
        // After the long line, reading resumes at the next line, which has no line end of its own.
        readLineInto(f, line);
        EXPECT_EQ(line, "next");
        EXPECT_EQ(ioResult, 0);
        close(f);
    }
}

TEST(LineFile, WritesExactBytes) {
    ScratchDir dir;
    ioResult = 0;
    LineFile f;
    assignName(f, dir.at("out.txt"));
    openForWriting(f);
    // writeLine adds the console line end after its text; writeText adds nothing.
    writeLine(f, "abc");
    writeText(f, "abc");
    writeText(f, std::string(300, 'q'));
    close(f);
    EXPECT_EQ(ioResult, 0);
    EXPECT_EQ(dir.read("out.txt"),
              "abc" + std::string(consoleLineEnd) + "abc" + std::string(300, 'q'));

    dir.write("full.txt", "old content");
    assignName(f, dir.at("full.txt"));
    openForWriting(f);
    close(f);
    EXPECT_EQ(ioResult, 0);
    EXPECT_EQ(dir.read("full.txt"), "") << "opening for writing empties the file";
}

TEST(LineFile, ReportsMisuseAndSystemErrors) {
    // A file that a live run holds is seen at once, without the wait for that run's end.
    setenv("FAULT_INJECTION_TURN_WAIT_MS", "0", 1);
    ScratchDir dir;
    dir.write("a.txt", "a\r\n");
    dir.write("b.txt", "b\r\n");
    dir.write("ro.txt", "r\r\n");
    // Read-only, for the erase, write and replace cases that must be refused.
    chmod(dir.at("ro.txt").c_str(), 0444);
    // A directory, for the cases that try to read or write one.
    mkdir(dir.at("sub").c_str(), 0755);

    struct ErrorCase {
        const char *name;
        std::function<void()> operation;
        int expected;
    };
    LineFile reading, writing, closed, unassigned, other;
    // Every case leaves unassigned as it is and names other before it uses it; the others are named
    // afresh here, after the case before closed them.
    auto fresh = [&] {
        assignName(reading, dir.at("a.txt"));
        openForReading(reading);
        assignName(writing, dir.at("w.txt"));
        openForWriting(writing);
        // closed is named but never opened, so it stays in the closed state for the misuse cases.
        assignName(closed, dir.at("a.txt"));
    };
    // Leaves other closed and named t.txt: a replacement for the file called target, made as a
    // run makes it, ready to move.
    auto replacementFor = [&](const std::string &target) {
        LineFile source;
        assignName(source, dir.at(target));
        openToReplace(source);
        assignName(other, dir.at("t.txt"));
        openForWriting(other, &source, dir.at(target));
        // The open's number is kept and ioResult is cleared before close(source), so the case
        // judges the replacement's open, not the close.
        int number = ioResult;
        if (number == 0) {
            writeText(other, "t");
            close(other);
        }
        ioResult = 0;
        close(source);
        ioResult = number;
    };
    // The misuse cases tell the numbers apart. Reading or testing the end of a closed file gives
    // notOpenForReading, writing or closing it gives fileNotOpen, and renaming or replacing an
    // open file gives fileNotAssigned.
    const ErrorCase cases[] = {
        {"write while reading", [&] { writeText(reading, "x"); }, errorNumber::notOpenForWriting},
        {"write when closed", [&] { writeLine(closed, "x"); }, errorNumber::fileNotOpen},
        {"write when unassigned", [&] { writeText(unassigned, "x"); }, errorNumber::fileNotOpen},
        {"read when closed", [&] { readLine(closed); }, errorNumber::notOpenForReading},
        {"read while writing", [&] { readLine(writing); }, errorNumber::notOpenForReading},
        {"end test when closed", [&] { EXPECT_TRUE(atEnd(closed)); },
         errorNumber::notOpenForReading},
        {"close when closed", [&] { close(closed); }, errorNumber::fileNotOpen},
        {"open unassigned", [&] { openForReading(unassigned); }, errorNumber::fileNotAssigned},
        {"erase unassigned", [&] { eraseFile(unassigned); }, errorNumber::fileNotAssigned},
        {"rename while open", [&] { renameFile(reading, dir.at("c.txt")); },
         errorNumber::fileNotAssigned},
        {"missing file",
         [&] {
             assignName(other, dir.at("none.txt"));
             openForReading(other);
         },
         errorNumber::fileNotFound},
        {"missing folder",
         [&] {
             assignName(other, dir.at("none/a.txt"));
             openForReading(other);
         },
         errorNumber::pathNotFound},
        {"missing folder for writing",
         [&] {
             assignName(other, dir.at("none/a.txt"));
             openForWriting(other);
         },
         errorNumber::pathNotFound},
        {"second reader of one file",
         [&] {
             assignName(other, dir.at("a.txt"));
             openForReading(other);
         },
         errorNumber::sharingViolation},
        {"second writer of one file",
         [&] {
             assignName(other, dir.at("w.txt"));
             openForWriting(other);
         },
         errorNumber::sharingViolation},
        {"rename onto an existing name",
         [&] {
             assignName(other, dir.at("b.txt"));
             renameFile(other, dir.at("ro.txt"));
         },
         errorNumber::alreadyExists},
        {"erase a read-only file",
         [&] {
             assignName(other, dir.at("ro.txt"));
             eraseFile(other);
         },
         errorNumber::accessDenied},
        {"write a read-only file",
         [&] {
             assignName(other, dir.at("ro.txt"));
             openForWriting(other);
         },
         errorNumber::accessDenied},
        {"erase an open file", [&] { eraseFile(reading); }, errorNumber::sharingViolation},
        {"replace while open", [&] { replaceFile(writing, dir.at("b.txt")); },
         errorNumber::fileNotAssigned},
        {"replace a read-only file",
         [&] {
             replacementFor("ro.txt");
             replaceFile(other, dir.at("ro.txt"));
         },
         errorNumber::accessDenied},
        {"replace a file that is open",
         [&] {
             replacementFor("b.txt");
             LineFile held;
             assignName(held, dir.at("b.txt"));
             openForReading(held);
             replaceFile(other, dir.at("b.txt"));
             // Saved around close(held) so that the reader's close cannot replace the number.
             int number = ioResult;
             close(held);
             ioResult = number;
         },
         errorNumber::accessDenied},
        {"replace a name where a directory took the file's place",
         [&] {
             replacementFor("b.txt");
             // b.txt is moved aside and restored afterwards because the checks after the loop
             // expect its old content.
             rename(dir.at("b.txt").c_str(), dir.at("b.saved").c_str());
             mkdir(dir.at("b.txt").c_str(), 0755);
             replaceFile(other, dir.at("b.txt"));
             rmdir(dir.at("b.txt").c_str());
             rename(dir.at("b.saved").c_str(), dir.at("b.txt").c_str());
         },
         errorNumber::sharingViolation},
        {"replace another name than the one the replacement was made for",
         [&] {
             replacementFor("b.txt");
             replaceFile(other, dir.at("a.txt"));
         },
         errorNumber::invalidParameter},
        {"replace with a file that no replacement made",
         [&] {
             assignName(other, dir.at("b.txt"));
             replaceFile(other, dir.at("c.txt"));
         },
         errorNumber::sharingViolation},
        {"replace with a name that another file took meanwhile",
         [&] {
             replacementFor("b.txt");
             // t.txt is swapped for another file after the replacement was made, so replacing
             // fails with sharingViolation though the name is unchanged.
             dir.write("planted", "p");
             rename(dir.at("planted").c_str(), dir.at("t.txt").c_str());
             replaceFile(other, dir.at("b.txt"));
         },
         errorNumber::sharingViolation},
        {"a replacement for a file that another took the place of",
         [&] {
             LineFile source;
             dir.write("c.txt", "c\r\n");
             assignName(source, dir.at("c.txt"));
             openToReplace(source);
             dir.write("planted", "p");
             // c.txt is swapped after openToReplace, so opening the replacement for it fails with
             // sharingViolation.
             rename(dir.at("planted").c_str(), dir.at("c.txt").c_str());
             assignName(other, dir.at("t.txt"));
             openForWriting(other, &source, dir.at("c.txt"));
             int number = ioResult;
             ioResult = 0;
             close(source);
             ioResult = number;
         },
         errorNumber::sharingViolation},
        {"a replacement where a live run holds its file",
         [&] {
             // t.txt is made afresh and held by an exclusive lock, as a live run holds it. With
             // the wait set to 0 above, the replacement fails at once.
             unlink(dir.at("t.txt").c_str());
             dir.write("t.txt", "held");
             int held = ::open(dir.at("t.txt").c_str(), O_RDONLY);
             EXPECT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
             replacementFor("b.txt");
             ::close(held);
         },
         errorNumber::sharingViolation},
        {"a replacement where a directory stands",
         [&] {
             unlink(dir.at("t.txt").c_str());
             // A directory under the writer's name makes its open fail with accessDenied.
             mkdir(dir.at("t.txt").c_str(), 0700);
             replacementFor("b.txt");
             rmdir(dir.at("t.txt").c_str());
         },
         errorNumber::accessDenied},
        {"replace a FIFO",
         [&] {
             mkfifo(dir.at("fifo").c_str(), 0600);
             assignName(other, dir.at("fifo"));
             // openToReplace refuses a FIFO here and a device below, each with accessDenied.
             openToReplace(other);
         },
         errorNumber::accessDenied},
        {"replace a device",
         [&] {
             assignName(other, "/dev/null");
             openToReplace(other);
         },
         errorNumber::accessDenied},
        {"read a directory",
         [&] {
             assignName(other, dir.at("sub"));
             openForReading(other);
         },
         errorNumber::accessDenied},
        {"write a directory",
         [&] {
             assignName(other, dir.at("sub"));
             openForWriting(other);
         },
         errorNumber::accessDenied},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        // Cleared after fresh so that only the case's own operation sets the number.
        ioResult = 0;
        c.operation();
        EXPECT_EQ(ioResult, c.expected);
        ioResult = 0;
        close(reading);
        close(writing);
        // other is closed only if the case left it open, since closing a closed file would itself
        // set fileNotOpen.
        if (other.state == LineFileState::reading || other.state == LineFileState::writing)
            close(other);
    }
    EXPECT_EQ(dir.read("ro.txt"), "r\r\n") << "a refused open changes nothing";
    EXPECT_EQ(dir.read("b.txt"), "b\r\n");
}

TEST(LineFile, SharingAllowsWriterBesideReader) {
    ScratchDir dir;
    dir.write("a.txt", "a\r\n");
    ioResult = 0;
    LineFile reader, writer;
    assignName(reader, dir.at("a.txt"));
    openForReading(reader);
    assignName(writer, dir.at("a.txt"));
    openForWriting(writer);
    EXPECT_EQ(ioResult, 0) << "a reader grants others writing";
    close(writer);
    close(reader);

    // The second argument makes the reader deny writers; reader keeps the name it was given
    // before.
    openForReading(reader, true);
    openForWriting(writer);
    EXPECT_EQ(ioResult, errorNumber::sharingViolation) << "a reader that denies writers";
    // The refused open leaves the writer closed.
    EXPECT_EQ(writer.state, LineFileState::closed);
    ioResult = 0;
    close(reader);
}

TEST(LineFile, RenameMovesAndRenames) {
    ScratchDir dir;
    dir.write("a.txt", "a");
    ioResult = 0;
    LineFile f;
    assignName(f, dir.at("a.txt"));
    // Renaming updates f.name, so the erase below acts on b.txt.
    renameFile(f, dir.at("b.txt"));
    EXPECT_EQ(ioResult, 0);
    EXPECT_EQ(f.name, dir.at("b.txt"));
    EXPECT_EQ(dir.read("b.txt"), "a");
    eraseFile(f);
    EXPECT_EQ(ioResult, 0);
    EXPECT_NE(access(dir.at("b.txt").c_str(), F_OK), 0);
}

TEST(LineFile, ReplaceTakesTheOtherFilesPlace) {
    ScratchDir dir;
    dir.write("a.txt", "old");
    dir.write("t.txt", std::string(200, 'x')); // left by an earlier run
    ioResult = 0;
    LineFile source, f;
    assignName(source, dir.at("a.txt"));
    openToReplace(source);
    assignName(f, dir.at("t.txt"));
    // The writer is tied to a.txt as its replacement, and opening t.txt for writing drops its 200
    // old bytes.
    openForWriting(f, &source, dir.at("a.txt"));
    writeText(f, "new");
    // Both files are closed before replaceFile, which refuses an open file with fileNotAssigned.
    close(f);
    close(source);
    // replaceFile moves t.txt onto a.txt and renames f to match, leaving no t.txt behind.
    replaceFile(f, dir.at("a.txt"));
    EXPECT_EQ(ioResult, 0);
    EXPECT_EQ(f.name, dir.at("a.txt"));
    EXPECT_EQ(dir.read("a.txt"), "new");
    EXPECT_NE(access(dir.at("t.txt").c_str(), F_OK), 0);
}

} // namespace
