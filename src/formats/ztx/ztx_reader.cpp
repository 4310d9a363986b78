// Reading a whole exchange file into a database: the sections one after another, each record made as an object of
// its class on the stub of its handle, and the tables, blocks and dictionaries given their members.

#include <kodb/blocks/records/block_markers.h>
#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/event.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/header/header.h>
#include <kodb/database/header/header_variable.h>
#include <kodb/database/ids/handle_table.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/proxies/proxy.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/formats/zsf/read.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/foundation/strings/name_collation.h>
#include <kodb/objects/classification/classification_storage.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/groups/group.h>
#include <kodb/operations/cloning/cloning.h>
#include <kodb/platform/files/file_system.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/classes/rx_dictionary.h>
#include <kodb/runtime/classes/rx_system.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/internal_services.h>
#include <kodb/symbols/dim_styles/dim_style_table.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/linetypes/linetype_record.h>
#include <kodb/symbols/linetypes/linetype_table.h>
#include <kodb/symbols/tables/symbol_names.h>
#include <kodb/symbols/tables/symbol_table.h>
#include <kodb/symbols/tables/symbol_table_record.h>
#include <kodb/symbols/text_styles/text_style_table.h>
#include <kodb/text/attributes/attribute.h>
#include <kodb/text/entities/mtext.h>
#include <kodb/text/entities/text.h>

#include "blocks/records/block_table/block_table_imp.h"
#include "blocks/records/block_table/block_table_record_imp.h"
#include "blocks/records/entity_lists/complex_header.h"
#include "database/core/database_imp.h"
#include "database/core/properties/summary_info_imp.h"
#include "database/entities/dimension_types.h"
#include "database/entities/entity_imp.h"
#include "database/entities/entity_references.h"
#include "database/filers/exchange/shared_group_codes.h"
#include "database/objects/object_imp.h"
#include "database/objects/reactor_list.h"
#include "database/proxies/class_map.h"
#include "database/proxies/proxy_records.h"
#include "entities/viewports/viewport_imp.h"
#include "formats/release12/exchange.h"
#include "formats/ztx/messages.h"
#include "formats/ztx/ztx_cleanup.h"
#include "formats/ztx/ztx_file_groups.h"
#include "formats/ztx/ztx_in_controller.h"
#include "formats/ztx/ztx_in_filer.h"
#include "formats/ztx/ztx_read_controller.h"
#include "formats/ztx/ztx_reader.h"
#include "formats/ztx/ztx_summary.h"
#include "foundation/basics/held_exception.h"
#include "foundation/basics/status_description.h"
#include "foundation/strings/ascii_case.h"
#include "objects/layouts/plot_settings_imp.h"
#include "objects/scales/context_data_state.h"
#include "runtime/host/fatal.h"
#include "runtime/host/owned_progress_meter.h"
#include "symbols/tables/symbol_table_imp.h"
#include "symbols/tables/symbol_table_record_imp.h"
#include "symbols/views/view_records_imp.h"
#include "tables/styles/table_style_imp.h"
#include "text/entities/text_heights.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kodb::ztx {

namespace {

bool opensAsDictionary(KoDbObjectId id)
{
    KoDbDictionary* dictionary = nullptr;
    if (id.isNull() || kodbOpenKoDbObject(dictionary, id, KoDb::kForRead) != Tarn::eOk)
        return false;
    (void)dictionary->close();
    return true;
}

// The dictionaries of the named-objects dictionary that the header records, by their keys.
struct HeaderDictionary
{
    std::u16string_view key;
    Tarn::ErrorStatus (KoDbHeader::*set)(KoDbObjectId&, KoDbObject*);
    kodb::MessageId refused;
};

const HeaderDictionary* headerDictionaryOf(const std::u16string& key)
{
    static const HeaderDictionary kDictionaries[] = {
        {u"TARN_GROUP", &KoDbHeader::setGroupDictionary, kodb::msg::ztxGroupDictionaryRefused},
        {u"TARN_MLINESTYLE", &KoDbHeader::setMLStyleDictionary, kodb::msg::ztxMlineDictionaryRefused},
        {u"TARN_LAYOUT", &KoDbHeader::setLayoutDictionary, kodb::msg::ztxLayoutDictionaryRefused},
        {u"TARN_PLOTSETTINGS", &KoDbHeader::setPlotSettingsDictionary, kodb::msg::ztxPlotSettingsDictionaryRefused},
        {u"TARN_PLOTSTYLENAME", &KoDbHeader::setPlotStyleNameDictionary, kodb::msg::ztxPlotStyleNameDictionaryRefused},
        {u"TARN_MATERIAL", &KoDbHeader::setMaterialDictionary, kodb::msg::ztxMaterialDictionaryRefused},
        {u"TARN_COLOR", &KoDbHeader::setColorDictionary, kodb::msg::ztxColorDictionaryRefused},
        {u"TARN_TABLESTYLE", &KoDbHeader::setTableStyleDictionary, kodb::msg::ztxTableStyleDictionaryRefused},
        {u"TARN_VISUALSTYLE", &KoDbHeader::setVisualStyleDictionary, kodb::msg::ztxVisualStyleDictionaryRefused},
        {u"TARN_SCALELIST", &KoDbHeader::setScaleListDictionary, kodb::msg::ztxScaleListDictionaryRefused},
    };
    for (const HeaderDictionary& dictionary : kDictionaries)
        if (dictionary.key == key)
            return &dictionary;
    return nullptr;
}

// The keys of the named-objects dictionary by the objects they name.
std::map<KoDbObjectId, std::u16string> keysOfNamedObjects(KoDbDatabase& database)
{
    std::map<KoDbObjectId, std::u16string> keys;
    KoDbDictionary* named = nullptr;
    if (kodbOpenKoDbObject(named, database.namedObjectsDictionaryId(), KoDb::kForRead) != Tarn::eOk)
        return keys;
    std::unique_ptr<KoDbDictionaryIterator> walk(named->newIterator());
    for (; walk && !walk->done(); walk->next())
        keys.emplace(walk->objectId(), walk->name());
    walk.reset();
    (void)named->close();
    return keys;
}

// Entries that name no owner of their own belong to the dictionary that lists them, which hears of them as of its
// other entries. An entry that does not open is passed over.
void adoptOwnerlessEntries(const std::vector<KoDbObjectId>& dictionaries)
{
    for (const KoDbObjectId dictionaryId : dictionaries) {
        std::vector<KoDbObjectId> entries;
        {
            KoDbDictionary* dictionary = nullptr;
            if (kodbOpenKoDbObject(dictionary, dictionaryId, KoDb::kForRead) != Tarn::eOk)
                continue;
            std::unique_ptr<KoDbDictionaryIterator> walk(dictionary->newIterator());
            for (; walk && !walk->done(); walk->next())
                entries.push_back(walk->objectId());
            (void)dictionary->close();
        }
        for (const KoDbObjectId id : entries) {
            KoDbObject* entry = nullptr;
            if (id.isNull() || kodbOpenKoDbObject(entry, id, KoDb::kForRead) != Tarn::eOk)
                continue;
            if (entry->ownerId().isNull() && entry->upgradeOpen() == Tarn::eOk) {
                (void)entry->setOwnerId(dictionaryId);
                if (!entry->hasPersistentReactor(dictionaryId)) {
                    // Closed before a refusal for want of memory goes on.
                    try {
                        entry->addPersistentReactor(dictionaryId);
                    } catch (...) {
                        (void)entry->close();
                        throw;
                    }
                }
            }
            (void)entry->close();
        }
    }
}

} // namespace

namespace {

// The first release whose exchange files this reader reads; older ones belong to the release-12 reader.
constexpr std::int32_t kFirstNewerVersion = KoDb::kZsfR11;

} // namespace

KoRxClass* classNamed(const char16_t* name)
{
    KoRxDictionary* classes = korxSysClasses();
    return classes ? KoRxClass::cast(classes->getAt(name)) : nullptr;
}

// The record names of every registered class of objects; a name that two classes share names neither.
std::unordered_map<std::u16string, KoRxClass*> classesByRecordName()
{
    std::unordered_map<std::u16string, KoRxClass*> byName;
    KoRxDictionary* classes = korxSysClasses();
    if (!classes)
        return byName;
    std::unique_ptr<KoRxDictionaryIterator> walk(classes->newIterator(KoRx::kDictCollated));
    for (; !walk->done(); walk->next()) {
        KoRxClass* aClass = KoRxClass::cast(walk->object());
        if (!aClass || !aClass->ztxName() || !*aClass->ztxName() || !aClass->isDerivedFrom(KoDbObject::desc()))
            continue;
        const auto [at, fresh] = byName.emplace(aClass->ztxName(), aClass);
        if (!fresh && at->second != aClass && !aClass->isDerivedFrom(at->second)) {
            // The more basic of two classes of one name stands for it (a table record over its tables).
            if (at->second->isDerivedFrom(aClass))
                at->second = aClass;
        }
    }
    return byName;
}

void KoDbR13ZtxInController::noteFileHandle(KoDbHandle handle)
{
    if (handle > mHighest)
        mHighest = handle;
    if (handle < db().handseed())
        return;
    KoDbHandle next = handle;
    ++next;
    (void)db().setHandseed(next);
}

void KoDbR13ZtxInController::reserveFileHandles()
{
    if (mHandlesReserved || mEntitiesOnly)
        return;
    mHandlesReserved = true;
    if (const KoDbHandle highest = mParser.highestHandleAhead(); !highest.isNull())
        noteFileHandle(highest);
}

bool KoDbR13ZtxInController::next()
{
    if (mFiler.readResBuf(&mGroup) == Tarn::eOk)
        return true;
    mFiler.resetFilerStatus();
    return false;
}

Tarn::ErrorStatus KoDbR13ZtxInController::fail(Tarn::ErrorStatus status, const std::u16string& what)
{
    if (mMessage.empty())
        mMessage = what + u" " + mFiler.where();
    return status;
}

Tarn::ErrorStatus KoDbR13ZtxInController::handleTaken(KoDbHandle handle, const char16_t* record)
{
    char16_t digits[KoDbHandle::kTextCapacity] = {};
    handle.getIntoAsciiBuffer(digits);
    return fail(Tarn::eHandleInUse, kodb::formatMessage(kodb::msg::ztxHandleTaken, digits, record));
}

Tarn::ErrorStatus KoDbR13ZtxInController::recordFailed(Tarn::ErrorStatus status, const std::u16string& name,
                                                       const std::u16string& why)
{
    if (!mMessage.empty())
        return status;
    const std::string number = std::to_string(mParser.binary() ? mParser.offset() : mParser.line());
    const std::u16string position(number.begin(), number.end());
    mMessage = kodb::formatMessage(mParser.binary() ? kodb::msg::ztxBinaryRecordFailed : kodb::msg::ztxRecordFailed,
                                   name.c_str(), position.c_str());
    if (!why.empty()) {
        std::u16string sentence = why;
        sentence[0] = kodb::asciiUpper(sentence[0]);
        mMessage += u" " + sentence;
    }
    return status;
}

Tarn::ErrorStatus KoDbR13ZtxInController::failInTable(kodb::MessageId id, const std::u16string& table,
                                                      Tarn::ErrorStatus status)
{
    mMessage = kodb::formatMessage(id, table.c_str(), mMessage.c_str());
    return status;
}

KoDbObject* residentObjectOf(KoDbObjectId id)
{
    KoDbStub* stub = id.stub();
    return stub && !stub->isForwarding() ? stub->residentObject() : nullptr;
}

Tarn::ErrorStatus KoDbR13ZtxInController::notAnEntity(KoDbObjectId id)
{
    // The open and close of an object of a class whose read hooks do nothing (every such class is an entity's)
    // cut the working block that the read left and, where the object rests, do nothing more: the block is cut
    // here, and only an object that does not rest then is opened and closed.
    if (KoDbObject* object = residentObjectOf(id); object && mInertReads(object->isA())) {
        object->imp()->trimObjectData();
        if (object->imp()->readableInPlace())
            return Tarn::eOk;
    }
    KoDbEntity* entity = nullptr;
    const Tarn::ErrorStatus opened = id.isNull() ? Tarn::eOk : kodbOpenKoDbObject(entity, id, KoDb::kForRead);
    if (entity)
        (void)entity->close();
    if (opened != Tarn::eNotThatKindOfClass && opened != Tarn::eWrongObjectType)
        return Tarn::eOk;
    const KoRxClass* made = id.objectClass();
    return fail(Tarn::eNotAnEntity, kodb::formatMessage(kodb::msg::ztxNotAnEntity, made ? made->name() : u"?"));
}

void KoDbR13ZtxInController::note(kodb::MessageId id, const std::u16string& argument)
{
    mNotes.add(id, argument, mFiler.where());
}

Tarn::ErrorStatus KoDbR13ZtxInController::endsEarly()
{
    // The filer's own account already says where the file ended; the plain one gains its last line.
    if (mFiler.errorMessage() && *mFiler.errorMessage()) {
        if (mMessage.empty())
            mMessage = mFiler.errorMessage();
        return Tarn::eBadZtxFile;
    }
    return fail(Tarn::eBadZtxFile, kodb::messageText(kodb::msg::ztxEndsEarly));
}

KoRxClass* KoDbR13ZtxInController::classFor(const std::u16string& recordName)
{
    KoRxClassDictionary& map = kodb::classMapOf(db());
    // Records of one name mostly come in runs: the class found last is asked first.
    if (mLastClass && &map == mLastClassMap && recordName == mLastRecordName)
        return mLastClass;
    KoRxClass* aClass = nullptr;
    if (const KoDbClassInfo* info = map.classInfo(recordName.c_str()))
        aClass = map.classOf(info->number);
    if (!aClass)
        if (const auto found = mClasses.find(recordName); found != mClasses.end())
            aClass = found->second;
    mLastClass = aClass;
    mLastClassMap = &map;
    mLastRecordName = recordName;
    return aClass;
}

// A value that the database cannot take leaves the entity's own; what the record gives overrides each.
void KoDbR13ZtxInController::giveReadingDefaults(KoDbEntity& entity)
{
    // Once the tables are read and tidied, layer 0 stays the same record for the rest of the file.
    if (!mTablesRead || mLayerZero.isNull())
        mLayerZero = db().layerZero();
    // The values go in directly: the records are the database's own, and a new entity read without undo has no
    // change to record.
    KoDbImpEntity& imp = *static_cast<KoDbImpEntity*>(entity.imp());
    if (!mLayerZero.isNull())
        imp.setLayerIdDirect(mLayerZero);
    imp.storeColorIndex(KoCmEntityColor::kACIbyLayer);
    if (const KoDbObjectId byLayer = db().byLayerLinetype(); !byLayer.isNull())
        imp.storeLinetype(byLayer);
    // The file names a material only when it is not by layer; by layer is a mode, which resolves through the
    // database's material once the objects are read.
    imp.storeMode(KoDbImpEntity::kMaterialModeShift, KoDbImpEntity::kModeByLayer, KoDbImpEntity::kSlotMaterial);
    imp.storeLineWeightIndex(kodb::indexOfLineWeight(KoDb::kLnWtByLayer));
    imp.storeLinetypeScale(1.0);
    imp.storeVisibilityBits(static_cast<std::uint16_t>(imp.visibilityBits() & 2u));
}

Tarn::ErrorStatus KoDbR13ZtxInController::readRecord(KoRxClass* aClass, KoDbObjectId& id, KoDbObjectId& owner)
{
    std::unique_ptr<KoDbObject> made(KoDbObject::cast(aClass->create()));
    if (!made)
        return fail(Tarn::eWrongObjectType, kodb::formatMessage(kodb::msg::ztxNoInstance, text().c_str()));
    return readRecordAs(std::move(made), id, owner);
}

Tarn::ErrorStatus KoDbR13ZtxInController::passToNextRecord()
{
    for (;;) {
        if (!next())
            return endsEarly();
        if (mGroup.restype == kRecordType)
            return Tarn::eOk;
    }
}

Tarn::ErrorStatus KoDbR13ZtxInController::recordIds(const std::u16string& name, KoDbHandle& handle, KoDbObjectId& id,
                                                    KoDbObjectId& owner)
{
    KoDbHandle ownerHandle;
    mFiler.scanHandleAndOwner(handle, ownerHandle);
    owner = KoDbObjectId::kNull;
    if (mEntitiesOnly) {
        // The file's handles are not the database's: the record takes the id its handle was mapped to, and an
        // owner outside the file is no owner.
        id = translatedRecordId(handle);
        if (id.isNull())
            return fail(Tarn::eBrokenHandle, u"The record " + name + u" cannot be given a handle");
        if (const auto found = mTranslation.find(ownerHandle.value());
            !ownerHandle.isNull() && found != mTranslation.end())
            owner = found->second;
    } else {
        if (handle.isNull())
            return fail(Tarn::eBrokenHandle, kodb::formatMessage(kodb::msg::ztxNoHandle, name.c_str()));
        if (db().getKoDbObjectId(id, true, handle) != Tarn::eOk)
            return fail(Tarn::eBadZtxSequence, kodb::formatMessage(kodb::msg::ztxHandleRefused, name.c_str()));
        if (!ownerHandle.isNull() && db().getKoDbObjectId(owner, true, ownerHandle) == Tarn::eOk)
            mFiler.knowReference(&db(), ownerHandle, owner);
        noteFileHandle(handle);
    }
    return Tarn::eOk;
}

void KoDbR13ZtxInController::settleReadObject(KoDbObject& made, KoDbObjectId id)
{
    KoDbImpObject& imp = *made.imp();
    KoDbStub* stub = id.stub();
    mLastInPaperSpace = imp.isEntity() && mFiler.entityHeader().paperSpace != 0;
    mFiler.rewindFiler();
    // The object is now as if it had come from the file: closed, not new, not changed.
    for (const auto flag :
         {KoDbImpObject::kNewObject, KoDbImpObject::kFirstClosePending, KoDbImpObject::kUndoRecordingDisabled,
          KoDbImpObject::kGraphicsModified, KoDbImpObject::kEraseToggled, KoDbImpObject::kModified,
          KoDbImpObject::kXDataModified, KoDbImpObject::kOwnerAssigned})
        imp.setFlag(flag, false);
    imp.setOpenStateBits(0xFF, false);
    stub->setFlag(KoDbStub::kModified, false);
    if (imp.isEntity() && !made.extensionDictionary().isNull())
        mDeferred.push_back(id);
    // Texts and block references are settled once more when the read ends; a read that made none has nothing for
    // those passes. A proxy may stand for either.
    // The answer is the class's: a class that gave no is not asked again while its entities follow one another.
    if (!mTextsOrReferencesRead && imp.isEntity() && made.isA() != mClassOfNoTextOrReference) {
        mTextsOrReferencesRead = KoDbText::cast(&made) || KoDbMText::cast(&made) || KoDbBlockReference::cast(&made) ||
                                 KoDbProxyEntity::cast(&made);
        mClassOfNoTextOrReference = made.isA();
    }
    // Only an entity with a list of sub-entities can be a complex header.
    if (imp.isEntity() && imp.subspace())
        if (const auto* header = dynamic_cast<const KoDbImpComplexHeader*>(&imp); header && header->hasSubEntities())
            mLastComplexHeader = id;
}

Tarn::ErrorStatus KoDbR13ZtxInController::readRecordAsProxy(const std::u16string& name, KoDbObjectId& id,
                                                            KoDbObjectId& owner, bool fromWrapper)
{
    const KoDbClassInfo* info = kodb::classMapOf(db()).classInfo(name.c_str());
    if (!info) {
        // A record of a class that neither the library nor the file's classes name is passed over with a note;
        // the read goes on at the next record.
        note(kodb::msg::ztxUnknownRecord, name);
        id = owner = KoDbObjectId::kNull;
        mFiler.rewindFiler();
        return passToNextRecord();
    }
    KoDb::KoDbZsfVersion version = KoDb::kZsfCurrent;
    KoDb::MaintenanceReleaseVersion maintenance = KoDb::kMReleaseCurrent;
    (void)mFiler.zsfVersion(version, maintenance);
    return readRecordAs(kodb::newProxyForExchangeRecord(db(), *info, version, maintenance), id, owner, fromWrapper);
}

Tarn::ErrorStatus KoDbR13ZtxInController::readRecordAs(std::unique_ptr<KoDbObject> made, KoDbObjectId& id,
                                                       KoDbObjectId& owner, bool fromWrapper)
{
    const std::u16string name = text();
    mLastComplexHeader = KoDbObjectId::kNull;
    const KoDbZtxinParser::Mark start = mFiler.recordStart();
    KoDbHandle handle;
    if (const Tarn::ErrorStatus placed = recordIds(name, handle, id, owner); placed != Tarn::eOk)
        return placed;
    KoDbStub* stub = id.stub();
    if (stub->residentObject())
        return handleTaken(handle, name.c_str());
    KoDbImpObject& imp = *made->imp();
    imp.attachToStub(stub, false);
    // A failed allocation while the object reads goes on to the caller: the object leaves its stub before it is
    // deleted, as on any failed read.
    struct OffStubIfThrown
    {
        ~OffStubIfThrown()
        {
            if (!settled && std::uncaught_exceptions() > exceptions)
                imp.detachFromStub();
        }
        KoDbImpObject& imp;
        const int exceptions = std::uncaught_exceptions();
        bool settled = false;
    } offStub{imp};
    imp.setFlag(KoDbImpObject::kUndoRecordingDisabled, true);
    imp.setOpenStateBits(KoDbImpObject::kOpenForWrite, true);
    // An entity's common groups are kept wherever they stand before it reads its own. The file leaves out the
    // groups whose values are by layer, so an entity starts from those values.
    if (imp.isEntity()) {
        giveReadingDefaults(*KoDbEntity::cast(made.get()));
        mFiler.haltAtClassBoundries(false);
        if (const Tarn::ErrorStatus scanned = mFiler.prescanOrderIndependentGroups(); scanned != Tarn::eOk) {
            imp.detachFromStub();
            if (!mParser.firstFailure().empty())
                return recordFailed(Tarn::eInvalidZtxCode, name, mParser.firstFailure());
            return recordFailed(scanned, name, mFiler.errorMessage() ? mFiler.errorMessage() : u"");
        }
    }
    mFiler.haltAtClassBoundries(true);
    Tarn::ErrorStatus status = made->ztxIn(&mFiler);
    if (status == Tarn::eEndOfFile)
        status = Tarn::eOk;
    if (status == Tarn::eOk)
        status = mFiler.filerStatus();
    mFiler.haltAtClassBoundries(false);
    // A class that cannot take the record as it stands asks to be kept as a proxy: the record is read once more,
    // from its start, into one.
    if ((status == Tarn::eMakeMeProxy || status == Tarn::eMakeMeProxyAndResurrect) &&
        !KoDbProxyObject::cast(made.get()) && !KoDbProxyEntity::cast(made.get()) && mParser.firstFailure().empty()) {
        const bool wrapper = status == Tarn::eMakeMeProxyAndResurrect &&
                             (KoDbProxyObjectWrapper::cast(made.get()) || KoDbProxyEntityWrapper::cast(made.get()));
        imp.detachFromStub();
        made.reset();
        mFiler.returnToRecordStart(start);
        return readRecordAsProxy(name, id, owner, wrapper);
    }
    if (status != Tarn::eOk) {
        std::u16string why = mFiler.errorMessage() ? mFiler.errorMessage() : u"";
        // A group that the file does not hold as the format writes it is the file's fault, whatever the object
        // made of it.
        if (!mParser.firstFailure().empty()) {
            status = Tarn::eInvalidZtxCode;
            why = mParser.firstFailure();
        }
        imp.detachFromStub();
        return recordFailed(status, name, why);
    }
    // Files before the 2000 series keep a proxy's real class in its extended data of "TARN"; a wrapper keeps it
    // there in any version, since that is its own data.
    if (mParser.version() < KoDb::kZsf2000 || fromWrapper) {
        if (auto* proxy = KoDbProxyObject::cast(made.get()))
            status = proxy->restoreRealClass();
        else if (auto* proxyEntity = KoDbProxyEntity::cast(made.get()))
            status = proxyEntity->restoreRealClass();
        if (status != Tarn::eOk) {
            imp.detachFromStub();
            return fail(status, u"The real class of the proxy record " + name + u" cannot be taken back");
        }
    }
    settleReadObject(*made, id);
    offStub.settled = true;
    made.release();
    if (owner.isNull())
        owner = imp.ownerId();
    // What the object did not read of its record is passed over.
    return passToNextRecord();
}

namespace {

// The class of a dimension record by the type in the low bits of its group 70.
const char16_t* dimensionClassName(std::int32_t flags)
{
    const char16_t* name = kodb::dimensionClassNameOfType(flags & 0xF);
    return name ? name : u"KoDbRotatedDimension";
}

} // namespace

Tarn::ErrorStatus KoDbR13ZtxInController::readRecordNamed(KoDbObjectId& id, KoDbObjectId& owner)
{
    if (meter())
        kodb::callHost([&] { meter()->meterProgress(); });
    using namespace std::string_view_literals;
    std::u16string name = text();
    // Older writers named the records of proxies as zombies. The names are told apart by their lengths first.
    if (name == u"TARN_ZOMBIE_ENTITY"sv)
        name = u"TARN_PROXY_ENTITY";
    else if (name == u"TARN_ZOMBIE_OBJECT"sv)
        name = u"TARN_PROXY_OBJECT";
    // Records of one name that stand for several classes name theirs by their last subclass marker; a dimension
    // without one is known by its type.
    const std::u16string_view kind = name; // told by length first
    if (kind == u"DIMENSION"sv || kind == u"POLYLINE"sv || kind == u"VERTEX"sv || kind == u"INSERT"sv) {
        std::u16string marker;
        std::int32_t flags = 0;
        mFiler.scanLastSubclassMarker(marker, flags);
        if (marker.empty() || marker == u"KoDbEntity") {
            if (name != u"DIMENSION") {
                char16_t line[256];
                (void)asprintf_s(line, 256, kodb::messageText(kodb::msg::ztxRecordWithoutSubclass), name.c_str());
                return fail(Tarn::eBadZtxFile, line);
            }
            marker = dimensionClassName(flags);
        }
        KoRxClass* aClass = classNamed(marker.c_str());
        // These records name classes of the library: one that is not there is not a module's to bring.
        if (!aClass)
            return fail(Tarn::eBadZtxFile,
                        u"The record " + name + u" of the class " + marker + u" is not known to this library");
        return readRecord(aClass, id, owner);
    }
    KoRxClass* aClass = classFor(name);
    if (!aClass)
        return readRecordAsProxy(name, id, owner);
    return readRecord(aClass, id, owner);
}

Tarn::ErrorStatus KoDbR13ZtxInController::run()
{
    mFiler.haltAtClassBoundries(false);
    if (!next())
        return endsEarly();
    for (;;) {
        if (at(kRecordType, u"EOF"))
            return Tarn::eOk;
        if (at(kRecordType, u"SECTION")) {
            if (!next())
                return endsEarly();
            if (mGroup.restype != kSectionName)
                return fail(Tarn::eMissingZtxSection, kodb::messageText(kodb::msg::ztxSectionWithoutName));
            const std::u16string name = text();
            Tarn::ErrorStatus status = Tarn::eOk;
            if (name == u"HEADER") {
                status = header();
                mHeaderRead = true;
            } else if (name == u"CLASSES") {
                status = classes();
                mLastClass = nullptr; // the records may name the classes of the section
            } else if (name == u"TABLES")
                status = tables();
            else if (name == u"BLOCKS")
                status = blocks();
            else if (name == u"ENTITIES") {
                if (!mHeaderRead)
                    status = beginEntitiesOnly();
                else if (!mTablesRead)
                    status = buildTablesNotRead();
                if (status == Tarn::eOk)
                    status = entities();
                // A sheet viewport that waited for the entities is made now.
                if (status == Tarn::eOk)
                    status = kodb::createPSVport(nullptr, nullptr, nullptr, 0);
                mFiler.setHandleTranslation(nullptr);
            } else if (name == u"OBJECTS")
                status = objects();
            else {
                // An unknown section (and the preview) is passed over to its end; the sections after it are read.
                if (name != u"THUMBNAILIMAGE")
                    note(kodb::msg::ztxUnknownSection, name);
                status = skipSection();
            }
            if (status != Tarn::eOk)
                return status;
            if (meter() && (name == u"HEADER" || name == u"CLASSES"))
                kodb::callHost([&] { meter()->meterProgress(); });
        }
        if (KoDbHostApplicationServices* host = kodbHostApplicationServices(); host && host->userBreak(true))
            return fail(Tarn::eUserBreak, u"The read was broken off");
        if (!next())
            return endsEarly();
    }
}

Tarn::ErrorStatus KoDbR13ZtxInController::buildTablesNotRead()
{
    // What is made here must not take a handle that an object of the file comes with.
    reserveFileHandles();
    if (const Tarn::ErrorStatus status = buildMissingTables(db()); status != Tarn::eOk)
        return fail(status, u"The tables that the file does not bring cannot be made");
    mTablesRead = true;
    if (const Tarn::ErrorStatus status = completeHeader(); status != Tarn::eOk) {
        // The completion's own reason follows the message that names its status.
        mMessage = kodb::formatMessage(kodb::msg::ztxHeaderNotCompleted, kodb::describeStatus(status).c_str()) + u" " +
                   mMessage;
        return Tarn::eBadZsfHeader;
    }
    if (spaceOf(true).isNull())
        return fail(Tarn::eInvalidInput, kodb::messageText(kodb::msg::ztxNoPaperSpace));
    if (spaceOf(false).isNull())
        return fail(Tarn::eInvalidInput, kodb::messageText(kodb::msg::ztxNoModelSpace));
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbR13ZtxInController::beginEntitiesOnly()
{
    mEntitiesOnly = true;
    if (mOther && !mReplace) {
        // The other database's tables come first: records of names that this one has stand for its own.
        if (const Tarn::ErrorStatus status = kodbiMergeZtxSymbolTables(db(), *mOther); status != Tarn::eOk)
            return fail(status, u"The symbol tables of the other database cannot be merged into the one read");
    } else if (mReplace) {
        setDatabase(*mOther);
        mFiler.setDatabase(mOther);
        mLayerZero = KoDbObjectId::kNull;
        if (KoDbHostApplicationServices* host = kodbHostApplicationServices())
            host->setWorkingDatabase(mOther);
    }
    KoDbImpDatabase* imp = KoDbImpDatabase::of(&db());
    if (!imp)
        return fail(Tarn::eNoDatabase, u"The database to read the entities into has no contents");
    // Every record's handle gets a new handle of the database before any is read, so that references forward
    // and back find their objects; a handle that the file gives twice keeps its first object.
    const KoDbZtxinParser::Mark mark = mParser.mark();
    RawGroup group;
    bool inRecord = false, handled = false;
    while (mParser.readGroup(group)) {
        if (group.code == kRecordType) {
            if (group.text == u"ENDSEC")
                break;
            inRecord = true;
            handled = false;
        } else if (group.code == kHandle && inRecord && !handled) {
            handled = true;
            const KoDbHandle handle(group.text.c_str());
            if (handle.isNull() || mTranslation.count(handle.value()))
                continue;
            KoDbObjectId id;
            if (db().getKoDbObjectId(id, true, imp->issueKoDbHandle()) != Tarn::eOk)
                return fail(Tarn::eBrokenHandle, u"The database cannot give the entities new handles");
            mTranslation.emplace(handle.value(), id);
        }
    }
    mParser.returnTo(mark);
    mFiler.setHandleTranslation(&mTranslation);
    return Tarn::eOk;
}

KoDbObjectId KoDbR13ZtxInController::translatedRecordId(KoDbHandle handle)
{
    if (const auto found = mTranslation.find(handle.value()); !handle.isNull() && found != mTranslation.end()) {
        if (!found->second.stub()->residentObject())
            return found->second;
        char16_t text[KoDbHandle::kTextCapacity] = {};
        handle.getIntoAsciiBuffer(text);
        note(kodb::msg::ztxRepeatedHandle, text);
    }
    KoDbObjectId id;
    if (db().getKoDbObjectId(id, true, KoDbImpDatabase::of(&db())->issueKoDbHandle()) != Tarn::eOk)
        return KoDbObjectId::kNull;
    return id;
}

Tarn::ErrorStatus KoDbR13ZtxInController::skipSection()
{
    while (next())
        if (at(kRecordType, u"ENDSEC"))
            return Tarn::eOk;
    return endsEarly();
}

namespace {

// Whether a name group of the header names a variable that this reader takes, or one that it passes over on
// purpose: those that the read takes ahead, the view settings of old files, those that newer releases dropped
// and a few that old releases wrote and nothing reads.
bool isKnownHeaderVariable(std::u16string_view name)
{
    static constexpr std::u16string_view kPassedOver[] = {u"TARNVER",        u"TARNMAINTVER",
                                                          u"ZSFCODEPAGE",    u"HANDLING",
                                                          u"HANDSEED",       u"VIEWCTR",
                                                          u"VIEWSIZE",       u"VIEWDIR",
                                                          u"SNAPMODE",       u"SNAPUNIT",
                                                          u"SNAPBASE",       u"SNAPANG",
                                                          u"SNAPSTYLE",      u"SNAPISOPAIR",
                                                          u"GRIDMODE",       u"GRIDUNIT",
                                                          u"FASTZOOM",       u"DRAGMODE",
                                                          u"OSMODE",         u"DELOBJ",
                                                          u"DIMFIT",         u"DIMUNIT",
                                                          u"BLIPMODE",       u"COORDS",
                                                          u"ATTDIA",         u"ATTREQ",
                                                          u"PICKSTYLE",      u"AXISMODE",
                                                          u"AXISUNIT",       u"FLATLAND",
                                                          u"TITLE",          u"SUBJECT",
                                                          u"AUTHOR",         u"KEYWORDS",
                                                          u"COMMENTS",       u"LASTSAVEDBY",
                                                          u"REVISIONNUMBER", u"CUSTOMPROPERTYTAG",
                                                          u"CUSTOMPROPERTY"};
    if (name.size() < 2 || name.front() != u'$')
        return true; // not a name: the header's own reading judges it
    // Names are compared in capitals, as a text file may give them in any case.
    const std::u16string bare = kodb::asciiUppercase(name.substr(1));
    for (const std::u16string_view passed : kPassedOver)
        if (bare == passed)
            return true;
    return kodbName2HdrMethod().lookupHdrMethod(bare.c_str()) != nullptr;
}

} // namespace

Tarn::ErrorStatus KoDbR13ZtxInController::scanHeaderVariables(const KoDbZtxinParser::Mark& mark,
                                                              std::optional<std::int32_t>& savedImages)
{
    // The variables are checked and noted before the header reads them: each group must stand where it may, and
    // the names of records that the header refers to are kept to be resolved once the tables are read.
    RawGroup group;
    std::u16string variable;
    bool summaryRead = false;
    // Where a variable's name is due only a name or the end of the section may stand. After a variable that the
    // header takes comes its value (a point in two or three groups); after any other, whatever groups it has.
    enum class Due { kName, kValue, kCoordinate, kAny } due = Due::kName;
    std::int16_t nextCoordinate = 0, lastCoordinate = 0;
    // A point variable of the header needs all its coordinates; only the insertion base and the extents may leave
    // out their depth.
    int pointSize = 0, coordinates = 0;
    bool depthOptional = false;
    while (mParser.readGroup(group)) {
        if (group.code == kVariableName)
            kodb::ztx::normaliseHeaderVariableName(group.text, mParser.version());
        if (due == Due::kCoordinate) {
            if (group.code == nextCoordinate && nextCoordinate <= lastCoordinate) {
                nextCoordinate = static_cast<std::int16_t>(nextCoordinate + kPointYCodeOffset);
                ++coordinates;
                continue;
            }
            due = Due::kName;
            if (coordinates < pointSize && !(depthOptional && coordinates == 2)) {
                mParser.returnTo(mark);
                return fail(Tarn::eInvalidZtxCode, kodb::formatMessage(kodb::msg::ztxMalformedGroup, variable.c_str()));
            }
        }
        const bool isName = group.code == kVariableName && !group.text.empty() && group.text.front() == u'$';
        if (group.code == kRecordType) {
            std::u16string text = group.text;
            kodb::ztx::normaliseHeaderVariableName(text, mParser.version());
            if (text != u"ENDSEC") {
                mParser.returnTo(mark);
                return fail(Tarn::eNotZtxHeaderGroupCode,
                            kodb::formatMessage(kodb::msg::ztxMalformedGroup, group.text.c_str()));
            }
            break;
        }
        if (due == Due::kName && !isName) {
            mParser.returnTo(mark);
            return fail(Tarn::eNotZtxHeaderGroupCode,
                        kodb::formatMessage(kodb::msg::ztxMalformedGroup, group.text.c_str()));
        }
        if (isName) {
            const kodb::HdrMethodInfo* method = kodbName2HdrMethod().lookupHdrMethod(group.text.c_str() + 1);
            due = method ? Due::kValue : Due::kAny;
            pointSize = 0;
            if (method) {
                mCarriedVariables.push_back(method->key);
                const kodb::HeaderType type = kodb::headerVariable(method->key).type;
                pointSize = type == kodb::HeaderType::kPoint2d                                          ? 2
                            : type == kodb::HeaderType::kPoint3d || type == kodb::HeaderType::kVector3d ? 3
                                                                                                        : 0;
                depthOptional = group.text == u"$INSBASE" || group.text == u"$EXTMIN" || group.text == u"$EXTMAX";
            }
        } else if (due == Due::kValue) {
            due = Due::kName;
            if (group.code >= 10 && group.code <= 18) {
                due = Due::kCoordinate;
                nextCoordinate = static_cast<std::int16_t>(group.code + kPointYCodeOffset);
                lastCoordinate = static_cast<std::int16_t>(group.code + kPointZCodeOffset);
                coordinates = 1;
            }
        }
        if (group.code == kVariableName) {
            variable = group.text;
            // The files of the release 13 series call the proxy-graphics switch by its older name.
            if (variable == u"$SAVEIMAGES" && mParser.version() == KoDb::kZsfR12)
                continue;
            if (!isKnownHeaderVariable(variable))
                note(kodb::msg::ztxUnknownHeaderVariable, variable);
        } else if (variable == u"$SAVEIMAGES" && mParser.version() == KoDb::kZsfR12 && group.code == 70) {
            savedImages = group.integer == 2 ? 0 : group.integer;
        } else if (variable == u"$ZSFCODEPAGE" && !summaryRead && ztxCarriesSummaryInfo(mParser.version())) {
            // The document properties, when the file has them, follow its code page.
            summaryRead = true;
            if (const Tarn::ErrorStatus status = readZtxSummaryInfo(db(), mParser); status != Tarn::eOk) {
                mParser.returnTo(mark);
                return fail(status, kodb::messageText(kodb::msg::ztxSummaryFailed));
            }
            due = Due::kName;
        } else if (!variable.empty() && (group.code == 6 || group.code == 7 || group.code == 8 || group.code == 2) &&
                   (variable == u"$CLAYER" || variable == u"$CELTYPE" || variable == u"$TEXTSTYLE" ||
                    variable == u"$DIMSTYLE" || variable == u"$CMLSTYLE" || variable == u"$CTABLESTYLE")) {
            mHeaderNames[variable] = group.text;
        } else if (namesRecordLater(variable, group.code)) {
            // The records come after the header.
            mHeaderNames[variable] = group.text;
        }
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbR13ZtxInController::header()
{
    // The names of records that the header refers to are resolved once the tables are read.
    const KoDbZtxinParser::Mark mark = mParser.mark();
    std::optional<std::int32_t> savedImages;
    if (const Tarn::ErrorStatus scanned = scanHeaderVariables(mark, savedImages); scanned != Tarn::eOk)
        return scanned;
    mParser.returnTo(mark);

    mFiler.setCallerOwnsGroups(true);
    const Tarn::ErrorStatus status = kodb::headerOf(&db()).ztxIn(&mFiler);
    mFiler.setCallerOwnsGroups(false);
    // The header ends at the group 0 that closes it, which is read again here.
    if (mFiler.lastCode() == 0)
        (void)mFiler.pushBackItem();
    if (status != Tarn::eOk) {
        return fail(status, kodb::formatMessage(kodb::msg::ztxHeaderFailed, kodb::describeStatus(status).c_str()));
    }
    if (savedImages)
        (void)db().setSaveproxygraphics(static_cast<std::int16_t>(*savedImages));
    // Extents whose depth alone is the wrong way round keep their plan and lose the depth.
    KoGePoint3d low = db().extmin();
    KoGePoint3d high = db().extmax();
    if (high.x >= low.x && high.y >= low.y && low.z > high.z) {
        low.z = high.z = 0.0;
        (void)db().setExtmin(low);
        (void)db().setExtmax(high);
    }
    // The header stops at its (0, "ENDSEC"), which it gives back.
    if (!next())
        return endsEarly();
    if (!at(kRecordType, u"ENDSEC"))
        return skipSection();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbR13ZtxInController::classes()
{
    KoRxClassDictionary& map = kodb::classMapOf(db());
    std::int32_t number = KoRxClassDictionary::kFirstCustomNumber;
    if (!next())
        return endsEarly();
    while (!at(kRecordType, u"ENDSEC")) {
        // The list of classes ends at the first group that begins no class; only the section's end may follow.
        if (!at(kRecordType, u"CLASS"))
            return fail(Tarn::eBadZtxSequence, kodb::formatMessage(kodb::msg::ztxNotAClass, text().c_str()));
        std::u16string names[3];
        std::int32_t flags = 0;
        std::int32_t instances = -1;
        bool zombie = false, entity = false;
        // The groups of an entry stand in the format's order; the instance count only from version 24 on.
        struct Expected
        {
            std::int16_t code;
            kodb::MessageId missing;
        };
        const Expected sequence[] = {{kClassRecordName, kodb::msg::ztxClassWithoutRecordName},
                                     {kClassName, kodb::msg::ztxClassWithoutClassName},
                                     {kClassAppName, kodb::msg::ztxClassWithoutAppName},
                                     {kClassProxyFlags, kodb::msg::ztxClassWithoutProxyFlags},
                                     {kClassInstanceCount, kodb::msg::ztxClassWithoutInstanceCount},
                                     {kClassWasZombie, kodb::msg::ztxClassWithoutProxyMark},
                                     {kClassIsEntity, kodb::msg::ztxClassWithoutEntityMark}};
        const bool counted = mParser.version() > KoDb::kZsf2004;
        for (const Expected& expected : sequence) {
            if (expected.code == kClassInstanceCount && !counted)
                continue;
            if (!next())
                return endsEarly();
            // A group out of its place ends the classes; a file that ends after it ended early.
            if (mGroup.restype != expected.code) {
                const std::u16string missing = kodb::formatMessage(expected.missing, names[1].c_str());
                if (!next())
                    return endsEarly();
                return fail(Tarn::eBadZtxSequence, missing);
            }
            switch (mGroup.restype) {
            case kClassRecordName:
            case kClassName:
            case kClassAppName: names[mGroup.restype - kClassRecordName] = text(); break;
            case kClassProxyFlags: flags = mGroup.resval.rlong; break;
            case kClassInstanceCount: instances = mGroup.resval.rlong; break;
            case kClassWasZombie: zombie = mGroup.resval.rint != 0; break;
            default: entity = mGroup.resval.rint != 0; break;
            }
        }
        if (!next())
            return endsEarly();
        // Version 19 counts the flags only with bit 15 set; version 23 from its fourth maintenance release keeps
        // in bit 15 the mark of a class without instances, which later versions give as a count of 0.
        bool withoutInstances = counted && instances == 0;
        if (mParser.version() == KoDb::kZsfR12) {
            flags = (flags & KoDbProxyFlags::kFiledClassMark) != 0 ? flags & ~KoDbProxyFlags::kFiledClassMark : 0;
        } else if (mParser.version() == KoDb::kZsf2004 && mParser.maintenance() >= KoDb::kMRelease2004Fourth) {
            withoutInstances = (flags & KoDbProxyFlags::kFiledClassMark) != 0;
            flags &= ~KoDbProxyFlags::kFiledClassMark;
        }
        KoDbClassInfo* entered = nullptr;
        const Tarn::ErrorStatus status =
            map.registerFileClass(number++, names[1].c_str(), names[0].c_str(), names[2].c_str(), zombie, entity,
                                  static_cast<std::uint32_t>(flags), &entered);
        if (entered && withoutInstances)
            entered->filedWithoutInstances = true;
        // A class that cannot be entered is noted, and the classes after it are read.
        if (status != Tarn::eOk && status != Tarn::eDuplicateKey)
            note(kodb::msg::ztxClassNotEntered, names[1]);
    }
    return Tarn::eOk;
}

bool KoDbR13ZtxInController::recordHeader(RawGroup& group, std::u16string& name, KoDbHandle& handle)
{
    while (mParser.readGroup(group)) {
        if (group.code == kRecordType)
            return true;
        if (group.code == kSymbolName)
            name = group.text;
        else if (group.code == kHandle)
            handle = KoDbHandle(group.text.c_str());
    }
    return false;
}

Tarn::ErrorStatus KoDbR13ZtxInController::makeUnderHandle(const char16_t* className, KoDbHandle handle,
                                                          KoDbObjectId& id)
{
    KoRxClass* aClass = classNamed(className);
    if (!aClass)
        return fail(Tarn::eBadZtxSequence, std::u16string(u"The class ") + className + u" is not known");
    if (handle.isNull())
        return fail(Tarn::eBadZtxSequence, kodb::formatMessage(kodb::msg::ztxNoHandle, className));
    std::unique_ptr<KoDbObject> made(KoDbObject::cast(aClass->create()));
    if (!made)
        return fail(Tarn::eBadZtxSequence, kodb::formatMessage(kodb::msg::ztxNoInstance, className));
    if (db().getKoDbObjectId(id, true, handle) != Tarn::eOk)
        return fail(Tarn::eBadZtxSequence, kodb::formatMessage(kodb::msg::ztxHandleRefused, className));
    KoDbStub* stub = id.stub();
    if (stub->residentObject())
        return handleTaken(handle, className);
    noteFileHandle(handle);
    made->imp()->attachToStub(stub, false);
    for (const auto flag : {KoDbImpObject::kNewObject, KoDbImpObject::kFirstClosePending, KoDbImpObject::kModified})
        made->imp()->setFlag(flag, false);
    made->imp()->setOpenStateBits(0xFF, false);
    stub->setFlag(KoDbStub::kModified, false);
    made.release();
    return Tarn::eOk;
}

KoDbObjectId KoDbR13ZtxInController::spaceOf(bool paper)
{
    KoDbObject* table = nullptr;
    KoDbObjectId space;
    if (kodbOpenKoDbObject(table, db().blockTableId(), KoDb::kForRead) == Tarn::eOk) {
        if (auto* blocks = KoDbBlockTable::cast(table))
            space = paper ? blocks->blockTableImp()->specialId(1) : blocks->modelSpaceId();
        (void)table->close();
    }
    return space;
}

Tarn::ErrorStatus KoDbR13ZtxInController::appendToOwner(KoDbObjectId owner, const std::vector<KoDbStub*>& entities)
{
    if (entities.empty())
        return Tarn::eOk;
    KoDbBlockTableRecord* block = nullptr;
    if (owner.isNull() || kodbOpenKoDbObject(block, owner, KoDb::kForWrite) != Tarn::eOk)
        return fail(Tarn::eBadZtxFile, u"An entity belongs to no block that the file holds");
    Tarn::ErrorStatus status = Tarn::eBadZtxFile;
    if (block)
        status = block->blockImp()->entities().appendStubs(entities.data(), static_cast<int>(entities.size()));
    (void)block->close();
    if (status != Tarn::eOk)
        return fail(status, kodb::messageText(kodb::msg::ztxEntitiesNotAppended));
    return Tarn::eOk;
}

// The records after a complex entity, up to its sequence end, are its sub-entities.
Tarn::ErrorStatus KoDbR13ZtxInController::readSubEntities(KoDbObjectId headerId)
{
    // Any other record than a complex header just read is passed without being opened again.
    KoDbObject* object = nullptr;
    if (headerId.isNull() || headerId != mLastComplexHeader ||
        kodbOpenKoDbObject(object, headerId, KoDb::kForWrite) != Tarn::eOk)
        return Tarn::eOk;
    auto* header = dynamic_cast<KoDbImpComplexHeader*>(object->imp());
    if (!header || !header->hasSubEntities()) {
        (void)object->close();
        return Tarn::eOk;
    }
    std::vector<KoDbStub*> members;
    Tarn::ErrorStatus status = Tarn::eOk;
    while (status == Tarn::eOk && !at(kRecordType, u"SEQEND")) {
        if (at(kRecordType, u"ENDSEC") || at(kRecordType, u"ENDBLK") || at(kRecordType, u"EOF")) {
            status = fail(Tarn::eBadZtxFile, u"A complex entity has no sequence end");
            break;
        }
        KoDbObjectId id, owner;
        status = readRecordNamed(id, owner);
        if (status == Tarn::eOk && !id.isNull())
            members.push_back(id.stub());
    }
    KoDbObjectId end, endOwner;
    if (status == Tarn::eOk)
        status = readRecordNamed(end, endOwner);
    if (status == Tarn::eOk && !members.empty())
        status = header->subEntities().appendStubs(members.data(), static_cast<int>(members.size()));
    if (status == Tarn::eOk) {
        KoDbSequenceEnd* marker = nullptr;
        if (kodbOpenKoDbObject(marker, end, KoDb::kForWrite) == Tarn::eOk) {
            header->setSubEntEnd(marker);
            (void)marker->close();
        }
    }
    (void)object->close();
    if (status != Tarn::eOk && status != Tarn::eBadZtxFile)
        return fail(status, u"The sub-entities of a complex entity cannot be added to it");
    return status;
}

Tarn::ErrorStatus KoDbR13ZtxInController::blocks()
{
    if (!next())
        return endsEarly();
    while (!at(kRecordType, u"ENDSEC")) {
        if (mGroup.restype != kRecordType) {
            if (!next())
                return endsEarly();
            continue;
        }
        if (!at(kRecordType, u"BLOCK"))
            return fail(Tarn::eBadZtxSequence, kodb::formatMessage(kodb::msg::ztxNotABlock, text().c_str()));
        KoDbObjectId begin, block;
        if (const Tarn::ErrorStatus status = readRecordNamed(begin, block); status != Tarn::eOk)
            return status;
        // The entities of a space belong to its section: its block definition ends at once.
        if (!block.isNull() && (block == spaceOf(false) || block == spaceOf(true)) && !at(kRecordType, u"ENDBLK"))
            return fail(Tarn::eBadZtxSequence,
                        kodb::formatMessage(kodb::msg::ztxSpaceBlockNotEnded,
                                            block == spaceOf(false) ? kodbModelSpaceName : kodbPaperSpaceName));
        std::vector<KoDbStub*> members;
        KoDbObjectId end;
        for (;;) {
            if (at(kRecordType, u"ENDSEC"))
                return fail(Tarn::eBadZtxFile, u"A block has no end");
            const bool last = at(kRecordType, u"ENDBLK");
            KoDbObjectId id, owner;
            if (const Tarn::ErrorStatus status = readRecordNamed(id, owner); status != Tarn::eOk)
                return status;
            if (last) {
                end = id;
                break;
            }
            if (id.isNull())
                continue; // a record that was passed over
            if (const Tarn::ErrorStatus status = notAnEntity(id); status != Tarn::eOk)
                return status;
            if (const Tarn::ErrorStatus status = readSubEntities(id); status != Tarn::eOk)
                return status;
            members.push_back(id.stub());
        }
        KoDbBlockTableRecord* record = nullptr;
        if (block.isNull() || kodbOpenKoDbObject(record, block, KoDb::kForWrite) != Tarn::eOk)
            return fail(Tarn::eBadZtxFile, u"A block definition names no block record of the file");
        record->blockImp()->setSubBlkDefId(begin);
        record->blockImp()->setSubEntEndId(end);
        (void)record->close();
        if (const Tarn::ErrorStatus status = appendToOwner(block, members); status != Tarn::eOk)
            return status;
    }
    if (spaceOf(true).isNull())
        return fail(Tarn::eInvalidInput, kodb::messageText(kodb::msg::ztxNoPaperSpace));
    if (spaceOf(false).isNull())
        return fail(Tarn::eInvalidInput, kodb::messageText(kodb::msg::ztxNoModelSpace));
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbR13ZtxInController::entities()
{
    if (!next())
        return endsEarly();
    // Runs of entities of one owner are appended together.
    KoDbObjectId runOwner;
    std::vector<KoDbStub*> run;
    while (!at(kRecordType, u"ENDSEC")) {
        if (mGroup.restype != kRecordType) {
            if (!next())
                return endsEarly();
            continue;
        }
        KoDbObjectId id, owner;
        if (const Tarn::ErrorStatus status = readRecordNamed(id, owner); status != Tarn::eOk)
            return status;
        if (id.isNull())
            continue; // a record that was passed over
        if (const Tarn::ErrorStatus status = notAnEntity(id); status != Tarn::eOk)
            return status;
        if (const Tarn::ErrorStatus status = readSubEntities(id); status != Tarn::eOk)
            return status;
        // An entity that names no owner belongs to the model space, or to the paper space when it says so.
        if (owner.isNull())
            owner = spaceOf(mLastInPaperSpace);
        if (owner.isNull())
            return fail(Tarn::eBadZtxFile, u"An entity names no space that it belongs to, and the file has none");
        if (mEntitiesOnly)
            mEntitiesRead.push_back(id);
        if (owner != runOwner) {
            if (const Tarn::ErrorStatus status = appendToOwner(runOwner, run); status != Tarn::eOk)
                return status;
            run.clear();
            runOwner = owner;
        }
        run.push_back(id.stub());
    }
    return appendToOwner(runOwner, run);
}

Tarn::ErrorStatus KoDbR13ZtxInController::objects()
{
    if (!next())
        return endsEarly();
    bool first = true;
    std::vector<KoDbObjectId> dictionaries;
    std::map<KoDbObjectId, std::u16string> namedKeys;
    while (!at(kRecordType, u"ENDSEC")) {
        if (mGroup.restype != kRecordType) {
            if (!next())
                return endsEarly();
            continue;
        }
        KoDbObjectId id, owner;
        if (const Tarn::ErrorStatus status = readRecordNamed(id, owner); status != Tarn::eOk)
            return status;
        if (id.isNull() && !first)
            continue; // a record that was passed over
        const bool dictionary = opensAsDictionary(id);
        if (first) {
            // The first object is the root of the ownership tree, which only a dictionary can be.
            if (!dictionary)
                return fail(Tarn::eBadZtxSequence, kodb::messageText(kodb::msg::ztxFirstObjectNotDictionary));
            if (kodb::headerOf(&db()).setNamedObjectsDictionary(id, nullptr) != Tarn::eOk)
                return fail(Tarn::eZtxReadAborted, kodb::messageText(kodb::msg::ztxNamedObjectsRefused));
            first = false;
            namedKeys = keysOfNamedObjects(db());
        } else if (const auto named = namedKeys.find(id); named != namedKeys.end()) {
            // An entry of the named-objects dictionary under a key of the header's is that dictionary of the header.
            if (const HeaderDictionary* recorded = headerDictionaryOf(named->second))
                if ((kodb::headerOf(&db()).*(recorded->set))(id, nullptr) != Tarn::eOk)
                    return fail(Tarn::eZtxReadAborted, kodb::messageText(recorded->refused));
        }
        if (dictionary)
            dictionaries.push_back(id);
    }
    adoptOwnerlessEntries(dictionaries);
    return Tarn::eOk;
}

namespace {

std::u16string hexText(KoDbHandle handle)
{
    char16_t text[KoDbHandle::kTextCapacity];
    handle.getIntoAsciiBuffer(text);
    return text;
}

// Restores what the read changed of the database and the host, however it ends.
struct ReadScope
{
    KoDbDatabase& database;
    bool undoWasOn;
    KoDbDatabase* working = nullptr;
    bool deferredWas;

    explicit ReadScope(KoDbDatabase& target) : database(target), undoWasOn(target.undoRecording())
    {
        target.disableUndoRecording(true);
        if (KoDbHostApplicationServices* host = kodbHostApplicationServices())
            working = host->workingDatabase();
        deferredWas = kodb::contextDataLoadingDeferred();
        kodb::contextDataLoadingDeferred() = true;
    }
    ~ReadScope()
    {
        kodb::contextDataLoadingDeferred() = deferredWas;
        database.disableUndoRecording(!undoWasOn);
        if (KoDbHostApplicationServices* host = kodbHostApplicationServices())
            host->setWorkingDatabase(working);
    }
};

// While the records come in, an object that a reactor list names may not be read yet (see readsObjectsIn).
struct ReadingObjects
{
    KoDbImpDatabase& database;
    bool was;

    explicit ReadingObjects(KoDbImpDatabase& target) : database(target), was(target.readsObjectsIn())
    {
        target.setReadsObjectsIn(true);
    }
    ~ReadingObjects()
    {
        database.setReadsObjectsIn(was);
        if (!was)
            kodb::endPlacingObjects(database);
    }
    ReadingObjects(const ReadingObjects&) = delete;
    ReadingObjects& operator=(const ReadingObjects&) = delete;
};

// Files of version 19 and older keep no group among the reactors of its members: each group is joined to its
// members once the whole file is read.
void attachGroupsToMembers(KoDbDatabase& database)
{
    KoDbObjectId groupsId;
    KoDbObject* object = nullptr;
    if (kodbOpenKoDbObject(object, database.namedObjectsDictionaryId(), KoDb::kForRead) != Tarn::eOk)
        return;
    if (auto* named = KoDbDictionary::cast(object))
        (void)named->getAt(u"TARN_GROUP", groupsId);
    (void)object->close();
    if (kodbOpenKoDbObject(object, groupsId, KoDb::kForRead) != Tarn::eOk)
        return;
    std::vector<KoDbObjectId> groups;
    if (auto* dictionary = KoDbDictionary::cast(object)) {
        std::unique_ptr<KoDbDictionaryIterator> walk(dictionary->newIterator());
        for (; walk && !walk->done(); walk->next())
            groups.push_back(walk->objectId());
    }
    (void)object->close();
    for (const KoDbObjectId groupId : groups) {
        KoArray<KoDbObjectId> members;
        KoDbObject* group = nullptr;
        if (kodbOpenKoDbObject(group, groupId, KoDb::kForRead) != Tarn::eOk)
            continue;
        if (auto* read = KoDbGroup::cast(group))
            (void)read->allEntityIds(members);
        (void)group->close();
        for (std::int32_t i = 0; i < members.length(); ++i) {
            KoDbObject* member = nullptr;
            if (kodbOpenKoDbObject(member, members[i], KoDb::kForWrite) != Tarn::eOk)
                continue;
            // Closed before a refusal for want of memory goes on.
            try {
                member->addPersistentReactor(groupId);
            } catch (...) {
                (void)member->close();
                throw;
            }
            (void)member->close();
        }
    }
}

// The after-read step of every named view of a current file: their records carry all that such a file holds.
Tarn::ErrorStatus viewsFromVersion(KoDbDatabase& database, const KoDbZtxinParser& parser)
{
    std::vector<KoDbObjectId> views;
    {
        KoDbObject* object = nullptr;
        if (kodbOpenKoDbObject(object, database.viewTableId(), KoDb::kForRead) != Tarn::eOk)
            return Tarn::eOk;
        if (auto* table = KoDbSymbolTable::cast(object))
            views = table->tableImp()->records();
        (void)object->close();
    }
    for (const KoDbObjectId id : views) {
        KoDbObject* view = nullptr;
        if (kodbOpenKoDbObject(view, id, KoDb::kForWrite) != Tarn::eOk)
            continue;
        const Tarn::ErrorStatus status = view->imp()->ztxInFromVersion(parser.version(), parser.maintenance());
        (void)view->close();
        if (status != Tarn::eOk)
            return status;
    }
    return Tarn::eOk;
}

// Once everything is read, the records that named other records by name take their ids: a layer its linetype,
// which the file may hold after it. A name that the drawing lacks is told to the host by the record; the read goes
// on.
void resolveReferencesByName(KoDbDatabase& database)
{
    std::vector<KoDbObjectId> layers;
    {
        KoDbObject* object = nullptr;
        if (kodbOpenKoDbObject(object, database.layerTableId(), KoDb::kForRead) != Tarn::eOk)
            return;
        if (auto* table = KoDbSymbolTable::cast(object))
            layers = table->tableImp()->records();
        (void)object->close();
    }
    for (const KoDbObjectId id : layers) {
        KoDbSymbolTableRecord* record = nullptr;
        if (kodbOpenKoDbObject(record, id, KoDb::kForWrite) != Tarn::eOk)
            continue;
        (void)record->recordImp()->resolvePendingReferences();
        (void)record->close();
    }
}

// For a current file, whose objects are not brought up from their version: every object that holds fields checks
// the checksums that the file recorded of their texts.
void fieldTextsFromFile(KoDbDatabase& database, const KoDbZtxinParser& parser)
{
    std::vector<KoDbObjectId> objects;
    KoDbHandleTableIterator walk(KoDbImpDatabase::of(&database)->handleTable());
    for (walk.start(); !walk.done(); walk.step()) {
        KoDbStub* stub = walk.stub();
        const KoDbStub* end = stub ? stub->forwarded() : nullptr;
        if (end && !stub->hasFlag(KoDbStub::kUnappended) && !end->isErased())
            objects.push_back(stub);
    }
    InertReadsOfClass inertReads;
    for (const KoDbObjectId id : objects) {
        // A resting object whose open and close would change nothing, without an extension dictionary, holds no
        // fields: it is left as it rests.
        if (const KoDbObject* resting = residentObjectOf(id); resting && inertReads(resting->isA()) &&
                                                              resting->imp()->readableInPlace() &&
                                                              resting->extensionDictionary().isNull())
            continue;
        KoDbObject* object = nullptr;
        if (kodbOpenKoDbObject(object, id, KoDb::kForRead) != Tarn::eOk)
            continue;
        if (object->hasFields() && object->upgradeOpen() == Tarn::eOk)
            object->imp()->ztxInFieldChecksum(parser.version());
        (void)object->close();
    }
}

// Entities alone bring no header, tables or objects of their own: the database they went into keeps its, whose
// blocks must still be whole.
Tarn::ErrorStatus finishEntitiesOnly(KoDbR13ZtxInController& reader)
{
    if (const Tarn::ErrorStatus status = checkBlockDefinitions(reader.target(), reader.notes()); status != Tarn::eOk) {
        applyDeferredTransforms(reader.deferredEntities());
        return reader.failWith(status,
                               reader.notes().lines().empty() ? std::u16string() : reader.notes().lines().back());
    }
    KoDbImpDatabase* imp = KoDbImpDatabase::of(&reader.target());
    if (const Tarn::ErrorStatus status = imp->ensureDefaultDictionaries(); status != Tarn::eOk)
        return reader.failWith(status, u"The standard dictionaries cannot be made");
    applyDeferredTransforms(reader.deferredEntities());
    return Tarn::eOk;
}

// The seed moved past each handle of the file as it was read; a file whose own seed was not above all of its
// handles is told from where to where. Whatever the read made stays below the seed too.
void raiseHandleSeed(KoDbDatabase& database, const KoDbZtxinParser& parser, KoDbR13ZtxInController& reader)
{
    const KoDbHandle highest = reader.highestHandle();
    if (!highest.isNull()) {
        KoDbHandle next = highest;
        ++next;
        if (next > database.handseed())
            (void)database.setHandseed(next);
        if (const KoDbHandle fileSeed(parser.handleSeed().c_str()); !fileSeed.isNull() && highest >= fileSeed)
            reader.notes().add(kodb::msg::ztxHandSeedUpdated, hexText(fileSeed), hexText(database.handseed()));
    }
    KoDbHandle largest;
    KoDbHandleTableIterator walk(KoDbImpDatabase::of(&database)->handleTable());
    for (walk.start(); !walk.done(); walk.step())
        largest = walk.stub()->ownHandle();
    if (!largest.isNull()) {
        ++largest;
        if (largest > database.handseed()) {
            (void)database.setHandseed(largest);
            reader.notes().add(kodb::msg::ztxHandSeedRaised, u"");
        }
    }
}

// A drawing of a release before 2000 goes over to named plot styles when the host's new drawings use them.
bool hostNamesPlotStyles()
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    TarnInternalServices* services = host ? host->tarnInternalServices() : nullptr;
    return services && !services->newDrawingsUseColorPlotStyles();
}

Tarn::ErrorStatus takeNamedPlotStyles(KoDbDatabase& database, const KoDbZtxinParser& parser,
                                      KoDbR13ZtxInController& reader)
{
    if (parser.version() < KoDb::kZsfR12 || parser.version() > KoDb::kZsfR14 || !hostNamesPlotStyles())
        return Tarn::eOk;
    (void)database.setPlotStyleMode(true);
    (void)setupPlotStyleForR14AndOlder(&database);
    if (const Tarn::ErrorStatus status = reader.plotStylesFromColors(); status != Tarn::eOk)
        return reader.failWith(status, u"The entities cannot be given plot styles by their colours");
    layerPlotStylesFromColors(database);
    return Tarn::eOk;
}

// The same for a release 12 exchange file, whose reader has set up the named plot styles already.
Tarn::ErrorStatus takeNamedPlotStylesOfRelease12(KoDbDatabase& database, std::u16string& message)
{
    if (!hostNamesPlotStyles())
        return Tarn::eOk;
    if (const Tarn::ErrorStatus status = entityPlotStylesFromColors(database); status != Tarn::eOk) {
        message = u"The entities cannot be given plot styles by their colours";
        return status;
    }
    layerPlotStylesFromColors(database);
    return Tarn::eOk;
}

// The step that every read of the version runs sets up the variables that such a drawing does not hold; an
// exchange file may hold some of them all the same, and those stand as the file gives them.
Tarn::ErrorStatus setUpForVersion(KoDbDatabase& database, const KoDbZtxinParser& parser, KoDbR13ZtxInController& reader)
{
    std::vector<std::pair<kodb::HeaderKey, kodb::HeaderValue>> carried;
    const KoDbHeader& header = kodb::headerOf(&database);
    for (const kodb::HeaderKey key : reader.carriedVariables())
        carried.emplace_back(key, header.value(key));
    if (KoDbImpDatabase::of(&database)->runPostReadFixups(parser.version(), parser.maintenance()) != Tarn::eOk)
        return reader.failWith(Tarn::eZtxReadAborted, u"The drawing cannot be set up for its version");
    for (const auto& [key, value] : carried)
        kodb::headerOf(&database).storeValue(key, value);
    return Tarn::eOk;
}

// Makes the database whole once every section is read: a handle seed above every handle read, the values that
// older releases keep in round-trip records, the standard dictionaries, and the checks of what must be there.
Tarn::ErrorStatus finishRead(KoDbDatabase& database, const KoDbZtxinParser& parser, KoDbR13ZtxInController& reader)
{
    if (reader.entitiesOnly())
        return finishEntitiesOnly(reader);
    raiseHandleSeed(database, parser, reader);
    resolveReferencesByName(database);
    // Before the values that older releases park in round-trip records, which stand over what is derived here.
    reader.resolveHeaderRecordNames();
    const bool current = parser.version() == KoDb::kZsf2010 && parser.maintenance() == KoDb::kMReleaseCurrent;
    if (!current)
        kodb::headerOf(&database).processRoundTripData(parser.version());
    // A writer that keeps the summary as a record of the named objects gets it back from there.
    (void)kodb::takeSummaryInfoRecord(database);
    KoDbImpDatabase* imp = KoDbImpDatabase::of(&database);
    if (const Tarn::ErrorStatus status = imp->ensureDefaultDictionaries(); status != Tarn::eOk)
        return reader.failWith(status, u"The standard dictionaries cannot be made");
    // The objects of an older file take back what they kept in records read after them; in a current file only
    // the named views do.
    if (!current) {
        if (const Tarn::ErrorStatus status = imp->postZtxInObjectsFromVersion(&reader.filer()); status != Tarn::eOk)
            return reader.failWith(Tarn::eZtxReadAborted, u"The objects cannot be brought up from their version");
    } else if (const Tarn::ErrorStatus status = viewsFromVersion(database, parser); status != Tarn::eOk) {
        return reader.failWith(Tarn::eZtxReadAborted, u"The named views cannot be brought up from their version");
    } else {
        fieldTextsFromFile(database, parser);
    }
    if (const Tarn::ErrorStatus status = reader.filer().applyNamedColors(); status != Tarn::eOk)
        return reader.failWith(status, u"The named colours cannot be given their colour objects");
    if (const Tarn::ErrorStatus status = kodb::repairLayouts(database); status != Tarn::eOk)
        return reader.failWith(status, u"The layouts cannot be repaired");
    if (parser.version() <= KoDb::kZsfR12)
        attachGroupsToMembers(database);
    if (!reader.tablesRead())
        return reader.failWith(Tarn::eMissingSymbolTable, u"The file has no tables");
    if (const Tarn::ErrorStatus status = cleanupAfterZtxIn(database, reader.notes()); status != Tarn::eOk)
        return reader.failWith(status,
                               reader.notes().lines().empty() ? std::u16string() : reader.notes().lines().back());
    if (const Tarn::ErrorStatus status = cleanUpBlockRecords(database, reader.notes()); status != Tarn::eOk)
        return reader.failWith(status,
                               reader.notes().lines().empty() ? std::u16string() : reader.notes().lines().back());
    settleViewportEntities(database);
    if (const Tarn::ErrorStatus status = takeNamedPlotStyles(database, parser, reader); status != Tarn::eOk)
        return status;
    applyDeferredTransforms(reader.deferredEntities());
    if (const Tarn::ErrorStatus status = setUpForVersion(database, parser, reader); status != Tarn::eOk)
        return status;
    // Multi-line attributes kept as one attribute a line come back whole; a drawing whose blocks cannot be walked
    // is read all the same.
    if (reader.textsOrReferencesRead())
        (void)kodbUpdateAttributeDataAfterRead(&database);
    // Clips that the file kept plain, with their inverted boundaries aside, are inverted again.
    restoreClipsOfReferences(database);
    // Releases before version 24 keep the classification tables as extended data of the classified objects, as
    // drawing files of those releases do: the records become tables again. What cannot be turned back stays on
    // the objects.
    if (static_cast<std::int32_t>(parser.version()) < KoDbOcImpDefaultStorageUtil::kFirstVersionWithTables)
        (void)KoDbOcImpDefaultStorageUtil::restoreFromSaveasR2000(&database);
    return Tarn::eOk;
}

} // namespace

namespace {

// Whether the file's entities come before any header: the first section that is either is the entities.
bool entitiesComeFirst(KoDbZtxinParser& parser)
{
    const KoDbZtxinParser::Mark mark = parser.mark();
    RawGroup group;
    bool found = false, afterSection = false;
    while (parser.readGroup(group)) {
        if (afterSection && group.code == kSectionName) {
            if (group.text == u"HEADER")
                break;
            if (group.text == u"ENTITIES") {
                found = true;
                break;
            }
        }
        afterSection = group.code == kRecordType && group.text == u"SECTION";
    }
    parser.returnTo(mark);
    return found;
}

// The meter of one read that asked for one: a step for about every 180 bytes of the file, stopped and deleted when
// the read ends, however it ends.
class ReadProgress
{
public:
    ReadProgress(bool wanted, const std::u16string& fileName)
    {
        KoDbHostApplicationServices* host = wanted ? kodbHostApplicationServices() : nullptr;
        mMeter.reset(host ? host->newProgressMeter() : nullptr);
        if (!mMeter)
            return;
        kodb::platform::FileAttributes attributes;
        (void)kodb::platform::fileAttributes(fileName, attributes);
        kodb::callHost([&] {
            mMeter->setLimit(static_cast<std::int32_t>(std::min<std::uint64_t>(attributes.size / 180, INT32_MAX)));
        });
        // A name too long to show is left out of the text.
        const std::u16string shown = fileName.size() > 200 ? std::u16string() : fileName;
        kodb::callHost([&] { mMeter->start(kodb::formatMessage(kodb::msg::ztxReadProgress, shown.c_str()).c_str()); });
    }
    ReadProgress(const ReadProgress&) = delete;
    ReadProgress& operator=(const ReadProgress&) = delete;

    KoDbHostApplicationProgressMeter* meter() const { return mMeter.get(); }

private:
    kodb::OwnedProgressMeter mMeter;
};

// Takes the entities that a failed read put into a database of the caller out again.
// The newer dimension variables of older files come back from the dimension style records' extended data.
void takeDimStyleRoundTripsAfterZtxIn(KoDbDatabase& database, KoDb::KoDbZsfVersion version)
{
    KoDbSymbolTable* table = nullptr;
    if (kodbOpenKoDbObject(table, database.dimStyleTableId(), KoDb::kForRead) != Tarn::eOk)
        return;
    const std::vector<KoDbObjectId> ids = table ? table->tableImp()->records() : std::vector<KoDbObjectId>();
    (void)table->close();
    for (const KoDbObjectId id : ids) {
        KoDbObject* object = nullptr;
        if (kodbOpenKoDbObject(object, id, KoDb::kForWrite) != Tarn::eOk)
            continue;
        if (auto* style = KoDbDimStyleTableRecord::cast(object))
            (void)style->ztxInRoundTrip(version);
        (void)object->close();
    }
}

void eraseEntitiesRead(const std::vector<KoDbObjectId>& ids)
{
    for (auto at = ids.rbegin(); at != ids.rend(); ++at) {
        KoDbObject* object = nullptr;
        if (kodbOpenKoDbObject(object, *at, KoDb::kForWrite) != Tarn::eOk)
            continue;
        (void)object->erase(true);
        (void)object->close();
    }
}

// Gives the dimension style table back the recent styles that the file listed, in their order.
void restoreRecentDimStyles(KoDbDatabase& database, const std::vector<KoDbObjectId>& filed)
{
    KoDbObjectPointer<KoDbDimStyleTable> styles(database.dimStyleTableId(), KoDb::kForWrite);
    if (styles.status() != Tarn::eOk || styles->recentStyles() == filed)
        return;
    const std::vector<KoDbObjectId> now = styles->recentStyles();
    for (const KoDbObjectId id : now)
        (void)styles->removeRecentStyle(id);
    for (auto at = filed.rbegin(); at != filed.rend(); ++at)
        (void)styles->addRecentStyle(*at);
}

} // namespace

Tarn::ErrorStatus readZtxFile(KoDbDatabase& database, const std::u16string& fileName, std::u16string& message,
                              KoDbDatabase* otherDatabase, bool replaceDatabase, std::vector<std::u16string>* notes,
                              bool withProgressMeter, HeldException* heldByCaller)
{
    message.clear();
    if (otherDatabase == &database)
        return Tarn::eInvalidInput;
    replaceDatabase = replaceDatabase && otherDatabase;
    KoDbZtxinParser parser;
    if (const Tarn::ErrorStatus status = parser.create(fileName); status != Tarn::eOk)
        return status;
    // A file of no bytes has no header to tell its release by: it is no drawing of an older one.
    if (parser.isEmpty()) {
        message = kodb::formatMessage(kodb::msg::ztxEmptyFile, fileName.c_str());
        return Tarn::eBadZtxFile;
    }
    if (const Tarn::ErrorStatus status = parser.readInPreHeader(); status != Tarn::eOk) {
        message = parser.firstFailure();
        return status;
    }
    KoDbImpDatabase* imp = KoDbImpDatabase::of(&database);
    if (!imp || (otherDatabase && !KoDbImpDatabase::of(otherDatabase)))
        return Tarn::eNoDatabase;
    KoDbEventImp* events = KoDbEventImp::koDbEventObj();
    HeldException ownHeld;
    HeldException& held = heldByCaller ? *heldByCaller : ownHeld;
    const auto sendEnd = [&](Tarn::ErrorStatus status) {
        if (events && !replaceDatabase)
            held.run([&] {
                if (status == Tarn::eOk)
                    events->sendZtxInComplete(&database);
                else
                    events->sendAbortZtxIn(&database);
            });
    };
    if (events && !replaceDatabase)
        held.run([&] { events->sendBeginZtxIn(&database); });
    if (parser.version() < kFirstNewerVersion) {
        Tarn::ErrorStatus status = Tarn::eOk;
        {
            ReadScope scope(database);
            std::optional<ReadScope> otherScope;
            if (replaceDatabase)
                otherScope.emplace(*otherDatabase);
            const ReadProgress progress(withProgressMeter, fileName);
            kodb::release12::R12ExchangeRead read;
            read.meter = progress.meter();
            read.otherDatabase = otherDatabase;
            read.replaceDatabase = replaceDatabase;
            status = kodb::release12::readR12Exchange(database, parser, message, read);
            // Entities that went into a database of the caller keep the plot styles it gives them.
            if (status == Tarn::eOk &&
                !(read.entitiesOnly && replaceDatabase && otherDatabase && otherDatabase != &database))
                status = takeNamedPlotStylesOfRelease12(database, message);
            // A database of the caller that a read fails to fill is left as it was.
            if (status != Tarn::eOk && read.entitiesOnly && replaceDatabase)
                eraseEntitiesRead(read.entitiesRead);
        }
        sendEnd(status);
        ownHeld.rethrow();
        return status;
    }
    const bool entitiesOnly = entitiesComeFirst(parser);

    Tarn::ErrorStatus status = Tarn::eOk;
    KoDbR13ZtxInController reader(database, parser, otherDatabase, replaceDatabase);
    {
        ReadScope scope(database);
        std::optional<ReadScope> otherScope;
        if (entitiesOnly && replaceDatabase)
            otherScope.emplace(*otherDatabase);
        // The objects that every database holds and the file does not take handles above all of the file's.
        // A seed that reads as no handle (not hexadecimal, or zero) would hand out the null handle: such a file
        // cannot be read.
        if (!parser.handleSeed().empty()) {
            const KoDbHandle seed(parser.handleSeed().c_str());
            status = seed.isNull() ? Tarn::eNullHandle : database.setHandseed(seed);
        }
        // Entities without a header find the tables, styles and spaces of a new drawing; a whole file gets the
        // tables that it does not hold once its own are read.
        if (status == Tarn::eOk && entitiesOnly)
            status = imp->buildDefaultZsf(false);
        const ReadProgress progress(withProgressMeter && status == Tarn::eOk, fileName);
        reader.setMeter(progress.meter());
        if (status == Tarn::eOk) {
            const ReadingObjects reading(*imp);
            status = reader.run();
        }
        // Whatever the read reached, no sheet viewport is left waiting for a later read.
        if (kodb::createPSVport(nullptr, nullptr, nullptr, kodb::kPsvEndOfRead) != Tarn::eOk)
            status = Tarn::eBadPaperspaceView;
        if (status == Tarn::eOk)
            status = finishRead(database, parser, reader);
        if (status == Tarn::eOk && !reader.entitiesOnly())
            reader.resolveDictionaryHeaderNames();
        if (status == Tarn::eOk && !reader.entitiesOnly())
            takeDimStyleRoundTripsAfterZtxIn(database, static_cast<KoDb::KoDbZsfVersion>(parser.version()));
        // The tiled viewports take back what the older formats could not hold of them.
        if (status == Tarn::eOk && !reader.entitiesOnly())
            kodb::takeViewportRoundTripsAfterZtxIn(reader.target(),
                                                   static_cast<KoDb::KoDbZsfVersion>(parser.version()));
        // So do the views, and from the newer formats they take back the suns that their groups do not carry.
        if (status == Tarn::eOk && !reader.entitiesOnly())
            status = kodb::takeViewRoundTripsAfterZtxIn(reader.target(),
                                                        static_cast<KoDb::KoDbZsfVersion>(parser.version()));
        // So do the page set-ups and layouts, whose sections follow their records.
        if (status == Tarn::eOk && !reader.entitiesOnly() &&
            (parser.version() != KoDb::kZsfCurrent || parser.maintenance() != KoDb::kMReleaseCurrent))
            kodb::takePlotSettingsRoundTripsAfterZtxIn(reader.target(), parser.version());
        if (status == Tarn::eOk && !reader.entitiesOnly())
            kodb::makeTableStylesNonAnnotative(reader.target());
        // Every text read with its height at the size of its default scale takes its height at scale 1.
        if (status == Tarn::eOk && reader.textsOrReferencesRead())
            kodb::applyPendingTextHeights(reader.target());
        if (status == Tarn::eOk)
            KoDbImpDatabase::of(&reader.target())->fixupHeaderData();
        if (status == Tarn::eOk && reader.tablesRead() && !reader.entitiesOnly())
            restoreRecentDimStyles(reader.target(), reader.filedRecentDimStyles());
        // A database of the caller that a read fails to fill is left as it was.
        if (status != Tarn::eOk && reader.entitiesOnly() && &reader.target() == otherDatabase)
            eraseEntitiesRead(reader.entitiesRead());
        message = reader.message();
        if (notes)
            *notes = reader.notes().lines();
    }
    sendEnd(status);
    ownHeld.rethrow();
    return status;
}

} // namespace kodb::ztx
