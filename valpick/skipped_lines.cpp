#include "skipped_lines.h"

#include "foundation/arguments.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

constexpr std::size_t none = std::string_view::npos;

// True when a line begins at p: at the start of text (which begins at one), after a CR that no
// LF follows, or after a CR LF. An LF right after a CR belongs to that line's end.
bool lineStartsAt(std::string_view text, std::size_t p) {
    if (p == 0)
        return true;
    if (text[p - 1] == '\r')
        return text[p] != '\n';
    return text[p - 1] == '\n' && p >= 2 && text[p - 2] == '\r';
}

// True unless the bytes from p show that the line there is not looked at; a line that text cuts
// off before that shows counts as looked at.
bool lookedAtFrom(std::string_view text, std::size_t p, const LinesLookedAt &lookedAt) {
    if (lookedAt.bracketed && text[p] == '[')
        return true;
    std::size_t n = lookedAt.start.size();
    std::size_t shown = std::min(n, text.size() - p);
    for (std::size_t k = 0; k < shown; ++k)
        if (toUpperAsciiByte(text[p + k]) != lookedAt.start[k])
            return false;
    if (shown < n || !lookedAt.wholeLine)
        return true;
    return p + n == text.size() || text[p + n] == '\r';
}

// True when a line looked at begins at p.
bool lookedAtLineAt(std::string_view text, std::size_t p, const LinesLookedAt &lookedAt) {
    return lineStartsAt(text, p) && lookedAtFrom(text, p, lookedAt);
}

// The position of the first byte at or after from, or none.
std::size_t search(std::string_view text, std::size_t from, char byte) {
    const void *at = std::memchr(text.data() + from, byte, text.size() - from);
    return at ? static_cast<std::size_t>(static_cast<const char *>(at) - text.data()) : none;
}

// The first position of text, from 2 on, where a line looked at begins, or none, when every
// such line begins with the one byte first: the library's search for a byte finds it fastest.
// Where that byte stands inside a line, the search goes on after the line's end, so a line full
// of it costs no more than a line read whole.
std::size_t firstLookedAtByByte(std::string_view text, char first, const LinesLookedAt &lookedAt) {
    for (std::size_t p = 2; p < text.size(); ++p) {
        p = search(text, p, first);
        if (p == none || lookedAtLineAt(text, p, lookedAt))
            return p;
        if (!lineStartsAt(text, p) && (p = search(text, p, '\r')) == none)
            return none;
    }
    return none;
}

// A first byte as a quick test: byte | caseBit == value | caseBit holds for every byte that
// upper-cases to c (for a capital letter, both cases).
struct QuickByte {
    unsigned char value = 0;
    unsigned char caseBit = 0;
};

QuickByte quickByte(char c) {
    auto value = static_cast<unsigned char>(c);
    unsigned char caseBit = value >= 'A' && value <= 'Z' ? 0x20 : 0;
    return {static_cast<unsigned char>(value | caseBit), caseBit};
}

// The first position of text, from 2 on, where a line looked at begins, or none.
std::size_t firstLookedAt(std::string_view text, const LinesLookedAt &lookedAt) {
    QuickByte first = quickByte(lookedAt.start[0]);
    if (first.caseBit == 0 && !lookedAt.bracketed)
        return firstLookedAtByByte(text, lookedAt.start[0], lookedAt);
    QuickByte other = lookedAt.bracketed ? quickByte('[') : first;
    const auto *bytes = reinterpret_cast<const unsigned char *>(text.data());
    // A batch of positions is first tested branch-free (the compiler runs the test on many bytes
    // at once): a first byte that may begin a line looked at, right after a line end. Its flags
    // are then looked at eight at a time, and only a flagged position is looked at closely.
    constexpr std::size_t batch = 64;
    std::size_t p = 2;
    for (; p + batch <= text.size(); p += batch) {
        unsigned char flags[batch];
        for (std::size_t k = 0; k < batch; ++k) {
            const unsigned char *at = bytes + p + k;
            flags[k] = static_cast<unsigned char>(
                (((at[0] | first.caseBit) == first.value) |
                 ((at[0] | other.caseBit) == other.value)) &
                ((at[-1] == '\r') | ((at[-1] == '\n') & (at[-2] == '\r'))));
        }
        for (std::size_t k = 0; k < batch; k += 8) {
            std::uint64_t eight;
            std::memcpy(&eight, flags + k, sizeof eight);
            if (eight == 0)
                continue;
            for (std::size_t flagged = k; flagged < k + 8; ++flagged)
                if (flags[flagged] != 0 && lookedAtLineAt(text, p + flagged, lookedAt))
                    return p + flagged;
        }
    }
    for (; p < text.size(); ++p)
        if (lookedAtLineAt(text, p, lookedAt))
            return p;
    return none;
}

// The start of the last line of text, which text may not hold whole: the position after the
// last line end that has a byte after it, or 0. A CR as the last byte may still be followed by
// an LF, so its line counts as not whole.
std::size_t lastLineStart(std::string_view text) {
    if (text.size() < 2)
        return 0;
    std::size_t lastReturn = text.rfind('\r', text.size() - 2);
    if (lastReturn == none)
        return 0;
    return lastReturn + (text[lastReturn + 1] == '\n' ? 2 : 1);
}

} // namespace

LinesLookedAt outsideGroup(std::string_view group) {
    return {group, true, false};
}

LinesLookedAt insideGroup(std::string_view valueName) {
    return {valueName, false, true};
}

std::size_t skippableLength(std::string_view text, const LinesLookedAt &lookedAt) {
    if (lookedAt.start.empty())
        return 0; // every line may be looked at
    // The first two positions have too few bytes before them for the quick tests.
    for (std::size_t p = 0; p < std::min<std::size_t>(2, text.size()); ++p)
        if (lookedAtLineAt(text, p, lookedAt))
            return p;
    std::size_t p = firstLookedAt(text, lookedAt);
    return p != none ? p : lastLineStart(text);
}

void skipLines(LineFile &file, const LinesLookedAt &lookedAt) {
    std::string_view ahead = readAhead(file);
    if (!ahead.empty())
        takeReadAhead(file, skippableLength(ahead, lookedAt));
}
