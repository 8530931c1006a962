// Win32 side of the platform seam. Every function is the kernel32 call it is named after: the
// share modes, read-only files, moves that never replace and the error numbers are the system's
// own. What this file adds is small: names longer than the ANSI file services take are refused
// instead of shortened, flushing a file that is not on a disk succeeds at once, moves and
// replacements are written through, the end of a pipe is the end of the data, a replaced file's
// access control list, attributes and creation time are given to the file replacing it, and a
// console event (Ctrl+C, Ctrl+Break, closing the console) removes the run's own temporary file
// before it ends the run.
#include "platform.h"
#include "platform_system.h"

#include "foundation/error_numbers.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <aclapi.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

extern "C" IMAGE_DOS_HEADER __ImageBase; // the first byte of the program's image (linker-made)

// The system numbers of the list are the system's own.
static_assert(errorNumber::fileNotFound == ERROR_FILE_NOT_FOUND);
static_assert(errorNumber::pathNotFound == ERROR_PATH_NOT_FOUND);
static_assert(errorNumber::tooManyOpenFiles == ERROR_TOO_MANY_OPEN_FILES);
static_assert(errorNumber::accessDenied == ERROR_ACCESS_DENIED);
static_assert(errorNumber::invalidHandle == ERROR_INVALID_HANDLE);
static_assert(errorNumber::notEnoughMemory == ERROR_NOT_ENOUGH_MEMORY);
static_assert(errorNumber::invalidData == ERROR_INVALID_DATA);
static_assert(errorNumber::notSameDevice == ERROR_NOT_SAME_DEVICE);
static_assert(errorNumber::writeProtected == ERROR_WRITE_PROTECT);
static_assert(errorNumber::writeFault == ERROR_WRITE_FAULT);
static_assert(errorNumber::generalFailure == ERROR_GEN_FAILURE);
static_assert(errorNumber::sharingViolation == ERROR_SHARING_VIOLATION);
static_assert(errorNumber::invalidParameter == ERROR_INVALID_PARAMETER);
static_assert(errorNumber::brokenPipe == ERROR_BROKEN_PIPE);
static_assert(errorNumber::diskFull == ERROR_DISK_FULL);
static_assert(errorNumber::alreadyExists == ERROR_ALREADY_EXISTS);
static_assert(errorNumber::nameTooLong == ERROR_FILENAME_EXCED_RANGE);
static_assert(errorNumber::fileTooLarge == ERROR_FILE_TOO_LARGE);
static_assert(errorNumber::deviceError == ERROR_IO_DEVICE);
static_assert(errorNumber::unresolvableName == ERROR_CANT_RESOLVE_FILENAME);

namespace platform {
namespace {

// The longest name that the ANSI file services take: 259 characters, which with the terminating
// zero fill MAX_PATH.
constexpr std::size_t longestName = MAX_PATH - 1;

// GetModuleFileNameA is given room for 261 characters.
constexpr DWORD moduleNameRoom = 261;

unsigned latestError = 0;

// Keeps the number of the call that just failed; a failure that sets none still reports one.
void keepSystemError() {
    DWORD number = GetLastError();
    latestError = number != 0 ? number : static_cast<DWORD>(errorNumber::generalFailure);
}

HANDLE toSystem(Handle handle) {
    return reinterpret_cast<HANDLE>(handle);
}
Handle fromSystem(HANDLE handle) {
    return reinterpret_cast<Handle>(handle);
}

// A zero-terminated copy of name, or false (nameTooLong) when the file services could not take it
// whole.
bool systemName(std::string_view name, std::string &result) {
    if (name.size() > longestName) {
        latestError = errorNumber::nameTooLong;
        return false;
    }
    result.assign(name);
    return true;
}

// The identity of a file: its volume and its number there.
struct FileIdentity {
    DWORD volume = 0;
    DWORD indexHigh = 0;
    DWORD indexLow = 0;
    bool operator==(const FileIdentity &) const = default;
};

// The identity of the open file handle; with written, also when the file was last written
// (written[0]) and its length (written[1]).
bool identityOf(HANDLE handle, FileIdentity &identity, std::uint64_t *written = nullptr) {
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(handle, &information)) {
        keepSystemError();
        return false;
    }
    identity = {information.dwVolumeSerialNumber, information.nFileIndexHigh,
                information.nFileIndexLow};
    if (written != nullptr) {
        written[0] = (std::uint64_t{information.ftLastWriteTime.dwHighDateTime} << 32) |
                     information.ftLastWriteTime.dwLowDateTime;
        written[1] = (std::uint64_t{information.nFileSizeHigh} << 32) | information.nFileSizeLow;
    }
    return true;
}

// The attributes that describe a file rather than its state, which the new file takes from the
// replaced one: hidden, system and not content-indexed. Archive is not kept: the edit changed the
// file, and a backup that goes by that mark must see it, as after any write. Read-only never
// comes: such a file is not replaced. Compressed, encrypted, sparse and the like are states that
// a new file gets from its folder and its use, not marks that a call may set.
constexpr DWORD keptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// A replacement in progress, by the temporary file's name: the replaced file as this run opened
// it, and the file created to replace it.
struct Replacement {
    std::string name;
    std::string replacedPath;
    FileIdentity replaced;
    std::uint64_t replacedWritten[2] = {}; // last write time and length
    DWORD replacedAttributes = 0;          // its keptAttributes
    LARGE_INTEGER replacedCreation = {};   // when it was created
    bool reservedMade = false;
    FileIdentity reserved;
    HANDLE writing = INVALID_HANDLE_VALUE; // the reserved file as created, until it is closed
    ULONGLONG turnDeadline = 0; // GetTickCount64 until which the run waits for another run
    bool sawHolder = false;     // a live run was seen holding a file at the temporary name
    // The reserved file opened a second time, for its attributes alone: it sets them after the
    // last write, whatever the access control list it took from the replaced file grants.
    HANDLE reservedAttributes = INVALID_HANDLE_VALUE;
};
std::vector<Replacement> replacements;

Replacement *replacementOf(std::string_view name) {
    for (auto &replacement : replacements)
        if (replacement.name == name)
            return &replacement;
    latestError = errorNumber::sharingViolation; // another run's file stands there, or none
    return nullptr;
}

// What a console event finds the run doing, and which thread answers it. The system calls the
// handler on a thread of its own while the run's thread goes on; the run's thread answers at its
// next file operation, or, while it waits in a read, the event's thread answers for it: a read
// holds nothing that the answer touches.
enum EventState : int {
    holdsNothing, // no temporary file of the run's own: the system ends the run as usual
    holds,        // the run holds its temporary file
    holdsInRead,  // ... and waits in a read
    eventCame,    // an event came while it held the file: its next file operation answers it
    removing,     // a thread removes the file and then ends the run
    moving,       // the file is taking the source's place: no event ends the run any more
};
std::atomic<int> eventState{holdsNothing};

// How long the event's thread waits for the run's thread to answer it, within the 5 seconds that
// the system gives a process when its console closes. A run that cannot answer in time (a disk
// that does not respond) is ended as the system ends it, and its temporary file stays.
constexpr DWORD answerMilliseconds = 3000;

// Changes eventState from expected to next; false when it held something else.
bool changeEventState(int expected, int next) {
    return eventState.compare_exchange_strong(expected, next);
}

// Removes the temporary file that this run created and still holds, and ends the process with
// the exit code that Ctrl+C gives a console program. The file is emptied through the run's own
// handle, which frees its room on the disk even when another program holds it open and it cannot
// be deleted. It is then opened again, with the right to delete it and no sharing, which the
// run's own handles forbid while they are open; between the two, a run that waits for the name
// may have removed it and made its own, so it is deleted only when the open finds the very file
// that this run created.
[[noreturn]] void removeOwnTemporaryAndEnd() {
    for (Replacement &replacement : replacements) {
        if (!replacement.reservedMade)
            continue;
        if (replacement.writing != INVALID_HANDLE_VALUE) {
            FILE_END_OF_FILE_INFO empty = {};
            SetFileInformationByHandle(replacement.writing, FileEndOfFileInfo, &empty,
                                       sizeof empty);
            CloseHandle(replacement.writing);
        }
        if (replacement.reservedAttributes != INVALID_HANDLE_VALUE)
            CloseHandle(replacement.reservedAttributes);
        HANDLE named = CreateFileA(replacement.name.c_str(), DELETE | FILE_READ_ATTRIBUTES, 0,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (named == INVALID_HANDLE_VALUE)
            continue;
        FileIdentity found;
        FILE_DISPOSITION_INFO disposition = {TRUE};
        if (identityOf(named, found) && found == replacement.reserved)
            SetFileInformationByHandle(named, FileDispositionInfo, &disposition,
                                       sizeof disposition);
        CloseHandle(named); // deletes the file once it is marked
    }
    TerminateProcess(GetCurrentProcess(), CONTROL_C_EXIT);
    ExitProcess(CONTROL_C_EXIT); // not reached: the process has ended
}

// On the run's own thread: when an event came while the run held its temporary file, removes
// the file and ends the run.
void answerEventOnRunThread() {
    if (eventState.load() == eventCame && changeEventState(eventCame, removing))
        removeOwnTemporaryAndEnd();
}

// The run holds no temporary file of its own (any more): an event is the system's to answer
// again. One that came meanwhile is answered first.
void holdNothing() {
    if (!changeEventState(holds, holdsNothing))
        answerEventOnRunThread();
}

// From here on the change is made or its failure is reported: no event ends the run any more, as
// long as it lives. One that came before is answered first.
void deferEvents() {
    for (;;) {
        answerEventOnRunThread();
        int now = eventState.load();
        if (now == moving || (now != eventCame && changeEventState(now, moving)))
            return;
    }
}

// The console's handler of every event: Ctrl+C, Ctrl+Break, the console's closing, logoff and
// shutdown, each of which the system answers by ending the process. A process started with
// Ctrl+C ignored never sees that event here.
BOOL WINAPI answerConsoleEvent(DWORD event) {
    for (;;) {
        switch (eventState.load()) {
        case holdsNothing:
            return FALSE; // the system's own answer
        case moving:
            // The change is made, or its failure is being reported: the run ends with its own
            // exit code. Ctrl+C and Ctrl+Break are let go; after the other events the system
            // ends the process as soon as this returns, so this waits for the run's end.
            if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT)
                return TRUE;
            Sleep(INFINITE);
            return TRUE;
        case holdsInRead:
            if (changeEventState(holdsInRead, removing))
                removeOwnTemporaryAndEnd();
            continue;
        case holds:
            if (!changeEventState(holds, eventCame))
                continue;
            break;
        default: // eventCame or removing: the event is being answered already
            break;
        }
        break;
    }
    Sleep(answerMilliseconds); // the run normally ends meanwhile
    // No answer came: the system ends the process, and a later answer must not begin.
    changeEventState(eventCame, holdsNothing);
    return FALSE;
}

// ReadFile, during which a console event is answered by the event's thread when the run holds
// its temporary file.
BOOL readAnswering(HANDLE handle, char *buffer, DWORD wanted, DWORD *got) {
    if (!changeEventState(holds, holdsInRead)) {
        answerEventOnRunThread(); // one that came since the funnel looked
        return ReadFile(handle, buffer, wanted, got, nullptr);
    }
    BOOL done = ReadFile(handle, buffer, wanted, got, nullptr);
    DWORD number = GetLastError();
    // A console ends a read at Ctrl+C before the event's thread has begun: that thread is given
    // the time to come.
    if (!done && number == ERROR_OPERATION_ABORTED)
        Sleep(answerMilliseconds);
    if (!changeEventState(holdsInRead, holds))
        for (;;)
            Sleep(INFINITE); // the event's thread removes the file and ends the run
    SetLastError(number);
    return done;
}

// Pauses before the next look at a file that another run holds: a little longer each round, up
// to 16 ms. False, without a pause, once the replacement's wait is over.
bool waitForTurn(const Replacement &replacement, int &round) {
    if (GetTickCount64() >= replacement.turnDeadline)
        return false;
    Sleep(1u << std::min(round++, 4));
    return true;
}

// The file that path names now, opened for its attributes alone, which no sharing forbids: its
// identity (and, with written, as identityOf gives it). False with sharingViolation when nothing
// stands there.
bool identityAt(const std::string &path, FileIdentity &identity, std::uint64_t *written) {
    HANDLE named = CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (named == INVALID_HANDLE_VALUE) {
        DWORD number = GetLastError();
        if (number == ERROR_FILE_NOT_FOUND)
            latestError = errorNumber::sharingViolation; // moved or removed meanwhile
        else
            keepSystemError();
        return false;
    }
    bool known = identityOf(named, identity, written);
    CloseHandle(named);
    return known;
}

} // namespace

const std::string &commandLine() {
    static const std::string line = GetCommandLineA();
    return line;
}

std::string modulePath() {
    char path[moduleNameRoom];
    DWORD length = GetModuleFileNameA(nullptr, path, moduleNameRoom);
    // A path that filled the whole room was cut: it would name another file.
    if (length == 0 || length >= moduleNameRoom)
        return std::string();
    return std::string(path, length);
}

namespace os {

Handle standardHandle(Access access) {
    HANDLE handle = GetStdHandle(access == Access::read ? STD_INPUT_HANDLE : STD_OUTPUT_HANDLE);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
        // A process started without the handle gets NULL and no error number.
        if (handle == nullptr)
            SetLastError(errorNumber::invalidHandle);
        keepSystemError();
        return invalidHandle;
    }
    return fromSystem(handle);
}

int fileType(Handle handle) {
    switch (GetFileType(toSystem(handle)) & ~FILE_TYPE_REMOTE) {
    case FILE_TYPE_DISK:
        return fileTypeDisk;
    case FILE_TYPE_CHAR:
        return fileTypeCharacter;
    case FILE_TYPE_PIPE:
        return fileTypePipe;
    default:
        return fileTypeUnknown;
    }
}

Handle createFile(std::string_view name, Access access, unsigned share) {
    std::string path;
    if (!systemName(name, path))
        return invalidHandle;
    DWORD shareMode = ((share & shareRead) != 0 ? FILE_SHARE_READ : 0) |
                      ((share & shareWrite) != 0 ? FILE_SHARE_WRITE : 0);
    HANDLE handle = access == Access::write
                        ? CreateFileA(path.c_str(), GENERIC_WRITE, shareMode, nullptr,
                                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)
                        : CreateFileA(path.c_str(), GENERIC_READ, shareMode, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        keepSystemError();
        return invalidHandle;
    }
    // Only a file on a disk can be replaced: a device or a pipe would become a plain file.
    if (access == Access::readToReplace && GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        latestError = errorNumber::accessDenied;
        return invalidHandle;
    }
    return fromSystem(handle);
}

bool readFile(Handle handle, char *buffer, std::size_t size, std::size_t &count) {
    DWORD got = 0;
    DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(size, MAXDWORD));
    if (!readAnswering(toSystem(handle), buffer, wanted, &got)) {
        count = 0;
        // A pipe whose writer has gone has delivered all its data.
        if (GetLastError() == errorNumber::brokenPipe)
            return true;
        keepSystemError();
        return false;
    }
    count = got;
    return true;
}

bool writeFile(Handle handle, const char *data, std::size_t size) {
    while (size > 0) {
        DWORD put = 0;
        DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
        if (!WriteFile(toSystem(handle), data, chunk, &put, nullptr)) {
            keepSystemError();
            return false;
        }
        if (put == 0) {
            latestError = errorNumber::writeFault; // the device took nothing and said nothing
            return false;
        }
        data += put;
        size -= put;
    }
    return true;
}

bool writeGathered(Handle handle, std::span<const std::string_view> pieces) {
    // Buffered files take no gathered write: each piece is a write of its own.
    for (std::string_view piece : pieces)
        if (!writeFile(handle, piece.data(), piece.size()))
            return false;
    return true;
}

bool flushFile(Handle handle) {
    if (GetFileType(toSystem(handle)) != FILE_TYPE_DISK)
        return true;
    if (!FlushFileBuffers(toSystem(handle))) {
        keepSystemError();
        return false;
    }
    return true;
}

bool closeHandle(Handle handle) {
    for (auto &replacement : replacements)
        if (replacement.writing == toSystem(handle))
            replacement.writing = INVALID_HANDLE_VALUE;
    if (!CloseHandle(toSystem(handle))) {
        keepSystemError();
        return false;
    }
    return true;
}

bool deleteFile(std::string_view name) {
    std::string path;
    if (!systemName(name, path))
        return false;
    if (!DeleteFileA(path.c_str())) {
        keepSystemError();
        return false;
    }
    return true;
}

bool moveFile(std::string_view name, std::string_view newName) {
    std::string from;
    std::string to;
    if (!systemName(name, from) || !systemName(newName, to))
        return false;
    // MoveFileA's own flags (copying across volumes, never replacing), and the move reaches
    // the disk before the call returns.
    if (!MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH)) {
        keepSystemError();
        return false;
    }
    return true;
}

bool openReplacementDirectory(std::string_view name, Handle replaced, std::string_view replacedName,
                              long turnWaitMilliseconds) {
    Replacement replacement;
    replacement.turnDeadline = GetTickCount64() + static_cast<ULONGLONG>(turnWaitMilliseconds);
    FILE_BASIC_INFO basic;
    if (!systemName(name, replacement.name) ||
        !systemName(replacedName, replacement.replacedPath) ||
        !identityOf(toSystem(replaced), replacement.replaced, replacement.replacedWritten))
        return false;
    if (!GetFileInformationByHandleEx(toSystem(replaced), FileBasicInfo, &basic, sizeof basic)) {
        keepSystemError();
        return false;
    }
    replacement.replacedAttributes = basic.FileAttributes & keptAttributes;
    replacement.replacedCreation = basic.CreationTime;
    FileIdentity found;
    if (!identityAt(replacement.replacedPath, found, nullptr))
        return false;
    if (!(found == replacement.replaced)) {
        latestError = errorNumber::sharingViolation; // replaced meanwhile
        return false;
    }
    replacements.push_back(replacement);
    return true;
}

bool removeLeftover(std::string_view name) {
    Replacement *replacement = replacementOf(name);
    if (replacement == nullptr)
        return false;
    for (int round = 0;;) {
        // A file that a live run writes is open without sharing deletion: deleting it fails
        // with sharingViolation. Once a live run was seen there, a file at the name is left
        // alone until it is gone: that run may be between closing its file and moving it, when
        // nothing holds the file open.
        DWORD number = ERROR_SHARING_VIOLATION;
        if (!replacement->sawHolder) {
            if (DeleteFileA(replacement->name.c_str()))
                return true;
            number = GetLastError();
        } else if (GetFileAttributesA(replacement->name.c_str()) == INVALID_FILE_ATTRIBUTES) {
            number = GetLastError();
        }
        if (number == ERROR_FILE_NOT_FOUND || number == ERROR_PATH_NOT_FOUND)
            return true; // nothing stands there; a missing folder shows when the file is created
        if (number != ERROR_SHARING_VIOLATION) {
            latestError = number;
            return false;
        }
        replacement->sawHolder = true;
        if (!waitForTurn(*replacement, round)) {
            latestError = errorNumber::sharingViolation;
            return false;
        }
    }
}

Handle createReserved(std::string_view name, unsigned share) {
    Replacement *replacement = replacementOf(name);
    if (replacement == nullptr)
        return invalidHandle;
    DWORD shareMode = (share & shareRead) != 0 ? FILE_SHARE_READ : 0;
    static const bool answering = SetConsoleCtrlHandler(answerConsoleEvent, TRUE) != FALSE;
    // A new file, never one that stands there already with its own security.
    HANDLE handle = INVALID_HANDLE_VALUE;
    for (int round = 0; handle == INVALID_HANDLE_VALUE;) {
        // An event during the creation waits for the run's answer, which removes the file if it
        // was made.
        if (answering)
            changeEventState(holdsNothing, holds);
        handle = CreateFileA(replacement->name.c_str(), GENERIC_WRITE | WRITE_DAC, shareMode,
                             nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE)
            break;
        DWORD number = GetLastError();
        holdNothing();
        // Another run created it meanwhile: its turn comes first.
        if (number != ERROR_FILE_EXISTS && number != ERROR_ALREADY_EXISTS) {
            keepSystemError();
            return invalidHandle;
        }
        if (!waitForTurn(*replacement, round)) {
            latestError = errorNumber::sharingViolation;
            return invalidHandle;
        }
        if (!removeLeftover(name))
            return invalidHandle;
    }
    if (!identityOf(handle, replacement->reserved)) {
        CloseHandle(handle);
        return invalidHandle;
    }
    replacement->reservedMade = true;
    replacement->writing = handle;
    // A file object of its own, never written through, so that closing it marks nothing. Not
    // shared for deletion: until it is closed, right before the move, no other run deletes the
    // file as a leftover once its writing handle is closed.
    replacement->reservedAttributes =
        ReOpenFile(handle, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                   FILE_SHARE_READ | FILE_SHARE_WRITE, 0);
    if (replacement->reservedAttributes == INVALID_HANDLE_VALUE) {
        keepSystemError();
        replacement->writing = INVALID_HANDLE_VALUE;
        CloseHandle(handle);
        return invalidHandle;
    }
    return fromSystem(handle);
}

bool stillInPlace(std::string_view name) {
    Replacement *replacement = replacementOf(name);
    if (replacement == nullptr)
        return false;
    FileIdentity found;
    std::uint64_t written[2];
    if (!identityAt(replacement->replacedPath, found, written))
        return false;
    bool replacedThere = found == replacement->replaced &&
                         written[0] == replacement->replacedWritten[0] &&
                         written[1] == replacement->replacedWritten[1];
    bool reservedThere =
        !replacement->reservedMade ||
        (identityAt(replacement->name, found, nullptr) && found == replacement->reserved);
    if (!replacedThere || !reservedThere) {
        latestError = errorNumber::sharingViolation; // replaced, changed, moved or removed
        return false;
    }
    return true;
}

bool copyPermissions(Handle from, Handle to) {
    // The access control list of the replaced file, protected from inheritance as it was.
    PACL acl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    DWORD number = GetSecurityInfo(toSystem(from), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                   nullptr, nullptr, &acl, nullptr, &descriptor);
    if (number != ERROR_SUCCESS) {
        latestError = number;
        return false;
    }
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    SECURITY_INFORMATION what =
        DACL_SECURITY_INFORMATION |
        ((control & SE_DACL_PROTECTED) != 0 ? PROTECTED_DACL_SECURITY_INFORMATION
                                            : UNPROTECTED_DACL_SECURITY_INFORMATION);
    number = SetSecurityInfo(toSystem(to), SE_FILE_OBJECT, what, nullptr, nullptr, acl, nullptr);
    LocalFree(descriptor);
    if (number != ERROR_SUCCESS) {
        latestError = number;
        return false;
    }
    return true;
}

bool finishPermissions(std::string_view name) {
    Replacement *replacement = replacementOf(name);
    if (replacement == nullptr)
        return false;
    // The replaced file's attributes and creation time are given to the reserved file after its
    // last write, marked for archiving as every changed file is. The last write time stays the
    // time of the edit.
    FILE_BASIC_INFO basic = {}; // a time of 0 is left as it is
    basic.CreationTime = replacement->replacedCreation;
    basic.FileAttributes = replacement->replacedAttributes | FILE_ATTRIBUTE_ARCHIVE;
    bool given = SetFileInformationByHandle(replacement->reservedAttributes, FileBasicInfo, &basic,
                                            sizeof basic);
    if (!given)
        keepSystemError();
    // The move needs no handle of this run open on the file.
    CloseHandle(replacement->reservedAttributes);
    replacement->reservedAttributes = INVALID_HANDLE_VALUE;
    return given;
}

bool replaceFile(std::string_view name, std::string_view existingName) {
    // The names were taken whole when the replacement began.
    Replacement *replacement = replacementOf(name);
    if (replacement == nullptr)
        return false;
    const std::string &to = replacement->replacedPath;
    if (existingName != to) {
        latestError = errorNumber::invalidParameter; // only the file that was checked is replaced
        return false;
    }
    // MoveFileExA refuses a read-only file to replace; not every implementation of the call
    // does, so the attribute is looked at first.
    DWORD attributes = GetFileAttributesA(to.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        latestError = errorNumber::accessDenied;
        return false;
    }
    deferEvents();
    // No copying across volumes: a copy would not take the place of the old file in one step.
    if (!MoveFileExA(replacement->name.c_str(), to.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        keepSystemError();
        return false;
    }
    return true;
}

bool syncMove(std::string_view name) {
    // MOVEFILE_WRITE_THROUGH made the move durable; the replacement ends.
    abandonReplacement(name);
    return true;
}

void abandonReplacement(std::string_view name) {
    holdNothing();
    std::erase_if(replacements, [&](const Replacement &r) {
        if (r.name != name)
            return false;
        if (r.reservedAttributes != INVALID_HANDLE_VALUE)
            CloseHandle(r.reservedAttributes);
        return true;
    });
}

void setLastError(unsigned number) {
    latestError = number;
}

void answerInterruption() {
    answerEventOnRunThread();
}

} // namespace os

unsigned lastError() {
    return latestError;
}

void exitProcess(unsigned code) {
    ExitProcess(code);
}

std::uint32_t codeOffset(const void *address) {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(address) -
                                      reinterpret_cast<std::uintptr_t>(&__ImageBase));
}

std::string siblingFileName(std::string_view path, std::string_view fileName) {
    // The file services drop the last name before ".." without looking at the disk.
    return std::string(path) + "\\..\\" + std::string(fileName);
}

bool fileNamesIgnoreCase() {
    return true;
}

std::string linkTarget(std::string_view path) {
    return std::string(path);
}

} // namespace platform
