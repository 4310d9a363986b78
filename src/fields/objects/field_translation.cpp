#include <kodb/fields/objects/field_evaluation.h>

#include "database/core/database_imp.h"
#include "fields/objects/field_imp.h"
#include "fields/objects/field_walker.h"

#include <kodb/database/core/database.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/objects/open.h>
#include <kodb/fields/objects/field.h>
#include <kodb/fields/objects/field_code.h>
#include <kodb/fields/objects/field_engine.h>
#include <kodb/fields/values/value.h>

#include <string>
#include <vector>

// A field that was copied or whose objects were replaced follows them: the object references of its code are
// rewritten through an id mapping, and its evaluator translates what it keeps of its own.

using namespace kodb::fields;

namespace {

/// The deepest nesting of child fields that a translation follows; deeper codes come only from damaged files.
constexpr int kMaxTranslateDepth = 64;

Tarn::ErrorStatus translateStep(KoDbField* field, KoFdTranslateFieldContext& context)
{
    KoDbImpField* imp = impOf(field);
    if (!imp->evaluatorId)
        return Tarn::eInvalidKey;
    if (imp->state == 0)
        return Tarn::eNotInitializedYet;
    if (!(imp->state & KoDbField::kInitialized))
        (void)field->initialize();
    if (!(imp->state & KoDbField::kCompiled) && !field->isTextField())
        (void)field->compile(context.database);
    if (field->isTextField())
        return Tarn::eOk;
    return kodbGetFieldEngine()->translateField(field, &context, context.database);
}

Tarn::ErrorStatus translateField(KoDbField* field, KoFdTranslateFieldContext& context, int depth)
{
    // Children first, each as it comes; one that does not open is passed over.
    if (depth < kMaxTranslateDepth) {
        for (std::int32_t i = 0; i < field->childCount(); ++i) {
            KoDbField* child = nullptr;
            if (field->getChild(i, child, KoDb::kForWrite) != Tarn::eOk || !child)
                continue;
            (void)translateField(child, context, depth + 1);
            if (!child->objectId().isNull())
                (void)child->close();
        }
    }
    Tarn::ErrorStatus status = Tarn::eInvalidInput;
    if (context.flags & KoFd::kTranslateObjectIds) {
        if (!context.idMapping)
            return Tarn::eInvalidInput;
        status = impOf(field)->translateFieldCodeIds(*context.idMapping);
    }
    if (!(context.flags & KoFd::kTranslateByEvaluator))
        return status;
    const bool withData = context.data && context.dataSize > 0 && context.dataKey && *context.dataKey;
    if (withData) {
        const KoValue block(context.data, context.dataSize);
        (void)field->setData(context.dataKey, &block);
    }
    status = translateStep(field, context);
    if (withData)
        (void)field->setData(context.dataKey, nullptr);
    return status;
}

} // namespace

Tarn::ErrorStatus KoDbImpField::translateFieldCodeIds(KoDbIdMapping& idMap)
{
    publicObject()->assertWriteEnabled();
    if (static_cast<const KoDbField*>(publicObject())->isTextField())
        return Tarn::eOk;
    KoString translated(code.c_str());
    const Tarn::ErrorStatus status = kodbiXlateFieldCodeIds(translated, idMap);
    if (status != Tarn::eOk)
        return status;
    if (code == translated.kwszPtr())
        return Tarn::eOk;
    code = translated.kwszPtr();
    state &= ~(KoDbField::kCompiled | KoDbField::kHasCache);
    state |= KoDbField::kModified;
    cachedText.clear();
    return Tarn::eOk;
}

Tarn::ErrorStatus kodbiXlateFieldCodeIds(KoString& code, const KoDbIdMapping& idMap)
{
    std::u16string text = code.kwszPtr();
    std::int32_t begin = 0;
    std::int32_t end = 0;
    for (std::int32_t at = 0; kodbFindField(text.c_str(), at, begin, end);) {
        const std::size_t b = static_cast<std::size_t>(begin);
        const std::size_t length = static_cast<std::size_t>(end - begin + 1);
        // A field that is no object reference is searched inside too: the references of a field's code stand
        // nested in it, as in "%<\Object Object(%<\_ObjId 1>%).Name>%".
        at = begin + 2;
        KoFdParsedFieldCode parsed;
        if (!kodbParseFieldCode(text.substr(b, length).c_str(), parsed) || parsed.referenceKind != KoFdImp::kObjectId)
            continue;
        at = end + 1;
        // The number is matched against the keys of the mapping, never taken for an id itself.
        KoDbObjectId mapped;
        KoDbIdMappingIter it(idMap);
        for (it.start(); !it.done(); it.next()) {
            KoDbIdPair pair;
            if (!it.getMap(pair))
                return Tarn::eOutOfRange;
            if (static_cast<std::int64_t>(pair.key().asValue()) == parsed.referenceValue) {
                mapped = pair.value();
                break;
            }
        }
        if (mapped.isNull())
            continue;
        const std::u16string replacement =
            u"%<\\_ObjId " + decimalText(static_cast<std::int64_t>(mapped.asValue())) + u">%";
        text.replace(b, length, replacement);
        at = begin + static_cast<std::int32_t>(replacement.size());
    }
    code = text.c_str();
    return Tarn::eOk;
}

Tarn::ErrorStatus kodbTranslateFields(KoDbField* field, KoFdTranslateFieldContext& context)
{
    if (!field)
        return Tarn::eInvalidInput;
    const Tarn::ErrorStatus status = translateField(field, context, 0);
    if (context.flags & KoFd::kEvaluateAfterTranslate) {
        KoDbDatabase* database = field->database() ? field->database() : context.database;
        (void)field->evaluate(KoDbField::kDemand, database);
    }
    return status;
}

Tarn::ErrorStatus kodbTranslateFields(KoDbObjectId objectId, KoFdTranslateFieldContext& context)
{
    KoFdFieldEnumerator enumerator(KoFdFieldEnumerator::Options{nullptr, nullptr, context.walkMask, nullptr});
    const Tarn::ErrorStatus status = enumerator.enumerate({objectId});
    if (enumerator.fields().empty())
        return status;
    // The fields are evaluated once all of them are translated, not each on its own.
    const std::int32_t flags = context.flags;
    context.flags &= ~KoFd::kEvaluateAfterTranslate;
    for (KoDbObjectId id : enumerator.fields()) {
        KoDbField* field = nullptr;
        if (kodbOpenKoDbObject(field, id, KoDb::kForWrite) != Tarn::eOk)
            continue;
        (void)translateField(field, context, 0);
        (void)field->close();
    }
    context.flags = flags;
    if (flags & KoFd::kEvaluateAfterTranslate)
        (void)kodbEvaluateFields(objectId, KoDbField::kDemand, nullptr, context.database, KoFd::kEvalRecursive);
    return status;
}

Tarn::ErrorStatus kodbTranslateFields(KoDbDatabase* database, KoFdTranslateFieldContext& context)
{
    if (!database)
        return Tarn::eInvalidInput;
    KoArray<KoDbObjectId> carriers;
    // A list of carriers that could not be had whole would pass over fields that the caller takes as translated.
    if (const Tarn::ErrorStatus listed = database->imp()->getObjectsWithFields(carriers); listed != Tarn::eOk)
        return listed;
    Tarn::ErrorStatus first = Tarn::eOk;
    for (std::int32_t i = 0; i < carriers.length(); ++i) {
        const Tarn::ErrorStatus status = kodbTranslateFields(carriers[i], context);
        if (status != Tarn::eOk && first == Tarn::eOk)
            first = status;
    }
    return first;
}

Tarn::ErrorStatus kodbiRedirectFieldReferences(KoDbObjectId objectId, KoDbObjectId replaced, KoDbObjectId replacement)
{
    KoDbIdMapping map;
    (void)map.assign(KoDbIdPair(replaced, replacement, false, false, true));
    KoFdTranslateFieldContext context;
    context.flags = KoFd::kTranslateObjectIds | KoFd::kTranslateByEvaluator;
    context.database = objectId.database();
    context.idMapping = &map;
    return kodbTranslateFields(objectId, context);
}
