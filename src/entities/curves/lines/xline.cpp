// The construction line: infinite both ways. Its members are those of the ray, written once.

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/entities/curves/xline.h>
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

// Registers the construction line as a curve class with its ZTX name, and gives it an
// implementation object, a class id and its drawing. That object holds the base point and the
// direction, which the drawing reads. The other members come from the shared include at the end,
// compiled here with LINEAR_CLASS standing for KoDbXline.
KORX_CONS_DEFINE_MEMBERS(KoDbXline, KoDbCurve, .drawingVersion = KoDb::kZsfR12, .ztxName = u"XLINE",
                         .appName = u"Plexibase Classes")

KoDbXline::KoDbXline() : KoDbCurve(new KoDbImpXline(this)) {}

Tarn::ErrorStatus KoDbXline::getClassID(kodb::platform::Guid* classId) const
{
    if (classId)
        *classId = kodb::platform::Guid{0x2BCA857B, 0xA18B, 0x4AFA, {0xB1, 0x83, 0xCC, 0x0E, 0x49, 0xC1, 0x20, 0x58}};
    return Tarn::eOk;
}

// The line is handed over as two points on it, the second being the base moved by the direction.
bool KoDbXline::subWorldDraw(KoGiWorldDraw* draw)
{
    (void)draw->geometry().xline(linearImp()->base, linearImp()->base + linearImp()->direction);
    return true;
}

// LINEAR_CLASS must be set before the include, which names its class through it.
#define LINEAR_CLASS KoDbXline
#include "entities/curves/lines/linear_curve_members.inc"
#undef LINEAR_CLASS
