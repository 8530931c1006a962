// The one door to the operating system. Each function is shaped after the Windows call named in
// its comment; on POSIX the same promises hold, and every error is a Windows error number.
// The calls that a run makes on its files pass one funnel (platform.cpp), shared by both sides,
// where a test build fails, kills or records them on demand (fault_injection.h); platform.cpp
// names those that stay outside it, and why.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

using Handle = std::intptr_t;
constexpr Handle invalidHandle = -1;

// How a file is opened: for reading, for reading a file that the run will replace (only a
// regular file on a disk is taken, and the open never waits, as for a FIFO without a writer), or
// for writing.
enum class Access { read, readToReplace, write };

// Share flags of an open, as CreateFileA takes them.
constexpr unsigned shareNone = 0;
constexpr unsigned shareRead = 1;
constexpr unsigned shareWrite = 2;

// File types, as GetFileType answers.
constexpr int fileTypeUnknown = 0;
constexpr int fileTypeDisk = 1;
constexpr int fileTypeCharacter = 2;
constexpr int fileTypePipe = 3;

#if defined(_WIN32)
// GetCommandLineA: the whole command line, program name first, ending at its first zero byte.
// The foundation splits it by the Windows rules.
const std::string &commandLine();
#else
// The arguments as the system passed them to main (argv), program name first, each one whole:
// a POSIX shell has split and unquoted the command line already.
const std::vector<std::string> &argumentList();
#endif

// GetModuleFileNameA: the full path of the executable; empty when the system cannot say.
std::string modulePath();

// CreateFileA: opens an existing file for reading, or creates or empties one for writing (the
// system's rules for creating files in shared directories apply to an existing one too). share
// says what other opens of the same file may do meanwhile. Refuses, changing nothing, an open
// that the sharing of another open forbids (sharingViolation). invalidHandle on failure.
Handle createFile(std::string_view name, Access access, unsigned share);

// Creates, for writing, the file name that is to replace replaced, a file open under
// replacedName: a file left at name by an earlier run that no live run holds is removed first
// (one that a live run holds: sharingViolation; one that cannot be removed: the system's
// number); the new file is created new and exclusive, never through a link, and reserved
// against other runs until it is moved; it is kept only while replacedName still names replaced
// (else sharingViolation); it then takes replaced's owner, group, permissions and extended
// attributes, never wider access than replaced grants. invalidHandle on failure.
Handle createReplacement(std::string_view name, unsigned share, Handle replaced,
                         std::string_view replacedName);

// ReadFile: up to size bytes into buffer; count 0 is the end of the data.
bool readFile(Handle handle, char *buffer, std::size_t size, std::size_t &count);

// WriteFile: all size bytes of data.
bool writeFile(Handle handle, const char *data, std::size_t size);

// WriteFile of the pieces in turn, as one write of all their bytes: on POSIX one gathered write
// (writev) at a time, going on after a short one; on Windows, whose buffered files take no
// gathered write, one WriteFile a piece. A test build fails, kills or records it as one write of
// the total size.
bool writeGathered(Handle handle, std::span<const std::string_view> pieces);

// True where writeGathered costs no more system calls than one write of the pieces joined: then a
// file's gathered bytes may leave from where they lie, and need no copy.
#if defined(_WIN32)
constexpr bool gatheredWriteIsOneCall = false;
#else
constexpr bool gatheredWriteIsOneCall = true;
#endif

// FlushFileBuffers: what was written to a disk file reaches stable storage. True for others.
bool flushFile(Handle handle);

// CloseHandle.
bool closeHandle(Handle handle);

// GetStdHandle: standard input (read) or standard output (write); invalidHandle on failure.
Handle standardHandle(Access access);

// GetFileType: one of the fileType numbers above; fileTypeUnknown for an unusable handle.
int fileType(Handle handle);

// DeleteFileA: fails on a read-only file (accessDenied) and on a file that is open
// (sharingViolation).
bool deleteFile(std::string_view name);

// MoveFileA: never replaces an existing newName (alreadyExists). The move is made durable.
bool moveFile(std::string_view name, std::string_view newName);

// MoveFileExA with MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH: the file that
// createReplacement made under name takes the place of existingName in one step, so that every
// open of existingName finds the old file or the moved one, whole; the move is made durable
// before the call returns. Refuses, changing nothing, a name that no longer names the file that
// this run created (sharingViolation), a read-only existingName, a directory, and a file that is
// open without sharing deletion (accessDenied; on POSIX only the process's own open files are
// known). Whatever can fail is done before the move: once it is made, the call reports success.
bool replaceFile(std::string_view name, std::string_view existingName);

// GetLastError: the Windows error number of the latest failed call above (error_numbers.h).
unsigned lastError();

// Words that say more exactly than its number why the latest failed call above failed, such as
// "~~splc~~.tmp in /srv/app is held by another run", or empty when the side of the seam gave
// none. They name what they are about themselves: the line that says why a run failed shows
// them in place of the file's name and the number's words. They hold only while lastError() is
// the number they were given with (os::setLastErrorReason), and until forgetLastErrorReason.
std::string_view lastErrorReason();

// Forgets the words of lastErrorReason(): the foundation takes them with the failure it notes,
// so that a later failure with the same number never shows them.
void forgetLastErrorReason();

// Writes text to standard error, outside the funnel: what a run writes there is no file
// operation of its own, and it is never buffered, counted or failed on demand. Failures are
// dropped.
void writeStandardError(std::string_view text);

// ExitProcess.
[[noreturn]] void exitProcess(unsigned code);

// The offset of a code address from the start of the program's image: the same on every run of
// one binary.
std::uint32_t codeOffset(const void *address);

// The name of the file called fileName in the directory that holds path.
std::string siblingFileName(std::string_view path, std::string_view fileName);

// True where the file services ignore the case of names.
bool fileNamesIgnoreCase();

// Where path is a symbolic link, the path of its final target; otherwise path, also where a
// link cannot be followed.
std::string linkTarget(std::string_view path);

} // namespace platform
