// The funnel of the platform seam: every call that touches a file passes here on its way to the
// side of the seam that this build has (platform_posix.cpp or platform_win32.cpp), so that a
// test build fails, kills or records the calls of both sides alike (fault_injection.h). In a
// release build each function is the side's own call.
#include "platform.h"

#include "fault_injection.h"
#include "platform_system.h"

namespace platform {
namespace {

using faultInjection::Call;

// 0 when the call may go ahead; else it fails with that number, as the system's call would.
unsigned failureOnDemand(Call call) {
    unsigned number = faultInjection::injectedError(call);
    if (number != 0)
        os::setLastError(number);
    return number;
}

} // namespace

Handle createFile(std::string_view name, Access access, unsigned share, Handle templateFile) {
    if (failureOnDemand(Call::create) != 0)
        return invalidHandle;
    Handle handle = os::createFile(name, access, share, templateFile);
    if (handle != invalidHandle)
        faultInjection::recordCall(Call::create, handle, access == Access::write ? 1 : 0, name);
    return handle;
}

bool readFile(Handle handle, char *buffer, std::size_t size, std::size_t &count) {
    if (failureOnDemand(Call::read) != 0) {
        count = 0;
        return false;
    }
    bool done = os::readFile(handle, buffer, size, count);
    if (done)
        faultInjection::recordCall(Call::read, handle, count, {});
    return done;
}

bool writeFile(Handle handle, const char *data, std::size_t size) {
    if (failureOnDemand(Call::write) != 0)
        return false;
    bool done = os::writeFile(handle, data, size);
    if (done)
        faultInjection::recordCall(Call::write, handle, size, {});
    return done;
}

bool flushFile(Handle handle) {
    if (failureOnDemand(Call::flush) != 0)
        return false;
    bool done = os::flushFile(handle);
    if (done)
        faultInjection::recordCall(Call::flush, handle, 0, {});
    return done;
}

bool closeHandle(Handle handle) {
    // The handle is released even when closing fails, so a failure on demand comes after it.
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
    if (failureOnDemand(Call::erase) != 0)
        return false;
    bool done = os::deleteFile(name);
    if (done)
        faultInjection::recordCall(Call::erase, invalidHandle, 0, name);
    return done;
}

bool moveFile(std::string_view name, std::string_view newName) {
    if (failureOnDemand(Call::move) != 0)
        return false;
    bool done = os::moveFile(name, newName);
    if (done)
        faultInjection::recordCall(Call::move, invalidHandle, 0, name, newName);
    return done;
}

bool replaceFile(std::string_view name, std::string_view existingName) {
    if (failureOnDemand(Call::replace) != 0)
        return false;
    bool done = os::replaceFile(name, existingName);
    if (done)
        faultInjection::recordCall(Call::replace, invalidHandle, 0, name, existingName);
    return done;
}

} // namespace platform
