// Field codes come from drawings and texts: any text must be searched, taken apart, converted and made again
// without a crash, every field found must lie inside the text, and a code made from the parts of one must take
// apart into the same evaluator id.

#include <kodb/database/resbuf/resbuf.h>
#include <kodb/fields/objects/field_code.h>
#include <kodb/platform/interop/utf8.h>

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::u16string text = kodb::platform::utf16FromUtf8(std::string(reinterpret_cast<const char*>(data), size));
    const std::int32_t length = static_cast<std::int32_t>(text.size());
    for (std::int32_t mode = 0; mode < 4; ++mode) {
        std::int32_t begin = 0;
        std::int32_t end = 0;
        for (std::int32_t from = 0; kodbFindField(text.c_str(), from, begin, end, mode); from = end + 1)
            if (begin < from || end <= begin || end >= length)
                std::abort();
    }
    KoFdParsedFieldCode parsed;
    if (!kodbParseFieldCode(text.c_str(), parsed))
        std::abort();
    KoDbObjectId id;
    (void)kodbGetObjectIdFromFieldReference(text.c_str(), id);
    (void)kodbIsReferenceField(text.c_str());
    (void)kodbHasFields(text.c_str(), 3);

    KoString converted(text.c_str());
    (void)kodbConvertFieldReferences(converted, KoFdImp::kFunctionsToReferences);
    (void)kodbConvertFieldReferences(converted, KoFdImp::kObjectIdsToNumbers);
    (void)kodbConvertBackslashesInFields(converted, true);
    (void)kodbConvertBackslashesInFields(converted, false, 1);
    KoString name;
    KoArray<KoString> arguments;
    (void)kodbParseFunction(text.c_str(), &name, nullptr, &arguments, size % 2 == 0);

    // An evaluator id that holds no blank, backslash, quote or marker survives a code made of it.
    const std::u16string evaluatorId = parsed.evaluatorId.kwszPtr();
    if (evaluatorId.find_first_of(u" \t\r\n\f\v\\\"%<>") != std::u16string::npos || evaluatorId.empty())
        return 0;
    char16_t* code = nullptr;
    if (kodbMakeFieldCode(u"", code, evaluatorId.c_str()) != Tarn::eOk || !code)
        std::abort();
    KoFdParsedFieldCode again;
    (void)kodbParseFieldCode(code, again);
    void* buffer = code;
    koutDelBuffer(buffer);
    if (again.evaluatorId.compare(parsed.evaluatorId) != 0)
        std::abort();
    return 0;
}
