// Command-line arguments and ASCII case folding, shared by both programs.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// One argument split from a command line and the position right after it.
struct SplitResult {
    std::string argument;
    std::size_t next;
};

// Splits the next argument of commandLine from position on: separators are the bytes 1 to 32,
// double quotes group and are removed, and the text ends at its first zero byte. An empty
// argument means the command line ran out.
SplitResult splitArgument(std::string_view commandLine, std::size_t position);

// Number of arguments after the program name in commandLine.
int argumentCountIn(std::string_view commandLine);

// Argument index (1 and up) of commandLine, or empty when there is no such argument.
std::string argumentIn(std::string_view commandLine, int index);

// Number of arguments after the program name that this process was given.
int argumentCount();

// Argument index of this process: 0 is the executable's full path, 1 to argumentCount() the
// arguments, anything else the empty string. On Windows they are split from the command line
// (never empty, never holding a double quote); on POSIX they are argv as the system passed it
// (a double quote is an ordinary byte, and an argument may be empty).
std::string argumentAt(int index);

// Arguments 1 to argumentCount() of this process, in order.
std::vector<std::string> allArguments();

// text with the bytes "a" to "z" replaced by their capitals; every other byte unchanged.
std::string toUpperAscii(std::string_view text);

// toUpperAscii of text into result, whose memory is reused; text must not overlap result.
void toUpperAsciiInto(std::string_view text, std::string &result);

// One byte as toUpperAscii gives it: "a" to "z" upper-cased, every other byte unchanged.
inline char toUpperAsciiByte(char byte) {
    return byte >= 'a' && byte <= 'z' ? static_cast<char>(byte - ('a' - 'A')) : byte;
}

// True when argument is a switch: it begins with "/". Under POSIX conventions an argument whose
// name (the part before its first "=", or all of it) holds a second "/" is an absolute path and
// positional: "/etc/app.ini" and "//app.ini" are paths, "/NEW=/srv/out.ini" and "/app.ini" are
// switches.
bool isSwitch(std::string_view argument);

// What a command line asks for besides a run.
enum class CommandLineRequest {
    run,      // an edit or a lookup, as the arguments say
    help,     // the usage text, asked for; no file opened
    unusable, // a command line that cannot run: the usage text; no file opened
    version,  // the one line "<program> <version>"; no file opened
};

// Under POSIX conventions the first argument that is exactly -h, -?, --help, --version or empty
// decides: the help forms ask for the usage text, --version for the version line, and an empty
// argument makes the command line unusable: it is most likely a shell variable that was never
// set, which would shift every later argument into another role. Always run on Windows, where
// these are ordinary arguments and none is ever empty.
CommandLineRequest commandLineRequest(const std::vector<std::string> &arguments);

// True when text begins with prefix: how a switch that ends in "=" is recognised.
bool startsWith(std::string_view text, std::string_view prefix);

// The value of a switch that ends in "=": the characters of switchText after its prefix of
// prefixLength characters, at most 999 of them.
std::string switchValue(std::string_view switchText, std::size_t prefixLength);

// The header line that a typed group name stands for: the name in brackets, or the name as typed
// when it begins with "[" already.
std::string bracketedGroupName(std::string name);
