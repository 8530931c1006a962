// Shared by the robustness tests: what a run may leave behind, and how to show where bytes
// differ.
#pragma once

#include "harness.h"
#include "tests/support/same_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

// The exit code that carries an error number: the number itself, 255 when it does not fit.
inline int exitCodeFor(int number) {
    return number <= 255 ? number : 255;
}

// The same as the launcher of program shows it: a Windows program's exit code is the whole
// number, of which the emulator passes on the low byte.
inline int exitCodeFor(int number, const Program &program) {
    return program.emulated() ? number & 255 : exitCodeFor(number);
}

// Every file of before, except those in mayChange, is still there with the same bytes, and
// nothing appeared beside them except the names in mayAppear.
inline ::testing::AssertionResult othersUnchanged(const Files &before, const Files &after,
                                                  const std::vector<std::string> &mayChange,
                                                  const std::vector<std::string> &mayAppear) {
    auto listed = [](const std::vector<std::string> &names, const std::string &name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    for (const auto &[name, bytes] : before) {
        if (listed(mayChange, name))
            continue;
        auto found = after.find(name);
        if (found == after.end())
            return ::testing::AssertionFailure() << name << " is lost";
        if (found->second != bytes)
            return ::testing::AssertionFailure() << name << " changed";
    }
    for (const auto &[name, bytes] : after)
        if (!before.count(name) && !listed(mayAppear, name))
            return ::testing::AssertionFailure() << name << " appeared";
    return ::testing::AssertionSuccess();
}

// SPLICER's promise about the source after any run, ended normally or not: its name holds the
// untouched source or the whole result, never nothing and never a part. At most the temporary
// file is left over beside it, and only while the source is untouched; every other file is as it
// was.
inline ::testing::AssertionResult sourceKept(const Files &before, const Files &after,
                                             const std::string &source, const std::string &result) {
    auto sourceNow = after.find(source);
    auto temporary = after.find(temporaryName);
    if (sourceNow == after.end())
        return ::testing::AssertionFailure() << source << " is missing";
    if (sourceNow->second != before.at(source)) {
        if (sourceNow->second != result)
            return ::testing::AssertionFailure()
                   << source << " is neither untouched nor the result: "
                   << sameBytes(sourceNow->second, result).message();
        if (temporary != after.end())
            return ::testing::AssertionFailure() << "the result took the source's place, yet "
                                                 << temporaryName << " is left over";
    }
    return othersUnchanged(before, after, {source, temporaryName}, {temporaryName});
}
