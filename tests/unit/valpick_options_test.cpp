/*
 * Checks how sortValpickArguments sorts a command line into ValpickOptions, with no file touched.
 * Most tests run a table of named cases and compare every expected field, naming the failing case
 * through SCOPED_TRACE. Other tests cover command lines with fewer than three positional
 * arguments, POSIX paths taken as positional arguments, help and version requests, and the
 * 999-character cap on the default.
 */
#include "valpick/options.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

// The fields of ValpickOptions that sorting the arguments fills; a case names those that differ
// from the defaults.
struct Expected {
    // Every field starts empty or false, so a case names only the fields that differ. Designated
    // initializers must follow this declaration order, or the case will not compile.
    std::string fileName{};
    std::string group{};
    std::string valueName{};
    std::string text{};
    std::string value{}; // the /DEF= value
    bool full = false;
    bool wholeLine = false;
};

// name is passed to SCOPED_TRACE, so a failed expectation reports which case it belongs to.
struct OptionsCase {
    const char *name;
    std::vector<std::string> arguments;
    Expected expected;
};

TEST(ValpickOptions, SortsUsableCommandLines) {
    // The bracket cases show that only a leading "[" stops the wrapping. "[Boot" stays "[BOOT",
    // while "Boot]" becomes "[BOOT]]".
    const OptionsCase cases[] = {
        {"plain lookup",
         {"app.ini", "Boot", "Path"},
         {.fileName = "app.ini", .group = "[BOOT]", .valueName = "PATH"}},
        {"file name keeps its case",
         {"C:\\Data\\My.Ini", "boot", "path"},
         {.fileName = "C:\\Data\\My.Ini", .group = "[BOOT]", .valueName = "PATH"}},
        {"bracketed group kept",
         {"a", "[Boot]", "p"},
         {.fileName = "a", .group = "[BOOT]", .valueName = "P"}},
        {"open bracket gets no closing one",
         {"a", "[Boot", "p"},
         {.fileName = "a", .group = "[BOOT", .valueName = "P"}},
        {"closing bracket only",
         {"a", "Boot]", "p"},
         {.fileName = "a", .group = "[BOOT]]", .valueName = "P"}},
        {"default upper-cased",
         {"a", "g", "p", "/def=n/a"},
         {.fileName = "a", .group = "[G]", .valueName = "P", .value = "N/A"}},
        {"later default replaces earlier",
         {"a", "g", "p", "/DEF=Off", "/DEF=on"},
         {.fileName = "a", .group = "[G]", .valueName = "P", .value = "ON"}},
        {"empty default",
         {"a", "g", "p", "/DEF=x", "/DEF="},
         {.fileName = "a", .group = "[G]", .valueName = "P"}},
        {"unknown switches ignored",
         {"a", "g", "p", "/DEFAULT=x", "/FULL=1", "/FUL", "/?"},
         {.fileName = "a", .group = "[G]", .valueName = "P"}},
        {"line given twice is off",
         {"a", "g", "p", "/LINE", "/line"},
         {.fileName = "a", .group = "[G]", .valueName = "P"}},
        {"full toggled twice, line once",
         {"a", "g", "p", "/full", "/LINE", "/FULL"},
         {.fileName = "a", .group = "[G]", .valueName = "P", .wholeLine = true}},
        {"switches before the file name",
         {"/Full", "/Line", "a", "g", "p"},
         {.fileName = "a", .group = "[G]", .valueName = "P", .full = true, .wholeLine = true}},
        {"text words joined by one blank",
         {"a", "g", "p", "Path", "is", "#"},
         {.fileName = "a", .group = "[G]", .valueName = "P", .text = "Path is #"}},
        {"blanks inside one word kept",
         {"a", "g", "p", "x y", "z"},
         {.fileName = "a", .group = "[G]", .valueName = "P", .text = "x y z"}},
        {"switch between text words leaves no trace",
         {"a", "g", "p", "set", "/LINE", "P=#"},
         {.fileName = "a", .group = "[G]", .valueName = "P", .text = "set P=#", .wholeLine = true}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ValpickOptions o = sortValpickArguments(c.arguments);
        const Expected &e = c.expected;
        // ASSERT leaves the whole test, not just this iteration. Below three positional arguments
        // the group gets no brackets, so the field checks would compare meaningless values.
        ASSERT_GE(o.positionalCount, valpickRequiredPositionals);
        EXPECT_EQ(o.fileName, e.fileName);
        EXPECT_EQ(o.group, e.group);
        EXPECT_EQ(o.valueName, e.valueName);
        EXPECT_EQ(o.text, e.text);
        // A later "/DEF=" replaces an earlier one, so "/DEF=x" followed by "/DEF=" leaves the
        // value empty.
        EXPECT_EQ(o.value, e.value);
        // /FULL and /LINE each flip their flag, so giving one twice leaves it false.
        EXPECT_EQ(o.full, e.full);
        EXPECT_EQ(o.wholeLine, e.wholeLine);
    }
}

TEST(ValpickOptions, FewerThanThreePositionalArgumentsAreNotUsable) {
    // Switches never count as positional arguments. The last line holds five arguments but only
    // two positional ones.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"/FULL", "/LINE", "/DEF=x"},
        {"app.ini"},
        {"app.ini", "/LINE", "Boot", "/DEF=x", "/FULL"},
    };
    for (const auto &arguments : cases) {
        ValpickOptions o = sortValpickArguments(arguments);
        // These cases have no names, so the arguments themselves identify a failure.
        EXPECT_LT(o.positionalCount, valpickRequiredPositionals)
            << ::testing::PrintToString(arguments);
    }
}

// POSIX: an argument whose name (up to its first "=") holds a second "/" is a path, so it is a
// positional argument; every switch stays a switch, an unknown one is still ignored.
TEST(ValpickOptions, AbsolutePathsArePositional) {
    // A single leading "/" still makes a switch. "/app.ini" and "/x" are unknown switches and are
    // ignored. In "/a=b/c" the second "/" comes after "=", so it is a switch too.
    const OptionsCase cases[] = {
        {"absolute file",
         {"/etc/app.ini", "Boot", "Path"},
         {.fileName = "/etc/app.ini", .group = "[BOOT]", .valueName = "PATH"}},
        {"file in the root, written with two slashes",
         {"//app.ini", "g", "p"},
         {.fileName = "//app.ini", .group = "[G]", .valueName = "P"}},
        {"text words that are paths",
         {"a", "g", "p", "ln -s #", "/usr/local/bin/x"},
         {.fileName = "a", .group = "[G]", .valueName = "P", .text = "ln -s # /usr/local/bin/x"}},
        {"default with a path value",
         {"a", "g", "p", "/DEF=/srv/none"},
         {.fileName = "a", .group = "[G]", .valueName = "P", .value = "/SRV/NONE"}},
        {"unknown switches, also /app.ini, ignored",
         {"/app.ini", "a", "/x", "g", "/FULLX", "p", "/a=b/c"},
         {.fileName = "a", .group = "[G]", .valueName = "P"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ValpickOptions o = sortValpickArguments(c.arguments);
        const Expected &e = c.expected;
        ASSERT_GE(o.positionalCount, valpickRequiredPositionals);
        // A path taken as a positional argument must not turn the run into a help, version or
        // unusable request.
        EXPECT_EQ(o.request, CommandLineRequest::run);
        EXPECT_EQ(o.fileName, e.fileName);
        EXPECT_EQ(o.group, e.group);
        EXPECT_EQ(o.valueName, e.valueName);
        EXPECT_EQ(o.text, e.text);
        EXPECT_EQ(o.value, e.value);
    }
}

// POSIX: a help form anywhere asks for the usage text, --version for the version line, and an
// empty argument makes the command line unusable, also after three positional arguments.
TEST(ValpickOptions, HelpFormsAndVersionAreRequestsInsteadOfALookup) {
    // The empty argument is here so that it gets the same four placements as the help and version
    // forms.
    const std::pair<std::string, CommandLineRequest> forms[] = {
        {"-h", CommandLineRequest::help},           {"-?", CommandLineRequest::help},
        {"--help", CommandLineRequest::help},       {"", CommandLineRequest::unusable},
        {"--version", CommandLineRequest::version},
    };
    for (const auto &[form, request] : forms) {
        // The form is tried as the file, the group, the value name, and after a text word. In the
        // middle two lists the form stands in place of the group or the value name.
        const std::vector<std::vector<std::string>> asking = {
            {form, "a", "g", "p"}, {"a", form, "p"}, {"a", "g", form}, {"a", "g", "p", "t", form}};
        for (const auto &arguments : asking)
            EXPECT_EQ(sortValpickArguments(arguments).request, request)
                << ::testing::PrintToString(arguments);
    }
    // Each of these words differs from a real form only in case or spelling. As a fourth
    // positional argument each becomes text, and the request stays run.
    for (const std::string word : {"-H", "-help", "--HELP", "--versions"})
        EXPECT_EQ(sortValpickArguments({"a", "g", "p", word}).request, CommandLineRequest::run)
            << word;
}

TEST(ValpickOptions, DefaultHoldsAtMost999Characters) {
    // 1200 lower-case characters go in, and the stored default keeps only the first 999,
    // upper-cased to 'V'.
    ValpickOptions o = sortValpickArguments({"a", "g", "p", "/DEF=" + std::string(1200, 'v')});
    EXPECT_EQ(o.value, std::string(999, 'V'));
}

} // namespace
