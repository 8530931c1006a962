/*
 * Checks how sortSplicerArguments turns a command line into SplicerOptions and sets its usable
 * flag to tell whether the line can be acted on. Tables of cases pass through expectSorted, which
 * compares whole option sets with the options' equality and, on a mismatch, prints every field
 * through PrintTo. Each expected value names only the fields that differ from the defaults, using
 * designated initializers, so the cases rest on SplicerOptions' default member values. Other tests
 * only check the usable flag: for refused lines, for path and help forms on POSIX, and for a
 * switch value that is too long.
 */
#include "splicer/options.h"

#include "foundation/arguments.h"

#include <gtest/gtest.h>

#include <ostream>

// Options as a failed comparison shows them: every field by its name.
void PrintTo(const SplicerOptions &o, std::ostream *out) {
    // Indexed by the integer value of o.position, so the order of these names must follow the
    // order of PositionMode's enumerators.
    const char *const positions[] = {"searchHit", "firstLine", "lastLine"};
    // PrintToString quotes a string and escapes its unprintable bytes, so an empty path or a CR
    // shows up plainly in a failure message.
    auto text = [](const std::string &s) { return ::testing::PrintToString(s); };
    *out << "{sourcePath " << text(o.sourcePath) << ", editedPath " << text(o.editedPath)
         << ", searchString " << text(o.searchString) << ", text " << text(o.text)
         << ", textFromFile " << o.textFromFile << ", outputPath " << text(o.outputPath)
         << ", groupHeader " << text(o.groupHeader) << ", position "
         << positions[static_cast<int>(o.position)] << ", replace " << o.replace
         << ", caseSensitive " << o.caseSensitive << ", onlyOnce " << o.onlyOnce
         << ", characterMode " << o.characterMode << ", insertBefore " << o.insertBefore
         << ", groupGiven " << o.groupGiven << ", newFileGiven " << o.newFileGiven << "}";
}

namespace {

// A command line and the options that sorting it gives: the case names the fields that differ
// from the defaults (the paths of the pass's files are completed later, outputPath only by /NEW=).
struct OptionsCase {
    const char *name;
    std::vector<std::string> arguments;
    SplicerOptions expected;
};

// Short aliases for the positions keep the case tables narrow.
constexpr auto first = PositionMode::firstLine;
constexpr auto last = PositionMode::lastLine;

// Sorts the case's arguments and compares the options with the expected ones.
void expectSorted(const OptionsCase &c) {
    // The trace adds the case's name to every failure below, including a failed comparison of the
    // options.
    SCOPED_TRACE(c.name);
    // Starts false, so a case fails if sorting never reports the line as usable.
    bool usable = false;
    SplicerOptions o = sortSplicerArguments(c.arguments, usable);
    // An ASSERT in a helper returns only from the helper: options from a refused line are not
    // compared, and the caller's loop goes on with the next case.
    ASSERT_TRUE(usable);
    EXPECT_EQ(o, c.expected);
}

TEST(SplicerOptions, SortsUsableCommandLines) {
    // The cases show these rules. A search string is upper-cased unless /C is given. With no TEXT,
    // the edit removes (replace is true). /FIRST and /LAST set onlyOnce, and the later one wins.
    // Switch names match in any case, and /REPL toggles, so "/repl" then "/REPL" leaves replace
    // false. A group is upper-cased and gets a bracket on each side it lacks, so "boot]" becomes
    // "[BOOT]]". "@" moves the rest of the argument into text and sets textFromFile.
    const OptionsCase cases[] = {
        {"remove every hit",
         {"app.ini", "Path"},
         {.sourcePath = "app.ini", .searchString = "PATH", .replace = true}},
        {"insert after hits",
         {"app.ini", "path", "Backup=1"},
         {.sourcePath = "app.ini", .searchString = "PATH", .text = "Backup=1"}},
        {"case sensitive keeps case",
         {"app.ini", "Path", "x", "/C"},
         {.sourcePath = "app.ini", .searchString = "Path", .text = "x", .caseSensitive = true}},
        {"last without text removes nothing",
         {"app.ini", "/LAST"},
         {.sourcePath = "app.ini", .position = last, .replace = true, .onlyOnce = true}},
        {"first without text",
         {"app.ini", "/FIRST"},
         {.sourcePath = "app.ini", .position = first, .replace = true, .onlyOnce = true}},
        {"first sets once and before",
         {"app.ini", "/FIRST", "/REPL", "/BEF", "x=1"},
         {.sourcePath = "app.ini",
          .text = "x=1",
          .position = first,
          .onlyOnce = true,
          .insertBefore = true}},
        {"first in a group inserts after header",
         {"app.ini", "/FIRST", "/REPL", "/BEF", "x=1", "/INIGR=A"},
         {.sourcePath = "app.ini",
          .text = "x=1",
          .groupHeader = "[A]",
          .position = first,
          .onlyOnce = true,
          .groupGiven = true}},
        {"last in a group inserts before the next header",
         {"app.ini", "/LAST", "z", "/INIGR=a"},
         {.sourcePath = "app.ini",
          .text = "z",
          .groupHeader = "[A]",
          .position = last,
          .onlyOnce = true,
          .insertBefore = true,
          .groupGiven = true}},
        {"first then last",
         {"a", "/FIRST", "/LAST", "t"},
         {.sourcePath = "a",
          .text = "t",
          .position = last,
          .onlyOnce = true,
          .insertBefore = true}},
        {"last then first",
         {"a", "/LAST", "/FIRST", "t"},
         {.sourcePath = "a",
          .text = "t",
          .position = first,
          .onlyOnce = true,
          .insertBefore = true}},
        {"lower-case switch, toggled twice",
         {"a", "/repl", "s", "t", "/REPL"},
         {.sourcePath = "a", .searchString = "S", .text = "t"}},
        {"replace clears before",
         {"a", "s", "t", "/REPL", "/BEF"},
         {.sourcePath = "a", .searchString = "S", .text = "t", .replace = true}},
        {"switches anywhere",
         {"/NOLIN", "a", "/ONCE", "s", "/BEF", "t"},
         {.sourcePath = "a",
          .searchString = "S",
          .text = "t",
          .onlyOnce = true,
          .characterMode = true,
          .insertBefore = true}},
        {"new file keeps its typed case",
         {"a", "s", "/new=out.ini"},
         {.sourcePath = "a",
          .searchString = "S",
          .outputPath = "out.ini",
          .replace = true,
          .newFileGiven = true}},
        {"empty new file is standard output",
         {"a", "s", "/NEW="},
         {.sourcePath = "a", .searchString = "S", .replace = true, .newFileGiven = true}},
        {"later new replaces earlier",
         {"a", "s", "/NEW=x", "/NEW=y"},
         {.sourcePath = "a",
          .searchString = "S",
          .outputPath = "y",
          .replace = true,
          .newFileGiven = true}},
        {"group gets brackets",
         {"a", "s", "/INIGR=boot"},
         {.sourcePath = "a",
          .searchString = "S",
          .groupHeader = "[BOOT]",
          .replace = true,
          .groupGiven = true}},
        {"bracketed group kept",
         {"a", "s", "/INIGR=[Boot]"},
         {.sourcePath = "a",
          .searchString = "S",
          .groupHeader = "[BOOT]",
          .replace = true,
          .groupGiven = true}},
        {"open bracket gets no closing one",
         {"a", "s", "/INIGR=[boot"},
         {.sourcePath = "a",
          .searchString = "S",
          .groupHeader = "[BOOT",
          .replace = true,
          .groupGiven = true}},
        {"closing bracket only",
         {"a", "s", "/INIGR=boot]"},
         {.sourcePath = "a",
          .searchString = "S",
          .groupHeader = "[BOOT]]",
          .replace = true,
          .groupGiven = true}},
        {"empty group is the group []",
         {"a", "s", "/INIGR="},
         {.sourcePath = "a",
          .searchString = "S",
          .groupHeader = "[]",
          .replace = true,
          .groupGiven = true}},
        {"text from a file",
         {"a", "s", "@List.txt"},
         {.sourcePath = "a", .searchString = "S", .text = "List.txt", .textFromFile = true}},
        {"text from standard input",
         {"a", "s", "@"},
         {.sourcePath = "a", .searchString = "S", .textFromFile = true}},
    };
    // Each case goes through expectSorted, so a refused line ends only its own case.
    for (const auto &c : cases)
        expectSorted(c);
}

TEST(SplicerOptions, RefusesUnusableCommandLines) {
    // Refused lines: no arguments; a source path alone; one positional too many, counted after
    // /FIRST as well; a switch name that is longer than a known one (/REPLACE, /ONCE2); /NEW
    // without "="; an unknown switch, even before the path; and /LAST with no source path.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"app.ini"},
        {"app.ini", "a", "b", "c"},
        {"app.ini", "/FIRST", "x", "y"},
        {"app.ini", "s", "/REPLACE"},
        {"app.ini", "s", "/NEW"},
        {"app.ini", "s", "/ONCE2"},
        {"/BOGUS", "app.ini", "s"},
        {"/LAST"},
    };
    for (const auto &arguments : cases) {
        // Starts true, so the sorter itself must clear the flag; there is no case name, so the
        // failure prints the arguments.
        bool usable = true;
        sortSplicerArguments(arguments, usable);
        EXPECT_FALSE(usable) << ::testing::PrintToString(arguments);
    }
}

// POSIX: an argument whose name (up to its first "=") holds a second "/" is a path, so it is
// positional; every switch name, also one whose value is a path, stays a switch.
TEST(SplicerOptions, AbsolutePathsArePositional) {
    // In "/x/y=1" the name up to "=" is "/x/y", which holds a second slash, so the argument is the
    // search string. In "/NEW=/srv/Out.ini" the name is "/NEW", so it stays a switch and its value
    // keeps the path and its case.
    const OptionsCase cases[] = {
        {"absolute file",
         {"/etc/app.ini", "Port"},
         {.sourcePath = "/etc/app.ini", .searchString = "PORT", .replace = true}},
        {"file in the root, written with two slashes",
         {"//app.ini", "Port"},
         {.sourcePath = "//app.ini", .searchString = "PORT", .replace = true}},
        {"absolute text file",
         {"a", "s", "@/srv/t.txt"},
         {.sourcePath = "a", .searchString = "S", .text = "/srv/t.txt", .textFromFile = true}},
        {"paths as search string and TEXT",
         {"a", "/usr/bin", "/usr/local/bin", "/NOLIN", "/REPL"},
         {.sourcePath = "a",
          .searchString = "/USR/BIN",
          .text = "/usr/local/bin",
          .replace = true,
          .characterMode = true}},
        {"a second slash before the first = makes a path",
         {"a", "/x/y=1", "/z/w"},
         {.sourcePath = "a", .searchString = "/X/Y=1", .text = "/z/w"}},
        {"/NEW= with a path value",
         {"/NEW=/srv/Out.ini", "a", "s"},
         {.sourcePath = "a",
          .searchString = "S",
          .outputPath = "/srv/Out.ini",
          .replace = true,
          .newFileGiven = true}},
        {"/INIGR= with a slash in its value",
         {"a", "s", "/INIGR=a/b"},
         {.sourcePath = "a",
          .searchString = "S",
          .groupHeader = "[A/B]",
          .replace = true,
          .groupGiven = true}},
    };
    for (const auto &c : cases)
        expectSorted(c);
}

// POSIX: a help form, --version or an empty argument anywhere is no usable edit; a switch
// without a second "/" in its name is still a switch, and a mistyped one still gives the usage
// text.
TEST(SplicerOptions, HelpFormsAndMistypedSwitchesAreNotUsable) {
    // "/app.ini" and "/a=b/c" have no second slash before any "=", so they are read as switches.
    // Being unknown, they make the line unusable.
    std::vector<std::vector<std::string>> cases = {
        {"/app.ini", "s"}, {"a", "s", "/REPLACE"}, {"a", "s", "/NEWS"},
        {"a", "s", "/x"},  {"a", "s", "/a=b/c"},
    };
    // Each form is put first, as the only argument after the path, after the search string, and
    // after other switches: where it stands must not matter, and the empty argument counts too.
    for (const std::string form : {"-h", "-?", "--help", "--version", ""}) {
        cases.push_back({form, "a", "s"});
        cases.push_back({"a", form});
        cases.push_back({"a", "s", form});
        cases.push_back({"a", "/LAST", "t", "/REPL", form});
    }
    for (const auto &arguments : cases) {
        bool usable = true;
        sortSplicerArguments(arguments, usable);
        EXPECT_FALSE(usable) << ::testing::PrintToString(arguments);
    }
    // Only the exact forms ask for help: these are search strings.
    for (const std::string search : {"-H", "-help", "--HELP", "-hh"}) {
        bool usable = false;
        // Only a and the search are given, so no text makes this a removal. The search string
        // comes back upper-cased, for example "-help" as "-HELP".
        SplicerOptions o = sortSplicerArguments({"a", search}, usable);
        EXPECT_TRUE(usable) << search;
        EXPECT_EQ(o.searchString, toUpperAscii(search));
    }
}

TEST(SplicerOptions, SwitchValuesHoldAtMost999Characters) {
    bool usable = false;
    // 1200 bytes of value are cut to 999, then upper-cased and bracketed, which gives 1001
    // characters. The usable flag is not checked here.
    SplicerOptions o = sortSplicerArguments({"a", "s", "/INIGR=" + std::string(1200, 'g')}, usable);
    EXPECT_EQ(o.groupHeader, "[" + std::string(999, 'G') + "]");
}

} // namespace
