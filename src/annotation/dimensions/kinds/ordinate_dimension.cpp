// The ordinate dimension: the X or Y distance of a feature from a datum origin, and its filing.

#include <kodb/annotation/dimensions/ordinate_dimension.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/platform/interop/guid.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "annotation/dimensions/context_data/dimension_context_data_imp.h"
#include "annotation/dimensions/kinds/kind_exchange.h"
#include "annotation/dimensions/kinds/ordinate_dimension_imp.h"
#include "database/filers/exchange/shared_group_codes.h"

#include <cmath>

// Implements the ordinate dimension, which measures how far a feature lies from a datum origin
// along one axis, and reads and writes its data. The feature point and the axis choice are fields
// of the implementation, shared by all scales, while the origin and the leader end sit in each
// scale's context data. Measuring uses the current scale, and both readers fill the default one.
// In ZTX the origin travels as the common definition point and the axis in the type bits, so the
// subclass record holds neither. Storing a point flags the scale for a block rebuild, so the
// readers clear that flag afterwards.
KORX_CONS_DEFINE_MEMBERS(KoDbOrdinateDimension, KoDbDimension, .drawingVersion = KoDb::kZsfR12, .maintenanceVersion = 0,
                         .proxyFlags = 0, .ztxName = u"DIMENSION", .appName = u"Plexibase Classes")

namespace {

// The groups of the "KoDbOrdinateDimension" subclass.
enum Group : std::int16_t {
    // The origin has no group here because it reaches ztxInKind as the definition point.
    kGroupDefiningPoint = 13,
    kGroupLeaderEnd = 14,
    kGroupSparePoint1 = 15, // written as zeros when defaults are asked for and passed over when read
    kGroupSparePoint2 = 16,
    kGroupSpareLength = 40,
    kGroupSpareAngle = 50,
};

} // namespace

// The implementation

KoDbDimensionObjectContextData* KoDbImpOrdinateDimension::newContextData() const
{
    // The type made here must match the casts in this class: with another type they give null and
    // the points fall back to defaults.
    return new KoDbOrdinateDimensionObjectContextData;
}

// Looks at the current scale, unlike the filing methods, which use the default scale or the one
// passed in. Callers test the result for null.
KoDbOrdinateDimensionObjectContextData* KoDbImpOrdinateDimension::ordinateData() const
{
    return KoDbOrdinateDimensionObjectContextData::cast(currentData());
}

// Both points are brought into the dimension's plane before they are subtracted. With the origin
// at (2, 1) and the feature at (10, 4) in that plane, an X ordinate gives 8 and a Y ordinate 3;
// the side of the origin is lost in the absolute value.
Tarn::ErrorStatus KoDbImpOrdinateDimension::computeMeasurement(double& value) const
{
    const KoDbOrdinateDimensionObjectContextData* data = ordinateData();
    const KoGePoint3d origin = toPlane(data ? data->origin() : KoGePoint3d());
    const KoGePoint3d feature = toPlane(definingPoint);
    value = std::fabs(xAxis ? feature.x - origin.x : feature.y - origin.y);
    return Tarn::eOk;
}

// The order of origin, feature, leader end and axis byte is the format: zsfInKind reads by
// position, so a change here needs the same change there.
Tarn::ErrorStatus KoDbImpOrdinateDimension::zsfOutKind(KoDbZsfFiler* filer) const
{
    const auto* data = KoDbOrdinateDimensionObjectContextData::cast(defaultData());
    (void)filer->writePoint3d(data ? data->origin() : KoGePoint3d());
    (void)filer->writePoint3d(definingPoint);
    (void)filer->writePoint3d(data ? data->leaderEndPoint() : KoGePoint3d());
    (void)filer->writeUInt8(xAxis ? 1 : 0);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbImpOrdinateDimension::zsfInKind(KoDbZsfFiler* filer)
{
    // Everything is read into locals first, so a failed read leaves the dimension as it was.
    KoGePoint3d origin;
    KoGePoint3d feature;
    KoGePoint3d leaderEnd;
    std::uint8_t axis = 0;
    if (filer->readPoint3d(&origin) != Tarn::eOk || filer->readPoint3d(&feature) != Tarn::eOk ||
        filer->readPoint3d(&leaderEnd) != Tarn::eOk || filer->readUInt8(&axis) != Tarn::eOk)
        return filer->filerStatus();
    definingPoint = feature;
    // Any byte other than zero counts as X.
    xAxis = axis != 0;
    // The flag is cleared last because the two setters raise it.
    if (auto* data = KoDbOrdinateDimensionObjectContextData::cast(defaultData())) {
        (void)data->setOrigin(origin);
        (void)data->setLeaderEndPoint(leaderEnd);
        (void)data->setRecomputeDimBlock(false);
    }
    return Tarn::eOk;
}

// The point answered here is the one that comes back to ztxInKind as its definition argument.
KoGePoint3d KoDbImpOrdinateDimension::definitionPoint(const KoDbDimensionObjectContextData* data) const
{
    const auto* ordinate = KoDbOrdinateDimensionObjectContextData::cast(data);
    return ordinate ? ordinate->origin() : KoGePoint3d();
}

Tarn::ErrorStatus KoDbImpOrdinateDimension::ztxOutKind(KoDbZtxFiler* filer,
                                                       const KoDbDimensionObjectContextData* data) const
{
    const auto* ordinate = KoDbOrdinateDimensionObjectContextData::cast(data);
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbOrdinateDimension");
    (void)filer->writePoint3d(kGroupDefiningPoint, definingPoint);
    (void)filer->writePoint3d(kGroupLeaderEnd, ordinate ? ordinate->leaderEndPoint() : KoGePoint3d());
    // These groups carry no data; ztxInKind accepts them only so that such a record is not
    // refused.
    if (filer->includesDefaultValues()) {
        (void)filer->writePoint3d(kGroupSparePoint1, KoGePoint3d());
        (void)filer->writePoint3d(kGroupSparePoint2, KoGePoint3d());
        (void)filer->writeDouble(kGroupSpareLength, 0.0);
        (void)filer->writeDouble(kGroupSpareAngle, 0.0);
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbImpOrdinateDimension::ztxInKind(KoDbZtxFiler* filer, const KoGePoint3d& definition)
{
    // The origin is stored before the subclass is read, as it arrives with the common dimension
    // data.
    auto* data = KoDbOrdinateDimensionObjectContextData::cast(defaultData());
    if (data) {
        (void)data->setOrigin(definition);
        (void)data->setRecomputeDimBlock(false);
    }
    // Groups may come in any order and a repeated one overwrites the earlier value. A group that
    // is absent leaves its point unchanged.
    const Tarn::ErrorStatus status =
        kodb::readDimensionSubclass(filer, u"KoDbOrdinateDimension", [&](const resbuf& item) {
            switch (item.restype) {
            case kGroupDefiningPoint: definingPoint = kodb::dimensionPointOf(item); return true;
            case kGroupLeaderEnd:
                if (data) {
                    (void)data->setLeaderEndPoint(kodb::dimensionPointOf(item));
                    (void)data->setRecomputeDimBlock(false);
                }
                return true;
            case kGroupSparePoint1:
            case kGroupSparePoint2:
            case kGroupSpareLength:
            case kGroupSpareAngle: return true;
            default: return false;
            }
        });
    return status != Tarn::eOk ? status : filer->filerStatus();
}

// The feature is shared and moves once, but the origin and leader end must be moved in every
// scale. The old normal and elevation are not needed, since the points are held in full 3D.
void KoDbImpOrdinateDimension::transformKind(const KoGeMatrix3d& transform, const KoGeVector3d&, double)
{
    definingPoint = transform * definingPoint;
    for (KoDbDimensionObjectContextData* data : everyScale())
        if (auto* ordinate = KoDbOrdinateDimensionObjectContextData::cast(data)) {
            (void)ordinate->setOrigin(transform * ordinate->origin());
            (void)ordinate->setLeaderEndPoint(transform * ordinate->leaderEndPoint());
        }
}

// The public class

KoDbOrdinateDimension::KoDbOrdinateDimension() : KoDbDimension(new KoDbImpOrdinateDimension(this)) {}

// Delegating first creates the implementation that the setters below write to. The origin is not
// an argument and keeps its initial value.
KoDbOrdinateDimension::KoDbOrdinateDimension(int useX, const KoGePoint3d& definingPoint,
                                             const KoGePoint3d& leaderEndPoint, const char16_t* dimText,
                                             KoDbObjectId dimStyle)
    : KoDbOrdinateDimension()
{
    (void)(useX != 0 ? useXAxis() : useYAxis());
    (void)setDefiningPoint(definingPoint);
    (void)setLeaderEndPoint(leaderEndPoint);
    (void)setDimensionText(dimText);
    (void)setDimensionStyle(dimStyle);
}

KoDbOrdinateDimension::~KoDbOrdinateDimension() = default;

// The cast holds because the constructor hands the base class an implementation of this type.
KoDbImpOrdinateDimension* KoDbOrdinateDimension::ordinateImp() const
{
    return static_cast<KoDbImpOrdinateDimension*>(dimensionImp());
}

int KoDbOrdinateDimension::isUsingXAxis() const
{
    return ordinateImp()->xAxis ? 1 : 0;
}

int KoDbOrdinateDimension::isUsingYAxis() const
{
    return ordinateImp()->xAxis ? 0 : 1;
}

Tarn::ErrorStatus KoDbOrdinateDimension::useXAxis()
{
    assertWriteEnabled();
    ordinateImp()->xAxis = true;
    // Changing the axis changes the measured value in all scales, so their blocks have to be laid
    // out again.
    ordinateImp()->markContextsForRecompute(true);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbOrdinateDimension::useYAxis()
{
    assertWriteEnabled();
    ordinateImp()->xAxis = false;
    ordinateImp()->markContextsForRecompute(true);
    return Tarn::eOk;
}

KODB_DIMENSION_OWN_POINT(KoDbOrdinateDimension, ordinateImp, definingPoint, setDefiningPoint)

KODB_DIMENSION_SCALE_POINT(KoDbOrdinateDimension, ordinateImp, ordinateData, origin, setOrigin)

KODB_DIMENSION_SCALE_POINT(KoDbOrdinateDimension, ordinateImp, ordinateData, leaderEndPoint, setLeaderEndPoint)

Tarn::ErrorStatus KoDbOrdinateDimension::getClassID(kodb::platform::Guid* classId) const
{
    if (classId)
        *classId = kodb::platform::Guid{0x44A52280, 0xAE56, 0x490D, {0x89, 0x0C, 0x89, 0xFB, 0x72, 0x79, 0xED, 0x6B}};
    return Tarn::eOk;
}
