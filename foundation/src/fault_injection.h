// Failures, kills and records on demand, for test builds only (the FAULT_INJECTION build option).
// A test chooses one platform call and makes it fail as the system would, or ends the process
// there as a kill or a power loss would, to prove that nothing that can stop a run at any point
// loses a byte of the user's files. The choice comes from the environment, read once:
//
//   FAULT_INJECTION=<call>:<n>:<number>    the n-th call of that kind fails with error <number>
//   FAULT_INJECTION=<call>:<n>+:<number>   ... and so does every later one
//   FAULT_INJECTION=<call>:<n>:kill        the process dies just before the n-th call of that
//                                          kind (SIGKILL on POSIX, TerminateProcess on Windows)
//
// <call> is create, read, write, flush, close, delete, move, replace, leftover, identity,
// permissions, directory, sync (the steps of a replacement), or alloc: a memory request
// of the program, which then fails as an exhausted heap does (through the new handler; <number>
// is not used). Calls are counted from the start of the process.
//
//   FAULT_INJECTION_LOG=<file>             the first injected failure or the kill appends one
//                                          line there: "<call> <n> <number|kill> create=<count>
//                                          read=<count> ..." with the calls of each kind made
//                                          up to that moment
//
// so that a test can tell whether a run reached the n-th call, and what it had done before.
//
//   FAULT_INJECTION_TRACE=<file>           every platform call that touches a file and succeeds
//                                          appends one line there, fields separated by tabs:
//                                          "<call> <handle> <number> <name> <other name>"
//
// with the handle it made or used (-1: none), a number (create: 0 read, 1 write; read and write:
// the bytes moved; else 0), and the names it was given (empty when none), so that a test can
// replay what a run did to the file system.
//
//   FAULT_INJECTION_TURN_WAIT_MS=<n>       a run waits at most n milliseconds for another run's
//                                          temporary file in the same directory, so that a test
//                                          of the bound does not wait as long as a user would
#pragma once

#include <string_view>

namespace faultInjection {

enum class Call {
    create,
    read,
    write,
    flush,
    close,
    erase,
    move,
    replace,
    leftover,    // the removal of a file left by an earlier run
    identity,    // the check that a name still names the file a run opened or created
    permissions, // the copy of owner, group, permissions and attributes to a replacement
    directory,   // the open of what the sync after a move needs
    sync,        // the sync that makes a move durable
    alloc,
};

#if defined(FAULT_INJECTION)

// Counts a call of that kind: 0 when it may go ahead, else the error number it must fail with.
// A planned kill ends the process here, before the call is made.
unsigned injectedError(Call call);

// Appends a call that succeeded to the trace, when one is asked for.
void recordCall(Call call, long long handle, unsigned long long number, std::string_view name,
                std::string_view otherName = {});

// How long a run waits for its turn: standardMilliseconds, unless the test asks for less.
long turnWaitMilliseconds(long standardMilliseconds);

#else

inline long turnWaitMilliseconds(long standardMilliseconds) {
    return standardMilliseconds;
}
inline unsigned injectedError(Call) {
    return 0;
}
inline void recordCall(Call, long long, unsigned long long, std::string_view,
                       std::string_view = {}) {}

#endif

} // namespace faultInjection
