#include <kodb/database/core/database.h>
#include <kodb/database/ids/handle_table.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/open.h>
#include <kodb/fields/objects/field.h>
#include <kodb/fields/objects/field_evaluation.h>
#include <kodb/fields/objects/field_list.h>
#include <kodb/objects/dictionaries/dictionary.h>

#include "database/core/database_imp.h"
#include "fields/objects/owner_chain.h"

#include <algorithm>
#include <set>
#include <vector>

// The objects that carry fields: a field lies in the field dictionary of its carrier, which lies in the carrier's
// extension dictionary; child fields lie in their parent field.

namespace {

/// The carrier of a field, found by walking its owners up past two dictionaries; null when it has none. A table
/// owns the fields of its cells itself, without dictionaries between: the first object above the fields that is no
/// dictionary carries them as well.
KoDbObjectId carrierOf(KoDbObjectId field)
{
    int dictionaries = 0;
    KoDbObjectId at = field;
    for (int depth = 0; !at.isNull() && depth < kodb::fields::kMaxOwnerDepth; ++depth) {
        KoDbObject* object = nullptr;
        if (kodbOpenKoDbObject(object, at, KoDb::kForRead) != Tarn::eOk)
            return KoDbObjectId();
        const bool isField = object->isKindOf(KoDbField::desc());
        const bool isDictionary = object->isKindOf(KoDbDictionary::desc());
        const KoDbObjectId owner = object->ownerId();
        (void)object->close();
        if (dictionaries == 2 || (dictionaries == 0 && depth > 0 && !isField && !isDictionary))
            return isField || isDictionary ? KoDbObjectId() : at;
        if (isDictionary)
            ++dictionaries;
        else if (!isField)
            return KoDbObjectId();
        at = owner;
    }
    return KoDbObjectId();
}

/// Whether an owner above the carrier is erased; other failures to open keep it.
bool ownedByErased(KoDbObjectId carrier)
{
    KoDbObject* object = nullptr;
    if (kodbOpenKoDbObject(object, carrier, KoDb::kForRead) != Tarn::eOk)
        return false;
    KoDbObjectId at = object->ownerId();
    (void)object->close();
    for (int depth = 0; !at.isNull() && depth < kodb::fields::kMaxOwnerDepth; ++depth) {
        const Tarn::ErrorStatus status = kodbOpenKoDbObject(object, at, KoDb::kForRead);
        if (status == Tarn::eWasErased || status == Tarn::ePermanentlyErased)
            return true;
        if (status != Tarn::eOk)
            return false;
        at = object->ownerId();
        (void)object->close();
    }
    return false;
}

Tarn::ErrorStatus everyLiveObject(KoDbImpDatabase& database, KoArray<KoDbObjectId>& ids)
{
    KoDbHandleTableIterator* walk = nullptr;
    const Tarn::ErrorStatus status = database.handleTable().newIterator(walk);
    if (status != Tarn::eOk)
        return status;
    // The ids go in all together or, when there is no memory for them, not at all.
    const int before = ids.length();
    bool room = true;
    for (walk->start(); room && !walk->done(); walk->step()) {
        KoDbStub* stub = walk->stub();
        if (!stub->isErased() && stub->isResident())
            room = ids.append(KoDbObjectId(stub)) >= 0;
    }
    delete walk;
    if (room)
        return Tarn::eOk;
    ids.setLogicalLength(before);
    return Tarn::eOutOfMemory;
}

} // namespace

Tarn::ErrorStatus KoDbImpDatabase::getObjectsWithFields(KoArray<KoDbObjectId>& ids)
{
    KoDbFieldList* list = nullptr;
    Tarn::ErrorStatus status = getFieldList(list, KoDb::kForRead, false);
    if (status == Tarn::eKeyNotFound)
        return Tarn::eOk;
    if (status != Tarn::eOk)
        return everyLiveObject(*this, ids);
    if (list->needsRebuild()) {
        (void)list->close();
        status = updateFieldList(false);
        if (status != Tarn::eOk && status != Tarn::eKeyNotFound)
            return everyLiveObject(*this, ids);
        status = getFieldList(list, KoDb::kForRead, false);
        if (status == Tarn::eKeyNotFound)
            return Tarn::eOk;
        if (status != Tarn::eOk)
            return everyLiveObject(*this, ids);
    }
    std::vector<KoDbObjectId> fields;
    for (KoDbObjectId id = list->first(); !id.isNull(); id = list->next(id))
        fields.push_back(id);
    (void)list->close();
    // Each carrier once, in the order of their handles.
    std::set<KoDbObjectId> seen;
    std::vector<KoDbObjectId> carriers;
    for (const KoDbObjectId field : fields) {
        const KoDbObjectId carrier = carrierOf(field);
        if (carrier.isNull() || ownedByErased(carrier) || !seen.insert(carrier).second)
            continue;
        carriers.push_back(carrier);
    }
    std::sort(carriers.begin(), carriers.end(),
              [](KoDbObjectId a, KoDbObjectId b) { return a.handle().value() < b.handle().value(); });
    const int before = ids.length();
    for (const KoDbObjectId carrier : carriers) {
        if (ids.append(carrier) < 0) {
            ids.setLogicalLength(before);
            return Tarn::eOutOfMemory;
        }
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbDatabase::evaluateFields(std::int32_t context, const char16_t* evaluatorId,
                                               KoDbDatabase* database, std::int32_t* found, std::int32_t* evaluated)
{
    if (found)
        *found = 0;
    if (evaluated)
        *evaluated = 0;
    KoArray<KoDbObjectId> carriers;
    if (const Tarn::ErrorStatus status = mImp->getObjectsWithFields(carriers); status != Tarn::eOk)
        return status;
    if (carriers.isEmpty())
        return Tarn::eOk;
    return kodbEvaluateFields(carriers, context, nullptr, evaluatorId, database ? database : this, KoFd::kEvalRecursive,
                              found, evaluated);
}
