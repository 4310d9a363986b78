#pragma once

#include <kodb/foundation/basics/array.h>
#include <kodb/parametric/assoc/assoc_action.h>
#include <kodb/platform/export.h>
#include <kodb/runtime/classes/rx_class.h>

class KoDbArc;
class KoDbDatabase;
class KoGePoint3d;
class KoDbImpAssocNetwork;
class KoString;

/// An associative action that owns or refers to other actions, keeps those of them that wait for evaluation, and
/// evaluates them in the order of their priorities. A drawing's top-level network lies in the named-objects
/// dictionary, others in the extension dictionary of any object; networks nest.
class KODB_API KoDbAssocNetwork : public KoDbAssocAction
{
    KORX_DECLARE_MEMBERS(KoDbAssocNetwork);

public:
    /// Registers the class as rxInit() does, with the callback that names its application in proxy data.
    static void rxInit(KoRxAppNameCallback callback);
    explicit KoDbAssocNetwork(KoDbAssocCreateImpObject createImpObject = kKoDbAssocCreateImpObject);
    ~KoDbAssocNetwork() override;

    /// The actions, in the order they were added.
    const KoArray<KoDbObjectId>& getActions() const;
    /// The actions whose status asks for evaluation, in the order they came to ask.
    const KoArray<KoDbObjectId>& getActionsToEvaluate() const;
    /// Adds an action (once; eOk when it is there already), owned or only referred to, gives it the next action
    /// index and marks the network changed. eInvalidInput for a null id or an action of another network.
    Tarn::ErrorStatus addAction(KoDbObjectId actionId, bool alsoSetAsDatabaseOwner);
    /// Takes an action out, clears its owning network and erases it if asked. eKeyNotFound when it was not
    /// listed (it is still cleared and erased as asked).
    Tarn::ErrorStatus removeAction(KoDbObjectId actionId, bool alsoEraseIt);
    /// addAction for each; the last failure, or eOk.
    Tarn::ErrorStatus addActions(const KoArray<KoDbObjectId>& actionIds, bool alsoSetAsDatabaseOwner);
    Tarn::ErrorStatus removeAllActions(bool alsoEraseThem);
    /// Told by an action of the network that its status changed: queues or unqueues it and raises the network's
    /// own status, which climbs to the top-level network.
    Tarn::ErrorStatus ownedActionStatusChanged(KoDbAssocAction* ownedAction, KoDbAssocStatus previousStatus);

    /// The network kept in an object's extension dictionary: under `dictionaryKey` ("TARN_ASSOCNETWORK" when
    /// empty) a dictionary whose entry "TARN_ASSOCNETWORK" is the network. Made when asked; null on any failure.
    static KoDbObjectId getInstanceFromObject(KoDbObjectId ownerId, bool createIfDoesNotExist,
                                              const KoString& dictionaryKey);
    /// The same in the database's named-objects dictionary.
    static KoDbObjectId getInstanceFromDatabase(KoDbDatabase* database, bool createIfDoesNotExist,
                                                const KoString& dictionaryKey);
    /// The common body of both: the two-level lookup in a dictionary.
    static KoDbObjectId getInstanceFromDictionary(KoDbObjectId dictionaryId, bool createIfDoesNotExist,
                                                  const KoString& dictionaryKey);

protected:
    explicit KoDbAssocNetwork(KoDbImpAssocNetwork* imp);
};

/// Walks the actions of a network: moveNext, then current.
class KODB_API KoDbAssocNetworkIterator
{
public:
    explicit KoDbAssocNetworkIterator(const KoDbAssocNetwork* network) : mNetwork(network) {}

    /// Steps on; false past the last action or without a network.
    bool moveNext();
    /// The action at the position; null outside the list.
    KoDbObjectId current() const;
    void reset() { mIndex = -1; }

private:
    const KoDbAssocNetwork* mNetwork;
    int mIndex = -1;
};

/// The host's services for networks; the library keeps only the pointer that the host sets and asks it what the
/// grips of curves offer.
class KODB_API KoDbAssocNetworkUtilities
{
public:
    virtual ~KoDbAssocNetworkUtilities();

    /// Whether vertex 0 (start) or 1 (end) of a curve is held in place, and where; false by default.
    virtual bool isVertexConstrained(KoDbObjectId curveId, int vertexIndex, KoGePoint3d& point);
    /// Whether the arc is driven (it then offers only its middle arrow grip); setting `noGrips` asks that it offers
    /// none. False by default, `noGrips` left clear.
    virtual bool isArcConstrained(const KoDbArc* arc, bool& noGrips);

    /// Not owned; null removes it.
    static void setAssocNetworkUtilities(KoDbAssocNetworkUtilities* utilities);
    static KoDbAssocNetworkUtilities* getAssocNetworkUtilities();
};
