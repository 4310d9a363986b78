/*
 * Keeps a layer's switches, colour, linetype, line weight, plot style and material, and carries
 * them to and from zsf filers, ztx groups and the old s_layer structure. The methods reach that
 * state in a KoDbImpLayerTableRecord through layerState(), and a setter that can refuse a value
 * does so before it stores anything. Transparency and description live in extended data instead,
 * and the reconciled mark in an xrecord of the extension dictionary. A linetype read by name stays
 * pending until resolvePendingLinetype() finds its record, at the end of ztxInFields() or later
 * through resolvePendingReferences(). The two zsf methods must agree on field order and version
 * limits, since the fields carry no tags.
 */
#include <kodb/database/audit/audit_info.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/core/layer_cache.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/header/header.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/entity_name.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/dictionary_with_default.h>
#include <kodb/objects/dictionaries/xrecord.h>
#include <kodb/objects/materials/material.h>
#include <kodb/platform/interop/guid.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/layers/layer_legacy.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/linetypes/linetype_table.h>
#include <kodb/symbols/tables/reg_app_table.h>
#include <kodb/symbols/tables/symbol_names.h>

#include "database/entities/entity_references.h"
#include "database/filers/exchange/shared_group_codes.h"
#include "database/header/unit_tables.h"
#include "database/ids/reference_check.h"
#include "foundation/basics/held_exception.h"
#include "foundation/strings/text_copy.h"
#include "runtime/host/fatal.h"
#include "symbols/layers/layer_record_imp.h"
#include "symbols/layers/messages.h"
#include "symbols/tables/symbol_table_record_imp.h"

#include <algorithm>
#include <memory>
#include <string>

KORX_CONS_DEFINE_MEMBERS(KoDbLayerTableRecord, KoDbSymbolTableRecord, .drawingVersion = KoDb::kZsfR12,
                         .ztxName = u"LAYER", .appName = u"Plexibase Classes")

namespace {

// Tells whether the filer's format is no newer than the limit. A filer that gives no version gets
// the caller's own answer, unknown, so the call site decides which layout applies then.
bool versionAtMost(const KoDbZsfFiler* filer, KoDb::KoDbZsfVersion limit, bool unknown)
{
    KoDb::KoDbZsfVersion version{};
    KoDb::MaintenanceReleaseVersion maintenance{};
    if (filer->zsfVersion(version, maintenance) != Tarn::eOk)
        return unknown;
    return version <= limit;
}

// A filer that cannot tell its version is taken to be of the current one, so the version tests on
// groups then treat it as the newest format.
KoDb::KoDbZsfVersion ztxVersionOf(const KoDbZtxFiler* filer)
{
    KoDb::KoDbZsfVersion version{};
    KoDb::MaintenanceReleaseVersion maintenance{};
    if (filer->zsfVersion(version, maintenance) != Tarn::eOk)
        return KoDb::kZsfCurrent;
    return version;
}

// An id that the filer could not resolve leaves the field empty; the read goes on.
Tarn::ErrorStatus readOptionalHardPointer(KoDbZsfFiler* filer, KoDbObjectId& field)
{
    KoDbHardPointerId id;
    const Tarn::ErrorStatus status = filer->readHardPointerId(&id);
    if (status == Tarn::eUnknownHandle) {
        // The filer holds on to its status. Left uncleared, the unknown handle would come back
        // from the filerStatus() checks of zsfInFields() and end a read that can go on.
        filer->setFilerStatus(Tarn::eOk);
        field = KoDbObjectId();
        return Tarn::eOk;
    }
    if (status == Tarn::eOk)
        field = id;
    return status;
}

} // namespace

// The implementation object is made here and handed to the base class; the methods below get at it
// through layerState().
KoDbLayerTableRecord::KoDbLayerTableRecord() : KoDbSymbolTableRecord(new KoDbImpLayerTableRecord(this)) {}

KoDbLayerTableRecord::~KoDbLayerTableRecord() = default;

bool KoDbLayerTableRecord::isFrozen() const
{
    return layerState(*this).frozen;
}

namespace {

// A thawed layer has entities to regenerate; a layer frozen while a layout is current leaves viewports to refresh.
void tellDocumentOfFreezing(const KoDbLayerTableRecord& layer, bool frozen)
{
    KoDbDatabase* database = layer.database();
    // Without globals there is no document to tell, and the live section is not redrawn either.
    KoDbGlobals* globals = getGlobalsOf(database);
    if (!globals)
        return;
    // Called after the new state is stored, so whatever looks at the layer from here on sees it
    // frozen or thawed already.
    if (!frozen) {
        globals->setRegenerationMarked(true);
        globals->layerThawed(layer.objectId());
    } else if (!database->tilemode()) {
        globals->layerFrozenInLayout(layer.objectId());
    }
    kodb::redrawLiveSectionOnLayer(database, layer.objectId());
}

} // namespace

Tarn::ErrorStatus KoDbLayerTableRecord::setIsFrozen(bool frozen)
{
    KoDbDatabase* database = this->database();
    const KoDbHostApplicationServices* host = kodbHostApplicationServices();
    // The current layer of the working database is refused whichever way the flag is to go. In a
    // database that is not the working one, the current layer passes this test.
    if (database && host && host->workingDatabase() == database && database->clayer() == objectId())
        return Tarn::eInvalidLayer;
    kodb::noteLayerChange(*this);
    assertWriteEnabled();
    KoDbImpLayerTableRecord& state = layerState(*this);
    // Compared before the store, because afterwards the old value is gone. Setting a frozen layer
    // frozen again succeeds but starts no regeneration or viewport refresh.
    const bool changes = state.frozen != frozen;
    state.frozen = frozen;
    if (changes && database && host && host->workingDatabase() == database)
        tellDocumentOfFreezing(*this, frozen);
    return Tarn::eOk;
}

bool KoDbLayerTableRecord::isOff() const
{
    return layerState(*this).off;
}

void KoDbLayerTableRecord::setIsOff(bool off)
{
    kodb::noteLayerChange(*this);
    assertWriteEnabled();
    layerState(*this).off = off;
}

bool KoDbLayerTableRecord::isLocked() const
{
    return layerState(*this).locked;
}

void KoDbLayerTableRecord::setIsLocked(bool locked)
{
    assertWriteEnabled();
    layerState(*this).locked = locked;
}

bool KoDbLayerTableRecord::VPDFLT() const
{
    return layerState(*this).frozenInNewViewports;
}

void KoDbLayerTableRecord::setVPDFLT(bool frozen)
{
    kodb::noteLayerChange(*this);
    assertWriteEnabled();
    layerState(*this).frozenInNewViewports = frozen;
}

bool KoDbLayerTableRecord::isPlottable() const
{
    return layerState(*this).plottable;
}

Tarn::ErrorStatus KoDbLayerTableRecord::setIsPlottable(bool plottable)
{
    // Refused before the write is asserted, so a refusal leaves the record untouched. Turning
    // plotting off is accepted for Defpoints as for other layers.
    if (plottable && layerState(*this).isDefpoints)
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    layerState(*this).plottable = plottable;
    return Tarn::eOk;
}

// Hidden is no flag of its own: it is a leading '*' in the name, so "*Temp" is hidden and "Temp"
// is not. An empty name yields its terminator here and counts as visible.
bool KoDbLayerTableRecord::isHidden() const
{
    return layerState(*this).name()[0] == u'*';
}

// The same question for a layer that is not open. A null id, or one that does not open as a layer,
// answers false, so false does not prove that the layer exists.
bool KoDbLayerTableRecord::isHidden(KoDbObjectId layerId)
{
    if (layerId.isNull())
        return false;
    KoDbLayerTableRecord* object = nullptr;
    if (kodbOpenKoDbObject(object, layerId, KoDb::kForRead) != Tarn::eOk)
        return false;
    const bool hidden = object->isHidden();
    (void)object->close();
    return hidden;
}

// Hides or shows by renaming: "Temp" becomes "*Temp" and back. References to the layer go by
// object id, so they are not touched here.
Tarn::ErrorStatus KoDbLayerTableRecord::setIsHidden(bool hidden)
{
    KoDbImpLayerTableRecord& state = layerState(*this);
    // Layer 0, Defpoints and the layers of a reference keep their names, so they can be neither
    // hidden nor shown.
    if (state.isLayerZero || state.isDefpoints || isDependent())
        return Tarn::eInvalidInput;
    // A copy, because setName() replaces the name that state.name() points to.
    const std::u16string current = state.name();
    if (hidden == isHidden())
        return Tarn::eOk;
    if (hidden && current.empty())
        return Tarn::eInvalidInput;
    // The name without its star goes through setName() with its checks on, so showing "*Temp" can
    // fail where setName() refuses "Temp".
    if (!hidden)
        return setName(current.substr(1).c_str());
    // A hidden name is not a valid symbol name: the '*' goes past the checks, but not past another layer of it.
    const std::u16string renamed = u"*" + current;
    if (state.nameHeldByOther(renamed.c_str()))
        return Tarn::eDuplicateRecordName;
    // The checks must come back on whatever setName() answers. That is why the status is held and
    // nothing returns between the two calls.
    state.suspendNameChecks(true);
    const Tarn::ErrorStatus status = setName(renamed.c_str());
    state.suspendNameChecks(false);
    return status;
}

// True for a layer marked as used and also for the current layer of its database, which counts
// without the mark.
bool KoDbLayerTableRecord::isInUse() const
{
    if (layerState(*this).inUse)
        return true;
    const KoDbDatabase* database = this->database();
    return database && database->clayer() == objectId();
}

bool KoDbLayerTableRecord::isLayerZero() const
{
    return layerState(*this).isLayerZero;
}

bool KoDbLayerTableRecord::isDefpoints() const
{
    return layerState(*this).isDefpoints;
}

KoCmColor KoDbLayerTableRecord::color() const
{
    return layerState(*this).color;
}

KoCmEntityColor KoDbLayerTableRecord::entityColor() const
{
    return layerState(*this).color.entityColor();
}

void KoDbLayerTableRecord::setColor(const KoCmColor& color)
{
    kodb::noteLayerChange(*this);
    if (color.isByLayer() || color.isByBlock())
        return; // the public setter has no status: a refused colour leaves the layer's own
    assertWriteEnabled();
    layerState(*this).color = color;
}

KoDbObjectId KoDbLayerTableRecord::linetypeObjectId() const
{
    return layerState(*this).linetypeId;
}

namespace kodb {

// Records in the working document's globals that its layer table changed. Layers without a
// database, or of a database that is not the working one, are passed over, since the globals
// reached here belong to the working document.
void noteLayerChange(const KoDbLayerTableRecord& layer, std::int32_t value)
{
    const KoDbHostApplicationServices* host = kodbHostApplicationServices();
    KoDbGlobals* globals = host ? host->workingGlobals() : nullptr;
    if (globals && layer.database() && host->workingDatabase() == layer.database())
        globals->setChangedLayerTable(value);
}

// Decides whether an id may be a layer's linetype, without changing the layer. A null id passes if
// checkOwnReference() lets it through, and leaves the layer without a linetype record.
Tarn::ErrorStatus checkLayerLinetype(const KoDbLayerTableRecord& layer, KoDbObjectId linetypeId)
{
    const KoDbDatabase* database = layer.database();
    // Comes first, so that an id the database does not own is turned down before it is compared or
    // opened.
    if (const Tarn::ErrorStatus own = kodb::checkOwnReference(database, linetypeId); own != Tarn::eOk)
        return own;
    // A layer's own linetype is a real one: the linetypes that defer to the layer or the block are not.
    if (!linetypeId.isNull() && database) {
        const KoDbHeader& header = headerOf(database);
        if (linetypeId == header.filedObject(KoDbHeader::FiledObject::kByLayerLinetype) ||
            linetypeId == header.filedObject(KoDbHeader::FiledObject::kByBlockLinetype))
            return Tarn::eInvalidInput;
    }
    if (linetypeId.isNull())
        return Tarn::eOk;
    // Opening with a typed pointer tests two things at once: that the object exists and that it is
    // a linetype. The object itself is not needed, so it is closed straight away.
    KoDbLinetypeTableRecord* linetype = nullptr;
    const Tarn::ErrorStatus opened = kodbOpenKoDbObject(linetype, linetypeId, KoDb::kForRead);
    if (opened == Tarn::eOk)
        return linetype->close();
    // A linetype that someone holds open is known by its class.
    if (opened == Tarn::eWasOpenForWrite || opened == Tarn::eWasOpenForNotify || opened == Tarn::eAtMaxReaders)
        return linetypeId.objectClass()->isDerivedFrom(KoDbLinetypeTableRecord::desc()) ? Tarn::eOk
                                                                                        : Tarn::eNotThatKindOfClass;
    return opened;
}

} // namespace kodb

Tarn::ErrorStatus KoDbLayerTableRecord::setLinetypeObjectId(KoDbObjectId linetypeId)
{
    if (const Tarn::ErrorStatus refused = kodb::checkLayerLinetype(*this, linetypeId); refused != Tarn::eOk)
        return refused;
    assertWriteEnabled();
    layerState(*this).linetypeId = linetypeId;
    // An explicit id ends the wait for a linetype named in an exchange file. If the flag stayed
    // set, a later resolvePendingReferences() could replace this id with the record of the old
    // name.
    layerState(*this).hasPendingLinetype = false;
    return Tarn::eOk;
}

// The layer stores a small table index, not the weight; lineWeightAt() turns it back. The index
// must fit the five bits that zsfOutFields() gives it.
KoDb::LineWeight KoDbLayerTableRecord::lineWeight() const
{
    return static_cast<KoDb::LineWeight>(kodb::lineWeightAt(layerState(*this).weightIndex()));
}

Tarn::ErrorStatus KoDbLayerTableRecord::setLineWeight(KoDb::LineWeight weight)
{
    kodb::noteLayerChange(*this);
    // A weight outside the table has no index and is refused, with the stored weight left as it
    // was.
    const std::uint8_t index = kodb::lineWeightIndex(weight);
    if (index == kNoWeightIndex)
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    layerState(*this).setWeightIndex(index);
    return Tarn::eOk;
}

// Can write to the layer although it is const: a missing plot style is looked up once and stored.
// The zsf and ztx writers call this too, so saving a layer may fill in its plot style.
KoDbObjectId KoDbLayerTableRecord::plotStyleNameId() const
{
    KoDbImpLayerTableRecord& state = layerState(*this);
    const KoDbDatabase* db = database();
    // Plot styles named by colour have no ids.
    if (db && db->plotStyleMode())
        return KoDbObjectId::kNull;
    if (state.plotStyleNameId.isNull() && db) {
        // A layer without a plot style of its own takes the dictionary's default, and keeps it.
        KoDbObject* object = nullptr;
        const KoDbObjectId dictionaryId =
            kodb::headerOf(db).filedObject(KoDbHeader::FiledObject::kPlotStyleNameDictionary);
        // If the dictionary does not open, or has no default to give, the id stays null and the
        // next call tries again.
        if (kodbOpenKoDbObject(object, dictionaryId, KoDb::kForRead) == Tarn::eOk) {
            if (const auto* dictionary = KoDbDictionaryWithDefault::cast(object))
                state.plotStyleNameId = dictionary->defaultId();
            (void)object->close();
        }
    }
    return state.plotStyleNameId;
}

// A null id stands for the database's global material and is resolved at each call without being
// stored, so such a layer follows a change of the global material. This differs from
// plotStyleNameId(), which keeps what it finds.
KoDbObjectId KoDbLayerTableRecord::materialId() const
{
    const KoDbObjectId id = layerState(*this).materialId;
    if (id.isNull() && database())
        return database()->globalMaterial();
    return id;
}

Tarn::ErrorStatus KoDbLayerTableRecord::setMaterialId(KoDbObjectId materialId)
{
    if (const Tarn::ErrorStatus own = kodb::checkOwnReference(database(), materialId); own != Tarn::eOk)
        return own;
    // Null is a valid value and returns the layer to the global material. Another id must open as
    // a material or, when it is held open elsewhere, be of that class.
    if (!materialId.isNull()) {
        KoDbMaterial* material = nullptr;
        const Tarn::ErrorStatus opened = kodbOpenKoDbObject(material, materialId, KoDb::kForRead);
        if (opened == Tarn::eOk) {
            (void)material->close();
        } else if (opened == Tarn::eWasOpenForWrite || opened == Tarn::eWasOpenForNotify ||
                   opened == Tarn::eAtMaxReaders) {
            // A material that someone holds open is known by its class.
            if (!materialId.objectClass()->isDerivedFrom(KoDbMaterial::desc()))
                return Tarn::eNotThatKindOfClass;
        } else {
            return opened;
        }
    }
    assertWriteEnabled();
    layerState(*this).materialId = materialId;
    return Tarn::eOk;
}

namespace {

constexpr const char16_t* kTransparencyApp = u"KoCmTransparency";
constexpr const char16_t* kDescriptionApp = u"KoYbqLayerStandard";

// Extended data can name only registered applications of the record's database.
bool ensureApp(const KoDbLayerTableRecord& record, const char16_t* app)
{
    KoDbDatabase* database = record.database();
    // A record without a database has no table to register in, and that counts as success, so
    // extended data can be set on a layer before it joins a database.
    return !database || registerAppID(database, app);
}

// Releases a resbuf chain at the end of the scope, on early returns as well. Text reached through
// the chain dies with it and must be copied first. The struct must not be copied, since both
// copies would release the same chain.
struct ChainOwner
{
    resbuf* chain;
    ~ChainOwner() { (void)koutRelRb(chain); }
};

} // namespace

KoCmTransparency KoDbLayerTableRecord::transparency() const
{
    ChainOwner data{xData(kTransparencyApp)};
    // The first 32-bit item decides. The value was stored as a signed integer, and the cast back
    // to unsigned gives the same 32 bits that serializeOut() produced.
    for (const resbuf* item = data.chain; item; item = item->rbnext)
        if (item->restype == kodb::ztx::kXDataInteger32) {
            KoCmTransparency stored;
            stored.serializeIn(static_cast<std::uint32_t>(item->resval.rlong));
            return stored;
        }
    // A layer without this data, or with no 32-bit item in it, has the value 255.
    return KoCmTransparency(static_cast<std::uint8_t>(255));
}

Tarn::ErrorStatus KoDbLayerTableRecord::setTransparency(const KoCmTransparency& transparency)
{
    // The application must be registered before the data that names it is attached.
    if (!ensureApp(*this, kTransparencyApp))
        return Tarn::eRegappIdNotFound;
    assertWriteEnabled();
    // RTNONE ends the argument list; without it koutBuildList() would read past the arguments. The
    // owner frees the list after setXData() has returned.
    ChainOwner data{koutBuildList(kodb::ztx::kXDataAppName, kTransparencyApp, kodb::ztx::kXDataInteger32,
                                  static_cast<std::int32_t>(transparency.serializeOut()), RTNONE)};
    if (!data.chain)
        return Tarn::eOutOfMemory;
    return setXData(data.chain);
}

char16_t* KoDbLayerTableRecord::description() const
{
    ChainOwner data{xData(kDescriptionApp)};
    int strings = 0;
    // Counts string items and stops at the second. For the strings "" and "Outer walls" the answer
    // is "Outer walls". With fewer than two strings the result is null, which differs from an
    // empty description.
    for (const resbuf* item = data.chain; item; item = item->rbnext) {
        if (item->restype != kodb::ztx::kXDataString || ++strings != 2)
            continue;
        const std::u16string_view text = item->resval.rstring ? item->resval.rstring : u"";
        // The text belongs to the chain, which is released on return, so a copy is handed out.
        return kodb::newTextCopy(text);
    }
    return nullptr;
}

Tarn::ErrorStatus KoDbLayerTableRecord::setDescription(const char16_t* description)
{
    if (!ensureApp(*this, kDescriptionApp))
        return Tarn::eRegappIdNotFound;
    // The first string is kept and the second replaced.
    ChainOwner old{xData(kDescriptionApp)};
    // Stays empty when the layer has no such data yet. It is still written, because description()
    // finds its text by position and needs a string ahead of it.
    std::u16string first;
    for (const resbuf* item = old.chain; item; item = item->rbnext)
        if (item->restype == kodb::ztx::kXDataString) {
            first = item->resval.rstring ? item->resval.rstring : u"";
            break;
        }
    // A null description is stored as an empty string, so description() afterwards gives an empty
    // text and not null.
    ChainOwner data{koutBuildList(kodb::ztx::kXDataAppName, kDescriptionApp, kodb::ztx::kXDataString, first.c_str(),
                                  kodb::ztx::kXDataString, description ? description : u"", RTNONE)};
    if (!data.chain)
        return Tarn::eStringTooLong;
    assertWriteEnabled();
    return setXData(data.chain);
}

namespace {

// The key of the mark in the layer's extension dictionary. isReconciled() and setIsReconciled()
// must use the same one, and so must drawings saved earlier.
constexpr const char16_t* kReconciledKey = u"CRVX_XREC_LAYER_RECONCILED";
// The record's one item: 1 when the layer is reconciled.
constexpr std::int16_t kReconciledFlag = 290;

// Opens an id as a T, or gives null for a null id, a failed open or an object of another class.
// The status is lost, so this suits callers that treat these cases alike. What it returns is open,
// and the caller must close it.
template <class T>
T* openAs(KoDbObjectId id, KoDb::OpenMode mode)
{
    T* typed = nullptr;
    if (id.isNull() || kodbOpenKoDbObject(typed, id, mode) != Tarn::eOk)
        return nullptr;
    return typed;
}

} // namespace

// Follows extension dictionary, key and xrecord, and answers false as soon as one of them is
// missing. A layer that was never marked therefore counts as not reconciled.
bool KoDbLayerTableRecord::isReconciled() const
{
    auto* dictionary = openAs<KoDbDictionary>(extensionDictionary(), KoDb::kForRead);
    if (!dictionary)
        return false;
    KoDbObjectId markId;
    const bool found = dictionary->getAt(kReconciledKey, markId) == Tarn::eOk;
    (void)dictionary->close();
    auto* mark = found ? openAs<KoDbXrecord>(markId, KoDb::kForRead) : nullptr;
    if (!mark)
        return false;
    resbuf* chain = nullptr;
    bool reconciled = false;
    // The loop does not stop at the first match, so with several flag items the last one decides.
    // A value other than 1 means not reconciled.
    if (mark->rbChain(&chain) == Tarn::eOk)
        for (const resbuf* item = chain; item; item = item->rbnext)
            if (item->restype == kReconciledFlag)
                reconciled = item->resval.rint == 1;
    (void)koutRelRb(chain);
    (void)mark->close();
    return reconciled;
}

bool KoDbLayerTableRecord::isReconciled(KoDbObjectId layerId)
{
    auto* layer = openAs<KoDbLayerTableRecord>(layerId, KoDb::kForRead);
    if (!layer)
        return false;
    const bool reconciled = layer->isReconciled();
    (void)layer->close();
    return reconciled;
}

// Writes the mark that isReconciled() reads. Reconciling creates the extension dictionary and the
// xrecord when they are lacking; the reverse removes the xrecord and leaves the dictionary in
// place.
Tarn::ErrorStatus KoDbLayerTableRecord::setIsReconciled(bool reconciled)
{
    assertWriteEnabled();
    // Without an extension dictionary there is no mark to remove, and none is created just to find
    // that out.
    if (!reconciled && extensionDictionary().isNull())
        return Tarn::eOk;
    if (reconciled && extensionDictionary().isNull() && createExtensionDictionary() != Tarn::eOk)
        return kReconcileFailed;
    auto* dictionary = openAs<KoDbDictionary>(extensionDictionary(), KoDb::kForWrite);
    if (!dictionary)
        return kReconcileFailed;
    Tarn::ErrorStatus result = Tarn::eOk;
    if (!reconciled) {
        KoDbObjectId removed;
        // Taking the entry out of the dictionary and erasing the xrecord are two steps: removed
        // brings back the id of the object to erase. A missing key means that the layer was not
        // marked, which is the state asked for.
        const Tarn::ErrorStatus status = dictionary->remove(kReconciledKey, removed);
        if (status == Tarn::eOk) {
            if (auto* mark = openAs<KoDbObject>(removed, KoDb::kForWrite)) {
                if (mark->erase() != Tarn::eOk)
                    result = kReconcileFailed;
                (void)mark->close();
            }
        } else if (status != Tarn::eKeyNotFound) {
            result = kReconcileFailed;
        }
        (void)dictionary->close();
        return result;
    }
    // One list serves both ways of storing the mark below. It may be null, so both branches test
    // it before they dereference it, and both run on to the shared release and close at the end.
    resbuf* chain = koutBuildList(kReconciledFlag, 1, RTNONE);
    KoDbObjectId markId;
    KoDbXrecord* mark = nullptr;
    // An existing mark is rewritten in place, so its object id stays the same and no second
    // xrecord is made.
    if (dictionary->getAt(kReconciledKey, markId) == Tarn::eOk) {
        mark = openAs<KoDbXrecord>(markId, KoDb::kForWrite);
        if (!mark || !chain || mark->setFromRbChain(*chain) != Tarn::eOk)
            result = kReconcileFailed;
        if (mark)
            (void)mark->close();
    } else {
        // The pointer owns the new xrecord until setAt() has put it in the dictionary. On failure
        // the xrecord is deleted here; on success it belongs to the database, so it is released
        // from the pointer and closed, not deleted.
        auto fresh = std::make_unique<KoDbXrecord>();
        if (!chain || fresh->setFromRbChain(*chain) != Tarn::eOk ||
            dictionary->setAt(kReconciledKey, fresh.get(), markId) != Tarn::eOk)
            result = kReconcileFailed;
        else
            (void)fresh.release()->close();
    }
    (void)koutRelRb(chain);
    (void)dictionary->close();
    return result;
}

// Runs for erasing and for bringing back. The refusal concerns erasing alone: layer 0 and the
// current layer stay, unless the layer came with a reference or an undo is being played back.
Tarn::ErrorStatus KoDbLayerTableRecord::subErase(bool erasing)
{
    const Tarn::ErrorStatus status = KoDbSymbolTableRecord::subErase(erasing);
    if (status != Tarn::eOk)
        return status;
    const KoDbDatabase* database = this->database();
    // A playback repeats an erase that the library made where no caller could (a record that a copy replaced).
    if (erasing && !isDependent() && !isUndoing() &&
        (layerState(*this).isLayerZero || (database && database->clayer() == objectId())))
        return Tarn::eCannotBeErasedByCaller;
    // The document's cache knows Defpoints only while it is there.
    KoDbGlobals* globals = getGlobalsOf(database);
    // Reached once the erase has passed the test above, so a refused erase leaves the cache as it
    // was. Erasing stores -1 for "not there", and bringing the layer back stores its index again.
    if (KoDbLayerCache* cache = globals ? globals->layerCache() : nullptr; cache && layerState(*this).isDefpoints)
        cache->setDefpointsIndex(erasing ? -1 : layerState(*this).index());
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbLayerTableRecord::getClassID(kodb::platform::Guid* classId) const
{
    // A null pointer is accepted: nothing is written and the call still succeeds.
    if (classId)
        *classId = kodb::platform::Guid{0x3D5F4B21, 0x6C0E, 0x4B8A, {0x9F, 0x12, 0x5A, 0x7E, 0x21, 0xC4, 0x0B, 0x93}};
    return Tarn::eOk;
}

namespace {

// The linetype as an exchange file names it: the record's name, or "Continuous" for a record that does not open
// and for the dependent linetype of a reference while the drawing keeps no reference settings.
std::u16string exchangeLinetypeName(const KoDbImpLayerTableRecord& state, const KoDbDatabase* database)
{
    // A name still waiting for its record is written as it was read, so a linetype that the
    // drawing lacks survives being written out again.
    if (state.linetypeId.isNull())
        return state.hasPendingLinetype ? state.pendingLinetypeName : u"Continuous";
    // Held, so that a failed allocation while the name is copied leaves the record closed.
    const KoDbObjectPointer<KoDbSymbolTableRecord> linetype(state.linetypeId, KoDb::kForRead);
    if (linetype.status() != Tarn::eOk)
        return u"Continuous";
    std::u16string name = linetype->recordImp()->name();
    if (linetype->isDependent() && database && !database->visretain())
        name = u"Continuous";
    return name.empty() ? u"Continuous" : name;
}

// A linetype read by name becomes the record of that name. A name that the drawing lacks is told to the host, and the
// layer keeps it. A reference's layer takes "Continuous" while the drawing keeps nothing of its references' settings.
Tarn::ErrorStatus resolvePendingLinetype(KoDbImpLayerTableRecord& state, const KoDbDatabase* database)
{
    // A layer outside a database has no linetype table to search. Its name stays pending, and that
    // is no error.
    if (!database)
        return Tarn::eOk;
    KoDbSymbolTable* table = nullptr;
    if (const Tarn::ErrorStatus opened = kodbOpenKoDbObject(table, kodb::linetypeTableId(database), KoDb::kForRead);
        opened != Tarn::eOk)
        return opened;
    Tarn::ErrorStatus status = Tarn::eOk;
    KoDbObjectId id;
    if (state.hasPendingLinetype) {
        // Once found, the id takes over and the name is cleared. The flag and the name go
        // together: the undo data stores the name alone and derives the flag from its being
        // non-empty.
        if (table->getAt(state.pendingLinetypeName.c_str(), id) == Tarn::eOk) {
            state.linetypeId = id;
            state.hasPendingLinetype = false;
            state.pendingLinetypeName.clear();
        } else {
            // The name stays pending, so a later call can still find it once the drawing has such
            // a linetype.
            status = Tarn::eInvalidLayer;
            if (KoDbHostApplicationServices* host = kodbHostApplicationServices()) {
                const std::u16string line = kodb::formatMessage(kodb::msg::layerLinetypeNotFound,
                                                                state.pendingLinetypeName.c_str(), state.name());
                // The text goes to the host through callHost() and with an explicit length.
                // Without host services the message is dropped, but the status still reports the
                // missing name.
                kodb::callHost([&] { host->displayString(line.c_str(), static_cast<std::int32_t>(line.size())); });
            }
        }
    }
    // Comes after the lookup on purpose: it overrides a linetype that was found and turns a failed
    // lookup into success. If the table has no "Continuous", the result of the lookup stands.
    if (state.isDependent() && !database->visretain() && table->getAt(u"Continuous", id) == Tarn::eOk) {
        state.linetypeId = id;
        state.hasPendingLinetype = false;
        state.pendingLinetypeName.clear();
        status = Tarn::eOk;
    }
    (void)table->close();
    return status;
}

} // namespace

Tarn::ErrorStatus KoDbLayerTableRecord::zsfInFields(KoDbZsfFiler* filer)
{
    assertWriteEnabled();
    const Tarn::ErrorStatus status = KoDbSymbolTableRecord::zsfInFields(filer);
    if (status != Tarn::eOk)
        return status;
    KoDbImpLayerTableRecord& state = layerState(*this);
    // Taken before the new flags overwrite it, because the undo notice at the end compares the
    // two.
    const bool wasFrozen = state.frozen;
    // Formats up to R14 hold four separate booleans and have no plottable flag, line weight, plot
    // style or material, so those fields keep what the layer had.
    if (versionAtMost(filer, KoDb::kZsfR14, false)) {
        std::int32_t frozen = 0, off = 0, newViewports = 0, locked = 0;
        (void)filer->readBoolean(&frozen);
        (void)filer->readBoolean(&off);
        (void)filer->readBoolean(&newViewports);
        (void)filer->readBoolean(&locked);
        // The four reads share this one check. They go into locals first, so a failed read changes
        // none of the switches.
        if (filer->filerStatus() != Tarn::eOk)
            return filer->filerStatus();
        state.frozen = frozen != 0;
        state.off = off != 0;
        state.frozenInNewViewports = newViewports != 0;
        state.locked = locked != 0;
    } else {
        std::uint16_t bits = 0;
        if (filer->readUInt16(&bits) != Tarn::eOk)
            return filer->filerStatus();
        // Bits 0 to 4 are the switches and bits 5 to 9 the line weight index. For example, 113 is
        // 1 + 16 + 96: frozen, plottable, and weight index 96 >> 5 = 3. zsfOutFields() packs the
        // same layout.
        state.frozen = (bits & 1) != 0;
        state.off = (bits & 2) != 0;
        state.frozenInNewViewports = (bits & 4) != 0;
        state.locked = (bits & 8) != 0;
        state.plottable = (bits & 16) != 0;
        state.setWeightIndex(static_cast<std::uint8_t>((bits >> 5) & 0x1F));
        if (readOptionalHardPointer(filer, state.plotStyleNameId) != Tarn::eOk)
            return filer->filerStatus();
        // The material id is in the data for formats after 2007. Reading it from an older one
        // would take the bytes of the colour that follows.
        if (!versionAtMost(filer, KoDb::kZsf2007, false) &&
            readOptionalHardPointer(filer, state.materialId) != Tarn::eOk)
            return filer->filerStatus();
    }
    if (state.color.zsfIn(filer) != Tarn::eOk)
        return filer->filerStatus();
    // Undo data alone carries the pending name. A layer whose linetype is still unresolved has a
    // null id, and without the name an undo would lose which linetype it waits for.
    if (filer->filerType() == KoDb::kUndoFiler) {
        KoString pending;
        if (filer->readString(pending) != Tarn::eOk)
            return filer->filerStatus();
        state.pendingLinetypeName = pending.kwszPtr();
        state.hasPendingLinetype = !state.pendingLinetypeName.empty();
    }
    if (readOptionalHardPointer(filer, state.linetypeId) != Tarn::eOk)
        return filer->filerStatus();
    state.noteName();
    // Undo tells the host whether the layer was frozen or thawed again, or otherwise changed.
    if (filer->filerType() == KoDb::kUndoFiler)
        kodb::noteLayerChange(*this, state.frozen == wasFrozen ? 1 : (state.frozen ? 4 : 8));
    // Round trip data is looked for just in a drawing file whose version or maintenance release
    // differs from the current one; undo and copying skip it.
    KoDb::KoDbZsfVersion version{};
    KoDb::MaintenanceReleaseVersion maintenance{};
    if (filer->filerType() == KoDb::kFileFiler && filer->zsfVersion(version, maintenance) == Tarn::eOk &&
        (version != KoDb::kZsfCurrent || maintenance != KoDb::kMReleaseCurrent))
        state.readBackRoundTrip(version);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbLayerTableRecord::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbSymbolTableRecord::zsfOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDbImpLayerTableRecord& state = layerState(*this);
    // The same limits as in zsfInFields() choose the layout. A field added on one side must be
    // added on the other at the same place.
    if (versionAtMost(filer, KoDb::kZsfR14, true)) {
        (void)filer->writeBoolean(state.frozen ? 1 : 0);
        (void)filer->writeBoolean(state.off ? 1 : 0);
        (void)filer->writeBoolean(state.frozenInNewViewports ? 1 : 0);
        (void)filer->writeBoolean(state.locked ? 1 : 0);
    } else {
        std::uint16_t bits = 0;
        bits |= state.frozen ? 1 : 0;
        bits |= state.off ? 2 : 0;
        bits |= state.frozenInNewViewports ? 4 : 0;
        bits |= state.locked ? 8 : 0;
        bits |= state.plottable ? 16 : 0;
        // The index goes in above the five switches: index 3 adds 96. It must stay below 32 to
        // come back whole, because the reader masks five bits.
        bits = static_cast<std::uint16_t>(bits | (state.weightIndex() << 5));
        (void)filer->writeUInt16(bits);
        (void)filer->writeHardPointerId(KoDbHardPointerId(plotStyleNameId()));
        // Written through materialId(), so a layer that relies on the global material has that
        // material's id in the data.
        if (!versionAtMost(filer, KoDb::kZsf2007, true))
            (void)filer->writeHardPointerId(KoDbHardPointerId(materialId()));
    }
    (void)state.color.zsfOut(filer);
    if (filer->filerType() == KoDb::kUndoFiler)
        (void)filer->writeString(state.hasPendingLinetype ? state.pendingLinetypeName.c_str() : u"");
    (void)filer->writeHardPointerId(KoDbHardPointerId(state.linetypeId));
    return filer->filerStatus();
}

namespace {

// The group codes of a layer record in the exchange format that entities do not share; its colour, linetype, line
// weight, plot style and material take the entities' codes.
namespace group {
enum : std::int16_t {
    kName = kodb::ztx::kSymbolName,
    kFlags = kodb::ztx::kSymbolFlags,
    // The same number as kReconciledFlag, but that one tags an item inside an xrecord and this one
    // a group of the layer itself.
    kPlottable = 290,
};
} // namespace group

} // namespace

Tarn::ErrorStatus KoDbLayerTableRecord::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbSymbolTableRecord::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDbImpLayerTableRecord& state = layerState(*this);
    const KoDb::KoDbZsfVersion version = ztxVersionOf(filer);
    // These bits differ from those of the zsf format: 2 is frozen in new viewports, not off, and 4
    // is locked. Off has no bit here and travels with the colour. A frozen, locked layer of a
    // reference gets 1 + 4 + 16 = 21, or 53 once it is resolved.
    std::int16_t flags = 0;
    flags |= state.frozen ? 1 : 0;
    flags |= state.frozenInNewViewports ? 2 : 0;
    flags |= state.locked ? 4 : 0;
    flags |= isDependent() ? 16 : 0;
    flags |= isResolved() ? 32 : 0;
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbLayerTableRecord");
    (void)filer->writeString(group::kName, state.name());
    (void)filer->writeInt16(group::kFlags, flags);
    if (version >= KoDb::kZsf2007Beta) {
        // An off layer is written with its index negated, or with the layer-off method for other colours.
        if (state.off && state.color.colorMethod() == KoCmEntityColor::kByTCI) {
            (void)filer->writeInt16(kodb::ztx::kColorIndex,
                                    static_cast<std::int16_t>(-static_cast<std::int16_t>(state.color.colorIndex())));
        } else {
            // A copy, so that marking the colour as off for the file does not change the layer's
            // own colour.
            KoCmColor written = state.color;
            if (state.off)
                (void)written.setColorMethod(KoCmEntityColor::kLayerOff);
            (void)written.ztxOut(filer);
        }
    } else {
        // Older formats take an index for whatever kind of colour the layer has, with the sign
        // again telling off from on.
        const auto index = static_cast<std::int16_t>(state.color.colorIndex());
        (void)filer->writeInt16(kodb::ztx::kColorIndex, state.off ? static_cast<std::int16_t>(-index) : index);
    }
    (void)filer->writeString(kodb::ztx::kLinetypeName, exchangeLinetypeName(state, filer->database()).c_str());
    if (version >= KoDb::kZsf2000) {
        // File output leaves this group out for a plottable layer, so a reader must take its
        // absence as no change. A bag filer gets it in both cases.
        if (!state.plottable || filer->filerType() == KoDb::kBagFiler)
            (void)filer->writeBool(group::kPlottable, state.plottable);
        (void)filer->writeInt16(kodb::ztx::kLineWeight, static_cast<std::int16_t>(lineWeight()));
        (void)filer->writeObjectId(kodb::ztx::kPlotStyleId, plotStyleNameId());
    }
    if (version >= KoDb::kZsf2010Beta)
        (void)filer->writeObjectId(kodb::ztx::kMaterialId, materialId());
    return filer->filerStatus();
}

namespace {

// What the reading of a layer's exchange groups has seen so far.
struct LayerReading
{
    KoDb::KoDbZsfVersion version;
    // Whether the layer was dependent before the first group was read. The flags check for bag
    // filers compares against this, since the flags group itself changes the layer.
    bool dependent;
    bool named = false;
    bool flagged = false;
    bool hidden = false; // the name came with a leading '*', which the layer gets back at the end
    // Set when the group is present, even if its handle names no object; the check afterwards asks
    // for the group and not for a usable id.
    bool plotStyleSeen = false;
};

// Takes one group into the layer; the filer's status where the group is refused.
Tarn::ErrorStatus readLayerGroup(KoDbZtxFiler* filer, const resbuf& item, KoDbImpLayerTableRecord& state,
                                 LayerReading& reading)
{
    const KoDb::KoDbZsfVersion version = reading.version;
    switch (item.restype) {
    case group::kName: {
        std::u16string name = item.resval.rstring ? item.resval.rstring : u"";
        // "*Temp" is taken in as "Temp" with hidden set. The checks that follow thus see a plain
        // name, and ztxInFields() puts the star back once they have passed. A missing string gives
        // an empty name but still counts as named.
        reading.hidden = !name.empty() && name[0] == u'*';
        if (reading.hidden)
            name.erase(0, 1);
        state.assignName(name.c_str());
        state.noteName();
        reading.named = true;
        break;
    }
    case kodb::ztx::kLinetypeName:
        // The record may not have been read yet, so the name is kept and the old id dropped.
        // exchangeLinetypeName() prefers an id, and a stale one would hide the new name.
        state.pendingLinetypeName = item.resval.rstring ? item.resval.rstring : u"";
        state.hasPendingLinetype = true;
        state.linetypeId = KoDbObjectId();
        break;
    case kodb::ztx::kColorIndex: {
        const std::int16_t value = item.resval.rint;
        // The sign is the off switch and the rest the index: -7 means off with colour 7, and 7
        // means on.
        state.off = value < 0;
        // The negation is done in int, so even -32768 turns into 32768, which still fits the
        // unsigned type. setColorIndex() then judges the index.
        const auto index = static_cast<std::uint16_t>(value < 0 ? -value : value);
        if (state.color.setColorIndex(index) != Tarn::eOk) {
            filer->setError(Tarn::eBadColorIndex, kodb::messageText(kodb::msg::badLayerColor), static_cast<int>(value));
            return filer->filerStatus();
        }
        break;
    }
    case group::kFlags: {
        const std::int32_t value = item.resval.rint;
        // A list applied to a reference's layer may not drop the dependent bit, as that would turn
        // it into a layer of the drawing itself.
        if (filer->filerType() == KoDb::kBagFiler && reading.dependent && (value & 16) == 0) {
            filer->setError(Tarn::eInvalidSymTableFlag, kodb::messageText(kodb::msg::layerFlagsNotDependent), value);
            return filer->filerStatus();
        }
        // Bit 32, which ztxOutFields() writes for a resolved record, is not taken from the input.
        // The dependent bit, 16, does pass and is what checkReadLayer() sees later.
        state.setLegacyFlags(static_cast<std::uint8_t>(value & ~32));
        state.frozen = (value & 1) != 0;
        state.frozenInNewViewports = (value & 2) != 0;
        state.locked = (value & 4) != 0;
        reading.flagged = true;
        break;
    }
    case group::kPlottable:
        // In formats up to R14 the group is skipped, as are line weight and plot style below, and
        // the layer keeps its values.
        if (version > KoDb::kZsfR14)
            state.plottable = item.resval.rint != 0;
        break;
    case kodb::ztx::kMaterialId:
        if (version >= KoDb::kZsf2010Beta)
            (void)kodbGetObjectId(state.materialId, item.resval.rlname);
        break;
    case kodb::ztx::kLineWeight:
        if (version > KoDb::kZsfR14) {
            const std::uint8_t index = kodb::lineWeightIndex(item.resval.rint);
            // A weight that is not in the table is passed over without an error, and the layer
            // keeps the one it has.
            if (index != kNoWeightIndex)
                state.setWeightIndex(index);
        }
        break;
    case kodb::ztx::kPlotStyleId:
        if (version > KoDb::kZsfR14) {
            (void)kodbGetObjectId(state.plotStyleNameId, item.resval.rlname);
            reading.plotStyleSeen = true;
        }
        break;
    // The colour is packed as red, green and blue from the high byte down: 0xFF8000 gives 255, 128
    // and 0. The off switch is not touched, since it comes with the colour index group.
    case kodb::ztx::kTrueColor:
        (void)state.color.setRGB(static_cast<std::uint8_t>((item.resval.rlong >> 16) & 0xFF),
                                 static_cast<std::uint8_t>((item.resval.rlong >> 8) & 0xFF),
                                 static_cast<std::uint8_t>(item.resval.rlong & 0xFF));
        break;
    case kodb::ztx::kColorName: (void)state.color.setNamesFromDictionaryKey(item.resval.rstring); break;
    // Groups not known here are skipped without an error, so the rest of the layer is still read.
    default: break;
    }
    return Tarn::eOk;
}

// What a layer read whole must be: named and flagged, with a bar in its name only in a reference's layer,
// "Defpoints" never plotted, and a plot style from the format that has them.
Tarn::ErrorStatus checkReadLayer(KoDbZtxFiler* filer, KoDbImpLayerTableRecord& state, const LayerReading& reading)
{
    // Puts the error on the filer and answers with the filer's status, so the caller and the filer
    // agree on why the read ended.
    const auto refuse = [filer](Tarn::ErrorStatus status, kodb::MessageId message, auto... values) {
        filer->setError(status, kodb::messageText(message), values...);
        return filer->filerStatus();
    };
    // The order matters: the tests below look at the name and the dependent flag, which mean
    // something once both groups have been seen.
    if (!reading.named)
        return refuse(Tarn::eMissingZtxField, kodb::msg::layerWithoutName);
    if (!reading.flagged)
        return refuse(Tarn::eMissingZtxField, kodb::msg::layerWithoutFlags);
    // The flags read with the layer say whether it came with a reference.
    if (std::u16string_view(state.name()).find(u'|') != std::u16string_view::npos && !state.isDependent())
        return refuse(Tarn::eInvalidSymbolTableName, kodb::msg::layerBarOutsideXref, state.name());
    if (state.isDefpoints && state.plottable && reading.version > KoDb::kZsfR14)
        return refuse(Tarn::eInvalidInput, kodb::msg::plottableDefpoints);
    // A file must name the plot style. A bag filer may leave it out, and unless it includes
    // default values the id is set to null, which lets plotStyleNameId() look up the default
    // later.
    if (reading.version >= KoDb::kZsf2000 && !reading.plotStyleSeen) {
        if (filer->filerType() != KoDb::kBagFiler)
            return refuse(Tarn::eMissingZtxField, kodb::msg::layerWithoutPlotStyle);
        if (!filer->includesDefaultValues())
            state.plotStyleNameId = KoDbObjectId();
    }
    return Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus KoDbLayerTableRecord::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    const Tarn::ErrorStatus status = KoDbSymbolTableRecord::ztxInFields(filer);
    if (status != Tarn::eOk)
        return status;
    if (!filer->atSubclassData(u"KoDbLayerTableRecord"))
        return filer->filerStatus();
    KoDbImpLayerTableRecord& state = layerState(*this);
    // The version is asked for once, so that one layer's groups are judged by the same format
    // throughout.
    LayerReading reading{ztxVersionOf(filer), isDependent()};
    // The groups handed out stay the filer's.
    while (!filer->atEndOfObject() && filer->filerStatus() == Tarn::eOk) {
        // Groups go straight into the layer as they come. A refusal further on therefore leaves
        // those already taken in place, and the caller has to go by the status.
        resbuf item{};
        if (filer->readResBuf(&item) != Tarn::eOk)
            break;
        if (const Tarn::ErrorStatus refused = readLayerGroup(filer, item, state, reading); refused != Tarn::eOk)
            return refused;
    }
    // The loop also ends when a read fails. Checking here keeps a broken read from being reported
    // as a layer without a name or flags.
    if (filer->filerStatus() != Tarn::eOk)
        return filer->filerStatus();
    if (const Tarn::ErrorStatus refused = checkReadLayer(filer, state, reading); refused != Tarn::eOk)
        return refused;
    // Waits until the checks have passed. It calls assignName() without noteName(), which has
    // already run on the name without its star.
    if (reading.hidden) {
        const std::u16string withStar = u"*" + std::u16string(state.name());
        state.assignName(withStar.c_str());
    }
    // An exchange file may hold its linetypes after its layers: its reader resolves the names once it has read
    // everything. Records handed in as lists name what the drawing holds already.
    if (filer->filerType() != KoDb::kFileFiler)
        (void)resolvePendingLinetype(state, database() ? database() : filer->database());
    return filer->filerStatus();
}

// The second half of reading from an exchange file: ztxInFields() leaves the linetype name pending
// there, and this looks it up once the linetype table has been filled.
Tarn::ErrorStatus KoDbImpLayerTableRecord::resolvePendingReferences()
{
    return resolvePendingLinetype(*this, database());
}

std::int32_t KoDbImpLayerTableRecord::reportNameChange(KoDbAuditInfo* audit, const char16_t* oldName,
                                                       const char16_t* newName) const
{
    // The base class counts its own findings, and those made here are added to that number, so the
    // sum covers both.
    std::int32_t errors = KoDbImpSymbolTableRecord::reportNameChange(audit, oldName, newName);
    // The star of a hidden layer would fail the symbol name rules, so it is left out of the test:
    // "*Temp" is judged as "Temp". The message still shows the full name. A missing name is judged
    // as an empty one.
    std::u16string_view shown = newName ? newName : u"";
    if (shown.starts_with(u'*'))
        shown.remove_prefix(1);
    const std::u16string plain(shown);
    if (kodb::validateSymbolName(plain.c_str(), nameRules()) != Tarn::eOk) {
        kodb::reportAuditLine(audit, kodb::formatMessage(kodb::msg::invalidLayerName, newName ? newName : u"").c_str());
        ++errors;
    }
    // Layer 0 must be the first record of its table, at index 0; elsewhere it counts as an error
    // of its own.
    if (isLayerZero && index() != 0) {
        kodb::reportAuditLine(audit, kodb::formatMessage(kodb::msg::layerZeroNotFirst).c_str());
        ++errors;
    }
    return errors;
}

// The old procedural form

Tarn::ErrorStatus KoDbImpLayerTableRecord::getLegacyRecord(s_hdr& common) const
{
    const Tarn::ErrorStatus base = KoDbImpSymbolTableRecord::getLegacyRecord(common);
    if (base != Tarn::eOk)
        return base;
    // The caller must pass an s_layer, since the cast is not checked. The base class has filled in
    // the common part by now, and the flags below are added to the ones it set.
    auto& out = static_cast<s_layer&>(common);
    if (frozen)
        out.flags |= s_layer::kFrozen;
    if (frozenInNewViewports)
        out.flags |= s_layer::kFrozenInNewViewports;
    if (locked)
        out.flags |= s_layer::kLocked;
    const auto index = static_cast<std::int16_t>(color.colorIndex());
    out.color = off ? static_cast<std::int16_t>(-index) : index;
    // A linetype without an index in the table is written as 0, the first one, because the old
    // structure has no way to say "none".
    const std::int32_t linetype = kodb::linetypeIndex(linetypeId);
    out.linetypeIndex = static_cast<std::int16_t>(linetype >= 0 ? linetype : 0);
    return Tarn::eOk;
}

// The readers of old-release drawings give an entry whose linetype index names none the first linetype, and a
// layer of a drawing whose plot styles are named the default plot style, before and after this.
Tarn::ErrorStatus KoDbImpLayerTableRecord::setFromLegacyRecord(const s_hdr& common)
{
    const auto& in = static_cast<const s_layer&>(common);
    // The linetype is found before anything changes, so that an index that names none leaves the layer as it was.
    const KoDbObjectId linetype = kodb::linetypeAtIndex(database(), in.linetypeIndex);
    if (linetype.isNull())
        return Tarn::eInvalidIndex;
    const Tarn::ErrorStatus base = KoDbImpSymbolTableRecord::setFromLegacyRecord(common);
    if (base != Tarn::eOk)
        return base;
    // Each switch is assigned and not merely added, so a cleared flag in the structure also clears
    // it in the layer.
    frozen = (in.flags & s_layer::kFrozen) != 0;
    frozenInNewViewports = (in.flags & s_layer::kFrozenInNewViewports) != 0;
    locked = (in.flags & s_layer::kLocked) != 0;
    off = in.color < 0;
    // The sign has gone into off, and the rest is the index. A value of -300 switches the layer
    // off but keeps its present colour, since 300 lies outside 1 to 255.
    const auto index = static_cast<std::uint16_t>(in.color < 0 ? -in.color : in.color);
    if (index >= 1 && index <= 255)
        (void)color.setColorIndex(index);
    linetypeId = linetype;
    // The linetype now comes from an index, so a name left from an earlier read must not replace
    // it later.
    hasPendingLinetype = false;
    return Tarn::eOk;
}

namespace {

// Whether an id opens as an object of the class; the status of the open otherwise.
Tarn::ErrorStatus opensAs(KoDbObjectId id, const KoRxClass* required)
{
    KoDbObject* object = nullptr;
    // The required class is tested by the open itself. With nullptr, as for plot styles in
    // audit(), it is enough that the object opens.
    const Tarn::ErrorStatus status = kodbOpenKoDbObject(object, id, KoDb::kForRead, required);
    if (status == Tarn::eOk)
        (void)object->close();
    return status;
}

} // namespace

Tarn::ErrorStatus KoDbLayerTableRecord::audit(KoDbAuditInfo* auditInfo)
{
    const Tarn::ErrorStatus base = KoDbSymbolTableRecord::audit(auditInfo);
    // The layer's own references are checked once, in the first pass; a second look would count them again.
    if (!auditInfo || base == Tarn::eUnrecoverableErrors || auditInfo->auditPass() != KoDbAuditInfo::PASS1)
        return base;
    const bool fix = auditInfo->fixErrors();
    if (fix)
        assertWriteEnabled();
    KoDbImpLayerTableRecord& state = layerState(*this);
    KoDbDatabase* db = database();
    std::int32_t errors = 0;
    std::int32_t fixes = 0;
    // Reports one finding and counts it. The repair runs just when errors are to be fixed, and it
    // must return true if it took effect; otherwise the finding counts as found but not fixed.
    auto finding = [&](const char16_t* value, const char16_t* validation, const char16_t* repair, auto&& repairIt) {
        auditInfo->printError(this, value, validation, repair);
        ++errors;
        if (fix && repairIt())
            ++fixes;
    };
    // A true colour passes whatever its index is. Otherwise 256, for example, is reported and
    // replaced by 7.
    const std::uint16_t index = state.color.colorIndex();
    // A layer's colour is an index of its own or a true colour: ByLayer (256) and ByBlock (0) are out of range.
    if (!state.color.isByColor() && (index < 1 || index > 255))
        finding(u"Color", u"Out of Range", u"7", [&] { return state.color.setColorIndex(7) == Tarn::eOk; });
    if (db) {
        const KoDbObjectId continuous = db->continuousLinetype();
        // Without a continuous linetype in the drawing the id becomes null and the repair reports
        // failure, so the finding stays on the unfixed side.
        auto toContinuous = [&] {
            state.linetypeId = continuous;
            return !continuous.isNull();
        };
        // The tests exclude one another, so a layer has at most one linetype finding. Null comes
        // first because a null id has nothing to open.
        if (state.linetypeId.isNull())
            finding(u"Linetype", u"Null", u"Continuous", toContinuous);
        else if (opensAs(state.linetypeId, KoDbLinetypeTableRecord::desc()) != Tarn::eOk)
            finding(u"Linetype", u"Invalid", u"Continuous", toContinuous);
        else if (state.linetypeId == db->byBlockLinetype())
            finding(u"Linetype", u"ByBlock", u"Continuous", toContinuous);
        else if (state.linetypeId == db->byLayerLinetype())
            finding(u"Linetype", u"ByLayer", u"Continuous", toContinuous);
        // A stored null stands for the global material, so only a material that does not open is a finding;
        // a drawing without a global material has nothing to repair it to and is the material table's concern.
        const KoDbObjectId material = materialId();
        if (!material.isNull() && opensAs(material, KoDbMaterial::desc()) != Tarn::eOk)
            finding(u"Material", u"Invalid", u"Global", [&] {
                const KoDbObjectId global = db->globalMaterial();
                // The repair is worth making when the global material is a different object and
                // opens itself. If the global material is the broken one, the layer is left alone
                // and the finding stays unfixed.
                if (global == material || opensAs(global, KoDbMaterial::desc()) != Tarn::eOk)
                    return false;
                state.materialId = global;
                return true;
            });
        // Reads the field and not plotStyleNameId(), which would fill in a missing style while the
        // audit is looking. Null is no finding, and it is also the repair.
        if (!state.plotStyleNameId.isNull() && opensAs(state.plotStyleNameId, nullptr) != Tarn::eOk)
            finding(u"PlotstyleName Id", u"Invalid", u"Null", [&] {
                state.plotStyleNameId = KoDbObjectId::kNull;
                return true;
            });
    }
    // These totals cover what was found in this method; the base class's outcome reaches the
    // caller through base.
    auditInfo->errorsFound(errors);
    auditInfo->errorsFixed(fixes);
    if (errors == 0)
        return base;
    // Two findings with one repair give this status. So does a finding when nothing is to be
    // fixed, because fixes then stays 0.
    if (fixes != errors)
        return Tarn::eLeftErrorsUnfixed;
    // Errors that the base class left unfixed are not hidden by the layer's own having been
    // repaired.
    return base == Tarn::eLeftErrorsUnfixed ? base : Tarn::eFixedAllErrors;
}
