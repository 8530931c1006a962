#include "foundation/line_scan.h"
#include "tests/support/crlf.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t none = std::string_view::npos;

// Every position of text where lineStartsAt holds.
std::vector<std::size_t> lineStarts(std::string_view text) {
    std::vector<std::size_t> starts;
    for (std::size_t p = 0; p < text.size(); ++p)
        if (lineStartsAt(text, p))
            starts.push_back(p);
    return starts;
}

// Under POSIX conventions a line begins after CR LF, after a lone CR and after a lone LF; elsewhere
// an LF without a CR before it is a byte of its line.
TEST(LineScan, LinesBeginAfterEachLineEnd) {
    struct Case {
        const char *name;
        std::string text;
        std::vector<std::size_t> starts;
        std::vector<std::size_t> startsOnWindows = {}; // empty: as starts
    };
    const Case cases[] = {
        {"one line", "abc", {0}},
        {"CR LF ends a line, its LF begins none", "ab\r\ncd\r\ne", {0, 4, 8}},
        {"lone CR ends a line", "ab\rcd", {0, 3}},
        {"LF without CR", "ab\ncd\n\ne", {0, 3, 6, 7}, {0}},
        {"LF first", "\nab", {0, 1}, {0}},
        {"CR then CR LF: an empty line between", "a\r\r\nb", {0, 2, 4}},
        {"CR LF then LF: the LF begins a line", "a\r\n\nb", {0, 3, 4}, {0, 3}},
        {"CR first", "\rab", {0, 1}},
        {"CR LF first", "\r\nab", {0, 2}},
        {"blank lines", "\r\n\r\n\r\nx", {0, 2, 4, 6}},
        {"LF blank lines", "\n\n\nx", {0, 1, 2, 3}, {0}},
        {"^Z is a byte of its line",
         "a\x1A\r\n\x1A"
         "b\x1A\rc",
         {0, 4, 8}},
        {"LF CR LF", "a\n\r\nb", {0, 2, 4}, {0, 4}},
        {"LF CR", "a\n\rb", {0, 2, 3}, {0, 3}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(lineStarts(c.text),
                  posixConventions || c.startsOnWindows.empty() ? c.starts : c.startsOnWindows)
            << c.name;
}

TEST(LineScan, LastLineStartsAfterTheLastWholeLineEnd) {
    struct Case {
        const char *name;
        std::string text;
        std::size_t start;
    };
    const Case cases[] = {
        {"empty", "", 0},
        {"no line end", "abc", 0},
        {"CR last may still get its LF", "ab\r", 0},
        {"CR LF last", "ab\r\n", 4},
        {"line after CR LF", "ab\r\ncd", 4},
        {"line after a lone CR", "ab\rcd", 3},
        {"CR LF, then a CR last", "ab\r\ncd\r", 4},
        {"LF without CR", "ab\r\ncd\nef", posixConventions ? 7u : 4u},
        {"LF last", "ab\ncd\n", posixConventions ? 6u : 0u},
        {"LF alone", "\n", posixConventions ? 1u : 0u},
        {"LF, then a CR last", "ab\ncd\r", posixConventions ? 3u : 0u},
    };
    for (const Case &c : cases)
        EXPECT_EQ(lastLineStart(c.text), c.start) << c.name;
}

// What the scan must propose in text: every line start of a line that it asks for, and every
// position where a hit may begin.
std::set<std::size_t> required(const LineScan &scan, std::string_view text) {
    auto match = [](QuickByte q, char byte) {
        return (static_cast<unsigned char>(byte) | q.caseBit) == q.value;
    };
    std::set<std::size_t> positions;
    for (std::size_t p = 0; p < text.size(); ++p) {
        bool line = lineStartsAt(text, p) && scan.lines &&
                    (match(scan.lineFirst, text[p]) ||
                     (scan.otherFirst && match(*scan.otherFirst, text[p])));
        bool hit = scan.hits && p + scan.hitLastAt < text.size() && match(scan.hitFirst, text[p]) &&
                   match(scan.hitLast, text[p + scan.hitLastAt]);
        if (line || hit)
            positions.insert(p);
    }
    return positions;
}

// The candidates of text as a reader takes them, going on after each one with the same batch.
std::set<std::size_t> proposed(const LineScan &scan, std::string_view text) {
    std::set<std::size_t> positions;
    ScanBatch batch;
    std::size_t previous = none;
    for (std::size_t p = 0; (p = nextCandidate(scan, text, p, batch)) != none; ++p) {
        EXPECT_TRUE(previous == none || p > previous) << "candidates go forward";
        EXPECT_LT(p, text.size());
        positions.insert(p);
        previous = p;
    }
    return positions;
}

// Each scan asked of the scanner: VALPICK's lines of a group header, of an entry or a header,
// SPLICER's blank lines, headers and blank lines, and hits.
std::vector<std::pair<const char *, LineScan>> scans() {
    auto linesBeginningWith = [](QuickByte first, std::optional<QuickByte> other = {}) {
        LineScan scan;
        scan.lines = true;
        scan.lineFirst = first;
        scan.otherFirst = other;
        return scan;
    };
    const QuickByte bracket = quickByte('[', false), carriageReturn = quickByte('\r', false),
                    lineFeed = quickByte('\n', false);
    LineScan header = linesBeginningWith(bracket);
    LineScan entry = linesBeginningWith(quickByte('K', true), bracket);
    LineScan blanks = linesBeginningWith(carriageReturn);
    LineScan headersAndBlanks = linesBeginningWith(bracket, carriageReturn);
    LineScan lineFeedBlanks = linesBeginningWith(lineFeed);
    LineScan headersAndLineFeedBlanks = linesBeginningWith(bracket, lineFeed);
    LineScan hits;
    hits.hits = true;
    hits.hitFirst = quickByte('K', true);
    hits.hitLast = quickByte('Y', true);
    hits.hitLastAt = 2;
    LineScan caseSensitiveHits = hits;
    caseSensitiveHits.hitFirst = quickByte('k', false);
    caseSensitiveHits.hitLast = quickByte('y', false);
    LineScan headerStart; // a byte of one case, then a letter of either case
    headerStart.hits = true;
    headerStart.hitFirst = bracket;
    headerStart.hitLast = quickByte('K', true);
    headerStart.hitLastAt = 1;
    return {{"group header", header},
            {"entry or header", entry},
            {"blank lines", blanks},
            {"headers and blank lines", headersAndBlanks},
            {"blank lines of LF text", lineFeedBlanks},
            {"headers and blank lines of LF text", headersAndLineFeedBlanks},
            {"hits", hits},
            {"case-sensitive hits", caseSensitiveHits},
            {"a group header's first two bytes", headerStart}};
}

// Texts whose lines begin with the bytes looked for, in lines of every length, so that line
// starts and hits fall on every position of a 64-byte batch and on the edges of the text.
std::vector<std::string> texts() {
    std::vector<std::string> result;
    const std::string pieces[] = {"[g]\r\n",     "key=1\r\n",       "Key\r",  "\r\n",
                                  "x[k\n[b\r\n", "kay key KEY\r\n", "\r\r\n", "\n[h]\r\n",
                                  "[k]y\r\n",    "[K]\r\n",         "k=1\n",  "\n\n[m]\n"};
    for (std::size_t filler = 0; filler < 70; ++filler) {
        for (const std::string &piece : pieces) {
            std::string text = std::string(filler, 'a') + "\r\n";
            for (int i = 0; i < 3; ++i)
                text += piece + std::string(filler % 7, 'b') + "\r\n" + piece;
            result.push_back(text);
            result.push_back(piece + text.substr(0, text.size() - 1)); // a CR or a hit last
        }
    }
    return result;
}

// Runs check with each set of instructions that the scanner is built for, up to the widest that
// the machine has (a set it lacks runs as the widest it has).
template <class Check> void withEveryInstructionSet(Check check) {
    const std::pair<ScanInstructions, const char *> sets[] = {
        {ScanInstructions::avx512, "up to AVX-512"},
        {ScanInstructions::avx2, "up to AVX2"},
        {ScanInstructions::baseline, "baseline instructions"},
    };
    for (const auto &[widest, name] : sets) {
        SCOPED_TRACE(name);
        scanWithInstructionsUpTo(widest);
        check();
    }
    scanWithInstructionsUpTo(ScanInstructions::avx512);
}

TEST(LineScan, ProposesEveryLineAskedForAndEveryHitAtAnyPlaceOfABatch) {
    withEveryInstructionSet([] {
        for (const auto &[name, scan] : scans())
            for (const std::string &text : texts()) {
                std::set<std::size_t> candidates = proposed(scan, text);
                for (std::size_t p : required(scan, text))
                    if (candidates.count(p) == 0) {
                        ADD_FAILURE()
                            << name << ": " << p << " not proposed in " << showCrlf(text, true);
                        return;
                    }
            }
    });
}

TEST(LineScan, ProposesNothingWhereNothingIsAskedFor) {
    withEveryInstructionSet([] {
        LineScan header;
        header.lines = true;
        header.lineFirst = quickByte('[', false);
        ScanBatch batch;
        std::string text = crlf(std::string(300, 'x') + "¶a[b¶ [c\nx[d¶x");
        EXPECT_EQ(nextCandidate(header, text, 0, batch), none);
        LineScan hits;
        hits.hits = true;
        hits.hitFirst = quickByte('y', true);
        hits.hitLast = quickByte('z', true);
        hits.hitLastAt = 1;
        ScanBatch freshBatch;
        EXPECT_EQ(nextCandidate(hits, text, 0, freshBatch), none);
    });
}

TEST(LineScan, FindsTheFirstLoneLineFeedAndTheFirstLoneCarriageReturnBeforeIt) {
    withEveryInstructionSet([] {
        // CR LF lines of every length, so that a line end falls on every place of a 64-byte batch.
        std::string text;
        for (std::size_t length = 0; text.size() < 200; ++length)
            text += std::string(length, 'x') + "\r\n";
        const std::size_t size = text.size();
        struct Case {
            const char *name;
            std::string text;
            LoneEndSearch search;
            std::size_t lineFeed, carriageReturn;
        };
        const LoneEndSearch lineFeeds{.lineFeeds = true};
        const Case cases[] = {
            {"CR LF only", text, lineFeeds, size, size},
            {"empty", "", lineFeeds, 0, 0},
            {"LF first", "\nab", lineFeeds, 0, 3},
            {"LF first after a CR", "\nab", {.afterReturn = true, .lineFeeds = true}, 3, 3},
            {"CR last is not known to be lone", "ab\r", lineFeeds, 3, 3},
            {"CR then CR LF", "a\r\r\nb", lineFeeds, 5, 1},
            {"a lone CR after the lone LF is not looked for", "a\nb\rc", lineFeeds, 1, 5},
            {"without line feeds, LFs are bytes", "a\nb\rc", {.lineFeeds = false}, 5, 3},
        };
        for (const Case &c : cases) {
            LoneLineEnds ends = firstLoneLineEnds(c.text, c.search);
            EXPECT_EQ(ends.lineFeed, c.lineFeed) << c.name;
            EXPECT_EQ(ends.carriageReturn, c.carriageReturn) << c.name;
        }
        // Each kind at every place, with one of the same kind later.
        for (std::size_t at = 1; at + 2 < size; ++at) {
            if (text[at - 1] == '\r' || text[at] == '\r' || text[at + 1] == '\n')
                continue;
            std::string lone = text;
            lone[size - 2] = 'y'; // a lone LF last
            lone[at] = '\n';
            EXPECT_EQ(firstLoneLineEnds(lone, lineFeeds).lineFeed, at) << "lone LF at " << at;
            lone = text;
            lone[size - 1] = 'y'; // a lone CR before the last byte
            lone[at] = '\r';
            for (bool alsoLineFeeds : {true, false})
                EXPECT_EQ(firstLoneLineEnds(lone, {.lineFeeds = alsoLineFeeds}).carriageReturn, at)
                    << "lone CR at " << at;
        }
    });
}

// Cut at its first ^Z, the text is looked at as the text before it alone: the same lone line ends,
// and end at the ^Z. Each case puts a ^Z at every place of a CR LF text (so at every place of a
// 64-byte batch), with a lone line end before or after it, or right after a CR.
TEST(LineScan, TextUpToEndOfTextIsLookedAtAsTheTextBeforeIt) {
    withEveryInstructionSet([] {
        std::string text;
        for (std::size_t length = 0; text.size() < 200; ++length)
            text += std::string(length, 'x') + "\r\n";
        // The same text with a lone line end put at a place that holds an 'x'.
        auto withByteAt = [&](std::size_t at, char byte) {
            std::string changed = text;
            if (at != none)
                changed[at] = byte;
            return changed;
        };
        std::size_t early = text.find('x', 5), late = text.find('x', 150);
        struct Case {
            const char *name;
            std::string text;
        };
        const Case cases[] = {
            {"CR LF only", text},
            {"a lone LF early", withByteAt(early, '\n')},
            {"a lone LF late", withByteAt(late, '\n')},
            {"a lone CR early", withByteAt(early, '\r')},
            {"a lone CR late", withByteAt(late, '\r')},
        };
        for (const Case &c : cases)
            for (std::size_t at = 0; at <= c.text.size(); ++at)
                for (bool overCr : {false, true}) {
                    if (at == c.text.size() && overCr)
                        continue;
                    std::string cut = c.text;
                    if (at < cut.size()) {
                        // Over a byte, or after a CR in front of it (a CR right before the ^Z).
                        if (overCr)
                            cut.insert(at, "\r");
                        cut[at + (overCr ? 1 : 0)] = '\x1a';
                    }
                    std::size_t end = std::min(cut.find('\x1a'), cut.size());
                    for (bool afterReturn : {false, true})
                        for (bool lineFeeds : {false, true}) {
                            LoneEndSearch search{.afterReturn = afterReturn,
                                                 .lineFeeds = lineFeeds};
                            LoneLineEnds before =
                                firstLoneLineEnds(std::string_view(cut).substr(0, end), search);
                            search.upToEndOfText = true;
                            LoneLineEnds seen = firstLoneLineEnds(cut, search);
                            SCOPED_TRACE(std::string(c.name) + ", ^Z at " + std::to_string(end) +
                                         (afterReturn ? ", after a CR" : "") +
                                         (lineFeeds ? ", LFs too" : ""));
                            EXPECT_EQ(seen.end, end);
                            EXPECT_EQ(seen.lineFeed, before.lineFeed);
                            EXPECT_EQ(seen.carriageReturn, before.carriageReturn);
                        }
                }
        // Without upToEndOfText a ^Z is a byte like any other.
        LoneLineEnds plain = firstLoneLineEnds("a\x1a\nb\rc", {.lineFeeds = true});
        EXPECT_EQ(plain.end, 6u);
        EXPECT_EQ(plain.lineFeed, 2u);
    });
}

} // namespace
