#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/fields/values/value.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>
#include <kodb/runtime/classes/rx_object.h>

#include <cstdint>

class KoDbDatabase;
class KoDbEvalVariant;
class KoDbField;
class KoFdFieldValue;
class KoFdImpFieldEngine;
class KoGePoint2d;
class KoGePoint3d;

/// The value that an evaluator computes for a field: a KoValue under the engine's name. Every constructor builds
/// the value of the same arguments.
class KODB_API KoFdFieldValue : public KoValue
{
    KORX_DECLARE_MEMBERS(KoFdFieldValue);

public:
    KoFdFieldValue();
    explicit KoFdFieldValue(KoValue::DataType type);
    KoFdFieldValue(const void* data, std::uint32_t count);
    explicit KoFdFieldValue(const KoDbObjectId& id);
    KoFdFieldValue(double x, double y, double z);
    KoFdFieldValue(double x, double y);
    explicit KoFdFieldValue(const kodb::platform::SystemTime& time);
    explicit KoFdFieldValue(double value);
    explicit KoFdFieldValue(std::int32_t value);
    KoFdFieldValue(const KoFdFieldValue& other);
    explicit KoFdFieldValue(const kodb::platform::Variant& variant);
    explicit KoFdFieldValue(const KoDbEvalVariant& value);
    explicit KoFdFieldValue(const resbuf& item);
    explicit KoFdFieldValue(const KoGePoint3d& point);
    explicit KoFdFieldValue(const KoGePoint2d& point);
    explicit KoFdFieldValue(const char16_t* text);
    explicit KoFdFieldValue(std::int64_t timeValue);
    ~KoFdFieldValue() override;
    KoFdFieldValue& operator=(const KoFdFieldValue& other);
};

/// Through this an evaluator hands back what it computed. The engine's own result is bound to one field and
/// hands both to it; this base answers eNotApplicable.
class KODB_API KoFdFieldResult : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoFdFieldResult);

public:
    KoFdFieldResult();
    ~KoFdFieldResult() override;
    /// The new value of the field; null empties it.
    virtual Tarn::ErrorStatus setFieldValue(const KoValue* value);
    /// The outcome of the evaluation (KoDbField::EvalStatus), an error code of the evaluator and a message.
    virtual Tarn::ErrorStatus setEvaluationStatus(std::int32_t status, std::int32_t errorCode = 0,
                                                  const char16_t* message = nullptr);
};

/// Computes the fields of one or more evaluator ids. Evaluators live in extension modules; the library brings
/// none. Each operation has a default that does nothing.
class KODB_API KoFdFieldEvaluator : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoFdFieldEvaluator);

public:
    KoFdFieldEvaluator();
    ~KoFdFieldEvaluator() override;
    /// The id under which this evaluator handles the field; null by default.
    virtual const char16_t* evaluatorId(KoDbField* field);
    /// The evaluator's own id; null by default.
    virtual const char16_t* evaluatorId();
    /// eOk by default.
    virtual Tarn::ErrorStatus initialize(KoDbField* field);
    /// eOk by default.
    virtual Tarn::ErrorStatus compile(KoDbField* field, KoDbDatabase* database, KoFdFieldResult* result);
    /// Computes the field's value and hands it to `result`; eNotImplementedYet by default.
    virtual Tarn::ErrorStatus evaluate(KoDbField* field, std::int32_t context, KoDbDatabase* database,
                                       KoFdFieldResult* result);
    /// The field's value as text, in a new buffer that the caller frees with koutDelBuffer; eNotImplementedYet by
    /// default, and the field then formats its value itself.
    virtual Tarn::ErrorStatus format(KoDbField* field, char16_t*& text);
};

/// An evaluator that also translates a field's references for a copy and names the objects it depends on.
class KODB_API KoFdFieldEvaluator2 : public KoFdFieldEvaluator
{
    KORX_DECLARE_MEMBERS(KoFdFieldEvaluator2);

public:
    KoFdFieldEvaluator2();
    ~KoFdFieldEvaluator2() override;
    /// eOk by default.
    virtual Tarn::ErrorStatus translate(KoDbField* field, void* context, KoDbDatabase* database);
    /// Appends the ids of the objects that the field's value depends on; eNotImplementedYet by default.
    virtual Tarn::ErrorStatus getDependents(KoDbField* field, std::int32_t context, KoDbDatabase* database,
                                            KoArray<KoDbObjectId>& references);
};

/// Hands out the evaluators of an extension module; the module registers it with the engine while it is loaded
/// and unregisters it before it is unloaded. The engine does not own it.
class KODB_API KoFdFieldEvaluatorLoader : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoFdFieldEvaluatorLoader);

public:
    KoFdFieldEvaluatorLoader();
    ~KoFdFieldEvaluatorLoader() override;
    /// The evaluator of an id, or null (the default).
    virtual KoFdFieldEvaluator* getEvaluator(const char16_t* evaluatorId);
    /// An evaluator that can handle the field and the id it handles it under; by default null and a null id.
    virtual KoFdFieldEvaluator* findEvaluator(KoDbField* field, const char16_t*& evaluatorId);
};

/// Told when a database-wide evaluation of fields begins and ends; registered with kodbAddFieldReactor, not
/// owned. The engine ignores what it answers.
class KODB_API KoFdFieldReactor : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoFdFieldReactor);

public:
    KoFdFieldReactor();
    ~KoFdFieldReactor() override;
    /// The evaluation in the EvalOption context begins or ends in the database; by default nothing happens and
    /// eOk is answered. A reactor that a module loaded during an evaluation registers hears the beginning then.
    virtual Tarn::ErrorStatus beginEvaluateFields(std::int32_t context, KoDbDatabase* database);
    virtual Tarn::ErrorStatus endEvaluateFields(std::int32_t context, KoDbDatabase* database);
};

/// The one field engine of the process (kodbGetFieldEngine). It finds the evaluator of an id by asking the
/// registered loaders in order, and when none answers, by loading the modules that the settings declare under
/// "FIELDEVALUATORS" (only while the host variable "krxalctl" is set), and runs the steps of a field through it.
class KODB_API KoFdFieldEngine : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoFdFieldEngine);

public:
    KoFdFieldEngine();
    ~KoFdFieldEngine() override;

    /// eInvalidInput for null; eOk, once, for a loader registered already.
    virtual Tarn::ErrorStatus registerEvaluatorLoader(KoFdFieldEvaluatorLoader* loader);
    /// eInvalidInput for null; eKeyNotFound for a loader not registered.
    virtual Tarn::ErrorStatus unregisterEvaluatorLoader(KoFdFieldEvaluatorLoader* loader);
    virtual std::int32_t evaluatorLoaderCount() const;
    /// Null for an index out of range.
    virtual KoFdFieldEvaluatorLoader* getEvaluatorLoader(std::int32_t index);
    /// The evaluator of an id, loading the module that declares it when no loader answers; null when none.
    virtual KoFdFieldEvaluator* getEvaluator(const char16_t* evaluatorId);
    /// An evaluator that can handle the field, loading the declared modules in turn when no loader answers; the
    /// id it handles the field under goes to `evaluatorId` (null when none). Null for a null field.
    virtual KoFdFieldEvaluator* findEvaluator(KoDbField* field, const char16_t*& evaluatorId);

    /// The evaluation contexts in which fields are evaluated at all; 63 at first, 0 refuses every database-wide
    /// evaluation.
    std::int32_t evaluationOption() const;
    void setEvaluationOption(std::int32_t option);

    // The steps of a field, each through the evaluator of the field's id: eInvalidInput without id or without
    // evaluator (a compile or evaluate with a result then sets evaluation status 4 on it first).
    Tarn::ErrorStatus initializeField(KoDbField* field);
    /// A null database means the field's own.
    Tarn::ErrorStatus compileField(KoDbField* field, KoDbDatabase* database, KoFdFieldResult* result);
    /// eInvalidContext, asking no evaluator, when the field may not be evaluated in the context; else eOk
    /// whatever the evaluator answered.
    Tarn::ErrorStatus evaluateField(KoDbField* field, std::int32_t context, KoDbDatabase* database,
                                    KoFdFieldResult* result);
    Tarn::ErrorStatus formatField(KoDbField* field, char16_t*& text);
    /// Only through a KoFdFieldEvaluator2; eInvalidInput otherwise.
    Tarn::ErrorStatus translateField(KoDbField* field, void* context, KoDbDatabase* database);
    /// Only through a KoFdFieldEvaluator2 and with a list; eInvalidInput otherwise.
    Tarn::ErrorStatus fieldDependents(KoDbField* field, KoDbDatabase* database, KoArray<KoDbObjectId>* references);

    /// The database-wide evaluation in progress: its context and database, or false.
    bool isEvaluating(std::int32_t* context = nullptr, KoDbDatabase** database = nullptr) const;

    KoFdImpFieldEngine* imp() const { return mImp; }

private:
    KoFdImpFieldEngine* mImp;
};

/// The engine of the process, made when the library is loaded.
KODB_API KoFdFieldEngine* kodbGetFieldEngine();
/// eInvalidInput for null; eOk, once, for a reactor registered already.
KODB_API Tarn::ErrorStatus kodbAddFieldReactor(KoFdFieldReactor* reactor);
/// eInvalidInput for null; eKeyNotFound for one not registered.
KODB_API Tarn::ErrorStatus kodbRemoveFieldReactor(KoFdFieldReactor* reactor);
/// Tells every reactor, in order, that a database-wide evaluation begins, and records it. eOk.
KODB_API Tarn::ErrorStatus kodbBeginEvaluateFields(std::int32_t context, KoDbDatabase* database);
/// Tells every reactor that it ends, and forgets it. eOk.
KODB_API Tarn::ErrorStatus kodbEndEvaluateFields(std::int32_t context, KoDbDatabase* database);
