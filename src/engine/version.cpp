/*
 * Gives callers the KODB_VERSION that the library itself was built with.
 */
#include <kodb/engine/version.h>

const char* kodb::libraryVersion()
{
    return KODB_VERSION;
}
