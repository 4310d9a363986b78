#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/entities/alignment.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/curves/curve.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/classes/rx_dictionary.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/classes/rx_system.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

KORX_NO_CONS_DEFINE_MEMBERS(KoDbAlignment, KoRxObject)
KORX_CONS_DEFINE_MEMBERS(KoDbCurveAlignment, KoDbAlignment)
KORX_CONS_DEFINE_MEMBERS(KoDbEntAlignment, KoDbAlignment)
KORX_CONS_DEFINE_MEMBERS(KoDbBlockRefAlignment, KoDbAlignment)

KoDbAlignment::~KoDbAlignment() = default;

Tarn::ErrorStatus KoDbCurveAlignment::getAlignmentPoint(KoDbEntity* entity, const KoDbAlignmentPaths&,
                                                        const KoGePoint3d& pickPoint, const KoGeVector3d& viewDirection,
                                                        KoGePoint3d& point, KoGeVector3d& direction)
{
    const KoDbCurve* curve = KoDbCurve::cast(entity);
    if (!curve)
        return Tarn::eInvalidInput;
    KoGePoint3d closest;
    if (const Tarn::ErrorStatus status = curve->getClosestPointTo(pickPoint, closest, false); status != Tarn::eOk)
        return status;
    double param = 0.0;
    if (const Tarn::ErrorStatus status = curve->getParamAtPoint(closest, param); status != Tarn::eOk)
        return status;
    KoGeVector3d tangent;
    if (const Tarn::ErrorStatus status = curve->getFirstDeriv(param, tangent); status != Tarn::eOk)
        return status;
    if (!tangent.isPerpendicularTo(viewDirection))
        return Tarn::eNotImplementedYet;
    point = closest;
    direction = viewDirection.crossProduct(tangent);
    return Tarn::eOk;
}

namespace {

using Piece = std::unique_ptr<KoDbEntity>;

// Dimensions and texts are answered by their own alignments; they are not taken apart into curves.
bool keepsItsShape(const KoDbEntity& entity)
{
    for (const char16_t* name : {u"KoDbDimension", u"KoDbMText", u"KoDbText"}) {
        const KoRxClass* kind = KoRxClass::cast(korxSysClasses()->getAt(name));
        if (kind && entity.isKindOf(kind))
            return true;
    }
    return false;
}

// The curves an entity comes apart into, exploding whatever else it gives until only curves are left.
void collectCurves(const KoDbEntity& entity, std::vector<Piece>& curves)
{
    KoArray<KoDbEntity*> pieces;
    if (entity.explode(pieces) != Tarn::eOk)
        return;
    for (int i = 0; i < pieces.logicalLength(); ++i) {
        Piece piece(pieces[i]);
        if (!piece)
            continue;
        if (KoDbCurve::cast(piece.get()))
            curves.push_back(std::move(piece));
        else
            collectCurves(*piece, curves);
    }
}

} // namespace

Tarn::ErrorStatus KoDbEntAlignment::getAlignmentPoint(KoDbEntity* entity, const KoDbAlignmentPaths& paths,
                                                      const KoGePoint3d& pickPoint, const KoGeVector3d& viewDirection,
                                                      KoGePoint3d& point, KoGeVector3d& direction)
{
    if (!entity || keepsItsShape(*entity))
        return Tarn::eInvalidInput;
    std::vector<Piece> curves;
    collectCurves(*entity, curves);
    bool answered = false;
    double best = 1e100;
    for (const Piece& curve : curves) {
        auto* protocol = KoDbAlignment::cast(curve->queryX(KoDbAlignment::desc()));
        if (!protocol)
            continue;
        KoGePoint3d at;
        KoGeVector3d along;
        // Only an answer counts: a query that failed leaves no point worth comparing.
        if (protocol->getAlignmentPoint(curve.get(), paths, pickPoint, viewDirection, at, along) != Tarn::eOk)
            continue;
        const double distance = at.distanceTo(pickPoint);
        if (distance < best) {
            best = distance;
            point = at;
            direction = along;
            answered = true;
        }
    }
    return answered ? Tarn::eOk : Tarn::eNotImplementedYet;
}

// The search of one block reference: what it looks for, and the blocks on the way down, so that a block that
// contains itself (a damaged drawing) is not entered again.
struct KoDbBlockRefAlignment::Search
{
    const KoDbAlignmentPaths& paths;
    const KoGePoint3d& point;
    const KoGeVector3d& direction;
    std::vector<KoDbObjectId> blocks;

    bool endsAPath(KoDbObjectId id) const
    {
        for (int i = 0; i < paths.logicalLength(); ++i)
            if (paths[i].logicalLength() > 0 && paths[i].last() == id)
                return true;
        return false;
    }
};

Tarn::ErrorStatus KoDbBlockRefAlignment::getAlignmentPoint(KoDbEntity* entity, const KoDbAlignmentPaths& paths,
                                                           const KoGePoint3d& pickPoint,
                                                           const KoGeVector3d& viewDirection, KoGePoint3d& point,
                                                           KoGeVector3d& direction)
{
    mFound = false;
    mBestDistance = 1e100;
    mBestPoint = KoGePoint3d::kOrigin;
    mBestDirection = KoGeVector3d();
    Search state{paths, pickPoint, viewDirection, {}};
    if (!entity || search(state, entity, KoGeMatrix3d::kIdentity) != Tarn::eOk || !mFound)
        return Tarn::eNotImplementedYet;
    point = mBestPoint;
    direction = mBestDirection;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlockRefAlignment::search(Search& state, KoDbEntity* entity, const KoGeMatrix3d& transform)
{
    if (const KoDbBlockReference* reference = KoDbBlockReference::cast(entity)) {
        const KoDbObjectId blockId = reference->blockTableRecord();
        if (std::find(state.blocks.begin(), state.blocks.end(), blockId) != state.blocks.end())
            return Tarn::eOk;
        KoDbBlockTableRecord* block = nullptr;
        if (const Tarn::ErrorStatus opened = kodbOpenKoDbObject(block, blockId, KoDb::kForRead); opened != Tarn::eOk)
            return opened;
        KoDbBlockTableRecordIterator* walk = nullptr;
        if (const Tarn::ErrorStatus made = block->newIterator(walk, true, true); made != Tarn::eOk) {
            (void)block->close();
            return made;
        }
        const std::unique_ptr<KoDbBlockTableRecordIterator> iterator(walk);
        const KoGeMatrix3d inner = transform * reference->blockTransform();
        state.blocks.push_back(blockId);
        for (; !iterator->done(); iterator->step(true, true)) {
            KoDbEntity* nested = nullptr;
            if (iterator->getEntity(nested, KoDb::kForRead) != Tarn::eOk)
                continue;
            (void)search(state, nested, inner);
            (void)nested->close();
        }
        state.blocks.pop_back();
        (void)block->close();
        return Tarn::eOk;
    }
    if (!state.endsAPath(entity->objectId()))
        return Tarn::eOk;
    auto* protocol = KoDbAlignment::cast(entity->queryX(KoDbAlignment::desc()));
    if (!protocol)
        return Tarn::eOk;
    // The entity answers in the space of its block; its answer is taken back out into the reference's.
    const KoGeMatrix3d toEntity = transform.inverse();
    KoGePoint3d at;
    KoGeVector3d along;
    if (protocol->getAlignmentPoint(entity, state.paths, KoGePoint3d(state.point).transformBy(toEntity),
                                    KoGeVector3d(state.direction).transformBy(toEntity), at, along) != Tarn::eOk)
        return Tarn::eOk;
    at.transformBy(transform);
    along.transformBy(transform);
    const double distance = at.distanceTo(state.point);
    const double lean = along.dotProduct(state.direction);
    if (distance < mBestDistance && lean > -1e-6 && lean < 1e-6) {
        mBestDistance = distance;
        mBestPoint = at;
        mBestDirection = along;
        mFound = true;
    }
    return Tarn::eOk;
}
