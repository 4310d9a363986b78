// The ray: a half-infinite line. Its members are those of the construction line, written once.

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/entities/curves/ray.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/geometry/legacy/coordinate_systems.h>
#include <kodb/geometry/legacy/vector_kit.h>
#include <kodb/geometry/linear/plane.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/graphics/interface/geometry.h>
#include <kodb/platform/interop/guid.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "entities/curves/curve/curve_audit.h"
#include "entities/curves/lines/linear_curve_imp.h"
#include "foundation/basics/whole_append.h"

#include <cmath>

// Registers the ray as a curve class with its ZTX name, and gives it an implementation object, a
// class id and its drawing. That object holds the base point and the direction, which the drawing
// reads. The other members come from the shared include at the end, compiled here with
// LINEAR_CLASS standing for KoDbRay.
KORX_CONS_DEFINE_MEMBERS(KoDbRay, KoDbCurve, .drawingVersion = KoDb::kZsfR12, .ztxName = u"RAY",
                         .appName = u"Plexibase Classes")

KoDbRay::KoDbRay() : KoDbCurve(new KoDbImpRay(this)) {}

Tarn::ErrorStatus KoDbRay::getClassID(kodb::platform::Guid* classId) const
{
    if (classId)
        *classId = kodb::platform::Guid{0xFD51ED8A, 0xD518, 0x4554, {0xB2, 0x36, 0xB6, 0xE9, 0xD2, 0x34, 0xFD, 0x03}};
    return Tarn::eOk;
}

// The geometry call takes two points, so the second is made by adding the direction to the base.
bool KoDbRay::subWorldDraw(KoGiWorldDraw* draw)
{
    (void)draw->geometry().ray(linearImp()->base, linearImp()->base + linearImp()->direction);
    return true;
}

// The include names its class through this macro, so the definition has to come first.
#define LINEAR_CLASS KoDbRay
#include "entities/curves/lines/linear_curve_members.inc"
#undef LINEAR_CLASS
