#include "fields/objects/field_imp.h"

#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/fields/objects/field.h>
#include <kodb/fields/objects/field_code.h>

#include <string>

using namespace kodb::fields;

namespace {

constexpr const char16_t* kOwnerObjectId = u"_OwnerObjectId";

/// The source's child that a reference names, opened for read when it is known by id; null when it has none.
KoDbField* childOf(const KoDbImpField& source, const KoFdParsedFieldCode& parsed, bool& opened)
{
    opened = false;
    for (const KoDbFieldChild& record : source.children) {
        const bool byId = parsed.referenceKind == KoFdImp::kFieldId && !record.id.isNull() &&
                          static_cast<std::int64_t>(record.id.asValue()) == parsed.referenceValue;
        const bool byNumber = parsed.referenceKind == KoFdImp::kFieldPointer && record.field &&
                              fieldNumber(record.field) == parsed.referenceValue;
        if (!byId && !byNumber)
            continue;
        if (record.field)
            return record.field;
        KoDbField* child = nullptr;
        opened = kodbOpenKoDbObject(child, record.id, KoDb::kForRead) == Tarn::eOk;
        return opened ? child : nullptr;
    }
    return nullptr;
}

} // namespace

Tarn::ErrorStatus kodbCopyField(const KoDbField* source, KoDbField* target)
{
    if (!source || !target)
        return Tarn::eInvalidInput;
    if (source == target)
        return Tarn::eOk;
    if (!source->isReadEnabled())
        return Tarn::eInvalidInput;
    target->assertWriteEnabled();
    // An erased target could own none of the copied children.
    if (target->database() && target->isErased())
        return Tarn::eWasErased;
    const KoDbImpField& from = *impOf(source);
    KoDbImpField& to = *impOf(target);
    to.reset();

    // Each child is copied into a new field of the target, and the code names the copy.
    std::u16string code = from.code;
    std::int32_t begin = 0;
    std::int32_t end = 0;
    for (std::int32_t at = 0; kodbFindField(code.c_str(), at, begin, end);) {
        const std::size_t b = static_cast<std::size_t>(begin);
        const std::size_t length = static_cast<std::size_t>(end - begin + 1);
        KoFdParsedFieldCode parsed;
        bool opened = false;
        KoDbField* child = kodbParseFieldCode(code.substr(b, length).c_str(), parsed) && parsed.isReference
                               ? childOf(from, parsed, opened)
                               : nullptr;
        if (!child) {
            at = end + 1;
            continue;
        }
        auto* copy = new KoDbField;
        KoDbFieldChild record;
        if (KoDbDatabase* db = target->database()) {
            KoDbObjectId id;
            if (db->addKoDbObject(id, copy) == Tarn::eOk) {
                (void)copy->setOwnerId(target->objectId());
                record.id = id;
            }
        }
        (void)kodbCopyField(child, copy);
        if (opened)
            (void)child->close();
        const std::u16string reference = referenceForm(copy);
        if (record.id.isNull())
            record.field = copy;
        else
            (void)copy->close();
        to.children.push_back(record);
        code.replace(b, length, reference);
        at = begin + static_cast<std::int32_t>(reference.size());
    }

    to.code = code;
    to.evaluatorId = from.evaluatorId;
    to.evaluationOption = from.evaluationOption;
    to.filingOption = from.filingOption;
    to.state = from.state;
    to.evaluationStatus = from.evaluationStatus;
    to.errorCode = from.errorCode;
    to.errorMessage = from.errorMessage;
    to.value = from.value;
    to.cachedText = from.cachedText;
    to.cachedTextLength = from.cachedTextLength;
    // The hyperlink comes from where the source keeps it and goes where the target keeps its own.
    KoHyperlink link;
    const bool linked = fieldHyperlink(*source, link);
    KoHyperlink former;
    if (target->database()) {
        if (linked || fieldHyperlink(*target, former))
            (void)storeHyperlink(*target, linked ? &link : nullptr);
    } else if (linked) {
        to.hyperlink = std::make_unique<KoHyperlink>(link);
    }
    const bool sourceOutside = source->database() == nullptr;
    const bool targetInside = target->database() != nullptr;
    for (const auto& [key, value] : from.data) {
        if (sourceOutside && targetInside && key == kOwnerObjectId)
            continue;
        to.data[key] = std::make_unique<KoValue>(*value);
    }
    if (!sourceOutside && !targetInside) {
        KoDbObjectId owner = source->ownerId();
        if (owner.isNull()) {
            KoValue stored;
            if (source->getData(kOwnerObjectId, &stored) == Tarn::eOk)
                (void)stored.get(owner);
        }
        to.data[kOwnerObjectId] = std::make_unique<KoValue>(owner);
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus kodbCopyOwnerId(const KoDbField* source, KoDbField* target)
{
    if (!source || !target)
        return Tarn::eInvalidInput;
    if (target->database())
        return Tarn::eOk;
    KoDbObjectId owner;
    if (source->database()) {
        owner = source->ownerId();
    } else {
        KoValue stored;
        if (source->getData(kOwnerObjectId, &stored) == Tarn::eOk)
            (void)stored.get(owner);
    }
    if (owner.isNull())
        return Tarn::eOk;
    const KoValue value(owner);
    return target->setData(kOwnerObjectId, &value);
}

Tarn::ErrorStatus KoDbField::setInObject(KoDbObject* object, const char16_t* key)
{
    if (!objectId().isNull())
        return Tarn::eAlreadyInDb;
    if (!object)
        return Tarn::eInvalidInput;
    if (!object->database())
        return Tarn::eNotInDatabase;
    if (!object->isWriteEnabled())
        return Tarn::eNotOpenForWrite;
    KoDbObjectId id;
    return object->setField(key, this, id);
}

Tarn::ErrorStatus KoDbField::convertToTextField()
{
    assertWriteEnabled();
    if (isTextField())
        return Tarn::eOk;
    auto* former = new KoDbField;
    const Tarn::ErrorStatus status = kodbCopyField(this, former);
    if (status != Tarn::eOk) {
        delete former;
        return status;
    }
    impOf(this)->reset();
    const std::u16string reference = former->getFieldCode(kObjectReference | kAddMarkers);
    KoArray<KoDbField*> children;
    children.append(former);
    (void)setFieldCode(reference.c_str(), kTextField, &children);
    // The former field now belongs to this one: in a drawing it joined it, outside one this field holds it.
    if (!former->objectId().isNull())
        (void)former->close();
    return Tarn::eOk;
}
