// The layers that show one annotation scale of a decomposed drawing, and the layer states that hold them.

#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/entity_name.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/viewports/viewport.h>
#include <kodb/foundation/basics/date.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/xrecord.h>
#include <kodb/objects/scales/annotation_scale.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/symbols/layer_states/layer_state_manager.h>
#include <kodb/symbols/layers/layer_table.h>

#include "database/core/database_imp.h"
#include "objects/scales/scale_imp.h"
#include "operations/composition/anno_scale_composition.h"
#include "symbols/layer_states/layer_state_groups.h"
#include "symbols/layer_states/layer_state_store.h"
#include "symbols/tables/symbol_table_record_imp.h"

#include <cstdio>
#include <memory>

namespace kodb::anno {
namespace {

using enum kodb::layerstates::StateGroup;

// The groups of the records that a layer made for an annotation scale keeps: the record's version, then its ids,
// and for the scale's own record the viewport's number last.
enum RecordGroup : std::int16_t {
    // The record's version and the viewport number share group 70, so a reader tells them apart by
    // position alone: first item or last.
    kRecordVersion = 70,
    kRecordId = 340,
    kRecordViewport = 70,
};

using namespace kodb::layerstates;

// Widens each char by itself, which is correct for ASCII only. The callers here pass the digits of
// std::to_string.
std::u16string toU16(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

// Gives an empty string for a null record or a name that cannot be read, so callers need no status
// check.
std::u16string nameOf(const KoDbSymbolTableRecord* record)
{
    const char16_t* name = nullptr;
    return record && record->getName(name) == Tarn::eOk && name ? std::u16string(name) : std::u16string();
}

bool layerNameInUse(const KoDbLayerTable* table, const std::u16string& name)
{
    return table->has(name.c_str());
}

// Owns a resbuf chain and releases it from the head when the scope ends, so the early returns of
// the readers and writers below leak nothing. Pass it by reference: a copy would release the same
// chain twice.
struct ChainGuard
{
    resbuf* head = nullptr;
    ~ChainGuard() { (void)koutRelRb(head); }
};

// Links a new item behind the last one and returns it as the new last. The first call passes an
// empty head and may pass a null last; later calls must pass the item returned before, as it is
// dereferenced.
resbuf* appendItem(resbuf*& head, resbuf* last, std::int16_t code)
{
    resbuf* item = koutNewRb(code);
    if (!head)
        head = item;
    else
        last->rbnext = item;
    return item;
}

// Finds a name that no layer state has yet: the base itself, else "base (1)", "base (2)" and so
// on. savePerScaleLayerState deletes the state it saves under this name, so a name already in use
// would cost the drawing one of its own states.
std::u16string stateNameFree(KoDbLayerStateManager* manager, const char16_t* base)
{
    if (!manager->hasLayerState(base))
        return base;
    for (int counter = 1;; ++counter) {
        const std::u16string candidate = std::u16string(base) + u" (" + toU16(std::to_string(counter)) + u")";
        if (!manager->hasLayerState(candidate.c_str()))
            return candidate;
    }
}

} // namespace

using namespace kodb::layerstates;

// A name formatted with a scale factor last, which loses its trailing zeros and then a trailing point: 50, not
// 50.0000.
std::u16string withoutTrailingZeros(const KoString& formatted)
{
    std::u16string result = formatted.kwszPtr() ? formatted.kwszPtr() : u"";
    // The point stops this loop, so zeros of the whole part survive: "100.0000" becomes "100."
    // here and "100" below, and "2.5000" becomes "2.5". A text without a point would lose
    // significant zeros, "100" turning into "1".
    while (!result.empty() && result.back() == u'0')
        result.pop_back();
    if (!result.empty() && result.back() == u'.')
        result.pop_back();
    return result;
}

bool isDecompositionLayer(const KoDbObject* layer)
{
    return layer && kodbAnnotative(layer, kDecomposition);
}

// Collects ids rather than open records, so that a caller such as savePerScaleLayerState can open
// each layer for write once the table and the iterator are done with. A null database or an
// unreadable table gives an empty list.
KoArray<KoDbObjectId> decompositionLayers(KoDbDatabase* database)
{
    KoArray<KoDbObjectId> result(0, 8);
    KoDbLayerTable* table = nullptr;
    if (!database || database->getSymbolTable(table, KoDb::kForRead) != Tarn::eOk)
        return result;
    KoDbLayerTableIterator* iterator = nullptr;
    if (table->newIterator(iterator) == Tarn::eOk) {
        for (; !iterator->done(); iterator->step()) {
            KoDbObjectId id;
            if (iterator->getRecordId(id) != Tarn::eOk)
                continue;
            KoDbObjectPointer<KoDbLayerTableRecord> layer(id, KoDb::kForRead);
            // Layers that cannot be opened are passed over, and the pointer closes each record at
            // the end of its turn.
            if (layer.status() == Tarn::eOk && isDecompositionLayer(layer))
                result.append(id);
        }
        delete iterator;
    }
    (void)table->close();
    return result;
}

// The items of the record under the key of the object's extension dictionary; eKeyNotFound for a record without
// any.
Tarn::ErrorStatus readExtensionRecord(const KoDbObject* object, const char16_t* key, ChainGuard& chain)
{
    // The null check must come first, as the second test already reads the object.
    if (!object || object->extensionDictionary().isNull())
        return Tarn::eInvalidInput;
    KoDbObjectPointer<KoDbDictionary> dictionary(object->extensionDictionary(), KoDb::kForRead);
    if (dictionary.status() != Tarn::eOk)
        return dictionary.status();
    KoDbObjectId recordId;
    Tarn::ErrorStatus status = dictionary->getAt(key, recordId);
    if (status != Tarn::eOk)
        return status;
    KoDbObjectPointer<KoDbXrecord> record(recordId, KoDb::kForRead);
    if (record.status() != Tarn::eOk)
        return record.status();
    // The chain goes straight into the caller's guard, which releases it however the caller
    // leaves.
    if ((status = record->rbChain(&chain.head)) != Tarn::eOk)
        return status;
    // Success therefore promises a head that is not null, and readRecordIds dereferences it on
    // that ground.
    return chain.head ? Tarn::eOk : Tarn::eKeyNotFound;
}

// Stores the items as a new record under the key of the object's extension dictionary, which is made when the
// object has none; a record already under the key is kept as it is.
Tarn::ErrorStatus writeExtensionRecord(KoDbObject* object, const char16_t* key, const ChainGuard& chain)
{
    // Making the dictionary changes the object, so it has to be open for write. The result is not
    // looked at here; the test that follows finds out whether a dictionary is there now.
    if (object->extensionDictionary().isNull())
        (void)object->createExtensionDictionary();
    if (object->extensionDictionary().isNull())
        return Tarn::eInvalidObjectId;
    KoDbDictionary* dictionary = nullptr;
    Tarn::ErrorStatus status = kodbOpenKoDbObject(dictionary, object->extensionDictionary(), KoDb::kForWrite);
    if (status != Tarn::eOk)
        return status;
    // The first record written wins: an existing one is neither changed nor compared, and the
    // caller gets the status of the close.
    if (dictionary->has(key))
        return dictionary->close();
    auto* record = new KoDbXrecord;
    KoDbObjectId recordId;
    status = dictionary->setAt(key, record, recordId);
    // A record that the dictionary refused still belongs to this function and is deleted. Once
    // setAt succeeds the database owns it, and it must be closed instead.
    if (status != Tarn::eOk) {
        delete record;
    } else {
        // The chain must hold at least one item because its head is dereferenced. Both writers
        // below start with the version item, so this holds for them.
        status = record->setFromRbChain(*chain.head, object->database());
        (void)record->close();
    }
    const Tarn::ErrorStatus closed = dictionary->close();
    if (status != Tarn::eOk && closed != Tarn::eOk)
        KODB_FATAL(closed);
    return status;
}

// Accepts just the layout 70, 340, 340, 70 at the start of the record and ignores items after the
// fourth. The outputs are untouched unless all four groups match.
Tarn::ErrorStatus readScaleInfo(const KoDbObject* layer, KoDbObjectId& scaleId, KoDbObjectId& sourceLayerId,
                                std::int32_t& viewportIndex)
{
    ChainGuard chain;
    if (const Tarn::ErrorStatus status = readExtensionRecord(layer, kScaleInfoKey, chain); status != Tarn::eOk)
        return status;
    const resbuf* items[4] = {};
    const std::int16_t codes[4] = {kRecordVersion, kRecordId, kRecordId, kRecordViewport};
    const resbuf* item = chain.head;
    for (int k = 0; k < 4; ++k, item = item->rbnext) {
        // The null test guards both the group check and the step to rbnext, so a record that is
        // too short ends here with eInvalidResBuf.
        if (!item || item->restype != codes[k])
            return Tarn::eInvalidResBuf;
        items[k] = item;
    }
    // An id that no longer resolves becomes null and does not fail the read. Callers must expect a
    // null scale or source layer together with eOk.
    if (kodbGetObjectId(scaleId, items[1]->resval.rlname) != Tarn::eOk)
        scaleId.setNull();
    if (kodbGetObjectId(sourceLayerId, items[2]->resval.rlname) != Tarn::eOk)
        sourceLayerId.setNull();
    // The number is kept in 16 bits. Reading it back as a signed 16-bit value preserves the
    // special indexes: -1 stays kAllViewports and -2 stays kModelSpaceOnly.
    viewportIndex = static_cast<std::int16_t>(items[3]->resval.rint);
    return Tarn::eOk;
}

// Builds the items in the very order that readScaleInfo checks. A layer for all viewports gets 70:
// 1, 340: scale, 340: source layer, 70: -1. A change of order or groups here needs the same change
// in the reader.
Tarn::ErrorStatus writeScaleInfo(KoDbObject* layer, KoDbObjectId scaleId, KoDbObjectId sourceLayerId,
                                 std::int32_t viewportIndex)
{
    ChainGuard chain;
    resbuf* last = appendItem(chain.head, nullptr, kRecordVersion);
    last->resval.rint = 1;
    last = appendItem(chain.head, last, kRecordId);
    (void)kodbGetKdsName(last->resval.rlname, scaleId);
    last = appendItem(chain.head, last, kRecordId);
    (void)kodbGetKdsName(last->resval.rlname, sourceLayerId);
    last = appendItem(chain.head, last, kRecordViewport);
    last->resval.rint = static_cast<std::int16_t>(viewportIndex);
    return writeExtensionRecord(layer, kScaleInfoKey, chain);
}

// The version's group is checked but not its value. When a later item has the wrong group, the ids
// before it have already been stored, so the array is meaningful only after eOk.
Tarn::ErrorStatus readRecordIds(const KoDbObject* object, const char16_t* key, KoDbObjectId (&ids)[3])
{
    ChainGuard chain;
    if (const Tarn::ErrorStatus status = readExtensionRecord(object, key, chain); status != Tarn::eOk)
        return status;
    if (chain.head->restype != kRecordVersion)
        return Tarn::eInvalidResBuf;
    const resbuf* item = chain.head->rbnext;
    for (int k = 0; k < 3; ++k, item = item->rbnext) {
        if (!item || item->restype != kRecordId)
            return Tarn::eInvalidResBuf;
        // As in readScaleInfo, an id that does not resolve becomes null and the rest are still
        // read.
        if (kodbGetObjectId(ids[k], item->resval.rlname) != Tarn::eOk)
            ids[k].setNull();
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus writeRecordIds(KoDbObject* object, const char16_t* key, const KoDbObjectId (&ids)[3])
{
    ChainGuard chain;
    resbuf* last = appendItem(chain.head, nullptr, kRecordVersion);
    last->resval.rint = 1;
    // The array's order is the record's order, and readRecordIds fills its array by the same
    // positions.
    for (const KoDbObjectId id : ids) {
        last = appendItem(chain.head, last, kRecordId);
        (void)kodbGetKdsName(last->resval.rlname, id);
    }
    return writeExtensionRecord(object, key, chain);
}

// Leaves the name and the extension dictionary alone. joinLayerStates relies on this: it can lend
// a layer another one's properties and give its own back without renaming it. Setters that fail
// are passed over.
Tarn::ErrorStatus copyLayerProperties(const KoDbLayerTableRecord* from, KoDbLayerTableRecord* to)
{
    if (!from || !to)
        return Tarn::eInvalidInput;
    to->setIsOff(from->isOff());
    (void)to->setIsFrozen(from->isFrozen());
    to->setIsLocked(from->isLocked());
    (void)to->setIsPlottable(from->isPlottable());
    to->setVPDFLT(from->VPDFLT());
    to->setColor(from->color());
    (void)to->setLineWeight(from->lineWeight());
    (void)to->setLinetypeObjectId(from->linetypeObjectId());
    // Without a valid plot style on the source, the target keeps the one it has.
    if (from->plotStyleNameId().isValid())
        (void)to->setPlotStyleName(from->plotStyleNameId());
    return Tarn::eOk;
}

// The state's data is one flat list in which a layer entry, by name or by id, is followed by that
// layer's properties. The loop skips to the wanted layer, applies its items, and stops at the next
// layer entry. A state that does not list the layer leaves the target unchanged and still gives
// eOk.
Tarn::ErrorStatus readStoredLayerProperties(KoDbLayerStateManager* manager, KoDbLayerTableRecord* target,
                                            const char16_t* stateName, const char16_t* layerName)
{
    if (!manager || !manager->imp() || !manager->imp()->database())
        return Tarn::eNotInitializedYet;
    if (!target)
        return Tarn::eOutOfMemory;
    // A record that was just created and is not in a database yet also counts as writable, which
    // is how joinLayerStates uses this.
    if (!target->isWriteEnabled())
        return Tarn::eNotOpenForWrite;
    const KoDbObjectId stateId = findState(*manager, stateName);
    if (stateId.isNull())
        return Tarn::eKeyNotFound;
    Chain data;
    Tarn::ErrorStatus status = readState(stateId, data);
    if (status != Tarn::eOk)
        return status;
    // Linetypes and plot styles are looked up in the manager's database, as the target may not
    // belong to any.
    KoDbDatabase* database = manager->imp()->database();
    const KoString wanted(layerName);
    // Layer names compare without regard to case, so "WALLS" in the state matches "Walls".
    const auto names = [&](const std::u16string& name) { return wanted.compareNoCase(name.c_str()) == 0; };
    bool applying = false;
    // A linetype or plot style that cannot be set is noted, not returned at once, so that the
    // layer's other properties are still applied.
    bool linetypeFailed = false;
    bool plotStyleFailed = false;
    for (const resbuf* item = data.head; item; item = item->rbnext) {
        if (item->restype == kEntryLayerName || item->restype == kEntryLayerId) {
            std::u16string name;
            if (item->restype == kEntryLayerName)
                name = textOf(*item);
            else
                (void)recordName(idOf(*item), name);
            // A second layer entry ends the wanted layer's run; going on would put another layer's
            // properties on the target.
            if (applying)
                break;
            if (names(name)) {
                applying = true;
                (void)target->setName(name.c_str());
            }
            continue;
        }
        if (!applying)
            continue;
        switch (item->restype) {
        // One bit for each property: 1 off, 2 frozen, 4 locked, 8 plottable, 16 frozen in new
        // viewports. A value of 12 gives a layer that is locked and plottable, on and thawed.
        case kEntryFlags: {
            const std::int32_t flags = item->resval.rlong;
            target->setIsOff((flags & 1) != 0);
            (void)target->setIsFrozen((flags & 2) != 0);
            target->setIsLocked((flags & 4) != 0);
            (void)target->setIsPlottable((flags & 8) != 0);
            target->setVPDFLT((flags & 16) != 0);
            break;
        }
        case kEntryColorIndex: {
            KoCmColor color;
            (void)color.setColorIndex(item->resval.rint);
            target->setColor(color);
            break;
        }
        // Red is in the third byte, green in the second, blue in the lowest: 0xFF8000 gives 255,
        // 128, 0. When a layer has both an index and a true colour, the later item wins.
        case kEntryTrueColor: {
            KoCmColor color;
            (void)color.setRGB((item->resval.rlong >> 16) & 0xFF, (item->resval.rlong >> 8) & 0xFF,
                               item->resval.rlong & 0xFF);
            target->setColor(color);
            break;
        }
        case kEntryLinetypeName: {
            KoDbObjectId linetype;
            KoDbObjectPointer<KoDbObject> table(linetypeTableOf(database), KoDb::kForRead);
            // The cast also covers a table that could not be opened: the null result counts as a
            // failed linetype.
            auto* symbols = KoDbSymbolTable::cast(table.object());
            if (!symbols || symbols->getAt(textOf(*item).c_str(), linetype) != Tarn::eOk ||
                target->setLinetypeObjectId(linetype) != Tarn::eOk)
                linetypeFailed = true;
            break;
        }
        case kEntryLinetypeId: {
            const KoDbObjectId linetype = idOf(*item);
            // A state can outlive the linetype it refers to, so null and erased ids are sorted out
            // before the target is touched.
            if (linetype.isNull() || linetype.isErased() || target->setLinetypeObjectId(linetype) != Tarn::eOk)
                linetypeFailed = true;
            break;
        }
        case kEntryLineWeight: (void)target->setLineWeight(static_cast<KoDb::LineWeight>(item->resval.rint)); break;
        case kEntryPlotStyleName: {
            KoDbObjectId style;
            if (plotStyleByName(database, textOf(*item).c_str(), style) != Tarn::eOk || style.isNull() ||
                target->setPlotStyleName(style) != Tarn::eOk)
                plotStyleFailed = true;
            break;
        }
        case kEntryPlotStyleId: {
            const KoDbObjectId style = idOf(*item);
            if (style.isNull() || style.isErased() || target->setPlotStyleName(style) != Tarn::eOk)
                plotStyleFailed = true;
            break;
        }
        default: break;
        }
    }
    // One status can be returned, and the linetype's comes first, even if the plot style failed
    // too. With either of them the remaining properties have been applied, so a caller may go on.
    if (linetypeFailed)
        return Tarn::eUndefinedLineType;
    return plotStyleFailed ? Tarn::eBadPlotStyleName : Tarn::eOk;
}

// The manager is given ids, not properties. For each state that holds the source layer, the new
// layer therefore takes on the properties stored there, is added to the state, and then gets its
// own properties back.
Tarn::ErrorStatus joinLayerStates(KoDbObjectId newLayerId, KoDbObjectId sourceLayerId, KoDbObjectId scaleId,
                                  KoDbDatabase* database)
{
    std::u16string sourceName;
    if (!recordName(sourceLayerId, sourceName))
        return Tarn::eInvalidInput;
    KoDbLayerStateManager* manager = kodbLayerStateManager(database);
    if (!manager)
        return Tarn::eOk;
    KoArray<KoString> states;
    Tarn::ErrorStatus status = manager->getLayerStateNames(states);
    // A drawing without layer states has nothing to join, which counts as success.
    if (status == Tarn::eKeyNotFound)
        return Tarn::eOk;
    if (status != Tarn::eOk)
        return status;
    const KoString wanted(sourceName.c_str());
    for (int k = 0; k < states.length(); ++k) {
        const char16_t* state = states[k].kwszPtr();
        KoArray<KoString> layers;
        // A state whose layers cannot be listed is left out, and the others are still handled.
        if (manager->getLayerStateLayers(layers, state) != Tarn::eOk)
            continue;
        bool holds = false;
        for (int n = 0; n < layers.length() && !holds; ++n)
            holds = wanted.compareNoCase(layers[n].kwszPtr()) == 0;
        if (!holds)
            continue;
        auto stored = std::make_unique<KoDbLayerTableRecord>();
        status = readStoredLayerProperties(manager, stored.get(), state, sourceName.c_str());
        // These two statuses mean that the other properties were read, so the layer can still join
        // the state.
        if (status != Tarn::eOk && status != Tarn::eUndefinedLineType && status != Tarn::eBadPlotStyleName)
            return status;
        KoDbObjectPointer<KoDbLayerTableRecord> layer(newLayerId, KoDb::kForWrite);
        if (layer.status() != Tarn::eOk)
            return layer.status();
        // Keeps the new layer's own properties while it carries those of the state. Without this
        // copy each state would leave its mark on the drawing's layer.
        KoDbLayerTableRecord current;
        (void)copyLayerProperties(layer, &current);
        (void)copyLayerProperties(stored.get(), layer);
        KoDbObjectId stateScale;
        // A state saved for another annotation scale must not show this layer, so it enters that
        // state frozen whatever the source layer's flag was. A state without a recorded scale
        // keeps the source's flag.
        if (KoDbImpDatabase::of(database)->getImpLayerStateManager()->getLayerStateAnnotationScale(stateScale, state) ==
                Tarn::eOk &&
            !stateScale.isNull() && stateScale != scaleId)
            (void)layer->setIsFrozen(true);
        (void)layer.close();
        // The layer was closed just above, so the manager can open it by id and finds the borrowed
        // properties on it.
        KoArray<KoDbObjectId> added(0, 1);
        added.append(newLayerId);
        (void)manager->addLayerStateLayers(state, added);
        // Opened again to give back the copy taken earlier, before the next state lends its own
        // properties.
        if (layer.open(newLayerId, KoDb::kForWrite) == Tarn::eOk)
            (void)copyLayerProperties(&current, layer);
    }
    return Tarn::eOk;
}

} // namespace kodb::anno

using namespace kodb::anno;
using namespace kodb::layerstates;

namespace {

// The name that a new layer wanted under a name gets: the first takes it; the second renames the first to "(1)"
// and becomes "(2)"; later ones take the next free number.
std::u16string claimLayerName(KoDbLayerTable* table, const std::u16string& wanted)
{
    // For "Walls @ 50", the first call returns the plain name. The second finds it taken, renames
    // that layer to "Walls @ 50 (1)" and returns "Walls @ 50 (2)". The third finds the plain name
    // free but "(1)" in use, tries "(2)", and returns "(3)".
    std::u16string candidate = wanted;
    for (int counter = 1;;) {
        if (!layerNameInUse(table, candidate)) {
            if (counter == 1) {
                // A free plain name is not enough: if "(1)" exists, the numbering has begun, and
                // the plain name must stay unused.
                if (!layerNameInUse(table, wanted + u" (1)"))
                    break;
                counter = 2;
                candidate = wanted + u" (2)";
                continue;
            }
            // Reached when "(2)" is free. If the plain name's layer has been renamed already,
            // getAt finds nothing and no rename takes place.
            if (counter == 2) {
                KoDbLayerTableRecord* first = nullptr;
                if (table->getAt(wanted.c_str(), first, KoDb::kForWrite) == Tarn::eOk) {
                    (void)first->setName((wanted + u" (1)").c_str());
                    (void)first->close();
                }
            }
            break;
        }
        ++counter;
        candidate = wanted + u" (" + toU16(std::to_string(counter)) + u")";
    }
    return candidate;
}

} // namespace

// Looks for a layer already made for the same source, scale and viewport, and otherwise makes one.
// Without a layer name prefix, repeated calls with the same arguments return the same layer; with
// a prefix, existing layers are not reused.
Tarn::ErrorStatus KoDbImpAnnoScaleCompositionReactor::getOrCreateDecompositionLayer(KoDbObjectId sourceLayerId,
                                                                                    const KoDbAnnotationScale* scale,
                                                                                    KoDbDatabase* database,
                                                                                    KoDbObjectId& layerId,
                                                                                    std::int32_t viewportIndex)
{
    if (!scale)
        return Tarn::eInvalidInput;
    double paper = 0.0;
    double drawing = 0.0;
    Tarn::ErrorStatus status = scale->getPaperUnits(paper);
    if (status != Tarn::eOk)
        return status;
    if ((status = scale->getDrawingUnits(drawing)) != Tarn::eOk)
        return status;
    // Rules out a division by zero and a factor of zero, neither of which can name a layer.
    if (paper == 0.0 || drawing == 0.0)
        return Tarn::eInvalidInput;
    const double factor = drawing / paper;
    // The scale's unique identifier is used as its object id; it is the value recorded on the
    // layer and compared with the viewports' scales.
    const auto scaleId = KoDbObjectId::fromCheckedValue(static_cast<std::uint64_t>(scale->uniqueIdentifier()));

    // Opened for write from the start, since the same open table serves the search, the renaming
    // in claimLayerName and the adding of the new layer.
    KoDbLayerTable* table = nullptr;
    if ((status = database->getSymbolTable(table, KoDb::kForWrite)) != Tarn::eOk)
        return status;
    std::u16string baseName;
    KoDbLayerTableIterator* iterator = nullptr;
    if (table->newIterator(iterator) == Tarn::eOk) {
        for (; !iterator->done(); iterator->step()) {
            KoDbObjectId id;
            if (iterator->getRecordId(id) != Tarn::eOk || id == sourceLayerId)
                continue;
            KoDbObjectPointer<KoDbLayerTableRecord> layer(id, KoDb::kForRead);
            if (layer.status() != Tarn::eOk || !isDecompositionLayer(layer))
                continue;
            KoDbObjectId layerScale;
            KoDbObjectId layerSource;
            std::int32_t layerViewport = 0;
            // The mark alone does not tell whose layer it is; the recorded source does. A marked
            // layer without a readable record is passed over.
            if (readScaleInfo(layer, layerScale, layerSource, layerViewport) != Tarn::eOk ||
                layerSource != sourceLayerId)
                continue;
            if (layerScale == scaleId && layerViewport == viewportIndex && layerNamePrefix.empty()) {
                layerId = id;
                // This early way out has to release the iterator and close the table itself.
                delete iterator;
                return table->close();
            }
            // A layer for one viewport is named after the layer of the same source and scale for
            // all viewports, when there is one. The search goes on, as an exact match may still
            // follow.
            if (viewportIndex != kAllViewports && layerViewport == kAllViewports && layerScale == scaleId)
                baseName = nameOf(layer);
        }
        delete iterator;
    }

    KoDbObjectPointer<KoDbLayerTableRecord> source(sourceLayerId, KoDb::kForRead);
    std::u16string name;
    // Viewport positions count from 0 but names from 1: with the base "Walls @ 50", index 0 gives
    // "Walls @ 50 VP1" and kModelSpaceOnly gives "Walls @ 50 VPModel".
    if (viewportIndex != kAllViewports && !baseName.empty()) {
        KoString formatted;
        if (viewportIndex == kModelSpaceOnly)
            formatted.format(u"%s VPModel", baseName.c_str());
        else
            formatted.format(u"%s VP%d", baseName.c_str(), static_cast<int>(viewportIndex + 1));
        name = formatted.kwszPtr();
    } else {
        KoString formatted;
        // The factor is drawing units per paper unit: 1 paper unit to 50 drawing units gives
        // "Walls @ 50.0000", then "Walls @ 50". It must stay last in the text for the zeros to be
        // trimmed.
        formatted.format(u"%s @ %.4f", nameOf(source).c_str(), factor);
        const std::u16string wanted =
            (layerNamePrefix.empty() ? std::u16string() : layerNamePrefix + u"|") + withoutTrailingZeros(formatted);
        name = claimLayerName(table, wanted);
    }

    auto* layer = new KoDbLayerTableRecord;
    if (source.status() == Tarn::eOk)
        (void)copyLayerProperties(source, layer);
    (void)source.close();
    // Until the table takes the record, this function owns it and deletes it on failure.
    if ((status = layer->setName(name.c_str())) != Tarn::eOk) {
        delete layer;
        (void)table->close();
        return status;
    }
    // A prefixed name has the "prefix|layer" form of a layer from an external reference, and the
    // flag marks the record to match.
    if (!layerNamePrefix.empty())
        layer->recordImp()->setXrefDependentFlag(true);
    // From here the database owns the record. The mark and the scale record are written while it
    // is still open; it is closed before joinLayerStates, which opens it again for write by its
    // id.
    status = table->add(layerId, layer);
    layersCreated = true;
    if (status != Tarn::eOk) {
        delete layer;
        (void)table->close();
        return status;
    }
    (void)kodbSetAnnotative(layer, true, kDecomposition, database);
    (void)writeScaleInfo(layer, scaleId, sourceLayerId, viewportIndex);
    (void)table->close();
    (void)layer->close();
    (void)joinLayerStates(layerId, sourceLayerId, scaleId, database);
    (void)freezeInViewports(layerId, scaleId, viewportIndex, database);
    // The layer is handed back even if joining the layer states or freezing it in viewports did
    // not succeed.
    return Tarn::eOk;
}

// The index is a position in the viewports list, so the list must keep its order between choosing
// an index and using it here. The first viewport that fails ends the loop, and those handled
// before it stay frozen.
Tarn::ErrorStatus KoDbImpAnnoScaleCompositionReactor::freezeInViewports(KoDbObjectId layerId, KoDbObjectId scaleId,
                                                                        std::int32_t viewportIndex,
                                                                        KoDbDatabase* database)
{
    if (!database || !layerId.isValid() || !scaleId.isValid())
        return Tarn::eInvalidInput;
    KoArray<KoDbObjectId> frozen(0, 1);
    frozen.append(layerId);
    for (int k = 0; k < viewports.length(); ++k) {
        KoDbObjectPointer<KoDbViewport> viewport(viewports[k], KoDb::kForWrite);
        if (viewport.status() != Tarn::eOk)
            return viewport.status();
        bool freeze = false;
        if (viewportIndex == kAllViewports) {
            // A layer for all viewports stays visible where its own scale is shown. A viewport
            // without a scale does not freeze it either.
            const KoDbObjectId shown = viewport->annotationScale();
            freeze = !shown.isNull() && shown != scaleId;
        } else {
            // With index 1 and three viewports, the layer is frozen in 0 and 2. kModelSpaceOnly is
            // negative and equals no position, so such a layer is frozen in every listed viewport.
            freeze = k != viewportIndex;
        }
        if (freeze) {
            const Tarn::ErrorStatus status = viewport->freezeLayersInViewport(frozen);
            if (status != Tarn::eOk)
                return status;
        }
    }
    return Tarn::eOk;
}

// Sets the decomposition layers as the current scale needs them, saves that as a layer state, and
// then puts the layers back by way of a temporary state.
Tarn::ErrorStatus KoDbImpAnnoScaleCompositionReactor::savePerScaleLayerState(KoDbDatabase* database)
{
    // When annotative objects show at all scales, there is no single scale to save a state for.
    if (database->annoAllVisible())
        return Tarn::eOk;
    KoDbLayerStateManager* manager = kodbLayerStateManager(database);
    if (!manager)
        return Tarn::eOk;
    // Must be saved before the loop below changes any frozen flag, since it is what brings the
    // flags back at the end.
    const std::u16string temporary = stateNameFree(manager, u"decomp_temp");
    (void)manager->saveLayerState(temporary.c_str(), static_cast<KoDbLayerStateManager::LayerStateMask>(1023),
                                  KoDbObjectId::kNull);

    const KoDbObjectId current = database->cannoscaleId();
    // The ratio goes into the state's name only; 1 stands in when there is no current scale or it
    // cannot be read.
    double ratio = 1.0;
    if (!current.isNull()) {
        std::unique_ptr<KoDbAnnotationScale> scale(kodb::newBoundAnnotationScale(current));
        if (!scale || scale->getScale(ratio) != Tarn::eOk)
            ratio = 1.0;
    }
    for (const KoDbObjectId id : decompositionLayers(database)) {
        KoDbObjectPointer<KoDbLayerTableRecord> layer(id, KoDb::kForWrite);
        if (layer.status() != Tarn::eOk)
            continue;
        KoDbObjectId scaleId;
        KoDbObjectId sourceId;
        std::int32_t viewport = 0;
        const bool info = readScaleInfo(layer, scaleId, sourceId, viewport) == Tarn::eOk;
        // Layers of the current scale that model space shows follow their source layer's frozen
        // flag. Layers of other scales or of one viewport, and those without a readable record,
        // are frozen. A source that cannot be opened counts as thawed.
        if (info && scaleId == current && (viewport == kAllViewports || viewport == kModelSpaceOnly)) {
            KoDbObjectPointer<KoDbLayerTableRecord> source(sourceId, KoDb::kForRead);
            (void)layer->setIsFrozen(source.status() == Tarn::eOk && source->isFrozen());
        } else {
            (void)layer->setIsFrozen(true);
        }
    }

    KoDbDate today(KoDbDate::kInitLocalTime);
    std::int16_t month = 0;
    std::int16_t day = 0;
    std::int16_t year = 0;
    today.getDate(month, day, year);
    KoString formatted;
    formatted.format(u"2008 Model_%d-%d-%d_Scale %.4f", static_cast<int>(year), static_cast<int>(month),
                     static_cast<int>(day), ratio);
    // The ratio is last in the text for the sake of this trimming: "Scale 0.0200" becomes "Scale
    // 0.02" and "Scale 1.0000" becomes "Scale 1".
    const std::u16string name = withoutTrailingZeros(formatted);
    (void)manager->saveLayerState(
        name.c_str(), static_cast<KoDbLayerStateManager::LayerStateMask>(kDecompositionStateMask), KoDbObjectId::kNull);
    (void)manager->restoreLayerState(temporary.c_str(), KoDbObjectId::kNull);
    (void)manager->deleteLayerState(temporary.c_str());
    // The temporary state has to be restored before it is deleted. Results of the save, restore
    // and delete calls are not passed on.
    return Tarn::eOk;
}
