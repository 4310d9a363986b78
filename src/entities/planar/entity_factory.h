#pragma once

#include <kodb/foundation/basics/error_status.h>

#include <cstdint>

class KoDbEntity;
class KoRxClass;

namespace kodb {

/// A new entity with default values of a fixed object type of binary drawings (16 3D polyline, 17 arc, 18 circle,
/// 19 line, 27 point, 28 3D face, 31 2D solid, 32 trace, 35 ellipse, 36 spline, 40 ray, 41 construction line, 77
/// lightweight polyline, 501 helix), which the caller owns. eInvalidInput for another number, eOutOfMemory when
/// the entity cannot be made.
Tarn::ErrorStatus newEntityOfObjectType(std::int32_t objectType, KoDbEntity*& entity);

/// The classes of the kind codes of the entity recycling lists: 1 MText, 2 block reference, 4 2D solid, 8 line.
/// Null for an unknown kind, or a kind whose class is not registered.
KoRxClass* entityClassOfKind(std::int32_t kind);
/// The kind code of a class; 0 for another class or none.
std::int32_t entityKindOfClass(const KoRxClass* entityClass);

} // namespace kodb
