#include "files/failure_reason.h"
#include "foundation/error_numbers.h"
#include "foundation/line_file.h"
#include "foundation/run_end.h"
#include "platform/platform_system.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// The line for number after the failing operation fail, made on a LineFile of the scratch
// directory dir.
struct NotedCase {
    const char *name;
    std::function<void(LineFile &, const ScratchDir &)> fail;
    int number;
    std::string line; // "<dir>" stands for the directory
};

std::string withDirectory(std::string line, const ScratchDir &dir) {
    for (std::size_t at; (at = line.find("<dir>")) != std::string::npos;)
        line.replace(at, 5, dir.path);
    return line;
}

// Each failing line-file operation notes its file, or the console stream it stands for, with
// its number; the misuse numbers, which no program run can show, get their words too.
TEST(FailureReason, FailedOperationNamesItsFile) {
    const NotedCase cases[] = {
        {"missing file",
         [](LineFile &f, const ScratchDir &dir) {
             assignName(f, dir.at("gone.ini"));
             openForReading(f);
         },
         errorNumber::fileNotFound, "splicer: <dir>/gone.ini: not found (2)"},
        {"open of an unassigned file", [](LineFile &f, const ScratchDir &) { openForReading(f); },
         errorNumber::fileNotAssigned, "splicer: no file name assigned (102)"},
        {"close of a closed file",
         [](LineFile &f, const ScratchDir &) {
             assignName(f, "a.ini");
             close(f);
         },
         errorNumber::fileNotOpen, "splicer: a.ini: not open (103)"},
        {"read of standard input before it is open",
         [](LineFile &f, const ScratchDir &) {
             assignName(f, "");
             readLine(f);
         },
         errorNumber::notOpenForReading, "splicer: standard input: not open for reading (104)"},
        {"write to a file that is reading",
         [](LineFile &f, const ScratchDir &dir) {
             dir.write("a.ini", "a=1");
             assignName(f, dir.at("a.ini"));
             openForReading(f);
             writeText(f, "x");
         },
         errorNumber::notOpenForWriting, "splicer: <dir>/a.ini: not open for writing (105)"},
        {"a stop with another number names no file",
         [](LineFile &f, const ScratchDir &dir) {
             assignName(f, dir.at("gone.ini"));
             openForReading(f);
         },
         errorNumber::outOfStringMemory, "splicer: out of memory (203)"},
    };
    for (const NotedCase &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        forgetFailure();
        LineFile f;
        c.fail(f, dir);
        EXPECT_EQ(failureLine("splicer", c.number), withDirectory(c.line, dir));
        ioResult = 0;
    }
}

// The platform may say more than its number: its words then stand for the file and the
// number's words, for the failure it gave them with, once.
TEST(FailureReason, PlatformWordsStandForTheFileAndTheNumbersWords) {
    const std::string held = "~~splc~~.tmp in /srv/app is held by another run";
    struct WordsCase {
        const char *name;
        std::function<void()> platformFails; // what the platform side did before the note
        std::string line;
    };
    const WordsCase cases[] = {
        {"words with the failure's number",
         [&] { platform::os::setLastErrorReason(errorNumber::sharingViolation, held); },
         "splicer: " + held + " (32)"},
        {"a later failure without words",
         [&] {
             platform::os::setLastErrorReason(errorNumber::sharingViolation, held);
             platform::os::setLastError(errorNumber::accessDenied);
         },
         "splicer: app.ini: permission denied (5)"},
        {"words are taken once",
         [&] {
             platform::os::setLastErrorReason(errorNumber::sharingViolation, held);
             LineFile other;
             assignName(other, "other.ini");
             noteSystemFailureOf(other, false);
             platform::os::setLastError(errorNumber::sharingViolation);
         },
         "splicer: app.ini: in use (32)"},
    };
    for (const WordsCase &c : cases) {
        SCOPED_TRACE(c.name);
        forgetFailure();
        c.platformFails();
        LineFile f;
        assignName(f, "app.ini");
        noteSystemFailureOf(f, false);
        EXPECT_EQ(failureLine("splicer", static_cast<int>(platform::lastError())), c.line);
        platform::forgetLastErrorReason();
        ioResult = 0;
    }
}

} // namespace
