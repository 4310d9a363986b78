#pragma once

#include <cstdint>

namespace kodb::ztx {

/// The group codes that the exchange records of all objects, or of all entities, share, and those of extended
/// data and of the records that many classes file alike. What only one class writes is named in a table beside
/// that class's filing.
enum SharedGroupCode : std::int16_t {
    // Every object
    kRecordType = 0,       // the class's exchange name, which starts the record
    kHandle = 5,           // the object's handle; a dimension style record's is kDimStyleHandle
    kSubclassMarker = 100, // the class whose fields follow
    kEmbeddedObject = 101, // an object filed inside another one's record starts here
    kAppGroup = 102,       // "{NAME" opens an application's group of items, "}" closes it
    kDimStyleHandle = 105,
    kOwnerId = 330, // the owner; inside the reactor group each persistent reactor
    kExtensionDictionaryId = 360,
    kComment = 999, // a comment line, which readers pass over
    // The sections of an exchange file: (0, "SECTION"), the section's name, its contents and (0, "ENDSEC")
    kSectionName = 2,
    kVariableName = 9, // a header variable's name, "$" first; its value follows
    // The values of the header variables that tell how the rest of the file is read
    kVersionNameValue = 1,  // of $TARNVER
    kMaintenanceValue = 70, // of $TARNMAINTVER
    kCodePageValue = 3,     // of $ZSFCODEPAGE
    kHandlingValue = 70,    // of $HANDLING, before the 2000 series
    kHandleSeedValue = 5,   // of $HANDSEED
    // Entity lists of the result-buffer interface
    kEntityName = -1,        // the entity's own name
    kExtendedDataStart = -3, // the extended data follows
    // Every entity
    kLinetypeName = 6,
    kLayerName = 8,
    kLinetypeScale = 48,
    kInvisible = 60,
    kColorIndex = 62,
    kPaperSpace = 67,
    kProxyGraphicsSize = 92,
    kShadowFlags = 284,
    kProxyGraphicsData = 310,
    kMaterialId = 347,
    kLineWeight = 370,
    kPlotStyleType = 380,
    kPlotStyleId = 390,
    kLayoutName = 410,
    kTrueColor = 420,
    kColorName = 430,
    kTransparency = 440,
    // Many entities
    kElevation = 38,
    kThickness = 39,
    kNormal = 210,        // the direction of extrusion
    kEntitiesFollow = 66, // 1 when the entities that belong to the record (vertices, attributes) follow it
    // Symbol table records
    kSymbolName = 2,
    kSymbolFlags = 70,
    // Dictionaries
    kEntryName = 3,
    kHardOwnerFlag = 280,
    kMergeStyle = 281,
    kSoftOwnedEntryId = 350,
    kHardOwnedEntryId = 360,
    // Extended data: an application's items follow its name. The packed form files each code as its distance from
    // kXDataString.
    kXDataString = 1000,
    kXDataAppName = 1001,
    kXDataControlString = 1002, // "{" or "}"
    kXDataLayerName = 1003,
    kXDataBinaryChunk = 1004,
    kXDataHandle = 1005,
    kXDataPoint = 1010,
    kXDataWorldPosition = 1011,
    kXDataWorldDisplacement = 1012,
    kXDataWorldDirection = 1013,
    kXDataReal = 1040,
    kXDataDistance = 1041,
    kXDataScaleFactor = 1042,
    kXDataInteger16 = 1070,
    kXDataInteger32 = 1071,
};

/// A point files its x at its own group code and each further coordinate 10 codes above the one before: 10, 20
/// and 30; 1010, 1020 and 1030.
constexpr std::int16_t kPointYCodeOffset = 10;
constexpr std::int16_t kPointZCodeOffset = 2 * kPointYCodeOffset;

/// The byte by which packed extended data file an extended-data code.
constexpr std::uint8_t packedXDataCode(SharedGroupCode code)
{
    return static_cast<std::uint8_t>(code - kXDataString);
}

} // namespace kodb::ztx
