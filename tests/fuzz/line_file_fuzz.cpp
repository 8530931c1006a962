// Any bytes as a file, read in blocks of any size: the lines come out as the line rules say,
// whatever the block boundaries, up to the line where reading refuses them with invalidData, and
// the end (or the refusal) stays the end; the text's own line end is its first, and the reader
// finds the line ends of other kinds. The same
// bytes written in pieces of any size come out whole.
#include "foundation/line_file.h"
#include "fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace {

const ScratchDir scratch(memoryBackedDirectory());

// The first line end in ahead at or after from that is not of the kind of ownLineEnd (CR LF
// while not known): in CR LF text a CR that a byte other than LF follows or an LF without a CR
// right before it, in LF text any CR; npos when there is none.
std::size_t foreignEndIn(std::string_view ahead, std::size_t from, std::string_view ownLineEnd) {
    for (std::size_t i = from; i < ahead.size(); ++i) {
        if (ownLineEnd == "\n") {
            if (ahead[i] == '\r')
                return i;
        } else if ((ahead[i] == '\r' && i + 1 < ahead.size() && ahead[i + 1] != '\n') ||
                   (ahead[i] == '\n' && (i == 0 || ahead[i - 1] != '\r'))) {
            return i;
        }
    }
    return std::string_view::npos;
}

// The start of the first line that begins after position at of ahead, or npos.
std::size_t nextLineStart(std::string_view ahead, std::size_t at) {
    std::size_t end = ahead.find_first_of("\r\n", at);
    if (end == std::string_view::npos || end + 1 >= ahead.size())
        return std::string_view::npos;
    return end + (ahead[end] == '\r' && ahead[end + 1] == '\n' ? 2 : 1);
}

void checkReading(const std::string &path, std::string_view bytes, std::size_t blockSize,
                  bool refusesDataAfterEndOfText) {
    writeBytes(path, bytes);
    // The lines before a refusal come out whole; the refused line, which the refusal cuts short
    // unless it ends in an LF right there, fails.
    std::size_t refused = refusedFrom(bytes, refusesDataAfterEndOfText);
    std::vector<std::string> expected = linesOf(bytes.substr(0, refused));
    if (refused != std::string_view::npos && refused > 0 && bytes[refused - 1] != '\n' &&
        !expected.empty())
        expected.pop_back();
    LineFile f;
    assignName(f, path);
    openForReading(f);
    f.refusesDataAfterEndOfText = refusesDataAfterEndOfText;
    FUZZ_CHECK(ioResult == 0);
    f.buffer.resize(blockSize); // every read asks the system for exactly this many bytes
    std::size_t count = 0;
    std::string line;
    while (!atEnd(f) && ioResult == 0) {
        // The reader's line ends not of the text's own kind, the last byte read ahead not taken
        // for a lone CR, asked from a line's start and from the line after the block's middle.
        std::string_view ahead = readAhead(f);
        for (std::size_t from : {std::size_t{0}, nextLineStart(ahead, ahead.size() / 2)}) {
            if (from == std::string_view::npos)
                continue;
            FUZZ_CHECK(foreignLineEndAhead(f, ahead, from) ==
                       foreignEndIn(ahead, from, f.ownLineEnd));
        }
        readLineInto(f, line);
        if (ioResult != 0)
            break;
        FUZZ_CHECK(count < expected.size());
        FUZZ_CHECK(line == expected[count]);
        FUZZ_CHECK(f.ownLineEnd == ownLineEndOf(bytes));
        ++count;
    }
    FUZZ_CHECK(count == expected.size());
    if (refused == std::string_view::npos) {
        FUZZ_CHECK(ioResult == 0);
        FUZZ_CHECK(readLine(f).empty() && atEnd(f));
        FUZZ_CHECK(ioResult == 0);
        FUZZ_CHECK(f.ownLineEnd == ownLineEndOf(bytes));
        FUZZ_CHECK(f.utf8Mark == bytes.substr(0, bytes.find('\x1A')).starts_with(utf8Mark));
    } else {
        FUZZ_CHECK(ioResult == errorNumber::invalidData);
        ioResult = 0;
        FUZZ_CHECK(atEnd(f) && ioResult == errorNumber::invalidData);
        ioResult = 0;
    }
    close(f);
    FUZZ_CHECK(ioResult == 0);
}

// Writes bytes with writeText and writeLine in pieces whose sizes come from sizes.
void checkWriting(const std::string &path, std::string_view bytes, std::string_view sizes) {
    LineFile f;
    assignName(f, path);
    openForWriting(f);
    FUZZ_CHECK(ioResult == 0);
    std::string written;
    std::size_t at = 0;
    for (std::size_t i = 0; at < bytes.size(); ++i) {
        unsigned char size =
            sizes.empty() ? 200 : static_cast<unsigned char>(sizes[i % sizes.size()]);
        std::string_view piece = bytes.substr(at, (size % 2 == 0 ? size * 3u : size) + 1u);
        at += piece.size();
        if (size % 3 == 0) {
            writeLine(f, piece);
            written.append(piece).append(consoleLineEnd);
        } else if (size % 3 == 1) {
            std::string_view first = piece.substr(0, piece.size() / 3);
            writeText(f, first, piece.substr(first.size())); // one operation in two parts
            written.append(piece);
        } else {
            writeText(f, piece);
            written.append(piece);
        }
        // Whole blocks leave at once, or to a disk file in large writes that gather them: the
        // disk holds whole blocks, the buffer the rest.
        std::uintmax_t onDisk = std::filesystem::file_size(path);
        FUZZ_CHECK(onDisk % lineFileBlockSize == 0 && onDisk + f.held == written.size());
        FUZZ_CHECK(f.gathered || f.held < lineFileBlockSize);
    }
    close(f);
    FUZZ_CHECK(ioResult == 0);
    FUZZ_CHECK(readBytes(path) == written);
}

} // namespace

// The first byte chooses the read block size (1 to 255, or 0 for a large one), the next few the
// sizes of the written pieces; the rest is the file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 1)
        return 0;
    ioResult = 0;
    std::string_view input(reinterpret_cast<const char *>(data), size);
    std::size_t blockSize = data[0] == 0 ? 65536 : data[0];
    std::string_view sizes = input.substr(1, 4);
    std::string_view bytes = input.substr(std::min<std::size_t>(size, 5));
    checkReading(scratch.at("read"), bytes, blockSize, !sizes.empty() && sizes[0] % 2 != 0);
    checkWriting(scratch.at("written"), bytes, sizes);
    return 0;
}
