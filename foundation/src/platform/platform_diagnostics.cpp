// What the platform seam tells about a failure beyond its number, for both sides: the words
// that a side gives with a number (lastErrorReason), and standard error, where a POSIX run
// says why it failed.
#include "platform.h"

#include "platform_system.h"

#include <algorithm>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace platform {
namespace {

// The words and the number they were given with; fixed room, so that a failure for want of
// memory can still be told. Longer words are cut.
char reasonText[512];
std::size_t reasonLength = 0;
unsigned reasonNumber = 0;

} // namespace

namespace os {

void setLastErrorReason(unsigned number, std::string_view reason) {
    setLastError(number);
    reasonLength = std::min(reason.size(), sizeof reasonText);
    if (reasonLength > 0) // an empty view may have no data at all
        std::memcpy(reasonText, reason.data(), reasonLength);
    reasonNumber = number;
}

} // namespace os

std::string_view lastErrorReason() {
    if (reasonLength == 0 || reasonNumber != lastError())
        return {};
    return {reasonText, reasonLength};
}

void forgetLastErrorReason() {
    reasonLength = 0;
    reasonNumber = 0;
}

void writeStandardError(std::string_view text) {
#if defined(_WIN32)
    HANDLE system = GetStdHandle(STD_ERROR_HANDLE);
    if (system == nullptr || system == INVALID_HANDLE_VALUE)
        return;
    Handle handle = reinterpret_cast<Handle>(system);
#else
    Handle handle = 2;
#endif
    // The side's own write, which the failure that is being told must survive.
    unsigned number = lastError();
    os::writeFile(handle, text.data(), text.size());
    os::setLastError(number);
}

} // namespace platform
