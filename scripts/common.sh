# Shared by the scripts, which source it from the repository's root: the project's version and
# the bring-up of a Wine prefix.

# The version of the project() line in CMakeLists.txt, for example 1.0.0.
project_version() {
    sed -n 's/^project([^)]* VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt
}

# Makes the directory $1 (created when missing) the Wine prefix of this script's wine commands
# and brings it up. The caller removes it, after `wineserver -k`, when the script ends.
start_wine_prefix() {
    export WINEPREFIX=$1 WINEARCH=win64 WINEDEBUG=-all
    # No Mono or Gecko: the programs are plain console programs, and their installers would ask.
    export WINEDLLOVERRIDES="mscoree,mshtml="
    mkdir -p "$WINEPREFIX"
    # One server for the whole run, so each program starts in a fraction of a second. It and the
    # helper processes it starts must not hold the script's output open, hence the redirections.
    wineserver -p >/dev/null 2>&1
    wineboot --init >/dev/null 2>&1 </dev/null
    # A crashing program ends with its exit code instead of waiting behind a dialog.
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
        >/dev/null 2>&1 </dev/null
}
