/*
 * Keeps the state behind a dimension association: the id of the dimension and a fixed array of
 * point reference slots, where a slot owns its reference or is null.
 */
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
};
