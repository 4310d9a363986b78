// A colour object of a colour dictionary joins the destination's dictionary under the duplicate-record rule when
// it is wblocked into another drawing.

#include <kodb/database/core/database.h>
#include <kodb/database/entities/color_object.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/objects/open.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/symbols/tables/symbol_table_record.h>

#include <string>

namespace {

/// The name under which the source drawing is attached as an external reference; empty when it is not one.
std::u16string attachedName(const KoDbIdMapping& idMap)
{
    KoDbDatabase* source = nullptr;
    // A source whose external reference block id is null is not attached, so the prefix stays
    // empty.
    if (idMap.origDb(source) != Tarn::eOk || !source || source->xrefBlockId().isNull())
        return {};
    KoDbObject* object = nullptr;
    if (kodbOpenKoDbObject(object, source->xrefBlockId(), KoDb::kForRead) != Tarn::eOk)
        return {};
    // The name is read into a local string, so the record can be closed before the result is
    // built.
    KoString name;
    if (const auto* record = KoDbSymbolTableRecord::cast(object))
        (void)record->getName(name);
    (void)object->close();
    return name.kwszPtr() ? name.kwszPtr() : u"";
}

/// "$n$rest" gives "rest": at least one digit, and something after the second "$".
bool unmangled(const std::u16string& key, std::u16string& rest)
{
    // Four characters is the shortest form that can match, as in "$0$a".
    if (key.size() < 4 || key[0] != u'$')
        return false;
    std::size_t end = 1;
    while (end < key.size() && key[end] >= u'0' && key[end] <= u'9')
        ++end;
    // For "$12$Red" the scan stops at index 3 and the rest is "Red". "$$Red" fails for want of a
    // digit, "$12$" because nothing follows the second "$".
    if (end == 1 || end >= key.size() - 1 || key[end] != u'$')
        return false;
    rest = key.substr(end + 1);
    return true;
}

std::u16string decimal(std::int32_t value)
{
    // Decimal digits and the minus sign are ASCII, so widening each char gives the right UTF-16
    // text.
    const std::string narrow = std::to_string(value);
    return std::u16string(narrow.begin(), narrow.end());
}

} // namespace

namespace {

// The key that a colour of the source's dictionary gets in the destination's under the duplicate-record rule:
// mangled names take the first number free in the destination, an unmangled one loses its mangling.
std::u16string keyByRule(const std::u16string& name, KoDb::DuplicateRecordCloning rule, KoDbIdMapping& idMap,
                         KoDbDictionary& destination)
{
    std::u16string key = name;
    // Replace is treated as ignore here: both keep the name as it is, and the caller then looks
    // for a record already under it.
    switch (rule == KoDb::kDupReplace ? KoDb::kDupIgnore : rule) {
    case KoDb::kDupXrefMangle: {
        // With the prefix "Site", "Red" becomes "Site$0$Red", or "Site$1$Red" if that is taken. An
        // empty prefix gives "$0$Red", the same form as plain mangling.
        const std::u16string prefix = attachedName(idMap);
        for (std::int32_t number = 0;; ++number) {
            key = prefix + u"$" + decimal(number) + u"$" + name;
            if (!destination.has(key.c_str()))
                break;
        }
        break;
    }
    case KoDb::kDupMangleName:
        for (std::int32_t number = 0;; ++number) {
            key = u"$" + decimal(number) + u"$" + name;
            if (!destination.has(key.c_str()))
                break;
        }
        break;
    // A name without the mangled form keeps its key unchanged.
    case KoDb::kDupUnmangleName: {
        std::u16string rest;
        if (unmangled(name, rest))
            key = rest;
        break;
    }
    default: break;
    }
    return key;
}

} // namespace

// Outside the merging contexts the base class does all the work. Otherwise the colour is either
// mapped to a record already in the destination, with clone left null, or cloned and entered there
// under the key the rule gives.
Tarn::ErrorStatus KoDbColor::wblockClone(KoRxObject* owner, KoDbObject*& clone, KoDbIdMapping& idMap,
                                         bool isPrimary) const
{
    clone = nullptr;
    const KoDb::DeepCloneType context = idMap.deepCloneContext();
    const KoDb::DuplicateRecordCloning rule = idMap.duplicateRecordCloning();
    const bool merging = context == KoDb::kCloneXrefBind || context == KoDb::kCloneXrefInsert ||
                         context == KoDb::kCloneWblockObjects ||
                         (context == KoDb::kCloneWblock && rule != KoDb::kDupNotApplicable);
    if (!merging)
        return KoDbObject::wblockClone(owner, clone, idMap, isPrimary);
    // A colour that already has a value in the map is finished: the answer is eOk with a null
    // clone, so a second call makes no second copy.
    KoDbIdPair done(objectId(), KoDbObjectId(), false, false, false);
    if (idMap.compute(done) && !done.value().isNull())
        return Tarn::eOk;

    // The destination: the colour dictionary of a database, or the dictionary given.
    KoDbDictionary* destination = nullptr;
    // Only a dictionary opened here is closed here; one passed in as owner stays open for the
    // caller.
    bool openedHere = false;
    if (auto* database = KoDbDatabase::cast(owner)) {
        Tarn::ErrorStatus status = database->getColorDictionary(destination, KoDb::kForWrite);
        if (status != Tarn::eOk)
            return status;
        if (!destination)
            return Tarn::eNullObjectPointer;
        openedHere = true;
    } else {
        destination = KoDbDictionary::cast(owner);
        if (!destination)
            return Tarn::eNullObjectPointer;
    }
    // Closes the dictionary on every return path below, the early error returns included.
    struct Close
    {
        KoDbObject* object;
        ~Close()
        {
            if (object)
                (void)object->close();
        }
    } closer{openedHere ? destination : nullptr};

    // Maps the source's dictionary to the destination unless the map has it already, so ids of the
    // old owner can be translated. An existing entry is no error.
    KoDbIdPair holder(ownerId(), KoDbObjectId(), false, false, false);
    if (!idMap.compute(holder)) {
        Tarn::ErrorStatus status = idMap.assign(KoDbIdPair(ownerId(), destination->objectId(), false, false, true));
        if (status != Tarn::eOk && status != Tarn::eHandleExists)
            return status;
    }
    // The key belongs to the source dictionary, not to the colour, so it is looked up there by
    // object id.
    KoString sourceKey;
    {
        KoDbDictionary* source = nullptr;
        Tarn::ErrorStatus status = kodbOpenKoDbObject(source, ownerId(), KoDb::kForRead);
        if (status != Tarn::eOk)
            return status;
        status = source ? source->nameAt(objectId(), sourceKey) : Tarn::eNotThatKindOfClass;
        if (source->close() != Tarn::eOk)
            KODB_FATAL();
        if (status != Tarn::eOk)
            return status;
    }
    const std::u16string name = sourceKey.kwszPtr() ? sourceKey.kwszPtr() : u"";
    const std::u16string key = keyByRule(name, rule, idMap, *destination);
    // Under these rules a taken key means the existing record stands in for the source colour.
    // Unmangling "$0$Red" gives "Red"; if the destination has "Red", the colour maps to it and
    // nothing is cloned. The mangling rules need no such test, since their key was chosen free.
    if (rule == KoDb::kDupIgnore || rule == KoDb::kDupReplace || rule == KoDb::kDupUnmangleName) {
        KoDbObjectId existing;
        if (destination->getAt(key.c_str(), existing) == Tarn::eOk && !existing.isNull()) {
            const Tarn::ErrorStatus status = idMap.assign(KoDbIdPair(objectId(), existing, false, false, true));
            return status == Tarn::eHandleExists ? Tarn::eOk : status;
        }
    }
    // The base may succeed without making a clone; then there is nothing to enter in the
    // dictionary.
    Tarn::ErrorStatus status = KoDbObject::wblockClone(destination, clone, idMap, false);
    if (status != Tarn::eOk || !clone)
        return status;
    KoDbObjectId added;
    status = destination->setAt(key.c_str(), clone, added);
    if (status != Tarn::eOk) {
        (void)clone->close();
        // Nulled after closing, so that the caller does not get a pointer to a closed object along
        // with the error.
        clone = nullptr;
        return status;
    }
    (void)idMap.change(KoDbIdPair(objectId(), clone->objectId(), true, false, true));
    // On success the clone is returned still open.
    return Tarn::eOk;
}
