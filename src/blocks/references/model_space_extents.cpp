// The drawing's extents: the box of what model space holds, kept in EXTMIN and EXTMAX.

#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/entities/extents.h>
#include <kodb/database/header/header.h>
#include <kodb/database/objects/open.h>
#include <kodb/geometry/linear/matrix3d.h>

#include <algorithm>
#include <memory>

namespace {

// Lets a unique_ptr close an opened database object instead of deleting it, so the early returns
// below leave nothing open.
struct Closer
{
    void operator()(KoDbObject* object) const
    {
        if (object)
            (void)object->close();
    }
};

// The box of one entity; false for one that has none.
bool extentsOf(const KoDbEntity& entity, bool bestFit, KoDbExtents& box)
{
    // Best fit matters to block references alone, and one whose best fit fails does not fall back
    // to its ordinary extents.
    if (bestFit)
        if (const auto* reference = KoDbBlockReference::cast(&entity))
            return reference->geomExtentsBestFit(box, KoGeMatrix3d::kIdentity) == Tarn::eOk && box.isValid();
    return entity.getGeomExtents(box) == Tarn::eOk && box.isValid();
}

} // namespace

Tarn::ErrorStatus KoDbHeader::updateExt(bool bestFit)
{
    if (!mDatabase)
        return Tarn::eNoDatabase;
    // Asked before the walk, so a header that may not be written costs no scan of model space.
    if (!writeAllowed())
        return Tarn::eLockViolation;
    KoDbBlockTable* blocks = nullptr;
    if (const Tarn::ErrorStatus status = kodbOpenKoDbObject(blocks, mDatabase->blockTableId(), KoDb::kForRead);
        status != Tarn::eOk)
        return status == Tarn::eNotThatKindOfClass ? Tarn::eWrongObjectType : status;
    std::unique_ptr<KoDbObject, Closer> table(blocks);
    KoDbBlockTableRecord* model = nullptr;
    if (const Tarn::ErrorStatus status = kodbOpenKoDbObject(model, blocks->modelSpaceId(), KoDb::kForRead);
        status != Tarn::eOk)
        return status == Tarn::eNotThatKindOfClass ? Tarn::eWrongObjectType : status;
    std::unique_ptr<KoDbObject, Closer> space(model);
    KoDbBlockTableRecordIterator* raw = nullptr;
    if (const Tarn::ErrorStatus status = model->newIterator(raw); status != Tarn::eOk)
        return status;
    std::unique_ptr<KoDbBlockTableRecordIterator> walk(raw);

    // The box starts inside out, so the first entity replaces both corners: one from (0,0,0) to
    // (10,5,0) gives min(1e20, 0) = 0 and max(-1e20, 10) = 10 in x. If no entity has a box, these
    // start values are what gets stored, with the minimum above the maximum.
    KoGePoint3d low(1e20, 1e20, 1e20);
    KoGePoint3d high(-1e20, -1e20, -1e20);
    for (; !walk->done(); walk->step()) {
        KoDbEntity* entity = nullptr;
        // An entity that cannot be opened is left out of the box and does not fail the update.
        if (walk->getEntity(entity, KoDb::kForRead) != Tarn::eOk)
            continue;
        KoDbExtents box;
        // An erased entity is not measured at all. The result is kept in locals, so the entity can
        // be closed before its box is used.
        const bool has = !entity->isErased() && extentsOf(*entity, bestFit, box);
        (void)entity->close();
        if (!has)
            continue;
        const KoGePoint3d a = box.minPoint();
        const KoGePoint3d b = box.maxPoint();
        low.set(std::min(low.x, a.x), std::min(low.y, a.y), std::min(low.z, a.z));
        high.set(std::max(high.x, b.x), std::max(high.y, b.y), std::max(high.z, b.z));
    }
    // The record is closed before the table, and both before the header values are set.
    space.reset();
    table.reset();
    // If the minimum cannot be stored, the maximum is not touched.
    if (const Tarn::ErrorStatus status =
            setValue(kodb::HeaderKey::kExtmin, kodb::HeaderValue::ofPoint(low.x, low.y, low.z));
        status != Tarn::eOk)
        return status;
    return setValue(kodb::HeaderKey::kExtmax, kodb::HeaderValue::ofPoint(high.x, high.y, high.z));
}

Tarn::ErrorStatus KoDbDatabase::updateExt(bool bestFit)
{
    return kodb::headerOf(this).updateExt(bestFit);
}
