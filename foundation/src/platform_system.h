// The calls of the platform seam that touch files, as each side of the seam makes them. The
// funnel in platform.cpp is their only caller: it gives each of them, in a test build, the
// failures, kills and records that fault_injection.h describes, and then calls the side's own.
#pragma once

#include "platform.h"

namespace platform::os {

Handle createFile(std::string_view name, Access access, unsigned share);
bool readFile(Handle handle, char *buffer, std::size_t size, std::size_t &count);
bool writeFile(Handle handle, const char *data, std::size_t size);
bool flushFile(Handle handle);
bool closeHandle(Handle handle);
bool deleteFile(std::string_view name);
bool moveFile(std::string_view name, std::string_view newName);

// The steps of a replacement, in the order that createReplacement and replaceFile make them.

// Removes a file left at name by a run that ended, and anything else that stands there and is
// no file of a live run. True when nothing stands at name afterwards.
bool removeLeftover(std::string_view name);
// Creates name new and exclusive for writing, never through a link, readable and writable by
// this process's user alone, and reserves it against other runs until it is moved.
Handle createReserved(std::string_view name, unsigned share);
// True when name names the file open as handle; with invalidHandle, the file that
// createReserved reserved under name. sharingViolation when another file stands there.
bool namesFile(std::string_view name, Handle handle);
// Gives to the owner, group, permissions and extended attributes of from; fails rather than
// leave to with wider access than from.
bool copyPermissions(Handle from, Handle to);
// Opens what the sync after a move of a file to name needs (invalidHandle when nothing).
bool openDirectoryOf(std::string_view name, Handle &directory);
// Moves the reserved file name to existingName, replacing it.
bool replaceFile(std::string_view name, std::string_view existingName);
// Makes the move of the reserved file that was called name durable, with directory from
// openDirectoryOf, and ends the reservation.
bool syncMove(Handle directory, std::string_view name);

// Makes number the answer of the next lastError(), as after a call that failed with it.
void setLastError(unsigned number);

// setLastError(number), with reason as the words of lastErrorReason() for it: for a side of the
// seam that can say more than the number does. Defined once for both sides
// (platform_diagnostics.cpp).
void setLastErrorReason(unsigned number, std::string_view reason);

} // namespace platform::os
