/*
 * Gives the drawing of an external reference its own equivalent of an annotation scale from
 * another drawing, and attaches it to objects there. The entry points all go through
 * bringScaleIntoXref, which first looks for a match and copies the scale into the reference's
 * scale list when there is none. scaleXrefObjects records in an XrefScaling what it changed, and
 * takeBackXrefScaling reads that record to undo it. Annotation scales handed out through a
 * reference parameter belong to the caller, who deletes them.
 */
#include <kodb/objects/scales/xref_scales.h>

#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/scales/annotation_scale.h>
#include <kodb/objects/scales/context_collections.h>
#include <kodb/objects/scales/object_context_data.h>
#include <kodb/objects/scales/object_context_pe.h>
#include <kodb/objects/scales/scale.h>

#include "objects/scales/scale_imp.h"
#include "objects/scales/xref_scaling.h"

#include <memory>

namespace {

// While it lives, an external reference's drawing holds its own symbols rather than those forwarding to the host.
class OriginalSymbols
{
public:
    // A null database or a refused switch leaves mRestored false, and putBack then does nothing.
    explicit OriginalSymbols(KoDbDatabase* database)
        : mDatabase(database), mRestored(database && database->restoreOriginalXrefSymbols() == Tarn::eOk)
    {}
    ~OriginalSymbols() { putBack(); }
    OriginalSymbols(const OriginalSymbols&) = delete;
    OriginalSymbols& operator=(const OriginalSymbols&) = delete;

    // Clearing the flag lets a caller end the switch early: the destructor calls this again and
    // must not switch a second time.
    void putBack()
    {
        if (mRestored)
            (void)mDatabase->restoreForwardingXrefSymbols();
        mRestored = false;
    }

private:
    KoDbDatabase* mDatabase;
    bool mRestored;
};

} // namespace

// On true, match is a new object the caller owns; on false it is null.
bool findAnnotationScaleMatch(KoDbDatabase* database, KoDbObjectId id, KoDbAnnotationScale*& match)
{
    match = nullptr;
    KoDbObjectContextManager* manager = database ? database->objectContextManager() : nullptr;
    KoDbObjectContextCollection* scales = manager ? manager->contextCollection(u"KODB_ANNOTATIONSCALES") : nullptr;
    std::unique_ptr<KoDbObjectContextCollectionIterator> iterator(scales ? scales->newIterator() : nullptr);
    if (!iterator)
        return false;
    const OriginalSymbols original(database);
    for (; !iterator->done(); iterator->next()) {
        KoDbObjectContext* raw = nullptr;
        if (iterator->getContext(raw) != Tarn::eOk)
            continue;
        // The iterator hands over an object to be freed here. When the cast fails this pointer is
        // null and frees nothing, so raw is deleted by hand.
        std::unique_ptr<KoDbAnnotationScale> context(KoDbAnnotationScale::cast(raw));
        if (!context) {
            delete raw;
            continue;
        }
        if (context->matchScaleId(static_cast<std::int64_t>(id.asValue()))) {
            match = context.release();
            return true;
        }
    }
    return false;
}

namespace {

// Erases a scale that was added to a scale list and that nothing is to use.
void eraseScale(KoDbObjectId id)
{
    // A scale that cannot be opened for write stays in the list, and nobody is told.
    KoDbObjectPointer<KoDbScale> made(id, KoDb::kForWrite);
    if (made.status() == Tarn::eOk)
        (void)made->erase();
}

// Finds or makes the external reference's scale; made tells whether its copy joined the reference's scale list here.
Tarn::ErrorStatus bringScaleIntoXref(KoDbDatabase* xrefDatabase, const KoDbAnnotationScale* scale,
                                     KoDbAnnotationScale*& xrefScale, bool& made)
{
    // Cleared before the first return, so a refusal never leaves the caller with a copy to erase.
    made = false;
    if (!xrefDatabase || xrefDatabase->xrefBlockId().isNull())
        return Tarn::eWrongDatabase;
    // An annotation scale bound to no scale object has a null id, and is refused below just as a
    // null pointer is.
    const KoDbObjectId id = scale ? scale->imp()->scaleId() : KoDbObjectId::kNull;
    if (id.isNull() || !id.isValid() || id.database() == xrefDatabase)
        return Tarn::eInvalidInput;
    xrefScale = nullptr;
    // The reference already has the scale. made stays false, so an undo does not erase an entry
    // that was there before.
    if (findAnnotationScaleMatch(xrefDatabase, id, xrefScale))
        return Tarn::eOk;
    // The switch inside findAnnotationScaleMatch has ended by now, so the two do not overlap. This
    // one covers finding the lists and testing the name.
    OriginalSymbols original(xrefDatabase);
    KoDbObjectPointer<KoDbDictionary> sourceList(kodb::scaleListId(id.database()), KoDb::kForRead);
    if (sourceList.status() != Tarn::eOk)
        return sourceList.status();
    KoDbObjectPointer<KoDbDictionary> targetList(kodb::scaleListId(xrefDatabase), KoDb::kForRead);
    if (targetList.status() != Tarn::eOk)
        return targetList.status();
    KoDbObjectPointer<KoDbScale> source(id, KoDb::kForRead);
    // eOk with xrefScale still null: callers must test the pointer as well as the status. The same
    // holds when the target list cannot be upgraded.
    if (source.status() != Tarn::eOk)
        return Tarn::eOk;
    // A copy of the filed fields alone, as they stand (a scale read from a file may hold units its setters would
    // refuse): the common object data (owner, reactors) belong to the source's drawing.
    auto owned = std::make_unique<KoDbScale>();
    KoDbScale* copy = owned.get();
    {
        const KoDbImpScale& from = *KoDbImpScale::of(source.object());
        KoDbImpScale& to = *KoDbImpScale::of(copy);
        // The temporary mark is not carried over, so the copy keeps its default of false.
        to.name = from.name;
        to.paperUnits = from.paperUnits;
        to.drawingUnits = from.drawingUnits;
        to.unitScale = from.unitScale;
        to.flags = from.flags;
    }
    const KoString name = copy->scaleName();
    KoString proposal = name;
    // No match was found, yet the name is taken. The copy goes in under the proposed name and
    // keeps the wanted one through setRenamed.
    if (KoDbScale::nameExists(name, &proposal, xrefDatabase)) {
        (void)copy->setScaleName(proposal);
        copy->setRenamed(name);
    }
    // Ends the switch before the list is opened for write; the destructor then finds nothing left
    // to do.
    original.putBack();
    if (targetList->upgradeOpen() != Tarn::eOk)
        return Tarn::eOk;
    KoDbObjectId copyId;
    // If setAt fails, owned still holds the copy and deletes it. Once it succeeds the copy belongs
    // to the database, so it is released and closed, not deleted.
    if (const Tarn::ErrorStatus added = targetList->setAt(u"*", copy, copyId); added != Tarn::eOk)
        return added;
    (void)owned.release();
    (void)copy->close();
    // The copy goes again when there is no memory to hand it out.
    try {
        xrefScale = kodb::newBoundAnnotationScale(copyId);
    } catch (...) {
        eraseScale(copyId);
        throw;
    }
    // Set last: if making the annotation scale throws, the handler has already erased the copy.
    made = true;
    return Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus kodbUpdateAnnoScaleInXrefDatabase(KoDbDatabase* xrefDatabase, const KoDbAnnotationScale* scale,
                                                    KoDbAnnotationScale*& xrefScale)
{
    bool made = false;
    // made is dropped, so the caller cannot tell a found scale from a new one.
    return bringScaleIntoXref(xrefDatabase, scale, xrefScale, made);
}

Tarn::ErrorStatus updateEntitiesInXrefDatabase(KoDbDatabase* xrefDatabase, const KoArray<KoDbObjectId>& ids,
                                               const KoDbAnnotationScale* scale)
{
    // The record is dropped on return without being taken back, so the objects keep the scale.
    kodb::XrefScaling done;
    return kodb::scaleXrefObjects(xrefDatabase, ids, scale, done);
}

namespace kodb {

// Defined here because the header only declares KoDbAnnotationScale, and the unique_ptr needs the
// whole type to delete it.
XrefScaling::XrefScaling() = default;
XrefScaling::XrefScaling(XrefScaling&&) noexcept = default;
XrefScaling& XrefScaling::operator=(XrefScaling&&) noexcept = default;
XrefScaling::~XrefScaling() = default;

// An object that cannot be opened is passed over, unless for want of memory: it would miss the scale that the
// others take.
Tarn::ErrorStatus scaleXrefObjects(KoDbDatabase* xrefDatabase, const KoArray<KoDbObjectId>& ids,
                                   const KoDbAnnotationScale* scale, XrefScaling& done)
{
    // Returns before the scale is brought in, so an empty list leaves the reference's scale list
    // alone.
    if (ids.isEmpty())
        return Tarn::eOk;
    KoDbAnnotationScale* raw = nullptr;
    if (const Tarn::ErrorStatus status = bringScaleIntoXref(xrefDatabase, scale, raw, done.madeScale);
        status != Tarn::eOk)
        return status;
    done.scale.reset(raw);
    // Catches the case where bringScaleIntoXref answers eOk without a scale.
    if (!done.scale)
        return Tarn::eInvalidInput;
    const KoDbAnnotationScale& xrefScale = *done.scale;
    try {
        done.objects.reserve(static_cast<std::size_t>(ids.length()));
        for (const KoDbObjectId id : ids) {
            if (!id.isValid() || id.database() != xrefDatabase)
                continue;
            KoDbObjectPointer<KoDbObject> object(id, KoDb::kForWrite);
            if (object.status() == Tarn::eOutOfMemory) {
                takeBackXrefScaling(done);
                return Tarn::eOutOfMemory;
            }
            if (object.status() != Tarn::eOk)
                continue;
            KoDbObjectContextPE* contexts = KoDbObjectContextPE::getObjectContextPE(object);
            // An object that already has the scale is not recorded, so taking back leaves it its
            // own.
            if (!contexts || contexts->hasContext(object, xrefScale))
                continue;
            Tarn::ErrorStatus added = Tarn::eOk;
            try {
                added = contexts->addContext(object, xrefScale);
                // Only an object that reports success and really holds the scale is recorded. One
                // that holds it after a failed add loses it again below.
                const bool has = contexts->hasContext(object, xrefScale);
                if (added == Tarn::eOk && has) {
                    done.objects.push_back(id); // room was had before the first object
                    continue;
                }
                if (has)
                    (void)contexts->removeContext(object, xrefScale);
            } catch (...) {
                // This object is not in the record yet, so the outer handler would not reach it.
                if (contexts->hasContext(object, xrefScale))
                    (void)contexts->removeContext(object, xrefScale);
                throw;
            }
            // Any other failure leaves just this object without the scale, and the loop goes on.
            if (added == Tarn::eOutOfMemory) {
                (void)object.close();
                takeBackXrefScaling(done);
                return added;
            }
        }
    } catch (...) {
        takeBackXrefScaling(done);
        throw;
    }
    return Tarn::eOk;
}

void takeBackXrefScaling(const XrefScaling& done)
{
    if (!done.scale)
        return;
    for (const KoDbObjectId id : done.objects) {
        KoDbObjectPointer<KoDbObject> object(id, KoDb::kForWrite);
        if (object.status() != Tarn::eOk)
            continue;
        if (KoDbObjectContextPE* contexts = KoDbObjectContextPE::getObjectContextPE(object))
            (void)contexts->removeContext(object, *done.scale);
    }
    // Erased after the loop, since removeContext is still given the annotation scale bound to it.
    if (done.madeScale)
        eraseScale(done.scale->imp()->scaleId());
}

} // namespace kodb

Tarn::ErrorStatus updateContextDataInXrefDatabase(KoDbObject*, KoDbObjectContextData* data, KoDbDatabase* xrefDatabase)
{
    if (!data || !xrefDatabase)
        return Tarn::eInvalidInput;
    // A context that is no annotation scale casts to null below and ends as eInvalidInput.
    std::unique_ptr<KoDbObjectContext> context(data->context());
    if (!context)
        return Tarn::eOk;
    // Starts null because some refusals return before they assign it.
    KoDbAnnotationScale* raw = nullptr;
    const Tarn::ErrorStatus status =
        kodbUpdateAnnoScaleInXrefDatabase(xrefDatabase, KoDbAnnotationScale::cast(context.get()), raw);
    std::unique_ptr<KoDbAnnotationScale> xrefScale(raw);
    if (status != Tarn::eOk || !xrefScale)
        return status;
    return data->setContext(*xrefScale);
}
