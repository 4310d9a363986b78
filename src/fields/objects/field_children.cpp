#include "fields/objects/field_imp.h"

#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/fields/objects/field.h>
#include <kodb/fields/objects/field_code.h>
#include <kodb/foundation/strings/ko_string.h>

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
    // An erased field can own nothing: the child is refused before it joins the drawing.
    if (db && publicObject()->isErased())
        return -1;
    if (db && !child->database())
        (void)child->postInDatabase(db);
    if (!child->objectId().isNull()) {
        // Listed only once owned: a child that cannot be owned (one of another drawing) stays as it was.
        if (child->setOwnerId(publicObject()->objectId()) != Tarn::eOk)
            return -1;
        childId = child->objectId();
        children.push_back(KoDbFieldChild{childId, nullptr});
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
            const std::size_t listed = children.size();
            const std::int32_t added = addChildField(child, id);
            if (id.isNull()) {
                // The child could not join the database or be owned: it stays held as it was, the holder the add
                // appended (if any) goes again, and the walk ends with the failure rather than meeting the same
                // child again and again.
                if (children.size() > listed)
                    children.pop_back();
                return added < 0 && publicObject()->isErased() ? Tarn::eWasErased : Tarn::eNotInDatabase;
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
        if (const Tarn::ErrorStatus owned = child->setOwnerId(publicObject()->objectId()); owned != Tarn::eOk)
            status = owned;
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

void KoDbImpField::clearChildren()
{
    publicObject()->assertWriteEnabled();
    releaseChildren();
}

namespace kodb::fields {

FieldRef FieldRef::fromReference(std::int32_t kind, std::int64_t value, const std::vector<KoDbFieldChild>& live)
{
    FieldRef ref;
    if (kind == KoFdImp::kFieldId) {
        ref.id = KoDbObjectId::fromCheckedValue(static_cast<std::uint64_t>(value));
    } else if (kind == KoFdImp::kFieldPointer) {
        for (const KoDbFieldChild& record : live)
            if (record.field && fieldNumber(record.field) == value)
                ref.field = record.field;
    }
    return ref;
}

std::int32_t indexOfRef(const std::vector<KoDbFieldChild>& list, const FieldRef& ref)
{
    for (std::size_t i = 0; i < list.size(); ++i)
        if (FieldRef{list[i].id, list[i].field} == ref)
            return static_cast<std::int32_t>(i);
    return -1;
}

bool stripOuterFieldMarkers(std::u16string& text)
{
    const std::size_t first = text.find_first_not_of(u" \t\r\n");
    const std::size_t last = text.find_last_not_of(u" \t\r\n");
    text = first == std::u16string::npos ? std::u16string() : text.substr(first, last - first + 1);
    std::int32_t begin = 0;
    std::int32_t end = 0;
    if (!kodbFindField(text.c_str(), 0, begin, end) || begin != 0 || static_cast<std::size_t>(end) + 1 != text.size())
        return false;
    text = text.substr(2, text.size() - 4);
    return true;
}

std::int32_t findPlainText(const std::u16string& text, const std::u16string& sought)
{
    if (sought.empty())
        return -1;
    // The plain stretches lie between the field codes; a match never reaches into one.
    auto searchStretch = [&](std::size_t from, std::size_t to) -> std::int32_t {
        for (std::size_t at = from; at + sought.size() <= to; ++at)
            if (KoString(text.substr(at, sought.size()).c_str()).compare(sought.c_str()) == 0)
                return static_cast<std::int32_t>(at);
        return -1;
    };
    std::size_t from = 0;
    std::int32_t begin = 0;
    std::int32_t end = 0;
    for (std::int32_t at = 0; kodbFindField(text.c_str(), at, begin, end); at = end + 1) {
        const std::int32_t found = searchStretch(from, static_cast<std::size_t>(begin));
        if (found >= 0)
            return found;
        from = static_cast<std::size_t>(end) + 1;
    }
    return searchStretch(from, text.size());
}

std::int32_t findChild(KoDbObjectId id, const std::vector<KoDbFieldChild>& children)
{
    for (std::size_t i = 0; i < children.size(); ++i)
        if (children[i].id == id && (!id.isNull() || !children[i].field))
            return static_cast<std::int32_t>(i);
    return -1;
}

} // namespace kodb::fields
