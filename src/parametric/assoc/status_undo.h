#pragma once

// The status step of a partial undo, which actions and dependencies replay alike.

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/parametric/assoc/assoc_status.h>

#include <cstdint>

namespace kodb::assoc {

/// Replays the status step of a partial-undo record on the implementation `imp` of an action or dependency: reads
/// the old status, records the present one under `step` for redo and takes the old one. Answers the filer's failure
/// when the old status cannot be read, and then changes nothing.
template <class Imp, class Step>
Tarn::ErrorStatus replayStatusUndo(Imp& imp, KoDbZsfFiler* filer, Step step)
{
    std::uint32_t old = 0;
    if (filer->readUInt32(&old) != Tarn::eOk)
        return filer->filerStatus();
    imp.assertWriteEnabled(0, 1);
    if (KoDbZsfFiler* redo = imp.startUndo(step))
        (void)redo->writeUInt32(static_cast<std::uint32_t>(imp.status));
    imp.status = static_cast<KoDbAssocStatus>(old);
    return Tarn::eOk;
}

} // namespace kodb::assoc
