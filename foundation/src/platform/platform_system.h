// The calls of the platform seam that touch files, as each side of the seam makes them. The
// funnel in platform.cpp is their only caller: it gives each of them, in a test build, the
// failures, kills and records that fault_injection.h describes, and then calls the side's own.
#pragma once

#include "platform.h"

namespace platform::os {

Handle createFile(std::string_view name, Access access, unsigned share);
Handle standardHandle(Access access);
int fileType(Handle handle);
bool readFile(Handle handle, char *buffer, std::size_t size, std::size_t &count);
bool writeFile(Handle handle, const char *data, std::size_t size);
bool writeGathered(Handle handle, std::span<const std::string_view> pieces);
bool flushFile(Handle handle);
bool closeHandle(Handle handle);
bool deleteFile(std::string_view name);
bool moveFile(std::string_view name, std::string_view newName);

// The steps of a replacement, in the order that createReplacement and replaceFile make them.
// Each step after the first works in the directory that the first opened and on the names
// there that it noted; name is always the temporary file's name, by which the steps find them.

// Opens the directory that holds replacedName and notes what the replacement needs of the file
// open as replaced, which must be the entry replacedName there (else sharingViolation); on
// POSIX every later step is made relative to that directory's handle, so that no path is looked
// up again. The temporary file name lies in the same directory. The two steps after it wait at
// most turnWaitMilliseconds, from now, for another run that holds a file at name.
bool openReplacementDirectory(std::string_view name, Handle replaced, std::string_view replacedName,
                              long turnWaitMilliseconds);
// Removes a file left at name by a run that ended, and anything else that stands there and is
// no file of a live run; waits while a live run holds one (sharingViolation when the wait ends
// first). True when nothing stands at name afterwards.
bool removeLeftover(std::string_view name);
// Creates name new and exclusive for writing, never through a link, readable and writable by
// this process's user alone, and reserves it against other runs until it is moved; when another
// run takes the name first, waits for it as removeLeftover does. From then until the move or
// the end of the replacement, SIGINT, SIGTERM and SIGHUP (POSIX) and the console's events
// (Windows) remove it before they end the process as they would (on Windows with the exit code
// of Ctrl+C, CONTROL_C_EXIT).
Handle createReserved(std::string_view name, unsigned share);
// True when the replaced file still stands under its name, and the reserved file, once created,
// under name: sharingViolation when another file stands at either, or the replaced file changed.
bool stillInPlace(std::string_view name);
// Gives to the owner, group, permissions and extended attributes of from; fails rather than
// leave to with wider access than from at any moment.
bool copyPermissions(Handle from, Handle to);
// What the reserved file name takes from the replaced file after its last write, since a write
// would take it away again: on POSIX set-ID bits and a file capability, on Windows the
// attributes and the creation time.
bool finishPermissions(std::string_view name);
// Moves the reserved file name to existingName, replacing it.
bool replaceFile(std::string_view name, std::string_view existingName);
// Makes the move of the reserved file that was called name durable and ends the replacement.
bool syncMove(std::string_view name);
// Ends the replacement of name without a move, after a failure: its handles are released and
// its files stay as they are.
void abandonReplacement(std::string_view name);

// Makes number the answer of the next lastError(), as after a call that failed with it.
void setLastError(unsigned number);

// Where an interruption is handed to the run rather than acted on at once (the Windows console's
// events, which come on a thread of their own), answers one that came while the run held its
// temporary file: removes the file and ends the process. The funnel calls it before every call,
// so that a run stops between its file operations. On POSIX the signal handlers act at once.
void answerInterruption();

// setLastError(number), with reason as the words of lastErrorReason() for it: for a side of the
// seam that can say more than the number does. Defined once for both sides
// (platform_diagnostics.cpp).
void setLastErrorReason(unsigned number, std::string_view reason);

} // namespace platform::os
