// Every error number that the programs set, report or compare, with its one-line meaning. The
// system's numbers are the Windows error numbers (the POSIX side maps errno values to them); the
// line files add their own numbers for misuse and for a lack of memory. A number is the fatal
// stop's exit code and the number in its report.
#pragma once

namespace errorNumber {

enum : int {
    fileNotFound = 2,        // the file does not exist
    pathNotFound = 3,        // a directory on the way does not exist
    tooManyOpenFiles = 4,    // no more files can be opened
    accessDenied = 5,        // a read-only file, a directory, or no permission
    invalidHandle = 6,       // not a usable handle
    notEnoughMemory = 8,     // the system had no memory left for the call
    invalidData = 13,        // data that a run refuses to edit, because editing it would lose data
    notSameDevice = 17,      // a move to another device
    writeProtected = 19,     // the medium is write-protected
    writeFault = 29,         // the device took nothing and said nothing
    generalFailure = 31,     // a failure of the device that the system gives no number for
    sharingViolation = 32,   // in use: the sharing of another open forbids the call
    invalidParameter = 87,   // an argument that the call cannot take
    fileNotAssigned = 102,   // the operation needs an assigned name, or a closed file to rename
    fileNotOpen = 103,       // closing, or writing to, a file that is not open
    notOpenForReading = 104, // reading, or the end test, on a file that is not reading
    notOpenForWriting = 105, // writing to a file that is reading; an open of an unknown type
    brokenPipe = 109,        // the reading end of the pipe is gone
    diskFull = 112,          // no room is left on the disk, or in the user's quota
    alreadyExists = 183,     // the name exists already
    outOfStringMemory = 203, // no memory was left for a string
    nameTooLong = 206,       // a name longer than the file services take
    fileTooLarge = 223,      // the file would grow past what is allowed
    deviceError = 1117,      // an I/O error of the device
    unresolvableName = 1921, // a name that cannot be resolved: too many symbolic links
};

} // namespace errorNumber
