#include "fields/objects/field_imp.h"

#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/fields/objects/field.h>

#include <string>
#include <vector>

// The child list of a field: each child by id once it is in a database, by pointer (and owned by the field) while
// it is not.

using namespace kodb::fields;

std::int32_t KoDbImpField::addChildField(KoDbField* child, KoDbObjectId& childId)
{
    if (!child)
        return -1;
    publicObject()->assertWriteEnabled();
    KoDbDatabase* db = publicObject()->database();
    if (db && !child->database())
        (void)child->postInDatabase(db);
    if (!child->objectId().isNull()) {
        childId = child->objectId();
        children.push_back(KoDbFieldChild{childId, nullptr});
        (void)child->setOwnerId(publicObject()->objectId());
    } else {
        children.push_back(KoDbFieldChild{KoDbObjectId(), child});
    }
    return static_cast<std::int32_t>(children.size()) - 1;
}

Tarn::ErrorStatus KoDbImpField::postChildFields()
{
    publicObject()->assertWriteEnabled();
    Tarn::ErrorStatus status = Tarn::eOk;
    // The list grows while it is walked: a child posted here is met again at its end, by id.
    for (std::size_t i = 0; i < children.size();) {
        KoDbFieldChild record = children[i];
        if (record.id.isNull()) {
            KoDbField* child = record.field;
            if (!child) {
                children.erase(children.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
            const std::u16string held = referenceForm(child);
            KoDbObjectId id;
            const std::int32_t added = addChildField(child, id);
            if (id.isNull()) {
                // The child could not join the database: it stays held as it was, and the walk ends with the
                // failure rather than meeting the same child again and again.
                children.pop_back();
                (void)added;
                return Tarn::eNotInDatabase;
            }
            const std::u16string posted = referenceForm(child);
            for (std::size_t at = code.find(held); at != std::u16string::npos; at = code.find(held, at + posted.size()))
                code.replace(at, held.size(), posted);
            status = Tarn::eOk;
            children.erase(children.begin() + static_cast<std::ptrdiff_t>(i));
            (void)impOf(child)->postChildFields();
            (void)child->close();
            continue;
        }
        KoDbField* child = nullptr;
        const Tarn::ErrorStatus opened = kodbOpenKoDbObject(child, record.id, KoDb::kForWrite);
        ++i;
        if (opened != Tarn::eOk) {
            status = opened;
            continue;
        }
        (void)child->setOwnerId(publicObject()->objectId());
        (void)impOf(child)->postChildFields();
        (void)child->close();
    }
    return status;
}

bool KoDbImpField::clearChildList(std::vector<KoDbFieldChild>& list, bool keep)
{
    for (KoDbFieldChild& record : list) {
        if (record.id.isNull()) {
            // Held by the field alone: nobody else will delete it.
            if (record.field && record.field->objectId().isNull())
                delete record.field;
            continue;
        }
        if (keep)
            continue;
        KoDbObject* child = nullptr;
        if (kodbOpenKoDbObject(child, record.id, KoDb::kForWrite) == Tarn::eOk) {
            (void)child->erase();
            (void)child->close();
        }
    }
    list.clear();
    return true;
}
