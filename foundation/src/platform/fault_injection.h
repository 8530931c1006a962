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
// <call> is the name of a kind of call (FAULT_INJECTION_CALLS below): a platform call, one of the
// steps of a replacement, or alloc: a memory request of the program, which then fails as an
// exhausted heap does (through the new handler; <number> is not used). Calls are counted from
// the start of the process.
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
// with the handle it made or used (-1: none), a number (create and standard: 0 read, 1 write;
// read and write: the bytes moved; else 0), and the names it was given (empty when none), so that a
// test can replay what a run did to the file system.
//
//   FAULT_INJECTION_TURN_WAIT_MS=<n>       a run waits at most n milliseconds for another run's
//                                          temporary file in the same directory, so that a test
//                                          of the bound does not wait as long as a user would
#pragma once

#include <string_view>

// XX(kind, name), one row for each kind of call: the name is how FAULT_INJECTION, the log and the
// trace call it. A deletion is named "delete", which C++ keeps for itself as a word.
// clang-format off
#define FAULT_INJECTION_CALLS(XX)                                                                  \
    XX(create, "create")                                                                           \
    XX(standard, "standard") /* the look-up of standard input or output */                         \
    XX(type, "type") /* the question what kind of file a handle is open on */                      \
    XX(read, "read")                                                                               \
    XX(write, "write")                                                                             \
    XX(flush, "flush")                                                                             \
    XX(close, "close")                                                                             \
    XX(erase, "delete")                                                                            \
    XX(move, "move")                                                                               \
    XX(replace, "replace")                                                                         \
    XX(leftover, "leftover") /* the removal of a file left by an earlier run */                    \
    XX(identity, "identity") /* the check that a name still names the file a run opened */         \
    XX(permissions, "permissions") /* the copy of owner, group, permissions and attributes */      \
    XX(directory, "directory") /* the open of what the sync after a move needs */                  \
    XX(sync, "sync") /* the sync that makes a move durable */                                      \
    XX(alloc, "alloc")
// clang-format on

namespace faultInjection {

enum class Call {
#define FAULT_INJECTION_CALL_KIND(kind, name) kind,
    FAULT_INJECTION_CALLS(FAULT_INJECTION_CALL_KIND)
#undef FAULT_INJECTION_CALL_KIND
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
