// The one compile-time choice between the conventions of the two kinds of system the programs are
// built for. Windows builds keep the Windows command line and line ends exactly; POSIX builds
// meet what users of POSIX tools expect where the two disagree:
// - the shell passes the arguments split and unquoted, and each is taken as it comes;
// - absolute paths begin with "/", so an argument whose name holds a second "/" is a path;
// - -h, -?, --help and an empty argument ask for the usage text, --version for the version,
//   and never reach a file;
// - text files end their lines with LF alone: an LF that no CR comes right before ends a line
//   too, text without any line end counts as LF text, and console lines end with LF.
#pragma once

#if defined(_WIN32)
inline constexpr bool posixConventions = false;
#else
inline constexpr bool posixConventions = true;
#endif
