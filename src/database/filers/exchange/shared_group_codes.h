#pragma once

#include <cstdint>

namespace kodb::ztx {

/// The group codes that the exchange records of all objects, or of all entities, share. What only one class
/// writes is named in a table beside that class's filing.
enum SharedGroupCode : std::int16_t {
    // Every object
    kRecordType = 0,       // the class's exchange name, which starts the record
    kHandle = 5,           // the object's handle; a dimension style record's is kDimStyleHandle
    kSubclassMarker = 100, // the class whose fields follow
    kAppGroup = 102,       // "{NAME" opens an application's group of items, "}" closes it
    kDimStyleHandle = 105,
    kOwnerId = 330, // the owner; inside the reactor group each persistent reactor
    kExtensionDictionaryId = 360,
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
    kNormal = 210, // the direction of extrusion
};

} // namespace kodb::ztx
