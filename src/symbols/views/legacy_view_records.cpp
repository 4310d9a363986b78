// Named views and tiled viewports in the form of the old procedural table interface.

#include <kodb/platform/system/machine.h>
#include <kodb/symbols/views/legacy_view_records.h>
#include <kodb/symbols/views/view_table.h>
#include <kodb/symbols/views/viewport_table.h>

#include "symbols/views/view_records_imp.h"

#include <cstdlib>

namespace {

// Switches of the environment that leave the render mode or the visual style out of the old records.
bool renderModeLeftOut()
{
    return kodb::platform::environmentValue("TARN_NO_RENDERMODE").has_value();
}

bool visualStyleLeftOut()
{
    return kodb::platform::environmentValue("TARN_NO_VS").has_value();
}

std::int16_t viewModeOf(const KoDbViewDefinition& view, bool ucsFollow)
{
    std::int16_t mode = 0;
    if (view.perspectiveEnabled)
        mode |= kLegacyPerspective;
    if (view.frontClipEnabled)
        mode |= kLegacyFrontClip;
    if (view.backClipEnabled)
        mode |= kLegacyBackClip;
    if (ucsFollow)
        mode |= kLegacyUcsFollow;
    if (!view.frontClipAtEye)
        mode |= kLegacyFrontClipNotAtEye;
    return mode;
}

void takeViewMode(KoDbViewDefinition& view, std::int16_t mode)
{
    view.perspectiveEnabled = (mode & kLegacyPerspective) != 0;
    view.frontClipEnabled = (mode & kLegacyFrontClip) != 0;
    view.backClipEnabled = (mode & kLegacyBackClip) != 0;
    view.frontClipAtEye = (mode & kLegacyFrontClipNotAtEye) == 0;
}

double atMostOne(double value)
{
    return value > 1.0 ? 1.0 : value;
}

} // namespace

// Views

Tarn::ErrorStatus KoDbImpViewTableRecord::getLegacyRecord(s_hdr& record) const
{
    const Tarn::ErrorStatus base = KoDbImpSymbolTableRecord::getLegacyRecord(record);
    if (base != Tarn::eOk)
        return base;
    auto& legacy = static_cast<KoDbLegacyViewRecord&>(record);
    if (paperspaceView)
        legacy.flags |= KoDbLegacyViewRecord::kPaperSpace;
    legacy.height = view.height;
    legacy.center = view.centerPoint;
    legacy.width = view.width;
    legacy.target = view.target;
    legacy.direction = view.viewDirection;
    legacy.lensLength = view.lensLength;
    legacy.frontClip = view.frontClipDistance;
    legacy.backClip = view.backClipDistance;
    legacy.viewMode = viewModeOf(view, false);
    legacy.twist = view.viewTwist;
    legacy.ucsAssociated = ucsAssociated;
    legacy.ucs = ucs;
    legacy.visualStyle = view.visualStyle;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpViewTableRecord::setFromLegacyRecord(const s_hdr& record)
{
    const Tarn::ErrorStatus base = KoDbImpSymbolTableRecord::setFromLegacyRecord(record);
    if (base != Tarn::eOk)
        return base;
    const auto& legacy = static_cast<const KoDbLegacyViewRecord&>(record);
    paperspaceView = (legacy.flags & KoDbLegacyViewRecord::kPaperSpace) != 0;
    view.height = legacy.height;
    view.centerPoint = legacy.center;
    view.width = legacy.width;
    view.target = legacy.target;
    view.viewDirection = legacy.direction;
    view.lensLength = legacy.lensLength;
    view.frontClipDistance = legacy.frontClip;
    view.backClipDistance = legacy.backClip;
    takeViewMode(view, legacy.viewMode);
    view.viewTwist = legacy.twist;
    ucsAssociated = legacy.ucsAssociated;
    ucs = legacy.ucs;
    // The old record carries no render mode.
    if (!renderModeLeftOut())
        view.renderMode = 0;
    view.visualStyle = legacy.visualStyle;
    return Tarn::eOk;
}

// Viewports

Tarn::ErrorStatus KoDbImpViewportTableRecord::getLegacyRecord(s_hdr& record) const
{
    const Tarn::ErrorStatus base = KoDbImpSymbolTableRecord::getLegacyRecord(record);
    if (base != Tarn::eOk)
        return base;
    auto& legacy = static_cast<KoDbLegacyViewportRecord&>(record);
    legacy.height = view.height;
    legacy.center = view.centerPoint;
    legacy.aspectRatio = view.height != 0.0 ? view.width / view.height : 0.0;
    legacy.target = view.target;
    legacy.direction = view.viewDirection;
    legacy.lensLength = view.lensLength;
    legacy.frontClip = view.frontClipDistance;
    legacy.backClip = view.backClipDistance;
    legacy.viewMode = viewModeOf(view, ucsFollowMode);
    legacy.twist = view.viewTwist;
    legacy.lowerLeft = lowerLeft;
    legacy.upperRight.set(atMostOne(upperRight.x), atMostOne(upperRight.y));
    legacy.circleSides = circleSides;
    legacy.iconBits = static_cast<std::int16_t>((iconEnabled ? 1 : 0) | (iconAtOrigin ? 2 : 0) | (iconFlag4 ? 4 : 0));
    legacy.snapOn = snapEnabled;
    legacy.gridOn = gridEnabled;
    legacy.isometricSnap = isometricSnapEnabled;
    legacy.snapPair = snapPair;
    legacy.snapBase = snapBase;
    legacy.snapIncrements = snapIncrements;
    legacy.snapAngle = snapAngle;
    legacy.gridIncrements = gridIncrements;
    legacy.ucsSavedWithViewport = ucsSavedWithViewport;
    legacy.ucs = ucs;
    if (!renderModeLeftOut())
        legacy.renderMode = view.renderMode;
    legacy.gridFlags = gridFlags;
    legacy.gridMajor = gridMajor;
    if (!visualStyleLeftOut())
        legacy.visualStyle = view.visualStyle;
    legacy.defaultLightingOn = view.defaultLightingOn;
    legacy.defaultLightingType = view.defaultLightingType;
    legacy.brightness = view.brightness;
    legacy.contrast = view.contrast;
    legacy.ambientColor = view.ambientLightColor;
    legacy.sun = view.sun;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpViewportTableRecord::setFromLegacyRecord(const s_hdr& record)
{
    const Tarn::ErrorStatus base = KoDbImpSymbolTableRecord::setFromLegacyRecord(record);
    if (base != Tarn::eOk)
        return base;
    const auto& legacy = static_cast<const KoDbLegacyViewportRecord&>(record);
    view.height = legacy.height;
    view.centerPoint = legacy.center;
    view.width = legacy.aspectRatio * legacy.height;
    view.target = legacy.target;
    view.viewDirection = legacy.direction;
    view.lensLength = legacy.lensLength;
    view.frontClipDistance = legacy.frontClip;
    view.backClipDistance = legacy.backClip;
    takeViewMode(view, legacy.viewMode);
    ucsFollowMode = (legacy.viewMode & kLegacyUcsFollow) != 0;
    view.viewTwist = legacy.twist;
    lowerLeft = legacy.lowerLeft;
    upperRight.set(atMostOne(legacy.upperRight.x), atMostOne(legacy.upperRight.y));
    circleSides = legacy.circleSides;
    iconEnabled = (legacy.iconBits & 1) != 0;
    iconAtOrigin = (legacy.iconBits & 2) != 0;
    iconFlag4 = (legacy.iconBits & 4) != 0;
    snapEnabled = legacy.snapOn;
    gridEnabled = legacy.gridOn;
    isometricSnapEnabled = legacy.isometricSnap;
    snapPair = legacy.snapPair;
    snapBase = legacy.snapBase;
    snapIncrements = legacy.snapIncrements;
    snapAngle = legacy.snapAngle;
    gridIncrements = legacy.gridIncrements;
    ucsSavedWithViewport = legacy.ucsSavedWithViewport;
    ucs = legacy.ucs;
    if (!renderModeLeftOut())
        view.renderMode = legacy.renderMode;
    gridFlags = legacy.gridFlags;
    gridMajor = legacy.gridMajor;
    if (!visualStyleLeftOut())
        view.visualStyle = legacy.visualStyle;
    view.defaultLightingOn = legacy.defaultLightingOn;
    view.defaultLightingType = legacy.defaultLightingType;
    // Brightness and contrast keep their range.
    if (legacy.brightness >= -10.0 && legacy.brightness <= 10.0)
        view.brightness = legacy.brightness;
    if (legacy.contrast >= -10.0 && legacy.contrast <= 10.0)
        view.contrast = legacy.contrast;
    view.ambientLightColor = legacy.ambientColor;
    view.sun = legacy.sun;
    return Tarn::eOk;
}
