// Sources for comparing SPLICER's pass that takes unchanged lines at once with the pass that
// takes every line by itself.
#pragma once

#include <iterator>
#include <string>
#include <vector>

// text with every CR LF made lineEnd; lone CRs and LFs stay.
inline std::string withLineEnd(const std::string &text, const std::string &lineEnd) {
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "\r\n") == 0) {
            result += lineEnd;
            ++i;
        } else {
            result += text[i];
        }
    }
    return result;
}

// A source of several read blocks (64 KiB each) with what ends a run of unchanged lines placed
// around the blocks' edges: hits, group headers, lone CRs, a line end cut by an edge, a hit line
// that ends right at an edge, held blank lines whose next line ends at one, a line longer than a
// block, the ^Z that ends the file, and a last line without its end. Its lines end with lineEnd:
// in LF text every CR is a line end of another kind, in CR LF text a lone CR.
inline std::string blockEdgeSource(const std::string &lineEnd = "\r\n") {
    constexpr std::size_t block = 64 * 1024;
    std::string text;
    int number = 0;
    auto ended = [&](const std::string &piece) { return withLineEnd(piece, lineEnd); };
    // Ordinary lines up to the offset at, then piece.
    auto fillTo = [&](std::size_t at, const std::string &piece) {
        for (; text.size() + 24 < at; ++number)
            text += "key" + std::to_string(number) + (number % 11 == 0 ? "=path" : "=v") + lineEnd;
        text += std::string(at - text.size(), 'f') + ended(piece);
    };
    fillTo(100, "\r\n[Grp]\r\n");
    fillTo(block - 1, "\r\nnext=1\r\n");                  // a line end cut by the first edge
    fillTo(2 * block - lineEnd.size(), "\r\n[Grp2]\r\n"); // a header right at the second edge
    fillTo(3 * block - 3, "pa");                          // a hit cut by the third edge
    text += ended("th=1\r\nlone\rcr\r\n\r\nand\rtwo\r\rmore\r\n"); // lone CRs, several in a block
    fillTo(4 * block - 1, "\r"); // a lone CR as a block's last byte
    text += ended("x\r\n[grp]\r\n" + std::string(block + 10, 'L') + "path\r\n\r\n\r\n");
    // A hit line whose line end meets the sixth edge, after a line long enough to leave
    // unchanged text waiting to be written there.
    fillTo(6 * block - 306 - 3 * lineEnd.size(), "\r\n" + std::string(300, 'g') + "\r\nk=path\r\n");
    fillTo(6 * block, "\r\n[Other]\r\nk=path\r\n");
    // Blank lines, more than the window holds, in front of a line that ends right at the seventh
    // edge: /LAST in a group puts them back after that line's arrival, which flushes the window.
    std::string blanks;
    while (blanks.size() < 12000)
        blanks += "\r\n";
    fillTo(7 * block - ended(blanks).size() - 1 - 2 * lineEnd.size(), "\r\n" + blanks + "x\r\n");
    fillTo(7 * block + 5, "\r\n[Grp]\r\npath\r\nend\x1A\x1A");
    return text;
}

// A source a little longer than the window (10 KiB), so that its flushes come among groups and
// runs of blank lines; the last group [Tail] ends at the file's end.
inline std::string windowEdgeSource() {
    std::string text;
    for (int i = 0; i < 260; ++i) {
        if (i % 40 == 0)
            text += i == 240 ? "[Tail]\r\n" : "[Grp" + std::to_string(i / 40) + "]\r\n";
        text += "key" + std::to_string(i) + "=" +
                std::string(static_cast<std::size_t>(i % 67), 'v') + (i % 13 == 0 ? " path" : "") +
                "\r\n";
        if (i % 9 == 0)
            text += i % 2 == 0 ? "\r\n" : "\r\n\r\n";
    }
    return text;
}

// A line of 20 KiB that no edit touches, longer than the window, then windowEdgeSource: the pass
// that takes every line by itself and the fast path both put that line whole into the window.
inline std::string longLineSource() {
    return "long=" + std::string(20 * 1024, 'u') + "\r\n" + windowEdgeSource();
}

// Groups whose last lines are blank, a little longer than the window: /LAST in a group puts its
// text in front of the blank lines right before the header that ends the group. [Grp] comes
// twice, [Tail] ends at the file's end, and a blank line inside a group goes back in its place.
inline std::string groupEndSource() {
    std::string text = "top=1\r\n";
    const char *const headers[] = {"[Grp]", "[Other]", "[Grp]", "[Grp2]", "[Tail]"};
    for (std::size_t g = 0; g < std::size(headers); ++g) {
        text += std::string(headers[g]) + "\r\n";
        for (int i = 0; i < 50; ++i)
            text += "key" + std::to_string(i) + "=" +
                    std::string(static_cast<std::size_t>(i * 13 % 71), 'v') +
                    (i % 9 == 0 ? " path" : "") + (i % 17 == 16 ? "\r\n\r\n" : "\r\n");
        for (std::size_t blank = 0; blank <= g % 3; ++blank)
            text += "\r\n";
    }
    return text;
}

// Command lines for the comparison, each with the source "source" and, for "@", the text file
// "lines": hits edited in each way, groups, /FIRST and /LAST, a search string with an LF in it.
inline const std::vector<std::vector<std::string>> &passComparisonRuns() {
    static const std::vector<std::vector<std::string>> runs = {
        {"source", "path", "ins"},
        {"source", "path", "ins", "/BEF"},
        {"source", "path", "new", "/REPL", "/C"},
        {"source", "PATH", "/REPL"}, // removes the hit lines
        {"source", "path", "once", "/ONCE", "/INIGR=grp2"},
        {"source", "PATH", "ins", "/C"},
        {"source", "path", "/INIGR=grp"},
        {"source", "path", "@lines", "/INIGR=Grp2", "/ONCE"},
        {"source", "path", "@lines", "/REPL"}, // every hit after the first with the kept lines
        {"source", "th=1", "t", "/NOLIN", "/REPL"},
        {"source", "V", "<>", "/NOLIN"},                      // many hits in a line, folded
        {"source", "ff", "<>", "/NOLIN", "/BEF"},             // hits that overlap: "fff" has one
        {"source", "path", "@lines", "/NOLIN", "/BEF", "/C"}, // kept lines inside a line
        {"source", "/FIRST", "top", "/INIGR=other"},
        {"source", "/LAST", "end", "/INIGR=grp"},
        {"source", "/LAST", "@lines", "/INIGR=tail"}, // the last group of windowEdgeSource
        {"source", "/LAST", "end", "/INIGR=other"},   // ... and of blockEdgeSource
        {"source", "/LAST", "end"},
        {"source", "lf\ninside", "hit", "/BEF"},
    };
    return runs;
}
