#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>
#include <kodb/runtime/classes/rx_object.h>

#include <cstdint>
#include <vector>

class KoDbDatabase;
class KoDbObject;
class KoDbStub;
class KoDbImpCompositionManager;
class KoDbImpRecompositionSet;
class KoDbImpDecompositionManager;

/// The ids of the objects that a reader of a decomposed drawing must recompose.
class KODB_API KoDbRecompositionSet
{
public:
    KoDbRecompositionSet();
    virtual ~KoDbRecompositionSet();
    KoDbRecompositionSet(const KoDbRecompositionSet&) = delete;
    KoDbRecompositionSet& operator=(const KoDbRecompositionSet&) = delete;

    virtual bool has(const KoDbObjectId& id) const;
    /// Appends, also an id the set holds already; eOk.
    virtual Tarn::ErrorStatus add(const KoDbObjectId& id);
    /// Removes the first equal id, if any; eOk.
    virtual Tarn::ErrorStatus remove(const KoDbObjectId& id);

    KoDbImpRecompositionSet* imp() const { return mImp; }

private:
    KoDbImpRecompositionSet* mImp;
};

/// Feature code that rewrites objects into a plainer form before a drawing is written and back after it is read.
/// Decomposition calls reactors in the order they registered, recomposition in the reverse order.
class KODB_API KoDbCompositionReactor : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoDbCompositionReactor);

    virtual Tarn::ErrorStatus beginDecompose(KoDbDatabase* database, KoDbRecompositionSet& set,
                                             KoArray<KoDbObjectId>& pendingRefresh);
    virtual Tarn::ErrorStatus endDecompose(KoDbDatabase* database, KoDbRecompositionSet& set,
                                           KoArray<KoDbObjectId>& pendingRefresh);
    virtual Tarn::ErrorStatus decomposeObject(KoDbDatabase* database, KoDbObject* object, KoDbRecompositionSet& set,
                                              KoArray<KoDbObjectId>& pendingRefresh);
    virtual Tarn::ErrorStatus beginRecompose(KoDbDatabase* database, KoDbRecompositionSet& set);
    virtual Tarn::ErrorStatus endRecompose(KoDbDatabase* database, KoDbRecompositionSet& set);
    virtual Tarn::ErrorStatus recomposeObject(KoDbDatabase* database, KoDbObject* object, KoDbRecompositionSet& set);
};

/// Drives decomposition and recomposition. It owns no rewriting rule: it walks the objects, hands each to every
/// registered reactor, and keeps the set of objects to recompose in the drawing under "KODB_RECOMPOSE_DATA".
class KODB_API KoDbCompositionManager : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoDbCompositionManager);

public:
    KoDbCompositionManager();
    ~KoDbCompositionManager() override;
    KoDbCompositionManager(const KoDbCompositionManager&) = delete;
    KoDbCompositionManager& operator=(const KoDbCompositionManager&) = delete;

    /// Rewrites the resident objects for writing (the writer runs it inside a transaction that it aborts after
    /// writing). The first failing begin or end of a reactor is answered; the record of the objects to recompose
    /// is then not written.
    virtual Tarn::ErrorStatus decompose(KoDbDatabase* database);
    /// Queues the graphics of the objects that a reactor named for regeneration; eOk.
    virtual Tarn::ErrorStatus refreshDecomposedGraphics();
    virtual std::int32_t graphicsPendingRefresh() const;
    virtual void clearGraphicsPendingRefresh();
    /// Recomposes the objects that a decomposed drawing recorded; the first failing reactor is answered.
    virtual Tarn::ErrorStatus recompose(KoDbDatabase* database);
    /// eInvalidInput for null, eAlreadyActive for a reactor registered already.
    virtual Tarn::ErrorStatus registerReactor(KoDbCompositionReactor* reactor);
    /// eInvalidInput for null, eAlreadyInactive for a reactor not registered.
    virtual Tarn::ErrorStatus unregisterReactor(KoDbCompositionReactor* reactor);

    KoDbImpCompositionManager* imp() const { return mImp; }

private:
    KoDbImpCompositionManager* mImp;
};

/// The composition manager of the process.
KODB_API KoDbCompositionManager* kodbCompositionManager();

/// A handler of the preparation of a drawing for an older format: begin is told the target version and the
/// output (a binary target or an exchange filer, either may be null), end is told when the preparation ends.
class KODB_API KoDbDecompositionReactor
{
public:
    virtual ~KoDbDecompositionReactor();
    virtual void beginDecomposition(KoDbDatabase* database, std::int32_t version, void* binaryTarget,
                                    void* exchangeFiler);
    virtual void decompositionStep(KoDbDatabase* database);
    virtual void endDecomposition();
};

/// The handlers of the preparation for older formats, in the order they were added.
class KODB_API KoDbDecompositionManager
{
public:
    KoDbDecompositionManager();
    virtual ~KoDbDecompositionManager();
    KoDbDecompositionManager(const KoDbDecompositionManager&) = delete;
    KoDbDecompositionManager& operator=(const KoDbDecompositionManager&) = delete;

    /// Appends the handler; its index.
    virtual std::int32_t addReactor(KoDbDecompositionReactor* reactor);
    /// Removes the first entry of the handler; whether there was one.
    virtual bool removeReactor(KoDbDecompositionReactor* reactor);
    /// Tells every handler, in order, that the preparation begins or ends.
    void beginDecomposition(KoDbDatabase* database, std::int32_t version, void* binaryTarget, void* exchangeFiler);
    void endDecomposition();

private:
    KoDbImpDecompositionManager* mImp;
};

KODB_API KoDbDecompositionManager* kodbGetDecompositionManager();

/// The host's say on whether an annotative object may be decomposed.
class KODB_API KoDbAnnoScaleCompositionHandler
{
public:
    virtual ~KoDbAnnoScaleCompositionHandler();
    virtual bool mayDecompose(const KoDbObject* object) = 0;
};

/// Stores the process's handler, replacing the one before; null removes it.
KODB_API void kodbRegisterAnnoScaleCompositionHandler(KoDbAnnoScaleCompositionHandler* handler);
KODB_API KoDbAnnoScaleCompositionHandler* kodbAnnoScaleCompositionHandler();

/// The bracket every writer of a whole drawing puts around its writing: the outermost one decomposes the
/// database inside a transaction that it aborts when it ends, so that the drawing in memory keeps its form. A
/// decomposition that fails is rolled back at once and the drawing is written undecomposed.
class KODB_API KoDbDecompositionBracket
{
public:
    /// With keepHandleWalk, the decomposition keeps its walk of the handle table for takeHandleWalk.
    explicit KoDbDecompositionBracket(KoDbDatabase& database, bool keepHandleWalk = false);
    ~KoDbDecompositionBracket();
    KoDbDecompositionBracket(const KoDbDecompositionBracket&) = delete;
    KoDbDecompositionBracket& operator=(const KoDbDecompositionBracket&) = delete;

    /// Whether this bracket decomposed the drawing (it is the outermost and the decomposition went through).
    bool decomposed() const { return mDecomposed; }
    /// The status of the decomposition; eOk for an inner bracket.
    Tarn::ErrorStatus decomposeStatus() const { return mStatus; }

    /// Every stub of the drawing's handle table in handle order, as the decomposition walked it, with the table's
    /// count of additions then (KoDbHandleTable::additions): while the count stands, the list is the table's.
    /// Empty when the decomposition did not walk the table, and after the first call.
    std::vector<KoDbStub*> takeHandleWalk(std::uint64_t& additions);

private:
    KoDbDatabase& mDatabase;
    bool mOwner = false;
    bool mTransaction = false;
    bool mDecomposed = false;
    Tarn::ErrorStatus mStatus = Tarn::eOk;
    std::vector<KoDbStub*> mHandleWalk;
    std::uint64_t mWalkAdditions = 0;
};
