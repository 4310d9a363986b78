#pragma once

// What the parts of the layer-state manager share: reaching the states, their data chains and the layers they name.

#include <kodb/database/ids/object_id.h>
#include <kodb/database/objects/object.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/symbols/layer_states/layer_state_manager.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class KoDbLayerTable;
class KoDbLayerTableRecord;
class KoDbXrecord;

namespace kodb::layerstates {

struct Closer
{
    void operator()(KoDbObject* object) const
    {
        if (object)
            (void)object->close();
    }
};
template <class T>
using Opened = std::unique_ptr<T, Closer>;

/// Opens an object as a T; a status out tells why not (eNotThatKindOfClass for another class).
template <class T>
Opened<T> openAs(KoDbObjectId id, KoDb::OpenMode mode, Tarn::ErrorStatus* status = nullptr, bool openErased = false)
{
    KoDbObject* object = nullptr;
    const Tarn::ErrorStatus opened =
        id.isNull() ? Tarn::eNullObjectId : kodbOpenKoDbObject(object, id, mode, T::desc(), openErased);
    if (status)
        *status = opened;
    return Opened<T>(opened == Tarn::eOk ? static_cast<T*>(object) : nullptr);
}

/// Opens an object as one of a class that this folder knows by its class object only (eNotThatKindOfClass for
/// another class).
inline Opened<KoDbObject> openAsKind(KoDbObjectId id, const KoRxClass* kind, KoDb::OpenMode mode,
                                     Tarn::ErrorStatus* status = nullptr)
{
    KoDbObject* object = nullptr;
    const Tarn::ErrorStatus opened = id.isNull() ? Tarn::eNullObjectId : kodbOpenKoDbObject(object, id, mode, kind);
    if (status)
        *status = opened;
    return Opened<KoDbObject>(opened == Tarn::eOk ? object : nullptr);
}

/// A chain that frees itself.
struct Chain
{
    resbuf* head = nullptr;

    Chain() = default;
    explicit Chain(resbuf* chain) : head(chain) {}
    Chain(const Chain&) = delete;
    Chain& operator=(const Chain&) = delete;
    Chain(Chain&& other) noexcept : head(other.head) { other.head = nullptr; }
    Chain& operator=(Chain&& other) noexcept
    {
        std::swap(head, other.head);
        return *this;
    }
    ~Chain() { (void)koutRelRb(head); }
    resbuf* release()
    {
        resbuf* chain = head;
        head = nullptr;
        return chain;
    }
};

/// Builds a chain item by item; false once an item could not be made.
class ChainBuilder
{
public:
    bool text(std::int16_t code, const char16_t* value);
    bool int16(std::int16_t code, std::int16_t value);
    bool int32(std::int16_t code, std::int32_t value);
    bool id(std::int16_t code, KoDbObjectId value);
    /// Appends a copy of one item.
    bool copy(const resbuf& item);
    /// Takes a whole chain at the end.
    void append(resbuf* chain);
    /// Puts a chain in front.
    void prepend(resbuf* chain);
    bool ok() const { return mOk; }
    resbuf* head() const { return mChain.head; }
    resbuf* release() { return mChain.release(); }

private:
    resbuf* add(std::int16_t code);
    Chain mChain;
    resbuf* mTail = nullptr;
    bool mOk = true;
};

KoDbObjectId idOf(const resbuf& item);
std::u16string textOf(const resbuf& item);

KoDbObjectId layerTableOf(const KoDbDatabase* database);
KoDbObjectId linetypeTableOf(const KoDbDatabase* database);
/// The database's "Continuous" linetype.
KoDbObjectId continuousLinetypeOf(const KoDbDatabase* database);
/// The name of a symbol table record, erased ones too; false when it cannot be read.
bool recordName(KoDbObjectId id, std::u16string& name);
/// The plot style of a name in the database's plot-style name dictionary. ePlotStyleInColorDependentMode while
/// plot styles are named by colour; the localised "Normal" is looked up under its global name.
Tarn::ErrorStatus plotStyleByName(KoDbDatabase* database, const char16_t* name, KoDbObjectId& id);
/// The name of a plot style's place holder in its dictionary.
Tarn::ErrorStatus plotStyleName(KoDbDatabase* database, KoDbObjectId id, std::u16string& name);

/// The state's record id, or null; the dictionary is not made.
KoDbObjectId findState(KoDbLayerStateManager& manager, const char16_t* name);
/// The data of a state's xrecord; the open's status (eNotThatKindOfClass for an object of another class).
Tarn::ErrorStatus readState(KoDbObjectId stateId, Chain& data);
/// The state of that name, found and read: eKeyNotFound without one, else as readState.
Tarn::ErrorStatus readNamedState(KoDbLayerStateManager& manager, const char16_t* name, KoDbObjectId& stateId,
                                 Chain& data);
/// Replaces the data of a state's xrecord.
Tarn::ErrorStatus writeState(KoDbObjectId stateId, const resbuf* data);

/// Adds a state record under its name, inside a transaction, and tells the reactors.
Tarn::ErrorStatus addStateRecord(KoDbImpLayerStateManager& manager, const char16_t* name, KoDbXrecord* record);
/// Makes the layers that a state names by name and the database lacks (names with '|' are left alone).
Tarn::ErrorStatus createStateLayers(KoDbDatabase* database, const resbuf* data);
/// A layer id of a state, mapped into the manager's database: another database's layer by its name here.
KoDbObjectId mapLayerId(KoDbDatabase* home, KoDbObjectId id);
/// The ids of every layer of the table in table order, hidden ones too; false when the table gives no iterator.
bool everyLayerId(const KoDbLayerTable& table, std::vector<KoDbObjectId>& ids);

} // namespace kodb::layerstates

/// The working half of the manager.
class KoDbImpLayerStateManager : public KoDbLayerStateManager
{
public:
    explicit KoDbImpLayerStateManager(KoDbDatabase* database) : KoDbLayerStateManager(NoImp{}), mDatabase(database) {}

    KoDbDatabase* database() const { return mDatabase; }
    std::vector<KoDbLayerStateManagerReactor*>& reactors() { return mReactors; }

    template <class Call>
    void notify(Call call)
    {
        for (KoDbLayerStateManagerReactor* reactor : std::vector<KoDbLayerStateManagerReactor*>(mReactors))
            if (reactor)
                call(*reactor);
    }

    /// Saves the listed layers by name, without viewport.
    Tarn::ErrorStatus saveLayerState(const char16_t* name, LayerStateMask mask,
                                     const KoArray<KoDbLayerTableRecord*>& layers);
    Tarn::ErrorStatus restoreLayerState(const char16_t* name, KoDbObjectId viewportId, int restoreFlags,
                                        const LayerStateMask* mask, bool notify);
    void setLastRestored(KoDbObjectId stateId);
    void setManagedReactor(KoDbLayerStateManagerReactor* reactor) { mManaged = reactor; }
    KoDbLayerStateManagerReactor* getManagedReactor() const { return mManaged; }
    /// The annotation scale kept with a state: eInvalidInput without the record's extension dictionary,
    /// eKeyNotFound without data, eInvalidResBuf when it does not begin with the scale's id.
    Tarn::ErrorStatus getLayerStateAnnotationScale(KoDbObjectId& scaleId, const char16_t* name);
    /// Whether the layers are on, off, frozen and thawed as the state has them, in the host's current view.
    bool IsEqual_VisibilitySettings(const char16_t* name);
    /// Turns the layers and linetypes of a state into names, so that it can travel to another drawing.
    Tarn::ErrorStatus makeLayerStateNameBased(const char16_t* name);
    /// The linetypes that a state uses.
    Tarn::ErrorStatus getLayerStateLinetypes(const char16_t* name, KoArray<KoDbObjectId>& ids);
    /// Rewrites one layer's entry of a state from the layer as it is now.
    bool updateLayerStateLayer(const char16_t* name, KoDbLayerTableRecord* layer, bool makeCurrent);
    /// Keys every layer entry of every state by id and replaces what no longer resolves; errors are swallowed.
    void fixupLayerStateDictionary();

    /// The text file import, with or without the last state's name.
    Tarn::ErrorStatus importFromFile(const char16_t* fileName, KoString* name);

private:
    KoDbDatabase* mDatabase;
    std::vector<KoDbLayerStateManagerReactor*> mReactors;
    KoDbLayerStateManagerReactor* mManaged = nullptr;
};
