// The steps of a replacement, taken one by one where the line files always take them together:
// what the creation of the temporary file does when something already stands at its name.
#include "platform/platform_system.h"

#include "foundation/error_numbers.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// A file, or a hard link to another file, planted at the temporary name after the leftover was
// removed and before the creation: the creation fails, and the planted file's bytes stay.
TEST(PlatformReplacement, CreationNeverTakesAFileThatStandsAtTheName) {
    struct Case {
        const char *name;
        bool hardLink; // else a file of its own
    };
    const Case cases[] = {{"a file", false}, {"a hard link to another file", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        dir.write("x.ini", "[A]\r\n");
        dir.write("other", "another file\r\n");
        const std::string temporary = dir.at("~~splc~~.tmp");
        platform::Handle source = platform::os::createFile(
            dir.at("x.ini"), platform::Access::readToReplace, platform::shareNone);
        ASSERT_NE(source, platform::invalidHandle);
        // No wait: a file at the name is seen at once.
        ASSERT_TRUE(platform::os::openReplacementDirectory(temporary, source, dir.at("x.ini"), 0));
        ASSERT_TRUE(platform::os::removeLeftover(temporary));
        if (c.hardLink)
            ASSERT_EQ(link(dir.at("other").c_str(), temporary.c_str()), 0);
        else
            dir.write("~~splc~~.tmp", "another file\r\n");

        platform::Handle made = platform::os::createReserved(temporary, platform::shareRead);
        EXPECT_EQ(made, platform::invalidHandle);
        unsigned number = platform::lastError();
        EXPECT_TRUE(number == errorNumber::sharingViolation || number == errorNumber::alreadyExists)
            << number;
        if (made != platform::invalidHandle) {
            platform::os::writeFile(made, "t", 1);
            platform::os::closeHandle(made);
        }
        EXPECT_EQ(readBytes(temporary), "another file\r\n");
        EXPECT_EQ(dir.read("other"), "another file\r\n");
        platform::os::abandonReplacement(temporary);
        platform::os::closeHandle(source);
    }
}

} // namespace
