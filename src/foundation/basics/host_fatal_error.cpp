#include <kodb/foundation/basics/fatal.h>

namespace kodb {

// Until a host is reached through the runtime, a fatal report ends the process here.
void hostFatalError(const char16_t* message)
{
    fatalStop(message);
}

} // namespace kodb
