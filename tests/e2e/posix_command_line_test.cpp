// Command lines that a POSIX user types with another meaning than Windows gives them: absolute
// paths, which begin with "/"; the help forms -h, -?, --help and --version; arguments as the
// shell passes them, a double quote in them and an empty one. The POSIX build takes a path as a
// path, each argument whole, answers help with the usage text and --version with the version
// line, and refuses an empty argument (most likely an unset variable) with the usage text on
// standard error and exit code 1, touching no file; the Windows build,
// run under the launcher, keeps the Windows results (a "/" begins a switch, -h is text, quotes
// group, and the launcher passes an empty argument as "", which the splitting skips).
#include "harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace {

const std::string fixture = crlf("[Main]¶Exec-hook=1¶Path=/usr/bin/tool¶Mode=1¶");
const std::string textFile = crlf("p=1¶");
// The fixture after a removal of the lines that hold "Mode".
const std::string withoutMode = crlf("[Main]¶Exec-hook=1¶Path=/usr/bin/tool¶");

// What one run gives: standard output and exit code, app.ini and the directory afterwards.
struct Outcome {
    std::string output = "";              // ignored when error is not 0
    int error = 0;                        // the report's number, 0 for a normal end
    std::string file = fixture;           // app.ini afterwards
    std::vector<std::string> others = {}; // further files afterwards, besides t.txt
    std::string other = "";               // the bytes of the first of them
    std::string refusal = ""; // POSIX: the usage text on standard error, with exit code 1
};

struct CommandLineCase {
    std::string name;
    std::vector<std::string> arguments; // "<dir>" stands for the run's directory
    Outcome posix;
    std::optional<Outcome> windows; // unset: the launcher would not pass the line unchanged
};

Outcome prints(const std::string &output) {
    return Outcome{.output = output};
}

Outcome report(int number) {
    return Outcome{.error = number};
}

// A command line that cannot run (POSIX).
Outcome refuses(const std::string &usageText) {
    return Outcome{.refusal = usageText};
}

void checkCase(const Program &program, const CommandLineCase &c) {
    SCOPED_TRACE(c.name + ": " + ::testing::PrintToString(c.arguments));
    const std::optional<Outcome> &expected = program.emulated() ? c.windows : c.posix;
    if (!expected)
        return;
    ScratchDir dir;
    dir.write("app.ini", fixture);
    dir.write("t.txt", textFile);
    std::vector<std::string> arguments = c.arguments;
    for (std::string &argument : arguments)
        for (std::size_t at; (at = argument.find("<dir>")) != std::string::npos;)
            argument.replace(at, 5, dir.path);

    RunResult run = runIn(dir.path, program, arguments);
    if (expected->error == 0)
        EXPECT_EQ(run.output, expected->output);
    else
        EXPECT_TRUE(isRuntimeErrorReport(run.output, expected->error)) << run.output;
    int exitCode = expected->refusal.empty() ? expected->error : errorNumber::unusableCommandLine;
    EXPECT_EQ(run.exitCode, exitCode);
    if (!program.emulated() && expected->error == 0) {
        EXPECT_EQ(run.errors, expected->refusal);
    }
    EXPECT_EQ(dir.read("app.ini"), expected->file);
    EXPECT_EQ(dir.read("t.txt"), textFile);
    std::vector<std::string> names = {"app.ini", "t.txt"};
    names.insert(names.end(), expected->others.begin(), expected->others.end());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(dir.names(), names);
    if (!expected->others.empty()) {
        EXPECT_EQ(dir.read(expected->others[0]), expected->other);
    }
}

// The help forms, --version and the empty argument, each in every place of a command line that
// would otherwise edit app.ini or print a value. On Windows each is an ordinary argument (a file
// name, a search string, a TEXT), and an empty one is no argument at all.
struct HelpPlace {
    std::vector<std::string> arguments; // "?" stands for the help form
    std::optional<Outcome> (*windows)(const std::string &form);
};

std::vector<CommandLineCase> helpCases(const std::string &usageText, const std::string &program,
                                       const std::vector<HelpPlace> &places) {
    const std::pair<std::string, Outcome> forms[] = {
        {"-h", prints(usageText)},
        {"-?", prints(usageText)},
        {"--help", prints(usageText)},
        {"--version", prints(printedLine(program + " " + PROJECT_VERSION_TEXT))},
        {"", refuses(usageText)},
    };
    std::vector<CommandLineCase> cases;
    for (const auto &[form, posix] : forms) {
        for (const HelpPlace &place : places) {
            std::vector<std::string> arguments = place.arguments;
            for (std::string &argument : arguments)
                if (argument == "?")
                    argument = form;
            cases.push_back({form.empty() ? "empty argument" : "help " + form, arguments, posix,
                             place.windows(form)});
        }
    }
    return cases;
}

// A help form typed where the file name goes names a file that does not exist on Windows; "?" is
// no character of a Windows file name, so what "-?" gives is the system's to say. An empty
// argument there is dropped, and the run is the one that the other arguments ask for.
std::optional<Outcome> missingFileOr(const std::string &form, const Outcome &withoutIt) {
    if (form.empty())
        return withoutIt;
    return form == "-?" ? std::nullopt : std::optional<Outcome>(report(errorNumber::fileNotFound));
}

TEST(PosixCommandLine, SplicerTakesAbsolutePathsAsArgumentsAndAnswersHelp) {
    const std::string edited = crlf("[Main]¶Exec-hook=1¶Path=/usr/bin/tool¶Mode=1¶Debug=1¶");
    std::vector<CommandLineCase> cases = {
        {"absolute File",
         {"<dir>/app.ini", "Mode", "Debug=1"},
         {.file = edited},
         prints(splicerUsage)},
        {"absolute File and /NEW= with an absolute path",
         {"<dir>/app.ini", "Mode", "/NEW=<dir>/out.ini"},
         {.others = {"out.ini"}, .other = withoutMode},
         prints(splicerUsage)},
        {"absolute \"@\" file",
         {"app.ini", "Mode", "@<dir>/t.txt"},
         {.file = crlf("[Main]¶Exec-hook=1¶Path=/usr/bin/tool¶Mode=1¶p=1¶")},
         Outcome{.file = crlf("[Main]¶Exec-hook=1¶Path=/usr/bin/tool¶Mode=1¶p=1¶")}},
        {"search string and TEXT that are paths",
         {"app.ini", "/usr/bin", "/usr/local/bin", "/NOLIN", "/REPL"},
         {.file = crlf("[Main]¶Exec-hook=1¶Path=/usr/local/bin/tool¶Mode=1¶")},
         prints(splicerUsage)},
        {"/NEW= with a relative path is a switch",
         {"app.ini", "Mode", "/NEW=./out.ini"},
         {.others = {"out.ini"}, .other = withoutMode},
         std::nullopt},
        {"/INIGR= with a slash in its value is a switch",
         {"app.ini", "Mode", "/INIGR=a/b"},
         {},
         Outcome{}},
        {"mistyped /REPLACE",
         {"app.ini", "Mode", "x", "/REPLACE"},
         refuses(splicerUsage),
         prints(splicerUsage)},
        {"mistyped /NEWS",
         {"app.ini", "Mode", "/NEWS"},
         refuses(splicerUsage),
         prints(splicerUsage)},
        {"mistyped /x", {"/x", "app.ini", "Mode"}, refuses(splicerUsage), prints(splicerUsage)},
        {"/app.ini is a switch", {"/app.ini", "Mode"}, refuses(splicerUsage), prints(splicerUsage)},
        // The launcher escapes double quotes with backslashes, so the Windows rows of typed
        // quotes are in WindowsCommandLine.SplitAsTyped.
        {"a double quote in TEXT is kept",
         {"app.ini", "/LAST", "Title=\"My App\""},
         {.file = fixture + crlf("Title=\"My App\"¶")},
         std::nullopt},
        {"a double quote in the search string is searched for",
         {"app.ini", "\"Mode\""},
         {},
         std::nullopt},
        {"//app.ini is the file app.ini in the root",
         {"//app.ini", "Mode", "/NEW=out.ini"},
         report(errorNumber::fileNotFound),
         prints(splicerUsage)},
    };
    std::vector<CommandLineCase> help = helpCases(
        splicerUsage, "splicer",
        {
            {{"?", "app.ini", "Mode"},
             [](const std::string &form) {
                 return missingFileOr(form, Outcome{.file = withoutMode});
             }},
            {{"app.ini", "?"},
             [](const std::string &form) {
                 if (form.empty())
                     return std::optional<Outcome>(prints(splicerUsage));
                 // Without TEXT every line holding the search string goes.
                 return std::optional<Outcome>(Outcome{
                     .file = form == "-h" ? crlf("[Main]¶Path=/usr/bin/tool¶Mode=1¶") : fixture});
             }},
            {{"app.ini", "?", "Mode"},
             [](const std::string &form) {
                 if (form.empty()) // the TEXT becomes the search string: its lines go
                     return std::optional<Outcome>(Outcome{.file = withoutMode});
                 return std::optional<Outcome>(Outcome{
                     .file = form == "-h" ? crlf("[Main]¶Exec-hook=1¶Mode¶Path=/usr/bin/tool¶"
                                                 "Mode=1¶")
                                          : fixture});
             }},
            {{"app.ini", "Mode", "?"},
             [](const std::string &form) {
                 if (form.empty())
                     return std::optional<Outcome>(Outcome{.file = withoutMode});
                 return std::optional<Outcome>(Outcome{
                     .file = crlf("[Main]¶Exec-hook=1¶Path=/usr/bin/tool¶Mode=1¶" + form + "¶")});
             }},
            {{"app.ini", "Mode", "/REPL", "?"},
             [](const std::string &form) {
                 // An empty TEXT is no TEXT: the found lines go instead of being replaced.
                 return std::optional<Outcome>(
                     Outcome{.file = crlf("[Main]¶Exec-hook=1¶Path=/usr/bin/tool¶" +
                                          (form.empty() ? "" : form + "¶"))});
             }},
            {{"app.ini", "Mode", "x", "?"},
             [](const std::string &form) {
                 if (form.empty())
                     return std::optional<Outcome>(
                         Outcome{.file = crlf("[Main]¶Exec-hook=1¶Path=/usr/bin/tool¶Mode=1¶x¶")});
                 return std::optional<Outcome>(prints(splicerUsage));
             }},
            {{"app.ini", "/LAST", "?"},
             [](const std::string &form) {
                 // /LAST without TEXT removes nothing.
                 return std::optional<Outcome>(
                     Outcome{.file = form.empty() ? fixture : fixture + crlf(form + "¶")});
             }},
        });
    cases.insert(cases.end(), help.begin(), help.end());
    for (const CommandLineCase &c : cases)
        checkCase(splicerProgram(), c);
}

TEST(PosixCommandLine, ValpickTakesAbsolutePathsAsArgumentsAndAnswersHelp) {
    std::vector<CommandLineCase> cases = {
        {"absolute File",
         {"<dir>/app.ini", "Main", "Mode"},
         prints(printedLine("1")),
         prints(valpickUsage)},
        {"absolute File with TEXT words",
         {"<dir>/app.ini", "Main", "Mode", "Mode", "is", "#"},
         prints(printedLine("Mode is 1")),
         report(errorNumber::fileNotFound)}, // the group is taken for the file name
        {"a TEXT word that is a path",
         {"app.ini", "Main", "Path", "ln -s #", "/usr/local/bin/tool"},
         prints(printedLine("ln -s /usr/bin/tool /usr/local/bin/tool")),
         prints(printedLine("ln -s /usr/bin/tool"))},
        {"/DEF= with a path value is a switch",
         {"app.ini", "Main", "Missing", "/DEF=/srv/none"},
         prints(printedLine("/SRV/NONE")),
         prints(printedLine("/SRV/NONE"))},
        {"mistyped switches are ignored",
         {"app.ini", "/FULLX", "Main", "/x", "Mode", "/DEF"},
         prints(printedLine("1")),
         prints(printedLine("1"))},
        {"/app.ini is a switch",
         {"/app.ini", "Main", "Mode"},
         refuses(valpickUsage),
         prints(valpickUsage)},
        {"a double quote in a TEXT word is kept",
         {"app.ini", "Main", "Mode", "say \"#\""},
         prints(printedLine("say \"1\"")),
         std::nullopt},
        {"//app.ini is the file app.ini in the root",
         {"//app.ini", "Main", "Mode"},
         report(errorNumber::fileNotFound),
         prints(valpickUsage)},
    };
    std::vector<CommandLineCase> help = helpCases(
        valpickUsage, "valpick",
        {
            {{"?", "app.ini", "Main", "Mode"},
             [](const std::string &form) { return missingFileOr(form, prints(printedLine("1"))); }},
            {{"app.ini", "?", "Mode"},
             [](const std::string &form) {
                 return std::optional<Outcome>(
                     prints(form.empty() ? valpickUsage : printedLine("")));
             }},
            {{"app.ini", "Main", "?"},
             [](const std::string &form) {
                 return std::optional<Outcome>(
                     prints(form.empty() ? valpickUsage : printedLine("")));
             }},
            {{"app.ini", "Main", "Mode", "?"},
             [](const std::string &form) {
                 return std::optional<Outcome>(prints(printedLine(form + "1")));
             }},
        });
    cases.insert(cases.end(), help.begin(), help.end());
    for (const CommandLineCase &c : cases)
        checkCase(valpickProgram(), c);
}

} // namespace
