#include "splicer/line_rules.h"

#include "foundation/arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(LineRules, GroupHeaderOfALine) {
    struct Case {
        const char *name;
        std::string line;
        std::string groupHeader; // upper-cased, as the options hold it
        GroupHeader expected;
    };
    const Case cases[] = {
        {"same header", "[MAIN]", "[MAIN]", GroupHeader::wantedGroup},
        {"any case, with a comment after it", "[Main] ; x", "[MAIN]", GroupHeader::wantedGroup},
        {"a blank before the bracket is no header", " [Main]", "[MAIN]", GroupHeader::none},
        {"empty line", "", "[MAIN]", GroupHeader::none},
        {"no bracket", "Main=1", "[MAIN]", GroupHeader::none},
        {"longer name", "[MainX]", "[MAIN]", GroupHeader::otherGroup},
        {"shorter than the wanted header", "[Mai", "[MAIN]", GroupHeader::otherGroup},
        {"other group", "[Other]", "[MAIN]", GroupHeader::otherGroup},
        {"header begun: first match", "[Main]", "[MA", GroupHeader::wantedGroup},
        {"header begun: second match", "[Mark]", "[MA", GroupHeader::wantedGroup},
        {"header begun: too short", "[M", "[MA", GroupHeader::otherGroup},
        // Only "a" to "z" are folded: "{" is not a lower-case "[", nor a Latin-1 "ä" an "Ä".
        {"brace is no folded bracket", "[{]", "[[]", GroupHeader::otherGroup},
        {"bytes above ASCII are not folded", "[\xe4]", "[\xc4]", GroupHeader::otherGroup},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(groupHeaderOf(c.line, c.groupHeader), c.expected);
    }
}

// The fast path tests a hit at one position (hitAt), the pass searches a line with the scanner's
// proposals (findHit): both must find the same first hit, also where the scanner's batches end.
TEST(LineRules, FirstHitInALine) {
    constexpr std::size_t none = std::string::npos;
    struct Case {
        const char *name;
        std::string line;
        std::string needle; // upper-cased unless caseSensitive
        bool caseSensitive;
        std::size_t expected;
    };
    const Case cases[] = {
        {"any case", "a=Path", "PATH", false, 2},
        {"case kept", "a=Path", "PATH", true, none},
        {"case kept and equal", "a=PATH", "PATH", true, 2},
        {"first of two", "pathpath", "PATH", false, 0},
        {"cut off by the line's end", "a=Pat", "PATH", false, none},
        {"one byte", "a=x", "X", false, 2},
        {"one byte at the line's start", "x=1", "X", false, 0},
        {"one byte, case kept", "a=x", "X", true, none},
        {"brace is no folded bracket", "{a", "[A", false, none},
        {"bytes above ASCII are not folded", "k=\xe4", "\xc4", false, none},
        {"empty line", "", "A", false, none},
        {"a line that is scanned", std::string(200, 'p') + "Path", "PATH", false, 200},
        {"across a scanned batch's edge", std::string(190, 'p') + "Path", "PATH", false, 190},
        {"a first byte alone at a scanned end", std::string(191, 'q') + "P", "PATH", false, none},
        {"two bytes, the first at the end", std::string(191, 'q') + "x", "XY", false, none},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t tested = none;
        for (std::size_t i = 0; i < c.line.size() && tested == none; ++i)
            if (hitAt(c.line, i, c.needle, c.caseSensitive))
                tested = i;
        EXPECT_EQ(tested, c.expected);
        SplicerOptions options;
        options.searchString = c.needle;
        options.caseSensitive = c.caseSensitive;
        ScanBatch batch;
        EXPECT_EQ(findHit(c.line, 0, hitScanFor(options), options, batch), c.expected);
    }
}

TEST(LineRules, SearchGoingOnWithItsBatchFindsEveryHitInTurn) {
    // Hits every 8 bytes, and two that cross a 64-byte batch's edge; each search starts after the
    // last hit (as the rest of a line after an edit) with the batch the last one left.
    std::string line;
    for (int i = 0; i < 40; ++i)
        line += "abcdefgX";
    line.replace(61, 3, "xab");
    line.replace(127, 2, "Xx");
    SplicerOptions options;
    options.searchString = "X";
    std::vector<std::size_t> expected;
    for (std::size_t i = 0; i < line.size(); ++i)
        if (hitAt(line, i, options.searchString, false))
            expected.push_back(i);
    std::vector<std::size_t> found;
    ScanBatch batch;
    LineScan scan = hitScanFor(options);
    for (std::size_t p = 0; (p = findHit(line, p, scan, options, batch)) != std::string::npos; ++p)
        found.push_back(p);
    EXPECT_EQ(found, expected);
}

} // namespace
