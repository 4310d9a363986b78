#pragma once

#include <cstdint>

#include "database/legacy/legacy_kinds.h"

// Where the old entity record keeps the values of polylines, meshes and their vertices, as the descriptions of the
// old entity kinds place them.
namespace kodb::polylines::legacy {

using kodb::legacy::kPolylineKind;
using kodb::legacy::kVertexKind;

// A header.
constexpr int kPolyFlags = 12;         // erInt
constexpr int kDefaultStartWidth = 14; // erReal
constexpr int kDefaultEndWidth = 15;   // erReal
constexpr int kMCount = 15;            // erInt, and the next three
constexpr int kNCount = 16;
constexpr int kMDensity = 17;
constexpr int kNDensity = 18;
constexpr int kCurveType = 19; // erInt

// A vertex.
constexpr int kPosition = 3;     // er3dPoint, x to z
constexpr int kStartWidth = 0;   // erFloat
constexpr int kEndWidth = 2;     // erFloat
constexpr int kBulge = 4;        // erFloat
constexpr int kVertexFlags = 13; // erInt
constexpr int kTangent = 16;     // erReal
constexpr int kFaceNumber = 20;  // erInt, four of them

} // namespace kodb::polylines::legacy
