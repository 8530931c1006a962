#include "foundation/line_file.h"
#include "tests/support/scratch_dir.h"
#include "valpick/lookup.h"
#include "valpick/skipped_lines.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

constexpr std::size_t block = 64 * 1024; // what one read of a disk file takes

// The entry line that a lookup with /LINE finds in the file at path, or "NONE"; skipInBulk off
// looks at every line one at a time.
std::string foundLine(const std::string &path, const std::string &group,
                      const std::string &valueName, bool skipInBulk) {
    ValpickOptions options = sortValpickArguments({"file", group, valueName, "/LINE"});
    ioResult = 0;
    LineFile file;
    openIniFile(file, path);
    std::optional<std::string> line = findValue(file, options, skipInBulk);
    close(file);
    EXPECT_EQ(ioResult, 0);
    return line.value_or("NONE");
}

// Lines outside the group [Boot]: other headers, things that look like its header but are not,
// and entries named Path.
std::string outsideLine(int i) {
    const std::string lines[] = {
        "[G" + std::to_string(i) + "]", "Path=outside", "[Boot] ;c", "[Boo", "x=[Boot]", "[BOOTS]",
        "k" + std::to_string(i) + "=v"};
    return lines[i % std::size(lines)];
}

// Lines inside the group that are no entry named Path (nor 1st): many begin with its first
// letter; a header or a lone CR inside a line, empty lines.
std::string insideLine(int i) {
    const std::string lines[] = {"key" + std::to_string(i) + "=v",
                                 "Paths=" + std::to_string(i),
                                 "pa=1",
                                 ";Path=0",
                                 "",
                                 "x [Boot]",
                                 "P",
                                 "Path\t=tab",
                                 "k=1\rq=2",
                                 "1x=1"};
    return lines[i % std::size(lines)];
}

// Text of lines made by lineAt, then "f" bytes up to exactly at bytes, then piece.
std::string filled(std::string text, std::size_t at, std::string (*lineAt)(int),
                   const std::string &piece) {
    for (int i = 0;; ++i) {
        std::string line = lineAt(i) + "\r\n";
        if (text.size() + line.size() + 1 > at)
            break;
        text += line;
    }
    return text + std::string(at - text.size(), 'f') + piece;
}

std::string inGroup(std::size_t at, const std::string &piece) {
    return filled("[Boot]\r\n", at, insideLine, piece);
}

std::string beforeGroup(std::size_t at, const std::string &piece) {
    return filled("", at, outsideLine, piece);
}

struct SkipCase {
    const char *name;
    std::string file;
    std::string expected; // the entry line found, or "NONE"
    const char *valueName = "Path";
};

// Lookups over files of several read blocks, with what the lookup must see placed right after a
// stretch of lines it passes over and around the blocks' edges: taking those lines at once must
// find what reading them one at a time finds.
TEST(ValpickLookup, LinesPassedOverAtOnceGiveTheResultOfSingleLines) {
    // Lines after what a case places, so that it never stands in the last few bytes of a read,
    // where every byte is looked at closely anyway.
    std::string after;
    for (int i = 0; i < 40; ++i)
        after += "k=1\r\n";
    const SkipCase cases[] = {
        {"entry right after a skipped stretch",
         inGroup(3 * block + 100, "\r\npath = 1 \r\n" + after), "path = 1 "},
        {"header cut by a block edge", beforeGroup(block - 5, "\r\n[Boot]\r\nx=1\r\nPath=2\r\n"),
         "Path=2"},
        {"header right after a CR LF cut by a block edge",
         beforeGroup(block - 1, "\r\n[boot]\r\nPath=3"), "Path=3"},
        {"header's \"[\" as a block's last byte",
         beforeGroup(block - 3, "\r\n[Boot]\r\nPath=16\r\n"), "Path=16"},
        {"header's \"[\" after a lone CR as a block's last byte",
         beforeGroup(block - 2, "\r[Boot]\r\nPath=17\r\n"), "Path=17"},
        {"entry at a block's start", inGroup(block - 2, "\r\nPath=15\r\n" + after), "Path=15"},
        {"entry cut by a block edge", inGroup(block - 4, "\r\nPath=4\r\n"), "Path=4"},
        {"CR LF cut by a block edge before the entry", inGroup(block - 1, "\r\nPath=5\r\n"),
         "Path=5"},
        {"lone CR as a block's last byte before the entry", inGroup(block - 1, "\rPath=6\r\n"),
         "Path=6"},
        {"lone CR before the entry", inGroup(1000, "\rPath=7\r\n" + after), "Path=7"},
        {"lone CR before the header", beforeGroup(2 * block + 7, "\r[Boot]\rPath=8\r\n" + after),
         "Path=8"},
        {"^Z inside a skipped stretch", inGroup(block + 50, "\r\nx=1\x1A\r\nPath=9\r\n"), "NONE"},
        {"^Z before the header", beforeGroup(block + 50, "\x1A[Boot]\r\nPath=10\r\n"), "NONE"},
        {"line longer than a block before the entry",
         inGroup(200, "\r\nk=" + std::string(block + 10, 'L') + "\r\nPath=12\r\n" + after),
         "Path=12"},
        {"group ended and entered again in the next block",
         inGroup(block - 1, "\r\n[Other]\r\nPath=x\r\n[Boot]\r\nPath=13\r\n" + after), "Path=13"},
        {"group ended by a bracket line", inGroup(block + 3, "\r\n[Other\r\nPath=x\r\n" + after),
         "NONE"},
        {"header as the last bytes", beforeGroup(2 * block, "\r\n[Boot]"), "NONE"},
        {"no such group", beforeGroup(3 * block, "\r\nPath=x\r\n" + after), "NONE"},
        {"value name that begins with no letter", inGroup(block + 5, "\r\n1st = 14\r\n" + after),
         "1st = 14", "1st"},
    };
    ScratchDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        dir.write("app.ini", c.file);
        std::string single = foundLine(dir.at("app.ini"), "Boot", c.valueName, false);
        EXPECT_EQ(single, c.expected);
        EXPECT_EQ(foundLine(dir.at("app.ini"), "Boot", c.valueName, true), single);
    }
}

// Outside the group the lines are passed over up to the wanted header's line, or else up to the
// last line that the text may not hold whole, however much of a header that line shows.
TEST(ValpickLookup, HeaderLinesStopTheSkipOnlyWhenTheyMayBeTheWantedOne) {
    struct Case {
        const char *name;
        std::string text;
        std::size_t skipped;
    };
    const Case cases[] = {
        {"the header after other lines", "a=[B\r\n[Bo]\r\n[X]\r\n[boot]\r\nk=1\r\n", 17},
        {"the header after a lone CR", "a\r[BOOT]\r\n", 2},
        {"a header with more on its line", "[Boot] x\r\n[Boot]\r\nk\r\n", 10},
        {"its first bytes inside a line", "x[Boot]\r\n[BOOT]\r\n", 9},
        {"\"[\" as the last byte", "k=1\r\n[", 5},
        {"\"[\" as the last byte, after a lone CR", "k=1\r[", 4},
        {"\"[\" alone", "[", 0},
        {"\"[B\" as the last bytes", "k=1\r\n[B", 5},
        {"another header as the last bytes", "k=1\r\n[X", 5},
        {"no header", "k=1\r\nm=2\r\n", 10},
    };
    for (const Case &c : cases)
        EXPECT_EQ(skippableLength(c.text, outsideGroup("[BOOT]")), c.skipped) << c.name;
}

} // namespace
