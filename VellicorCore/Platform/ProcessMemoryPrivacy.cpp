/*
 * Clears the process's dumpable flag and reports whether the kernel accepted.
 */
#include "Platform/ProcessMemoryPrivacy.h"

#include <sys/prctl.h>

namespace vellicor {

bool keepProcessMemoryPrivate() {
    return ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
}

} // namespace vellicor
