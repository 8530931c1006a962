// The funnel of the platform seam: every call that opens, reads, writes, closes, moves or removes
// a file, or asks what kind of file a handle is open on, passes here on its way to the side of
// the seam that this build has (platform_posix.cpp or platform_win32.cpp), so that a test build
// fails, kills or records the calls of both sides alike (fault_injection.h). In a release build
// each function is the side's own call. Outside it stay the calls whose failure ends no run:
// linkTarget, which then gives the name as it was given, so that the open of that name and the
// replacement's check that the file it opened is the one under the name meet the failure here;
// writeStandardError (see platform.h); and those that touch no file.
#include "platform.h"

#include "fault_injection.h"
#include "platform_system.h"

namespace platform {
namespace {

using faultInjection::Call;

// How long a run waits for another run that holds the temporary file of the same directory: long
// enough for that run to edit a file of a gigabyte or more on a slow disk, short enough that a
// file that somebody holds on purpose ends the run in a minute.
constexpr long turnWaitMilliseconds = 60000;

// 0 when the call may go ahead; else it fails with that number, as the system's call would. An
// interruption that the run is to answer itself is answered first.
unsigned failureOnDemand(Call call) {
    os::answerInterruption();
    unsigned number = faultInjection::injectedError(call);
    if (number != 0)
        os::setLastError(number);
    return number;
}

// A call that reports success: failed on demand, else made by systemCall and, when it
// succeeds, recorded with number, which is read after the call.
template <typename SystemCall>
bool funnel(Call call, SystemCall systemCall, Handle handle, const std::size_t &number,
            std::string_view name = {}, std::string_view otherName = {}) {
    if (failureOnDemand(call) != 0)
        return false;
    bool done = systemCall();
    if (done)
        faultInjection::recordCall(call, handle, number, name, otherName);
    return done;
}

// A call that gives a handle (number 1 for writing, 0 for reading): failed on demand, else made
// by systemOpen and, when it gives one, recorded.
template <typename SystemOpen>
Handle openFunnel(Call call, SystemOpen systemOpen, unsigned number, std::string_view name = {}) {
    if (failureOnDemand(call) != 0)
        return invalidHandle;
    Handle handle = systemOpen();
    if (handle != invalidHandle)
        faultInjection::recordCall(call, handle, number, name);
    return handle;
}

// The number of an open with access, as openFunnel records it.
unsigned openNumber(Access access) {
    return access == Access::write ? 1 : 0;
}

// Ends the replacement of name after a failed step, closing handle when the file was made; the
// step's failure stays the answer of lastError().
void abandon(std::string_view name, Handle handle = invalidHandle) {
    unsigned number = lastError();
    if (handle != invalidHandle)
        closeHandle(handle);
    os::abandonReplacement(name);
    os::setLastError(number);
}

} // namespace

Handle createFile(std::string_view name, Access access, unsigned share) {
    return openFunnel(
        Call::create, [&] { return os::createFile(name, access, share); }, openNumber(access),
        name);
}

Handle standardHandle(Access access) {
    return openFunnel(
        Call::standard, [&] { return os::standardHandle(access); }, openNumber(access));
}

int fileType(Handle handle) {
    int type = fileTypeUnknown;
    funnel(
        Call::type, [&] { return (type = os::fileType(handle)) != fileTypeUnknown; }, handle, 0);
    return type;
}

Handle createReplacement(std::string_view name, unsigned share, Handle replaced,
                         std::string_view replacedName) {
    if (!funnel(
            Call::directory,
            [&] {
                return os::openReplacementDirectory(
                    name, replaced, replacedName,
                    faultInjection::turnWaitMilliseconds(turnWaitMilliseconds));
            },
            invalidHandle, 0, replacedName, name))
        return invalidHandle;
    Handle handle = invalidHandle;
    bool made =
        funnel(
            Call::leftover, [&] { return os::removeLeftover(name); }, invalidHandle, 0, name) &&
        (handle = openFunnel(
             Call::create, [&] { return os::createReserved(name, share); }, 1, name)) !=
            invalidHandle &&
        // Another run may have replaced the file since this run opened it: its result would be
        // lost under this one's.
        funnel(
            Call::identity, [&] { return os::stillInPlace(name); }, invalidHandle, 0,
            replacedName) &&
        funnel(
            Call::permissions, [&] { return os::copyPermissions(replaced, handle); }, handle, 0);
    if (!made) {
        abandon(name, handle);
        return invalidHandle;
    }
    return handle;
}

bool readFile(Handle handle, char *buffer, std::size_t size, std::size_t &count) {
    count = 0; // also what a read failed on demand delivers
    return funnel(
        Call::read, [&] { return os::readFile(handle, buffer, size, count); }, handle, count);
}

bool writeFile(Handle handle, const char *data, std::size_t size) {
    return funnel(
        Call::write, [&] { return os::writeFile(handle, data, size); }, handle, size);
}

bool writeGathered(Handle handle, std::span<const std::string_view> pieces) {
    std::size_t size = 0;
    for (std::string_view piece : pieces)
        size += piece.size();
    return funnel(
        Call::write, [&] { return os::writeGathered(handle, pieces); }, handle, size);
}

bool flushFile(Handle handle) {
    return funnel(
        Call::flush, [&] { return os::flushFile(handle); }, handle, 0);
}

bool closeHandle(Handle handle) {
    // The handle is released even when closing fails, so a failure on demand comes after it.
    os::answerInterruption();
    unsigned injected = faultInjection::injectedError(Call::close);
    bool done = os::closeHandle(handle);
    if (done)
        faultInjection::recordCall(Call::close, handle, 0, {});
    if (injected != 0) {
        os::setLastError(injected);
        return false;
    }
    return done;
}

bool deleteFile(std::string_view name) {
    return funnel(
        Call::erase, [&] { return os::deleteFile(name); }, invalidHandle, 0, name);
}

bool moveFile(std::string_view name, std::string_view newName) {
    return funnel(
        Call::move, [&] { return os::moveFile(name, newName); }, invalidHandle, 0, name, newName);
}

bool replaceFile(std::string_view name, std::string_view existingName) {
    // The source is checked last, right before the move: a save that another program made
    // meanwhile is never lost under this run's result.
    bool moved =
        funnel(
            Call::permissions, [&] { return os::finishPermissions(name); }, invalidHandle, 0,
            name) &&
        funnel(
            Call::identity, [&] { return os::stillInPlace(name); }, invalidHandle, 0, name) &&
        funnel(
            Call::replace, [&] { return os::replaceFile(name, existingName); }, invalidHandle, 0,
            name, existingName);
    if (!moved) {
        abandon(name);
        return false;
    }
    // The new file has its name: a failure to make that durable can no longer undo it, and a
    // run reported as failed after its change was made would be run again.
    funnel(
        Call::sync, [&] { return os::syncMove(name); }, invalidHandle, 0, existingName);
    return true;
}

} // namespace platform
