// The calls of the platform seam that touch files, as each side of the seam makes them. The
// funnel in platform.cpp is their only caller: it gives each of them, in a test build, the
// failures, kills and records that fault_injection.h describes, and then calls the side's own.
#pragma once

#include "platform.h"

namespace platform::os {

Handle createFile(std::string_view name, Access access, unsigned share, Handle templateFile);
bool readFile(Handle handle, char *buffer, std::size_t size, std::size_t &count);
bool writeFile(Handle handle, const char *data, std::size_t size);
bool flushFile(Handle handle);
bool closeHandle(Handle handle);
bool deleteFile(std::string_view name);
bool moveFile(std::string_view name, std::string_view newName);
bool replaceFile(std::string_view name, std::string_view existingName);

// Makes number the answer of the next lastError(), as after a call that failed with it.
void setLastError(unsigned number);

} // namespace platform::os
