// The attribute list of a block reference: its entries are attributes, which this folder brings.

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/ids/object_iterator.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/text/attributes/attribute.h>
#include <kodb/text/entities/mtext.h>

#include "blocks/references/attribute_walk.h"
#include "blocks/references/block_reference_imp.h"
#include "objects/scales/attribute_blocks.h"
#include "text/attributes/attribute_imp.h"

#include <memory>
#include <vector>

namespace {

// Tables and other classes derived from the reference keep no attributes of their own.
bool takesAttributes(const KoDbBlockReference& reference)
{
    // The test is for the exact class: isA() of a table returns its own descriptor, so it fails
    // here although a table is a block reference too. A cast or isKindOf() test would let such
    // derived classes through.
    return reference.isA() == KoDbBlockReference::desc() || reference.isA() == KoDbMInsertBlock::desc();
}

} // namespace

Tarn::ErrorStatus KoDbBlockReference::appendAttribute(KoDbObjectId& id, KoDbAttribute* attribute)
{
    // The id is cleared before any check, so a caller who gets an error never reads a stale id.
    id.setNull();
    if (!takesAttributes(*this))
        return Tarn::eIllegalEntityType;
    if (!attribute)
        return Tarn::eNullEntityPointer;
    // This overload has to hand back an id, so it refuses a reference that is in no database; the
    // overload without an id takes that case.
    if (!objectId())
        return Tarn::eNoDatabase;
    assertWriteEnabled();
    KoDbImpBlockReference* imp = referenceImp();
    const Tarn::ErrorStatus status = imp->appendSubEntity(id, attribute);
    // The flag is raised only after a successful append. copyAttributesFrom() reads it to decide
    // whether the target has entries to reuse, so it must not be set for an append that failed.
    if (status == Tarn::eOk)
        imp->setHasAttributes(true);
    return status;
}

Tarn::ErrorStatus KoDbBlockReference::appendAttribute(KoDbAttribute* attribute)
{
    // A reference in a database goes through the other overload and the new id is dropped. What
    // follows handles the detached reference alone, with the same class and null checks but no
    // eNoDatabase refusal.
    if (objectId()) {
        KoDbObjectId id;
        return appendAttribute(id, attribute);
    }
    if (!takesAttributes(*this))
        return Tarn::eIllegalEntityType;
    if (!attribute)
        return Tarn::eNullEntityPointer;
    assertWriteEnabled();
    KoDbImpBlockReference* imp = referenceImp();
    KoDbObjectId id;
    const Tarn::ErrorStatus status = imp->appendSubEntity(id, attribute);
    if (status == Tarn::eOk)
        imp->setHasAttributes(true);
    return status;
}

Tarn::ErrorStatus KoDbBlockReference::openAttribute(KoDbAttribute*& attribute, KoDbObjectId id, KoDb::OpenMode mode,
                                                    bool openErased) const
{
    attribute = nullptr;
    if (id.isNull())
        return Tarn::eNullObjectId;
    KoDbAttribute* own = nullptr;
    const Tarn::ErrorStatus opened = kodbOpenKoDbObject(own, id, mode, openErased);
    if (opened != Tarn::eOk)
        return opened;
    // Only an attribute owned by this very reference is handed out. The null test comes first
    // because a detached reference has a null id, which would otherwise match an attribute whose
    // owner id is null as well. A refused attribute is closed here, since the caller gets no
    // pointer to close it with.
    if (objectId().isNull() || own->ownerId() != objectId()) {
        (void)own->close();
        return Tarn::eNotThatKindOfClass;
    }
    // Set on success only, so the caller has an open attribute to close exactly when the status is
    // eOk.
    attribute = own;
    return Tarn::eOk;
}

KoDbObjectIterator* KoDbBlockReference::attributeIterator() const
{
    // The iterator is allocated for the caller, who must delete it; the callers here hold it in a
    // unique_ptr.
    return new KoDbObjectIterator(this);
}

namespace kodb::references {

KoDbEntity* explodedAttribute(const KoDbEntity& entity)
{
    const auto* attribute = KoDbAttribute::cast(&entity);
    // Null means that the attribute adds nothing to the exploded result: it is no attribute, is
    // flagged invisible or has its entity visibility turned off.
    if (!attribute || attribute->isInvisible() || attribute->visibility() != KoDb::kVisible)
        return nullptr;
    // A multi-line attribute yields its MText, which then takes the attribute's entity properties;
    // a single-line one becomes a plain text.
    if (attribute->getMTextAttributeConst()) {
        KoDbMText* copy = attribute->getMTextAttribute();
        if (copy)
            (void)copy->setPropertiesFrom(attribute, true);
        return copy;
    }
    return kodbMakeTextFrom(attribute);
}

KoDbEntity* explodedConstantDefinition(const KoDbEntity& entity)
{
    const auto* definition = KoDbAttributeDefinition::cast(&entity);
    // Only constant definitions yield text here, since the others are shown through the
    // reference's own attributes.
    if (!definition || !definition->isConstant() || definition->isInvisible())
        return nullptr;
    if (definition->isMTextAttributeDefinition())
        return definition->getMTextAttributeDefinition();
    return kodbMakeTextFrom(definition);
}

} // namespace kodb::references

bool kodb::references::isConstantDefinition(const KoDbEntity& entity)
{
    const auto* definition = KoDbAttributeDefinition::cast(&entity);
    return definition && definition->isConstant();
}

bool kodb::references::isShownAttribute(const KoDbEntity& entity)
{
    const auto* attribute = KoDbAttribute::cast(&entity);
    return attribute && !attribute->isInvisible() && attribute->visibility() == KoDb::kVisible;
}

Tarn::ErrorStatus kodb::references::scaleAttributeInPlace(KoDbEntity& entity, double factor)
{
    auto* attribute = KoDbAttribute::cast(&entity);
    // Nothing to do counts as success: an entity that is no attribute, or a factor of exactly 1.0,
    // leaves everything as it was.
    if (!attribute || factor == 1.0)
        return Tarn::eOk;
    // Left and baseline text is placed by its position, any other justification by its alignment
    // point. Scaling about that point keeps it fixed: with the pivot at x = 10 and factor 2, a
    // point at x = 13 moves to x = 16 while the pivot stays at 10.
    const bool byPosition =
        attribute->horizontalMode() == KoDb::kTextLeft && attribute->verticalMode() == KoDb::kTextBase;
    const KoGePoint3d pivot = byPosition ? attribute->position() : attribute->alignmentPoint();
    return attribute->transformBy(KoGeMatrix3d::scaling(factor, pivot));
}

bool kodb::attributeOfAnnotativeBlock(const KoDbObject* object, KoDbObjectId& block)
{
    block.setNull();
    const auto* attribute = KoDbAttribute::cast(object);
    if (!attribute || !attribute->database() || attribute->ownerId().isNull())
        return false;
    KoDbSmartObjectPointer<KoDbBlockReference> reference(attribute->ownerId(), KoDb::kForRead);
    if (reference.status() != Tarn::eOk)
        return false;
    KoDbSmartObjectPointer<KoDbBlockTableRecord> record(reference->blockTableRecord(), KoDb::kForRead);
    if (record.status() != Tarn::eOk)
        return false;
    const KoDbAnnotativeObjectPE* pe = KoDbAnnotativeObjectPE::of(record.object());
    if (!pe || !pe->annotative(record.object()))
        return false;
    // The id is filled in only when the answer is true; on every other path it stays null from the
    // first line.
    block = reference->blockTableRecord();
    return true;
}

bool kodb::attributeOwnerDecides(const KoDbObject* object, bool& annotative)
{
    // Two answers come back. The return value tells whether the owner settles the matter, and this
    // flag tells how. False with a false flag leaves the decision to the attribute itself.
    annotative = false;
    const auto* attribute = KoDbAttribute::cast(object);
    if (!attribute)
        return false;
    if (!attribute->database()) {
        // Outside a database there is no owner id to open, so the owner comes from the pointer
        // kept in the implementation. It decides only when it does not draw annotatively, and the
        // flag then stays false.
        const auto* owner = KoDbBlockReference::cast(static_cast<KoDbImpEntity*>(attribute->imp())->detachedOwner());
        return owner && !kodb::references::drawsAnnotatively(*owner);
    }
    if (attribute->ownerId().isNull())
        return false;
    KoDbSmartObjectPointer<KoDbBlockReference> reference(attribute->ownerId(), KoDb::kForRead);
    if (reference.status() != Tarn::eOk)
        return false;
    // A reference that does not draw annotatively settles it: the result is true with the flag
    // false.
    if (!kodb::references::drawsAnnotatively(*reference.object()))
        return true;
    KoDbSmartObjectPointer<KoDbBlockTableRecord> record(reference->blockTableRecord(), KoDb::kForRead);
    if (record.status() != Tarn::eOk)
        return false;
    const KoDbAnnotativeObjectPE* pe = KoDbAnnotativeObjectPE::of(record.object());
    // Here the owner decides only in favour: an annotative block gives true and true, any other
    // block gives false and false.
    annotative = pe && pe->annotative(record.object());
    return annotative;
}

bool hasLockedAttribute(const KoDbBlockReference* reference)
{
    if (!reference)
        return false;
    bool locked = false;
    (void)kodb::references::forEachAttribute(*reference, KoDb::kForRead, [&](KoDbEntity& entity) {
        const auto* attribute = KoDbAttribute::cast(&entity);
        locked = attribute && attribute->lockPositionInBlock();
        // Any status but eOk ends the walk at the first locked attribute. Without that stop, the
        // next unlocked entry would set the flag back to false. The walk's own status is dropped
        // because this stop is no failure.
        return locked ? Tarn::eNotApplicable : Tarn::eOk;
    });
    return locked;
}

Tarn::ErrorStatus decomposeMTextAttributesOfReference(KoDbBlockReference* reference)
{
    if (!reference)
        return Tarn::eNullObjectPointer;
    Tarn::ErrorStatus first = Tarn::eOk;
    // The lines that decomposition appends are single-line and pass through untouched.
    const std::unique_ptr<KoDbObjectIterator> it(reference->attributeIterator());
    // The ids are gathered before anything is decomposed, because decomposition appends attributes
    // to the very list that the iterator runs over.
    std::vector<KoDbObjectId> ids;
    for (it->start(); !it->done(); it->step())
        ids.push_back(it->objectId());
    for (const KoDbObjectId id : ids) {
        KoDbObjectPointer<KoDbAttribute> attribute(id, KoDb::kForRead);
        if (attribute.status() != Tarn::eOk || !attribute->isMTextAttribute())
            continue;
        const Tarn::ErrorStatus status = kodb::attributes::decomposeForOlderFormat(*attribute->attributeImp());
        // The first failure is kept and the loop goes on, so one bad attribute does not hold back
        // the rest. Results of eOk, eNullObjectId and eOk return eNullObjectId.
        if (first == Tarn::eOk)
            first = status;
    }
    return first;
}

void kodb::references::setAttributeSelectionMarker(KoDbEntity& entity, std::int32_t marker)
{
    if (KoDbImpAttribute* attribute = kodb::attributes::implementationOf(&entity))
        attribute->selectionMarker = marker;
}

void kodb::references::setAttributeRegenQueued(KoDbEntity& entity, bool queued)
{
    if (KoDbImpAttribute* attribute = kodb::attributes::implementationOf(&entity))
        attribute->regenQueued = queued;
}

std::int32_t kodb::references::attributeSelectionMarker(const KoDbEntity& entity)
{
    const KoDbImpAttribute* attribute = kodb::attributes::implementationOf(const_cast<KoDbEntity*>(&entity));
    // An entity without an attribute implementation reads as marker 0.
    return attribute ? attribute->selectionMarker : 0;
}

Tarn::ErrorStatus kodb::references::copyAttributesFrom(KoDbBlockReference& target, const KoDbBlockReference& source)
{
    // What the target holds now, erased entries too: they are used again before anything new is made.
    std::vector<KoDbObjectId> ownIds;
    // These pointers are borrowed: the detached reference goes on holding the entities. Just one
    // of the two lists is filled, depending on whether the target is in a database.
    std::vector<KoDbEntity*> ownHeld;
    const bool inDatabase = !target.objectId().isNull();
    if (target.hasAttributes()) {
        const std::unique_ptr<KoDbObjectIterator> it(target.attributeIterator());
        for (it->start(false, false); !it->done(); it->step(false, false)) {
            if (inDatabase)
                ownIds.push_back(it->objectId());
            else if (KoDbEntity* held = it->entity())
                ownHeld.push_back(held);
        }
    }
    std::size_t used = 0;
    const Tarn::ErrorStatus walked =
        kodb::references::forEachAttribute(source, KoDb::kForRead, [&](KoDbEntity& entity) -> Tarn::ErrorStatus {
            const auto* theirs = KoDbAttribute::cast(&entity);
            if (!theirs)
                return Tarn::eOk;
            const std::size_t own = inDatabase ? ownIds.size() : ownHeld.size();
            // Entries are paired by order, not by tag. With three of its own and two in the
            // source, the target's first two are overwritten and the third goes at the end; with
            // five in the source, three are overwritten and two are made.
            if (used < own) {
                if (!inDatabase)
                    return ownHeld[used++]->copyFrom(theirs);
                KoDbObject* object = nullptr;
                const Tarn::ErrorStatus opened =
                    kodbOpenObjectOnLockedLayerForWrite(object, ownIds[used++], KoDbAttribute::desc(), true);
                if (opened != Tarn::eOk)
                    return opened;
                // An erased entry is brought back before it takes the copy, so that it counts as a
                // live attribute again.
                if (object->isErased())
                    (void)object->erase(false);
                const Tarn::ErrorStatus copied = object->copyFrom(theirs);
                if (object->close() != Tarn::eOk)
                    KODB_FATAL(u"an attribute copied onto could not be closed");
                return copied;
            }
            auto* made = new KoDbAttribute;
            const Tarn::ErrorStatus copied = made->copyFrom(theirs);
            // Until an append succeeds the new attribute belongs to this function, so each failing
            // path deletes it.
            if (copied != Tarn::eOk) {
                delete made;
                return copied;
            }
            if (!inDatabase) {
                const Tarn::ErrorStatus appended = target.appendAttribute(made);
                if (appended != Tarn::eOk)
                    delete made;
                return appended;
            }
            KoDbObjectId id;
            const Tarn::ErrorStatus appended = target.appendAttribute(id, made);
            if (appended != Tarn::eOk) {
                delete made;
                return appended;
            }
            // An attribute appended in a database is still open and must be closed; one held by a
            // detached reference is simply left to it.
            if (made->close() != Tarn::eOk)
                KODB_FATAL(u"a new attribute could not be closed");
            return Tarn::eOk;
        });
    // A failed walk returns before the trimming below, so entries that were not reached stay in
    // the target.
    if (walked != Tarn::eOk)
        return walked;
    // The attributes that found no partner go.
    if (inDatabase) {
        // The counter now stands at the first entry without a partner. Those in a database are
        // erased rather than deleted, and one that cannot be opened is passed over.
        for (std::size_t at = used; at < ownIds.size(); ++at) {
            KoDbObject* object = nullptr;
            if (kodbOpenObjectOnLockedLayerForWrite(object, ownIds[at], KoDbAttribute::desc(), true) != Tarn::eOk)
                continue;
            if (!object->isErased())
                (void)object->erase(true);
            if (object->close() != Tarn::eOk)
                KODB_FATAL(u"a left-over attribute could not be closed");
        }
    } else {
        KoDbImpBlockReference* imp = target.referenceImp();
        // An entity is deleted only once the reference has let go of it; otherwise the reference
        // would keep a dangling pointer.
        for (std::size_t at = used; at < ownHeld.size(); ++at)
            if (imp->removeSubEntity(ownHeld[at]) == Tarn::eOk)
                delete ownHeld[at];
    }
    return Tarn::eOk;
}
