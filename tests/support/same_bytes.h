// Byte-for-byte comparison for the tests, with failures that show where the bytes differ.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

// Bytes as a readable line: CR LF as ¶, every other control byte as <hex>.
inline std::string visible(const std::string &bytes) {
    std::string shown;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            shown += "\xC2\xB6";
            ++i;
        } else if (c < 32 || c >= 127) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "<%02X>", c);
            shown += hex;
        } else {
            shown += static_cast<char>(c);
        }
    }
    return shown;
}

// Byte-for-byte equality, showing short texts whole and long ones by their first difference.
inline ::testing::AssertionResult sameBytes(const std::string &actual,
                                            const std::string &expected) {
    if (actual == expected)
        return ::testing::AssertionSuccess();
    if (actual.size() + expected.size() < 4000)
        return ::testing::AssertionFailure()
               << "\n  actual:   " << visible(actual) << "\n  expected: " << visible(expected);
    std::size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
        ++at;
    auto around = [at](const std::string &s) {
        std::size_t from = at < 40 ? 0 : at - 40;
        return visible(s.substr(from, 80));
    };
    return ::testing::AssertionFailure()
           << "sizes " << actual.size() << " and " << expected.size()
           << " (actual, expected), first difference at byte " << at << "\n  actual:   ..."
           << around(actual) << "\n  expected: ..." << around(expected);
}
