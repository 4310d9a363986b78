#pragma once

// A change of a block reference that its caller may hold open for read only.

#include <kodb/blocks/references/block_reference.h>

namespace kodb::dynblocks {

/// Runs the change on the reference open for write, and leaves it open as it found it, also when the change throws;
/// eNotOpenForWrite, and no change, for a reference open for read that cannot be upgraded.
template <class Change>
Tarn::ErrorStatus changeReference(KoDbBlockReference* reference, Change change)
{
    const bool wasRead = !reference->isWriteEnabled();
    if (wasRead && reference->upgradeOpen() != Tarn::eOk)
        return Tarn::eNotOpenForWrite;
    Tarn::ErrorStatus status = Tarn::eOk;
    try {
        status = change();
    } catch (...) {
        if (wasRead)
            (void)reference->downgradeOpen();
        throw;
    }
    if (wasRead)
        (void)reference->downgradeOpen();
    return status;
}

} // namespace kodb::dynblocks
