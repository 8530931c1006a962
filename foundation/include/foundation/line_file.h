// Text files read and written line by line, and standard output. Each operation reports its
// failure in ioResult, which the run end checks.
#pragma once

#include "foundation/error_numbers.h"
#include "foundation/platform_conventions.h"
#include "foundation/run_end.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Inline also where the compiler would judge the caller too large for more: for the few short
// operations that run at every line, where a call costs as much as their work.
#if defined(__GNUC__)
#define KEPT_INLINE [[gnu::always_inline]] inline
#else
#define KEPT_INLINE inline
#endif

enum class LineFileState { unassigned, closed, reading, writing };

struct LineFile;

// The bytes gathered for a disk file and not yet written, in order: pieces copied into its
// buffer (the first `held` bytes of it) and pieces that lie in blocks that a reading file lent
// it, where they lie (see lendBlocks). The file's last `deferred` bytes among them are deferred
// (see deferText). No piece is empty.
struct GatheredBytes {
    std::vector<std::string_view> pieces;
    std::size_t pending = 0;    // the bytes of the pieces
    std::uint64_t gone = 0;     // bytes that left the pieces since the open: written or dropped
    LineFile *lender = nullptr; // the reading file whose current block pieces may lie in
};

// A block that a reading file read earlier, kept while its output may still write bytes that
// lie in it.
struct RetiredBlock {
    std::vector<char> bytes;
    std::uint64_t freeAt = 0; // the output's `gone` bytes from which on no piece lies in bytes
};

// A reading file's blocks as it lends them to the file that writes its output (see lendBlocks).
struct LentBlocks {
    LineFile *borrower = nullptr;      // the output that may hold pieces of the blocks
    bool currentLent = false;          // a piece of the current block went to the borrower
    std::vector<RetiredBlock> retired; // the pool of earlier blocks, at most lentBlocksKept
};

// One file, or a console stream when its name is empty (standard input for reading, standard
// output for writing). Every byte passes through its buffer; see the operations below.
struct LineFile {
    std::string name;
    LineFileState state = LineFileState::unassigned;
    std::intptr_t handle = -1;
    std::vector<char> buffer;     // reading: the block last read; writing: bytes not yet written
    std::size_t taken = 0;        // reading: bytes of buffer already taken
    std::size_t held = 0;         // bytes that buffer holds
    std::uint64_t blocksRead = 0; // reading: the blocks read into buffer so far (each one new)
    bool dataEnded = false;       // reading: an empty read, a ^Z or refused data ended the data
    int refusal = 0;              // reading: the number of the failure that refused data ended it
    std::size_t startSeen = 0;    // reading: bytes of the data's start seen so far, up to two
    char firstByte = 0;           // reading: the data's first byte, once startSeen is not 0
    bool afterReturn = false;     // reading: the last byte taken into the buffer was a CR
    bool utf8Mark = false;        // reading: the data began with a UTF-8 byte-order mark (skipped)
    // reading: the line end of the text's own kind, known once its first line is read (see
    // readLine); empty before
    std::string_view ownLineEnd;
    // reading: where in buffer the last search for a line end not of the text's own kind began
    // (npos: none yet), and the first one it found (held: none)
    std::size_t foreignFrom = std::string_view::npos;
    std::size_t foreignEnd = 0;
    // reading, under POSIX conventions, where readLine last searched for a line's end: in LF
    // text the first CR in buffer at or after that place (npos: not searched since the buffer
    // was filled; held: none), else the first LF there that no CR comes right before (held: none)
    std::size_t returnAt = std::string_view::npos;
    std::size_t loneFeedAt = 0;
    // reading: a ^Z followed by any byte other than ^Z is refused data (see readLine); set
    // before the first read
    bool refusesDataAfterEndOfText = false;
    bool console = false;         // opened on a standard handle, which closing keeps open
    bool characterDevice = false; // writing: every write operation ends with the write-out
    bool durable = false;    // writing: a replacement, which reaches stable storage when closed
    bool gathered = false;   // writing: a disk file whose whole blocks leave in large writes
    GatheredBytes gathering; // writing, when gathered: the bytes not yet written
    // writing: the number of bytes deferred (see deferText), the last ones gathered or else those
    // of deferredCopy
    std::size_t deferred = 0;
    std::string deferredCopy;
    LentBlocks lending; // reading: the blocks lent to the output, when lendBlocks paired them

    LineFile() = default;
    // Neither copied nor moved: a disk file open for writing is listed by its address for the
    // stop to write out its gathered blocks, a source and its output know each other by address
    // (lendBlocks), and a copy would share its handle.
    LineFile(const LineFile &) = delete;
    LineFile &operator=(const LineFile &) = delete;
    // A file still open for writing leaves the list of those that the fatal stop writes out.
    ~LineFile();
};

// Bytes move in blocks of this size; a run of whole blocks may leave in one system call. Each
// write operation writes out the whole blocks it completes, except to a disk file: there they
// are gathered into large writes, and whatever stop ends the run first writes out the whole
// blocks gathered, so that the disk holds the same bytes at every stop.
constexpr std::size_t lineFileBlockSize = 128;

// Standard output of the program; opens itself for writing at its first write.
extern LineFile consoleOutput;

// Binds name (up to its first zero byte) to f, empties the buffer, state closed. Never fails.
void assignName(LineFile &f, std::string_view name);

// Opens the existing file of f's name (standard input for the empty name) for reading from its
// first byte, closing f first if it is open. Others may still open the file for writing unless
// denyWriters is set. Fails with fileNotAssigned when f is unassigned, else with the system's
// number.
void openForReading(LineFile &f, bool denyWriters = false);

// openForReading of a file that is to be replaced, denying writers: only a regular file is
// taken (accessDenied for a device, a FIFO, a socket or a directory, and never waiting for a
// writer); links lead to it as the system resolves them.
void openToReplace(LineFile &f);

// Creates the file of f's name or empties it (standard output for the empty name), closing f
// first if it is open. With replacedFile, an open file that the new one is to replace under the
// name replacedName: a file left at f's name by an earlier run is removed, the new file is
// created new, is never reached through a link, stays reserved against other runs until it is
// renamed, takes the owner, group, permissions and extended attributes of replacedFile, and
// reaches stable storage when it is closed; it is made only while replacedName still names
// replacedFile (else sharingViolation). Fails with fileNotAssigned, notOpenForWriting or the
// system's number.
void openForWriting(LineFile &f, const LineFile *replacedFile = nullptr,
                    std::string_view replacedName = {});

// The UTF-8 byte-order mark. Reading skips it at the start of the data (utf8Mark tells), so it is
// never part of the first line.
constexpr std::string_view utf8ByteOrderMark = "\xEF\xBB\xBF";

// The next line without its line end, which is consumed: CR LF, a CR alone and, under POSIX
// conventions, an LF alone. The first line end read sets the text's own kind (ownLineEnd): CR LF
// for a CR LF or a lone CR, LF for a lone LF, and for text without any line end LF under POSIX
// conventions; elsewhere always CR LF. Fails with notOpenForReading, or with invalidData when the
// line reaches data that reading refuses: text that begins with a UTF-16 byte-order mark (FF FE or
// FE FF), and with refusesDataAfterEndOfText a ^Z that any byte other than a ^Z follows (found by
// reading on from the ^Z only; a failed read there fails with the system's number). The bytes
// before the refused one are read as ever.
std::string readLine(LineFile &f);

// readLine into line, replacing its content and reusing its memory.
void readLineInto(LineFile &f, std::string &line);

// readLine of a line whose text and line end lie whole in the bytes that f has read ahead, seen
// where they lie: line shows the text, lineEnd the line end as the data holds it (CR LF, a CR
// alone or an LF alone), and both stay valid until f reads its next block. False, and nothing
// taken, when reading the line needs more than those bytes (or fails): readLine takes it then.
bool takeWholeLine(LineFile &f, std::string_view &line, std::string_view &lineEnd);

// True when f's next read fills its buffer anew: every view into the bytes read ahead ends then.
inline bool readsNextBlock(const LineFile &f) {
    return f.taken >= f.held;
}

// readAhead when f is not reading or has taken every byte of its buffer.
std::string_view refillAhead(LineFile &f);

// The bytes that f has read ahead of the next read, up to the end of the data (never a ^Z), so
// that a reader may take many whole lines at once; refills the buffer first when all of it is
// taken. Empty exactly when atEnd(f), and it ends before refused data. Fails as atEnd does.
// Inline: a reader asks at every line, and mostly bytes are ahead.
inline std::string_view readAhead(LineFile &f) {
    if (f.state == LineFileState::reading && !readsNextBlock(f))
        return {f.buffer.data() + f.taken, f.held - f.taken};
    return refillAhead(f);
}

// True when no more line data can be read: the end of the data or a ^Z next. Fails with
// notOpenForReading, or with invalidData (then true) when refused data is next.
inline bool atEnd(LineFile &f) {
    // Nothing read ahead after a refill is the end of the data (or a ^Z next).
    return readAhead(f).empty();
}

// The position in ahead (bytes that readAhead(f) returned and f still holds) of the first line
// end at or after from that is not of the text's own kind (ownLineEnd, CR LF while not known), or
// npos. In CR LF text that is a CR that no LF follows and, under POSIX conventions, an LF that no
// CR comes right before; in LF text any CR. A CR as the last byte read ahead of CR LF text is not
// taken: the byte after it is not read yet. from is a line's start. The reader finds the first of
// each block of CR LF text as it reads the block, so that one costs nothing more.
std::size_t foreignLineEndAhead(LineFile &f, std::string_view ahead, std::size_t from);

// Records in f (foreignFrom, foreignEnd) where the first line end not of the text's own kind at or
// after position at of its buffer lies, as foreignLineEndAhead finds it.
void searchForeignLineEnd(LineFile &f, std::size_t at);

// The last search's answer holds for any place between where it began and what it found: a
// reader that asks at every line mostly gets it at once.
inline std::size_t foreignLineEndAhead(LineFile &f, std::string_view ahead, std::size_t from) {
    auto base = static_cast<std::size_t>(ahead.data() - f.buffer.data());
    std::size_t at = base + from;
    if (f.foreignFrom == std::string_view::npos || at < f.foreignFrom || at > f.foreignEnd)
        searchForeignLineEnd(f, at);
    return f.foreignEnd < f.held ? f.foreignEnd - base : std::string_view::npos;
}

// Takes the first count bytes of readAhead(f), as reading them would.
void takeReadAhead(LineFile &f, std::size_t count);

// Lets output, a disk file open for writing whose blocks are gathered, take long texts that lie
// in the block that source (open for reading) read last without copying them: they are written
// from where they lie, in the gathered writes, which cost one system call each as before. source
// then keeps every block that output may still write from, in a pool of at most lentBlocksKept
// blocks, until output has written it; when none is free and the pool is full, output copies
// the texts it holds. Pairs the two until output is closed or either is opened anew, assigned or
// destroyed (closing source keeps its blocks). Does nothing when either file is not so, or where
// a gathered write costs more system calls than a plain one (Windows): output then copies as
// ever.
void lendBlocks(LineFile &source, LineFile &output);

// The most blocks that a lending source keeps besides the one it reads into (see lendBlocks):
// 2 MiB at its disk block size of 64 KiB, which a gathered write of 1 MiB needs about half of.
constexpr std::size_t lentBlocksKept = 32;

// Writes the bytes deferred for f (see deferText), then those of text, then those of more, in one
// write operation: a disk file whose blocks are gathered takes them exactly as it takes them
// joined, and nothing is written after a failed write. Fails with fileNotOpen, notOpenForWriting
// (reading) or the system's number.
void writeText(LineFile &f, std::string_view text, std::string_view more = {});

// Writes the bytes of each of texts in turn, in one write operation, as writeText does.
void writeTexts(LineFile &f, std::span<const std::string_view> texts);

// The shortest text that a gathered file takes where it lies, in a block lent to it (see
// lendBlocks): a shorter one costs less to copy than to write as a piece of its own.
constexpr std::size_t shortestGatheredView = 4096;

// True when f's gathered bytes end with a copy that ends where its held bytes end: a copy
// appended next goes on that piece. (A view never ends inside f's buffer.)
inline bool endsWithHeldCopy(const LineFile &f) {
    const std::vector<std::string_view> &pieces = f.gathering.pieces;
    return f.held > 0 && pieces.back().data() + pieces.back().size() == f.buffer.data() + f.held;
}

// deferText of a text that its inline part does not take.
void deferTextApart(LineFile &f, std::string_view text);

// Appends text to the bytes deferred for f: they wait until the next write operation on f
// (writeDeferred, or a writeText, which takes them as its first bytes), so that no stop writes
// any of them out before; text needs to stay valid only until deferText returns. Inline: a writer
// defers many short texts, and the common one, a text that goes on the copy that f's gathered bytes
// end with, costs a short copy.
KEPT_INLINE void deferText(LineFile &f, std::string_view text) {
    GatheredBytes &g = f.gathering;
    std::size_t n = text.size();
    char *to = f.buffer.data() + f.held;
    if (!f.gathered || n >= shortestGatheredView || n > f.buffer.size() - f.held ||
        !endsWithHeldCopy(f)) {
        deferTextApart(f, text);
        return;
    }
    // A text of up to 16 bytes (most are a line end or a short text) by two moves of a fixed size
    // that may overlap: less than a call costs.
    const char *from = text.data();
    if (n > 16) {
        std::memcpy(to, from, n);
    } else if (n >= 8) {
        std::memcpy(to, from, 8);
        std::memcpy(to + n - 8, from + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(to, from, 4);
        std::memcpy(to + n - 4, from + n - 4, 4);
    } else if (n > 0) {
        to[0] = from[0];
        to[n / 2] = from[n / 2];
        to[n - 1] = from[n - 1];
    }
    g.pieces.back() = {g.pieces.back().data(), g.pieces.back().size() + n};
    f.held += n;
    g.pending += n;
    f.deferred += n;
}

// A copy of the bytes deferred for f.
std::string deferredText(const LineFile &f);

// Writes the bytes deferred for f in one write operation, as writeText of them joined would, and
// defers none: a write operation of nothing. Fails as writeText does.
void writeDeferred(LineFile &f);

// Drops the bytes deferred for f: they are never written.
void dropDeferred(LineFile &f);

// The line end of CR LF text, which every line written under Windows conventions gets.
constexpr std::string_view crLf = "\r\n";

// The line end of LF text.
constexpr std::string_view lineFeedAlone = "\n";

// The line end of a console line (writeLine): CR LF, under POSIX conventions LF.
constexpr std::string_view consoleLineEnd = posixConventions ? lineFeedAlone : crLf;

// Writes the bytes of text, then consoleLineEnd.
void writeLine(LineFile &f, std::string_view text);

// Writes out what the buffer holds (to stable storage for a replacement) and closes f, dropping
// the bytes deferred; a console file keeps its standard handle and stays open. Fails with
// fileNotOpen when f is not open.
void close(LineFile &f);

// Deletes the file of f's name, whatever f's state. Fails with fileNotAssigned or the system's
// number.
void eraseFile(LineFile &f);

// Gives the closed file of f's name the name newName, which must not exist yet; f then bears
// newName. Fails with fileNotAssigned when f is not closed, else with the system's number
// (alreadyExists when newName exists).
void renameFile(LineFile &f, std::string_view newName);

// Puts the closed file of f's name, made by openForWriting with a replaced file, in the place
// of the file called replacedName, in one step: every open of that name, at any moment, finds
// the old file or this one, whole, and the new name has reached stable storage when the
// operation ends. f then bears replacedName. A read-only file, or one that is open, is never
// replaced (accessDenied), nor is it when f's name no longer names the file that f made
// (sharingViolation); on failure both files stay as they were, and once the file has taken the
// name the operation succeeds. Fails with fileNotAssigned when f is not closed, else with the
// system's number.
void replaceFile(LineFile &f, std::string_view replacedName);
