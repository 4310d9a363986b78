/*
 * Counts backslashes to tell whether a character is escaped, and separately collects the ids of
 * objects that field text refers to, at any nesting depth.
 */
#include <kodb/fields/objects/field_code.h>

#include <string>

bool kodbIsEscaped(const char16_t* text, std::int32_t position)
{
    if (!text || position <= 0)
        return false;
    std::int32_t backslashes = 0;
    for (std::int32_t at = position - 1; at >= 0 && text[at] == u'\\'; --at)
        ++backslashes;
    // Backslashes pair off: two before the position leave it unescaped, three escape it.
    return backslashes % 2 == 1;
}

void kodbGetReferencedObjects(const char16_t* text, KoArray<KoDbObjectId>& ids)
{
    if (!text)
        return;
    const std::u16string all = text;
    std::int32_t begin = 0;
    std::int32_t end = 0;
    // Every field is looked into: the references of a field's code stand nested inside it.
    for (std::int32_t at = 0; kodbFindField(all.c_str(), at, begin, end); at = begin + 2) {
        const std::u16string code =
            all.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin + 1));
        std::int32_t kind = 0;
        if (!kodbIsReferenceField(code.c_str(), &kind) || kind != KoFdImp::kObjectId)
            continue;
        KoDbObjectId id;
        // A reference that yields no id is passed over silently; the scan goes on.
        if (kodbGetObjectIdFromFieldReference(code.c_str(), id) != Tarn::eOk || id.isNull())
            continue;
        bool listed = false;
        // Ids the caller already had in the array count too, so calls can accumulate without
        // duplicates.
        for (std::int32_t i = 0; i < ids.length() && !listed; ++i)
            listed = ids[i] == id;
        if (!listed)
            ids.append(id);
    }
}
