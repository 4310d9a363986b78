#include <kodb/blocks/records/block_markers.h>
#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/audit/audit_info.h>
#include <kodb/database/core/database.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/legacy/legacy_record.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/foundation/strings/name_collation.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/host_services.h>

#include "blocks/records/block_table/block_table_imp.h"
#include "blocks/records/block_table/block_table_record_imp.h"
#include "blocks/records/entity_lists/space.h"
#include "blocks/records/entity_lists/space_iterator.h"
#include "database/entities/entity_imp.h"
#include "database/filers/exchange/shared_group_codes.h"
#include "database/ids/reference_check.h"
#include "database/legacy/legacy_kinds.h"

#include <optional>
#include <string>

KORX_CONS_DEFINE_MEMBERS(KoDbBlockBegin, KoDbEntity, .drawingVersion = KoDb::kZsfR12, .ztxName = u"BLOCK",
                         .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS(KoDbBlockEnd, KoDbEntity, .drawingVersion = KoDb::kZsfR12, .ztxName = u"ENDBLK",
                         .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS(KoDbSequenceEnd, KoDbEntity, .drawingVersion = KoDb::kZsfR12, .ztxName = u"SEQEND",
                         .appName = u"Plexibase Classes")

namespace {

// A block whose name the files number by its place ("*U4", "*Paper_Space0"), found by that place: its stored
// name lacks the number. eKeyNotFound when the place holds another name.
Tarn::ErrorStatus openNumberedBlock(const KoDbBlockTable& table, const std::u16string& name,
                                    KoDbBlockTableRecord*& record)
{
    std::size_t digits = name.size();
    while (digits > 2 && name[digits - 1] >= u'0' && name[digits - 1] <= u'9')
        --digits;
    if (name.size() < 2 || name[0] != u'*' || digits == name.size() || name.size() - digits > 9)
        return Tarn::eKeyNotFound;
    const std::int32_t place = std::stoi(std::string(name.begin() + static_cast<std::ptrdiff_t>(digits), name.end()));
    const KoDbObjectId id = table.blockTableImp()->idAtIndex(place);
    if (id.isNull())
        return Tarn::eKeyNotFound;
    KoDbBlockTableRecord* found = nullptr;
    Tarn::ErrorStatus opened = kodbOpenKoDbObject(found, id, KoDb::kForWrite);
    if (opened != Tarn::eOk)
        return opened;
    if (kodb::compareNames(name.c_str(), found->blockImp()->displayName()) != 0) {
        (void)found->close();
        return Tarn::eKeyNotFound;
    }
    record = found;
    return Tarn::eOk;
}

// A block begin that has no owner in a database yet can hold a record of its own.
class KoDbImpBlockBegin : public KoDbImpEntity
{
public:
    explicit KoDbImpBlockBegin(KoDbBlockBegin* owner) : KoDbImpEntity(owner) {}
    ~KoDbImpBlockBegin() override { delete mHeld; }

    KoDbObjectId ownerId() const override { return mHeld ? KoDbObjectId::kNull : KoDbImpEntity::ownerId(); }

    KoDbBlockTableRecord* mHeld = nullptr;
};

KoDbImpBlockBegin& beginState(const KoDbBlockBegin& begin)
{
    return *static_cast<KoDbImpBlockBegin*>(begin.imp());
}

// The record a marker belongs to, fetched without opening it; null without an owner, and null when the owner
// cannot be reached: a file may name as owner a handle that holds no object.
KoDbBlockTableRecord* ownerRecordOf(const KoDbEntity& marker)
{
    const KoDbObjectId owner = marker.ownerId();
    if (owner.isNull())
        return nullptr;
    KoDbObject* object = nullptr;
    if (owner.stub()->getObject(object) != Tarn::eOk)
        return nullptr;
    return KoDbBlockTableRecord::cast(object);
}

// A marker read from a file without a layer or linetype gets layer "0" and the by-layer linetype.
void repairCommonProperties(KoDbEntity& marker)
{
    KoDbDatabase* database = marker.database();
    if (!database)
        return;
    KoDbImpEntity& state = *static_cast<KoDbImpEntity*>(marker.imp());
    auto lost = [](KoDbObjectId id) { return id.isNull() || id.stub()->forwarded()->isPermanentlyErased(); };
    if (lost(state.layerId()))
        state.setLayerIdDirect(database->layerZero());
    if (lost(state.linetypeId()))
        state.storeLinetype(database->byLayerLinetype());
}

void takeDatabaseDefaults(KoDbEntity& marker, KoDbDatabase* database)
{
    if (!database)
        database = marker.database();
    if (!database)
        if (KoDbHostApplicationServices* host = kodbHostApplicationServices())
            database = host->workingDatabase();
    if (!database)
        return;
    KoDbImpEntity& state = *static_cast<KoDbImpEntity*>(marker.imp());
    state.setLayerIdDirect(database->layerZero());
    state.storeLinetype(database->byLayerLinetype());
}

// An owner that is in memory and open already is told directly when `directWhenOpen`; any other is opened for
// notify for the call. An owner that is open for notify already (a caller's open, or one made to tell it of another
// change) is in memory and open, and is told directly as well.
void tellOwner(const KoDbEntity& marker, bool directWhenOpen = false)
{
    const KoDbObjectId owner = marker.ownerId();
    if (owner.isNull() || !owner.isValid())
        return;
    KoDbObject* resident = owner.stub()->forwarded()->residentObject();
    if (directWhenOpen && resident && resident->isReadEnabled()) {
        resident->recvPropagateModify(&marker);
        return;
    }
    KoDbObject* object = nullptr;
    const Tarn::ErrorStatus opened = kodbOpenKoDbObject(object, owner, KoDb::kForNotify, true);
    if (opened == Tarn::eWasNotifying)
        return;
    if (opened == Tarn::eWasOpenForNotify && resident) {
        resident->recvPropagateModify(&marker);
        return;
    }
    // An owner that cannot be opened, as where a damaged drawing names a handle without an object, has nothing
    // to hear.
    if (opened != Tarn::eOk)
        return;
    object->recvPropagateModify(&marker);
    const Tarn::ErrorStatus closed = object->close();
    if (closed != Tarn::eOk)
        KODB_FATAL(closed);
}

// The flags of group 70 of a block begin.
enum BlockFlag : std::int16_t {
    kFlagAnonymous = 1,
    kFlagAttributeDefinitions = 2,
    kFlagExternal = 4,
    kFlagOverlay = 8,
    kFlagDependent = 16,
    kFlagResolved = 32,
    kFlagErased = 128,
};

// The group codes of a block's begin marker in the exchange format.
namespace group {
enum : std::int16_t {
    kName = 2,
    kNameAgain = 3, // the name once more
    kPath = 1,      // the path of an external reference
    kComments = 4,
    kOrigin = 10,
    kFlags = 70,
    kUnloaded = 71,
    kFirstEntityId = -2, // in the form that lists every value
    kOwnerEntityId = -2, // of a sequence end: its owner
};
} // namespace group

bool isOldExchangeFiler(const KoDbZtxFiler* filer)
{
    KoDb::KoDbZsfVersion version = KoDb::kZsfCurrent;
    KoDb::MaintenanceReleaseVersion maintenance = KoDb::kMReleaseCurrent;
    return filer->zsfVersion(version, maintenance) == Tarn::eOk && version < KoDb::kZsf2000;
}

} // namespace

// The block begin

KoDbBlockBegin::KoDbBlockBegin() : KoDbEntity(new KoDbImpBlockBegin(this)) {}

KoDbBlockBegin::~KoDbBlockBegin() = default;

KoDbBlockTableRecord* KoDbBlockBegin::ownerRecord()
{
    KoDbImpBlockBegin& state = beginState(*this);
    if (state.mHeld)
        return state.mHeld;
    if (KoDbBlockTableRecord* owner = ownerRecordOf(*this))
        return owner;
    // A file may name as owner a handle that holds no object: the block begin then holds a record as when it has
    // no owner at all.
    state.mHeld = new KoDbBlockTableRecord;
    return state.mHeld;
}

Tarn::ErrorStatus KoDbBlockBegin::setOwnerId(KoDbObjectId ownerId)
{
    // What the held record holds goes nowhere but to an owner of this drawing.
    if (const Tarn::ErrorStatus fits = kodb::checkOwnReference(database(), ownerId); fits != Tarn::eOk)
        return fits;
    KoDbImpBlockBegin& state = beginState(*this);
    if (state.mHeld) {
        // What was put into the held record goes to the real owner.
        KoDbObject* object = nullptr;
        const Tarn::ErrorStatus reached = ownerId.isNull() ? Tarn::eNullObjectId : ownerId.stub()->getObject(object);
        if (reached != Tarn::eOk)
            KODB_FATAL(reached);
        if (auto* owner = KoDbBlockTableRecord::cast(object); owner && owner->isWriteEnabled()) {
            KoDbBlockTableRecordIterator* walk = nullptr;
            if (state.mHeld->newIterator(walk) == Tarn::eOk) {
                std::vector<KoDbEntity*> held;
                for (; !walk->done(); walk->step()) {
                    KoDbEntity* entity = nullptr;
                    if (walk->getEntity(entity, KoDb::kForWrite) == Tarn::eOk)
                        held.push_back(entity);
                }
                delete walk;
                for (KoDbEntity* entity : held) {
                    (void)state.mHeld->blockImp()->entities().removeNewEntity(entity);
                    if (owner->appendKoDbEntity(entity) != Tarn::eOk)
                        delete entity;
                }
            }
        }
        delete state.mHeld;
        state.mHeld = nullptr;
    }
    return KoDbEntity::setOwnerId(ownerId);
}

void KoDbBlockBegin::subSetDatabaseDefaults(KoDbDatabase* database)
{
    takeDatabaseDefaults(*this, database);
}

Tarn::ErrorStatus KoDbBlockBegin::subErase(bool)
{
    return Tarn::eCannotBeErasedByCaller;
}

Tarn::ErrorStatus KoDbBlockBegin::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbEntity::zsfOutFields(filer);
    if (status != Tarn::eOk || !filer->isFileFiler())
        return status;
    // The record's name as shown: an anonymous block writes its number too.
    const KoDbBlockTableRecord* record = ownerRecordOf(*this);
    (void)filer->writeString(record ? record->blockImp()->displayName() : u"");
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlockBegin::zsfInFields(KoDbZsfFiler* filer)
{
    const Tarn::ErrorStatus status = KoDbEntity::zsfInFields(filer);
    if (status != Tarn::eOk || !filer->isFileFiler())
        return status;
    KoString ignored;
    (void)filer->readString(ignored);
    repairCommonProperties(*this);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlockBegin::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbEntity::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return filer->filerStatus();
    const KoDbBlockTableRecord* record = ownerRecordOf(*this);
    const KoDbImpBlockTableRecord* state = record ? record->blockImp() : nullptr;
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbBlockBegin");
    std::int16_t flags = 0;
    bool unloaded = false;
    if (state) {
        flags = static_cast<std::int16_t>(
            (state->isAnonymous() || state->writtenAsAnonymous(filer) ? kFlagAnonymous : 0) |
            (state->hasAttributeDefinitions() ? kFlagAttributeDefinitions : 0) |
            (state->isFromExternalReference() ? kFlagExternal : 0) |
            (state->isFromOverlayReference() ? kFlagOverlay : 0) | (state->isDependent() ? kFlagDependent : 0) |
            (state->isResolved() ? kFlagResolved : 0) | (record->isErased() ? kFlagErased : 0));
        unloaded = !isOldExchangeFiler(filer) && state->isUnloaded();
    }
    const std::u16string name = state ? state->exchangeName(filer) : std::u16string();
    // Older formats end paths at 255 characters: the record keeps its whole path, only what is written is short.
    KoDb::KoDbZsfVersion version = KoDb::kZsfCurrent;
    KoDb::MaintenanceReleaseVersion maintenance = KoDb::kMReleaseCurrent;
    if (filer->zsfVersion(version, maintenance) != Tarn::eOk)
        version = KoDb::kZsfCurrent;
    const char16_t* path = state ? state->pathForVersion(version) : u"";
    const KoGePoint3d origin = state ? state->origin() : KoGePoint3d();
    if (filer->includesDefaultValues()) {
        (void)filer->writeInt16(group::kFlags, flags);
        if (unloaded)
            (void)filer->writeInt16(group::kUnloaded, 1);
        (void)filer->writePoint3d(group::kOrigin, origin);
        KoDbObjectId first;
        if (state) {
            auto& space = const_cast<KoDbImpBlockTableRecord*>(state)->entities();
            space.makeReady();
            KoDbSpaceIterator walk;
            (void)walk.setSpace(&space, false, false, kodb::space::kDefaultSkipMask);
            first = space.conversionState() == KoDbSpace::kAwaitingConversion ? space.getOldFirst()
                                                                              : KoDbObjectId(walk.getStub());
            if (first.isNull())
                first = state->blockEndId();
        }
        (void)filer->writeObjectId(group::kFirstEntityId, first);
        (void)filer->writeString(group::kName, name.c_str());
        (void)filer->writeString(group::kPath, path);
    } else {
        (void)filer->writeString(group::kName, name.c_str());
        (void)filer->writeInt16(group::kFlags, flags);
        if (unloaded)
            (void)filer->writeInt16(group::kUnloaded, 1);
        (void)filer->writePoint3d(group::kOrigin, origin);
        (void)filer->writeString(group::kNameAgain, name.c_str());
        (void)filer->writeString(group::kPath, path);
    }
    if (!isOldExchangeFiler(filer) && state && state->comments()[0])
        (void)filer->writeString(group::kComments, state->comments());
    return filer->filerStatus();
}

namespace {

// What a block's begin marker brings in its exchange groups; what they do not hold stays empty (-1 for the flags).
struct BeginMarkerGroups
{
    std::optional<std::u16string> name;
    std::optional<std::u16string> path;
    std::optional<std::u16string> description;
    std::optional<KoGePoint3d> origin;
    std::int32_t flags = -1;
    std::int32_t unloaded = -1;
};

void readBeginMarkerGroups(KoDbZtxFiler* filer, BeginMarkerGroups& groups)
{
    const auto text = [](const resbuf& item) {
        return std::u16string(item.resval.rstring ? item.resval.rstring : u"");
    };
    while (!filer->atEndOfObject() && filer->filerStatus() == Tarn::eOk) {
        resbuf item{};
        if (filer->readResBuf(&item) != Tarn::eOk)
            break;
        switch (item.restype) {
        case group::kPath: groups.path = text(item); break;
        case group::kName: groups.name = text(item); break;
        case group::kComments:
            if (!isOldExchangeFiler(filer))
                groups.description = text(item);
            break;
        case group::kOrigin:
            groups.origin = KoGePoint3d(item.resval.rpoint[0], item.resval.rpoint[1], item.resval.rpoint[2]);
            break;
        case group::kFlags: groups.flags = item.resval.rint; break;
        case group::kUnloaded: groups.unloaded = item.resval.rint; break;
        default: break;
        }
    }
}

// The block that a file's marker names, which the table holds already, opened for write; null, with the filer's
// error set, where the name is missing, names no block or names one that cannot be opened.
KoDbBlockTableRecord* openNamedBlock(KoDbZtxFiler* filer, const BeginMarkerGroups& groups)
{
    if (!groups.name) {
        filer->setError(Tarn::eMissingZtxField, u"Missing Block Name");
        return nullptr;
    }
    const std::u16string& name = *groups.name;
    KoDbDatabase* database = filer->database();
    KoDbBlockTable* blocks = nullptr;
    if (!database || kodbOpenKoDbObject(blocks, database->blockTableId(), KoDb::kForRead) != Tarn::eOk) {
        filer->setError(Tarn::eInvalidBlockName, u"Invalid Block Name:%s", name.c_str());
        return nullptr;
    }
    KoDbBlockTableRecord* found = nullptr;
    Tarn::ErrorStatus looked = blocks->getAt(name.c_str(), found, KoDb::kForWrite);
    if (looked == Tarn::eKeyNotFound)
        looked = openNumberedBlock(*blocks, name, found);
    (void)blocks->close();
    if (looked == Tarn::eKeyNotFound || looked == Tarn::eInvalidKey) {
        filer->setError(Tarn::eInvalidBlockName, u"Invalid Block Name:%s", name.c_str());
        return nullptr;
    }
    if (looked != Tarn::eOk) {
        // The name stands for a record that a damaged file made of another class, or one that cannot be opened.
        filer->setError(looked, u"Block %s cannot be opened for write", name.c_str());
        return nullptr;
    }
    return found;
}

// Gives the block what its marker's groups hold. A list of groups that modifies the block may rename it; a file's
// marker must name the block it stands in.
void applyBeginMarkerGroups(KoDbZtxFiler* filer, const BeginMarkerGroups& groups, bool modifying,
                            KoDbImpBlockTableRecord& state)
{
    if (groups.path)
        (void)state.setPathName(groups.path->c_str());
    if (groups.origin)
        (void)state.setOrigin(*groups.origin);
    if (groups.description)
        state.setComments(groups.description->c_str());
    if (groups.name) {
        const char16_t* name = groups.name->c_str();
        if (modifying && state.setName(name) != Tarn::eOk)
            filer->setError(Tarn::eInvalidBlockName, u"Invalid Block Name:%s", name);
        if (!modifying && kodb::compareNames(name, state.displayName()) != 0)
            filer->setError(u"Extra blockName:%s for block %s", name, state.displayName());
    }
    if (groups.flags >= 0) {
        std::int32_t flags = groups.flags;
        if (flags & kFlagErased) {
            filer->setError(Tarn::eWasErased, u"Block record was erased");
        } else {
            if (flags & kFlagExternal)
                flags &= ~kFlagResolved;
            state.setLegacyFlags(static_cast<std::uint8_t>(flags & (kFlagDependent | kFlagResolved)));
            state.setAnonymous((flags & kFlagAnonymous) != 0);
            state.setHasAttributeDefinitions((flags & kFlagAttributeDefinitions) != 0);
            state.setXrefFlags((flags & kFlagExternal) != 0, (flags & kFlagOverlay) != 0);
        }
    }
    if (groups.unloaded >= 0)
        state.setUnloadedFlag((groups.unloaded & 1) != 0);
}

} // namespace

Tarn::ErrorStatus KoDbBlockBegin::ztxInFields(KoDbZtxFiler* filer)
{
    const Tarn::ErrorStatus status = KoDbEntity::ztxInFields(filer);
    if (status != Tarn::eOk || !filer->atSubclassData(u"KoDbBlockBegin"))
        return filer->filerStatus();
    BeginMarkerGroups groups;
    readBeginMarkerGroups(filer, groups);
    if (filer->filerStatus() != Tarn::eOk)
        return filer->filerStatus();
    // Every block of a file carries group 1, empty for a block that is no external reference.
    if (groups.path && groups.path->empty() && filer->filerType() == KoDb::kFileFiler)
        groups.path.reset();
    // A file names its block, which the table holds already; a list of groups changes the block it belongs to.
    const bool modifying = filer->includesDefaultValues();
    if (groups.path && groups.path->empty()) {
        filer->setError(Tarn::eInvalidBlockName,
                        modifying ? u"Invalid Path name for Block" : u"Invalid <blank> Path name for Block");
        return filer->filerStatus();
    }
    KoDbBlockTableRecord* record = ownerRecordOf(*this);
    bool openedHere = false;
    if (!modifying) {
        record = openNamedBlock(filer, groups);
        if (!record)
            return filer->filerStatus();
        openedHere = true;
        // The exchange reader appends the entities that follow in the file to the block that owns this marker.
    } else if (record && !record->isWriteEnabled()) {
        KoDbObject* object = nullptr;
        const Tarn::ErrorStatus opened = kodbOpenKoDbObject(object, record->objectId(), KoDb::kForWrite, true);
        if (opened != Tarn::eOk) {
            filer->setError(opened, u"Block %s cannot be opened for write", record->blockImp()->displayName());
            return filer->filerStatus();
        }
        openedHere = true;
    }
    if (record) {
        applyBeginMarkerGroups(filer, groups, modifying, *record->blockImp());
        if (openedHere)
            (void)record->close();
    }
    if (filer->filerType() == KoDb::kFileFiler)
        repairCommonProperties(*this);
    return filer->filerStatus();
}

void KoDbBlockBegin::xmitPropagateModify() const
{
    tellOwner(*this);
}

// The block end

KoDbBlockEnd::KoDbBlockEnd() = default;

KoDbBlockEnd::~KoDbBlockEnd() = default;

void KoDbBlockEnd::subSetDatabaseDefaults(KoDbDatabase* database)
{
    takeDatabaseDefaults(*this, database);
}

Tarn::ErrorStatus KoDbBlockEnd::subErase(bool)
{
    return Tarn::eCannotBeErasedByCaller;
}

Tarn::ErrorStatus KoDbBlockEnd::zsfOutFields(KoDbZsfFiler* filer) const
{
    return KoDbEntity::zsfOutFields(filer);
}

Tarn::ErrorStatus KoDbBlockEnd::zsfInFields(KoDbZsfFiler* filer)
{
    const Tarn::ErrorStatus status = KoDbEntity::zsfInFields(filer);
    if (status == Tarn::eOk && filer->isFileFiler())
        repairCommonProperties(*this);
    return status;
}

Tarn::ErrorStatus KoDbBlockEnd::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbEntity::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return filer->filerStatus();
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbBlockEnd");
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlockEnd::ztxInFields(KoDbZtxFiler* filer)
{
    const Tarn::ErrorStatus status = KoDbEntity::ztxInFields(filer);
    if (status != Tarn::eOk || !filer->atSubclassData(u"KoDbBlockEnd"))
        return filer->filerStatus();
    if (filer->filerType() == KoDb::kFileFiler)
        repairCommonProperties(*this);
    return Tarn::eOk;
}

void KoDbBlockEnd::xmitPropagateModify() const
{
    tellOwner(*this);
}

// The sequence end

KoDbSequenceEnd::KoDbSequenceEnd() = default;

KoDbSequenceEnd::~KoDbSequenceEnd() = default;

Tarn::ErrorStatus KoDbSequenceEnd::subErase(bool)
{
    return Tarn::eCannotBeErasedByCaller;
}

Tarn::ErrorStatus KoDbSequenceEnd::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbEntity::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return filer->filerStatus();
    if (filer->includesDefaultValues())
        (void)filer->writeObjectId(group::kOwnerEntityId, ownerId());
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbSequenceEnd::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    return KoDbEntity::ztxInFields(filer);
}

void KoDbSequenceEnd::xmitPropagateModify() const
{
    tellOwner(*this, true);
}

// The legacy entity record of the markers. The block begin carries its record's origin, name and path; the
// other markers only the common data.

namespace {

using kodb::legacy::kBlockBeginKind;
using kodb::legacy::kBlockEndKind;
using kodb::legacy::kSequenceEndKind;
// The block origin lies in the seventh point of the record; the name and the path in its fifth and sixth strings.
constexpr int kOriginSlot = 12;
constexpr int kNameSlot = 4;
constexpr int kPathSlot = 5;

} // namespace

Tarn::ErrorStatus KoDbBlockBegin::fillLegacyRecord(erstruc& record) const
{
    const Tarn::ErrorStatus status = KoDbEntity::fillLegacyRecord(record);
    if (status != Tarn::eOk)
        return status;
    record.setKind(kBlockBeginKind);
    record.thickness = 0.0;
    const KoDbBlockTableRecord* block = ownerRecordOf(*this);
    const KoGePoint3d origin = block ? block->origin() : KoGePoint3d::kOrigin;
    *record.erPoint(kOriginSlot) = origin.x;
    *record.erPoint(kOriginSlot + 1) = origin.y;
    record.elevation = origin.z;
    record.setString(kNameSlot, block ? block->blockImp()->displayName() : u"");
    record.setString(kPathSlot, block ? block->pathName() : u"");
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlockBegin::setFromLegacyRecord(const erstruc& record)
{
    const Tarn::ErrorStatus status = KoDbEntity::setFromLegacyRecord(record);
    if (status != Tarn::eOk)
        return status;
    KoDbBlockTableRecord* block = ownerRecordOf(*this);
    if (!block)
        return Tarn::eOk;
    auto& slots = const_cast<erstruc&>(record);
    const bool opened = !block->isWriteEnabled();
    if (opened) {
        KoDbObject* object = nullptr;
        const Tarn::ErrorStatus reached = kodbOpenKoDbObject(object, block->objectId(), KoDb::kForWrite, true);
        if (reached != Tarn::eOk)
            return reached;
    }
    Tarn::ErrorStatus set =
        block->setOrigin(KoGePoint3d(*slots.erPoint(kOriginSlot), *slots.erPoint(kOriginSlot + 1), record.elevation));
    if (set == Tarn::eOk)
        set = block->setPathName(*slots.erString(kPathSlot) ? *slots.erString(kPathSlot) : u"");
    if (opened)
        (void)block->close();
    return set;
}

Tarn::ErrorStatus KoDbBlockEnd::fillLegacyRecord(erstruc& record) const
{
    const Tarn::ErrorStatus status = KoDbEntity::fillLegacyRecord(record);
    if (status == Tarn::eOk)
        record.setKind(kBlockEndKind);
    return status;
}

// The elevation and thickness of the record stay: they belong to the entity that the sequence ends.
Tarn::ErrorStatus KoDbSequenceEnd::fillLegacyRecord(erstruc& record) const
{
    const double elevation = record.elevation;
    const double thickness = record.thickness;
    const Tarn::ErrorStatus status = KoDbEntity::fillLegacyRecord(record);
    if (status != Tarn::eOk)
        return status;
    record.setKind(kSequenceEndKind);
    record.elevation = elevation;
    record.thickness = thickness;
    // The record names the entity whose sequence it ends by its handle.
    *record.erLong() = static_cast<std::int64_t>(ownerId().handle().value());
    return Tarn::eOk;
}

namespace {

// A marker belongs to its owner and never stands in an entity list: the first pass finds one that does.
bool standsInAList(const KoDbObject& marker)
{
    const KoDbStub* stub = marker.objectId().stub();
    return stub && stub->forwarded()->hasFlag(KoDbStub::kSpaceStub);
}

} // namespace

Tarn::ErrorStatus KoDbBlockBegin::audit(KoDbAuditInfo* auditInfo)
{
    if (auditInfo && auditInfo->auditPass() == KoDbAuditInfo::PASS1 && standsInAList(*this))
        return Tarn::eUnrecoverableErrors;
    return KoDbEntity::audit(auditInfo);
}

Tarn::ErrorStatus KoDbBlockEnd::audit(KoDbAuditInfo* auditInfo)
{
    if (auditInfo && auditInfo->auditPass() == KoDbAuditInfo::PASS1 && standsInAList(*this))
        return Tarn::eUnrecoverableErrors;
    return KoDbEntity::audit(auditInfo);
}

Tarn::ErrorStatus KoDbSequenceEnd::audit(KoDbAuditInfo* auditInfo)
{
    // A sequence end without a living owner is its owner's audit's concern.
    if (ownerId().isNull() || ownerId().isErased())
        return Tarn::eOk;
    return KoDbEntity::audit(auditInfo);
}
