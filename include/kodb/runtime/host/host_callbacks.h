#pragma once

#include <kodb/platform/export.h>
#include <kodb/runtime/host/internal_services.h>

#include <cstdint>

class KoDbObjectId;
class KoGeVector3d;

/// What the host's function of grip orientation (KoDbHostCallback::kGripOrientation) tells of an entity's grip
/// glyphs.
enum class TarnGripOrientation : std::int32_t {
    /// Nothing: the glyphs face the view.
    kNone = 0,
    /// The normal of the plane the glyphs lie in.
    kNormal = 1,
    /// The normal, and the angles (radians) by which the glyph's x and y axes turn about it.
    kNormalAndAngles = 2,
};
/// The host function of grip orientation: fills what it tells and says how much that is.
using TarnGripOrientationFunc = TarnGripOrientation (*)(const KoDbObjectId& entity, KoGeVector3d& normal,
                                                        double& xAngle, double& yAngle);

/// Asks the host how the grip glyphs of the entity lie: kNone, touching nothing, when the host has no such function.
KODB_API TarnGripOrientation kodbGripOrientation(const KoDbObjectId& entity, KoGeVector3d& normal, double& xAngle,
                                                 double& yAngle);

/// The host function of a number, or null when the host gave none (or the number is not one the library fetches).
KODB_API TarnHostFunction kodbHostCallback(std::int32_t number);
/// Fetches the numbers the library uses, in its fixed order, from the internal services; null clears the table.
KODB_API void kodbFillHostCallbackTable(TarnInternalServices* services);

/// The minor release number of the host program: 0 when the host does not say.
KODB_API std::int32_t kodbHostAppMinorVersion();
