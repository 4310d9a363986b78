#pragma once

#include <kodb/geometry/linear/vector3d.h>

#include "database/entities/entity_imp.h"
#include "database/filers/binary/compact_values.h"
#include "database/filers/binary/filer_reads.h"
#include "database/filers/binary/filer_writes.h"

class KoDbZsfFiler;

namespace kodb {

// The thickness and normal that the simple entities (line, arc, circle, point ...) keep in their optional slots,
// and the compact codes with which drawing files of format 22 and later carry them.

/// The normal as the simple entities read it: +Z when never set or set to +Z, the zero vector when set so.
KoGeVector3d storedNormal(const KoDbImpEntity& entity);
/// The normal setter of the simple entities: the zero vector and +Z (within the global tolerance) by their
/// states, any other vector made a unit vector and stored.
void storeSimpleNormal(KoDbImpEntity& entity, const KoGeVector3d& normal);
/// After an extrusion bit of 1: +Z by its state unless a vector is stored, which is then replaced by +Z.
void resetSimpleNormal(KoDbImpEntity& entity);

/// The thickness: one bit, set for 0, and after a clear bit the filer's double.
Tarn::ErrorStatus writeCompactThickness(KoDbZsfFiler* filer, const KoDbImpEntity& entity);
/// Reads into thickness (0 after a set bit); stores nothing, so that a caller can keep a failed read out.
Tarn::ErrorStatus readCompactThickness(KoDbZsfFiler* filer, double& thickness);
/// The normal: one bit, set for a normal set to +Z, and after a clear bit the filer's vector.
Tarn::ErrorStatus writeCompactNormal(KoDbZsfFiler* filer, const KoDbImpEntity& entity);
/// Reads whether the normal is +Z and, when not, the vector; stores nothing.
Tarn::ErrorStatus readCompactNormal(KoDbZsfFiler* filer, bool& plusZ, KoGeVector3d& normal);
/// Stores what readCompactNormal read.
void storeCompactNormal(KoDbImpEntity& entity, bool plusZ, const KoGeVector3d& normal);

// The writes above over either form of kodb::FilerWrites, for writers that pick the form once.

template <class Writes>
Tarn::ErrorStatus writeCompactThickness(Writes& out, const KoDbImpEntity& entity)
{
    const bool none = !entity.slots().has(KoDbImpEntity::kSlotThickness);
    const Tarn::ErrorStatus status = out.writeBool(none);
    if (none)
        return status;
    return out.writeDouble(entity.thickness());
}

template <class Writes>
Tarn::ErrorStatus writeCompactNormal(Writes& out, const KoDbImpEntity& entity)
{
    const bool plusZ = entity.normalState() == KoDbImpEntity::kNormalPlusZ;
    const Tarn::ErrorStatus status = out.writeBool(plusZ);
    if (plusZ)
        return status;
    return out.writeVector3d(storedNormal(entity));
}

/// An undo record also keeps the normal's state, which the vector alone does not tell: a normal never set and one
/// set to +Z come back apart. Other filers write nothing here.
template <class Writes>
void writeNormalStateForUndo(Writes& out, const KoDbImpEntity& entity)
{
    if (out.filerType() == KoDb::kUndoFiler)
        (void)out.writeUInt8(static_cast<std::uint8_t>(entity.normalState()));
}

// The reads above over either form of kodb::FilerReads, for readers that pick the form once.

/// Reads what writeNormalStateForUndo wrote: the state of an undo record, else kNormalStored, which keeps the
/// vector as the setter stored it.
template <class Reads>
KoDbImpEntity::NormalState readNormalStateForUndo(Reads& in)
{
    std::uint8_t state = KoDbImpEntity::kNormalStored;
    if (in.filerType() == KoDb::kUndoFiler)
        (void)in.readUInt8(&state);
    return static_cast<KoDbImpEntity::NormalState>(state & 3u);
}

template <class Reads>
Tarn::ErrorStatus readCompactThickness(Reads& in, double& thickness)
{
    bool none = false;
    if (const Tarn::ErrorStatus status = in.readBool(&none); status != Tarn::eOk)
        return status;
    thickness = 0.0;
    if (none)
        return Tarn::eOk;
    return in.readDouble(&thickness);
}

template <class Reads>
Tarn::ErrorStatus readCompactNormal(Reads& in, bool& plusZ, KoGeVector3d& normal)
{
    if (const Tarn::ErrorStatus status = in.readBool(&plusZ); status != Tarn::eOk || plusZ)
        return status;
    return in.readVector3d(&normal);
}

} // namespace kodb
