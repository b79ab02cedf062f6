#include "common/core_dumps.h"

#include <sys/prctl.h>
#include <sys/resource.h>

namespace common {

void switchCoreDumpsOff() {
    const rlimit none{0, 0};
    (void)::setrlimit(RLIMIT_CORE, &none);
#ifndef __SANITIZE_ADDRESS__
    // A core_pattern that pipes to a program ignores the limit. (The leak checker of the
    // sanitizer build attaches to the process at exit, which needs it dumpable.)
    (void)::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
}

} // namespace common
