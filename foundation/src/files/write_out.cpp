/*
 * Passes a line file's bytes to the platform's write call and notes any failure on the file.
 */
#include "write_out.h"

#include "failure_reason.h"
#include "platform/platform.h"

bool writeOut(LineFile &f, const char *data, std::size_t size) {
    // An empty write makes no system call and succeeds.
    if (size > 0 && !platform::writeFile(f.handle, data, size)) {
        noteSystemFailureOf(f, false);
        return false;
    }
    return true;
}
