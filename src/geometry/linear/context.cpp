/*
 * Gives each thread its own tolerance, so one thread's changes stay there.
 */
#include <kodb/geometry/linear/context.h>

thread_local KoGeTol KoGeContext::gTol;
