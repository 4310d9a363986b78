// What every kind of dimension shares: its plane, its text and its placement, the block of its graphics, its style
// and its cached measurement.

#include <kodb/annotation/dimensions/dimension.h>
#include <kodb/annotation/dimensions/dimension_context_data.h>
#include <kodb/geometry/linear/angle.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/plane.h>
#include <kodb/objects/scales/context_data_manager.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "annotation/dimensions/dimension_imp.h"
#include "database/ids/reference_check.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

// Registered without a constructor: a dimension needs an implementation part, which the
// constructor below takes from the concrete kind.
KORX_NO_CONS_DEFINE_MEMBERS(KoDbDimension, KoDbEntity, .drawingVersion = 0, .maintenanceVersion = 0, .proxyFlags = 0)

double kodbNormalizedAngle(double angle)
{
    // An infinite or NaN angle becomes 0.0, so the rotation setters below, which pass their input
    // through here, do not store one.
    return std::isfinite(angle) ? kodb::normalizedAngle(angle) : 0.0;
}

// The implementation

KoDbImpDimension::KoDbImpDimension(KoDbDimension* dimension) : KoDbImpEntity(dimension) {}

KoDbImpDimension::~KoDbImpDimension()
{
    // The manager held at the end belongs to this object. One that was replaced earlier is out of
    // reach here, since setContextManager overwrites the pointer.
    delete mContextManager;
}

void KoDbImpDimension::setContextManager(KoDbObjectContextDataManager* manager)
{
    // Only stored: whoever replaces or removes a manager deletes the one it takes away.
    mContextManager = manager;
}

KoDbDimensionObjectContextData* KoDbImpDimension::currentData() const
{
    // This may be null, and the callers below test for it: the getters then fall back to a fixed
    // answer, and the setters change nothing but still answer eOk.
    return getDimensionAnnoScaleCurrentContextData(dimension());
}

bool KoDbImpDimension::regeneratePrivate(bool flag, bool second)
{
    const KoDbDimensionObjectContextData* data = currentData();
    // Outside a database a dimension can be drawn only from a block it already has. Inside one, a
    // null block passes this test and the parent goes on.
    if (!data || (!dimension()->database() && data->blockIndex().isNull()))
        return false;
    return KoDbImpEntity::regeneratePrivate(flag, second);
}

KoDbDimensionObjectContextData* KoDbImpDimension::defaultData() const
{
    return getDimensionAnnoScaleDefaultContextData(dimension());
}

const KoDbContextDataSubManager* KoDbImpDimension::scaleSubManager() const
{
    // The settled manager saves the lookup through the protocol extension, which is the fallback.
    // Without that extension the answer is null, so callers must be ready for it.
    if (const KoDbContextDataSubManager* settled = settledScaleSubManager())
        return settled;
    const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(dimension());
    return pe ? pe->getContextDataSubManager(dimension(), KoDbObjectContextDataManager::mAnnotationScaleCollectionName,
                                             true, true)
              : nullptr;
}

std::vector<KoDbDimensionObjectContextData*> KoDbImpDimension::everyScale() const
{
    // The list is a snapshot of borrowed pointers: the data stay owned elsewhere, and the list
    // must not outlive them.
    std::vector<KoDbDimensionObjectContextData*> all;
    (void)anyScale([&all](KoDbDimensionObjectContextData& data) {
        all.push_back(&data);
        // Answering false keeps the walk going, so that no scale is left out.
        return false;
    });
    return all;
}

void KoDbImpDimension::markContextsForRecompute(bool recompute) const
{
    // For settings kept once on the dimension, a change touches the graphics of every scale.
    // Values kept per scale, such as the text rotation, mark just the current scale's data
    // instead. The method is const because the mark lies in the data and not in this object.
    for (KoDbDimensionObjectContextData* data : everyScale())
        (void)data->setRecomputeDimBlock(recompute);
}

// The data of the scales go to the extension dictionary as soon as the dimension has a place in a drawing.
void KoDbImpDimension::attachToStub(KoDbStub* stub, bool newObject)
{
    // The parent goes first, so that the dimension has its stub by the time the extension is asked
    // to save the data.
    KoDbImpEntity::attachToStub(stub, newObject);
    if (const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(dimension()))
        (void)pe->saveContextData(dimension());
}

KoDbDimensionObjectContextData* KoDbImpDimension::newContextData() const
{
    return new KoDbDimensionObjectContextData;
}

KoGeMatrix3d KoDbImpDimension::planeToWorld() const
{
    return KoGeMatrix3d::planeToWorld(normal);
}

namespace {

// The plane of most dimensions is the world's own, the one whose matrices are the identity (the same test as the
// matrices make).
bool inWorldPlane(const KoGeVector3d& normal)
{
    // Comparing bits tells -0.0 from 0.0, which == would not: a normal of (-0.0, 0.0, 1.0) fails
    // here and goes through the real matrix. Loosening the test could change the bits of the
    // results.
    return std::bit_cast<std::uint64_t>(normal.x) == 0 && std::bit_cast<std::uint64_t>(normal.y) == 0 &&
           normal.z == 1.0;
}

// A point taken through the identity term by term as a matrix takes it, so that it comes out with the same bits
// (a -0.0 becomes 0.0, and what is not finite spreads as it would), without the matrix being made.
KoGePoint3d throughIdentity(const KoGePoint3d& p)
{
    // The terms that look idle must stay. For x = -0.0 with y = z = 0.0 the sum is -0.0 + 0.0 =
    // 0.0. For (5, infinity, 0), 0.0 times infinity is NaN, so the result is (NaN, infinity, NaN),
    // where returning p would give the point unchanged.
    return {1.0 * p.x + 0.0 * p.y + 0.0 * p.z + 0.0, 0.0 * p.x + 1.0 * p.y + 0.0 * p.z + 0.0,
            0.0 * p.x + 0.0 * p.y + 1.0 * p.z + 0.0};
}

} // namespace

KoGePoint3d KoDbImpDimension::toWorld(const KoGePoint2d& point) const
{
    // The elevation serves as the third plane coordinate. With a world normal and an elevation of
    // 2, the plane point (3, 4) comes out as (3, 4, 2).
    const KoGePoint3d inPlane(point.x, point.y, elevation);
    return inWorldPlane(normal) ? throughIdentity(inPlane) : planeToWorld() * inPlane;
}

KoGePoint3d KoDbImpDimension::toPlane(const KoGePoint3d& point) const
{
    // The z of the result is the height along the normal. The setters below that store a plane
    // point keep x and y and drop it, so with a world normal and an elevation of 2, a text
    // position set to (3, 4, 7) is kept as (3, 4).
    return inWorldPlane(normal) ? throughIdentity(point) : KoGeMatrix3d::worldToPlane(normal) * point;
}

Tarn::ErrorStatus KoDbImpDimension::computeMeasurement(double&) const
{
    // The shared part has nothing to measure: it answers an error and leaves the output as it was.
    return Tarn::eNotImplementedYet;
}

// The public class

KoDbDimension::KoDbDimension(KoDbImpDimension* imp) : KoDbEntity(imp)
{
    // Every dimension has its default per-scale data from the start, also outside any database, so that what a
    // constructor stores at the current scale is kept.
    (void)getDimensionAnnoScaleDefaultContextData(this);
}

KoDbDimension::~KoDbDimension() = default;

KoDbImpDimension* KoDbDimension::dimensionImp() const
{
    // The cast holds because the only constructor here takes a KoDbImpDimension and hands it to
    // the entity.
    return static_cast<KoDbImpDimension*>(imp());
}

KoGePoint3d KoDbDimension::textPosition() const
{
    const KoDbImpDimension& d = *dimensionImp();
    const KoDbDimensionObjectContextData* data = d.currentData();
    // Without data for the current scale the answer is the plane's origin raised to the elevation,
    // not a failure.
    return d.toWorld(data ? data->textLocation() : KoGePoint2d());
}

Tarn::ErrorStatus KoDbDimension::setTextPosition(const KoGePoint3d& position)
{
    assertWriteEnabled();
    KoDbImpDimension& d = *dimensionImp();
    if (KoDbDimensionObjectContextData* data = d.currentData()) {
        const KoGePoint3d inPlane = d.toPlane(position);
        (void)data->setTextLocation(KoGePoint2d(inPlane.x, inPlane.y), true);
    }
    return Tarn::eOk;
}

int KoDbDimension::isUsingDefaultTextPosition() const
{
    const KoDbDimensionObjectContextData* data = dimensionImp()->currentData();
    return !data || data->defTextLocation() ? 1 : 0;
}

Tarn::ErrorStatus KoDbDimension::useDefaultTextPosition()
{
    assertWriteEnabled();
    // Just the current scale is switched; the text at other scales keeps its own choice.
    if (KoDbDimensionObjectContextData* data = dimensionImp()->currentData())
        (void)data->setDefTextLocation(true);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbDimension::useSetTextPosition()
{
    assertWriteEnabled();
    if (KoDbDimensionObjectContextData* data = dimensionImp()->currentData())
        (void)data->setDefTextLocation(false);
    return Tarn::eOk;
}

double KoDbDimension::textRotation() const
{
    const KoDbDimensionObjectContextData* data = dimensionImp()->currentData();
    return data ? data->textRotation() : 0.0;
}

Tarn::ErrorStatus KoDbDimension::setTextRotation(double rotation)
{
    assertWriteEnabled();
    if (KoDbDimensionObjectContextData* data = dimensionImp()->currentData()) {
        (void)data->setTextRotation(kodbNormalizedAngle(rotation));
        (void)data->setRecomputeDimBlock(true);
    }
    return Tarn::eOk;
}

bool KoDbDimension::isTextRotationDefault() const
{
    const KoDbDimensionObjectContextData* data = dimensionImp()->currentData();
    // The comparison is exact: any rotation other than zero, however small, counts as set by the
    // user.
    return data && data->textRotation() == 0.0;
}

double KoDbDimension::horizontalRotation() const
{
    return dimensionImp()->horizontalRotation;
}

Tarn::ErrorStatus KoDbDimension::setHorizontalRotation(double rotation)
{
    assertWriteEnabled();
    // One value serves all scales, unlike the text rotation, so each of them has to be marked for
    // a rebuild.
    dimensionImp()->horizontalRotation = kodbNormalizedAngle(rotation);
    dimensionImp()->markContextsForRecompute(true);
    return Tarn::eOk;
}

// The text settings below change the graphics like any other: they are write-checked and rebuild every scale.

std::int32_t KoDbDimension::textAttachment() const
{
    return dimensionImp()->textAttachment;
}

Tarn::ErrorStatus KoDbDimension::setTextAttachment(std::int32_t attachment)
{
    assertWriteEnabled();
    dimensionImp()->textAttachment = attachment;
    dimensionImp()->markContextsForRecompute(true);
    return Tarn::eOk;
}

std::int32_t KoDbDimension::textLineSpacingStyle() const
{
    return dimensionImp()->textLineSpacingStyle;
}

Tarn::ErrorStatus KoDbDimension::setTextLineSpacingStyle(std::int32_t style)
{
    assertWriteEnabled();
    dimensionImp()->textLineSpacingStyle = style;
    dimensionImp()->markContextsForRecompute(true);
    return Tarn::eOk;
}

double KoDbDimension::textLineSpacingFactor() const
{
    return dimensionImp()->textLineSpacingFactor;
}

Tarn::ErrorStatus KoDbDimension::setTextLineSpacingFactor(double factor)
{
    assertWriteEnabled();
    dimensionImp()->textLineSpacingFactor = factor;
    dimensionImp()->markContextsForRecompute(true);
    return Tarn::eOk;
}

bool KoDbDimension::isDynamicDimension() const
{
    return (dimensionImp()->flags & KoDbImpDimension::kDynamic) != 0;
}

namespace {

void setFlag(std::uint8_t& flags, std::uint8_t bit, bool on)
{
    // The operands widen to int, hence the casts back to a byte. With flags 5 and bit 4, switching
    // off gives 5 & ~4 = 1, and switching on again gives 1 | 4 = 5; the other bits stay as they
    // were.
    flags = on ? static_cast<std::uint8_t>(flags | bit) : static_cast<std::uint8_t>(flags & ~bit);
}

} // namespace

Tarn::ErrorStatus KoDbDimension::setDynamicDimension(bool dynamic)
{
    assertWriteEnabled();
    setFlag(dimensionImp()->flags, KoDbImpDimension::kDynamic, dynamic);
    dimensionImp()->markContextsForRecompute(true);
    return Tarn::eOk;
}

bool KoDbDimension::isHorizontalRefTextRotation() const
{
    return (dimensionImp()->flags & KoDbImpDimension::kHorizontalRefRotation) != 0;
}

Tarn::ErrorStatus KoDbDimension::setHorizontalRefTextRotation(bool horizontal)
{
    assertWriteEnabled();
    setFlag(dimensionImp()->flags, KoDbImpDimension::kHorizontalRefRotation, horizontal);
    dimensionImp()->markContextsForRecompute(true);
    return Tarn::eOk;
}

KoGeVector3d KoDbDimension::normal() const
{
    return dimensionImp()->normal;
}

Tarn::ErrorStatus KoDbDimension::setNormal(const KoGeVector3d& normal)
{
    // The squared length is tested, so the limit is a length of 1e-5: (0, 0, 1e-6) gives 1e-12 and
    // is refused. The test comes before the write check, so a refused normal leaves the dimension
    // untouched.
    if (normal.lengthSqrd() < 1e-10)
        return Tarn::eDegenerateGeometry;
    assertWriteEnabled();
    // Stored at unit length: (0, 0, 2) is kept as (0, 0, 1), which inWorldPlane then recognises.
    // The block insertion point is not converted here, so its plane coordinates stay and its world
    // position turns with the plane.
    dimensionImp()->normal = normal.normal();
    dimensionImp()->markContextsForRecompute(true);
    return Tarn::eOk;
}

double KoDbDimension::elevation() const
{
    return dimensionImp()->elevation;
}

Tarn::ErrorStatus KoDbDimension::setElevation(double elevation)
{
    assertWriteEnabled();
    dimensionImp()->elevation = elevation;
    dimensionImp()->markContextsForRecompute(true);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbDimension::getPlane(KoGePlane& plane, KoDb::Planarity& planarity) const
{
    const KoDbImpDimension& d = *dimensionImp();
    (void)plane.set(d.toWorld(KoGePoint2d()), d.normal);
    // The plane passes through the image of the plane's origin at the elevation, and a dimension
    // reports itself planar whatever its kind.
    planarity = KoDb::kPlanar;
    return Tarn::eOk;
}

KoDbObjectId KoDbDimension::dimBlockId() const
{
    const KoDbDimensionObjectContextData* data = dimensionImp()->currentData();
    return data ? data->blockIndex() : KoDbObjectId::kNull;
}

Tarn::ErrorStatus KoDbDimension::setDimBlockId(const KoDbObjectId& block)
{
    assertWriteEnabled();
    // Each scale has its own block, so the new one goes to the current scale alone and only that
    // scale is marked for a rebuild.
    if (KoDbDimensionObjectContextData* data = dimensionImp()->currentData()) {
        (void)data->setBlockIndex(block);
        (void)data->setRecomputeDimBlock(true);
    }
    return Tarn::eOk;
}

KoGePoint3d KoDbDimension::dimBlockPosition() const
{
    const KoDbImpDimension& d = *dimensionImp();
    return d.toWorld(d.blockInsertPoint);
}

Tarn::ErrorStatus KoDbDimension::setDimBlockPosition(const KoGePoint3d&)
{
    // The position cannot be set through this call; setBlockInsertPoint below is what stores the
    // point that dimBlockPosition reads.
    return Tarn::eNotApplicable;
}

double KoDbDimension::blockRotation() const
{
    return dimensionImp()->blockRotation;
}

Tarn::ErrorStatus KoDbDimension::setBlockRotation(double rotation)
{
    assertWriteEnabled();
    dimensionImp()->blockRotation = kodbNormalizedAngle(rotation);
    dimensionImp()->markContextsForRecompute(true);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbDimension::setBlockInsertPoint(const KoGePoint3d& point)
{
    assertWriteEnabled();
    KoDbImpDimension& d = *dimensionImp();
    // The conversion uses the normal of this moment, so a caller that changes both the plane and
    // the point should set the normal first.
    const KoGePoint3d inPlane = d.toPlane(point);
    d.blockInsertPoint = KoGePoint2d(inPlane.x, inPlane.y);
    d.markContextsForRecompute(true);
    return Tarn::eOk;
}

KoDbObjectId KoDbDimension::dimensionStyle() const
{
    return dimensionImp()->dimensionStyle;
}

Tarn::ErrorStatus KoDbDimension::setDimensionStyle(const KoDbObjectId& style)
{
    // A style that the check refuses is answered with its error before bindStyle runs, so the
    // present style stays bound.
    if (const Tarn::ErrorStatus own = kodb::checkOwnReference(database(), style); own != Tarn::eOk)
        return own;
    dimensionImp()->bindStyle(style, true);
    return Tarn::eOk;
}

bool KoDbDimension::getArrowFirstIsFlipped() const
{
    const KoDbDimensionObjectContextData* data = dimensionImp()->currentData();
    return data && data->getArrowFirstIsFlipped();
}

bool KoDbDimension::getArrowSecondIsFlipped() const
{
    const KoDbDimensionObjectContextData* data = dimensionImp()->currentData();
    return data && data->getArrowSecondIsFlipped();
}

Tarn::ErrorStatus KoDbDimension::setArrowFirstIsFlipped(bool flipped)
{
    assertWriteEnabled();
    // Flipping is kept per scale: the arrows at other scales stay as they are.
    if (KoDbDimensionObjectContextData* data = dimensionImp()->currentData())
        (void)data->setArrowFirstIsFlipped(flipped);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbDimension::setArrowSecondIsFlipped(bool flipped)
{
    assertWriteEnabled();
    if (KoDbDimensionObjectContextData* data = dimensionImp()->currentData())
        (void)data->setArrowSecondIsFlipped(flipped);
    return Tarn::eOk;
}

bool KoDbDimension::isRecomputePending() const
{
    const KoDbDimensionObjectContextData* data = dimensionImp()->currentData();
    return data && data->recomputeDimBlock();
}

Tarn::ErrorStatus KoDbDimension::measurement(double& value)
{
    KoDbImpDimension& d = *dimensionImp();
    // A negative value means that nothing has been measured yet. A cached 12.5 is answered at
    // once, unless a rebuild is pending at the current scale, since the geometry may then have
    // changed; a cached -1.0 is measured first.
    if (d.measurement < 0.0 || isRecomputePending()) {
        if (!isWriteEnabled()) {
            // The output gets the cached value on failure too, and it may be stale or negative, so
            // callers must look at the status before using it.
            value = d.measurement;
            return Tarn::eNotOpenForWrite;
        }
        // Measured into a local, so that a failure leaves the cached value as it was.
        double computed = 0.0;
        const Tarn::ErrorStatus status = kodbMeasureDimension(d, computed);
        if (status != Tarn::eOk) {
            value = d.measurement;
            return status;
        }
        // Write access is asserted just before the cache changes, and only once there is a value
        // to store.
        assertWriteEnabled();
        d.measurement = computed;
    }
    value = d.measurement;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbDimension::subClose()
{
    // The update comes first, so that the save below finds the data as the update left them; the
    // parent's close comes last.
    dimensionImp()->updateOnClose();
    // The data are saved only from a live dimension of a database that is open for write and has a
    // manager. While an undo runs nothing is saved.
    if (isWriteEnabled() && !isUndoing() && !isErased() && database() && dimensionImp()->contextManager())
        dimensionImp()->saveContextData();
    return KoDbEntity::subClose();
}

Tarn::ErrorStatus KoDbDimension::setMeasurement(double value)
{
    assertWriteEnabled();
    // This fills the cache that measurement() reads: 25.0 is answered until a rebuild is pending,
    // while a negative value makes the next call measure anew.
    dimensionImp()->measurement = value;
    return Tarn::eOk;
}
