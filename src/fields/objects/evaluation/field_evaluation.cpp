/*
 * Finds the fields under given objects and either evaluates them or replaces their child
 * references with text. Both paths have the same shape: field ids are collected, an EvalRecord
 * gathers the owners while the fields are worked on, and updateOwners then acts on that record.
 * The public functions prepare a vector of ids and pass it to evaluateObjects or convertObjects; a
 * conversion can run an evaluation first. Ids, not open pointers, travel between the steps, so an
 * object is opened where it is needed and closed again before the next step.
 */
#include <kodb/fields/objects/field_evaluation.h>

#include "blocks/records/block_table/block_table_record_imp.h"
#include "database/core/database_imp.h"
#include "database/core/dbmod_changes.h"
#include "fields/objects/field_imp.h"
#include "fields/objects/field_walker.h"
#include "foundation/basics/held_exception.h"

#include <kodb/blocks/records/block_services.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/database_functions.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/objects/open.h>
#include <kodb/fields/objects/field.h>
#include <kodb/fields/objects/field_engine.h>
#include <kodb/fields/objects/field_hook.h>
#include <kodb/fields/values/field_codes.h>
#include <kodb/runtime/host/host_services.h>

#include <algorithm>
#include <string>
#include <vector>

// The fields of whole objects: found by the field walker, evaluated in one graph, or turned into text; then the
// objects that own them are brought up to date through their field hooks, and the references of the blocks that
// hold those objects are redrawn.

using namespace kodb::fields;

namespace {

/// A change flag of the drawing: its fields were evaluated.
constexpr std::int32_t kFieldsEvaluatedMod = 0x20;

std::vector<KoDbObjectId> idsOf(const KoArray<KoDbObjectId>& array)
{
    std::vector<KoDbObjectId> ids;
    for (std::int32_t i = 0; i < array.length(); ++i)
        ids.push_back(array[i]);
    return ids;
}

// The enumerator's status is dropped on purpose of partial results: an object that cannot be
// opened adds nothing, while the fields of the others are still returned. The list has no
// duplicates and keeps the order of discovery. The key is compared for fields standing in a
// dictionary; a field passed directly as an object, or found in a table cell, is collected without
// that test. With an evaluator id, matching child fields are collected too.
std::vector<KoDbObjectId> collectFields(const std::vector<KoDbObjectId>& objects, const char16_t* key,
                                        const char16_t* evaluatorId, std::uint32_t walkMask)
{
    KoFdFieldEnumerator enumerator(KoFdFieldEnumerator::Options{key, evaluatorId, walkMask, nullptr});
    (void)enumerator.enumerate(objects);
    return enumerator.fields();
}

// The search ends at the first field that opens, whatever database it reports, and gives null when
// none of them opens.
KoDbDatabase* databaseOfFirstField(const std::vector<KoDbObjectId>& fields)
{
    for (KoDbObjectId id : fields) {
        KoDbObject* field = nullptr;
        if (kodbOpenKoDbObject(field, id, KoDb::kForRead) != Tarn::eOk)
            continue;
        KoDbDatabase* database = field->database();
        (void)field->close();
        return database;
    }
    return nullptr;
}

// Sets the flag directly on the implementation object, which is why the callers open the block
// just for reading.
void setUpdatingMark(KoDbBlockTableRecord& block, bool on)
{
    static_cast<KoDbImpBlockTableRecord*>(block.imp())->setStateFlag(KoDbImpBlockTableRecord::kFieldsUpdating, on);
}

// Selects the hook call in updateOwners. The evaluated case hands over the record's context; the
// converted case does not read it, and convertObjects leaves it unset.
enum class OwnerUpdate { kFieldsEvaluated, kFieldsConverted };

/// Tells each owner of changed fields through its hook, marks the blocks that hold them while it runs, and then
/// has the references of those blocks redrawn when the drawing is the host's working one.
void updateOwners(EvalRecord& record, OwnerUpdate update)
{
    for (KoDbObjectId ownerId : record.owners) {
        KoDbObject* owner = nullptr;
        if (kodbOpenKoDbObject(owner, ownerId, KoDb::kForRead) != Tarn::eOk)
            continue;
        if (auto* hook = KoDbFieldHook::cast(owner->queryX(KoDbFieldHook::desc()))) {
            if (update == OwnerUpdate::kFieldsEvaluated)
                (void)hook->updateFields(owner, record.context);
            else
                (void)hook->convertFieldsToText(owner);
        }
        // The container id has to be read before the owner is closed, as the pointer must not be
        // used afterwards.
        const KoDbObjectId container = owner->ownerId();
        (void)owner->close();
        KoDbBlockTableRecord* block = nullptr;
        // Several owners often share one block. A container already in the list has been marked,
        // so it is neither opened nor listed a second time.
        if (container.isNull() ||
            std::find(record.blocks.begin(), record.blocks.end(), container) != record.blocks.end())
            continue;
        // The typed open also sorts out containers of another class: an owner that does not sit in
        // a block table record ends here, after its hook has run.
        if (kodbOpenKoDbObject(block, container, KoDb::kForRead) != Tarn::eOk)
            continue;
        // Layouts are neither marked nor listed, so the steps after this loop do not touch them.
        if (!block->isLayout()) {
            setUpdatingMark(*block, true);
            record.blocks.push_back(container);
        }
        (void)block->close();
    }
    if (record.blocks.empty())
        return;
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    if (host && record.database && host->workingDatabase() == record.database)
        for (KoDbObjectId block : record.blocks)
            kodbRefreshBlockReferences(block);
    // While the blocks are marked, the host updates their references too; a host without internal services has
    // nothing to update.
    for (KoDbObjectId block : record.blocks)
        (void)notifyReferencesOfFlaggedBlock(block);
    for (KoDbObjectId blockId : record.blocks) {
        KoDbBlockTableRecord* block = nullptr;
        if (kodbOpenKoDbObject(block, blockId, KoDb::kForRead) != Tarn::eOk)
            break;
        setUpdatingMark(*block, false);
        (void)block->close();
    }
}

// Does the evaluation proper: collect, evaluate in one graph, update the owners, then settle
// counts and change flags. The returned status is the graph's; failures in hooks and in the begin
// and end calls do not alter it.
Tarn::ErrorStatus evaluateObjectsHolding(const std::vector<KoDbObjectId>& objects, std::int32_t context,
                                         const KoArray<KoDbObjectId>* fieldsToEvaluate, const char16_t* evaluatorId,
                                         const char16_t* key, KoDbDatabase* database, std::uint32_t evalFields,
                                         std::int32_t* found, std::int32_t* evaluated)
{
    if (objects.empty())
        return Tarn::eInvalidInput;
    if (found)
        *found = 0;
    if (evaluated)
        *evaluated = 0;
    // Without kEvalRecursive the mask is 0 and asks for none of the optional walks, which leaves
    // the given objects and their own field dictionaries.
    const std::uint32_t walkMask = (evalFields & KoFd::kEvalRecursive) ? std::uint32_t{KoFd::kWalkAll} : 0u;
    const std::vector<KoDbObjectId> fields = collectFields(objects, key, evaluatorId, walkMask);
    // Tested before the engine's option, so objects without fields give eOk and zero counts even
    // when evaluation is switched off.
    if (fields.empty())
        return Tarn::eOk;
    KoFdFieldEngine* engine = kodbGetFieldEngine();
    if (engine->evaluationOption() == 0)
        return Tarn::eInvalidContext;
    if (!database)
        database = databaseOfFirstField(fields);
    // What the evaluation makes this thread mark as modified is taken back, and the mark of evaluated fields set;
    // another thread's marks on the shared flags stay.
    kodb::DbmodChanges marks(database);
    // An evaluation can be started from within another one, for example by a hook. Only the call
    // that found the engine idle sends begin and end, so the inner call does not close the outer
    // one's evaluation.
    const bool begins = !engine->isEvaluating();
    if (begins)
        (void)kodbBeginEvaluateFields(context, database);

    EvalRecord record;
    record.context = context;
    record.database = database;
    std::vector<FieldRef> refs;
    for (KoDbObjectId id : fields)
        refs.push_back(FieldRef{id, nullptr});
    // A missing list and an empty one lead to the same result: the graph then evaluates all
    // collected fields. A filled list limits the work to the named fields and what they depend on;
    // a text field in it stands for its children as well.
    std::vector<FieldRef> only;
    if (fieldsToEvaluate)
        for (std::int32_t i = 0; i < fieldsToEvaluate->length(); ++i)
            only.push_back(FieldRef{(*fieldsToEvaluate)[i], nullptr});
    const Tarn::ErrorStatus status = evaluateFieldsInGraph(refs, record, fieldsToEvaluate ? &only : nullptr);
    // Owners are updated before the end call, so their hooks still run inside the evaluation.
    updateOwners(record, OwnerUpdate::kFieldsEvaluated);

    if (begins)
        (void)kodbEndEvaluateFields(context, database);
    if (found)
        *found = record.found;
    if (evaluated)
        *evaluated = record.evaluated;
    if (database) {
        // Taking back comes first; in the other order the flag set below could be taken back with
        // the rest. The flag is left alone when no field was evaluated.
        marks.takeBack();
        if (record.evaluated > 0)
            (void)kodb::changeDbmod(database, kFieldsEvaluatedMod);
    }
    return status;
}

// An evaluator that throws leaves its field as it was; the others are evaluated and the objects brought up to date
// before the exception goes on.
Tarn::ErrorStatus evaluateObjects(const std::vector<KoDbObjectId>& objects, std::int32_t context,
                                  const KoArray<KoDbObjectId>* fieldsToEvaluate, const char16_t* evaluatorId,
                                  const char16_t* key, KoDbDatabase* database, std::uint32_t evalFields,
                                  std::int32_t* found, std::int32_t* evaluated)
{
    return kodb::holdingCallbacks([&] {
        return evaluateObjectsHolding(objects, context, fieldsToEvaluate, evaluatorId, key, database, evalFields, found,
                                      evaluated);
    });
}

// With baseIds the comparison is passed the request to compare base ids; the first match decides.
bool listed(const KoArray<KoString>& evaluatorIds, const char16_t* id, bool baseIds)
{
    for (std::int32_t i = 0; i < evaluatorIds.length(); ++i)
        if (kodbCompareEvaluatorIds(evaluatorIds[i].kwszPtr(), id, baseIds))
            return true;
    return false;
}

/// The deepest nesting of child fields that a conversion follows; deeper codes come only from damaged files.
constexpr int kMaxConvertDepth = 64;

} // namespace

// Every reference of a block that is no layout is redrawn by the host.
void kodbRefreshBlockReferences(KoDbObjectId blockId)
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    KoDbHostGraphicsServices* graphics = host ? host->hostGraphicsServices() : nullptr;
    if (!graphics)
        return;
    KoDbBlockTableRecord* block = nullptr;
    if (kodbOpenKoDbObject(block, blockId, KoDb::kForRead) != Tarn::eOk)
        return;
    // The references are gathered while the block is open and redrawn after it is closed. For a
    // layout the array stays empty, so the loop below does nothing.
    KoArray<KoDbObjectId> references;
    const bool layout = block->isLayout();
    if (!layout)
        (void)block->getBlockReferenceIds(references);
    (void)block->close();
    for (std::int32_t i = 0; i < references.length(); ++i) {
        KoDbEntity* reference = nullptr;
        if (kodbOpenKoDbObject(reference, references[i], KoDb::kForRead) != Tarn::eOk)
            continue;
        graphics->redrawEntity(reference);
        (void)reference->close();
    }
}

namespace kodb::fields {

// Replaces child references in the field's code by the evaluated text of those children, and
// descends into children that stay references. Gives eKeyNotFound when no reference names a known
// child; otherwise the status of the last one found, which may be a failed open. Results from
// deeper levels are not passed up. The field must be open for write, as its code may be set at the
// end.
Tarn::ErrorStatus convertChildFieldsToText(KoDbField* field, const KoArray<KoString>* evaluatorIds, std::uint32_t flags,
                                           int depth)
{
    KoDbImpField* imp = impOf(field);
    const bool keepListed = (flags & KoFd::kKeepListed) != 0;
    const bool baseIds = (flags & KoFd::kCompareBaseIds) != 0;
    const bool expression = imp->evaluatorId && KoString(imp->evaluatorId).compareNoCase(u"KoExpr") == 0;
    // Edits go to a copy, so that the stored code remains for the comparison that decides whether
    // the field is written at all.
    std::u16string code = imp->code;
    Tarn::ErrorStatus status = Tarn::eKeyNotFound;
    std::int32_t begin = 0;
    std::int32_t end = 0;
    for (std::int32_t at = 0; kodbFindField(code.c_str(), at, begin, end);) {
        const std::size_t b = static_cast<std::size_t>(begin);
        // The end position is inclusive: begin 4 and end 13 give a length of 10, and the search
        // goes on at 14.
        const std::size_t length = static_cast<std::size_t>(end - begin + 1);
        at = end + 1;
        KoFdParsedFieldCode parsed;
        if (!kodbParseFieldCode(code.substr(b, length).c_str(), parsed) || !parsed.isReference ||
            (parsed.referenceKind != KoFdImp::kFieldId && parsed.referenceKind != KoFdImp::kFieldPointer))
            continue;
        // The child is found among the field's own, by id or by its number in memory; never followed.
        const FieldRef named = FieldRef::fromReference(parsed.referenceKind, parsed.referenceValue, imp->children);
        KoDbField* child = nullptr;
        bool opened = false;
        if (const std::int32_t index = named.empty() ? -1 : indexOfRef(imp->children, named); index >= 0) {
            const KoDbFieldChild& record = imp->children[static_cast<std::size_t>(index)];
            // A child held in memory is used as it is and must not be closed here; a child opened
            // by id is closed at the end of the pass. The opened flag keeps the two apart.
            if (record.field) {
                child = record.field;
                status = Tarn::eOk;
            } else {
                status = kodbOpenKoDbObject(child, record.id, KoDb::kForRead);
                opened = status == Tarn::eOk;
                if (!opened)
                    child = nullptr;
            }
        }
        if (!child)
            continue;
        const char16_t* id = child->evaluatorId();
        bool convert = true;
        // Without a list, each child found is converted. With a list holding A, child A is
        // converted and B stays; with kKeepListed, B is converted and A stays. A child without an
        // evaluator id stays in both cases.
        if (evaluatorIds) {
            const bool inList = id && *id && listed(*evaluatorIds, id, baseIds);
            convert = id && *id && (keepListed ? !inList : inList);
        }
        if (convert) {
            // Inside an expression field the child is asked for its text in the form meant for
            // expressions.
            const std::u16string text =
                child->getFieldCode(KoDbField::kEvaluatedText | (expression ? KoDbField::kForExpression : 0));
            code.replace(b, length, text);
            // The search resumes right behind the inserted text, so field codes within that text
            // are not taken up again. With begin 4, length 10 and a text of 3 characters, the old
            // position 14 becomes 7, where the rest of the code now starts.
            at = begin + static_cast<std::int32_t>(text.size());
        } else if (child->childCount() > 0 && depth < kMaxConvertDepth) {
            // The deeper call may set the child's code, so a child opened for read must first be
            // upgraded; if that fails, its nested fields stay as they are. Calls go from depth 0
            // to 64 at most.
            if (!opened || child->upgradeOpen() == Tarn::eOk)
                (void)convertChildFieldsToText(child, evaluatorIds, flags, depth + 1);
        }
        if (opened)
            (void)child->close();
    }
    // An unchanged code is not set again, which spares the field a needless modification.
    if (code != imp->code)
        (void)field->setFieldCode(code.c_str(), 0, nullptr);
    return status;
}

} // namespace kodb::fields

namespace {

// Converts the text fields among those found; other fields are reached through the text field
// whose code refers to them. Fields that do not open for write are passed over, and the result is
// still eOk.
Tarn::ErrorStatus convertObjects(const std::vector<KoDbObjectId>& objects, const KoArray<KoString>* evaluatorIds,
                                 std::uint32_t convertFlags, std::uint32_t walkMask)
{
    if (objects.empty())
        return Tarn::eOk;
    // The conversion writes out the values the fields hold, so they are refreshed first on
    // request. A failed evaluation does not stop the conversion. A nonzero walk mask becomes
    // kEvalRecursive, which walks everything.
    if (convertFlags & KoFd::kEvaluateFirst)
        (void)evaluateObjects(objects, KoDbField::kDemand, nullptr, nullptr, nullptr, nullptr,
                              walkMask ? std::uint32_t{KoFd::kEvalRecursive} : 0u, nullptr, nullptr);
    const std::vector<KoDbObjectId> fields = collectFields(objects, nullptr, nullptr, walkMask);
    if (fields.empty())
        return Tarn::eOk;
    EvalRecord record;
    for (KoDbObjectId id : fields) {
        KoDbField* field = nullptr;
        if (kodbOpenKoDbObject(field, id, KoDb::kForWrite) != Tarn::eOk)
            continue;
        if (field->isTextField()) {
            (void)convertChildFieldsToText(field, evaluatorIds, convertFlags, 0);
            // The owner is noted whether or not the code changed, so its hook is called in both
            // cases.
            addOwnerOf(field, record);
            // updateOwners compares this database with the host's working one before it redraws;
            // the first text field that has a database supplies it.
            if (!record.database)
                record.database = field->database();
        }
        (void)field->close();
    }
    updateOwners(record, OwnerUpdate::kFieldsConverted);
    return Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus kodbEvaluateFields(const KoArray<KoDbObjectId>& objectIds, std::int32_t context,
                                     const KoArray<KoDbObjectId>* fieldsToEvaluate, const char16_t* evaluatorId,
                                     KoDbDatabase* database, std::uint32_t evalFields, std::int32_t* found,
                                     std::int32_t* evaluated)
{
    return evaluateObjects(idsOf(objectIds), context, fieldsToEvaluate, evaluatorId, nullptr, database, evalFields,
                           found, evaluated);
}

Tarn::ErrorStatus kodbEvaluateFields(const KoArray<KoDbObjectId>& objectIds, std::int32_t context, const char16_t* key,
                                     KoDbDatabase* database, std::uint32_t evalFields, std::int32_t* found,
                                     std::int32_t* evaluated)
{
    return evaluateObjects(idsOf(objectIds), context, nullptr, nullptr, key, database, evalFields, found, evaluated);
}

Tarn::ErrorStatus kodbEvaluateFields(KoDbObjectId objectId, std::int32_t context,
                                     const KoArray<KoDbObjectId>* fieldsToEvaluate, const char16_t* evaluatorId,
                                     KoDbDatabase* database, std::uint32_t evalFields, std::int32_t* found,
                                     std::int32_t* evaluated)
{
    return evaluateObjects({objectId}, context, fieldsToEvaluate, evaluatorId, nullptr, database, evalFields, found,
                           evaluated);
}

Tarn::ErrorStatus kodbEvaluateFields(KoDbObjectId objectId, std::int32_t context, const char16_t* key,
                                     KoDbDatabase* database, std::uint32_t evalFields, std::int32_t* found,
                                     std::int32_t* evaluated)
{
    // A null id is turned down here because the enumerator's status is dropped later on: the call
    // would otherwise end with eOk and no fields.
    if (objectId.isNull())
        return Tarn::eNullObjectId;
    return evaluateObjects({objectId}, context, nullptr, nullptr, key, database, evalFields, found, evaluated);
}

Tarn::ErrorStatus kodbConvertFieldsToText(const KoArray<KoDbObjectId>& objectIds, const KoArray<KoString>* evaluatorIds,
                                          std::uint32_t convertFlags)
{
    return convertObjects(idsOf(objectIds), evaluatorIds, convertFlags, KoFd::kWalkAll);
}

Tarn::ErrorStatus kodbConvertFieldsToText(KoDbDatabase* database, const KoArray<KoString>* evaluatorIds,
                                          std::uint32_t convertFlags)
{
    if (!database)
        return Tarn::eInvalidInput;
    KoArray<KoDbObjectId> carriers;
    // A list of carriers that could not be had whole would leave fields that the caller takes as converted.
    if (const Tarn::ErrorStatus listed = database->imp()->getObjectsWithFields(carriers); listed != Tarn::eOk)
        return listed;
    // The carriers are already the objects that hold fields, so no walk into containers is
    // requested. The mask of 0 also keeps an evaluation asked for by kEvaluateFirst from being
    // recursive.
    return convertObjects(idsOf(carriers), evaluatorIds, convertFlags, 0);
}
