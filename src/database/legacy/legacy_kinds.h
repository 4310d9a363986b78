#pragma once

#include <cstdint>

namespace kodb::legacy {

/// The kinds of old entity record, in the record's kind slot; an erased entity's is negated.
enum RecordKind : std::int16_t {
    kLineKind = 1,
    kPointKind = 2,
    kCircleKind = 3,
    kShapeKind = 4,
    kTextKind = 7,
    kArcKind = 8,
    kTraceKind = 9,
    kSolidKind = 11,
    kBlockBeginKind = 12,
    kBlockEndKind = 13,
    kInsertKind = 14,
    kAttributeDefinitionKind = 15,
    kAttributeKind = 16,
    kSequenceEndKind = 17,
    kPolylineKind = 19, ///< every header: the polylines and both meshes
    kVertexKind = 20,   ///< every vertex and the face record
    kFaceKind = 22,
    kDimensionKind = 23,
    kViewportKind = 24,
    kNewerObjectKind = 26, ///< an object of a class that has no old kind
};

} // namespace kodb::legacy
