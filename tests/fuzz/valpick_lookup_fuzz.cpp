// VALPICK's lookup over any file with any group, name and switches: a value it finds is a piece
// of one line of the file (with /LINE a whole line; trimmed of blanks unless /FULL), and passing
// over lines in bulk finds what looking at every line finds.
#include "foundation/line_file.h"
#include "fuzz_support.h"
#include "valpick/lookup.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace {

const ScratchDir scratch(memoryBackedDirectory());

// A positional argument: never empty, no zero byte, no double quote, no leading "/".
std::string positional(FuzzedDataProvider &input) {
    std::string text = input.ConsumeRandomLengthString(12);
    std::erase(text, '\0');
    std::erase(text, '"');
    if (text.empty() || text[0] == '/')
        text.insert(0, "x");
    return text;
}

// findValue over the file of options; skipInBulk off looks at every line one at a time.
std::optional<std::string> lookUp(const ValpickOptions &options, bool skipInBulk) {
    ioResult = 0;
    LineFile file;
    openIniFile(file, options.fileName);
    std::optional<std::string> value = findValue(file, options, skipInBulk);
    close(file);
    FUZZ_CHECK(ioResult == 0);
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    std::vector<std::string> arguments = {"file", positional(input), positional(input)};
    if (input.ConsumeBool())
        arguments.push_back("/FULL");
    if (input.ConsumeBool())
        arguments.push_back("/LINE");
    if (input.ConsumeBool())
        arguments.push_back("/DEF=" + positional(input));
    ValpickOptions options = sortValpickArguments(arguments);
    FUZZ_CHECK(options.positionalCount == 3);
    options.fileName = scratch.at("ini");
    // Text that reading refuses stops the run, which would end this process: the file holds none.
    std::string file = readableText(input.ConsumeRemainingBytesAsString(), false);
    writeBytes(options.fileName, file);

    std::optional<std::string> value = lookUp(options, true);
    FUZZ_CHECK(value == lookUp(options, false));
    if (!value)
        return 0;
    bool piece = false;
    for (const std::string &line : linesOf(file))
        piece =
            piece || (options.wholeLine ? line == *value : line.find(*value) != std::string::npos);
    FUZZ_CHECK(piece);
    if (!options.wholeLine && !options.full && !value->empty())
        FUZZ_CHECK(value->front() != ' ' && value->back() != ' ');
    return 0;
}
