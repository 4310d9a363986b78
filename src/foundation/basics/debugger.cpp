/*
 * Raises SIGTRAP only under a debugger, because the signal's default action ends the process.
 */
#include "foundation/basics/debugger.h"

#include <kodb/platform/system/machine.h>

#include <csignal>

void kodb::breakIntoDebugger()
{
    if (platform::debuggerAttached())
        std::raise(SIGTRAP);
}
