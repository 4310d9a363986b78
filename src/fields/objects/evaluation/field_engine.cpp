#include "fields/objects/field_engine_imp.h"
#include "foundation/basics/held_exception.h"

#include <kodb/database/resbuf/eval_variant.h>
#include <kodb/fields/objects/field.h>
#include <kodb/fields/objects/field_engine.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/modules/rx_dynamic_linker.h>

#include <algorithm>
#include <span>
#include <string>

KORX_CONS_DEFINE_MEMBERS(KoFdFieldEngine, KoRxObject)
KORX_CONS_DEFINE_MEMBERS(KoFdFieldEvaluatorLoader, KoRxObject)
KORX_CONS_DEFINE_MEMBERS(KoFdFieldEvaluator, KoRxObject)
KORX_CONS_DEFINE_MEMBERS(KoFdFieldEvaluator2, KoFdFieldEvaluator)
KORX_CONS_DEFINE_MEMBERS(KoFdFieldResult, KoRxObject)
KORX_CONS_DEFINE_MEMBERS(KoFdFieldReactor, KoRxObject)
KORX_CONS_DEFINE_MEMBERS(KoFdFieldValue, KoValue)

namespace {

template <class T>
Tarn::ErrorStatus addOnce(std::vector<T*>& list, T* item)
{
    if (!item)
        return Tarn::eInvalidInput;
    if (std::find(list.begin(), list.end(), item) == list.end())
        list.push_back(item);
    return Tarn::eOk;
}

template <class T>
Tarn::ErrorStatus removeFrom(std::vector<T*>& list, T* item)
{
    if (!item)
        return Tarn::eInvalidInput;
    const auto it = std::find(list.begin(), list.end(), item);
    if (it == list.end())
        return Tarn::eKeyNotFound;
    list.erase(it);
    return Tarn::eOk;
}

/// Whether the host allows loading evaluator modules on demand: its variable "krxalctl" holds a text. Asked the
/// first time a module must be loaded and kept for the life of the process.
bool demandLoadingAllowed()
{
    static const bool allowed = [] {
        KoDbHostApplicationServices* host = kodbHostApplicationServices();
        const auto* text = host ? static_cast<const char16_t*>(host->tarnInternalGetvar(u"krxalctl")) : nullptr;
        return text && *text;
    }();
    return allowed;
}

/// The file name and extension of a module path, under which the linker knows a loaded module.
std::u16string moduleFileName(const std::u16string& path)
{
    const std::size_t slash = path.find_last_of(u"/\\");
    return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Lookups and demand loading.

void KoFdImpFieldEngine::readModuleList()
{
    if (moduleListRead)
        return;
    moduleListRead = true;
    (void)korxReadRegisteredSpecialModules(u"FIELDEVALUATORS", modules, false);
}

KoFdFieldEvaluator* KoFdImpFieldEngine::askLoaders(std::size_t first, const char16_t* evaluatorId, KoDbField* field,
                                                   const char16_t** foundId)
{
    for (std::size_t i = first; i < loaders.size(); ++i) {
        KoFdFieldEvaluator* evaluator = nullptr;
        if (foundId) {
            const char16_t* id = nullptr;
            evaluator = loaders[i]->findEvaluator(field, id);
            if (evaluator)
                *foundId = id;
        } else {
            evaluator = loaders[i]->getEvaluator(evaluatorId);
        }
        if (evaluator)
            return evaluator;
    }
    return nullptr;
}

bool KoFdImpFieldEngine::loadModule(KODB_SPECIAL_MODULE_INFO& record)
{
    const std::u16string file = moduleFileName(record.loaderPath);
    if (korxAppIsLoaded(file.c_str())) {
        record.loaded = true;
        return true;
    }
    if (!demandLoadingAllowed())
        return false;
    const std::vector<KoFdFieldReactor*> before = reactors;
    if (!korxLoadModule(record.loaderPath.c_str(), true, true))
        return false;
    // A reactor that the module registered in the middle of a database-wide evaluation hears its begin now, so
    // that it sees begin and end paired like the others.
    if (evaluating) {
        const std::vector<KoFdFieldReactor*> now = reactors;
        for (KoFdFieldReactor* reactor : now)
            if (std::find(before.begin(), before.end(), reactor) == before.end())
                (void)reactor->beginEvaluateFields(evaluationContext, evaluationDatabase);
    }
    record.loaded = true;
    return true;
}

KoFdFieldEvaluator* KoFdImpFieldEngine::lookup(const char16_t* evaluatorId, KoDbField* field, const char16_t** foundId)
{
    if (foundId)
        *foundId = nullptr;
    if (KoFdFieldEvaluator* evaluator = askLoaders(0, evaluatorId, field, foundId))
        return evaluator;
    readModuleList();
    std::vector<KODB_SPECIAL_MODULE_INFO*> registry;
    for (KODB_SPECIAL_MODULE_INFO& record : modules)
        registry.push_back(&record);
    auto tryRecord = [&](KODB_SPECIAL_MODULE_INFO* record) -> KoFdFieldEvaluator* {
        const std::size_t known = loaders.size();
        if (!record || !loadModule(*record) || loaders.size() <= known)
            return nullptr;
        return askLoaders(known, evaluatorId, field, foundId);
    };
    if (!foundId)
        return tryRecord(findFieldEvaluatorModule(registry, evaluatorId, 0));
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(registry.size()); ++i)
        if (KoFdFieldEvaluator* evaluator = tryRecord(findFieldEvaluatorModule(registry, nullptr, i)))
            return evaluator;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// The engine.

KoFdFieldEngine::KoFdFieldEngine() : mImp(new KoFdImpFieldEngine(this)) {}

KoFdFieldEngine::~KoFdFieldEngine()
{
    delete mImp;
}

Tarn::ErrorStatus KoFdFieldEngine::registerEvaluatorLoader(KoFdFieldEvaluatorLoader* loader)
{
    return addOnce(mImp->loaders, loader);
}

Tarn::ErrorStatus KoFdFieldEngine::unregisterEvaluatorLoader(KoFdFieldEvaluatorLoader* loader)
{
    return removeFrom(mImp->loaders, loader);
}

std::int32_t KoFdFieldEngine::evaluatorLoaderCount() const
{
    return static_cast<std::int32_t>(mImp->loaders.size());
}

KoFdFieldEvaluatorLoader* KoFdFieldEngine::getEvaluatorLoader(std::int32_t index)
{
    return index >= 0 && index < evaluatorLoaderCount() ? mImp->loaders[static_cast<std::size_t>(index)] : nullptr;
}

KoFdFieldEvaluator* KoFdFieldEngine::getEvaluator(const char16_t* evaluatorId)
{
    return evaluatorId ? mImp->lookup(evaluatorId, nullptr, nullptr) : nullptr;
}

KoFdFieldEvaluator* KoFdFieldEngine::findEvaluator(KoDbField* field, const char16_t*& evaluatorId)
{
    return field ? mImp->lookup(nullptr, field, &evaluatorId) : nullptr;
}

std::int32_t KoFdFieldEngine::evaluationOption() const
{
    return mImp->evaluationOption;
}

void KoFdFieldEngine::setEvaluationOption(std::int32_t option)
{
    mImp->evaluationOption = option;
}

bool KoFdFieldEngine::isEvaluating(std::int32_t* context, KoDbDatabase** database) const
{
    if (context)
        *context = mImp->evaluationContext;
    if (database)
        *database = mImp->evaluationDatabase;
    return mImp->evaluating;
}

// ---------------------------------------------------------------------------------------------------------------
// The steps of a field.

namespace {

KoFdFieldEvaluator* evaluatorOf(KoFdFieldEngine& engine, KoDbField* field)
{
    const char16_t* id = field ? field->evaluatorId() : nullptr;
    return id && *id ? engine.getEvaluator(id) : nullptr;
}

bool hasEvaluatorId(KoDbField* field)
{
    return field && field->evaluatorId() && *field->evaluatorId();
}

} // namespace

Tarn::ErrorStatus KoFdFieldEngine::initializeField(KoDbField* field)
{
    if (!hasEvaluatorId(field))
        return Tarn::eInvalidInput;
    KoFdFieldEvaluator* evaluator = evaluatorOf(*this, field);
    return evaluator ? evaluator->initialize(field) : Tarn::eInvalidInput;
}

Tarn::ErrorStatus KoFdFieldEngine::compileField(KoDbField* field, KoDbDatabase* database, KoFdFieldResult* result)
{
    if (!hasEvaluatorId(field))
        return Tarn::eInvalidInput;
    KoFdFieldEvaluator* evaluator = evaluatorOf(*this, field);
    if (!evaluator) {
        if (result)
            (void)result->setEvaluationStatus(KoDbField::kEvaluatorNotFound, 0, nullptr);
        return Tarn::eInvalidInput;
    }
    // An evaluator that throws has compiled nothing; its exception goes on once the evaluation it serves is done.
    Tarn::ErrorStatus status = Tarn::eInvalidInput;
    kodb::callHost([&] { status = evaluator->compile(field, database ? database : field->database(), result); });
    return status;
}

Tarn::ErrorStatus KoFdFieldEngine::evaluateField(KoDbField* field, std::int32_t context, KoDbDatabase* database,
                                                 KoFdFieldResult* result)
{
    if (!hasEvaluatorId(field))
        return Tarn::eInvalidInput;
    if (!field->mayEvaluate(context))
        return Tarn::eInvalidContext;
    KoFdFieldEvaluator* evaluator = evaluatorOf(*this, field);
    if (!evaluator) {
        if (result)
            (void)result->setEvaluationStatus(KoDbField::kEvaluatorNotFound, 0, nullptr);
        return Tarn::eInvalidInput;
    }
    // What the evaluator answers is its own business: it reports through the result. One that throws has evaluated
    // nothing: the field keeps its value, and the exception goes on once the evaluation it serves is done.
    bool answered = false;
    kodb::callHost([&] {
        (void)evaluator->evaluate(field, context, database ? database : field->database(), result);
        answered = true;
    });
    return answered ? Tarn::eOk : Tarn::eInvalidInput;
}

Tarn::ErrorStatus KoFdFieldEngine::formatField(KoDbField* field, char16_t*& text)
{
    if (!hasEvaluatorId(field))
        return Tarn::eInvalidInput;
    KoFdFieldEvaluator* evaluator = evaluatorOf(*this, field);
    if (!evaluator)
        return Tarn::eInvalidInput;
    // An evaluator that throws has formatted nothing: the field's value is shown as the library formats it.
    Tarn::ErrorStatus status = Tarn::eInvalidInput;
    kodb::callHost([&] { status = evaluator->format(field, text); });
    return status;
}

Tarn::ErrorStatus KoFdFieldEngine::translateField(KoDbField* field, void* context, KoDbDatabase* database)
{
    if (!hasEvaluatorId(field))
        return Tarn::eInvalidInput;
    auto* evaluator = KoFdFieldEvaluator2::cast(evaluatorOf(*this, field));
    return evaluator ? evaluator->translate(field, context, database) : Tarn::eInvalidInput;
}

Tarn::ErrorStatus KoFdFieldEngine::fieldDependents(KoDbField* field, KoDbDatabase* database,
                                                   KoArray<KoDbObjectId>* references)
{
    if (!hasEvaluatorId(field) || !references)
        return Tarn::eInvalidInput;
    auto* evaluator = KoFdFieldEvaluator2::cast(evaluatorOf(*this, field));
    return evaluator ? evaluator->getDependents(field, 0, database, *references) : Tarn::eInvalidInput;
}

namespace {

// Thread rule: made on first use and deleted at shut-down; the engine, its evaluators and the shared expression
// evaluator are unlocked, so fields are evaluated on one thread at a time (the guide says so).
KoFdFieldEngine* gFieldEngine = nullptr;

} // namespace

void kodb::fields::createFieldEngine()
{
    if (!gFieldEngine)
        gFieldEngine = new KoFdFieldEngine;
}

void kodb::fields::destroyFieldEngine()
{
    delete gFieldEngine;
    gFieldEngine = nullptr;
}

KoFdFieldEngine* kodbGetFieldEngine()
{
    // Asked before the library finished loading, or after it unloaded, the engine is made at once.
    kodb::fields::createFieldEngine();
    return gFieldEngine;
}

Tarn::ErrorStatus kodbAddFieldReactor(KoFdFieldReactor* reactor)
{
    return addOnce(kodbGetFieldEngine()->imp()->reactors, reactor);
}

Tarn::ErrorStatus kodbRemoveFieldReactor(KoFdFieldReactor* reactor)
{
    return removeFrom(kodbGetFieldEngine()->imp()->reactors, reactor);
}

Tarn::ErrorStatus kodbBeginEvaluateFields(std::int32_t context, KoDbDatabase* database)
{
    KoFdImpFieldEngine* engine = kodbGetFieldEngine()->imp();
    const std::vector<KoFdFieldReactor*> reactors = engine->reactors;
    for (KoFdFieldReactor* reactor : reactors)
        (void)reactor->beginEvaluateFields(context, database);
    engine->evaluating = true;
    engine->evaluationContext = context;
    engine->evaluationDatabase = database;
    return Tarn::eOk;
}

Tarn::ErrorStatus kodbEndEvaluateFields(std::int32_t context, KoDbDatabase* database)
{
    KoFdImpFieldEngine* engine = kodbGetFieldEngine()->imp();
    const std::vector<KoFdFieldReactor*> reactors = engine->reactors;
    for (KoFdFieldReactor* reactor : reactors)
        (void)reactor->endEvaluateFields(context, database);
    engine->evaluating = false;
    engine->evaluationContext = 0;
    engine->evaluationDatabase = nullptr;
    return Tarn::eOk;
}

// ---------------------------------------------------------------------------------------------------------------
// The interfaces around the engine, with their defaults.

KoFdFieldEvaluatorLoader::KoFdFieldEvaluatorLoader() = default;
KoFdFieldEvaluatorLoader::~KoFdFieldEvaluatorLoader() = default;

KoFdFieldEvaluator* KoFdFieldEvaluatorLoader::getEvaluator(const char16_t* /*evaluatorId*/)
{
    return nullptr;
}

KoFdFieldEvaluator* KoFdFieldEvaluatorLoader::findEvaluator(KoDbField* /*field*/, const char16_t*& evaluatorId)
{
    evaluatorId = nullptr;
    return nullptr;
}

KoFdFieldEvaluator::KoFdFieldEvaluator() = default;
KoFdFieldEvaluator::~KoFdFieldEvaluator() = default;

const char16_t* KoFdFieldEvaluator::evaluatorId(KoDbField* /*field*/)
{
    return nullptr;
}

const char16_t* KoFdFieldEvaluator::evaluatorId()
{
    return nullptr;
}

Tarn::ErrorStatus KoFdFieldEvaluator::initialize(KoDbField* /*field*/)
{
    return Tarn::eOk;
}

Tarn::ErrorStatus KoFdFieldEvaluator::compile(KoDbField* /*field*/, KoDbDatabase* /*database*/,
                                              KoFdFieldResult* /*result*/)
{
    return Tarn::eOk;
}

Tarn::ErrorStatus KoFdFieldEvaluator::evaluate(KoDbField* /*field*/, std::int32_t /*context*/,
                                               KoDbDatabase* /*database*/, KoFdFieldResult* /*result*/)
{
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoFdFieldEvaluator::format(KoDbField* /*field*/, char16_t*& /*text*/)
{
    return Tarn::eNotImplementedYet;
}

KoFdFieldEvaluator2::KoFdFieldEvaluator2() = default;
KoFdFieldEvaluator2::~KoFdFieldEvaluator2() = default;

Tarn::ErrorStatus KoFdFieldEvaluator2::translate(KoDbField* /*field*/, void* /*context*/, KoDbDatabase* /*database*/)
{
    return Tarn::eOk;
}

Tarn::ErrorStatus KoFdFieldEvaluator2::getDependents(KoDbField* /*field*/, std::int32_t /*context*/,
                                                     KoDbDatabase* /*database*/, KoArray<KoDbObjectId>& /*references*/)
{
    return Tarn::eNotImplementedYet;
}

KoFdFieldResult::KoFdFieldResult() = default;
KoFdFieldResult::~KoFdFieldResult() = default;

Tarn::ErrorStatus KoFdFieldResult::setFieldValue(const KoValue* /*value*/)
{
    return Tarn::eNotApplicable;
}

Tarn::ErrorStatus KoFdFieldResult::setEvaluationStatus(std::int32_t /*status*/, std::int32_t /*errorCode*/,
                                                       const char16_t* /*message*/)
{
    return Tarn::eNotApplicable;
}

KoFdFieldReactor::KoFdFieldReactor() = default;
KoFdFieldReactor::~KoFdFieldReactor() = default;

Tarn::ErrorStatus KoFdFieldReactor::beginEvaluateFields(std::int32_t /*context*/, KoDbDatabase* /*database*/)
{
    return Tarn::eNotApplicable;
}

Tarn::ErrorStatus KoFdFieldReactor::endEvaluateFields(std::int32_t /*context*/, KoDbDatabase* /*database*/)
{
    return Tarn::eNotApplicable;
}

// ---------------------------------------------------------------------------------------------------------------
// Field values: the KoValue of the same arguments.

KoFdFieldValue::KoFdFieldValue() = default;
KoFdFieldValue::KoFdFieldValue(KoValue::DataType type) : KoValue(type) {}
KoFdFieldValue::KoFdFieldValue(const void* data, std::uint32_t count) : KoValue(data, count) {}
KoFdFieldValue::KoFdFieldValue(const KoDbObjectId& id) : KoValue(id) {}
KoFdFieldValue::KoFdFieldValue(double x, double y, double z) : KoValue(x, y, z) {}
KoFdFieldValue::KoFdFieldValue(double x, double y) : KoValue(x, y) {}
KoFdFieldValue::KoFdFieldValue(const kodb::platform::SystemTime& time) : KoValue(time) {}
KoFdFieldValue::KoFdFieldValue(double value) : KoValue(value) {}
KoFdFieldValue::KoFdFieldValue(std::int32_t value) : KoValue(value) {}
KoFdFieldValue::KoFdFieldValue(const KoFdFieldValue& other) : KoValue(other) {}
KoFdFieldValue::KoFdFieldValue(const kodb::platform::Variant& variant) : KoValue(variant) {}
KoFdFieldValue::KoFdFieldValue(const KoDbEvalVariant& value) : KoValue(value) {}
KoFdFieldValue::KoFdFieldValue(const resbuf& item) : KoValue(item) {}
KoFdFieldValue::KoFdFieldValue(const KoGePoint3d& point) : KoValue(point) {}
KoFdFieldValue::KoFdFieldValue(const KoGePoint2d& point) : KoValue(point) {}
KoFdFieldValue::KoFdFieldValue(const char16_t* text) : KoValue(text) {}
KoFdFieldValue::KoFdFieldValue(std::int64_t timeValue) : KoValue(timeValue) {}
KoFdFieldValue::~KoFdFieldValue() = default;

KoFdFieldValue& KoFdFieldValue::operator=(const KoFdFieldValue& other)
{
    KoValue::operator=(other);
    return *this;
}
