// Failures on demand (see fault_injection.h). Nothing here may allocate memory: it also decides
// the fate of every memory request.
#include "fault_injection.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace faultInjection {
namespace {

// The names of the kinds of call, in the order of enum Call.
constexpr const char *callNames[] = {
#define FAULT_INJECTION_CALL_NAME(kind, name) name,
    FAULT_INJECTION_CALLS(FAULT_INJECTION_CALL_NAME)
#undef FAULT_INJECTION_CALL_NAME
};
constexpr int callKinds = sizeof callNames / sizeof callNames[0];

struct Plan {
    int call = -1; // index into callNames; -1 when nothing is to fail
    unsigned long n = 0;
    bool persistent = false;
    bool kill = false;
    unsigned number = 0;
};

// Appends length bytes of line to the file named by the environment variable, if it is set.
void appendTo(const char *variable, const char *line, std::size_t length) {
    const char *path = std::getenv(variable);
    if (path == nullptr || *path == '\0')
        return;
#if defined(_WIN32)
    int fd = _open(path, _O_WRONLY | _O_APPEND | _O_CREAT | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0)
        return;
    if (_write(fd, line, static_cast<unsigned>(length)) != static_cast<int>(length)) {
        // The test sees a missing line as a call that was never reached.
    }
    _close(fd);
#else
    int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    if (::write(fd, line, length) != static_cast<ssize_t>(length)) {
        // The test sees a missing line as a call that was never reached.
    }
    ::close(fd);
#endif
}

// Ends the process at once, as a kill from outside would: nothing is written out or closed.
[[noreturn]] void dieNow() {
#if defined(_WIN32)
    TerminateProcess(GetCurrentProcess(), 9);
#else
    ::kill(::getpid(), SIGKILL);
#endif
    std::abort();
}

// "<call>:<n>[+]:<number>" or "<call>:<n>:kill"; anything else plans no failure.
Plan readPlan() {
    Plan plan;
    const char *text = std::getenv("FAULT_INJECTION");
    if (text == nullptr)
        return plan;
    const char *colon = std::strchr(text, ':');
    if (colon == nullptr)
        return plan;
    int call = -1;
    for (int i = 0; i < callKinds; ++i) {
        std::size_t length = std::strlen(callNames[i]);
        if (static_cast<std::size_t>(colon - text) == length &&
            std::strncmp(text, callNames[i], length) == 0)
            call = i;
    }
    char *end = nullptr;
    unsigned long n = std::strtoul(colon + 1, &end, 10);
    bool persistent = *end == '+';
    if (persistent)
        ++end;
    if (call < 0 || n == 0 || *end != ':')
        return plan;
    if (!persistent && std::strcmp(end + 1, "kill") == 0) {
        plan.call = call;
        plan.n = n;
        plan.kill = true;
        return plan;
    }
    unsigned long number = std::strtoul(end + 1, &end, 10);
    if (*end != '\0' || number == 0)
        return plan;
    plan.call = call;
    plan.n = n;
    plan.persistent = persistent;
    plan.number = static_cast<unsigned>(number);
    return plan;
}

unsigned long callCounts[callKinds] = {};
bool logged = false;

// Appends the firing to FAULT_INJECTION_LOG with the calls made so far.
void logFiring(const Plan &plan) {
    logged = true;
    char line[512];
    int length = plan.kill
                     ? std::snprintf(line, sizeof line, "%s %lu kill", callNames[plan.call], plan.n)
                     : std::snprintf(line, sizeof line, "%s %lu %u", callNames[plan.call], plan.n,
                                     plan.number);
    for (int i = 0; i < callKinds && length > 0 && length < static_cast<int>(sizeof line); ++i)
        length += std::snprintf(line + length, sizeof line - static_cast<std::size_t>(length),
                                " %s=%lu", callNames[i], callCounts[i]);
    if (length <= 0 || length >= static_cast<int>(sizeof line) - 1)
        return;
    line[length++] = '\n';
    appendTo("FAULT_INJECTION_LOG", line, static_cast<std::size_t>(length));
}

} // namespace

unsigned injectedError(Call call) {
    static const Plan plan = readPlan();
    int kind = static_cast<int>(call);
    unsigned long count = ++callCounts[kind];
    if (kind != plan.call || count < plan.n || (count > plan.n && !plan.persistent))
        return 0;
    if (!logged)
        logFiring(plan);
    if (plan.kill)
        dieNow();
    return plan.number;
}

void recordCall(Call call, long long handle, unsigned long long number, std::string_view name,
                std::string_view otherName) {
    if (std::getenv("FAULT_INJECTION_TRACE") == nullptr)
        return;
    char line[4096];
    int length = std::snprintf(line, sizeof line, "%s\t%lld\t%llu\t%.*s\t%.*s\n",
                               callNames[static_cast<int>(call)], handle, number,
                               static_cast<int>(name.size()), name.data(),
                               static_cast<int>(otherName.size()), otherName.data());
    // A record that does not fit is left out whole; the replay then finds a gap.
    if (length > 0 && length < static_cast<int>(sizeof line))
        appendTo("FAULT_INJECTION_TRACE", line, static_cast<std::size_t>(length));
}

long turnWaitMilliseconds(long standardMilliseconds) {
    const char *text = std::getenv("FAULT_INJECTION_TURN_WAIT_MS");
    if (text == nullptr || *text == '\0')
        return standardMilliseconds;
    return std::strtol(text, nullptr, 10);
}

} // namespace faultInjection

// The program's memory requests, failing on demand as when the heap is exhausted: the new
// handler runs (the fatal stop with outOfStringMemory), as for a real failure.
namespace {

void *allocate(std::size_t size) {
    for (;;) {
        bool fail = faultInjection::injectedError(faultInjection::Call::alloc) != 0;
        if (void *memory = fail ? nullptr : std::malloc(size == 0 ? 1 : size))
            return memory;
        std::new_handler handler = std::get_new_handler();
        if (handler == nullptr)
            throw std::bad_alloc();
        handler();
    }
}

} // namespace

void *operator new(std::size_t size) {
    return allocate(size);
}
void *operator new[](std::size_t size) {
    return allocate(size);
}
void operator delete(void *memory) noexcept {
    std::free(memory);
}
void operator delete[](void *memory) noexcept {
    std::free(memory);
}
void operator delete(void *memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete[](void *memory, std::size_t) noexcept {
    std::free(memory);
}
