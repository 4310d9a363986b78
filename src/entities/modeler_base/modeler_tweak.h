#pragma once

#include <kodb/entities/modeler_base/modeler.h>
#include <kodb/geometry/linear/matrix3d.h>

#include <cstdint>

/// One entity that a tweak moves: a face of a solid or an edge of a region, the matrix that moves it and whether
/// the entities around it extend (or shrink) to follow it.
struct ModelerTweakRecord
{
    ENTITY* entity = nullptr;
    KoGeMatrix3d transform;
    std::int32_t extend = 1;
};

/// What the modeler calls while it works: an event's kind, then values whose meaning the kind gives. Kind 12 says
/// that the user broke in.
using ModelerNotifyFunction = void (*)(std::uint32_t kind, std::int64_t first, std::int64_t second, std::uint8_t flag,
                                       std::int64_t third, std::uint32_t fourth);
