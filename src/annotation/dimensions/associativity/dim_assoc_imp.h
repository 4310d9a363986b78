#pragma once

#include <kodb/annotation/dimensions/dim_assoc.h>
#include <kodb/annotation/dimensions/point_ref.h>

#include "database/objects/object_imp.h"

#include <array>
#include <memory>

class KoDbImpDimAssoc : public KoDbImpObject
{
public:
    using KoDbImpObject::KoDbImpObject;

    std::int32_t flags = 0;
    bool transSpatial = false;
    KoDbObjectId dimension;
    std::array<std::unique_ptr<KoDbPointRef>, KoDbDimAssoc::kMaxPointRefs> refs;
    KoDbDimAssoc::RotatedDimType rotatedType = KoDbDimAssoc::kUnknown;
    /// Set while an update runs.
    bool updating = false;
    /// The keys under which the host's command and oops watchers know the association: its own id once watched.
    KoDbObjectId commandWatcher;
    KoDbObjectId oopsWatcher;
};

class KoDbDimension;

/// Whether an update keeps the dimension's linear scale factor: it lies in a layout and measures model space, or
/// carries the three factors of an earlier update, and one of the references snaps to an object.
bool kodbManagesLinearScale(const KoDbDimAssoc& assoc, const KoDbDimension& dimension);
/// Brings the dimension's DIMLFAC into step with the viewport it measures through, and records the factors.
void kodbUpdateLinearScale(const KoDbDimAssoc& assoc, KoDbDimension& dimension);

/// The host's watchers of associations: each call is skipped when the host has no such function.
void kodbTellCommandWatcher(const KoDbDimAssoc& assoc, KoDbObjectId object, std::int32_t code);
std::int32_t kodbTellOopsWatcher(const KoDbDimAssoc& assoc, std::int32_t operation, KoDbPointRef* ref,
                                 std::int32_t index, KoDbPointRef** recorded);
void kodbTellAssociationNotice();
/// Tells both watchers that the association ends.
void kodbTellWatchersOfEnd(const KoDbDimAssoc& assoc);
