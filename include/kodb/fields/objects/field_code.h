#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/platform/export.h>

#include <cstdint>

// Field codes: a field is written "%<" code ">%", and fields nest. Inside a code, an option is a backslash and a
// word at the start of the code or after white space; the first word that is no known option is the evaluator id,
// and the known options ("f" format, "href" hyperlink, and the references "_FldId", "_FldPtr", "_FldIdx",
// "_ObjId", "_ObjIdx") take one argument, in double quotes when it holds white space.

/// A hyperlink of a field: name, sub-location, description and flags.
struct KoHyperlink
{
    KoString name;
    KoString subLocation;
    KoString description;
    std::int32_t flags = 0;

    /// Empties the texts and sets the flags to 0.
    void clear();
};

namespace KoFdImp {

/// What kodbFindField passes over.
enum FindField : std::int32_t {
    kSkipObjectReferences = 1, ///< fields that are references to objects (kinds 4 and 5)
    kSkipChildReferences = 2,  ///< fields that are references to child fields (kinds 1, 2 and 3)
};

/// The kind of a reference code; 0 when the option's number does not meet its condition.
enum RefFieldType : std::int32_t {
    kNoReference = 0,
    kFieldId = 1,      ///< "_FldId": a child field by object id, not 0
    kFieldPointer = 2, ///< "_FldPtr": a child field outside a database, by a number of its own, not 0
    kFieldIndex = 3,   ///< "_FldIdx": a child field by index, not negative
    kObjectId = 4,     ///< "_ObjId": an object by id
    kObjectIndex = 5,  ///< "_ObjIdx": an object by index in the field's id list, not negative
};

/// What kodbConvertFieldReferences does.
enum ConvertFieldReference : std::int32_t {
    kObjectIdsToNumbers = 1,   ///< every "_ObjId" reference becomes its bare number
    kFunctionsToReferences = 2 ///< Table(N) and Object(N) of any number N become Table(%<\_ObjId N>%)
};

} // namespace KoFdImp

/// One field code taken apart.
struct KoFdParsedFieldCode
{
    bool isReference = false;
    std::int32_t referenceKind = KoFdImp::kNoReference;
    std::int64_t referenceValue = 0;
    KoString evaluatorId;
    KoString format;
    KoHyperlink hyperlink;
    /// The code without evaluator id and known options, trimmed.
    KoString rest;
};

/// Takes a code apart; a code that is one whole field loses its markers first. False only for a null code.
KODB_API bool kodbParseFieldCode(const char16_t* code, KoFdParsedFieldCode& parsed);

/// The next field at or after `start`: `begin` is the index of its "%<", `end` that of the last "%" of its
/// ">%" (both -1 when there is none). An opening marker that is never closed is passed over. With a mode
/// (KoFdImp::FindField), reference fields of those kinds are passed over too.
KODB_API bool kodbFindField(const char16_t* text, std::int32_t start, std::int32_t& begin, std::int32_t& end,
                            std::int32_t mode = 0);
/// Whether the text holds "%<" and after it ">%"; with a mode, kodbFindField must also find a field.
KODB_API bool kodbHasFields(const char16_t* text, std::int32_t mode = 0);
/// Whether the code is a reference of a kind other than 0; its kind and number when asked.
KODB_API bool kodbIsReferenceField(const char16_t* text, std::int32_t* kind = nullptr, std::int64_t* value = nullptr);
/// The object that a reference code names. Its number must be the id of a live object: eOk and that id; eOk and
/// the null id for the number 0; eInvalidInput (and the null id) for a null text, a code that is no reference,
/// and a number that names no live object.
KODB_API Tarn::ErrorStatus kodbGetObjectIdFromFieldReference(const char16_t* text, KoDbObjectId& id);
/// Builds "%<" evaluator id, body, format and hyperlink ">%" as a new text that the caller frees with
/// koutDelBuffer (`code` is null first). Table(N) and Object(N) of the body become references. eInvalidInput for
/// a null body.
KODB_API Tarn::ErrorStatus kodbMakeFieldCode(const char16_t* body, char16_t*& code,
                                             const char16_t* evaluatorId = nullptr, const char16_t* format = nullptr,
                                             const KoHyperlink* hyperlink = nullptr);
/// Converts references (KoFdImp::ConvertFieldReference); eInvalidInput for another option, and for option 2 with
/// an unmatched "(", leaving the text as it was.
KODB_API Tarn::ErrorStatus kodbConvertFieldReferences(KoString& text, std::int32_t option);
/// Inside every field that kodbFindField finds with `mode`, doubles each backslash (`doubleThem`) or makes each
/// doubled one single; the text outside fields stays. eOk.
KODB_API Tarn::ErrorStatus kodbConvertBackslashesInFields(KoString& text, bool doubleThem, std::int32_t mode = 0);
/// Splits a call "name(arguments)": the name, the text between the brackets, and the arguments split at commas
/// outside quotes (`quotes`: brackets inside quotes do not count), trimmed and without one pair of double quotes.
/// False for an empty text. Any output may be null.
KODB_API bool kodbParseFunction(const char16_t* text, KoString* name, KoString* argumentText,
                                KoArray<KoString>* arguments, bool quotes);

/// Whether the two characters at `position` open ("%<") or close (">%") a field.
KODB_API bool kodbIsFieldStart(const char16_t* text, std::int32_t position);
KODB_API bool kodbIsFieldEnd(const char16_t* text, std::int32_t position);
/// Whether the text at a backslash is a character code: "\U+" and four hexadecimal digits or "\M+" and five.
KODB_API bool kodbIsCharacterCode(const char16_t* text);
/// The first option from `start` that stands outside nested fields: `first` is its backslash, `last` its last
/// character (both -1 when there is none).
KODB_API bool kodbFindFieldOption(const char16_t* text, std::int32_t start, std::int32_t& first, std::int32_t& last);
/// Whether the character at `position` is escaped: an odd number of backslashes stands right before it.
KODB_API bool kodbIsEscaped(const char16_t* text, std::int32_t position);
/// Appends, each once, the live objects that the object references among the text's field codes name, nested
/// ones included; numbers that name no live object are passed over.
KODB_API void kodbGetReferencedObjects(const char16_t* text, KoArray<KoDbObjectId>& ids);
/// An empty text, or one that begins with a digit or "-", read as a 64-bit decimal integer; else 0 and false.
KODB_API bool kodbFieldCodeInteger(const char16_t* text, std::int64_t& value);
