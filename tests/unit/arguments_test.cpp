/*
 * Checks how a command line is split into arguments after the program name, how quotes, blanks,
 * control bytes and a zero byte shape them, which request a list of arguments makes, and how ASCII
 * upper-casing folds bytes. argumentsOf builds its list through argumentCountIn and argumentIn, so
 * each split case tests both calls at once.
 */
#include "foundation/arguments.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Collects arguments 1 through the count in order; the cases expect the program name to be left
// out of this list.
std::vector<std::string> argumentsOf(const std::string &commandLine) {
    std::vector<std::string> result;
    int count = argumentCountIn(commandLine);
    for (int i = 1; i <= count; ++i)
        result.push_back(argumentIn(commandLine, i));
    return result;
}

// One split case: afterProgram is the text after the program name, and arguments is the list
// expected from it.
struct SplitCase {
    const char *name;
    std::string afterProgram;
    std::vector<std::string> arguments;
};

TEST(Arguments, SplitsCommandLines) {
    const SplitCase cases[] = {
        {"nothing", "", {}},
        {"several blanks and tabs", "a   \t b", {"a", "b"}},
        {"quoted path", R"("C:\My Files\a.ini" x)", {R"(C:\My Files\a.ini)", "x"}},
        {"empty pair first", R"("" a)", {"a"}},
        {"empty pair last", R"(a "")", {"a"}},
        {"two empty pairs", R"("" "")", {}},
        {"touching empty pair", R"(a""b)", {"ab"}},
        {"doubled quotes close and reopen", R"("ab""cd")", {"abcd"}},
        {"quoted then plain", R"("a b"c)", {"a bc"}},
        {"plain quoted plain", R"(ab"c d"e)", {"abc de"}},
        {"quote never closed", R"(a "b c)", {"a", "b c"}},
        {"single quote last", R"(a ")", {"a"}},
        {"switch with quoted value", R"(/x="1 2")", {"/x=1 2"}},
        {"byte above 127", "\xE4x y", {"\xE4x", "y"}},
        {"tab inside quotes", "\"a\tb\"", {"a\tb"}},
        {"control bytes separate",
         "a\x01"
         "b\rc\nd",
         {"a", "b", "c", "d"}},
        {"backslash is ordinary", R"(a\"b c")", {R"(a\b c)"}},
        {"zero byte ends the line", std::string("a b\0c", 5), {"a", "b"}},
        {"long argument kept whole", std::string(300, 'x'), {std::string(300, 'x')}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a program name in front, so afterProgram is split as the tail of a whole
        // command line.
        std::string line = "prog " + c.afterProgram;
        EXPECT_EQ(argumentsOf(line), c.arguments);
        int count = static_cast<int>(c.arguments.size());
        // Asking past the last argument or for a negative number gives an empty string; with no
        // arguments, count + 1 is 1, the first one.
        EXPECT_EQ(argumentIn(line, count + 1), "");
        EXPECT_EQ(argumentIn(line, -1), "");
    }
}

// A quoted program name with a blank inside is skipped as one piece, so "a" is the only argument;
// an empty line yields none.
TEST(Arguments, SkipsQuotedProgramNameWhole) {
    EXPECT_EQ(argumentsOf(R"("C:\Program Files\prog.exe" a)"), std::vector<std::string>{"a"});
    EXPECT_EQ(argumentsOf(""), std::vector<std::string>{});
}

// splitArgument skips leading blanks and returns the index just past the argument: in "  ab cd"
// from 0, "ab" fills indexes 2 and 3, so next is 4, the blank before "cd"; from the end it gives
// an empty argument.
TEST(Arguments, SplitReturnsPositionAfterArgument) {
    SplitResult first = splitArgument("  ab cd", 0);
    EXPECT_EQ(first.argument, "ab");
    EXPECT_EQ(first.next, 4u);
    SplitResult second = splitArgument("  ab cd", first.next);
    EXPECT_EQ(second.argument, "cd");
    EXPECT_EQ(splitArgument("  ab cd", second.next).argument, "");
}

// POSIX: the first argument that asks for something besides a run decides. (The unit tests are
// built for POSIX only; on Windows every command line is a run.)
TEST(Arguments, FirstHelpVersionOrEmptyArgumentDecidesTheRequest) {
    using enum CommandLineRequest;
    struct RequestCase {
        const char *name;
        std::vector<std::string> arguments;
        CommandLineRequest expected;
    };
    // Each list is scanned in order and the first empty, help or version argument wins; near
    // forms, a quoted pair as text and a lone blank leave the request at run.
    const RequestCase cases[] = {
        {"no arguments", {}, run},
        {"ordinary arguments", {"a.ini", "s", "t"}, run},
        {"empty argument first", {"", "a.ini", "s"}, unusable},
        {"empty argument in the middle", {"a.ini", "", "s"}, unusable},
        {"empty argument last", {"a.ini", "s", ""}, unusable},
        {"-h", {"a.ini", "-h"}, help},
        {"-?", {"-?", "a.ini"}, help},
        {"--help", {"a.ini", "s", "--help"}, help},
        {"--version", {"a.ini", "--version", "s"}, version},
        {"help before --version", {"-h", "--version"}, help},
        {"empty argument before help", {"", "-h"}, unusable},
        {"help before an empty argument", {"--help", ""}, help},
        {"--version before an empty argument", {"--version", ""}, version},
        {"near forms are ordinary",
         {"-H", "-help", "--HELP", "--versions", "-v", "-V", "--Version", "\"\"", " "},
         run},
    };
    for (const auto &c : cases)
        EXPECT_EQ(commandLineRequest(c.arguments), c.expected) << c.name;
}

TEST(Arguments, ToUpperAsciiFoldsOnlyAsciiLetters) {
    // The bytes ` and { lie just outside a to z, @ and [ just outside A to Z, and 0xE4 is above
    // 127, so none of them may change.
    EXPECT_EQ(toUpperAscii("abz AZ09 [x]"), "ABZ AZ09 [X]");
    EXPECT_EQ(toUpperAscii("\xE4`{@"), "\xE4`{@");
    EXPECT_EQ(toUpperAscii(""), "");
    // A zero byte is folded past like any other byte, not taken as the end of the text.
    EXPECT_EQ(toUpperAscii(std::string("a\0b", 3)), std::string("A\0B", 3));
}

// Folding works on several bytes at a time: every byte value, at every place of the whole words
// and of the tail, is folded on its own, whatever stands beside it.
TEST(Arguments, ToUpperAsciiFoldsEveryByteValueAtEveryPosition) {
    for (int value = 0; value < 256; ++value) {
        char byte = static_cast<char>(value);
        // Only a to z change, each by 32: 'a' (97) becomes 'A' (65); every other value stays as it
        // is.
        char expected = value >= 'a' && value <= 'z' ? static_cast<char>(value - 32) : byte;
        for (std::size_t position = 0; position < 19; ++position) {
            // The neighbour 'a' folds too, 'Z' is already upper and 0xFF must stay, so a fold that
            // spills into a neighbouring byte shows as a mismatch.
            for (char neighbour : {'a', 'Z', '\xFF'}) {
                std::string text(19, neighbour);
                text[position] = byte;
                std::string folded;
                toUpperAsciiInto(text, folded);
                std::string wanted(19, neighbour == 'a' ? 'A' : neighbour);
                wanted[position] = expected;
                ASSERT_EQ(folded, wanted) << "byte " << value << " at " << position;
            }
        }
    }
}

} // namespace
