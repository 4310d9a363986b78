#include "foundation/basics/debugger.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The system names the tracing process, if any, in the process's status.
bool debuggerAttached()
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return false;
    bool traced = false;
    char line[256];
    while (std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, "TracerPid:", 10) == 0) {
            traced = std::atoi(line + 10) != 0;
            break;
        }
    }
    std::fclose(status);
    return traced;
}

} // namespace

void kodb::breakIntoDebugger()
{
    if (debuggerAttached())
        std::raise(SIGTRAP);
}
