// Any bytes as a file, read in blocks of any size: the lines come out as the line rules say,
// whatever the block boundaries, up to the line where reading refuses them with invalidData, and
// the end (or the refusal) stays the end; the reader finds the CRs that no LF follows. The same
// bytes written in pieces of any size come out whole.
#include "foundation/line_file.h"
#include "fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace {

const ScratchDir scratch(memoryBackedDirectory());

void checkReading(const std::string &path, std::string_view bytes, std::size_t blockSize) {
    writeBytes(path, bytes);
    // The lines before a refusal come out whole; the refused line, which the refusal cuts short
    // unless it begins right there, fails.
    std::size_t refused = refusedFrom(bytes);
    std::vector<std::string> expected = linesOf(bytes.substr(0, refused));
    if (refused != std::string_view::npos && refused > 0 && bytes[refused - 1] != '\n')
        expected.pop_back();
    LineFile f;
    assignName(f, path);
    openForReading(f);
    FUZZ_CHECK(ioResult == 0);
    f.buffer.resize(blockSize); // every read asks the system for exactly this many bytes
    std::size_t count = 0;
    std::string line;
    while (!atEnd(f) && ioResult == 0) {
        // The reader's lone CRs: the first CR read ahead that no LF follows, the last byte read
        // ahead not counted, asked from each line's start and from a place inside the block.
        std::string_view ahead = readAhead(f);
        for (std::size_t from : {std::size_t{0}, ahead.size() / 2}) {
            std::size_t lone = std::string_view::npos;
            for (std::size_t i = from; i + 1 < ahead.size() && lone == std::string_view::npos; ++i)
                if (ahead[i] == '\r' && ahead[i + 1] != '\n')
                    lone = i;
            FUZZ_CHECK(loneReturnAhead(f, ahead, from) == lone);
        }
        readLineInto(f, line);
        if (ioResult != 0)
            break;
        FUZZ_CHECK(count < expected.size());
        FUZZ_CHECK(line == expected[count]);
        ++count;
    }
    FUZZ_CHECK(count == expected.size());
    if (refused == std::string_view::npos) {
        FUZZ_CHECK(ioResult == 0);
        FUZZ_CHECK(readLine(f).empty() && atEnd(f));
        FUZZ_CHECK(ioResult == 0);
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
            written.append(piece).append("\r\n");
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
    checkReading(scratch.at("read"), bytes, blockSize);
    checkWriting(scratch.at("written"), bytes, sizes);
    return 0;
}
