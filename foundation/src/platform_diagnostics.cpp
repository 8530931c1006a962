// What the platform seam tells about a failure beyond its number, for both sides: standard
// error, where a POSIX run says why it failed.
#include "platform.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <cerrno>
#include <unistd.h>
#endif

namespace platform {

void writeStandardError(std::string_view text) {
#if defined(_WIN32)
    HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
    DWORD written = 0;
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE)
        WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
#else
    while (!text.empty()) {
        ssize_t put = ::write(2, text.data(), text.size());
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return;
        text.remove_prefix(static_cast<std::size_t>(put));
    }
#endif
}

} // namespace platform
