/*
 * Passes file-name work to the platform layer, adding only case folding for names the user typed.
 */
#include "foundation/file_names.h"

#include "foundation/arguments.h"
#include "platform/platform.h"

std::string siblingFileName(std::string_view path, std::string_view fileName) {
    return platform::siblingFileName(path, fileName);
}

// Where the platform ignores case in file names, "app.ini" becomes "APP.INI"; bytes other than a
// to z stay as typed.
std::string typedFileName(std::string_view typed) {
    return platform::fileNamesIgnoreCase() ? toUpperAscii(typed) : std::string(typed);
}

std::string linkTarget(std::string_view path) {
    return platform::linkTarget(path);
}
