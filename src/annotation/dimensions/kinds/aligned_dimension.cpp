// The aligned and rotated dimensions: their extension-line origins, dimension-line point, obliquing angle and
// direction, and what they measure.

#include <kodb/annotation/dimensions/aligned_dimension.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/platform/interop/guid.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/symbols/dim_styles/dim_overrides.h>

#include "annotation/dimensions/context_data/dimension_context_data_imp.h"
#include "annotation/dimensions/kinds/aligned_dimension_imp.h"

#include <cmath>

// Implements the public aligned and rotated dimension classes as thin fronts over their
// implementation objects, together with what each kind measures. The origins, obliquing angle and
// rotation are kept in the implementation, while the dimension-line point is kept in the current
// context data and so is reached through a lookup that can come back empty. Setting the obliquing
// angle or the rotation also marks the contexts for recompute. The jog symbol bypasses the
// implementation: shared helpers read its flags and position from the dimension, change one of
// them and write both back.
KORX_CONS_DEFINE_MEMBERS(KoDbAlignedDimension, KoDbDimension, .drawingVersion = KoDb::kZsfR12, .maintenanceVersion = 0,
                         .proxyFlags = 0, .ztxName = u"DIMENSION", .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS(KoDbRotatedDimension, KoDbDimension, .drawingVersion = KoDb::kZsfR12, .maintenanceVersion = 0,
                         .proxyFlags = 0, .ztxName = u"DIMENSION", .appName = u"Plexibase Classes")

// The implementation

KoDbDimensionObjectContextData* KoDbImpAlignedDimension::newContextData() const
{
    // Must stay the type that alignedData() casts to, or the dimension-line point could no longer
    // be reached.
    return new KoDbAlignedDimensionObjectContextData;
}

KoDbAlignedDimensionObjectContextData* KoDbImpAlignedDimension::alignedData() const
{
    // The result is null when there is no current data or it is of another class, so callers test
    // it before use.
    return KoDbAlignedDimensionObjectContextData::cast(currentData());
}

Tarn::ErrorStatus KoDbImpAlignedDimension::computeMeasurement(double& value) const
{
    // This is the straight distance in space, so neither the plane of the dimension nor the
    // obliquing angle affects it.
    value = xLine1Point.distanceTo(xLine2Point);
    return Tarn::eOk;
}

// The origins are measured in the plane of the dimension, along the direction of the rotation there.
Tarn::ErrorStatus KoDbImpRotatedDimension::computeMeasurement(double& value) const
{
    const KoGePoint3d first = toPlane(xLine1Point);
    const KoGePoint3d second = toPlane(xLine2Point);
    // Projects the step between the origins onto the unit vector (cos, sin) of the rotation. For a
    // step of (3, 4) in the plane, rotation 0 gives 3 and a quarter turn gives 4, where the
    // aligned kind would give 5. The absolute value makes the order of the origins irrelevant, and
    // a difference in z does not count.
    value = std::fabs((second.x - first.x) * std::cos(rotation) + (second.y - first.y) * std::sin(rotation));
    return Tarn::eOk;
}

namespace {

KoGePoint3d dimLinePointOf(const KoDbImpAlignedDimension& d)
{
    const KoDbAlignedDimensionObjectContextData* data = d.alignedData();
    // Without aligned context data the answer is a default point, which a caller cannot tell from
    // a stored point with the same coordinates.
    return data ? data->dimLinePoint() : KoGePoint3d();
}

// The implementation can be const here because the point is written to the context data it leads
// to, not to one of its own fields.
void setDimLinePointOf(const KoDbImpAlignedDimension& d, const KoGePoint3d& point)
{
    if (KoDbAlignedDimensionObjectContextData* data = d.alignedData())
        (void)data->setDimLinePoint(point);
}

} // namespace

// The aligned and the rotated dimension keep the same points and oblique angle in the same implementation, the
// rotated one's deriving from the aligned one's: their accessors are written once here. IMP is the class's accessor
// of its implementation.
#define KODB_ALIGNED_KIND_ACCESSORS(CLASS, IMP)                        \
    KODB_DIMENSION_OWN_POINT(CLASS, IMP, xLine1Point, setXLine1Point)  \
    KODB_DIMENSION_OWN_POINT(CLASS, IMP, xLine2Point, setXLine2Point)  \
    KoGePoint3d CLASS::dimLinePoint() const                            \
    {                                                                  \
        return dimLinePointOf(*IMP());                                 \
    }                                                                  \
    Tarn::ErrorStatus CLASS::setDimLinePoint(const KoGePoint3d& point) \
    {                                                                  \
        assertWriteEnabled();                                          \
        setDimLinePointOf(*IMP(), point);                              \
        return Tarn::eOk;                                              \
    }                                                                  \
    double CLASS::oblique() const                                      \
    {                                                                  \
        return IMP()->obliqueAngle;                                    \
    }                                                                  \
    Tarn::ErrorStatus CLASS::setOblique(double oblique)                \
    {                                                                  \
        assertWriteEnabled();                                          \
        IMP()->obliqueAngle = oblique;                                 \
        IMP()->markContextsForRecompute(true);                         \
        return Tarn::eOk;                                              \
    }

// The aligned dimension

KoDbAlignedDimension::KoDbAlignedDimension() : KoDbAlignedDimension(new KoDbImpAlignedDimension(this)) {}

KoDbAlignedDimension::KoDbAlignedDimension(KoDbImpAlignedDimension* imp) : KoDbDimension(imp) {}

// Delegating to the default constructor first gives the setters an implementation to write to.
// Their statuses are dropped because a constructor has no way to return them.
KoDbAlignedDimension::KoDbAlignedDimension(const KoGePoint3d& xLine1Point, const KoGePoint3d& xLine2Point,
                                           const KoGePoint3d& dimLinePoint, const char16_t* dimText,
                                           KoDbObjectId dimStyle)
    : KoDbAlignedDimension()
{
    (void)setXLine1Point(xLine1Point);
    (void)setXLine2Point(xLine2Point);
    (void)setDimLinePoint(dimLinePoint);
    (void)setDimensionText(dimText);
    (void)setDimensionStyle(dimStyle);
}

KoDbAlignedDimension::~KoDbAlignedDimension() = default;

KoDbImpAlignedDimension* KoDbAlignedDimension::alignedImp() const
{
    // The cast is unchecked: it relies on the constructors handing the base a
    // KoDbImpAlignedDimension or a class derived from it.
    return static_cast<KoDbImpAlignedDimension*>(dimensionImp());
}

KODB_ALIGNED_KIND_ACCESSORS(KoDbAlignedDimension, alignedImp)

Tarn::ErrorStatus KoDbAlignedDimension::getClassID(kodb::platform::Guid* classId) const
{
    // A null pointer is accepted: nothing is written and the status is still eOk.
    if (classId)
        *classId = kodb::platform::Guid{0xBF4CC07E, 0xE9BB, 0x40D6, {0x87, 0x3F, 0x85, 0x5B, 0x21, 0x10, 0x33, 0xB9}};
    return Tarn::eOk;
}

// The rotated dimension

KoDbRotatedDimension::KoDbRotatedDimension() : KoDbDimension(new KoDbImpRotatedDimension(this)) {}

// The rotation goes through setRotation(), so it is normalized here just as in a later change.
KoDbRotatedDimension::KoDbRotatedDimension(double rotation, const KoGePoint3d& xLine1Point,
                                           const KoGePoint3d& xLine2Point, const KoGePoint3d& dimLinePoint,
                                           const char16_t* dimText, KoDbObjectId dimStyle)
    : KoDbRotatedDimension()
{
    (void)setRotation(rotation);
    (void)setXLine1Point(xLine1Point);
    (void)setXLine2Point(xLine2Point);
    (void)setDimLinePoint(dimLinePoint);
    (void)setDimensionText(dimText);
    (void)setDimensionStyle(dimStyle);
}

KoDbRotatedDimension::~KoDbRotatedDimension() = default;

KoDbImpRotatedDimension* KoDbRotatedDimension::rotatedImp() const
{
    // The public class derives from KoDbDimension and not from the aligned class, although its
    // implementation derives from the aligned one. That is why the accessors and the jog methods
    // are defined for both classes.
    return static_cast<KoDbImpRotatedDimension*>(dimensionImp());
}

KODB_ALIGNED_KIND_ACCESSORS(KoDbRotatedDimension, rotatedImp)

double KoDbRotatedDimension::rotation() const
{
    return rotatedImp()->rotation;
}

Tarn::ErrorStatus KoDbRotatedDimension::setRotation(double rotation)
{
    assertWriteEnabled();
    // The rotation is normalized before it is stored, whereas setOblique() keeps its angle as
    // given.
    rotatedImp()->rotation = kodbNormalizedAngle(rotation);
    // The measurement is taken along the rotation, so what the contexts computed for the old
    // direction no longer holds.
    rotatedImp()->markContextsForRecompute(true);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbRotatedDimension::getClassID(kodb::platform::Guid* classId) const
{
    if (classId)
        *classId = kodb::platform::Guid{0xBBF6A206, 0xCB04, 0x479D, {0x96, 0xAE, 0x34, 0x9E, 0x1E, 0x83, 0x31, 0x9A}};
    return Tarn::eOk;
}

// The jog symbol of both linear kinds, kept in extended data: bit 0 of its flags shows it, bit 1 says that its
// position was given.

namespace {

constexpr std::int32_t kJogShown = 1;
constexpr std::int32_t kJogPositionGiven = 2;

// The defaults describe a dimension without a jog symbol: not found, no flags set and a default
// position.
struct JogSymbol
{
    bool found = false;
    std::int32_t flags = 0;
    KoGePoint3d position;
};

JogSymbol jogSymbolOf(const KoDbDimension* dimension)
{
    JogSymbol jog;
    // The const_cast is there because the function takes a non-const pointer, while the getters
    // that come through here are const.
    jog.found = kodbGetDimJogSymbolPosition(const_cast<KoDbDimension*>(dimension), jog.flags, jog.position);
    // Returning a fresh value discards anything a failed read may have put into the flags or the
    // position, so callers can use both without testing found.
    if (!jog.found)
        return JogSymbol{};
    return jog;
}

Tarn::ErrorStatus writeJogSymbol(KoDbDimension* dimension, std::int32_t flags, const KoGePoint3d& position)
{
    // Turns the boolean result into a status, with every failure reported as eInvalidInput.
    return kodbSetDimJogSymbolPosition(dimension, flags, position) ? Tarn::eOk : Tarn::eInvalidInput;
}

Tarn::ErrorStatus showJogSymbol(KoDbDimension* dimension, bool on)
{
    const JogSymbol jog = jogSymbolOf(dimension);
    std::int32_t flags = jog.flags & (kJogShown | kJogPositionGiven);
    // Only the shown bit changes, and the position is written back as it was read. Flags 3
    // switched off become 2, so a given position survives hiding, and switching on again restores
    // 3.
    flags = on ? flags | kJogShown : flags & ~kJogShown;
    return writeJogSymbol(dimension, flags, jog.position);
}

Tarn::ErrorStatus placeJogSymbol(KoDbDimension* dimension, const KoGePoint3d& position)
{
    // Placing does not show the symbol: flags 0 become 2, which still reads as off, while flags 1
    // become 3.
    return writeJogSymbol(dimension, jogSymbolOf(dimension).flags | kJogPositionGiven, position);
}

} // namespace

bool KoDbAlignedDimension::jogSymbolOn() const
{
    // A dimension without jog data reads as off, since its flags are then 0.
    return (jogSymbolOf(this).flags & kJogShown) != 0;
}

Tarn::ErrorStatus KoDbAlignedDimension::setJogSymbolOn(bool on)
{
    return showJogSymbol(this, on);
}

KoGePoint3d KoDbAlignedDimension::jogSymbolPosition() const
{
    // The position is returned whether or not the symbol is shown or its position was given.
    return jogSymbolOf(this).position;
}

Tarn::ErrorStatus KoDbAlignedDimension::setJogSymbolPosition(const KoGePoint3d& position)
{
    return placeJogSymbol(this, position);
}

bool KoDbRotatedDimension::jogSymbolOn() const
{
    return (jogSymbolOf(this).flags & kJogShown) != 0;
}

Tarn::ErrorStatus KoDbRotatedDimension::setJogSymbolOn(bool on)
{
    return showJogSymbol(this, on);
}

KoGePoint3d KoDbRotatedDimension::jogSymbolPosition() const
{
    return jogSymbolOf(this).position;
}

Tarn::ErrorStatus KoDbRotatedDimension::setJogSymbolPosition(const KoGePoint3d& position)
{
    return placeJogSymbol(this, position);
}
