// The radial, diametric and jogged radial dimensions: their points, the chord points that each scale keeps, what
// they measure and their filing.

#include <kodb/annotation/dimensions/radial_dimension.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/header/header_value.h>
#include <kodb/database/proxies/proxy.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/platform/interop/guid.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/symbols/dim_styles/dim_overrides.h>

#include "annotation/dimensions/context_data/dimension_context_data_imp.h"
#include "annotation/dimensions/kinds/kind_exchange.h"
#include "annotation/dimensions/kinds/radial_dimension_imp.h"
#include "database/filers/exchange/shared_group_codes.h"
#include "database/header/dimension_variable_codes.h"

#include <numbers>

// Implements the radial, diametric and jogged radial dimensions, including how they measure,
// transform and file their points. Values common to all scales are fields of the implementation;
// points that a scale may place differently sit in its context data. Measuring reads the current
// scale, while the ZSF and ZTX readers fill the default one. ZTX hands over one point ahead of the
// subclass record: the centre for the radial and jogged kinds, the far chord point for the
// diametric. The jogged implementation extends the radial one with a displayed centre and a jog
// point, and keeps its jog angle as a dimension variable override.
KORX_CONS_DEFINE_MEMBERS(KoDbRadialDimension, KoDbDimension, .drawingVersion = KoDb::kZsfR12, .maintenanceVersion = 0,
                         .proxyFlags = 0, .ztxName = u"DIMENSION", .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS(KoDbDiametricDimension, KoDbDimension, .drawingVersion = KoDb::kZsfR12,
                         .maintenanceVersion = 0, .proxyFlags = 0, .ztxName = u"DIMENSION",
                         .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS(KoDbRadialDimensionLarge, KoDbDimension, .drawingVersion = KoDb::kZsf2007,
                         .maintenanceVersion = 20,
                         .proxyFlags = KoDbProxyFlags::kEraseAllowed | KoDbProxyFlags::kDisablesProxyWarning,
                         .ztxName = u"LARGE_RADIAL_DIMENSION", .appName = u"Plexibase Classes")

namespace {

// The groups of the radial kinds' subclasses; the radial and the diametric kind use only the chord point and the
// leader length.
enum RadialGroup : std::int16_t {
    // Groups 13 and 14 hold real points only under the jogged marker. The radial and diametric
    // records write zeros there at most, and their readers pass them over.
    kGroupCenterOverride = 13, // the jogged kind's displayed centre
    kGroupJogPoint = 14,       // the jogged kind's
    kGroupChordPoint = 15,
    kGroupSparePoint = 16, // written as zeros when defaults are asked for and passed over when read
    kGroupLeaderLength = 40,
    kGroupSpareAngle = 50,
};

// The range of jog angles that are kept.
constexpr double kSmallestJogAngle = 5.0 * std::numbers::pi / 180.0;
// Both limits are themselves allowed. In radians the range runs from about 0.0873 to 1.5708, so
// setJogAngle ignores 0.05 and stores 1.0.
constexpr double kLargestJogAngle = std::numbers::pi / 2.0;

// The message of a radial reader that meets the end of its data too early.
constexpr const char16_t* kRadialReadFailure = u"Cannot read ZTX data.";

// Lets the shared writer and the accessors fetch the chord point without knowing the kind. Data
// that is neither radial nor diametric gives a default point.
KoGePoint3d chordPointOf(const KoDbDimensionObjectContextData* data)
{
    if (const auto* radial = KoDbRadialDimensionObjectContextData::cast(data))
        return radial->chordPoint();
    if (const auto* diametric = KoDbDiametricDimensionObjectContextData::cast(data))
        return diametric->chordPoint();
    return KoGePoint3d();
}

// The extension-arc angles of the radial kinds, read from and written to extended data; missing values are 0.
struct ExtensionArc
{
    // Kept along with the angles so that setExtensionArc can write back the bits it does not
    // change.
    std::int32_t flags = 0;
    double start = 0.0;
    double end = 0.0;
};

// The extended data call takes a non-const pointer, hence the cast, though the dimension is only
// read here.
ExtensionArc extensionArcOf(const KoDbDimension* dimension)
{
    ExtensionArc arc;
    // A fresh value is returned on failure, so nothing that the call may have put into the
    // arguments gets through.
    if (!kodbGetRadialExtensionAngles(const_cast<KoDbDimension*>(dimension), arc.flags, arc.start, arc.end))
        return ExtensionArc{};
    return arc;
}

// The two angles are stored together, so a null pointer means that the stored one is kept. With
// 0.5 and 1.2 stored, setting only the start to 0.3 writes 0.3 and 1.2. If nothing was stored yet,
// the other angle is written as 0.
Tarn::ErrorStatus setExtensionArc(KoDbDimension* dimension, const double* start, const double* end)
{
    const ExtensionArc old = extensionArcOf(dimension);
    // The lowest flag bit is added and the others are carried over, so flags of 4 become 5.
    return kodbSetRadialExtensionAngles(dimension, old.flags | 1, start ? *start : old.start, end ? *end : old.end)
               ? Tarn::eOk
               : Tarn::eInvalidInput;
}

// Shared by the chord kinds and the jogged kind, so the leader length has the same group in all
// three records.
void writeRadialLeader(KoDbZtxFiler* filer, double leaderLength)
{
    (void)filer->writeDouble(kGroupLeaderLength, leaderLength);
}

// The kind's record of a radial or a diametric dimension: its marker, the chord point and the leader length; with
// default values the unused points and angle are written as zeros too.
Tarn::ErrorStatus writeChordKindRecord(KoDbZtxFiler* filer, const char16_t* marker, const KoGePoint3d& chordPoint,
                                       double leaderLength)
{
    // Without defaults the record is the marker followed by groups 15 and 40. With them it runs
    // 13, 14, 15, 16, 40, 50, which is why the test is repeated between the real values instead of
    // being made once.
    const bool defaults = filer->includesDefaultValues();
    (void)filer->writeString(kodb::ztx::kSubclassMarker, marker);
    if (defaults) {
        (void)filer->writePoint3d(kGroupCenterOverride, KoGePoint3d());
        (void)filer->writePoint3d(kGroupJogPoint, KoGePoint3d());
    }
    (void)filer->writePoint3d(kGroupChordPoint, chordPoint);
    if (defaults)
        (void)filer->writePoint3d(kGroupSparePoint, KoGePoint3d());
    writeRadialLeader(filer, leaderLength);
    if (defaults)
        (void)filer->writeDouble(kGroupSpareAngle, 0.0);
    // The results of the single writes are dropped above; the filer's status answers for the whole
    // record.
    return filer->filerStatus();
}

} // namespace

// The radial and the diametric dimension keep their leader length and their extension arc the same way; their
// accessors are written once here. IMP is the class's accessor of its implementation.
#define KODB_LEADER_KIND_ACCESSORS(CLASS, IMP)                 \
    double CLASS::leaderLength() const                         \
    {                                                          \
        return IMP()->leaderLength;                            \
    }                                                          \
    Tarn::ErrorStatus CLASS::setLeaderLength(double length)    \
    {                                                          \
        assertWriteEnabled();                                  \
        IMP()->leaderLength = length;                          \
        IMP()->markContextsForRecompute(true);                 \
        return Tarn::eOk;                                      \
    }                                                          \
    double CLASS::extArcStartAngle() const                     \
    {                                                          \
        return extensionArcOf(this).start;                     \
    }                                                          \
    double CLASS::extArcEndAngle() const                       \
    {                                                          \
        return extensionArcOf(this).end;                       \
    }                                                          \
    Tarn::ErrorStatus CLASS::setExtArcStartAngle(double angle) \
    {                                                          \
        return setExtensionArc(this, &angle, nullptr);         \
    }                                                          \
    Tarn::ErrorStatus CLASS::setExtArcEndAngle(double angle)   \
    {                                                          \
        return setExtensionArc(this, nullptr, &angle);         \
    }

// The radial kind

KoDbDimensionObjectContextData* KoDbImpRadialDimension::newContextData() const
{
    // The readers, the transform and radialData cast to this type, so it has to stay in step with
    // them.
    return new KoDbRadialDimensionObjectContextData;
}

// Gives the data of the current scale; the readers use defaultData instead. The result can be null
// when the data is of another type.
KoDbRadialDimensionObjectContextData* KoDbImpRadialDimension::radialData() const
{
    return KoDbRadialDimensionObjectContextData::cast(currentData());
}

// The radius is the plain 3D distance from the shared centre to the current scale's chord point: a
// centre at (0, 0, 0) and a chord point at (3, 4, 0) give 5. The leader length plays no part.
Tarn::ErrorStatus KoDbImpRadialDimension::computeMeasurement(double& value) const
{
    value = center.distanceTo(chordPointOf(currentData()));
    return Tarn::eOk;
}

// Writes the centre, the chord point of the default scale and the leader length, in the order that
// zsfInKind reads them. The jogged kind calls this first and appends its own points, so a value
// added here would shift those as well.
Tarn::ErrorStatus KoDbImpRadialDimension::zsfOutKind(KoDbZsfFiler* filer) const
{
    (void)filer->writePoint3d(center);
    (void)filer->writePoint3d(chordPointOf(defaultData()));
    (void)filer->writeDouble(leaderLength);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbImpRadialDimension::zsfInKind(KoDbZsfFiler* filer)
{
    // The values stay in locals until all three reads have succeeded, so a short record does not
    // leave a new centre beside an old chord point.
    KoGePoint3d readCenter;
    KoGePoint3d chord;
    double leader = 0.0;
    if (filer->readPoint3d(&readCenter) != Tarn::eOk || filer->readPoint3d(&chord) != Tarn::eOk ||
        filer->readDouble(&leader) != Tarn::eOk)
        return filer->filerStatus();
    center = readCenter;
    leaderLength = leader;
    // The chord point belongs to the scale, not to the dimension. Its setter flags the block for a
    // rebuild, so the flag is cleared after it.
    if (auto* data = KoDbRadialDimensionObjectContextData::cast(defaultData())) {
        (void)data->setChordPoint(chord);
        (void)data->setRecomputeDimBlock(false);
    }
    return Tarn::eOk;
}

// The centre is the same in all scales, so the data passed in does not matter. ZTX output carries
// it as the definition point, and ztxInKind takes it back from there.
KoGePoint3d KoDbImpRadialDimension::definitionPoint(const KoDbDimensionObjectContextData*) const
{
    return center;
}

// The chord point comes from the scale passed in, which need not be the current one. The centre is
// left out of this record because it travels as the definition point.
Tarn::ErrorStatus KoDbImpRadialDimension::ztxOutKind(KoDbZtxFiler* filer,
                                                     const KoDbDimensionObjectContextData* data) const
{
    return writeChordKindRecord(filer, u"KoDbRadialDimension", chordPointOf(data), leaderLength);
}

// Takes the centre from the definition point, then the chord point and leader length from the
// subclass groups. Groups may come in any order, and one that is absent leaves the present value
// alone.
Tarn::ErrorStatus KoDbImpRadialDimension::ztxInKind(KoDbZtxFiler* filer, const KoGePoint3d& definition)
{
    center = definition;
    auto* data = KoDbRadialDimensionObjectContextData::cast(defaultData());
    const Tarn::ErrorStatus status =
        kodb::readDimensionSubclass(filer, u"KoDbRadialDimension", [&](const resbuf& item) {
            switch (item.restype) {
            case kGroupChordPoint:
                if (data) {
                    // The setter raises the rebuild flag, so its earlier state is put back.
                    // Reading a point therefore does not by itself ask for a new block, and a
                    // request that was already pending is not lost.
                    const bool rebuild = data->recomputeDimBlock();
                    (void)data->setChordPoint(kodb::dimensionPointOf(item));
                    (void)data->setRecomputeDimBlock(rebuild);
                }
                return true;
            case kGroupLeaderLength: leaderLength = item.resval.rreal; return true;
            // Accepted without being used, because a record written with default values contains
            // them; any other group is refused.
            case kGroupCenterOverride:
            case kGroupJogPoint:
            case kGroupSparePoint:
            case kGroupSpareAngle: return true;
            default: return false;
            }
        });
    if (status != Tarn::eOk) {
        // A refused group keeps its own status without this message; the other failures are
        // reported to the filer with it.
        if (status != Tarn::eInvalidZtxCode)
            filer->setError(status, kRadialReadFailure);
        return status;
    }
    // A dimension from a file brings its finished block, so no rebuild is wanted. With another
    // kind of filer the flag keeps the state saved above.
    if (data && filer->filerType() == KoDb::kFileFiler)
        (void)data->setRecomputeDimBlock(false);
    return filer->filerStatus();
}

// The centre moves once, as it is shared, while the chord point must move in every scale, or the
// scales not in use would stay behind. The old normal and elevation are not needed for points held
// in 3D.
void KoDbImpRadialDimension::transformKind(const KoGeMatrix3d& transform, const KoGeVector3d&, double)
{
    center = transform * center;
    for (KoDbDimensionObjectContextData* data : everyScale())
        if (auto* radial = KoDbRadialDimensionObjectContextData::cast(data))
            (void)radial->setChordPoint(transform * radial->chordPoint());
}

// The diametric kind

KoDbDimensionObjectContextData* KoDbImpDiametricDimension::newContextData() const
{
    // This kind keeps both of its points in the scale, so its data type differs from the radial
    // one.
    return new KoDbDiametricDimensionObjectContextData;
}

// Serves the measurement and the public accessors, which work on the current scale. Callers test
// for null before they use it.
KoDbDiametricDimensionObjectContextData* KoDbImpDiametricDimension::diametricData() const
{
    return KoDbDiametricDimensionObjectContextData::cast(currentData());
}

// The diameter is the distance between the two chord points of one scale: (0, 0, 0) and (6, 8, 0)
// give 10. No centre is stored, and without data of this kind the value is 0.
Tarn::ErrorStatus KoDbImpDiametricDimension::computeMeasurement(double& value) const
{
    const KoDbDiametricDimensionObjectContextData* data = diametricData();
    value = data ? data->chordPoint().distanceTo(data->farChordPoint()) : 0.0;
    return Tarn::eOk;
}

// Both points come from the default scale, with default points in their place if it has no
// diametric data. The record thus keeps its length, which zsfInKind depends on.
Tarn::ErrorStatus KoDbImpDiametricDimension::zsfOutKind(KoDbZsfFiler* filer) const
{
    const auto* data = KoDbDiametricDimensionObjectContextData::cast(defaultData());
    (void)filer->writePoint3d(data ? data->chordPoint() : KoGePoint3d());
    (void)filer->writePoint3d(data ? data->farChordPoint() : KoGePoint3d());
    (void)filer->writeDouble(leaderLength);
    return filer->filerStatus();
}

// Reads chord point, far chord point and leader length in the order that zsfOutKind writes them,
// and stores nothing unless all three arrive.
Tarn::ErrorStatus KoDbImpDiametricDimension::zsfInKind(KoDbZsfFiler* filer)
{
    KoGePoint3d chord;
    KoGePoint3d farChord;
    double leader = 0.0;
    if (filer->readPoint3d(&chord) != Tarn::eOk || filer->readPoint3d(&farChord) != Tarn::eOk ||
        filer->readDouble(&leader) != Tarn::eOk)
        return filer->filerStatus();
    leaderLength = leader;
    // The flag is cleared after the setters, since each stored point would raise it again.
    if (auto* data = KoDbDiametricDimensionObjectContextData::cast(defaultData())) {
        (void)data->setChordPoint(chord);
        (void)data->setFarChordPoint(farChord);
        (void)data->setRecomputeDimBlock(false);
    }
    return Tarn::eOk;
}

// Here the definition point depends on the scale, unlike the radial centre, so it is taken from
// the data passed in.
KoGePoint3d KoDbImpDiametricDimension::definitionPoint(const KoDbDimensionObjectContextData* data) const
{
    const auto* diametric = KoDbDiametricDimensionObjectContextData::cast(data);
    return diametric ? diametric->farChordPoint() : KoGePoint3d();
}

// Only the near chord point is in this record; the far one is filed as the definition point.
Tarn::ErrorStatus KoDbImpDiametricDimension::ztxOutKind(KoDbZtxFiler* filer,
                                                        const KoDbDimensionObjectContextData* data) const
{
    return writeChordKindRecord(filer, u"KoDbDiametricDimension", chordPointOf(data), leaderLength);
}

// Works like the radial reader, except that the definition point is the far chord point and goes
// into the default scale instead of a shared field.
Tarn::ErrorStatus KoDbImpDiametricDimension::ztxInKind(KoDbZtxFiler* filer, const KoGePoint3d& definition)
{
    auto* data = KoDbDiametricDimensionObjectContextData::cast(defaultData());
    if (data)
        (void)data->setFarChordPoint(definition);
    const Tarn::ErrorStatus status =
        kodb::readDimensionSubclass(filer, u"KoDbDiametricDimension", [&](const resbuf& item) {
            switch (item.restype) {
            case kGroupChordPoint:
                // The flag is not put back here, so after reading from a filer other than a file
                // one the scale stays marked for a rebuild.
                if (data)
                    (void)data->setChordPoint(kodb::dimensionPointOf(item));
                return true;
            case kGroupLeaderLength: leaderLength = item.resval.rreal; return true;
            case kGroupCenterOverride:
            case kGroupJogPoint:
            case kGroupSparePoint:
            case kGroupSpareAngle: return true;
            default: return false;
            }
        });
    if (status != Tarn::eOk)
        return status;
    // The points stored above flag the scale, but a file's dimension comes with its block laid out: a rebuild
    // would only give the same entities new handles.
    if (data && filer->filerType() == KoDb::kFileFiler)
        (void)data->setRecomputeDimBlock(false);
    return filer->filerStatus();
}

// This kind has no shared point, so moving both chord points in every scale is the whole
// transform. The leader length is not scaled.
void KoDbImpDiametricDimension::transformKind(const KoGeMatrix3d& transform, const KoGeVector3d&, double)
{
    for (KoDbDimensionObjectContextData* data : everyScale())
        if (auto* diametric = KoDbDiametricDimensionObjectContextData::cast(data)) {
            (void)diametric->setChordPoint(transform * diametric->chordPoint());
            (void)diametric->setFarChordPoint(transform * diametric->farChordPoint());
        }
}

// The jogged radial kind

KoDbDimensionObjectContextData* KoDbImpRadialDimensionLarge::newContextData() const
{
    // Replaces the radial data type with one that also holds the displayed centre and the jog
    // point.
    return new KoDbRadialDimensionLargeObjectContextData;
}

// The jogged points are reached through this type; radialData gives no access to them.
KoDbRadialDimensionLargeObjectContextData* KoDbImpRadialDimensionLarge::largeData() const
{
    return KoDbRadialDimensionLargeObjectContextData::cast(currentData());
}

// The angle is not a field: it is looked up as an override of the dimension variable. If the
// lookup fails, the initial value of the header variable is used, so callers always get an angle.
double KoDbImpRadialDimensionLarge::jogAngle() const
{
    kodb::HeaderValue value;
    if (kodb::getOverride(dimension(), kodb::dimvar::kDimjogang, value, true) != Tarn::eOk)
        return kodb::initialHeaderValue(kodb::HeaderKey::kDimjogang).real[0];
    return value.real[0];
}

// The displayed centre and the jog point are filed after the radial fields, except where only ids travel.
Tarn::ErrorStatus KoDbImpRadialDimensionLarge::zsfOutKind(KoDbZsfFiler* filer) const
{
    // The radial fields come first and a failure ends the record there, so the two extra points
    // never follow an incomplete radial part.
    const Tarn::ErrorStatus status = KoDbImpRadialDimension::zsfOutKind(filer);
    if (status != Tarn::eOk)
        return status;
    const auto* data = KoDbRadialDimensionLargeObjectContextData::cast(defaultData());
    (void)filer->writePoint3d(data ? data->overrideCenter() : KoGePoint3d());
    (void)filer->writePoint3d(data ? data->jogPoint() : KoGePoint3d());
    return filer->filerStatus();
}

// The radial reader has to run first, because it consumes the three values that stand before the
// extra points.
Tarn::ErrorStatus KoDbImpRadialDimensionLarge::zsfInKind(KoDbZsfFiler* filer)
{
    const Tarn::ErrorStatus status = KoDbImpRadialDimension::zsfInKind(filer);
    if (status != Tarn::eOk)
        return status;
    KoGePoint3d overrideCenter;
    KoGePoint3d jog;
    if (filer->readPoint3d(&overrideCenter) != Tarn::eOk || filer->readPoint3d(&jog) != Tarn::eOk)
        return filer->filerStatus();
    // The radial reader has already cleared the flag, but the two setters raise it again, so it is
    // cleared once more.
    if (auto* data = KoDbRadialDimensionLargeObjectContextData::cast(defaultData())) {
        (void)data->setOverrideCenter(overrideCenter);
        (void)data->setJogPoint(jog);
        (void)data->setRecomputeDimBlock(false);
    }
    return Tarn::eOk;
}

// The shared chord record is not used, because groups 13 and 14 carry real points here and are
// written whether or not defaults are asked for. Of the spare groups only 16 is written; the
// reader accepts 50 as well.
Tarn::ErrorStatus KoDbImpRadialDimensionLarge::ztxOutKind(KoDbZtxFiler* filer,
                                                          const KoDbDimensionObjectContextData* data) const
{
    const auto* large = KoDbRadialDimensionLargeObjectContextData::cast(data);
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbRadialDimensionLarge");
    (void)filer->writePoint3d(kGroupCenterOverride, large ? large->overrideCenter() : KoGePoint3d());
    (void)filer->writePoint3d(kGroupJogPoint, large ? large->jogPoint() : KoGePoint3d());
    (void)filer->writePoint3d(kGroupChordPoint, large ? large->chordPoint() : KoGePoint3d());
    if (filer->includesDefaultValues())
        (void)filer->writePoint3d(kGroupSparePoint, KoGePoint3d());
    writeRadialLeader(filer, leaderLength);
    return filer->filerStatus();
}

// Takes the true centre from the definition point, the other points from the groups into the
// default scale, and the leader length into the shared field. The rebuild flag is settled once at
// the end, not after each point.
Tarn::ErrorStatus KoDbImpRadialDimensionLarge::ztxInKind(KoDbZtxFiler* filer, const KoGePoint3d& definition)
{
    center = definition;
    // The centre is shared by all scales, so a new one affects every layout, not just that of the
    // default scale.
    markContextsForRecompute(true);
    auto* data = KoDbRadialDimensionLargeObjectContextData::cast(defaultData());
    // Taken after the marking above and before any point is stored, so that the setters cannot
    // affect the value put back at the end.
    const bool rebuild = data && data->recomputeDimBlock();
    const Tarn::ErrorStatus status =
        kodb::readDimensionSubclass(filer, u"KoDbRadialDimensionLarge", [&](const resbuf& item) {
            switch (item.restype) {
            // Under this marker the group holds the displayed centre, which the radial and
            // diametric readers pass over.
            case kGroupCenterOverride:
                if (data)
                    (void)data->setOverrideCenter(kodb::dimensionPointOf(item));
                return true;
            case kGroupJogPoint:
                if (data)
                    (void)data->setJogPoint(kodb::dimensionPointOf(item));
                return true;
            case kGroupChordPoint:
                if (data)
                    (void)data->setChordPoint(kodb::dimensionPointOf(item));
                return true;
            case kGroupLeaderLength:
                leaderLength = item.resval.rreal;
                // The leader length is shared too, so all scales are marked when it is read, not
                // only the one that receives the points.
                markContextsForRecompute(true);
                return true;
            case kGroupSparePoint:
            case kGroupSpareAngle: return true;
            default: return false;
            }
        });
    if (status != Tarn::eOk) {
        // As in the radial reader, a refused group does not get the general message.
        if (status != Tarn::eInvalidZtxCode)
            filer->setError(status, kRadialReadFailure);
        return status;
    }
    // The block of a dimension read from a file is already laid out, so its flag goes down. For
    // other filers the saved state returns, whatever the setters did in between.
    if (data)
        (void)data->setRecomputeDimBlock(filer->filerType() == KoDb::kFileFiler ? false : rebuild);
    // Filling in the values during a load is not an edit, so the dimension is not left marked as
    // having changed graphics.
    if (filer->filerType() == KoDb::kFileFiler)
        kodbClearGraphicsModified(dimension());
    return filer->filerStatus();
}

// The displayed centre and the jog point are extra points of each scale and must follow the same
// transform as the true centre, or the jogged line would lose its shape.
void KoDbImpRadialDimensionLarge::transformKind(const KoGeMatrix3d& transform, const KoGeVector3d& oldNormal,
                                                double oldElevation)
{
    // This already moves the shared centre; transforming it again below would apply the matrix
    // twice.
    KoDbImpRadialDimension::transformKind(transform, oldNormal, oldElevation);
    for (KoDbDimensionObjectContextData* data : everyScale())
        if (auto* large = KoDbRadialDimensionLargeObjectContextData::cast(data)) {
            (void)large->setOverrideCenter(transform * large->overrideCenter());
            (void)large->setJogPoint(transform * large->jogPoint());
        }
}

// The radial dimension

KoDbRadialDimension::KoDbRadialDimension() : KoDbDimension(new KoDbImpRadialDimension(this)) {}

// The default constructor runs first so that the implementation exists when the setters are
// called. Their results are dropped, as a constructor has no status to return.
KoDbRadialDimension::KoDbRadialDimension(const KoGePoint3d& center, const KoGePoint3d& chordPoint, double leaderLength,
                                         const char16_t* dimText, KoDbObjectId dimStyle)
    : KoDbRadialDimension()
{
    (void)setCenter(center);
    (void)setChordPoint(chordPoint);
    (void)setLeaderLength(leaderLength);
    (void)setDimensionText(dimText);
    (void)setDimensionStyle(dimStyle);
}

KoDbRadialDimension::~KoDbRadialDimension() = default;

// The cast relies on the constructor, which passes the base class an implementation of exactly
// this kind.
KoDbImpRadialDimension* KoDbRadialDimension::radialImp() const
{
    return static_cast<KoDbImpRadialDimension*>(dimensionImp());
}

// The centre is a field of the implementation and not part of a scale, so one value serves all of
// them.
KODB_DIMENSION_OWN_POINT(KoDbRadialDimension, radialImp, center, setCenter)

KoGePoint3d KoDbRadialDimension::chordPoint() const
{
    return chordPointOf(radialImp()->currentData());
}

// Changes the chord point of the current scale only; the other scales keep theirs.
Tarn::ErrorStatus KoDbRadialDimension::setChordPoint(const KoGePoint3d& point)
{
    assertWriteEnabled();
    if (KoDbRadialDimensionObjectContextData* data = radialImp()->radialData())
        (void)data->setChordPoint(point);
    return Tarn::eOk;
}

// The leader length is shared by the scales, so its setter marks them for a rebuild. The extension
// angles are kept in extended data, and each setter keeps the other angle.
KODB_LEADER_KIND_ACCESSORS(KoDbRadialDimension, radialImp)

Tarn::ErrorStatus KoDbRadialDimension::getClassID(kodb::platform::Guid* classId) const
{
    // A null pointer is accepted and simply receives nothing.
    if (classId)
        *classId = kodb::platform::Guid{0x2C74F89E, 0x7421, 0x46B4, {0xBA, 0x54, 0xF8, 0x6F, 0x1B, 0xD9, 0xF2, 0x37}};
    return Tarn::eOk;
}

// The diametric dimension

KoDbDiametricDimension::KoDbDiametricDimension() : KoDbDimension(new KoDbImpDiametricDimension(this)) {}

// Takes the two ends of the diameter in place of a centre and a chord point. Both are stored in
// the current scale, through the implementation that the delegated constructor creates.
KoDbDiametricDimension::KoDbDiametricDimension(const KoGePoint3d& chordPoint, const KoGePoint3d& farChordPoint,
                                               double leaderLength, const char16_t* dimText, KoDbObjectId dimStyle)
    : KoDbDiametricDimension()
{
    (void)setChordPoint(chordPoint);
    (void)setFarChordPoint(farChordPoint);
    (void)setLeaderLength(leaderLength);
    (void)setDimensionText(dimText);
    (void)setDimensionStyle(dimStyle);
}

KoDbDiametricDimension::~KoDbDiametricDimension() = default;

// Valid because this class is constructed with a diametric implementation.
KoDbImpDiametricDimension* KoDbDiametricDimension::diametricImp() const
{
    return static_cast<KoDbImpDiametricDimension*>(dimensionImp());
}

// Goes through the shared helper, which finds the diametric data on its second cast and gives a
// default point if there is none.
KoGePoint3d KoDbDiametricDimension::chordPoint() const
{
    return chordPointOf(diametricImp()->currentData());
}

// The near point is set on its own, so the far one stays put and the measured diameter changes
// with the distance between them.
Tarn::ErrorStatus KoDbDiametricDimension::setChordPoint(const KoGePoint3d& point)
{
    assertWriteEnabled();
    if (KoDbDiametricDimensionObjectContextData* data = diametricImp()->diametricData())
        (void)data->setChordPoint(point);
    return Tarn::eOk;
}

// The far chord point belongs to the scale, like the near one, and is also what ZTX files as the
// definition point.
KODB_DIMENSION_SCALE_POINT(KoDbDiametricDimension, diametricImp, diametricData, farChordPoint, setFarChordPoint)

KODB_LEADER_KIND_ACCESSORS(KoDbDiametricDimension, diametricImp)

Tarn::ErrorStatus KoDbDiametricDimension::getClassID(kodb::platform::Guid* classId) const
{
    if (classId)
        *classId = kodb::platform::Guid{0x85452F88, 0x5071, 0x492E, {0xB8, 0x50, 0x2E, 0x3C, 0x58, 0x6D, 0xCB, 0xD8}};
    return Tarn::eOk;
}

// The jogged radial dimension

KoDbRadialDimensionLarge::KoDbRadialDimensionLarge() : KoDbDimension(new KoDbImpRadialDimensionLarge(this)) {}

// The jog angle goes through setJogAngle, so one outside 5 to 90 degrees is ignored and the
// dimension keeps the angle it would have without an override.
KoDbRadialDimensionLarge::KoDbRadialDimensionLarge(const KoGePoint3d& center, const KoGePoint3d& chordPoint,
                                                   const KoGePoint3d& overrideCenter, const KoGePoint3d& jogPoint,
                                                   double jogAngle, const char16_t* dimText, KoDbObjectId dimStyle)
    : KoDbRadialDimensionLarge()
{
    (void)setCenter(center);
    (void)setChordPoint(chordPoint);
    (void)setOverrideCenter(overrideCenter);
    (void)setJogPoint(jogPoint);
    (void)setJogAngle(jogAngle);
    // The constructor takes no leader length, so the field is set directly on the implementation.
    largeImp()->leaderLength = 0.0;
    (void)setDimensionText(dimText);
    (void)setDimensionStyle(dimStyle);
}

KoDbRadialDimensionLarge::~KoDbRadialDimensionLarge() = default;

// The jogged implementation extends the radial one, so the result also gives access to the centre
// and leader length declared there.
KoDbImpRadialDimensionLarge* KoDbRadialDimensionLarge::largeImp() const
{
    return static_cast<KoDbImpRadialDimensionLarge*>(dimensionImp());
}

// This is the true centre, from which the radius is measured; the displayed centre is a separate
// point of each scale.
KODB_DIMENSION_OWN_POINT(KoDbRadialDimensionLarge, largeImp, center, setCenter)

KoGePoint3d KoDbRadialDimensionLarge::chordPoint() const
{
    return chordPointOf(largeImp()->currentData());
}

// Works on the current scale. Moving this point changes the measured radius, whereas the displayed
// centre and the jog point do not enter into it.
Tarn::ErrorStatus KoDbRadialDimensionLarge::setChordPoint(const KoGePoint3d& point)
{
    assertWriteEnabled();
    if (KoDbRadialDimensionLargeObjectContextData* data = largeImp()->largeData())
        (void)data->setChordPoint(point);
    return Tarn::eOk;
}

// The displayed centre and the jog point are kept per scale, so each scale can place the jogged
// line where it suits its size.
KODB_DIMENSION_SCALE_POINT(KoDbRadialDimensionLarge, largeImp, largeData, overrideCenter, setOverrideCenter)

KODB_DIMENSION_SCALE_POINT(KoDbRadialDimensionLarge, largeImp, largeData, jogPoint, setJogPoint)

double KoDbRadialDimensionLarge::jogAngle() const
{
    return largeImp()->jogAngle();
}

// An angle outside the range is ignored without a word, as the interactive edits expect.
Tarn::ErrorStatus KoDbRadialDimensionLarge::setJogAngle(double angle)
{
    // The test comes before the write check, so an angle that is ignored does not need the
    // dimension open for write. With the limits at 5 and 90 degrees, 3 degrees returns here and 45
    // goes on.
    if (angle < kSmallestJogAngle || angle > kLargestJogAngle)
        return Tarn::eOk;
    assertWriteEnabled();
    // The angle is stored as an override of this dimension, which is where jogAngle looks it up,
    // so the dimension style is not changed.
    const Tarn::ErrorStatus status =
        kodb::setOverride(this, kodb::dimvar::kDimjogang, kodb::HeaderValue::ofReal(angle));
    if (status != Tarn::eOk)
        return status;
    // Reached only once the override is stored, so a failed change does not cause a rebuild.
    largeImp()->markContextsForRecompute(true);
    return Tarn::eOk;
}

// The angle is read from extended data on each call and is 0 when none is stored.
double KoDbRadialDimensionLarge::extArcStartAngle() const
{
    return extensionArcOf(this).start;
}

double KoDbRadialDimensionLarge::extArcEndAngle() const
{
    return extensionArcOf(this).end;
}

// Passes null for the end angle, so the stored end is written back unchanged.
Tarn::ErrorStatus KoDbRadialDimensionLarge::setExtArcStartAngle(double angle)
{
    return setExtensionArc(this, &angle, nullptr);
}

// The counterpart for the end angle: the null start keeps the stored start.
Tarn::ErrorStatus KoDbRadialDimensionLarge::setExtArcEndAngle(double angle)
{
    return setExtensionArc(this, nullptr, &angle);
}

// The work is done in the implementation; this wrapper adds the write check before it and hands
// back its status.
Tarn::ErrorStatus KoDbRadialDimensionLarge::setTextPositionPP(const KoGePoint3d& position)
{
    assertWriteEnabled();
    return largeImp()->setTextPositionPP(position);
}

// Unlike the setter for the jog point above, this one returns the status of the implementation's
// own method.
Tarn::ErrorStatus KoDbRadialDimensionLarge::setJogPointPP(const KoGePoint3d& point)
{
    assertWriteEnabled();
    return largeImp()->setJogPointPP(point);
}

// Follows the same pattern for the displayed centre: the write check first, then the
// implementation decides the result.
Tarn::ErrorStatus KoDbRadialDimensionLarge::setOverrideCenterPP(const KoGePoint3d& point)
{
    assertWriteEnabled();
    return largeImp()->setOverrideCenterPP(point);
}

Tarn::ErrorStatus KoDbRadialDimensionLarge::getClassID(kodb::platform::Guid* classId) const
{
    if (classId)
        *classId = kodb::platform::Guid{0xD86B6C47, 0x11F2, 0x4D95, {0xB6, 0x35, 0xEA, 0x57, 0x5F, 0x08, 0x92, 0xFC}};
    return Tarn::eOk;
}
