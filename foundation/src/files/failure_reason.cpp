#include "failure_reason.h"

#include "foundation/error_numbers.h"
#include "foundation/io_result.h"
#include "platform/platform.h"

#include <algorithm>
#include <cstring>

// The number of the failure noted last: it lives with the noting, which every failure passes.
constinit thread_local int ioResult = 0;

namespace {

// The noted failure. Fixed room, so that noting takes no memory: a failure is noted also when
// memory has run out. A longer name or reason is cut.
struct NotedFailure {
    int number = 0;
    char concerned[1024] = {};
    std::size_t concernedLength = 0;
    char reason[512] = {};
    std::size_t reasonLength = 0;
};
thread_local NotedFailure noted;

std::size_t copyInto(char *room, std::size_t size, std::string_view text) {
    std::size_t length = std::min(text.size(), size);
    if (length > 0) // an empty view may have no data at all
        std::memcpy(room, text.data(), length);
    return length;
}

// What a failure of an operation on f names (see noteFailureOf).
std::string_view concernedBy(const LineFile &f, bool reading) {
    if (f.state == LineFileState::unassigned)
        return {};
    if (f.name.empty())
        return reading ? "standard input" : "standard output";
    return f.name;
}

} // namespace

void noteFailure(int number, std::string_view concerned, bool fromSystem) {
    ioResult = number;
    noted.number = number;
    noted.concernedLength = copyInto(noted.concerned, sizeof noted.concerned, concerned);
    noted.reasonLength = 0;
    if (fromSystem) {
        noted.reasonLength =
            copyInto(noted.reason, sizeof noted.reason, platform::lastErrorReason());
        platform::forgetLastErrorReason();
    }
}

void noteFailureOf(const LineFile &f, int number, bool reading) {
    noteFailure(number, concernedBy(f, reading));
}

void noteSystemFailureOf(const LineFile &f, bool reading) {
    noteFailure(static_cast<int>(platform::lastError()), concernedBy(f, reading), true);
}

void forgetFailure() {
    noted.number = 0;
    noted.concernedLength = 0;
    noted.reasonLength = 0;
}

std::string failureLine(std::string_view program, int number) {
    std::string line;
    if (!program.empty())
        line.append(program).append(": ");
    bool known = noted.number == number;
    if (known && noted.reasonLength > 0) {
        line.append(noted.reason, noted.reasonLength);
    } else {
        if (known && noted.concernedLength > 0)
            line.append(noted.concerned, noted.concernedLength).append(": ");
        line.append(errorNumber::wordsFor(number));
    }
    return line + " (" + std::to_string(number) + ")";
}
