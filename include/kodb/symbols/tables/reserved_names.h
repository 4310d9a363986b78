#pragma once

#include <kodb/platform/export.h>

#include <cstdint>

namespace KoDb {

/// The reserved names, each with a local form (from the language resources) and a global one.
enum reservedStringEnumType : std::int32_t {
    kByLayer = 0,
    kByBlock = 1,
    kNone = 2,
    kContinuous = 3,
    kStandard = 4,
    kNormal = 5,
    kDefpoints = 6,
    kDefault = 7,
    kMissing = 8,
    kByColor = 9,
    kModel = 10,
    kGlobal = 11,
    k2DWireframe = 12,
    k3DWireframe = 13,
    k3DHidden = 14,
    kRealistic = 15,
    kConceptual = 16,
    kTitle = 17,
    kHeader = 18,
    kData = 19,
    kReservedStringCount = 20,
};

} // namespace KoDb

/// Whether a name is the local or the global form of a reserved name, case ignored. False for a null name or a
/// kind of 20 or more.
KODB_API bool kodbIsReservedString(const char16_t* name, KoDb::reservedStringEnumType kind);
/// The local form of a global reserved name (toLocal) or the global form of a local one; null for any other name.
KODB_API const char16_t* kodbXlateReservedString(const char16_t* name, bool toLocal);
