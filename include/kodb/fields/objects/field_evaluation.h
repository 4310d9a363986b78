#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/platform/export.h>

#include <cstdint>

class KoDbDatabase;
class KoDbField;
class KoDbIdMapping;

namespace KoFd {

/// How kodbEvaluateFields finds the fields of the objects.
enum EvalFields : std::uint32_t {
    kEvalRecursive = 0x1, ///< everything inside the objects too (walk mask kWalkAll); else only their own fields
};

/// How kodbConvertFieldsToText picks the fields that become text.
enum ConvertFieldToText : std::uint32_t {
    kEvaluateFirst = 0x1,  ///< evaluate the fields first (on demand, everything inside the objects)
    kKeepListed = 0x2,     ///< the evaluator ids name the fields to keep, not those to convert
    kCompareBaseIds = 0x4, ///< evaluator ids match by their part before the first "."
};

/// What a walk for fields enters besides the objects it is given.
enum WalkMask : std::uint32_t {
    kWalkTables = 0x1,               ///< the cells of tables
    kWalkBlockReferences = 0x2,      ///< block references
    kWalkBlocks = 0x4,               ///< blocks, and the block of a block reference
    kWalkDictionaries = 0x8,         ///< dictionaries and what they hold
    kWalkExtensionDictionary = 0x10, ///< an object's whole extension dictionary, not only its field dictionary
    kWalkSymbolTables = 0x20,        ///< the records of symbol tables
    kWalkAttributes = 0x40,          ///< the attributes of block references
    kWalkAll = 0x7f,
};

/// The steps of a translation of fields (the flag word of KoFdTranslateFieldContext).
enum TranslateField : std::int32_t {
    kTranslateByEvaluator = 0x2,    ///< the evaluator translates each field
    kTranslateObjectIds = 0x10,     ///< object references of codes follow the id mapping
    kEvaluateAfterTranslate = 0x20, ///< the fields are evaluated on demand afterwards
};

} // namespace KoFd

/// What a translation of fields does and with what. The caller owns everything it points to.
struct KoFdTranslateFieldContext
{
    std::int32_t flags = 0;             ///< KoFd::TranslateField bits
    std::uint32_t walkMask = 0;         ///< KoFd::WalkMask: where the fields of objects are looked for
    KoDbDatabase* database = nullptr;   ///< the drawing the fields are evaluated in; null: each field's own
    KoDbIdMapping* idMapping = nullptr; ///< needed with kTranslateObjectIds
    const void* data = nullptr;         ///< a block that evaluators read during the translation ...
    std::uint32_t dataSize = 0;         ///< ... its size in bytes ...
    const char16_t* dataKey = nullptr;  ///< ... and the data key it stands under on each field meanwhile
};

/// Evaluates the fields of objects (of the evaluator id when one is given) in a context, in the order of what they
/// depend on, and brings the objects that own changed fields up to date through their field hooks. With
/// `fieldsToEvaluate`, only those fields (and what they depend on) are evaluated. Counts what was found and what
/// was evaluated when asked. The drawing's modification flags stay as they were, with 0x20 added when a field was
/// evaluated. eInvalidInput for no object, eInvalidContext while the engine evaluates nothing, eOk when the
/// objects hold no field; else the evaluation's status.
KODB_API Tarn::ErrorStatus kodbEvaluateFields(const KoArray<KoDbObjectId>& objectIds, std::int32_t context,
                                              const KoArray<KoDbObjectId>* fieldsToEvaluate,
                                              const char16_t* evaluatorId, KoDbDatabase* database,
                                              std::uint32_t evalFields, std::int32_t* found = nullptr,
                                              std::int32_t* evaluated = nullptr);
/// The same for the fields that stand under one key of the objects' field dictionaries (all: null).
KODB_API Tarn::ErrorStatus kodbEvaluateFields(const KoArray<KoDbObjectId>& objectIds, std::int32_t context,
                                              const char16_t* key, KoDbDatabase* database, std::uint32_t evalFields,
                                              std::int32_t* found = nullptr, std::int32_t* evaluated = nullptr);
/// The first form for one object.
KODB_API Tarn::ErrorStatus kodbEvaluateFields(KoDbObjectId objectId, std::int32_t context,
                                              const KoArray<KoDbObjectId>* fieldsToEvaluate,
                                              const char16_t* evaluatorId, KoDbDatabase* database,
                                              std::uint32_t evalFields, std::int32_t* found = nullptr,
                                              std::int32_t* evaluated = nullptr);
/// The second form for one object; eNullObjectId for a null id.
KODB_API Tarn::ErrorStatus kodbEvaluateFields(KoDbObjectId objectId, std::int32_t context, const char16_t* key,
                                              KoDbDatabase* database, std::uint32_t evalFields,
                                              std::int32_t* found = nullptr, std::int32_t* evaluated = nullptr);

/// Turns the fields embedded in the text fields of objects, and of everything inside them, into their evaluated
/// text: all of them without a list of evaluator ids, else those of the listed ids (KoFd::ConvertFieldToText
/// says which). The objects then drop what was converted, through their field hooks. eOk.
KODB_API Tarn::ErrorStatus kodbConvertFieldsToText(const KoArray<KoDbObjectId>& objectIds,
                                                   const KoArray<KoString>* evaluatorIds, std::uint32_t convertFlags);
/// The same for every field of a drawing, taken from its field list. eInvalidInput for null.
KODB_API Tarn::ErrorStatus kodbConvertFieldsToText(KoDbDatabase* database, const KoArray<KoString>* evaluatorIds,
                                                   std::uint32_t convertFlags);

/// Translates the fields of an object (and what the context's walk mask reaches inside it); with
/// kEvaluateAfterTranslate they are then evaluated on demand. The status of finding them.
KODB_API Tarn::ErrorStatus kodbTranslateFields(KoDbObjectId objectId, KoFdTranslateFieldContext& context);
/// Translates the fields of every object of a drawing that carries fields, and what the context's walk mask
/// reaches inside them. eInvalidInput for null; else the first failure to find them, or eOk.
KODB_API Tarn::ErrorStatus kodbTranslateFields(KoDbDatabase* database, KoFdTranslateFieldContext& context);
/// Translates one field (open for write) and its children; with kEvaluateAfterTranslate it is then evaluated on
/// demand in its own drawing, or the context's. eInvalidInput for null.
KODB_API Tarn::ErrorStatus kodbTranslateFields(KoDbField* field, KoFdTranslateFieldContext& context);

/// Rewrites each "_ObjId" reference of a field code whose id the mapping maps to an id that is not null; the rest
/// of the code stays. eOk, or eOutOfRange when the mapping cannot be read.
KODB_API Tarn::ErrorStatus kodbiXlateFieldCodeIds(KoString& code, const KoDbIdMapping& idMap);
/// Makes the fields of an object refer to `replacement` wherever they referred to `replaced`: their codes, and
/// what their evaluators translate. The translation's status.
KODB_API Tarn::ErrorStatus kodbiRedirectFieldReferences(KoDbObjectId objectId, KoDbObjectId replaced,
                                                        KoDbObjectId replacement);
