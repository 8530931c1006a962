/*
 * Turns SPLICER's arguments into one SplicerOptions record. applySwitch handles one switch at a
 * time, toggling a flag or taking the /NEW= or /INIGR= value. sortSplicerArguments places the
 * positional arguments, then derives the effective settings: /FIRST and /LAST reinterpretation,
 * the two-argument replace form, case folding and the "@" file marker. parseSplicerOptions adds
 * the version and usage exits and completes the paths.
 */
#include "options.h"

#include "foundation/arguments.h"
#include "foundation/file_names.h"
#include "foundation/run_end.h"
#include "foundation/version.h"

#include <string_view>

namespace {

// An unknown switch sets the positional count to this value. Later increments only raise it, so
// the count never returns to 2 or 3; later positionals are not stored, and the command line is
// unusable.
constexpr int unrecognisedSwitch = 99;

// Applies one switch; returns false when it is not one of SPLICER's.
bool applySwitch(SplicerOptions &options, const std::string &argument) {
    // Switches match in any case. The /INIGR= value comes from this upper-cased copy, while the
    // /NEW= name comes from the argument as typed.
    std::string s = toUpperAscii(argument);
    // Flag switches toggle, so giving one twice cancels it.
    if (s == "/REPL")
        options.replace = !options.replace;
    else if (s == "/NOLIN")
        options.characterMode = !options.characterMode;
    else if (s == "/C")
        options.caseSensitive = !options.caseSensitive;
    else if (s == "/ONCE")
        options.onlyOnce = !options.onlyOnce;
    else if (s == "/BEF")
        options.insertBefore = !options.insertBefore;
    else if (s == "/FIRST")
        options.position = PositionMode::firstLine;
    else if (s == "/LAST")
        options.position = PositionMode::lastLine;
    else if (startsWith(s, "/NEW=")) {
        options.newFileGiven = true;
        // Upper-cased where file names ignore case; as typed where case tells files apart. A
        // file name is never shortened: a cut name could be another file, which the run would
        // empty. One too long for the system fails when it is opened.
        options.outputPath = typedFileName(std::string_view(argument).substr(5));
    } else if (startsWith(s, "/INIGR=")) {
        options.groupGiven = true;
        options.groupHeader = bracketedGroupName(switchValue(s, 7));
    } else
        return false;
    return true;
}

} // namespace

SplicerOptions sortSplicerArguments(const std::vector<std::string> &arguments, bool &usable) {
    SplicerOptions options;
    // A help or version request yields default options and usable false.
    if (commandLineRequest(arguments) != CommandLineRequest::run) {
        usable = false;
        return options;
    }
    int positionalCount = 0;
    for (const std::string &a : arguments) {
        if (isSwitch(a)) {
            if (!applySwitch(options, a))
                positionalCount = unrecognisedSwitch;
            continue;
        }
        ++positionalCount;
        if (positionalCount == 1)
            options.sourcePath = a;
        else if (positionalCount == 2)
            options.searchString = a;
        else if (positionalCount == 3)
            options.text = a;
    }

    // Example: "f.ini /LAST line" gives two positionals. "line" moves to text, the count becomes 3
    // so the replace step below is skipped, and the edit happens once, before, unless /FIRST is
    // used within a group.
    if (options.position != PositionMode::searchHit) {
        // The second positional argument was TEXT, not a search string.
        options.text = options.searchString;
        options.searchString.clear();
        ++positionalCount;
        options.replace = false;
        options.onlyOnce = true;
        options.insertBefore = !(options.position == PositionMode::firstLine && options.groupGiven);
    }
    // A search string without TEXT means replacing each hit with nothing, which removes it.
    if (positionalCount == 2)
        options.replace = true;
    usable = positionalCount == 2 || positionalCount == 3;
    if (!usable)
        return options;
    // Replacing overrides /BEF.
    if (options.replace)
        options.insertBefore = false;
    // Folded to upper case, the same way searchedByte folds the searched bytes.
    if (!options.caseSensitive)
        options.searchString = toUpperAscii(options.searchString);
    // "@name" names the insert file, and the marker is dropped. An empty text stays inline.
    if (!options.text.empty() && options.text[0] == '@') {
        options.textFromFile = true;
        options.text.erase(0, 1);
    }
    return options;
}

SplicerOptions parseSplicerOptions() {
    std::vector<std::string> arguments = allArguments();
    CommandLineRequest request = commandLineRequest(arguments);
    if (request == CommandLineRequest::version)
        printVersionAndEnd("splicer");
    bool usable = false;
    SplicerOptions options = sortSplicerArguments(arguments, usable);
    // printSplicerUsage does not return, so the code below runs only for usable options.
    if (!usable)
        printSplicerUsage(request == CommandLineRequest::help ? UsageReason::asked
                                                              : UsageReason::unusable);
    // The source is edited where it really lies, so a symbolic link stays a link, and the
    // temporary file lies beside that file.
    options.editedPath = linkTarget(options.sourcePath);
    // Without /NEW=, output goes to a temporary file beside the edited file, which it later
    // replaces.
    if (!options.newFileGiven)
        options.outputPath = siblingFileName(options.editedPath, temporaryFileName);
    return options;
}

void printSplicerUsage(UsageReason reason) {
    printUsageAndEnd(
        {
            "SPLICER   Modifiy a file, inserting/replacing either lines or text in a file.",
            "usage: SPLICER File SEARCHstring|/FIRST|/LAST [TEXT] {switches}",
            " /FIRST, /LAST or SEARCHstring -> position in file/ini-group.",
            " TEXT    What to insert/replace the found. TEXT is a string, a filename with a",
            "         leading \"@\" or nothing (i.e. remove the line/text).",
            " /C      Casesensitive search for SEARCHstring.",
            " /NOLIN  Insert/replace characters, not whole lines.",
            " /ONCE   Modify first found occurence only.",
            " /REPL   Replace instead of insert.",
            " /BEF    If insert, insert text before the found text (default after).",
            " /INIGR= Search in specified IniFileGroup only (eg. [Boot] ).",
            " /NEW=   Create specified file, default: return output to sourcefile.",
        },
        reason);
}
