#pragma once

#include <kodb/geometry/linear/tolerance.h>
#include <kodb/platform/export.h>

/// The state that the geometry library shares between its callers.
struct KODB_API KoGeContext
{
    /// The tolerance that every test uses unless it is handed another: 1e-10 for points and for vectors.
    /// A caller may replace it for the time of one operation and must put the old value back afterwards.
    /// Thread rule: each thread has its own, 1e-10 when the thread starts; a change holds only on the thread that
    /// made it, so that operations on two threads never see each other's tolerance.
    static thread_local KoGeTol gTol;
};
