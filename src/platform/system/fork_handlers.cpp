#include <kodb/platform/system/fork_handlers.h>

#include <pthread.h>

namespace kodb::platform {

bool addForkHandlers(void (*before)(), void (*inParent)(), void (*inChild)())
{
    return ::pthread_atfork(before, inParent, inChild) == 0;
}

} // namespace kodb::platform
