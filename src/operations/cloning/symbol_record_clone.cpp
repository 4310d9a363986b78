// How a symbol table record joins the destination's table when it is wblocked into another database.

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/tables/reg_app_table.h>
#include <kodb/symbols/tables/symbol_table.h>
#include <kodb/symbols/tables/symbol_table_record.h>
#include <kodb/symbols/text_styles/text_style_table.h>

#include "database/objects/object_imp.h"
#include "database/objects/reactor_list.h"
#include "database/objects/reactors/reactor_copy.h"
#include "operations/cloning/clone_filers.h"
#include "operations/cloning/clone_session.h"
#include "operations/cloning/id_mapping_imp.h"
#include "operations/xrefs/xref_bind.h"
#include "operations/xrefs/xref_merge.h"
#include "parametric/dynblocks/drc_replace_reactor.h"
#include "symbols/tables/symbol_table_record_imp.h"

#include <new>
#include <string>
#include <vector>

namespace {

// The destination table, open for write: opened here (close it then) or found open already.
struct OpenTable
{
    KoDbSymbolTable* table = nullptr;
    bool openedHere = false;
    ~OpenTable()
    {
        if (openedHere)
            (void)table->close();
    }
};

Tarn::ErrorStatus openForWrite(OpenTable& open, KoDbObjectId id)
{
    KoDbSymbolTable* table = nullptr;
    const Tarn::ErrorStatus status = kodbOpenKoDbObject(table, id, KoDb::kForWrite);
    KoDbObject* held = nullptr;
    if (status == Tarn::eOk) {
        open.openedHere = true;
    } else if (status == Tarn::eWasOpenForWrite && id.stub()->getObject(held) == Tarn::eOk) {
        // Borrowed from the caller that holds it for write.
        table = KoDbSymbolTable::cast(held);
    } else {
        return status == Tarn::eNotThatKindOfClass ? Tarn::eWrongObjectType : status;
    }
    open.table = table;
    return table ? Tarn::eOk : Tarn::eWrongObjectType;
}

// The destination's record that a merged record meets: the one of its name, or for a shape file the shape-file
// style of the same file.
KoDbObjectId meetingRecord(const KoDbSymbolTable& table, const KoDbSymbolTableRecord& record,
                           const std::u16string& name)
{
    const auto* style = KoDbTextStyleTableRecord::cast(&record);
    if (style && style->isShapeFile()) {
        const char16_t* file = nullptr;
        KoDbTextStyleTableRecord* match = nullptr;
        const auto* styles = KoDbTextStyleTable::cast(&table);
        if (!styles || style->fileName(file) != Tarn::eOk || findShapeFileStyle(styles, match, file) != Tarn::eOk)
            return KoDbObjectId();
        const KoDbObjectId id = match->objectId();
        (void)match->close();
        return id;
    }
    KoDbObjectId id;
    (void)table.getAt(name.c_str(), id);
    return id;
}

// Gives the record the name "|" and its name, unchecked, the table told.
Tarn::ErrorStatus renameAside(const KoDbSymbolTableRecord& record)
{
    auto& self = const_cast<KoDbSymbolTableRecord&>(record);
    const bool upgrade = !self.isWriteEnabled();
    if (upgrade) {
        const Tarn::ErrorStatus status = self.upgradeOpen();
        if (status != Tarn::eOk)
            return status;
    }
    KoDbImpSymbolTableRecord& state = *self.recordImp();
    const std::u16string aside = u"|" + std::u16string(state.name());
    state.suspendNameChecks(true);
    const Tarn::ErrorStatus status = state.KoDbImpSymbolTableRecord::setName(aside.c_str());
    state.suspendNameChecks(false);
    if (upgrade)
        (void)self.downgradeOpen();
    return status;
}

// A shape file that belongs to the drawing itself makes the destination's style of its file its own too.
Tarn::ErrorStatus dropDependence(KoDbObjectId styleId)
{
    KoDbSymbolTableRecord* style = nullptr;
    const Tarn::ErrorStatus status = kodbOpenKoDbObject(style, styleId, KoDb::kForWrite);
    if (status != Tarn::eOk)
        return status;
    if (style->isDependent()) {
        KoDbImpSymbolTableRecord& state = *style->recordImp();
        state.setXrefDependentFlag(false);
        state.setResolutionStatus(KoDbImpSymbolTableRecord::kUnresolved);
        (void)state.setXrefBlockId(KoDbObjectId());
    }
    return style->close();
}

// The rule a merged record follows: the clone's, except that shape files, layers of names starting with "*" and
// registered applications always meet the destination's record.
KoDb::DuplicateRecordCloning mergeRule(const KoDbSymbolTableRecord& record, const KoDbIdMapping& idMap,
                                       const std::u16string& name)
{
    const auto* textStyle = KoDbTextStyleTableRecord::cast(&record);
    if ((textStyle && textStyle->isShapeFile()) || (KoDbLayerTableRecord::cast(&record) && name.starts_with(u"*")) ||
        KoDbRegAppTableRecord::cast(&record))
        return KoDb::kDupIgnore;
    return idMap.duplicateRecordCloning();
}

// A name asked for the record by a named clone: as it stands, or with a unique name numbered until the table has
// no record of it. renamed tells whether it differs from the record's own.
Tarn::ErrorStatus takeAskedName(const KoDbSymbolTableRecord& record, const KoDbIdMapping& idMap,
                                const KoDbSymbolTable& table, std::u16string& name, bool& renamed)
{
    const KoDbImpIdMapping& state = *idMap.imp();
    if (!state.hasNamedCloneName || state.namedCloneId != record.objectId())
        return Tarn::eOk;
    const std::u16string own = name;
    name = state.namedCloneName;
    if (state.uniqueName) {
        const std::u16string base = name;
        for (std::int32_t number = 0; table.has(name.c_str()); ++number)
            name = base + u"$" + kodb::cloning::toU16(number);
    } else if (table.has(name.c_str())) {
        return Tarn::eDuplicateRecordName;
    }
    renamed = name != own;
    return Tarn::eOk;
}

// Mangling puts "$N$" before the name, the first number that makes it free; unmangling takes such a prefix off.
// Gives whether the record then looks for the destination's record of its name.
bool applyNameRule(KoDb::DuplicateRecordCloning rule, const KoDbSymbolTable& table, std::u16string& name, bool& renamed)
{
    if (rule == KoDb::kDupMangleName) {
        const std::u16string base = name;
        for (std::int32_t number = 0;; ++number) {
            name = u"$" + kodb::cloning::toU16(number) + u"$" + base;
            if (!table.has(name.c_str()))
                break;
        }
        renamed = true;
    } else if (rule == KoDb::kDupUnmangleName) {
        std::u16string rest;
        if (kodb::cloning::withoutMangling(name, rest)) {
            name = rest;
            renamed = true;
        }
    }
    return rule == KoDb::kDupIgnore || rule == KoDb::kDupReplace || rule == KoDb::kDupUnmangleName;
}

// The destination's record that the merged one meets. Where that is the record itself (the table is its own), the
// record steps aside under a name no other record can hold, so that its copy can take the name.
Tarn::ErrorStatus findMetRecord(const KoDbSymbolTableRecord& record, const KoDbSymbolTable& table,
                                const std::u16string& name, KoDbObjectId& existing, bool& renamed)
{
    existing = meetingRecord(table, record, name);
    if (existing != record.objectId())
        return Tarn::eOk;
    const Tarn::ErrorStatus status = renameAside(record);
    if (status != Tarn::eOk)
        return status;
    renamed = true;
    existing = meetingRecord(table, record, name);
    if (existing == record.objectId())
        existing = KoDbObjectId();
    return Tarn::eOk;
}

// The copy joins the destination's table, or takes the place of the record it met: its id, and with it every
// reference to it.
Tarn::ErrorStatus placeCopy(const KoDbSymbolTableRecord& record, KoDbSymbolTableRecord& copy, KoDbSymbolTable& table,
                            KoDbObjectId existing, KoDbIdMapping& idMap)
{
    if (existing.isNull())
        return table.add(&copy);
    // The record of the replacement has its room before the copy takes the record's place: once it has, the
    // replacement must reach the end or the abort of the clone.
    if (!DrcReplaceReactor::instance().makeRoomForOne())
        return Tarn::eOutOfMemory;
    const KoDbObjectId copyId = copy.objectId();
    const Tarn::ErrorStatus status = copy.swapIdWith(existing);
    if (status != Tarn::eOk)
        return status;
    // The copies of what the source record owns were made under the copy's first id, which the replaced record
    // holds now: they follow the copy to its new one.
    for (const auto& [order, entry] : idMap.imp()->table()) {
        if (entry.deleted || !(entry.flags & KoDbIdPair::kCloned) || entry.value.isNull() || entry.value == existing)
            continue;
        KoDbObject* owned = nullptr;
        if (entry.value.stub()->getObject(owned) == Tarn::eOk && owned && owned->ownerId() == copyId)
            (void)owned->imp()->setOwnerId(existing);
    }
    Tarn::ErrorStatus result = Tarn::eOk;
    KoDbObject* opened = nullptr;
    if (kodbOpenKoDbObject(opened, copyId, KoDb::kForWrite) == Tarn::eOk) {
        // Closed on every way out, a refused reactor's too.
        KoDbObjectPointer<KoDbObject> replaced;
        (void)replaced.acquire(opened);
        // A step that runs out of memory leaves the record as it is, unerased: the replacement is still handed on
        // below, so that the abort of the clone, which the failure calls for, gives the record back.
        try {
            // The exchange gave the replaced record the reactors that the copy brought from the source. They are
            // the copy's: its translation takes them to their own copies, where the replaced record would keep
            // them naming the source. A copy that has no room for them all takes none.
            std::vector<KoDbObjectId> brought;
            if (const KoDbReactorList* list = replaced->imp()->reactorList())
                for (void* entry : list->entries()) {
                    const KoDbObjectId reactor =
                        KoDbReactorList::isPersistent(entry) ? KoDbReactorList::persistentId(entry) : KoDbObjectId();
                    if (!reactor.isNull() && reactor.database() != replaced->database())
                        brought.push_back(reactor);
                }
            kodb::movePersistentReactors(*replaced.object(), copy, brought);
            // The record goes even where a caller could not erase it (the first text style, layer "0"): the copy
            // has taken its place under its id, and the record left over belongs to no entry of the table.
            if (replaced->erase(true) != Tarn::eOk) {
                // Recorded as an erase is, so that undo brings the record back.
                replaced->imp()->recordModification(1, KoDbImpObject::kUndoUnerased);
                copyId.stub()->setErased(true);
            }
        } catch (const std::bad_alloc&) {
            result = Tarn::eOutOfMemory;
        }
        (void)replaced.close();
    }
    // The clone walk paired the source when it made the copy: a source that has no pair is a broken map.
    if (!idMap.change(KoDbIdPair(record.objectId(), existing, true, false, true)))
        KODB_FATAL(Tarn::eInvalidIdMap);
    // A block's replacement ends with the clone, once the copy is translated; an abort takes every replacement
    // back.
    kodb::cloning::queueDrcReplace(&idMap, copyId, existing, KoDbBlockTableRecord::cast(&copy) != nullptr);
    return result;
}

} // namespace

void kodb::cloning::queueDrcReplace(KoDbIdMapping* idMap, KoDbObjectId newId, KoDbObjectId replacedId, bool takeData)
{
    DrcReplaceReactor::instance().add(idMap, newId, replacedId, takeData);
}

void kodb::cloning::forgetDrcReplace(const KoDbIdMapping& idMap) noexcept
{
    DrcReplaceReactor::instance().forget(idMap);
}

Tarn::ErrorStatus kodb::cloning::takeDrcReplaceFailure(const KoDbIdMapping& idMap) noexcept
{
    return DrcReplaceReactor::instance().takeFailure(idMap);
}

// The record writes itself through a filer of its own so that the ids it hard-points to can be followed. A record
// that stands for itself is paired first: a reference that leads back to it finds it mapped and goes no further.
Tarn::ErrorStatus KoDbImpSymbolTableRecord::wblockCloneReferences(KoDbIdMapping& idMap) const
{
    const KoDbSymbolTableRecord& self = *record();
    const KoDbHostApplicationServices* host = kodbHostApplicationServices();
    KoDbDatabase* working = host ? host->workingDatabase() : nullptr;
    KoDbDatabase* destination = nullptr;
    if (idMap.destDb(destination) != Tarn::eOk || !destination)
        destination = working;
    if (working && self.database() == working) {
        const Tarn::ErrorStatus status = idMap.assign(KoDbIdPair(self.objectId(), self.objectId(), true, true, true));
        if (status != Tarn::eOk)
            return status;
    }
    KoDbWblockCloneFiler filer;
    Tarn::ErrorStatus status = self.zsfOut(&filer);
    KoDbObjectId referenced;
    while (status == Tarn::eOk && filer.getNextHardObject(referenced)) {
        if (referenced.isNull() || !destination)
            continue;
        const KoDbObjectPointer<KoDbObject> object(referenced, KoDb::kForRead, true);
        if ((status = object.status()) != Tarn::eOk || object->ownerId() == self.objectId())
            continue;
        KoDbObject* clone = nullptr;
        status = object->wblockClone(destination, clone, idMap, false);
        if (clone && clone != object.object())
            (void)clone->close();
    }
    return status;
}

Tarn::ErrorStatus KoDbSymbolTableRecord::wblockClone(KoRxObject* owner, KoDbObject*& clone, KoDbIdMapping& idMap,
                                                     bool isPrimary) const
{
    clone = nullptr;
    const KoDb::DeepCloneType context = idMap.deepCloneContext();
    // Resolving a reference carries its records into the host as dependent ones.
    if (context == KoDb::kCloneXrefResolve && kodb::xrefs::currentMerge())
        return kodb::xrefs::resolveCloneRecord(*this, clone, idMap);
    if (context == KoDb::kCloneXrefBind || context == KoDb::kCloneXrefInsert) {
        if (kodb::xrefs::currentBind())
            return kodb::xrefs::bindCloneRecord(*this, owner, clone, idMap, isPrimary);
        KoDbDatabase* destination = nullptr;
        (void)idMap.destDb(destination);
        if (!isDependent()) {
            if (database() != destination)
                return Tarn::eWrongDatabase;
            // The destination's own record is not copied; it stands for itself, and what it refers to comes along.
            KoDbIdPair done(objectId(), KoDbObjectId(), false, false, false);
            if (idMap.compute(done) && !done.value().isNull())
                return Tarn::eOk;
            return recordImp()->wblockCloneReferences(idMap);
        }
        return KoDbObject::wblockClone(owner, clone, idMap, isPrimary);
    }
    const bool merging = context == KoDb::kCloneWblockObjects ||
                         (context == KoDb::kCloneWblock && idMap.duplicateRecordCloning() != KoDb::kDupNotApplicable);
    if (!merging)
        return KoDbObject::wblockClone(owner, clone, idMap, isPrimary);

    KoDbIdPair done(objectId(), KoDbObjectId(), false, false, false);
    if (idMap.compute(done) && !done.value().isNull())
        return Tarn::eOk;
    KoDbIdPair tablePair(ownerId(), KoDbObjectId(), false, false, false);
    if (!idMap.compute(tablePair) || tablePair.value().isNull())
        return KoDbObject::wblockClone(owner, clone, idMap, isPrimary);
    OpenTable target;
    Tarn::ErrorStatus status = openForWrite(target, tablePair.value());
    if (status != Tarn::eOk)
        return status;

    const char16_t* ownName = nullptr;
    (void)getName(ownName);
    std::u16string name = ownName ? ownName : u"";
    const KoDb::DuplicateRecordCloning rule = mergeRule(*this, idMap, name);
    bool renamed = false;
    status = takeAskedName(*this, idMap, *target.table, name, renamed);
    if (status != Tarn::eOk)
        return status;
    bool looksUp = KoDbLayerTableRecord::cast(this) && name.starts_with(u"*");
    if (!renamed && !name.starts_with(u"*"))
        looksUp = applyNameRule(rule, *target.table, name, renamed);
    KoDbObjectId existing;
    if (looksUp && (status = findMetRecord(*this, *target.table, name, existing, renamed)) != Tarn::eOk)
        return status;
    if (!existing.isNull() && (rule == KoDb::kDupIgnore || rule == KoDb::kDupUnmangleName)) {
        // The destination's record stands for this one.
        status = idMap.assign(KoDbIdPair(objectId(), existing, false, false, true));
        const auto* textStyle = KoDbTextStyleTableRecord::cast(this);
        if (status == Tarn::eOk && textStyle && textStyle->isShapeFile() && !isDependent())
            status = dropDependence(existing);
        return status;
    }

    status = KoDbObject::wblockClone(target.table, clone, idMap, false);
    if (status != Tarn::eOk || !clone)
        return status;
    auto* copy = KoDbSymbolTableRecord::cast(clone);
    if (!copy)
        return Tarn::eOk;
    // A copy that cannot take its place, by a status or an exception (the table finds no room for it), is given
    // back closed, as every clone that fails: it stays in the map, and the abort of the clone erases it with the
    // rest. Left open, it would stop the abort's walk over the map.
    KoDbObjectPointer<KoDbSymbolTableRecord> held;
    KoDbSymbolTableRecord* taken = copy;
    (void)held.acquire(taken);
    if (renamed) {
        // The name was made here and is taken as it stands.
        KoDbImpSymbolTableRecord& named = *copy->recordImp();
        named.suspendNameChecks(true);
        status = named.KoDbImpSymbolTableRecord::setName(name.c_str());
        named.suspendNameChecks(false);
    }
    if (status == Tarn::eOk)
        status = placeCopy(*this, *copy, *target.table, existing, idMap);
    if (status != Tarn::eOk) {
        (void)held.close();
        clone = nullptr;
        return status;
    }
    KoDbSymbolTableRecord* handedOut = nullptr;
    (void)held.release(handedOut);
    return Tarn::eOk;
}
