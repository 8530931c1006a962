// POSIX side of the platform seam. It hands over the arguments as the system passed them, and
// gives the programs the Windows behaviour they rely on: Windows error numbers, share modes
// among the process's own open files, read-only files, moves that never replace and
// replacements that refuse a read-only file, and the fixed temporary file reserved against a
// second run.
#include "platform.h"

#include "platform_system.h"

#include "foundation/error_numbers.h"

#include <acl/libacl.h>
#include <algorithm>
#include <atomic>
#include <attr/error_context.h>
#include <attr/libattr.h>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

extern "C" char __executable_start; // first byte of the program's image (GNU linkers)

namespace platform {
namespace {

// errno values and the Windows error numbers that the programs report for them.
struct ErrnoMapping {
    int errnoValue;
    unsigned windowsNumber;
};
constexpr ErrnoMapping errnoMap[] = {
    {ENOENT, errorNumber::fileNotFound}, // or pathNotFound: see setError
    {ENOTDIR, errorNumber::pathNotFound},     {EACCES, errorNumber::accessDenied},
    {EPERM, errorNumber::accessDenied},       {EISDIR, errorNumber::accessDenied},
    {EEXIST, errorNumber::alreadyExists},     {ENOSPC, errorNumber::diskFull},
    {EDQUOT, errorNumber::diskFull},          {EFBIG, errorNumber::fileTooLarge},
    {ENAMETOOLONG, errorNumber::nameTooLong}, {EMFILE, errorNumber::tooManyOpenFiles},
    {ENFILE, errorNumber::tooManyOpenFiles},  {EBUSY, errorNumber::sharingViolation},
    {ETXTBSY, errorNumber::sharingViolation}, {EROFS, errorNumber::writeProtected},
    {EBADF, errorNumber::invalidHandle},      {EPIPE, errorNumber::brokenPipe},
    {EXDEV, errorNumber::notSameDevice},      {ENOMEM, errorNumber::notEnoughMemory},
    {EINVAL, errorNumber::invalidParameter},  {EIO, errorNumber::deviceError},
    {ELOOP, errorNumber::unresolvableName},
};
constexpr unsigned fallbackErrorNumber = errorNumber::generalFailure; // any other errno value

unsigned latestError = 0;

std::string cString(std::string_view text) {
    return std::string(text);
}

std::string directoryPart(std::string_view path) {
    auto slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

// Stores the Windows number for errnoValue; a missing name whose directory is missing too is
// pathNotFound. The look at that directory belongs to telling this failure, not to the run's own
// work: it stays outside the fault funnel, and where it fails the directory counts as missing.
void setError(int errnoValue, std::string_view path = {}) {
    unsigned number = fallbackErrorNumber;
    for (const auto &mapping : errnoMap) {
        if (mapping.errnoValue == errnoValue) {
            number = mapping.windowsNumber;
            break;
        }
    }
    if (errnoValue == ENOENT && !path.empty()) {
        std::string directory = directoryPart(path);
        struct stat st;
        if (!directory.empty() && (stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)))
            number = errorNumber::pathNotFound;
    }
    latestError = number;
}

void setNumber(unsigned number) {
    latestError = number;
}

// The arguments as the program received them, captured before main runs.
int savedArgc = 0;
char **savedArgv = nullptr;

// glibc hands every .init_array function the program's arguments.
void captureArguments(int argc, char **argv, char **) {
    savedArgc = argc;
    savedArgv = argv;
    // A write to a vanished pipe or past the file-size limit must fail like any other write,
    // not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}
__attribute__((section(".init_array"),
               used)) void (*captureArgumentsAtStart)(int, char **, char **) = captureArguments;

// Open files of this process, for the share rules among them.
struct OpenFile {
    Handle handle;
    dev_t device;
    ino_t inode;
    unsigned access; // 1 read, 2 write: the same bits as the share flags that allow them
    unsigned share;
};
std::vector<OpenFile> openFiles;

// True when an open of st with access and share may coexist with every open file of it.
bool sharingAllows(const struct stat &st, unsigned access, unsigned share) {
    for (const auto &open : openFiles) {
        if (open.device != st.st_dev || open.inode != st.st_ino)
            continue;
        if ((access & ~open.share) != 0 || (open.access & ~share) != 0)
            return false;
    }
    return true;
}

bool isOpen(const struct stat &st) {
    for (const auto &open : openFiles)
        if (open.device == st.st_dev && open.inode == st.st_ino)
            return true;
    return false;
}

// A regular file that grants nobody write access is read-only, as the Windows attribute.
bool isReadOnly(const struct stat &st) {
    return S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0;
}

// A file never takes the number of a closed standard stream: what the program prints (the
// report of a failure) would go into it. Such a descriptor moves above them.
int aboveStandardStreams(int fd) {
    if (fd < 0 || fd > 2)
        return fd;
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    int err = errno;
    ::close(fd);
    errno = err;
    return moved;
}

// Closes descriptor after a failed call and reports that call's errno.
Handle failWithErrno(int descriptor) {
    int err = errno;
    ::close(descriptor);
    setError(err);
    return invalidHandle;
}

Handle failWith(int descriptor, unsigned number) {
    ::close(descriptor);
    setNumber(number);
    return invalidHandle;
}

// The descriptor fd that an open of name gave, moved above the standard streams, with what fstat
// tells of it in st; -1 when the open failed (its errno is the failure, of name) or fstat did
// (the descriptor is closed).
int statOpened(int fd, const std::string &name, struct stat &st) {
    fd = aboveStandardStreams(fd);
    if (fd < 0) {
        setError(errno, name);
        return -1;
    }
    if (fstat(fd, &st) != 0) {
        failWithErrno(fd);
        return -1;
    }
    return fd;
}

// Opens name for reading. A file to replace must be a regular file: it is opened without
// waiting for a writer, as a FIFO would, and without becoming the controlling terminal.
Handle openForReading(const std::string &name, unsigned share, bool toReplace) {
    int flags = O_RDONLY | O_CLOEXEC | (toReplace ? O_NONBLOCK | O_NOCTTY : 0);
    int fd = ::open(name.c_str(), flags);
    // A socket cannot be opened at all: as a device or a FIFO, it is no file to replace.
    if (fd < 0 && toReplace && errno == ENXIO)
        errno = EACCES;
    struct stat st;
    fd = statOpened(fd, name, st);
    if (fd < 0)
        return invalidHandle;
    if (S_ISDIR(st.st_mode) || (toReplace && !S_ISREG(st.st_mode)))
        return failWith(fd, errorNumber::accessDenied);
    if (toReplace && fcntl(fd, F_SETFL, O_RDONLY) != 0)
        return failWithErrno(fd);
    if (!sharingAllows(st, shareRead, share))
        return failWith(fd, errorNumber::sharingViolation);
    openFiles.push_back({fd, st.st_dev, st.st_ino, shareRead, share});
    return fd;
}

// Opens name for writing, creating it or emptying it. An existing file is opened with O_CREAT
// too, so that the kernel's protection of other users' files in shared directories applies.
Handle openForWriting(const std::string &name, unsigned share) {
    int flags = O_WRONLY | O_CLOEXEC | O_CREAT;
    bool created = true;
    int fd = ::open(name.c_str(), flags | O_EXCL, 0666);
    if (fd < 0 && errno == EEXIST) {
        created = false;
        fd = ::open(name.c_str(), flags, 0666);
    }
    struct stat st;
    fd = statOpened(fd, name, st);
    if (fd < 0)
        return invalidHandle;
    if (!created && isReadOnly(st))
        return failWith(fd, errorNumber::accessDenied);
    if (!sharingAllows(st, shareWrite, share))
        return failWith(fd, errorNumber::sharingViolation);
    if (S_ISREG(st.st_mode) && !created && ftruncate(fd, 0) != 0)
        return failWithErrno(fd);
    openFiles.push_back({fd, st.st_dev, st.st_ino, shareWrite, share});
    return fd;
}

// The directory that holds path, opened with access (O_RDONLY for its sync, O_PATH for lookups
// alone); -1 (errno set) on failure.
int openDirectoryHolding(std::string_view path, int access = O_RDONLY) {
    std::string directory = directoryPart(path);
    if (directory.empty())
        directory = ".";
    return ::open(directory.c_str(), access | O_DIRECTORY | O_CLOEXEC);
}

// Syncs the open directory fd; some file systems cannot sync a directory, and need not.
bool syncDirectory(int fd) {
    return fsync(fd) == 0 || errno == EINVAL;
}

// Syncs the open directory fd and closes it.
bool syncAndCloseDirectory(int fd) {
    bool ok = syncDirectory(fd);
    int err = errno;
    ::close(fd);
    if (!ok)
        setError(err);
    return ok;
}

bool syncDirectoryOf(std::string_view path) {
    int fd = openDirectoryHolding(path);
    if (fd < 0) {
        setError(errno);
        return false;
    }
    return syncAndCloseDirectory(fd);
}

// After a move of from to to: the directories of both names reach stable storage.
bool settleMove(const std::string &from, const std::string &to) {
    if (!syncDirectoryOf(to))
        return false;
    if (directoryPart(from) != directoryPart(to) && !syncDirectoryOf(from))
        return false;
    return true;
}

bool sameFile(const struct stat &a, const struct stat &b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The same file, not changed since before was taken: a write, a truncation, a change of its
// owner, mode or links all move its change time.
bool unchangedFile(const struct stat &before, const struct stat &now) {
    return sameFile(before, now) && before.st_size == now.st_size &&
           before.st_ctim.tv_sec == now.st_ctim.tv_sec &&
           before.st_ctim.tv_nsec == now.st_ctim.tv_nsec;
}

// The attribute that gives a program its capabilities; a write to the file removes it.
constexpr const char *capabilityAttribute = "security.capability";

// A replacement in progress. The directory that holds the replaced file is opened once, and
// every later step works relative to it: a path swapped after the open changes nothing outside
// that directory.
struct Replacement {
    std::string name;            // the temporary file's name, as the steps are given it
    int directory = -1;          // the open directory that holds both files
    bool directorySyncs = false; // opened for reading, so that it can be synced itself
    std::string temporaryEntry;  // the temporary file's name in that directory
    std::string replacedEntry;   // the replaced file's name there
    std::string replacedName;    // the replaced file's name, as the steps are given it
    struct stat replaced {};     // the replaced file as this run opened it
    std::string capability;      // its capability attribute, when it has one
    int lockDescriptor = -1;     // the reserved file, locked from its creation to the move
    struct stat reserved {};     // the reserved file
    long long turnDeadline = 0;  // monotonicMilliseconds until which the run waits for its turn
};
std::vector<Replacement> replacements;

// What a signal handler needs to remove the run's own temporary file, set while the run holds
// one that has not taken the source's place. Only calls that are safe in a handler use it.
struct OwnTemporary {
    volatile sig_atomic_t removable = 0;
    int directory = -1;
    char entry[NAME_MAX + 1] = {};
    dev_t device = 0;
    ino_t inode = 0;
};
OwnTemporary ownTemporary;
constexpr int interruptions[] = {SIGINT, SIGTERM, SIGHUP};

sigset_t interruptionSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int signalNumber : interruptions)
        sigaddset(&set, signalNumber);
    return set;
}

// Interruptions wait while this lives, and arrive when it ends.
struct InterruptionsHeld {
    sigset_t saved;
    InterruptionsHeld() {
        sigset_t blocked = interruptionSet();
        sigprocmask(SIG_BLOCK, &blocked, &saved);
    }
    ~InterruptionsHeld() { sigprocmask(SIG_SETMASK, &saved, nullptr); }
    InterruptionsHeld(const InterruptionsHeld &) = delete;
    InterruptionsHeld &operator=(const InterruptionsHeld &) = delete;
};

// From the rename on, an interruption comes too late: it waits until the run has ended.
void deferInterruptions() {
    sigset_t blocked = interruptionSet();
    sigprocmask(SIG_BLOCK, &blocked, nullptr);
}

// Removes the run's own temporary file, if it still stands under its name, and ends the process
// as the signal would have ended it.
void removeOwnTemporaryAndEnd(int signalNumber) {
    if (ownTemporary.removable != 0) {
        struct stat st;
        if (fstatat(ownTemporary.directory, ownTemporary.entry, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            st.st_dev == ownTemporary.device && st.st_ino == ownTemporary.inode)
            unlinkat(ownTemporary.directory, ownTemporary.entry, 0);
    }
    // The handler was reset to the default action when it was called: the signal, blocked while
    // the handler runs, ends the process when the handler returns.
    raise(signalNumber);
}

// From now on an interruption removes the temporary file that replacement reserved. A signal
// that the program was started to ignore (as nohup does) stays ignored.
void removeOnInterruption(const Replacement &replacement) {
    if (replacement.temporaryEntry.size() >= sizeof ownTemporary.entry)
        return;
    replacement.temporaryEntry.copy(ownTemporary.entry, replacement.temporaryEntry.size());
    ownTemporary.entry[replacement.temporaryEntry.size()] = '\0';
    ownTemporary.directory = replacement.directory;
    ownTemporary.device = replacement.reserved.st_dev;
    ownTemporary.inode = replacement.reserved.st_ino;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    ownTemporary.removable = 1;
    struct sigaction action {};
    action.sa_handler = removeOwnTemporaryAndEnd;
    action.sa_flags = SA_RESETHAND;
    action.sa_mask = interruptionSet();
    for (int signalNumber : interruptions) {
        struct sigaction old {};
        if (sigaction(signalNumber, nullptr, &old) == 0 && old.sa_handler != SIG_IGN)
            sigaction(signalNumber, &action, nullptr);
    }
}

// The temporary file is the run's own no longer: it takes the source's place, or stays as a
// failure left it.
void keepOnInterruption() {
    ownTemporary.removable = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

// Milliseconds of a clock that only goes forward.
long long monotonicMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Pauses before the next look at a file that another run holds: a little longer each round, up
// to 16 ms. False, without a pause, once the replacement's wait is over.
bool waitForTurn(const Replacement &replacement, int &round) {
    if (monotonicMilliseconds() >= replacement.turnDeadline)
        return false;
    long milliseconds = 1L << std::min(round++, 4);
    timespec pause{0, milliseconds * 1000000L};
    nanosleep(&pause, nullptr);
    return true;
}

Replacement *replacementOf(std::string_view name) {
    for (auto &replacement : replacements)
        if (replacement.name == name)
            return &replacement;
    return nullptr;
}

void endReplacement(std::string_view name) {
    for (auto it = replacements.begin(); it != replacements.end(); ++it) {
        if (it->name == name) {
            if (it->directory == ownTemporary.directory)
                keepOnInterruption();
            if (it->lockDescriptor >= 0)
                ::close(it->lockDescriptor);
            ::close(it->directory);
            replacements.erase(it);
            return;
        }
    }
}

// The replacement of name, or null with sharingViolation when no replacement was begun for it:
// another run's file stands there, or none.
Replacement *replacementOrFail(std::string_view name) {
    Replacement *replacement = replacementOf(name);
    if (replacement == nullptr)
        setNumber(errorNumber::sharingViolation);
    return replacement;
}

// What entry names in the replacement's directory, not followed if it is a link; false with
// errno set when nothing can be found there.
bool entryStat(const Replacement &replacement, const std::string &entry, struct stat &st) {
    return fstatat(replacement.directory, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

std::string entryPart(std::string_view path) {
    auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Extended attributes as libattr copies them. Its failures are kept here: the first that
// matters fails the copy. A security attribute that this process may not set is left behind,
// as the system leaves it behind for any copy that the user makes.
struct AttributeCopy {
    error_context context; // first, so that libattr's context leads back to the record
    int failure = 0;       // errno of the first failure that matters
    bool security = false; // the message being made names a security attribute
};

const char *quoteAsIs(error_context *context, const char *text) {
    if (text != nullptr && std::strncmp(text, "security.", 9) == 0)
        reinterpret_cast<AttributeCopy *>(context)->security = true;
    return text;
}

void keepQuoted(error_context *, const char *) {}

// The attributes that are copied with the permissions: all that libattr copies with them except
// the capability, which the first write would remove again.
int attributeToCopy(const char *name, error_context *context) {
    return std::strcmp(name, capabilityAttribute) != 0 &&
           attr_copy_check_permissions(name, context);
}

void noteFailure(error_context *context, const char *, ...) {
    auto *copy = reinterpret_cast<AttributeCopy *>(context);
    int err = errno;
    // What the file system cannot hold, the source cannot hold either.
    bool unsupported = err == ENOTSUP || err == ENOSYS;
    if (!unsupported && !(copy->security && err == EPERM) && copy->failure == 0)
        copy->failure = err != 0 ? err : EIO;
    copy->security = false;
}

// The owner and group of from for the file to, which has now; when the owner cannot be given
// away, at least the group. A file whose group cannot be kept either must not give its group
// access to another group. Where the file system gives every file the same owner (FAT, say),
// there is nothing to change.
bool copyOwnership(int to, const struct stat &now, const struct stat &from) {
    if (now.st_uid == from.st_uid && now.st_gid == from.st_gid)
        return true;
    if (fchown(to, from.st_uid, from.st_gid) == 0)
        return true;
    if (errno != EPERM)
        return false;
    if (now.st_gid == from.st_gid || (from.st_mode & S_IRWXG) == 0 ||
        fchown(to, static_cast<uid_t>(-1), from.st_gid) == 0)
        return true;
    errno = EPERM;
    return false;
}

} // namespace

const std::vector<std::string> &argumentList() {
    static const std::vector<std::string> arguments(savedArgv, savedArgv + savedArgc);
    return arguments;
}

std::string modulePath() {
    std::vector<char> path(4096);
    ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size())
        return std::string();
    return std::string(path.data(), static_cast<std::size_t>(length));
}

namespace os {

Handle standardHandle(Access access) {
    int fd = access == Access::read ? 0 : 1;
    if (fcntl(fd, F_GETFD) == -1) {
        setError(errno);
        return invalidHandle;
    }
    return fd;
}

int fileType(Handle handle) {
    struct stat st;
    if (handle < 0 || fstat(static_cast<int>(handle), &st) != 0)
        return fileTypeUnknown;
    if (S_ISCHR(st.st_mode))
        return fileTypeCharacter;
    if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))
        return fileTypePipe;
    return fileTypeDisk;
}

Handle createFile(std::string_view name, Access access, unsigned share) {
    std::string path = cString(name);
    if (path.empty()) {
        setNumber(errorNumber::fileNotFound);
        return invalidHandle;
    }
    return access == Access::write ? openForWriting(path, share)
                                   : openForReading(path, share, access == Access::readToReplace);
}

bool readFile(Handle handle, char *buffer, std::size_t size, std::size_t &count) {
    for (;;) {
        ssize_t got = ::read(static_cast<int>(handle), buffer, size);
        if (got >= 0) {
            count = static_cast<std::size_t>(got);
            return true;
        }
        if (errno != EINTR) {
            count = 0;
            setError(errno);
            return false;
        }
    }
}

bool writeGathered(Handle handle, std::span<const std::string_view> pieces) {
    // The pieces go in batches of at most IOV_MAX (1024 on Linux); next is the first piece not
    // yet written whole, of which done bytes are written. Empty pieces take no place in a batch,
    // and nothing at all to write makes no call.
#if defined(IOV_MAX)
    constexpr std::size_t batchSize = std::min<std::size_t>(IOV_MAX, 1024);
#else
    constexpr std::size_t batchSize = 16; // the least that POSIX allows
#endif
    iovec batch[batchSize];
    std::size_t next = 0;
    std::size_t done = 0;
    for (;;) {
        while (next < pieces.size() && done == pieces[next].size()) {
            ++next;
            done = 0;
        }
        if (next == pieces.size())
            return true;
        int count = 0;
        for (std::size_t i = next; i < pieces.size() && count < static_cast<int>(batchSize); ++i) {
            std::size_t skip = i == next ? done : 0;
            if (pieces[i].size() > skip)
                batch[count++] = {const_cast<char *>(pieces[i].data() + skip),
                                  pieces[i].size() - skip};
        }
        ssize_t put = ::writev(static_cast<int>(handle), batch, count);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            setError(errno);
            return false;
        }
        // A short write goes on where it stopped, inside a piece if need be.
        for (auto left = static_cast<std::size_t>(put); left > 0;) {
            std::size_t taken = std::min(left, pieces[next].size() - done);
            done += taken;
            left -= taken;
            if (done == pieces[next].size()) {
                ++next;
                done = 0;
            }
        }
    }
}

bool writeFile(Handle handle, const char *data, std::size_t size) {
    const std::string_view whole[] = {{data, size}};
    return writeGathered(handle, whole);
}

bool flushFile(Handle handle) {
    struct stat st;
    if (fstat(static_cast<int>(handle), &st) != 0) {
        setError(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode))
        return true;
    if (fsync(static_cast<int>(handle)) != 0) {
        setError(errno);
        return false;
    }
    return true;
}

bool closeHandle(Handle handle) {
    for (auto it = openFiles.begin(); it != openFiles.end(); ++it) {
        if (it->handle == handle) {
            openFiles.erase(it);
            break;
        }
    }
    if (::close(static_cast<int>(handle)) != 0) {
        setError(errno);
        return false;
    }
    return true;
}

bool deleteFile(std::string_view name) {
    std::string path = cString(name);
    struct stat st;
    if (path.empty() || lstat(path.c_str(), &st) != 0) {
        setError(path.empty() ? ENOENT : errno, path);
        return false;
    }
    if (S_ISDIR(st.st_mode) || isReadOnly(st)) {
        setNumber(errorNumber::accessDenied);
        return false;
    }
    if (isOpen(st)) {
        setNumber(errorNumber::sharingViolation); // Windows refuses to delete a file that is open
        return false;
    }
    if (unlink(path.c_str()) != 0) {
        setError(errno, path);
        return false;
    }
    return true;
}

bool moveFile(std::string_view name, std::string_view newName) {
    std::string from = cString(name);
    std::string to = cString(newName);
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno != EINVAL && errno != ENOSYS) {
            setError(errno, errno == ENOENT ? from : to);
            return false;
        }
        // The file system cannot refuse to replace by itself: a hard link can.
        if (link(from.c_str(), to.c_str()) != 0) {
            setError(errno, to);
            return false;
        }
        if (unlink(from.c_str()) != 0) {
            int err = errno;
            unlink(to.c_str());
            setError(err, from);
            return false;
        }
    }
    return settleMove(from, to);
}

bool openReplacementDirectory(std::string_view name, Handle replaced, std::string_view replacedName,
                              long turnWaitMilliseconds) {
    std::string path = cString(replacedName);
    if (directoryPart(name) != directoryPart(path)) {
        setNumber(errorNumber::invalidParameter); // the move must stay within one directory
        return false;
    }
    Replacement replacement;
    replacement.name = cString(name);
    replacement.temporaryEntry = entryPart(name);
    replacement.replacedEntry = entryPart(path);
    replacement.replacedName = path;
    replacement.turnDeadline = monotonicMilliseconds() + turnWaitMilliseconds;
    // The path as the user gave it, its links followed with the system's protections. A
    // directory that may be written but not read is kept for lookups alone, and synced through
    // its file system instead.
    replacement.directorySyncs = true;
    int fd = openDirectoryHolding(path);
    if (fd < 0 && errno == EACCES) {
        replacement.directorySyncs = false;
        fd = openDirectoryHolding(path, O_PATH);
    }
    fd = aboveStandardStreams(fd);
    if (fd < 0) {
        setError(errno, path); // a missing directory is pathNotFound, as for the file in it
        return false;
    }
    replacement.directory = fd;
    // The file that was opened must be the entry of its name in that directory: else a
    // directory on the way was swapped meanwhile, or the file moved away.
    struct stat named;
    bool found = fstat(static_cast<int>(replaced), &replacement.replaced) == 0 &&
                 entryStat(replacement, replacement.replacedEntry, named);
    if (!found && errno != ENOENT) {
        failWithErrno(fd);
        return false;
    }
    if (!found || !sameFile(named, replacement.replaced)) {
        ::close(fd);
        os::setLastErrorReason(errorNumber::sharingViolation,
                               path + " was moved or replaced after it was opened");
        return false;
    }
    // A capability that the file carries is given back after the last write, which removes it.
    std::vector<char> value(64);
    for (;;) {
        ssize_t length =
            fgetxattr(static_cast<int>(replaced), capabilityAttribute, value.data(), value.size());
        if (length >= 0) {
            replacement.capability.assign(value.data(), static_cast<std::size_t>(length));
            break;
        }
        if (errno != ERANGE)
            break; // none, or none that this file system holds
        value.resize(value.size() * 4);
    }
    replacements.push_back(std::move(replacement));
    return true;
}

// The failure of a replacement whose temporary file another run held longer than a run waits.
void failHeld(const Replacement &replacement) {
    std::string directory = directoryPart(replacement.name);
    if (directory.size() > 1)
        directory.pop_back();
    os::setLastErrorReason(errorNumber::sharingViolation,
                           replacement.temporaryEntry + " in " +
                               (directory.empty() ? std::string(".") : directory) +
                               " is held by another run");
}

// What removeLeftover finds at the temporary name in one look.
enum class Leftover { gone, held, failed };

Leftover removeOnce(const Replacement &replacement) {
    const std::string &entry = replacement.temporaryEntry;
    int directory = replacement.directory;
    struct stat st;
    if (!entryStat(replacement, entry, st)) {
        if (errno == ENOENT)
            return Leftover::gone;
        setError(errno, replacement.name);
        return Leftover::failed;
    }
    if (isOpen(st)) {
        setNumber(errorNumber::sharingViolation); // this run's own source, say
        return Leftover::failed;
    }
    int fd = -1;
    if (S_ISREG(st.st_mode)) {
        // A run that holds its file locks it: such a file is no leftover. Only a regular file is
        // ever opened here, never a device, FIFO or link that stands in its place.
        fd = openat(directory, entry.c_str(),
                    O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT)
            return Leftover::gone; // another run moved it away meanwhile
        // Another file opened, a lock that a live run holds, or (once locked, so that no run of
        // ours takes it meanwhile) another file under the name: another run is at work there.
        struct stat opened, now;
        if (fd >= 0 && (fstat(fd, &opened) != 0 || !sameFile(opened, st) ||
                        flock(fd, LOCK_EX | LOCK_NB) != 0 || !entryStat(replacement, entry, now) ||
                        !sameFile(now, st))) {
            ::close(fd);
            return Leftover::held;
        }
    }
    bool removed = unlinkat(directory, entry.c_str(), 0) == 0 || errno == ENOENT;
    int err = errno;
    if (fd >= 0)
        ::close(fd);
    if (!removed) {
        setError(err, replacement.name);
        // A sticky directory keeps another user's leftover from every run but its owner's.
        if ((err == EACCES || err == EPERM) && st.st_uid != geteuid())
            os::setLastErrorReason(lastError(), replacement.name +
                                                    " belongs to another user and no run holds "
                                                    "it: remove it");
        return Leftover::failed;
    }
    return Leftover::gone;
}

bool removeLeftover(std::string_view name) {
    Replacement *replacement = replacementOrFail(name);
    if (replacement == nullptr)
        return false;
    for (int round = 0;;) {
        switch (removeOnce(*replacement)) {
        case Leftover::gone:
            return true;
        case Leftover::failed:
            return false;
        case Leftover::held:
            if (!waitForTurn(*replacement, round)) {
                failHeld(*replacement);
                return false;
            }
        }
    }
}

Handle createReserved(std::string_view name, unsigned share) {
    Replacement *replacement = replacementOrFail(name);
    if (replacement == nullptr)
        return invalidHandle;
    for (int round = 0;;) {
        {
            // An interruption between the creation and the handler that removes the file waits
            // until the handler is ready.
            InterruptionsHeld held;
            // Readable and writable by this user alone until the replaced file's permissions
            // are given to it: a default access control list of the directory gives nobody
            // else anything either.
            int fd = aboveStandardStreams(
                openat(replacement->directory, replacement->temporaryEntry.c_str(),
                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600));
            if (fd < 0 && errno != EEXIST) {
                setError(errno, name);
                return invalidHandle;
            }
            struct stat st, named;
            if (fd >= 0 && fstat(fd, &st) != 0)
                return failWithErrno(fd);
            // Unless another run created the name meanwhile, or took the new file for a
            // leftover (it holds its lock, or removed it): that run's turn comes first.
            if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
                entryStat(*replacement, replacement->temporaryEntry, named) &&
                sameFile(named, st)) {
                int lock = fcntl(fd, F_DUPFD_CLOEXEC, 3);
                if (lock < 0)
                    return failWithErrno(fd);
                replacement->lockDescriptor = lock;
                replacement->reserved = st;
                openFiles.push_back({fd, st.st_dev, st.st_ino, shareWrite, share});
                removeOnInterruption(*replacement);
                return fd;
            }
            if (fd >= 0)
                ::close(fd);
        }
        if (!waitForTurn(*replacement, round)) {
            failHeld(*replacement);
            return invalidHandle;
        }
        if (!removeLeftover(name))
            return invalidHandle;
    }
}

bool stillInPlace(std::string_view name) {
    Replacement *replacement = replacementOrFail(name);
    if (replacement == nullptr)
        return false;
    struct stat named;
    bool replacedThere = entryStat(*replacement, replacement->replacedEntry, named) &&
                         unchangedFile(replacement->replaced, named);
    bool reservedThere = replacement->lockDescriptor < 0 ||
                         (entryStat(*replacement, replacement->temporaryEntry, named) &&
                          sameFile(replacement->reserved, named));
    if (!replacedThere) {
        os::setLastErrorReason(errorNumber::sharingViolation,
                               replacement->replacedName +
                                   " was replaced or changed by another program during the run");
        return false;
    }
    if (!reservedThere) {
        os::setLastErrorReason(errorNumber::sharingViolation,
                               replacement->name + " was moved or replaced during the run");
        return false;
    }
    return true;
}

bool copyPermissions(Handle from, Handle to) {
    int source = static_cast<int>(from);
    int target = static_cast<int>(to);
    struct stat st, now;
    // The owner and group first, while only this user may open the file; then the access
    // control list, which replaces any list that the directory gave the new file by default and
    // sets the permission bits with it, so that no step grants more than the replaced file does.
    if (fstat(source, &st) != 0 || fstat(target, &now) != 0 || !copyOwnership(target, now, st)) {
        setError(errno);
        return false;
    }
    AttributeCopy copy{{noteFailure, quoteAsIs, keepQuoted}, 0, false};
    if (perm_copy_fd(nullptr, source, nullptr, target, &copy.context) != 0 && copy.failure == 0)
        copy.failure = errno != 0 ? errno : EIO;
    if (copy.failure == 0 && (fstat(target, &now) != 0 ||
                              ((now.st_mode & 0777) != (st.st_mode & 0777) &&
                               fchmod(target, (now.st_mode & 07000) | (st.st_mode & 0777)) != 0)))
        copy.failure = errno;
    // Every other extended attribute; the capability comes back after the last write.
    if (copy.failure == 0 &&
        attr_copy_fd(nullptr, source, nullptr, target, attributeToCopy, &copy.context) != 0 &&
        copy.failure == 0 && errno != ENOTSUP && errno != ENOSYS)
        copy.failure = errno != 0 ? errno : EIO;
    if (copy.failure != 0) {
        setError(copy.failure);
        return false;
    }
    return true;
}

bool finishPermissions(std::string_view name) {
    Replacement *replacement = replacementOrFail(name);
    if (replacement == nullptr)
        return false;
    int fd = replacement->lockDescriptor;
    struct stat now;
    if (fstat(fd, &now) != 0) {
        setError(errno);
        return false;
    }
    // A set-ID bit only for the owner or group that the file really has: a file that could not
    // be given back to its owner must not run as the user who edited it.
    const struct stat &old = replacement->replaced;
    mode_t special = old.st_mode & S_ISVTX;
    if ((old.st_mode & S_ISUID) != 0 && now.st_uid == old.st_uid)
        special |= S_ISUID;
    if ((old.st_mode & S_ISGID) != 0 && now.st_gid == old.st_gid)
        special |= S_ISGID;
    bool modeChanges = (now.st_mode & 07000) != special;
    if (modeChanges && fchmod(fd, special | (now.st_mode & 0777)) != 0) {
        setError(errno);
        return false;
    }
    bool capabilitySet = false;
    if (!replacement->capability.empty()) {
        capabilitySet = fsetxattr(fd, capabilityAttribute, replacement->capability.data(),
                                  replacement->capability.size(), 0) == 0;
        // As for every security attribute: one that this process may not set stays behind.
        if (!capabilitySet && errno != EPERM && errno != ENOTSUP) {
            setError(errno);
            return false;
        }
    }
    if ((modeChanges || capabilitySet) && fsync(fd) != 0) {
        setError(errno);
        return false;
    }
    return true;
}

bool replaceFile(std::string_view name, std::string_view existingName) {
    Replacement *replacement = replacementOrFail(name);
    if (replacement == nullptr)
        return false;
    if (existingName != replacement->replacedName) {
        setNumber(errorNumber::invalidParameter); // only the file that was checked is replaced
        return false;
    }
    // What MoveFileExA refuses, rename would do: replace a directory, a read-only file or a
    // file that is open (of this process: others cannot be known).
    struct stat st;
    if (entryStat(*replacement, replacement->replacedEntry, st) &&
        (S_ISDIR(st.st_mode) || isReadOnly(st) || isOpen(st))) {
        setNumber(errorNumber::accessDenied);
        return false;
    }
    deferInterruptions();
    keepOnInterruption();
    if (renameat(replacement->directory, replacement->temporaryEntry.c_str(),
                 replacement->directory, replacement->replacedEntry.c_str()) != 0) {
        setError(errno, name);
        return false;
    }
    return true;
}

bool syncMove(std::string_view name) {
    Replacement *replacement = replacementOrFail(name);
    if (replacement == nullptr)
        return false;
    bool synced = replacement->directorySyncs ? syncDirectory(replacement->directory)
                                              : syncfs(replacement->lockDescriptor) == 0;
    int err = errno;
    endReplacement(name);
    if (!synced)
        setError(err);
    return synced;
}

void abandonReplacement(std::string_view name) {
    endReplacement(name);
}

void setLastError(unsigned number) {
    setNumber(number);
}

void answerInterruption() {
    // The signal handlers answer at once, on whatever the run is doing.
}

} // namespace os

unsigned lastError() {
    return latestError;
}

void exitProcess(unsigned code) {
    // A POSIX exit status holds one byte: a larger number leaves as 255.
    _exit(code <= 255 ? static_cast<int>(code) : 255);
}

std::uint32_t codeOffset(const void *address) {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(address) -
                                      reinterpret_cast<std::uintptr_t>(&__executable_start));
}

std::string siblingFileName(std::string_view path, std::string_view fileName) {
    return directoryPart(path) + std::string(fileName);
}

bool fileNamesIgnoreCase() {
    return false;
}

std::string linkTarget(std::string_view path) {
    std::string current = cString(path);
    for (int depth = 0; depth < 40; ++depth) {
        struct stat st;
        if (current.empty() || lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return current;
        std::vector<char> target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4095) + 1);
        ssize_t length = readlink(current.c_str(), target.data(), target.size());
        if (length <= 0 || static_cast<std::size_t>(length) >= target.size())
            return current;
        std::string next(target.data(), static_cast<std::size_t>(length));
        current = next[0] == '/' ? next : directoryPart(current) + next;
    }
    return current;
}

} // namespace platform
