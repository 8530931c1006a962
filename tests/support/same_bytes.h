// Byte-for-byte comparison for the tests, with failures that show where the bytes differ.
#pragma once

#include "tests/support/crlf.h"

#include <gtest/gtest.h>

#include <string>

// Bytes as a readable line: CR LF as ¶, every other control byte as <hex>.
inline std::string visible(const std::string &bytes) {
    return showCrlf(bytes, true);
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
