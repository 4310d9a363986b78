#pragma once

#include <kodb/foundation/basics/error_status.h>

#include <cstdint>

class KoDbEntity;
class KoRxClass;

namespace kodb {

/// A new entity with default values of a fixed object type of binary drawings, as the class lists number them (3D
/// polyline, arc, circle, line, point, 3D face, 2D solid, trace, ellipse, spline, ray, construction line,
/// lightweight polyline), or of the helix's 501; the caller owns it. eInvalidInput for another number, eOutOfMemory
/// when the entity cannot be made.
Tarn::ErrorStatus newEntityOfObjectType(std::int32_t objectType, KoDbEntity*& entity);

/// The classes of the kind codes of the entity recycling lists: 1 MText, 2 block reference, 4 2D solid, 8 line.
/// Null for an unknown kind, or a kind whose class is not registered.
KoRxClass* entityClassOfKind(std::int32_t kind);
/// The kind code of a class; 0 for another class or none.
std::int32_t entityKindOfClass(const KoRxClass* entityClass);

} // namespace kodb
