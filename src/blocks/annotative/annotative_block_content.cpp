// The content of an annotative block made plain.
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/objects/scales/annotation_scale.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/objects/scales/annotative_content.h>
#include <kodb/objects/scales/context_collections.h>
#include <kodb/objects/scales/paper_orientation.h>

#include <memory>
#include <new>
#include <string_view>
#include <vector>

namespace {

bool isAnnotative(KoDbObject* object)
{
    const KoDbAnnotativeObjectPE* extension = KoDbAnnotativeObjectPE::of(object);
    return extension && extension->annotative(object);
}

void makePlain(KoDbObject* object)
{
    if (const KoDbAnnotativeObjectPE* annotative = KoDbAnnotativeObjectPE::of(object))
        (void)annotative->setAnnotative(object, false);
    if (const KoDbPaperOrientationPE* orientation = KoDbPaperOrientationPE::of(object))
        (void)orientation->setPaperOrientation(object, false);
}

// Whether a reference of the block lies in the block of a dimension ("*D...").
bool usedByDimension(const KoDbBlockTableRecord& block)
{
    KoArray<KoDbObjectId> references;
    (void)block.getBlockReferenceIds(references, true, false);
    for (const KoDbObjectId id : references) {
        KoDbObject* reference = nullptr;
        if (kodbOpenKoDbObject(reference, id, KoDb::kForRead) != Tarn::eOk)
            continue;
        const KoDbObjectId ownerId = reference->ownerId();
        (void)reference->close();
        KoDbObject* owner = nullptr;
        if (kodbOpenKoDbObject(owner, ownerId, KoDb::kForRead) != Tarn::eOk)
            continue;
        const char16_t* name = nullptr;
        bool dimension = false;
        if (auto* record = KoDbBlockTableRecord::cast(owner); record && record->getName(name) == Tarn::eOk && name)
            dimension = name[0] == u'*' && (name[1] == u'D' || name[1] == u'd');
        (void)owner->close();
        if (dimension)
            return true;
    }
    return false;
}

double currentScaleOf(KoDbDatabase* database)
{
    KoDbObjectContextManager* manager = database ? database->objectContextManager() : nullptr;
    KoDbObjectContextCollection* scales =
        manager ? manager->contextCollection(KoString(u"KODB_ANNOTATIONSCALES")) : nullptr;
    const std::unique_ptr<KoDbObjectContext> current(scales ? scales->currentContext(nullptr) : nullptr);
    double factor = 1.0;
    if (auto* scale = current ? KoDbAnnotationScale::cast(current.get()) : nullptr)
        if (scale->getScale(factor) != Tarn::eOk || factor == 0.0)
            factor = 1.0;
    return factor;
}

// Takes an annotative reference apart into plain pieces, added to `kept`, and erases it. A reference that cannot be
// taken apart whole, or not erased, stays as it is, none of its pieces kept: its content is never lost nor doubled.
Tarn::ErrorStatus decomposeReference(KoDbBlockReference& reference, KoArray<KoDbEntity*>& kept)
{
    const int before = kept.length();
    Tarn::ErrorStatus status = Tarn::eOk;
    try {
        status = kodb::explodeNestedBlockReferences(&reference, kept);
        if (status == Tarn::eOk)
            status = reference.erase();
    } catch (const std::bad_alloc&) {
        status = Tarn::eOutOfMemory;
    }
    if (status != Tarn::eOk) {
        for (int at = before; at < kept.length(); ++at)
            delete kept[at];
        kept.setLogicalLength(before);
    }
    return status;
}

} // namespace

Tarn::ErrorStatus KoDbBlockTableRecord::postProcessAnnotativeBTR(int& count, bool countOnly, bool scaleContent)
{
    if (!countOnly)
        assertWriteEnabled();
    count = 0;
    if (!isAnnotative(this))
        return Tarn::eInvalidInput;
    if (usedByDimension(*this)) {
        // A block that only counts is not open for write: it keeps its flags.
        if (!countOnly)
            makePlain(this);
        return Tarn::eNotApplicable;
    }
    const KoGeMatrix3d scaling = KoGeMatrix3d::scaling(currentScaleOf(database()));
    KoDbBlockTableRecordIterator* made = nullptr;
    if (const Tarn::ErrorStatus status = newIterator(made, true, true); status != Tarn::eOk)
        return status;
    std::vector<KoDbObjectId> ids;
    {
        const std::unique_ptr<KoDbBlockTableRecordIterator> walk(made);
        for (; !walk->done(); walk->step()) {
            KoDbObjectId id;
            if (walk->getEntityId(id) == Tarn::eOk)
                ids.push_back(id);
        }
    }
    KoArray<KoDbEntity*> kept;
    Tarn::ErrorStatus walked = Tarn::eOk;
    for (const KoDbObjectId id : ids) {
        KoDbEntity* entity = nullptr;
        if (kodbOpenKoDbObject(entity, id, KoDb::kForWrite) != Tarn::eOk)
            continue;
        if (auto* reference = KoDbBlockReference::cast(entity)) {
            bool shows = false;
            if (kodb::hasAnnotativeContent(reference, shows) == Tarn::eOk && shows) {
                if (!countOnly)
                    walked = decomposeReference(*reference, kept);
                if (walked == Tarn::eOk)
                    ++count;
            }
        } else {
            if (isAnnotative(entity)) {
                if (!countOnly)
                    makePlain(entity);
                ++count;
            }
            if (!countOnly && scaleContent)
                (void)entity->transformBy(scaling);
        }
        (void)entity->close();
        // The first reference that cannot be taken apart ends the walk; the pieces of those taken apart before it
        // still join the block, their references being gone.
        if (walked != Tarn::eOk)
            break;
    }
    // A failure of an append ends the operation with its status.
    Tarn::ErrorStatus appended = Tarn::eOk;
    for (int at = 0; at < kept.length(); ++at) {
        KoDbEntity* entity = kept[at];
        if (appended != Tarn::eOk) {
            delete entity;
            continue;
        }
        if (isAnnotative(entity))
            makePlain(entity);
        if (scaleContent)
            (void)entity->transformBy(scaling);
        KoDbObjectId added;
        appended = appendKoDbEntity(added, entity);
        if (appended == Tarn::eOk)
            (void)entity->close();
        else
            delete entity;
    }
    return appended != Tarn::eOk ? appended : walked;
}
