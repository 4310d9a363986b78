/*
 * Saves, restores, edits, renames and deletes named layer states, which are xrecords in a
 * dictionary under the layer table's extension dictionary. A state is one flat resbuf chain: its
 * own groups first, then a run of groups for each layer, opened by a layer id or name. Saving
 * builds the chain from the layers. Restoring walks it in a transaction, applies groups to the
 * layer that is open, and leaves viewport freezing and the current layer for the end. The
 * accessors read the chain, change it and write it back whole. The manager is made on first
 * request and kept with its database.
 */
#include <kodb/symbols/layer_states/layer_state_manager.h>

#include <kodb/database/core/database.h>
#include <kodb/database/undo/transaction_manager.h>
#include <kodb/foundation/strings/name_collation.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/xrecord.h>
#include <kodb/objects/scales/annotation_scale.h>
#include <kodb/objects/scales/context_collections.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/linetypes/linetype_table.h>

#include "database/core/database_imp.h"
#include "database/ids/reference_check.h"
#include "foundation/strings/text_copy.h"
#include "symbols/layer_states/layer_state_groups.h"
#include "symbols/layer_states/layer_state_store.h"
#include "symbols/tables/symbol_table_record_imp.h"
#include "symbols/views/viewport_facts.h"

#include <algorithm>
#include <set>
#include <vector>

KORX_NO_CONS_DEFINE_MEMBERS(KoDbLayerStateManagerReactor, KoRxObject)
KORX_CONS_DEFINE_MEMBERS(KoDbLayerStateManager, KoRxObject)

using namespace kodb::layerstates;

namespace {

using enum kodb::layerstates::StateGroup;

// The one group of the record that keeps the annotation scale a state was saved at.
constexpr std::int16_t kScaleGroup = 330;

// Saved drawings hold their states under this key, so a changed key would leave those states
// unfound.
constexpr const char16_t* kStatesKey = u"TARN_LAYERSTATES";
constexpr const char16_t* kScaleKey = u"TarnLayerStateAnnoScale";

// Flags of a layer entry.
enum EntryFlag : std::int32_t {
    // The bits are stored in the drawing, so their values must stay as they are. A frozen,
    // plottable layer has 0x02 + 0x08 = 0x0A.
    kEntryOff = 0x01,
    kEntryFrozen = 0x02,
    kEntryLocked = 0x04,
    kEntryPlottable = 0x08,
    kEntryNewViewportFrozen = 0x10,
    // This bit is separate from kEntryFrozen: makeEntry sets it just for entries seen through a
    // viewport in which the layer is frozen.
    kEntryViewportFrozen = 0x20,
};

// One value of a named state: its chain read, and the first item of the value's code, which an accessor reads or
// changes and then writes back.
struct StateValue
{
    KoDbObjectId id;
    Chain data;
    // Points into data, so it is good only while that chain lives and the item stays linked in it.
    resbuf* item = nullptr;

    /// eKeyNotFound when the manager has no state of the name or the state no item of the code.
    Tarn::ErrorStatus read(KoDbLayerStateManager& manager, const char16_t* name, std::int16_t code)
    {
        const Tarn::ErrorStatus status = readNamedState(manager, name, id, data);
        if (status != Tarn::eOk)
            return status;
        // The first match is enough for the state's own groups, as their codes do not occur among
        // the groups that makeEntry writes for a layer.
        for (item = data.head; item && item->restype != code; item = item->rbnext) {
        }
        return item ? Tarn::eOk : Tarn::eKeyNotFound;
    }

    Tarn::ErrorStatus write() const { return writeState(id, data.head); }
};

bool isKey(const resbuf& item)
{
    return item.restype == kEntryLayerName || item.restype == kEntryLayerId;
}

// The entry of one layer, seen in a viewport when one is given (its overrides win). False when the layer's
// linetype or plot style cannot be had: the layer then gets no entry.
bool makeEntry(ChainBuilder& out, KoDbLayerTableRecord& layer, KoDbObjectId viewportId, bool byId)
{
    KoDbDatabase* database = layer.database();
    bool overridden = false;
    // With a viewport, the colour, lineweight, linetype and plot style are those the layer shows
    // there. On, frozen, locked and plottable have no such form and come from the layer itself.
    const bool seen = !viewportId.isNull();
    const KoCmColor color = seen ? layer.color(viewportId, overridden) : layer.color();
    const KoDb::LineWeight weight = seen ? layer.lineWeight(viewportId, overridden) : layer.lineWeight();
    const KoDbObjectId linetype = seen ? layer.linetypeObjectId(viewportId, overridden) : layer.linetypeObjectId();
    std::int32_t flags = 0;
    if (layer.isOff())
        flags |= kEntryOff;
    // Viewport freezing is kept by the viewport and not by the layer, so the viewport has to be
    // opened and asked.
    if (seen && byId) {
        auto viewport = openAsKind(viewportId, kodb::viewportEntityClass(), KoDb::kForRead);
        if (viewport && kodb::isLayerFrozenInOpenViewport(*viewport, layer.objectId()))
            flags |= kEntryViewportFrozen;
    }
    if (layer.isFrozen())
        flags |= kEntryFrozen;
    if (layer.isLocked())
        flags |= kEntryLocked;
    if (layer.isPlottable())
        flags |= kEntryPlottable;
    if (layer.VPDFLT())
        flags |= kEntryNewViewportFrozen;
    const bool byColor = database && database->plotStyleMode();
    std::u16string styleName;
    KoDbObjectId styleId;
    // The drawing's plot style mode decides the form: a name when styles go by colour, otherwise
    // the id of a named style. An entry holds one of the two.
    if (byColor) {
        std::unique_ptr<char16_t[]> name(layer.plotStyleName());
        styleName = name ? name.get() : u"";
    } else {
        styleId = seen ? layer.plotStyleNameId(viewportId, overridden) : layer.plotStyleNameId();
        if (styleId.isNull())
            return false;
    }
    // Both reasons to refuse a layer are tested before the first group is written. A false result
    // therefore leaves the builder as it was, which addLayerStateLayers needs, since it collects
    // several layers in one builder.
    if (linetype.isNull())
        return false;
    if (byId)
        out.id(kEntryLayerId, layer.objectId());
    else
        out.text(kEntryLayerName, layer.recordImp()->name());
    out.int32(kEntryFlags, flags);
    // The index is written for a true colour as well and stands before it. A restore sets the
    // index first and then overrides it with the true colour.
    out.int16(kEntryColorIndex, static_cast<std::int16_t>(color.colorIndex()));
    out.int16(kEntryLineWeight, static_cast<std::int16_t>(weight));
    out.id(kEntryLinetypeId, linetype);
    if (byColor)
        out.text(kEntryPlotStyleName, styleName.c_str());
    else
        out.id(kEntryPlotStyleId, styleId);
    if (color.isByColor()) {
        out.int32(kEntryTrueColor, static_cast<std::int32_t>(color.color()));
        // A colour with a name or a book also gets its key, after the true colour that the key
        // belongs to.
        if (color.colorName() || color.bookName()) {
            char16_t key[200] = {};
            color.getDictionaryKey(key, 200);
            out.text(kEntryColorKey, key);
        }
    }
    return true;
}

// Keeps the current annotation scale with a state, in the xrecord "TarnLayerStateAnnoScale" of the state's own
// extension dictionary.
Tarn::ErrorStatus keepAnnotationScale(KoDbDatabase& database, KoDbObjectId stateId)
{
    Tarn::ErrorStatus status = Tarn::eOk;
    KoDbObjectId extensionId;
    {
        auto record = openAs<KoDbXrecord>(stateId, KoDb::kForRead, &status);
        if (!record)
            return status;
        // The state is opened for write just when it has no extension dictionary yet. A failed
        // upgrade leaves the id null, which is reported below.
        if (record->extensionDictionary().isNull() && record->upgradeOpen() == Tarn::eOk) {
            (void)record->createExtensionDictionary();
            (void)record->downgradeOpen();
        }
        extensionId = record->extensionDictionary();
    }
    if (extensionId.isNull())
        return Tarn::eInvalidObjectId;
    auto extension = openAs<KoDbDictionary>(extensionId, KoDb::kForWrite, &status);
    if (!extension)
        return status;
    // A scale already kept with the state is not replaced.
    if (extension->has(kScaleKey))
        return Tarn::eOk;
    auto kept = std::make_unique<KoDbXrecord>();
    KoDbObjectId keptId;
    if ((status = extension->setAt(kScaleKey, kept.get(), keptId)) != Tarn::eOk)
        return status;
    // After setAt the database owns the xrecord and it is still open, so ownership passes from the
    // unique_ptr to a holder that closes it instead of deleting it.
    Opened<KoDbXrecord> added(kept.release());
    KoDbObjectContextManager* contexts = database.objectContextManager();
    KoDbObjectContextCollection* scales =
        contexts ? contexts->contextCollection(KoString(u"KODB_ANNOTATIONSCALES")) : nullptr;
    KoDbObjectContext* current = scales ? scales->currentContext(nullptr) : nullptr;
    if (!current)
        return Tarn::eNotApplicable;
    const KoDbObjectId scaleId =
        KoDbObjectId::fromCheckedValue(static_cast<std::uint64_t>(current->uniqueIdentifier()));
    // currentContext hands out an object that the caller must delete. Its identifier is taken
    // before that.
    delete current;
    ChainBuilder data;
    data.id(kScaleGroup, scaleId);
    if (!data.ok())
        return Tarn::eOutOfMemory;
    return added->setFromRbChain(*data.head());
}

} // namespace

// The reactor's defaults

KoDbLayerStateManagerReactor::~KoDbLayerStateManagerReactor() = default;
// These bodies are empty, so a derived reactor overrides just the events it wants.
void KoDbLayerStateManagerReactor::layerStateCreated(const char16_t*, const KoDbObjectId&) {}
void KoDbLayerStateManagerReactor::layerStateCompareFailed(const char16_t*, const KoDbObjectId&) {}
void KoDbLayerStateManagerReactor::layerStateToBeRestored(const char16_t*, const KoDbObjectId&) {}
void KoDbLayerStateManagerReactor::layerStateRestored(const char16_t*, const KoDbObjectId&) {}
void KoDbLayerStateManagerReactor::abortLayerStateRestore(const char16_t*, const KoDbObjectId&) {}
void KoDbLayerStateManagerReactor::layerStateToBeDeleted(const char16_t*, const KoDbObjectId&) {}
void KoDbLayerStateManagerReactor::layerStateDeleted(const char16_t*) {}
void KoDbLayerStateManagerReactor::abortLayerStateDelete(const char16_t*, const KoDbObjectId&) {}
void KoDbLayerStateManagerReactor::layerStateToBeRenamed(const char16_t*, const char16_t*) {}
void KoDbLayerStateManagerReactor::layerStateRenamed(const char16_t*, const char16_t*) {}
void KoDbLayerStateManagerReactor::abortLayerStateRename(const char16_t*, const char16_t*) {}

// The manager

KoDbLayerStateManager::KoDbLayerStateManager() = default;

KoDbLayerStateManager::KoDbLayerStateManager(KoDbDatabase* database) : mImp(new KoDbImpLayerStateManager(database)) {}

KoDbLayerStateManager::~KoDbLayerStateManager()
{
    delete mImp;
}

KoDbDatabase* KoDbLayerStateManager::getDatabase() const
{
    return mImp ? mImp->database() : nullptr;
}

bool KoDbLayerStateManager::addReactor(KoDbLayerStateManagerReactor* reactor)
{
    if (!mImp || !reactor)
        return false;
    auto& reactors = mImp->reactors();
    // A reactor stands in the list once at the most, so one removal is enough to detach it.
    if (std::find(reactors.begin(), reactors.end(), reactor) != reactors.end())
        return false;
    reactors.push_back(reactor);
    return true;
}

bool KoDbLayerStateManager::removeReactor(KoDbLayerStateManagerReactor* reactor)
{
    if (!mImp || !reactor)
        return false;
    auto& reactors = mImp->reactors();
    const auto found = std::find(reactors.begin(), reactors.end(), reactor);
    if (found == reactors.end())
        return false;
    reactors.erase(found);
    return true;
}

KoDbObjectId KoDbLayerStateManager::layerStatesDictionaryId(bool create)
{
    KoDbDatabase* database = getDatabase();
    if (!database)
        return KoDbObjectId::kNull;
    // The table is opened for read and raised to write just when its extension dictionary has to
    // be made. A plain lookup, with create false, thus leaves the drawing unmodified.
    auto table = openAs<KoDbLayerTable>(layerTableOf(database), KoDb::kForRead);
    if (!table)
        return KoDbObjectId::kNull;
    if (table->extensionDictionary().isNull()) {
        if (!create || table->upgradeOpen() != Tarn::eOk)
            return KoDbObjectId::kNull;
        const Tarn::ErrorStatus made = table->createExtensionDictionary();
        (void)table->downgradeOpen();
        if (made != Tarn::eOk)
            return KoDbObjectId::kNull;
    }
    const KoDbObjectId extensionId = table->extensionDictionary();
    // The table is closed before its extension dictionary is opened, so the two are not held at
    // the same time.
    table.reset();
    auto extension = openAs<KoDbDictionary>(extensionId, KoDb::kForRead);
    if (!extension)
        return KoDbObjectId::kNull;
    KoDbObjectId id;
    if (extension->getAt(kStatesKey, id) == Tarn::eOk)
        return id;
    if (!create || extension->upgradeOpen() != Tarn::eOk)
        return KoDbObjectId::kNull;
    // Until setAt succeeds the new dictionary belongs to this method, which deletes it on failure.
    // Afterwards the database owns it and it is merely closed.
    auto* states = new KoDbDictionary;
    if (extension->setAt(kStatesKey, states, id) != Tarn::eOk) {
        delete states;
        return KoDbObjectId::kNull;
    }
    (void)states->close();
    return id;
}

bool KoDbLayerStateManager::hasLayerState(const char16_t* name)
{
    return mImp && !findState(*this, name).isNull();
}

bool KoDbLayerStateManager::isDependentLayerState(const char16_t* name)
{
    // States that external references bring are non-persistent objects of the database.
    const KoDbObjectId id = mImp ? findState(*this, name) : KoDbObjectId::kNull;
    // A null id, for an unknown name or a manager without a database half, counts as not
    // dependent.
    return !id.isNull() && KoDbDatabase::isObjectNonPersistent(id);
}

Tarn::ErrorStatus KoDbLayerStateManager::getLayerStateNames(KoArray<KoString>& names, bool includeHidden,
                                                            bool includeDependent)
{
    // The caller's list is emptied first, so no old names remain in it when the method fails.
    names.setLogicalLength(0);
    if (!mImp)
        return Tarn::eNotInitializedYet;
    const KoDbObjectId dictionaryId = layerStatesDictionaryId(false);
    // No dictionary means that no state was ever stored here. kodbPurgeTemporaryLayerStates relies
    // on this very code to tell that case from a failure.
    if (dictionaryId.isNull())
        return Tarn::eKeyNotFound;
    Tarn::ErrorStatus status = Tarn::eOk;
    auto dictionary = openAs<KoDbDictionary>(dictionaryId, KoDb::kForRead, &status);
    if (!dictionary)
        return status;
    std::unique_ptr<KoDbDictionaryIterator> entries(dictionary->newIterator());
    for (; entries && !entries->done(); entries->next()) {
        const char16_t* name = entries->name();
        // The mask costs a read of the whole state, so it is fetched just when hidden states are
        // to be left out. A state whose mask cannot be read is listed.
        if (!includeHidden) {
            LayerStateMask mask = kNone;
            if (getLayerStateMask(name, mask) == Tarn::eOk && (mask & kHidden) != 0)
                continue;
        }
        if (!includeDependent && isDependentLayerState(name))
            continue;
        names.append(KoString(name));
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbLayerStateManager::saveLayerState(const char16_t* name, LayerStateMask mask)
{
    return saveLayerState(name, mask, KoDbObjectId::kNull);
}

Tarn::ErrorStatus KoDbLayerStateManager::saveLayerState(const char16_t* name, LayerStateMask mask,
                                                        KoDbObjectId viewportId)
{
    KoDbDatabase* database = getDatabase();
    if (!database)
        return Tarn::eNotInitializedYet;
    if (!name)
        return Tarn::eInvalidInput;
    // The viewport's overrides are read from its own layers: a viewport of another drawing, or of one already
    // gone, has none here.
    if (const Tarn::ErrorStatus own = kodb::checkOwnReference(database, viewportId); own != Tarn::eOk)
        return own;
    // A save does not overwrite: to replace a state, the caller deletes the old one first.
    if (hasLayerState(name))
        return Tarn::eDuplicateKey;
    auto record = std::make_unique<KoDbXrecord>();
    Tarn::ErrorStatus status = Tarn::eOk;
    auto table = openAs<KoDbLayerTable>(layerTableOf(database), KoDb::kForRead, &status);
    if (!table)
        return status;
    Opened<KoDbObject> viewport;
    if (!viewportId.isNull()) {
        // This first open checks the class and gives a wrong kind its own error code. The viewport
        // is then opened for read again and held while the entries are made, and makeEntry opens
        // it for read once more per layer.
        if (!openAsKind(viewportId, kodb::viewportEntityClass(), KoDb::kForRead, &status))
            return status == Tarn::eNotThatKindOfClass ? Tarn::eWrongObjectType : status;
        viewport = openAs<KoDbObject>(viewportId, KoDb::kForRead, &status);
        if (!viewport)
            return status;
    }
    // Each entry goes in front of those before it: the entries stand in the reverse of the table's order.
    Chain entries;
    KoDbLayerTableIterator* raw = nullptr;
    if ((status = table->newIterator(raw)) != Tarn::eOk)
        return status;
    std::unique_ptr<KoDbLayerTableIterator> iterator(raw);
    // Hidden layers get entries too. Otherwise a later restore would treat them as layers that the
    // state does not hold.
    iterator->setSkipHidden(false);
    for (iterator->start(); !iterator->done(); iterator->step()) {
        KoDbLayerTableRecord* layer = nullptr;
        if (iterator->getRecord(layer, KoDb::kForRead) != Tarn::eOk)
            continue;
        ChainBuilder entry;
        const bool made = makeEntry(entry, *layer, viewportId, true);
        (void)layer->close();
        if (!entry.ok())
            return Tarn::eOutOfMemory;
        if (!made)
            continue;
        // The new entry's last item takes over the chain collected so far, and entries then takes
        // the joined chain. Layers A, B and C of the table end as C, B, A. Both releases are
        // needed, or two holders would free the same items.
        resbuf* last = entry.head();
        while (last && last->rbnext)
            last = last->rbnext;
        if (last) {
            last->rbnext = entries.release();
            entries = Chain(entry.release());
        }
    }
    // The current layer is kept by name, and a restore looks that name up in the layer table.
    std::u16string current;
    if (!recordName(database->clayer(), current))
        current.clear();
    ChainBuilder data;
    data.int32(kStateMask, static_cast<std::int32_t>(mask));
    // The empty text is stored on purpose: setLayerStateDescription changes an existing item and
    // fails with eKeyNotFound when there is none.
    data.text(kStateDescription, u"");
    data.int16(kStateHasViewportData, viewportId.isNull() ? 0 : 1);
    data.text(kStateCurrentLayer, current.c_str());
    data.append(entries.release());
    if (!data.ok())
        return Tarn::eOutOfMemory;
    if ((status = record->setFromRbChain(*data.head())) != Tarn::eOk)
        return status;
    // The layer table and the viewport are closed before the record is added, since an object
    // still open for read here could not be opened for write by the steps that follow.
    table.reset();
    viewport.reset();
    KoDbXrecord* added = record.get();
    if ((status = addStateRecord(*mImp, name, added)) != Tarn::eOk)
        return status;
    (void)record.release();
    // The scale kept with the state is a help to who restores it; the save stands whether it can be kept or not.
    (void)keepAnnotationScale(*database, findState(*this, name));
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpLayerStateManager::saveLayerState(const char16_t* name, LayerStateMask mask,
                                                           const KoArray<KoDbLayerTableRecord*>& layers)
{
    if (!mDatabase)
        return Tarn::eNotInitializedYet;
    if (!name)
        return Tarn::eInvalidInput;
    // The name is sought through the public half, which this object is not: look it up directly.
    auto dictionary =
        openAs<KoDbDictionary>(kodbLayerStateManager(mDatabase)->layerStatesDictionaryId(false), KoDb::kForRead);
    // An absent dictionary means that the name is free.
    if (dictionary && dictionary->has(name))
        return Tarn::eDuplicateKey;
    dictionary.reset();
    Chain entries;
    // The layers must already be open and stay open: they belong to the caller. Null pointers are
    // passed over. The entries are keyed by name and show no viewport overrides.
    for (int i = 0; i < layers.length(); ++i) {
        if (!layers[i])
            continue;
        ChainBuilder entry;
        if (!makeEntry(entry, *layers[i], KoDbObjectId::kNull, false))
            continue;
        if (!entry.ok())
            return Tarn::eOutOfMemory;
        // makeEntry succeeded and the builder is intact, so the entry has items and its head is
        // not null.
        resbuf* last = entry.head();
        while (last->rbnext)
            last = last->rbnext;
        last->rbnext = entries.release();
        entries = Chain(entry.release());
    }
    ChainBuilder data;
    // Such a state has no description, viewport or current layer group. Reading its description
    // gives eKeyNotFound, and a restore leaves the current layer as it is.
    data.int32(kStateMask, static_cast<std::int32_t>(mask));
    data.append(entries.release());
    if (!data.ok())
        return Tarn::eOutOfMemory;
    auto record = std::make_unique<KoDbXrecord>();
    Tarn::ErrorStatus status = record->setFromRbChain(*data.head());
    if (status != Tarn::eOk)
        return status;
    if ((status = addStateRecord(*this, name, record.get())) != Tarn::eOk)
        return status;
    (void)record.release();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbLayerStateManager::restoreLayerState(const char16_t* name)
{
    // Without flags, layers that the state does not hold are left alone. Without a mask, the one
    // saved with the state decides what is restored.
    return restoreLayerState(name, KoDbObjectId::kNull, 0, nullptr);
}

Tarn::ErrorStatus KoDbLayerStateManager::restoreLayerState(const char16_t* name, KoDbObjectId viewportId,
                                                           int restoreFlags, const LayerStateMask* mask)
{
    if (!mImp)
        return Tarn::eNotInitializedYet;
    if (const Tarn::ErrorStatus own = kodb::checkOwnReference(getDatabase(), viewportId); own != Tarn::eOk)
        return own;
    return mImp->restoreLayerState(name, viewportId, restoreFlags, mask, true);
}

namespace {

// The linetype that an entry names (group 6) or points at (group 331); null when the drawing has no such linetype.
KoDbObjectId linetypeOfEntry(KoDbDatabase* database, const resbuf& entry)
{
    KoDbObjectId linetype;
    if (entry.restype == kEntryLinetypeName) {
        auto linetypes = openAs<KoDbLinetypeTable>(linetypeTableOf(database), KoDb::kForRead);
        if (!linetypes || linetypes->getAt(entry.resval.rstring, linetype) != Tarn::eOk)
            linetype.setNull();
    } else {
        linetype = idOf(entry);
        auto linetypes = openAs<KoDbLinetypeTable>(linetypeTableOf(database), KoDb::kForRead);
        // The id must be alive and also stand in this drawing's linetype table, since a stored id
        // can outlast its linetype.
        if (linetype.isNull() || !linetype.isValid() || linetype.isErased() || !linetypes || !linetypes->has(linetype))
            linetype.setNull();
    }
    return linetype;
}

// The plot style that an entry names (group 1) or points at (group 390).
Tarn::ErrorStatus plotStyleOfEntry(KoDbDatabase* database, const resbuf& entry, KoDbObjectId& style)
{
    // A lookup by name passes its own status on, among them ePlotStyleInColorDependentMode, which
    // the restore takes as nothing to do. An id is tested just for being usable.
    Tarn::ErrorStatus found = Tarn::eOk;
    if (entry.restype == kEntryPlotStyleName) {
        found = plotStyleByName(database, entry.resval.rstring, style);
    } else {
        style = idOf(entry);
        found = style.isNull() || !style.isValid() || style.isErased() ? Tarn::eInvalidObjectId : Tarn::eOk;
    }
    return found;
}

// One restore of a layer state into the drawing's layers: each entry's groups are applied to its layer while that
// layer is open, and what the restore must do once the entries are done is gathered on the way.
struct StateRestore
{
    using enum KoDbLayerStateManager::LayerStateMask;

    // Closes the layer of the entry before and opens that of the next, by id; none for a null id. A layer that was
    // erased is looked up again by its name.
    void openLayer(KoDbObjectId id)
    {
        // The layer before is closed first, so that a second entry for the same layer can open it
        // for write. The colour values are cleared as well, or one layer's book key would reach
        // the next layer's colour.
        layer.reset();
        trueColorSeen = false;
        bookKey.clear();
        colorA = KoCmColor();
        if (id.isNull())
            return;
        Tarn::ErrorStatus opened = Tarn::eOk;
        layer = openAs<KoDbLayerTableRecord>(id, KoDb::kForWrite, &opened);
        // When the lookup by name fails too, the layer stays closed and the groups of its entry
        // are skipped without an error.
        if (opened == Tarn::eWasErased || opened == Tarn::eNullObjectId) {
            std::u16string layerName;
            KoDbObjectId byName;
            if (recordName(id, layerName) && table.getAt(layerName.c_str(), byName) == Tarn::eOk)
                layer = openAs<KoDbLayerTableRecord>(byName, KoDb::kForWrite);
        } else if (opened != Tarn::eOk) {
            // A layer that exists but cannot be opened for write, for instance because it is open
            // elsewhere, ends the restore.
            failure = opened;
        }
    }

    // Freezes or thaws a layer; the current layer is frozen only at the end, once another may have become current.
    void freeze(KoDbLayerTableRecord& target, bool frozen)
    {
        // The drawing does not let its current layer be frozen, so the wish is noted. Thawing goes
        // through at once.
        if (frozen && target.objectId() == mDatabase->clayer()) {
            currentToFreeze = target.objectId();
            return;
        }
        const Tarn::ErrorStatus set = target.setIsFrozen(frozen);
        if (set != Tarn::eOk)
            failure = set;
    }

    void setColor(const KoCmColor& color)
    {
        // The same colour goes to the viewport's override or to the layer itself, depending on how
        // the restore was asked for.
        if (asOverrides)
            (void)layer->setColor(color, viewportId);
        else
            layer->setColor(color);
    }

    // One group of the open layer's entry.
    void applyGroup(const resbuf* item)
    {
        switch (item->restype) {
        case kEntryFlags: {
            const std::int32_t flags = item->resval.rlong;
            // A layer counts as held by the state once its flags group is met, whatever the mask
            // restores of it. coverUndefinedLayers then leaves it alone.
            present.insert(layer->objectId());
            // On and frozen belong to the layer in the whole drawing, so they are applied in model
            // space or when no viewport was given. In a layout with a viewport, just the viewport
            // lists below change what is seen.
            if (mDatabase->tilemode() || viewportId.isNull()) {
                if (mask & kOn)
                    layer->setIsOff((flags & kEntryOff) != 0);
                if ((mask & kFrozen) && layer->isFrozen() != ((flags & kEntryFrozen) != 0))
                    freeze(*layer, (flags & kEntryFrozen) != 0);
                if ((flags & kEntryViewportFrozen) && !(flags & kEntryFrozen) && !layer->isFrozen())
                    freeze(*layer, true);
            }
            // Freezing in a viewport is done by the viewport and not by the layer, so the ids are
            // collected and handed over in one call after the walk.
            if ((mask & kCurrentViewport) && hasViewport) {
                if (flags & kEntryViewportFrozen)
                    freezeInViewport.push_back(layer->objectId());
                else
                    thawInViewport.push_back(layer->objectId());
            }
            if (mask & kLocked)
                layer->setIsLocked((flags & kEntryLocked) != 0);
            if (mask & kPlot)
                (void)layer->setIsPlottable((flags & kEntryPlottable) != 0);
            if (mask & kNewViewport)
                layer->setVPDFLT((flags & kEntryNewViewportFrozen) != 0);
            break;
        }
        case kEntryColorIndex:
            if (mask & kColor) {
                KoCmColor indexed;
                (void)indexed.setColorIndex(static_cast<std::uint16_t>(item->resval.rint));
                setColor(indexed);
            }
            break;
        case kEntryTrueColor:
            if (mask & kColor) {
                (void)colorA.setColor(static_cast<std::uint32_t>(item->resval.rlong));
                trueColorSeen = true;
                // The book key may stand before or after the true colour. Whichever is read second
                // finds the other and puts the names on the colour.
                if (!bookKey.empty())
                    (void)colorA.setNamesFromDictionaryKey(bookKey.c_str());
                setColor(colorA);
            }
            break;
        case kEntryColorKey:
            if (mask & kColor) {
                bookKey = textOf(*item);
                if (trueColorSeen && item->resval.rstring)
                    (void)colorA.setNamesFromDictionaryKey(bookKey.c_str());
                setColor(colorA);
            }
            break;
        case kEntryLinetypeName:
        case kEntryLinetypeId:
            if (mask & kLineType) {
                const KoDbObjectId linetype = linetypeOfEntry(mDatabase, *item);
                if (linetype.isNull()) {
                    // A missing linetype leaves the layer with its present one and the walk goes
                    // on. The restore reports it at the end.
                    linetypeMissing = true;
                    break;
                }
                if (asOverrides)
                    (void)layer->setLinetypeObjectId(linetype, viewportId);
                else
                    (void)layer->setLinetypeObjectId(linetype);
            }
            break;
        case kEntryPlotStyleName:
        case kEntryPlotStyleId:
            if (mask & kPlotStyle) {
                KoDbObjectId style;
                const Tarn::ErrorStatus found = plotStyleOfEntry(mDatabase, *item, style);
                // In a drawing that styles by colour, plot styles follow from the colours, so
                // there is nothing to restore and nothing is reported missing.
                if (found == Tarn::ePlotStyleInColorDependentMode)
                    break;
                if (found != Tarn::eOk) {
                    plotStyleMissing = true;
                    break;
                }
                const Tarn::ErrorStatus set =
                    asOverrides ? layer->setPlotStyleName(style, viewportId) : layer->setPlotStyleName(style);
                if (set != Tarn::eOk && set != Tarn::ePlotStyleInColorDependentMode)
                    plotStyleMissing = true;
            }
            break;
        case kEntryLineWeight:
            if (mask & kLineWeight) {
                const auto weight = static_cast<KoDb::LineWeight>(item->resval.rint);
                const Tarn::ErrorStatus set =
                    asOverrides ? layer->setLineWeight(weight, viewportId) : layer->setLineWeight(weight);
                // Unlike a missing linetype or plot style, a refused lineweight is a hard failure
                // that takes back the whole restore.
                if (set != Tarn::eOk)
                    failure = set;
            }
            break;
        default: break;
        }
    }

    // The layers that the state does not hold, when the restore flags ask to turn them off or freeze them: they are
    // frozen in the viewport when there is one, and in the drawing when none was given.
    void coverUndefinedLayers(int restoreFlags)
    {
        std::vector<KoDbObjectId> layers;
        if (!everyLayerId(table, layers))
            return;
        // With a drawing of layers 0, A and B and a state that holds A, the flags act on 0 and B.
        for (KoDbObjectId id : layers) {
            id = mapLayerId(mDatabase, id);
            if (id.isNull() || present.count(id) != 0)
                continue;
            auto other = openAs<KoDbLayerTableRecord>(id, KoDb::kForWrite);
            if (!other)
                continue;
            if (restoreFlags & KoDbLayerStateManager::kUndefTurnOff)
                other->setIsOff(true);
            // A viewport collects the layers for the later freeze, while a restore without one
            // freezes them in the drawing. The latter goes through freeze, so that the current
            // layer is put off here as well.
            if ((restoreFlags & KoDbLayerStateManager::kUndefFreeze) && hasViewport)
                freezeInViewport.push_back(other->objectId());
            if ((restoreFlags & KoDbLayerStateManager::kUndefFreeze) && viewportId.isNull() && !other->isFrozen())
                freeze(*other, true);
        }
    }

    // restoreLayerState fills the first six members by position in its braces, so their order must
    // stay in step with it.
    KoDbDatabase* mDatabase;
    const KoDbLayerTable& table;
    KoDbObjectId viewportId;
    bool hasViewport;
    bool asOverrides;
    std::uint32_t mask;
    std::set<KoDbObjectId> present;
    std::vector<KoDbObjectId> freezeInViewport;
    std::vector<KoDbObjectId> thawInViewport;
    KoDbObjectId currentToFreeze;
    bool linetypeMissing = false;
    bool plotStyleMissing = false;
    // A value other than eOk stops the walk and makes the restore abort its transaction. Missing
    // linetypes and plot styles have flags of their own for that reason.
    Tarn::ErrorStatus failure = Tarn::eOk;
    KoCmColor colorA;
    bool trueColorSeen = false;
    std::u16string bookKey;
    Opened<KoDbLayerTableRecord> layer;
};

} // namespace

Tarn::ErrorStatus KoDbImpLayerStateManager::restoreLayerState(const char16_t* name, KoDbObjectId viewportId,
                                                              int restoreFlags, const LayerStateMask* givenMask,
                                                              bool notify)
{
    if (!mDatabase)
        return Tarn::eNotInitializedYet;
    KoDbLayerStateManager& manager = *kodbLayerStateManager(mDatabase);
    KoDbObjectId stateId;
    Chain data;
    Tarn::ErrorStatus status = readNamedState(manager, name, stateId, data);
    if (status != Tarn::eOk)
        return status;
    auto table = openAs<KoDbLayerTable>(layerTableOf(mDatabase), KoDb::kForRead, &status);
    if (!table)
        return status;
    // The viewport whose frozen layers and overrides the state restores.
    Opened<KoDbObject> viewport;
    if (!viewportId.isNull()) {
        // The viewport is opened for write, as its list of frozen layers is going to change.
        viewport = openAsKind(viewportId, kodb::viewportEntityClass(), KoDb::kForWrite, &status);
        if (!viewport)
            return status == Tarn::eNotThatKindOfClass ? Tarn::eWrongObjectType : status;
    }
    KoDbTransactionManager* transactions = mDatabase->transactionManager();
    if (!transactions)
        return Tarn::eNotInitializedYet;
    if (notify)
        this->notify([&](KoDbLayerStateManagerReactor& reactor) { reactor.layerStateToBeRestored(name, stateId); });
    // The layer changes up to endTransaction stand or fall together, so a failure halfway leaves
    // no layers half restored.
    if (!transactions->startTransaction())
        return Tarn::eOutOfMemory;

    // A given mask replaces the saved one. Without it the mask is 0 until the walk meets group 91,
    // so that group has to stand before the entries, as the save methods write it.
    StateRestore restore{mDatabase,
                         *table,
                         viewportId,
                         static_cast<bool>(viewport),
                         !viewportId.isNull() && (restoreFlags & kRestoreAsOverrides) != 0,
                         givenMask ? static_cast<std::uint32_t>(*givenMask) : 0u};
    std::u16string currentName;
    bool haveCurrentName = false;

    for (const resbuf* item = data.head; item && restore.failure == Tarn::eOk; item = item->rbnext) {
        switch (item->restype) {
        case kStateMask:
            if (!givenMask)
                restore.mask = static_cast<std::uint32_t>(item->resval.rlong);
            continue;
        case kEntryLayerName: {
            KoDbObjectId id;
            const Tarn::ErrorStatus found = table->getAt(item->resval.rstring, id);
            if (found != Tarn::eOk && found != Tarn::eKeyNotFound)
                restore.failure = found;
            // A name that the drawing lacks opens no layer, and the groups up to the next key are
            // then passed over. A restore does not create layers.
            restore.openLayer(found == Tarn::eOk ? id : KoDbObjectId::kNull);
            continue;
        }
        case kEntryLayerId: restore.openLayer(mapLayerId(mDatabase, idOf(*item))); continue;
        case kStateCurrentLayer:
            // The name is just noted here, because the layers have to be restored before one of
            // them can become current.
            currentName = textOf(*item);
            haveCurrentName = true;
            continue;
        default: break;
        }
        if (restore.layer)
            restore.applyGroup(item);
    }
    // No further key closes the last entry's layer, so it is closed here before the steps below
    // open layers again.
    restore.layer.reset();

    // This comes before the viewport step because it may add to freezeInViewport.
    if (restore.failure == Tarn::eOk && (restoreFlags & (kUndefTurnOff | kUndefFreeze)) != 0)
        restore.coverUndefinedLayers(restoreFlags);
    if (viewport) {
        // The layers that the restored state asks for are thawed, then frozen, in the viewport.
        if (const Tarn::ErrorStatus status =
                kodb::thawAndFreezeInOpenViewport(*viewport, restore.thawInViewport, restore.freezeInViewport);
            status != Tarn::eOk && restore.failure == Tarn::eOk)
            restore.failure = status;
        viewport.reset();
    }
    // The layer becomes current after the walk, when the state may have thawed it. A name that the
    // drawing lacks leaves the current layer as it was.
    if (haveCurrentName && restore.failure == Tarn::eOk) {
        KoDbObjectId current;
        if (table->getAt(currentName.c_str(), current) == Tarn::eOk)
            (void)mDatabase->setClayer(current);
    }
    table.reset();
    if (restore.failure != Tarn::eOk) {
        (void)transactions->abortTransaction();
        if (notify)
            this->notify([&](KoDbLayerStateManagerReactor& reactor) { reactor.abortLayerStateRestore(name, stateId); });
        return restore.failure;
    }
    (void)transactions->endTransaction();
    if (notify)
        this->notify([&](KoDbLayerStateManagerReactor& reactor) { reactor.layerStateRestored(name, stateId); });
    // Suppose B is current and the state wants B frozen and A current. B was put off during the
    // walk, A has become current since, and B can now be frozen. If B is still current, the result
    // is eInvalidLayer, while the committed changes stay and the state is not marked as last
    // restored.
    if (!restore.currentToFreeze.isNull()) {
        auto last = openAs<KoDbLayerTableRecord>(restore.currentToFreeze, KoDb::kForWrite);
        if (!last || restore.currentToFreeze == mDatabase->clayer() || last->setIsFrozen(true) != Tarn::eOk)
            return Tarn::eInvalidLayer;
    }
    setLastRestored(stateId);
    // The restore stands in spite of this code and the next: they tell that some layers kept their
    // old linetype or plot style.
    if (restore.linetypeMissing)
        return Tarn::eUndefinedLineType;
    if (restore.plotStyleMissing)
        return Tarn::eBadPlotStyleName;
    return Tarn::eOk;
}

void KoDbImpLayerStateManager::setLastRestored(KoDbObjectId stateId)
{
    auto dictionary =
        openAs<KoDbDictionary>(kodbLayerStateManager(mDatabase)->layerStatesDictionaryId(false), KoDb::kForRead);
    if (!dictionary)
        return;
    // The mark moves by a pass over the states: the one restored gains the bit and the others lose
    // it. After A and then B are restored, just B has it. A null id clears the mark everywhere.
    std::unique_ptr<KoDbDictionaryIterator> entries(dictionary->newIterator());
    for (; entries && !entries->done(); entries->next()) {
        const KoDbObjectId id = entries->objectId();
        Chain data;
        if (readState(id, data) != Tarn::eOk)
            continue;
        for (resbuf* item = data.head; item; item = item->rbnext) {
            if (item->restype != kStateMask)
                continue;
            const auto before = static_cast<std::uint32_t>(item->resval.rlong);
            const bool mark = !stateId.isNull() && id == stateId;
            const std::uint32_t after = mark ? (before | kLastRestored) : (before & ~kLastRestored);
            // A state whose mask stays the same is not written, so a restore modifies no more
            // records than it must.
            if (after != before) {
                item->resval.rlong = static_cast<std::int32_t>(after);
                (void)writeState(id, data.head);
            }
            break;
        }
    }
}

Tarn::ErrorStatus KoDbLayerStateManager::deleteLayerState(const char16_t* name)
{
    // States that came with an external reference are refused here, before a reactor hears of the
    // delete.
    if (isDependentLayerState(name))
        return Tarn::eXRefDependent;
    const KoDbObjectId id = mImp ? findState(*this, name) : KoDbObjectId::kNull;
    if (id.isNull())
        return Tarn::eKeyNotFound;
    Tarn::ErrorStatus status = Tarn::eOk;
    // The record is opened before the reactors are told, so that a delete is not announced for a
    // state that cannot be opened. It is raised to write just after they have been told.
    auto record = openAs<KoDbXrecord>(id, KoDb::kForRead, &status);
    if (!record)
        return status;
    mImp->notify([&](KoDbLayerStateManagerReactor& reactor) { reactor.layerStateToBeDeleted(name, id); });
    status = record->upgradeOpen();
    if (status == Tarn::eOk)
        status = record->erase();
    if (status == Tarn::eOk)
        mImp->notify([&](KoDbLayerStateManagerReactor& reactor) { reactor.layerStateDeleted(name); });
    else
        mImp->notify([&](KoDbLayerStateManagerReactor& reactor) { reactor.abortLayerStateDelete(name, id); });
    // A delete that did not happen is no success.
    return status;
}

Tarn::ErrorStatus KoDbLayerStateManager::renameLayerState(const char16_t* oldName, const char16_t* newName)
{
    if (isDependentLayerState(oldName))
        return Tarn::eXRefDependent;
    if (!mImp || !oldName || !newName)
        return mImp ? Tarn::eInvalidInput : Tarn::eNotInitializedYet;
    const KoDbObjectId dictionaryId = layerStatesDictionaryId(false);
    if (dictionaryId.isNull())
        return Tarn::eKeyNotFound;
    Tarn::ErrorStatus status = Tarn::eOk;
    // The dictionary is opened for write because the rename changes its key and not the record.
    auto dictionary = openAs<KoDbDictionary>(dictionaryId, KoDb::kForWrite, &status);
    if (!dictionary)
        return status;
    if (!dictionary->has(oldName))
        return Tarn::eKeyNotFound;
    mImp->notify([&](KoDbLayerStateManagerReactor& reactor) { reactor.layerStateToBeRenamed(oldName, newName); });
    status = Tarn::eOk;
    bool renamed = false;
    // When compareNames finds both names equal, has(newName) would find the state itself, so the
    // duplicate check is left out. This lets a name change in spelling that the comparison
    // ignores.
    if (kodb::compareNames(oldName, newName) != 0 && dictionary->has(newName))
        status = Tarn::eDuplicateKey;
    else if (dictionary->setName(oldName, newName))
        renamed = true;
    else
        // The dictionary refused the new name: the state keeps its old one, which is no success.
        status = Tarn::eInvalidInput;
    if (renamed)
        mImp->notify([&](KoDbLayerStateManagerReactor& reactor) { reactor.layerStateRenamed(oldName, newName); });
    else
        mImp->notify([&](KoDbLayerStateManagerReactor& reactor) { reactor.abortLayerStateRename(oldName, newName); });
    return status;
}

Tarn::ErrorStatus KoDbLayerStateManager::getLayerStateMask(const char16_t* name, LayerStateMask& mask)
{
    StateValue value;
    // On failure the caller's mask is left as it was, so callers set it beforehand.
    const Tarn::ErrorStatus status = value.read(*this, name, kStateMask);
    if (status == Tarn::eOk)
        mask = static_cast<LayerStateMask>(static_cast<std::uint32_t>(value.item->resval.rlong));
    return status;
}

Tarn::ErrorStatus KoDbLayerStateManager::setLayerStateMask(const char16_t* name, LayerStateMask mask)
{
    StateValue value;
    const Tarn::ErrorStatus status = value.read(*this, name, kStateMask);
    if (status != Tarn::eOk)
        return status;
    // The whole mask is replaced, the kLastRestored bit included. A caller who wants to keep that
    // mark must pass it along.
    value.item->resval.rlong = static_cast<std::int32_t>(mask);
    return value.write();
}

Tarn::ErrorStatus KoDbLayerStateManager::getLayerStateDescription(const char16_t* name, char16_t*& description)
{
    // Nulled first, so that a caller who frees the result after a failure frees nothing.
    description = nullptr;
    StateValue value;
    const Tarn::ErrorStatus status = value.read(*this, name, kStateDescription);
    if (status != Tarn::eOk)
        return status;
    const std::u16string text = textOf(*value.item);
    // The chain is freed on return, so the caller gets a copy of its own and has to release it.
    description = kodb::newTextCopy(text);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbLayerStateManager::setLayerStateDescription(const char16_t* name, const char16_t* description)
{
    StateValue value;
    const Tarn::ErrorStatus status = value.read(*this, name, kStateDescription);
    if (status != Tarn::eOk)
        return status;
    // A null description empties the text and does not remove the item.
    const char16_t* text = description ? description : u"";
    const std::size_t length = std::char_traits<char16_t>::length(text);
    // The copy is made before the old text is freed, so the chain stays whole when memory runs
    // out. The extra place is for the closing zero.
    auto* copy = static_cast<char16_t*>(std::malloc((length + 1) * sizeof(char16_t)));
    if (!copy)
        return Tarn::eOutOfMemory;
    std::char_traits<char16_t>::copy(copy, text, length + 1);
    std::free(value.item->resval.rstring);
    value.item->resval.rstring = copy;
    return value.write();
}

bool KoDbLayerStateManager::layerStateHasViewportData(const char16_t* name)
{
    StateValue value;
    // An unknown state, or one saved without the group, gives false like a state saved without a
    // viewport.
    return value.read(*this, name, kStateHasViewportData) == Tarn::eOk && value.item->resval.rint != 0;
}

Tarn::ErrorStatus KoDbLayerStateManager::getLayerStateLayers(KoArray<KoString>& layerNames, const char16_t* name,
                                                             bool invert)
{
    layerNames.setLogicalLength(0);
    KoDbDatabase* database = getDatabase();
    if (!database)
        return Tarn::eNotInitializedYet;
    KoDbObjectId id;
    Chain data;
    Tarn::ErrorStatus status = readNamedState(*this, name, id, data);
    if (status != Tarn::eOk)
        return status;
    auto table = openAs<KoDbLayerTable>(layerTableOf(database), KoDb::kForRead, &status);
    std::set<KoDbObjectId> present;
    for (const resbuf* item = data.head; item; item = item->rbnext) {
        std::u16string layerName;
        KoDbObjectId layerId;
        if (item->restype == kEntryLayerName) {
            layerName = textOf(*item);
            if (table && table->getAt(layerName.c_str(), layerId) != Tarn::eOk)
                layerId.setNull();
        } else if (item->restype == kEntryLayerId) {
            // A layer id without a name cannot be listed, so the entry is passed over.
            if (!recordName(idOf(*item), layerName))
                continue;
            layerId = mapLayerId(database, idOf(*item));
        } else {
            continue;
        }
        if (!invert)
            layerNames.append(KoString(layerName.c_str()));
        // The ids are gathered for the inverted list, which compares by id, so an entry keyed by
        // name and one keyed by id count alike.
        if (!layerId.isNull())
            present.insert(layerId);
    }
    // The inverted list holds the layers that the drawing has and the state lacks: with 0, A and B
    // in the drawing and A in the state, it is 0 and B.
    if (invert && table) {
        std::vector<KoDbObjectId> layers;
        if (everyLayerId(*table, layers)) {
            for (const KoDbObjectId layerId : layers) {
                std::u16string layerName;
                if (present.count(mapLayerId(database, layerId)) == 0 && recordName(layerId, layerName))
                    layerNames.append(KoString(layerName.c_str()));
            }
        }
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbLayerStateManager::addLayerStateLayers(const char16_t* name,
                                                             const KoArray<KoDbObjectId>& layerIds)
{
    if (layerIds.length() == 0)
        return Tarn::eNullObjectId;
    KoDbDatabase* database = getDatabase();
    if (!database)
        return Tarn::eNotInitializedYet;
    KoDbObjectId id;
    Chain data;
    Tarn::ErrorStatus status = readNamedState(*this, name, id, data);
    if (status != Tarn::eOk)
        return status;
    // Layers that the state already holds are found first, through names and ids alike, so that
    // they do not get a second entry.
    std::set<KoDbObjectId> present;
    {
        auto table = openAs<KoDbLayerTable>(layerTableOf(database), KoDb::kForRead);
        for (const resbuf* item = data.head; item; item = item->rbnext) {
            KoDbObjectId layerId;
            if (item->restype == kEntryLayerName && table && table->getAt(item->resval.rstring, layerId) == Tarn::eOk)
                present.insert(layerId);
            else if (item->restype == kEntryLayerId)
                present.insert(mapLayerId(database, idOf(*item)));
        }
    }
    ChainBuilder more;
    bool added = false;
    for (int i = 0; i < layerIds.length(); ++i) {
        const KoDbObjectId layerId = layerIds[i];
        if (layerId.isNull() || !layerId.isValid() || present.count(layerId) != 0)
            continue;
        auto layer = openAs<KoDbLayerTableRecord>(layerId, KoDb::kForRead);
        // The null viewport makes the entry show the layer's own properties, even in a state that
        // was saved with a viewport.
        if (layer && makeEntry(more, *layer, KoDbObjectId::kNull, true))
            added = true;
    }
    if (!more.ok())
        return Tarn::eOutOfMemory;
    // When the layers are already held or cannot be used, the state is not rewritten and the
    // result is still eOk.
    if (!added)
        return Tarn::eOk;
    resbuf* last = data.head;
    while (last && last->rbnext)
        last = last->rbnext;
    if (!last)
        return Tarn::eInvalidResBuf;
    // The new entries go behind the last one, so the state's own groups stay in front. The data
    // chain owns them from here on.
    last->rbnext = more.release();
    return writeState(id, data.head);
}

Tarn::ErrorStatus KoDbLayerStateManager::removeLayerStateLayers(const char16_t* name,
                                                                const KoArray<KoString>& layerNames)
{
    if (layerNames.length() == 0)
        return Tarn::eInvalidInput;
    KoDbDatabase* database = getDatabase();
    if (!database)
        return Tarn::eNotInitializedYet;
    KoDbObjectId id;
    Chain data;
    const Tarn::ErrorStatus status = readNamedState(*this, name, id, data);
    if (status != Tarn::eOk)
        return status;
    auto named = [&](const std::u16string& layerName) {
        for (int i = 0; i < layerNames.length(); ++i)
            if (kodb::compareNames(layerName.c_str(), layerNames[i].kwszPtr()) == 0)
                return true;
        return false;
    };
    // Unlinks every entry that names one of the layers, with all of its groups.
    bool removed = false;
    bool dropping = false;
    resbuf** link = &data.head;
    while (*link) {
        resbuf* item = *link;
        if (isKey(*item)) {
            std::u16string layerName;
            if (item->restype == kEntryLayerName)
                layerName = textOf(*item);
            else if (!recordName(idOf(*item), layerName))
                layerName.clear();
            // The decision is made at an entry's key and holds for its groups up to the next key.
            // In 91, 330 (A), 90, 62, 330 (B), 90, removing A drops the first 330 with 90 and 62.
            // Group 91 stands before the first key and stays. A layer without a readable name is
            // kept.
            dropping = !layerName.empty() && named(layerName);
        }
        if (dropping) {
            *link = item->rbnext;
            // The item is cut off before it is freed, or koutRelRb would free the rest of the
            // chain with it.
            item->rbnext = nullptr;
            (void)koutRelRb(item);
            removed = true;
        } else {
            link = &item->rbnext;
        }
    }
    // Names that the state does not hold are no error: nothing is written then.
    return removed ? writeState(id, data.head) : Tarn::eOk;
}

Tarn::ErrorStatus KoDbLayerStateManager::getLastRestoredLayerState(KoString& name, KoDbObjectId& id)
{
    id.setNull();
    if (!getDatabase())
        return Tarn::eNotInitializedYet;
    const KoDbObjectId dictionaryId = layerStatesDictionaryId(false);
    if (dictionaryId.isNull())
        return Tarn::eKeyNotFound;
    Tarn::ErrorStatus status = Tarn::eOk;
    auto dictionary = openAs<KoDbDictionary>(dictionaryId, KoDb::kForRead, &status);
    if (!dictionary)
        return status;
    std::unique_ptr<KoDbDictionaryIterator> entries(dictionary->newIterator());
    for (; entries && !entries->done(); entries->next()) {
        Chain data;
        if (readState(entries->objectId(), data) != Tarn::eOk)
            continue;
        for (const resbuf* item = data.head; item; item = item->rbnext)
            if (item->restype == kStateMask) {
                // The first state in the dictionary's order that has the mark is taken. When none
                // has it, id stays null, name keeps its value and the result is eKeyNotFound.
                if ((static_cast<std::uint32_t>(item->resval.rlong) & kLastRestored) != 0) {
                    name = KoString(entries->name());
                    id = entries->objectId();
                    return Tarn::eOk;
                }
                break;
            }
    }
    return Tarn::eKeyNotFound;
}

// The manager of a database

namespace kodb {

void LayerStateManagerDeleter::operator()(KoDbLayerStateManager* manager) const
{
    // The manager's type is complete here, so its destructor runs and frees the implementation
    // half.
    delete manager;
}

} // namespace kodb

KoDbLayerStateManager* kodbLayerStateManager(KoDbDatabase* database)
{
    KoDbImpDatabase* imp = KoDbImpDatabase::of(database);
    if (!imp)
        return nullptr;
    // The first call for a database makes its manager and later calls return the same one, so
    // reactors added to it stay registered. The result is null when the database has no
    // implementation half.
    if (!imp->layerStateManager())
        imp->setLayerStateManager(new KoDbLayerStateManager(database));
    return imp->layerStateManager();
}

KoDbLayerStateManager* KoDbDatabase::getLayerStateManager() const
{
    // The const is cast away because the first call stores a new manager in the database.
    return kodbLayerStateManager(const_cast<KoDbDatabase*>(this));
}

KoDbImpLayerStateManager* KoDbImpDatabase::getImpLayerStateManager()
{
    KoDbLayerStateManager* manager = kodbLayerStateManager(publicDatabase());
    return manager ? manager->imp() : nullptr;
}

Tarn::ErrorStatus kodbPurgeTemporaryLayerStates(KoDbDatabase* database)
{
    KoDbLayerStateManager* manager = kodbLayerStateManager(database);
    if (!manager || !manager->imp())
        return Tarn::eInvalidInput;
    KoArray<KoString> names;
    // The names are collected before anything is deleted, so the dictionary is not being walked
    // while its states are erased. Hidden and dependent states are included.
    Tarn::ErrorStatus status = manager->getLayerStateNames(names, true, true);
    if (status == Tarn::eKeyNotFound)
        return Tarn::eOk;
    constexpr std::uint32_t kTemporary = 0x203FF;
    for (int i = 0; i < names.length(); ++i) {
        KoDbLayerStateManager::LayerStateMask mask = KoDbLayerStateManager::kNone;
        status = manager->getLayerStateMask(names[i].kwszPtr(), mask);
        // The full set of bits must be there: a mask of 0x3FF lacks 0x20000 and is kept, while
        // 0x203FF is deleted.
        if (status == Tarn::eOk && (static_cast<std::uint32_t>(mask) & kTemporary) == kTemporary)
            status = manager->deleteLayerState(names[i].kwszPtr());
    }
    // eKeyNotFound, as from a state without a mask group, is not passed on as a failure.
    return status == Tarn::eKeyNotFound ? Tarn::eOk : status;
}
