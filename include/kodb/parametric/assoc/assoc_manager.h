#pragma once

#include <kodb/database/objects/object.h>
#include <kodb/platform/export.h>
#include <kodb/runtime/classes/rx_class.h>

class KoDbAssocAction;
class KoDbAssocEvaluationCallback;
class KoDbDatabase;
class KoString;

/// Decides whether an action may be evaluated. The host supplies one; without it nothing evaluates.
class KODB_API KoDbAssocEvaluationAllower
{
public:
    KoDbAssocEvaluationAllower() = default;
    KoDbAssocEvaluationAllower(const KoDbAssocEvaluationAllower&) = default;
    KoDbAssocEvaluationAllower& operator=(const KoDbAssocEvaluationAllower&) = default;
    virtual ~KoDbAssocEvaluationAllower();

    virtual bool isActionEvaluationAllowed(const KoDbAssocAction* action) const = 0;
};

/// The database object through which a caller finds the associative framework of a drawing and asks for an
/// evaluation. It lies in a dictionary of the named-objects dictionary under "TARN_ASSOCMANAGER".
class KODB_API KoDbAssocManager : public KoDbObject
{
    KORX_DECLARE_MEMBERS(KoDbAssocManager);

public:
    /// Registers the class as rxInit() does, with the callback that names its application in proxy data.
    static void rxInit(KoRxAppNameCallback callback);
    KoDbAssocManager();
    ~KoDbAssocManager() override;

    /// The manager of a database, made when asked; the outer key is "TARN_ASSOCMANAGER" when empty. Null on
    /// any failure, leaving nothing half made.
    static KoDbObjectId getInstanceFromDatabase(KoDbDatabase* database, bool createIfDoesNotExist,
                                                const KoString& dictionaryKey);
    /// Evaluates the action or network of the id, or of the manager's network id when the id is null. Nothing
    /// without a callback.
    void evaluate(KoDbAssocEvaluationCallback* callback, KoDbObjectId actionId);
    /// The network that evaluate takes for a null id.
    KoDbObjectId networkId() const;

    /// Attaches the protocol extensions of the framework to the entity classes and to variables, once per
    /// process. Always eOk.
    static Tarn::ErrorStatus initialize();
    /// Not owned; null removes it.
    static void setEvaluationAllower(KoDbAssocEvaluationAllower* allower);
    /// The allower's answer; false while none is set.
    static bool isActionEvaluationAllowed(const KoDbAssocAction* action);

    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
};

/// Keeps, for each database that has associative networks, the document-lock reactor that evaluates its
/// top-level network at command boundaries.
class KODB_API KoDbAssocDatabaseReactorManager
{
public:
    /// One reactor per database; nothing for a null database or one that has its reactor.
    static void addReactor(KoDbDatabase* database);
    static void removeReactor(const KoDbDatabase* database);
    /// Whether the database has its reactor.
    static bool hasReactor(const KoDbDatabase* database);
    /// The one-shot reactor that installs a database's reactor when a file read that held a network completes.
    static void addRxEventReactor();
    static void removeRxEventReactor();
    /// Whether evaluation callbacks print their trace through the console output.
    static bool isPrintingEvaluationMessages();
    static void setPrintEvaluationMessages(bool print);
};
