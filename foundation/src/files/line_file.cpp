#include "foundation/line_file.h"

#include "failure_reason.h"
#include "foundation/line_scan.h"
#include "foundation/platform_conventions.h"
#include "gathered_output.h"
#include "lent_blocks.h"
#include "platform/platform.h"
#include "write_out.h"

#include <algorithm>
#include <cstring>
#include <utility>

LineFile consoleOutput;

namespace {

constexpr char carriageReturn = '\r';
constexpr char lineFeed = '\n';

// A regular file may be read in larger blocks, since nothing can see the difference.
constexpr std::size_t diskReadBlockSize = 64 * 1024;

// Room for the bytes of a write operation, so that its whole blocks leave in one system call
// (a multiple of the block; a window flush of SPLICER fits).
constexpr std::size_t writeBufferSize = 128 * lineFileBlockSize;

// A file name ends at its first zero byte.
std::string_view nameUpToZero(std::string_view name) {
    return name.substr(0, name.find('\0'));
}

// True when f's text is known to be LF text: its own line end is the LF alone.
bool lineFeedText(const LineFile &f) {
    return f.ownLineEnd.size() == 1;
}

// True when the two bytes are a UTF-16 byte-order mark, in either byte order.
bool isUtf16Mark(char first, char second) {
    auto a = static_cast<unsigned char>(first);
    auto b = static_cast<unsigned char>(second);
    return (a == 0xFF && b == 0xFE) || (a == 0xFE && b == 0xFF);
}

// The line ends that stand alone in the count bytes just read into the buffer, up to the first ^Z,
// where the data ends (end). Under POSIX conventions one look at every byte finds the first LF
// that no CR comes right before, the first CR that no LF follows (see foreignLineEndAhead) and
// the ^Z; elsewhere only the ^Z is looked for, and nothing is taken for a lone line end here.
LoneLineEnds blockEnds(const LineFile &f, std::size_t count) {
    if constexpr (posixConventions)
        return firstLoneLineEnds(
            {f.buffer.data(), count},
            {.afterReturn = f.afterReturn, .lineFeeds = true, .upToEndOfText = true});
    const void *stop = std::memchr(f.buffer.data(), endOfTextByte, count);
    std::size_t end =
        stop ? static_cast<std::size_t>(static_cast<const char *>(stop) - f.buffer.data()) : count;
    return {end, end, end};
}

// True when size bytes from bytes are all ^Z.
bool onlyEndsOfText(const char *bytes, std::size_t size) {
    return std::all_of(bytes, bytes + size, [](char c) { return c == endOfTextByte; });
}

// The number that refuses the data after the ^Z at end of the count bytes just read: invalidData
// when a byte other than ^Z follows it, the system's number when a read to find out fails, else
// 0. Only the bytes after the ^Z are read, into a block of their own: the bytes before it stay
// in the buffer to be read as lines.
int refusalAfterEndOfText(LineFile &f, std::size_t end, std::size_t count) {
    if (!onlyEndsOfText(f.buffer.data() + end + 1, count - end - 1))
        return errorNumber::invalidData;
    std::vector<char> after(f.buffer.size());
    for (;;) {
        std::size_t read = 0;
        if (!platform::readFile(f.handle, after.data(), after.size(), read))
            return static_cast<int>(platform::lastError());
        if (read == 0)
            return 0;
        if (!onlyEndsOfText(after.data(), read))
            return errorNumber::invalidData;
    }
}

// Cuts the data that the block just read holds off where the programs refuse it: reading text
// line by line and writing it back would damage it there, so it is never delivered, and the read
// that would take it fails instead (see fill).
// - Text that begins with a UTF-16 byte-order mark (FF FE or FE FF): each of its characters is
//   two bytes, so its CR LF is no line end to the reader, and every line end written back would
//   break the encoding. The mark is looked for whenever the first two bytes arrive, also one at a
//   time from a pipe.
// - With refusesDataAfterEndOfText, a ^Z that a byte other than ^Z follows: the text would end
//   there, and what follows would be lost. Refused at the ^Z, so that lines before it are read as
//   ever.
// lone holds the block's lone line ends (see blockEnds), of which the first that is not of the
// text's own kind is kept for foreignLineEndAhead; count is the number of bytes read.
void refuseDamagingData(LineFile &f, const LoneLineEnds &lone, std::size_t count) {
    const char *bytes = f.buffer.data();
    std::size_t cut = f.held;
    int refusal = errorNumber::invalidData;
    if (f.startSeen < 2 && f.held > 0) {
        if (f.startSeen == 0)
            f.firstByte = bytes[0];
        std::size_t second = f.startSeen == 0 ? 1 : 0; // the second byte's place in the block
        if (second < f.held && isUtf16Mark(f.firstByte, bytes[second]))
            cut = 0;
        f.startSeen = std::min<std::size_t>(2, f.startSeen + f.held);
    }
    if (cut == f.held && f.held < count && f.refusesDataAfterEndOfText)
        refusal = refusalAfterEndOfText(f, f.held, count);
    else if (cut == f.held)
        refusal = 0;
    f.afterReturn = f.held > 0 && bytes[f.held - 1] == carriageReturn;
    if (refusal != 0) {
        f.held = cut;
        f.dataEnded = true;
        f.refusal = refusal;
    }
    // In CR LF text the block's first lone line end is known already; LF text looks for a CR.
    f.foreignFrom = std::string_view::npos;
    if (posixConventions && !lineFeedText(f)) {
        f.foreignFrom = 0;
        f.foreignEnd = std::min({lone.lineFeed, lone.carriageReturn, f.held});
    }
}

// At the data's start, bytes that may begin a UTF-8 byte-order mark are read on until the mark
// is whole or shown to be none, so that it is found also when a pipe delivers it byte by byte.
// count is the number of bytes in the buffer; false on a failed read.
bool readWholeMark(LineFile &f, std::size_t &count) {
    if (f.buffer.size() < utf8ByteOrderMark.size())
        f.buffer.resize(utf8ByteOrderMark.size()); // reads of single bytes, as tests make them
    while (count > 0 && count < utf8ByteOrderMark.size() &&
           utf8ByteOrderMark.starts_with(std::string_view(f.buffer.data(), count))) {
        std::size_t more = 0;
        if (!platform::readFile(f.handle, f.buffer.data() + count, f.buffer.size() - count, more))
            return false;
        if (more == 0)
            break;
        count += more;
    }
    return true;
}

// Reads the next block into the buffer, skipping a UTF-8 byte-order mark at the data's start;
// false on a failed read.
bool readBlock(LineFile &f) {
    std::size_t count = 0;
    bool atStart = f.startSeen == 0;
    if (f.lending.currentLent)
        retireLentBlock(f);
    if (!platform::readFile(f.handle, f.buffer.data(), f.buffer.size(), count) ||
        (atStart && !readWholeMark(f, count))) {
        noteSystemFailureOf(f, true);
        f.taken = f.held = 0;
        return false;
    }
    LoneLineEnds lone = blockEnds(f, count);
    ++f.blocksRead;
    f.taken = 0;
    f.held = lone.end;
    f.returnAt = std::string_view::npos;
    f.loneFeedAt = std::min(lone.lineFeed, f.held);
    if (f.held < count || count == 0)
        f.dataEnded = true;
    refuseDamagingData(f, lone, count);
    if (atStart && std::string_view(f.buffer.data(), f.held).starts_with(utf8ByteOrderMark)) {
        f.utf8Mark = true;
        f.taken = utf8ByteOrderMark.size();
    }
    return true;
}

// fill when every byte of the buffer is taken.
bool refill(LineFile &f) {
    while (f.taken >= f.held) {
        if (f.dataEnded) {
            // At the end of the data; a read that reaches refused data fails.
            if (f.refusal != 0)
                noteFailureOf(f, f.refusal, true);
            return false;
        }
        if (!readBlock(f))
            return false;
    }
    return true;
}

// Reading: makes a byte available in the buffer; false at the end of the data (or on a failed
// read, which the operation that asked sees as the end). A ^Z ends the data: the buffer never
// holds it or anything after it, and nothing more is read. Data that is refused ends it too,
// but the first read that reaches it fails with the refusal's number.
inline bool fill(LineFile &f) {
    return f.taken < f.held || refill(f);
}

// The position of the first byte c in size bytes from bytes, or size.
std::size_t firstOf(const char *bytes, std::size_t size, char c) {
    const void *at = std::memchr(bytes, c, size);
    return at ? static_cast<std::size_t>(static_cast<const char *>(at) - bytes) : size;
}

// The position in the buffer of the first byte at or after the next one to take that ends a
// line's text (endsLineText), or held. Under POSIX conventions one search a line is made, for the
// byte that ends most lines of the text's kind, up to the rarer one, whose first is kept for the
// lines before it: in LF text a CR; in CR LF text (and before the kind is known) an LF that
// stands alone, which is the only kind of LF that can come before the next CR.
std::size_t lineTextEnd(LineFile &f) {
    const char *bytes = f.buffer.data();
    std::size_t rest = f.held - f.taken;
    if constexpr (!posixConventions)
        return f.taken + firstOf(bytes + f.taken, rest, carriageReturn);
    if (lineFeedText(f)) {
        if (f.returnAt == std::string_view::npos || f.returnAt < f.taken)
            f.returnAt = f.taken + firstOf(bytes + f.taken, rest, carriageReturn);
        return f.taken + firstOf(bytes + f.taken, f.returnAt - f.taken, lineFeed);
    }
    if (f.loneFeedAt < f.taken)
        f.loneFeedAt =
            f.taken + firstLoneLineEnds({bytes + f.taken, rest}, {.lineFeeds = true}).lineFeed;
    return f.taken + firstOf(bytes + f.taken, f.loneFeedAt - f.taken, carriageReturn);
}

// The position in text (the bytes of f's buffer from position at, a line's start, on) of its first
// line end that is not of f's own kind, or text.size(): see foreignLineEndAhead. In CR LF text the
// first lone LF that readLine keeps serves when it lies ahead; it is not changed here, for it
// holds from where readLine stands. Kept out of line: a reader of CR LF text calls it once a
// block, and its callers' loops run at every line.
#if defined(__GNUC__)
[[gnu::noinline]]
#endif
std::size_t
firstForeignLineEnd(const LineFile &f, std::size_t at) {
    std::string_view text(f.buffer.data() + at, f.held - at);
    if (posixConventions && lineFeedText(f))
        return firstOf(text.data(), text.size(), carriageReturn);
    std::size_t loneReturn = firstLoneLineEnds(text, {.lineFeeds = false}).carriageReturn;
    if constexpr (!posixConventions)
        return loneReturn;
    if (at <= f.loneFeedAt)
        return std::min(loneReturn, f.loneFeedAt - at);
    // Before the first lone CR every CR is followed by its LF: an LF after another byte is lone.
    for (std::size_t i = 0; (i += firstOf(text.data() + i, loneReturn - i, lineFeed)) < loneReturn;
         ++i)
        if (i == 0 || text[i - 1] != carriageReturn)
            return i;
    return loneReturn;
}

// Forgets all about the data of an earlier open: the next read starts the data afresh.
void startData(LineFile &f) {
    f.taken = f.held = 0;
    f.dataEnded = false;
    f.refusal = 0;
    f.startSeen = 0;
    f.firstByte = 0;
    f.afterReturn = false;
    f.utf8Mark = false;
    f.ownLineEnd = {};
    f.foreignFrom = std::string_view::npos;
    f.foreignEnd = 0;
    f.returnAt = std::string_view::npos;
    f.loneFeedAt = 0;
}

// The room for a line that needs more than room. Each growth copies the line into fresh memory,
// which costs far more than room that is never touched: a long line's room grows sixteen-fold,
// but never beyond 16 MiB or twice what the line needs, whichever is more.
std::size_t grownRoom(std::size_t room, std::size_t needed) {
    constexpr std::size_t generousUpTo = 16 * 1024 * 1024;
    return std::max(needed, std::min(16 * room, std::max(generousUpTo, 2 * needed)));
}

// Appends bytes to the buffer; when it returns, every whole block has left and the buffer holds
// only the last partial one. Whole blocks leave together in one call: those that fit the buffer
// after the bytes it held, then those that follow straight from data. False when a write failed
// (ioResult says why): nothing more is written, so that no byte reaches the file after a gap.
bool putBytes(LineFile &f, const char *data, std::size_t size) {
    if (size == 0)
        return true; // data may be null then
    if (f.gathered)
        return gatherBytes(f, data, size);
    if (f.held > 0) {
        // The buffer's size is a multiple of the block: filled up, it holds whole blocks only.
        std::size_t taken = std::min(size, f.buffer.size() - f.held);
        std::memcpy(f.buffer.data() + f.held, data, taken);
        f.held += taken;
        data += taken;
        size -= taken;
        std::size_t whole = f.held - f.held % lineFileBlockSize;
        bool written = writeOut(f, f.buffer.data(), whole);
        std::memmove(f.buffer.data(), f.buffer.data() + whole, f.held - whole);
        f.held -= whole;
        if (!written)
            return false;
    }
    if (size > 0) { // the buffer is empty here
        std::size_t whole = size - size % lineFileBlockSize;
        if (!writeOut(f, data, whole))
            return false;
        std::memcpy(f.buffer.data(), data + whole, size - whole);
        f.held = size - whole;
    }
    return true;
}

// Checks that f may be written, opening consoleOutput at its first use.
bool readyToWrite(LineFile &f) {
    if (f.state != LineFileState::writing && &f == &consoleOutput)
        openForWriting(f);
    if (f.state == LineFileState::writing)
        return true;
    bool reading = f.state == LineFileState::reading;
    noteFailureOf(f, reading ? errorNumber::notOpenForWriting : errorNumber::fileNotOpen, reading);
    return false;
}

// Makes the bytes deferred for f the first bytes of the write operation that begins; false when
// a write failed.
bool takeDeferred(LineFile &f) {
    if (f.deferred == 0)
        return true;
    f.deferred = 0;
    if (f.gathered)
        return writeWholeGathers(f);
    bool written = putBytes(f, f.deferredCopy.data(), f.deferredCopy.size());
    f.deferredCopy.clear();
    return written;
}

void endWriteOperation(LineFile &f) {
    if (f.characterDevice && f.held > 0) {
        writeOut(f, f.buffer.data(), f.held);
        f.held = 0;
    }
}

// Before f takes another file or goes: the output it lent blocks to copies what lies in them,
// and what f gathered as an output is dropped.
void leavePairings(LineFile &f) {
    stopLending(f);
    leaveGathered(f);
}

// Prepares f for a new open: an open f is closed first, its failure kept in ioResult.
bool prepareOpen(LineFile &f) {
    if (f.state == LineFileState::unassigned) {
        noteFailureOf(f, errorNumber::fileNotAssigned, false);
        return false;
    }
    if (f.state == LineFileState::reading || f.state == LineFileState::writing)
        close(f);
    f.state = LineFileState::closed;
    f.handle = platform::invalidHandle;
    startData(f);
    f.console = f.name.empty();
    f.characterDevice = false;
    f.durable = false;
    leavePairings(f);
    return true;
}

} // namespace

LineFile::~LineFile() {
    leavePairings(*this);
}

void assignName(LineFile &f, std::string_view name) {
    leavePairings(f);
    f.name.assign(nameUpToZero(name));
    f.state = LineFileState::closed;
    f.handle = platform::invalidHandle;
    startData(f);
}

// Opens f for reading with access and share.
static void openReading(LineFile &f, platform::Access access, unsigned share) {
    // Standard input cannot be read again from its start: it goes on where it stands, so a
    // second reading finds it at its end.
    if (f.console && f.state == LineFileState::reading)
        return;
    if (!prepareOpen(f))
        return;
    platform::Handle handle = f.console ? platform::standardHandle(platform::Access::read)
                                        : platform::createFile(f.name, access, share);
    if (handle == platform::invalidHandle) {
        noteSystemFailureOf(f, true);
        return;
    }
    bool disk = !f.console && platform::fileType(handle) == platform::fileTypeDisk;
    f.buffer.resize(disk ? diskReadBlockSize : lineFileBlockSize);
    f.handle = handle;
    f.state = LineFileState::reading;
}

void openForReading(LineFile &f, bool denyWriters) {
    openReading(f, platform::Access::read,
                denyWriters ? platform::shareNone : platform::shareWrite);
}

void openToReplace(LineFile &f) {
    openReading(f, platform::Access::readToReplace, platform::shareNone);
}

void openForWriting(LineFile &f, const LineFile *replacedFile, std::string_view replacedName) {
    if (!prepareOpen(f))
        return;
    bool replacing = replacedFile != nullptr && replacedFile->state == LineFileState::reading;
    platform::Handle handle =
        f.console   ? platform::standardHandle(platform::Access::write)
        : replacing ? platform::createReplacement(f.name, platform::shareRead, replacedFile->handle,
                                                  replacedName)
                    : platform::createFile(f.name, platform::Access::write, platform::shareRead);
    if (handle == platform::invalidHandle) {
        noteSystemFailureOf(f, false);
        return;
    }
    int type = platform::fileType(handle);
    if (type == platform::fileTypeUnknown) {
        if (!f.console)
            platform::closeHandle(handle);
        noteFailureOf(f, errorNumber::notOpenForWriting, false);
        return;
    }
    f.gathered = !f.console && type == platform::fileTypeDisk && enterGathered(f);
    f.buffer.resize(writeBufferSize); // a gathering file grows it when it needs the room
    f.handle = handle;
    f.characterDevice = type == platform::fileTypeCharacter;
    f.durable = replacing;
    f.state = LineFileState::writing;
}

namespace {

// The first line end read (consumed, empty for none) sets the text's own kind.
void noteOwnLineEnd(LineFile &f, std::string_view consumed) {
    if (!f.ownLineEnd.empty())
        return;
    f.ownLineEnd = !posixConventions ? crLf : consumed.empty() ? lineFeedAlone : consumed;
    if (lineFeedText(f))
        f.foreignFrom = std::string_view::npos; // looked for as in CR LF text until now
}

} // namespace

std::string readLine(LineFile &f) {
    std::string line;
    readLineInto(f, line);
    return line;
}

void readLineInto(LineFile &f, std::string &line) {
    line.clear();
    if (f.state != LineFileState::reading) {
        noteFailureOf(f, errorNumber::notOpenForReading, true);
        return;
    }
    // Take bytes up to the next line end or the end of the data (which a ^Z makes, see fill).
    while (fill(f)) {
        std::size_t end = lineTextEnd(f);
        std::size_t length = end - f.taken;
        if (line.capacity() - line.size() < length)
            line.reserve(grownRoom(line.capacity(), line.size() + length));
        line.append(f.buffer.data() + f.taken, length);
        f.taken = end;
        if (end < f.held)
            break;
    }
    // Consume the line end: a CR and one LF right after it, or an LF alone.
    std::string_view consumed;
    if (fill(f) && f.buffer[f.taken] == carriageReturn) {
        ++f.taken;
        consumed = crLf;
        if (fill(f) && f.buffer[f.taken] == lineFeed)
            ++f.taken;
    } else if (posixConventions && fill(f) && f.buffer[f.taken] == lineFeed) {
        ++f.taken;
        consumed = lineFeedAlone;
    }
    noteOwnLineEnd(f, consumed);
}

bool takeWholeLine(LineFile &f, std::string_view &line, std::string_view &lineEnd) {
    if (f.state != LineFileState::reading || f.taken >= f.held)
        return false;
    std::size_t end = lineTextEnd(f);
    // The line end must lie whole before the buffer's last byte: a CR there may still get its LF
    // from the next block, and the end of the buffer may be the end of the data, whose reading
    // readLine reports.
    if (end + 1 >= f.held)
        return false;
    const char *bytes = f.buffer.data();
    std::size_t endSize = bytes[end] == carriageReturn && bytes[end + 1] == lineFeed ? 2 : 1;
    line = {bytes + f.taken, end - f.taken};
    lineEnd = {bytes + end, endSize};
    f.taken = end + endSize;
    noteOwnLineEnd(f, bytes[end] == carriageReturn ? crLf : lineFeedAlone);
    return true;
}

std::string_view refillAhead(LineFile &f) {
    if (f.state != LineFileState::reading) {
        noteFailureOf(f, errorNumber::notOpenForReading, true);
        return {};
    }
    if (!fill(f))
        return {};
    return {f.buffer.data() + f.taken, f.held - f.taken};
}

void searchForeignLineEnd(LineFile &f, std::size_t at) {
    f.foreignFrom = at;
    f.foreignEnd = at + firstForeignLineEnd(f, at);
}

void takeReadAhead(LineFile &f, std::size_t count) {
    f.taken += std::min(count, f.held - f.taken);
}

void writeText(LineFile &f, std::string_view text, std::string_view more) {
    const std::string_view texts[] = {text, more};
    writeTexts(f, texts);
}

void writeTexts(LineFile &f, std::span<const std::string_view> texts) {
    if (!readyToWrite(f) || !takeDeferred(f))
        return;
    for (std::string_view text : texts)
        if (!putBytes(f, text.data(), text.size()))
            return; // nothing is written after a failed write
    endWriteOperation(f);
}

void deferTextApart(LineFile &f, std::string_view text) {
    if (text.empty())
        return; // no piece is empty
    if (f.gathered) {
        deferBytes(f, text.data(), text.size());
    } else {
        f.deferredCopy += text;
        f.deferred += text.size();
    }
}

std::string deferredText(const LineFile &f) {
    if (!f.gathered)
        return f.deferredCopy;
    std::string text;
    for (std::string_view piece : f.gathering.pieces)
        text += piece;
    return text.substr(text.size() - f.deferred);
}

void writeDeferred(LineFile &f) {
    writeTexts(f, {});
}

void dropDeferred(LineFile &f) {
    f.deferredCopy.clear();
    if (!f.gathered)
        f.deferred = 0;
    GatheredBytes &g = f.gathering;
    for (std::size_t n; f.deferred > 0; f.deferred -= n) {
        std::string_view &last = g.pieces.back();
        n = std::min(f.deferred, last.size());
        if (endsWithHeldCopy(f))
            f.held -= n; // a copy
        last.remove_suffix(n);
        if (last.empty())
            g.pieces.pop_back();
        g.pending -= n;
    }
}

void writeLine(LineFile &f, std::string_view text) {
    writeText(f, text, consoleLineEnd);
}

void close(LineFile &f) {
    switch (f.state) {
    case LineFileState::reading:
        if (f.console)
            return;
        if (!platform::closeHandle(f.handle))
            noteSystemFailureOf(f, true);
        break;
    case LineFileState::writing:
        dropDeferred(f);
        if (f.gathered ? !writeGathered(f, f.gathering.pending)
                       : !writeOut(f, f.buffer.data(), std::exchange(f.held, 0)))
            return; // stays open with its handle
        if (f.console)
            return;
        {
            // A replacement reaches stable storage before it takes the place of the file it
            // replaces.
            unsigned failure = 0;
            if (f.durable && !platform::flushFile(f.handle))
                failure = platform::lastError();
            if (!platform::closeHandle(f.handle) && failure == 0)
                failure = platform::lastError();
            if (failure != 0)
                noteFailure(static_cast<int>(failure), f.name, true);
        }
        break;
    default:
        noteFailureOf(f, errorNumber::fileNotOpen, false);
        return;
    }
    leaveGathered(f);
    f.handle = platform::invalidHandle;
    f.state = LineFileState::closed;
}

void eraseFile(LineFile &f) {
    if (f.state == LineFileState::unassigned) {
        noteFailureOf(f, errorNumber::fileNotAssigned, false);
        return;
    }
    if (!platform::deleteFile(f.name))
        noteSystemFailureOf(f, false);
}

// Gives the closed file of f's name the name newName through move, which renameFile and
// replaceFile choose; f then bears newName.
static void moveClosedFile(LineFile &f, std::string_view newName,
                           bool (*move)(std::string_view, std::string_view)) {
    if (f.state != LineFileState::closed) {
        noteFailureOf(f, errorNumber::fileNotAssigned, false);
        return;
    }
    // The name the file was to take is what a user knows: the one that exists or is read-only.
    if (!move(f.name, newName)) {
        noteFailure(static_cast<int>(platform::lastError()), newName, true);
        return;
    }
    f.name.assign(nameUpToZero(newName));
}

void renameFile(LineFile &f, std::string_view newName) {
    moveClosedFile(f, newName, platform::moveFile);
}

void replaceFile(LineFile &f, std::string_view replacedName) {
    moveClosedFile(f, replacedName, platform::replaceFile);
}
