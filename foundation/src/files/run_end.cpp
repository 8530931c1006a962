#include "foundation/run_end.h"

#include "failure_reason.h"
#include "foundation/error_numbers.h"
#include "foundation/line_file.h"
#include "foundation/platform_conventions.h"
#include "gathered_output.h"
#include "platform/platform.h"

#include <new>

// The report's place is the return address of the call that stopped the run: the functions that
// take it must stay calls of their own.
#if defined(_MSC_VER)
#include <intrin.h>
#define CALLER_ADDRESS() _ReturnAddress()
#define NO_INLINE __declspec(noinline)
#else
#define CALLER_ADDRESS() __builtin_return_address(0)
#define NO_INLINE __attribute__((noinline))
#endif

namespace {

int exitCode = 0;
std::string_view programName;

// text as a line on the console: with the line end that console lines get.
std::string consoleLine(std::string_view text) {
    return std::string(text) + std::string(consoleLineEnd);
}

[[noreturn]] void fatalStop(int number, std::uint32_t place) {
    // Making the report needs memory too: when that fails as well, the run ends at once with
    // the number of the first stop, its report lost as on an unusable standard output.
    static bool stopping = false;
    if (stopping)
        platform::exitProcess(static_cast<unsigned>(exitCode));
    stopping = true;
    exitCode = number;
    writeOutGatheredBlocks(); // before the report, which may fail for want of memory
    int savedResult = ioResult;
    writeLine(consoleOutput, runtimeErrorReport(number, place)); // not tested: may be lost
    if (consoleOutput.state == LineFileState::writing)
        close(consoleOutput);
    // After the report: making this line takes memory, and a stop for want of it must not
    // lose the report.
    if constexpr (posixConventions)
        platform::writeStandardError(consoleLine(failureLine(programName, number)));
    ioResult = savedResult;
    platform::exitProcess(static_cast<unsigned>(exitCode));
}

NO_INLINE void outOfMemory() {
    fatalStop(errorNumber::outOfStringMemory, platform::codeOffset(CALLER_ADDRESS()));
}

} // namespace

void startConsoleProgram(std::string_view name) {
    ioResult = 0;
    exitCode = 0;
    programName = name;
    forgetFailure();
    assignName(consoleOutput, ""); // whatever an earlier run in this process left in it
    std::set_new_handler(outOfMemory);
}

NO_INLINE void stopAtFailedIo() {
    if (ioResult != 0)
        fatalStop(ioResult, platform::codeOffset(CALLER_ADDRESS()));
}

NO_INLINE void fatalIoError(int number) {
    fatalStop(number, platform::codeOffset(CALLER_ADDRESS()));
}

NO_INLINE void endProgram() {
    exitCode = 0;
    writeOutGatheredBlocks(); // a file left open keeps the whole blocks written to it
    if (consoleOutput.state == LineFileState::writing) {
        ioResult = 0;
        close(consoleOutput);
        // Output that never arrived is a failure, not a normal end.
        if (ioResult != 0)
            fatalStop(ioResult, platform::codeOffset(CALLER_ADDRESS()));
    }
    platform::exitProcess(0);
}

void printLinesAndEnd(std::initializer_list<std::string_view> lines) {
    for (std::string_view line : lines) {
        writeLine(consoleOutput, line);
        checkIo();
    }
    endProgram();
}

void printUsageAndEnd(std::initializer_list<std::string_view> lines, UsageReason reason) {
    if (!posixConventions || reason == UsageReason::asked)
        printLinesAndEnd(lines);
    std::string text;
    for (std::string_view line : lines)
        text += consoleLine(line);
    platform::writeStandardError(text); // one write: the text stays whole among other runs'
    exitCode = errorNumber::unusableCommandLine;
    platform::exitProcess(static_cast<unsigned>(exitCode));
}

std::string runtimeErrorReport(int number, std::uint32_t place) {
    // "Runtime error", the number right-aligned in three columns (longer numbers widen the
    // line), "at" and eight upper-case hexadecimal digits.
    std::string digits = std::to_string(number);
    if (digits.size() < 3)
        digits.insert(0, 3 - digits.size(), ' ');
    static const char hex[] = "0123456789ABCDEF";
    std::string where(8, '0');
    for (int i = 7; i >= 0; --i, place >>= 4)
        where[static_cast<std::size_t>(i)] = hex[place & 15];
    return "Runtime error " + digits + " at " + where;
}
