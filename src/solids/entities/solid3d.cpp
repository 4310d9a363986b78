// The 3D solid: its class, the body it holds, its filing, drawing and the entity operations that reach the body.

#include <kodb/database/core/database.h>
#include <kodb/database/core/share_database.h>
#include <kodb/database/entities/extents.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/resbuf/entity_name.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/database/undo/transaction_manager.h>
#include <kodb/foundation/basics/darray.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/objects/materials/material.h>
#include <kodb/objects/materials/material_values.h>
#include <kodb/platform/interop/guid.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/host_services.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "database/filers/exchange/ztx_refusals.h"
#include "entities/modeler_base/modeler_calls.h"
#include "solids/entities/messages.h"
#include "solids/entities/modeler_entity.h"
#include "solids/entities/solid3d_imp.h"

#include <string_view>

// Most methods here pass straight to the implementation object or to free functions that take a
// modeler entity, and what this code adds is care for the solid's history. A change to a part's
// colour, mapper or material goes to the history first when steps are recorded, and reaches the
// body only when the history answers eNotApplicable. Filing puts the common modeler data first and
// the history's id after it, when the filer's version can hold it, and the readers keep that
// order. A history that has been read is evaluated later, not while reading. Erasing and id
// swapping take the history along with the solid.
KORX_CONS_DEFINE_MEMBERS(KoDb3dSolid, KoDbEntity, .drawingVersion = KoDb::kZsfR12, .ztxName = u"3DSOLID",
                         .appName = u"Plexibase Classes")

namespace {

// The history reference joined the records with the 2010 pre-release; older files keep it in round-trip data.
constexpr KoDb::KoDbZsfVersion kHistoryVersion = KoDb::kZsf2010Beta;
// Used by both the ZTX writer and reader, which would no longer understand each other if only one
// of them changed.
constexpr std::int16_t kHistoryGroup = 350;

// A filer that cannot tell its version counts as one that holds no history. The bound is
// inclusive, so kZsf2010Beta itself files the id. Writer and reader must both ask here: if one
// side filed the id and the other did not, every field after it would be read from the wrong
// place.
bool filesHistory(const KoDbZsfFiler* filer)
{
    KoDb::KoDbZsfVersion version = KoDb::kZsfCurrent;
    KoDb::MaintenanceReleaseVersion maintenance = KoDb::kMReleaseCurrent;
    return filer->zsfVersion(version, maintenance) == Tarn::eOk && version >= kHistoryVersion;
}

// The same test for the ZTX filer, where it decides whether the solid's own subclass marker and
// its history group are written and looked for.
bool filesHistory(const KoDbZtxFiler* filer)
{
    KoDb::KoDbZsfVersion version = KoDb::kZsfCurrent;
    KoDb::MaintenanceReleaseVersion maintenance = KoDb::kMReleaseCurrent;
    return filer->zsfVersion(version, maintenance) == Tarn::eOk && version >= kHistoryVersion;
}

} // namespace

KoDbImp3dSolid::KoDbImp3dSolid(KoDb3dSolid* owner) : KoDbImpModelerGeometry(owner, true) {}

// Reading a solid may have put off an evaluation of its history. It is given up here, before the
// base class takes the rest of the object apart.
KoDbImp3dSolid::~KoDbImp3dSolid()
{
    forgetDeferredEvaluation();
}

// Null is answered with false and never reaches the modeler. The const is cast away only because
// the modeler's test takes a plain ENTITY pointer.
bool KoDbImp3dSolid::isSolidBody(const void* body)
{
    return body && kodb::isSolid(static_cast<ENTITY*>(const_cast<void*>(body)), 1) != 0;
}

// A body the solid refuses would otherwise be lost: the caller gave it up.
Tarn::ErrorStatus KoDbImp3dSolid::installBody(BODY* body)
{
    return kodb::adoptNewBody(*solid(), body);
}

// Neither the kind of body nor the history is looked at here; setBody does both before it calls
// this.
void KoDbImp3dSolid::replaceBody(BODY* body)
{
    setEntity(reinterpret_cast<ENTITY*>(body));
}

// A solid that is in no drawing yet falls back on the host's working database. The answer is null
// when there is no host either, so callers have to test it.
KoDbDatabase* KoDbImp3dSolid::workingDatabase() const
{
    if (KoDbDatabase* own = database())
        return own;
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    return host ? host->workingDatabase() : nullptr;
}

// The implementation is handed a solid whose base class is not built yet, so its constructor may
// keep the pointer but must not call through it.
KoDb3dSolid::KoDb3dSolid() : KoDbEntity(new KoDbImp3dSolid(this)) {}

KoDb3dSolid::~KoDb3dSolid() = default;

// The cast is unchecked and rests on the constructor above, which gives the base class a
// KoDbImp3dSolid.
KoDbImp3dSolid* KoDb3dSolid::solidImp() const
{
    return static_cast<KoDbImp3dSolid*>(imp());
}

// A null classId is allowed and still gives eOk.
Tarn::ErrorStatus KoDb3dSolid::getClassID(kodb::platform::Guid* classId) const
{
    if (classId)
        *classId = kodb::platform::Guid{0x70DBCAE8, 0x8C2B, 0x450C, {0x9E, 0x1D, 0x43, 0xE4, 0x68, 0x6C, 0x65, 0x12}};
    return Tarn::eOk;
}

bool KoDb3dSolid::isNull() const
{
    return solidImp()->isNull();
}

// This is the pointer the implementation holds, not a copy, so changes made through it are changes
// to the solid's own body.
void* KoDb3dSolid::body() const
{
    return solidImp()->entity();
}

std::uint32_t KoDb3dSolid::numChanges() const
{
    return solidImp()->changeCount();
}

// Null fails the body test too, so this cannot be used to empty a solid. A refused body leaves the
// solid and its history as they were.
Tarn::ErrorStatus KoDb3dSolid::setBody(const void* newBody)
{
    if (!KoDbImp3dSolid::isSolidBody(newBody))
        return Tarn::eInvalidInput;
    // A body put in place of an earlier one no longer follows from the recorded steps, so the
    // recording is dropped. Two cases keep it: a body that the history itself is installing, and
    // the first body of a solid that had none.
    if (!solidImp()->installingFromHistory && !solidImp()->isNull())
        solidImp()->dropHistoryRecording();
    solidImp()->replaceBody(static_cast<BODY*>(const_cast<void*>(newBody)));
    return Tarn::eOk;
}

KoDbSubentId KoDb3dSolid::internalSubentId(void* subent) const
{
    return solidImp()->acisSubentId(static_cast<ENTITY*>(subent));
}

bool KoDb3dSolid::recordHistory() const
{
    return solidImp()->recordsHistory();
}

Tarn::ErrorStatus KoDb3dSolid::setRecordHistory(bool record)
{
    return solidImp()->setRecordHistory(record);
}

bool KoDb3dSolid::showHistory() const
{
    return solidImp()->showsHistory();
}

Tarn::ErrorStatus KoDb3dSolid::setShowHistory(bool show)
{
    return solidImp()->setShowHistory(show);
}

Tarn::ErrorStatus KoDb3dSolid::historyNodeIdAt(const KoDbSubentId& id, KoDbObjectId& nodeId) const
{
    return solidImp()->historyNodeIdAt(id, nodeId);
}

void KoDb3dSolid::getPrimitiveDrawArray(KoArray<std::int64_t>& indices) const
{
    solidImp()->getPrimitiveDrawArray(indices);
}

// The history's nodes take the solid's new look too, or its next evaluation would give the old one back.
Tarn::ErrorStatus KoDb3dSolid::setColor(const KoCmColor& color, bool doSubents)
{
    return solidImp()->setColorWithHistory(color, doSubents);
}

// Indices 0 to 256 are tried and 257 is refused before the colour is touched. An index that the
// colour class refuses gives the same eInvalidIndex.
Tarn::ErrorStatus KoDb3dSolid::setColorIndex(std::uint16_t colorIndex, bool doSubents)
{
    KoCmColor color;
    if (colorIndex > 256 || color.setColorIndex(colorIndex) != Tarn::eOk)
        return Tarn::eInvalidIndex;
    return solidImp()->setColorWithHistory(color, doSubents);
}

Tarn::ErrorStatus KoDb3dSolid::setMaterial(KoDbObjectId materialId, bool doSubents)
{
    return solidImp()->setMaterialWithHistory(materialId, doSubents);
}

Tarn::ErrorStatus KoDb3dSolid::getGeomExtents(KoDbExtents& extents) const
{
    return solidImp()->geomExtents(extents);
}

Tarn::ErrorStatus KoDb3dSolid::transformBy(const KoGeMatrix3d& transform)
{
    return solidImp()->transformWithHistory(transform);
}

// The output is cleared first and set last, so the caller gets either a finished copy, which is
// then the caller's, or null. A clone that cannot be transformed is deleted here, because nobody
// else knows of it.
Tarn::ErrorStatus KoDb3dSolid::getTransformedCopy(const KoGeMatrix3d& transform, KoDbEntity*& copy) const
{
    copy = nullptr;
    auto* made = KoDb3dSolid::cast(clone());
    if (!made)
        return Tarn::eCopyFailed;
    if (const Tarn::ErrorStatus status = made->transformBy(transform); status != Tarn::eOk) {
        delete made;
        return status;
    }
    copy = made;
    return Tarn::eOk;
}

KoDbObject* KoDb3dSolid::decomposeForSave(KoDb::KoDbZsfVersion version, KoDbObjectId& replaceId, bool& exchangeXData)
{
    solidImp()->zsfRoundTripOut(version);
    if (KoDbObject* standIn = kodb::decomposeModelerEntityForSave(*this, version, replaceId, exchangeXData))
        return standIn;
    return KoDbEntity::decomposeForSave(version, replaceId, exchangeXData);
}

Tarn::ErrorStatus KoDb3dSolid::explode(KoArray<KoDbEntity*>& pieces) const
{
    return kodb::explodeModelerEntity(*this, *solidImp(), nullptr, pieces);
}

// The unnamed third array is left as it came; only the points and their snap modes are filled.
Tarn::ErrorStatus KoDb3dSolid::getGripPoints(KoGePoint3dArray& points, KoArray<std::int32_t>& snapModes,
                                             KoArray<std::int32_t>&) const
{
    return kodb::modelerGripPoints(*solidImp(), points, snapModes);
}

Tarn::ErrorStatus KoDb3dSolid::getOsnapPoints(std::int32_t osnapMode, std::int64_t gsSelectionMark,
                                              const KoGePoint3d& pickPoint, const KoGePoint3d& lastPoint,
                                              const KoGeMatrix3d& viewTransform, KoGePoint3dArray& snapPoints,
                                              KoArray<std::int32_t>& geometryIds) const
{
    return kodb::modelerOsnapPoints(*solidImp(), osnapMode, gsSelectionMark, pickPoint, lastPoint, viewTransform,
                                    snapPoints, geometryIds);
}

// The id is chosen before classId is looked at, so a call with null still tells whether the kind
// of sub-entity is known: eOk if it is, eInvalidInput if not.
Tarn::ErrorStatus KoDb3dSolid::getSubentClassId(const KoDbFullSubentPath& path, kodb::platform::Guid* classId) const
{
    using kodb::platform::Guid;
    const KoDbSubentId& id = path.subentId();
    Guid found{};
    switch (id.type()) {
    case KoDb::kSubentFace:
        found = Guid{0x4FC6CEE8, 0x23F6, 0x405F, {0x8B, 0xA2, 0x1F, 0x70, 0x36, 0x05, 0x07, 0x15}};
        break;
    case KoDb::kSubentEdge:
        found = Guid{0x559E3754, 0x6F34, 0x47AF, {0xBC, 0x1F, 0xE2, 0xBE, 0x71, 0x2B, 0x16, 0xEB}};
        break;
    case KoDb::kSubentVertex:
        found = Guid{0x203D46FB, 0xC6F0, 0x4E95, {0xB7, 0x02, 0xC1, 0xE0, 0x1A, 0xDE, 0xBC, 0x04}};
        break;
    case KoDb::kSubentOfClass:
        // Only the history's nodes are sub-entities of a class here, and the history's own ids leave the class
        // out; the class is known by its name, as the history lies above the solid.
        if (id.subentClass() && std::u16string_view(id.subentClass()->name()) != u"KoDbShHistoryNode")
            return Tarn::eInvalidInput;
        found = Guid{0x25F43C48, 0x6A48, 0x4646, {0x8E, 0xC4, 0xD3, 0x45, 0x63, 0xD6, 0xA4, 0xF4}};
        break;
    default: return Tarn::eInvalidInput;
    }
    if (classId)
        *classId = found;
    return Tarn::eOk;
}

// A history node's extents are those of its body; a face, edge or vertex gives its own.
Tarn::ErrorStatus KoDb3dSolid::getSubentPathGeomExtents(const KoDbFullSubentPath& path, KoDbExtents& extents) const
{
    if (path.subentId().type() == KoDb::kSubentOfClass)
        return solidImp()->historyNodeExtents(static_cast<std::int32_t>(path.subentId().index()), extents);
    return kodb::modelerSubentExtents(*solidImp(), path, extents);
}

// The list of stretched points is not read: a stretch of one point moves the solid by the whole
// offset, just as a stretch of all of them does.
Tarn::ErrorStatus KoDb3dSolid::moveStretchPointsAt(const KoArray<std::int32_t>&, const KoGeVector3d& offset)
{
    // A stretch takes the whole body along; the points of the extended data are stretched on their own.
    KoDbImp3dSolid* mine = solidImp();
    // The earlier setting is kept and put back, not assumed to be true, since a caller may already
    // have switched it off. The status is held until then, so a failed transform restores the
    // setting too.
    const bool before = mine->transformsExtensionData();
    mine->setTransformsExtensionData(false);
    const Tarn::ErrorStatus status = transformBy(KoGeMatrix3d::translation(offset));
    mine->setTransformsExtensionData(before);
    return status;
}

bool KoDb3dSolid::hideMeForDragging() const
{
    return true;
}

void KoDb3dSolid::list() const
{
    kodb::listModelerEntity(*this, *solidImp());
    // A solid of one primitive of fixed shape lists that primitive's sizes in place of its box.
    if (solidImp()->listHistory())
        return;
    // Without a body both corners stay at the origin and a box of no size is listed.
    KoGePoint3d box[2] = {KoGePoint3d::kOrigin, KoGePoint3d::kOrigin};
    if (!isNull())
        kodb::modelerGetBoundingBox(solidImp()->solidBody(), nullptr, nullptr, nullptr, box);
    kodb::listBoundingBox(box, kodb::msg::listBoxHeading, kodb::msg::listBoxColumn, kodb::msg::listBoxLower,
                          kodb::msg::listBoxUpperLabel, kodb::msg::listBoxUpper);
}

Tarn::ErrorStatus KoDb3dSolid::copyFrom(const KoRxObject* other)
{
    return kodb::copyModelerEntity(*this, *solidImp(), other);
}

Tarn::ErrorStatus KoDb3dSolid::applyPartialUndo(KoDbZsfFiler* filer, KoRxClass* recordClass)
{
    return kodb::applyModelerUndo(*this, *solidImp(), filer, recordClass);
}

// The history is drawn first and its drawing has no say in the result, which is that of the body
// alone.
bool KoDb3dSolid::subWorldDraw(KoGiWorldDraw* draw)
{
    solidImp()->drawHistory(draw);
    return solidImp()->worldDraw(draw);
}

void KoDb3dSolid::subViewportDraw(KoGiViewportDraw* draw)
{
    solidImp()->viewportDraw(draw);
}

// The base class is asked first, so an erase that it refuses never reaches the history. Unerasing
// takes the same path in the same order, with erasing false.
Tarn::ErrorStatus KoDb3dSolid::subErase(bool erasing)
{
    if (const Tarn::ErrorStatus status = KoDbEntity::subErase(erasing); status != Tarn::eOk)
        return status;
    if (const Tarn::ErrorStatus status = solidImp()->eraseHistory(erasing); status != Tarn::eOk)
        return status;
    return solidImp()->subErase(erasing);
}

namespace {

// Through the transaction the history, when there is one, takes its new owner; a refused open is answered.
Tarn::ErrorStatus reown(KoDbTransactionManager& transactions, const KoDbObjectRef& history, KoDbObjectId owner)
{
    // A solid without a history has nothing to hand over, and that is a success: a swap between
    // one solid with a history and one without must go through.
    if (!history.holdsId())
        return Tarn::eOk;
    KoDbObject* opened = nullptr;
    if (const Tarn::ErrorStatus status = transactions.getObject(opened, history.id(), KoDb::kForWrite, true);
        status != Tarn::eOk)
        return status;
    // The object is not closed here. It was opened through the transaction, which closes it on
    // ending and takes the new owner back on aborting.
    return opened->setOwnerId(owner);
}

} // namespace

Tarn::ErrorStatus KoDb3dSolid::subSwapIdWith(KoDbObjectId otherId, bool swapXData, bool swapExtDict)
{
    if (const Tarn::ErrorStatus status = KoDbEntity::subSwapIdWith(otherId, swapXData, swapExtDict);
        status != Tarn::eOk)
        return status;
    KoDbDatabase* drawing = database();
    KoDbTransactionManager* transactions = drawing ? drawing->transactionManager() : nullptr;
    if (!transactions)
        return Tarn::eNoDatabase;
    // The swap holds the other object open; the ids are exchanged after this.
    const KoDbObject* resident = otherId.stub() ? otherId.stub()->forwarded()->residentObject() : nullptr;
    // The two ways to fail are told apart by the resident object: one of another class gives
    // eIllegalReplacement, none at all gives eNullObjectPointer.
    const KoDb3dSolid* other = KoDb3dSolid::cast(resident);
    if (!other)
        return resident ? Tarn::eIllegalReplacement : Tarn::eNullObjectPointer;
    (void)transactions->startTransaction();
    // The owners are crossed because the ids have yet to be exchanged. Say this solid has id A and
    // history H, and the other has id B and history K. H gets owner B and K gets owner A, so once
    // the ids have changed places each history is again owned by its own solid.
    Tarn::ErrorStatus status = reown(*transactions, solidImp()->history, otherId);
    if (status == Tarn::eOk)
        status = reown(*transactions, other->solidImp()->history, objectId());
    // Both histories change owner or neither does: if the second is refused, the abort also undoes
    // the first.
    if (status != Tarn::eOk) {
        (void)transactions->abortTransaction();
        return status;
    }
    return transactions->endTransaction();
}

Tarn::ErrorStatus KoDb3dSolid::zsfOutFields(KoDbZsfFiler* filer) const
{
    if (const Tarn::ErrorStatus status = kodb::zsfOutModelerEntity(*this, *solidImp(), filer); status != Tarn::eOk)
        return status;
    // The id is written whether or not there is a history, because the reader takes one id
    // whenever the version holds it. The result of the write is not looked at, as the filer's
    // status at the end reports it.
    if (filesHistory(filer))
        (void)filer->writeHardOwnershipId(KoDbHardOwnershipId(solidImp()->history.id()));
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDb3dSolid::zsfInFields(KoDbZsfFiler* filer)
{
    if (const Tarn::ErrorStatus status = kodb::zsfInModelerEntity(*this, *solidImp(), filer); status != Tarn::eOk)
        return status;
    // A file of a format that cannot hold the history's id may keep it in the round-trip sections.
    bool roundTripDecided = false;
    KoDb::KoDbZsfVersion version = KoDb::kZsfCurrent;
    KoDb::MaintenanceReleaseVersion maintenance = KoDb::kMReleaseCurrent;
    // Round-trip sections are looked for only when a file is read. Once they have given the
    // history, the id in the fields below no longer counts.
    if (filer->filerType() == KoDb::kFileFiler && filer->zsfVersion(version, maintenance) == Tarn::eOk)
        roundTripDecided = solidImp()->readHistoryRoundTrip(version) == Tarn::eOk;
    if (filesHistory(filer)) {
        KoDbHardOwnershipId history;
        // The id must be taken off the stream even when the round-trip data has already decided,
        // or whatever is read next would start in the wrong place.
        if (filer->readHardOwnershipId(&history) != Tarn::eOk)
            return filer->filerStatus();
        // An id that is not null replaces the reference. A null one does so only when the
        // reference holds no object directly; otherwise a null id in the stream would wipe out a
        // history that is held by pointer.
        if (!roundTripDecided && (!history.isNull() || !solidImp()->history.pointer()))
            solidImp()->history.setId(history);
    }
    const KoDb::FilerType type = filer->filerType();
    // Evaluation is put off because the id just read may name an object that has not been read
    // yet. Only files and the two kinds of cloning ask for it; other filers, such as those for
    // undo, restore the reference and leave it at that.
    if ((filesHistory(filer) || roundTripDecided) &&
        (type == KoDb::kFileFiler || type == KoDb::kDeepCloneFiler || type == KoDb::kWblockCloneFiler))
        solidImp()->deferHistoryEvaluation();
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDb3dSolid::ztxOutFields(KoDbZtxFiler* filer) const
{
    if (const Tarn::ErrorStatus status = kodb::ztxOutModelerEntity(*this, *solidImp(), filer); status != Tarn::eOk)
        return status;
    // The marker and the group are written together or not at all, since the reader treats a
    // marker without the group as an error.
    if (filesHistory(filer)) {
        (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDb3dSolid");
        (void)filer->writeObjectId(kHistoryGroup, solidImp()->history.id());
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDb3dSolid::ztxInFields(KoDbZtxFiler* filer)
{
    if (const Tarn::ErrorStatus status = kodb::ztxInModelerEntity(*this, *solidImp(), filer); status != Tarn::eOk)
        return status;
    if (!filesHistory(filer)) {
        KoDb::KoDbZsfVersion version = KoDb::kZsfCurrent;
        KoDb::MaintenanceReleaseVersion maintenance = KoDb::kMReleaseCurrent;
        // An older file has no history group, so the round-trip data is the one place left to
        // look. Unlike the ZSF reader, which reads it at once, this only notes the version for
        // later.
        if (filer->filerType() == KoDb::kFileFiler && filer->zsfVersion(version, maintenance) == Tarn::eOk)
            solidImp()->deferHistoryRoundTrip(version);
        return Tarn::eOk;
    }
    // If the marker does not come next, the history stays as it was and the filer's status is the
    // answer.
    if (!filer->atSubclassData(u"KoDb3dSolid"))
        return filer->filerStatus();
    bool seen = false;
    // Takes history groups for as long as they follow one another, so the last one wins: with two
    // groups naming X and then Y, the history is Y.
    for (;;) {
        resbuf item{};
        const Tarn::ErrorStatus read = filer->readResBuf(&item);
        // Running out of data is an ordinary end of the loop, while any other failed read ends the
        // whole method with an error.
        if (read == Tarn::eEndOfFile)
            break;
        if (read != Tarn::eOk)
            return Tarn::eGeneralModelingFailure;
        // The first group of another kind belongs to whoever reads next, so it is put back before
        // the loop ends.
        if (item.restype != kHistoryGroup) {
            (void)filer->pushBackItem();
            break;
        }
        KoDbObjectId id;
        (void)kodbGetObjectId(id, item.resval.rlname);
        solidImp()->history.setId(id);
        // What counts is that the group was there, not what it held: a solid without a history
        // files the group as well.
        seen = true;
    }
    if (!seen)
        return kodb::refuseMissingZtxGroup(filer, kHistoryGroup);
    if (filer->filerType() == KoDb::kFileFiler)
        solidImp()->deferHistoryEvaluation();
    return filer->filerStatus();
}

// A history node, or a part of one of its primitives, has the look that the history gives it.
Tarn::ErrorStatus KoDb3dSolid::getSubentColor(const KoDbSubentId& id, KoCmColor& color) const
{
    // Without a body there is no answer, even for an id that names a history node.
    if (solidImp()->isNull())
        return Tarn::eNoRepresentation;
    Tarn::ErrorStatus status = Tarn::eOk;
    // True means that the history has dealt with the id, and status then holds its answer, which
    // may be a failure. Only on false is the body asked.
    if (solidImp()->historySubentColor(id, color, status))
        return status;
    return solidImp()->getSubentColor(id, color);
}

// A solid that records its history and has one records the change as a node of it; otherwise the face or edge
// takes the colour itself, and a history that no longer records it lets go once it has.
Tarn::ErrorStatus KoDb3dSolid::setSubentColor(const KoDbSubentId& id, const KoCmColor& color)
{
    bool records = false;
    if (const Tarn::ErrorStatus status = solidImp()->recordsSteps(records); status != Tarn::eOk)
        return status;
    // Only eNotApplicable leads on to the body. Success and any other failure are final, so a
    // change that the history has recorded is not made a second time on the part.
    if (records)
        if (const Tarn::ErrorStatus status = solidImp()->recordSubentColor(id, color); status != Tarn::eNotApplicable)
            return status;
    // From here on this method changes the solid itself, so it must be open for write.
    assertWriteEnabled();
    // A solid without a body has no part to colour.
    if (!solidImp()->isNull()) {
        // The kind of part and its presence are checked before any colour is set, so a bad id
        // changes nothing.
        if (id.type() != KoDb::kSubentFace && id.type() != KoDb::kSubentEdge)
            return Tarn::eInvalidInput;
        ENTITY* part = solidImp()->acisSubentPtr(id);
        if (!part)
            return Tarn::eNullObjectPointer;
        const KoCmEntityColor given = color.entityColor();
        if (const Tarn::ErrorStatus status = kodb::modelerSetColorEntry(part, given, 0); status != Tarn::eOk)
            return status;
        // A face's edges are drawn with the face, so they take its colour too.
        if (id.type() == KoDb::kSubentFace) {
            Darray edges;
            if (const Tarn::ErrorStatus status = kodb::getAllFaceEdges(reinterpret_cast<FACE*>(part), edges, 0);
                status != Tarn::eOk)
                return status;
            // Colouring one face of a box sets five entries, the face's and those of its four
            // edges. Neighbouring faces share an edge, so it shows the colour of whichever was
            // coloured last.
            for (std::int32_t i = 0; i < edges.length(); ++i)
                if (const Tarn::ErrorStatus status =
                        kodb::modelerSetColorEntry(static_cast<ENTITY*>(edges[i]), given, 0);
                    status != Tarn::eOk)
                    return status;
        }
    }
    // If records is still true here, the history was asked and declined this one change, so it is
    // kept. It is dropped only when it was not recording, and only after the returns above, so a
    // failed change leaves it alone.
    if (!records)
        solidImp()->dropHistoryRecording();
    // The colours were set directly on the modeler's parts, so the entity has to be told that its
    // body has changed.
    solidImp()->modified(true, false);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDb3dSolid::getSubentMaterialMapper(const KoDbSubentId& id, KoGiMapper& mapper) const
{
    // Here the history passes an id on by answering eInvalidInput, unlike the recording methods,
    // which use eNotApplicable.
    if (const Tarn::ErrorStatus status = solidImp()->historySubentMaterialMapper(id, mapper);
        status != Tarn::eInvalidInput)
        return status;
    if (id.type() != KoDb::kSubentFace)
        return Tarn::eInvalidInput;
    auto* face = reinterpret_cast<FACE*>(solidImp()->acisSubentPtr(id));
    if (!face)
        return Tarn::eNullObjectPointer;
    return kodb::modelerGetEntityMapper(face, mapper);
}

// As a face's material: through the history when the solid records one, else on the face itself.
Tarn::ErrorStatus KoDb3dSolid::setSubentMaterialMapper(const KoDbSubentId& id, const KoGiMapper& mapper)
{
    // Without a body the answer is the history's, when it was asked.
    Tarn::ErrorStatus recorded = Tarn::eOk;
    bool records = false;
    if (const Tarn::ErrorStatus status = solidImp()->recordsSteps(records); status != Tarn::eOk)
        return status;
    if (records)
        if (recorded = solidImp()->recordSubentMaterialMapper(id, mapper); recorded != Tarn::eNotApplicable)
            return recorded;
    assertWriteEnabled();
    // An empty solid therefore answers eOk when it records no steps, and eNotApplicable when its
    // history was asked and declined.
    if (isNull())
        return recorded;
    if (id.type() != KoDb::kSubentFace)
        return Tarn::eInvalidInput;
    auto* face = reinterpret_cast<FACE*>(solidImp()->acisSubentPtr(id));
    if (!face)
        return Tarn::eNullObjectPointer;
    if (const Tarn::ErrorStatus status = kodb::modelerSetEntityMapper(face, mapper, 0); status != Tarn::eOk)
        return status;
    solidImp()->modified(true, false);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDb3dSolid::getSubentMaterial(const KoDbSubentId& id, KoDbObjectId& material) const
{
    if (solidImp()->isNull())
        return Tarn::eNoRepresentation;
    Tarn::ErrorStatus status = Tarn::eOk;
    // As for colour: the history answers for the ids it knows, and the body for the rest.
    if (solidImp()->historySubentMaterial(id, material, status))
        return status;
    return solidImp()->getSubentMaterial(id, material);
}

// A face names its material by the material's handle; a null material takes the face's away. A history that no
// longer records the change lets go once the face has taken it.
Tarn::ErrorStatus KoDb3dSolid::setSubentMaterial(const KoDbSubentId& id, const KoDbObjectId& material)
{
    bool records = false;
    if (const Tarn::ErrorStatus status = solidImp()->recordsSteps(records); status != Tarn::eOk)
        return status;
    if (records)
        if (const Tarn::ErrorStatus status = solidImp()->recordSubentMaterial(id, material);
            status != Tarn::eNotApplicable)
            return status;
    assertWriteEnabled();
    // A solid without a body has no face to give it to.
    if (!solidImp()->isNull()) {
        if (id.type() != KoDb::kSubentFace)
            return Tarn::eInvalidInput;
        auto* face = reinterpret_cast<FACE*>(solidImp()->acisSubentPtr(id));
        if (!face)
            return Tarn::eNullObjectPointer;
        // Any material but the null one must be a material of the solid's drawing.
        if (!material.isNull()) {
            // The id must name a material that is not erased. This is tested before the face is
            // touched, so a refused material leaves the old one in place.
            if (const Tarn::ErrorStatus valid =
                    DbUtil::validateId(material, KoDbMaterial::desc(), DbUtil::kRejectErased);
                valid != Tarn::eOk)
                return valid;
            // A solid in no drawing has nothing to compare with and takes a material of any
            // drawing. Once it is in one, a material from elsewhere is refused, because its handle
            // would mean a different object there, or none.
            if (database() && material.database() != database())
                return Tarn::eInvalidInput;
        }
        // The face keeps the handle and not the object id, because an id holds only while the
        // drawing is open and the handle is saved with it.
        if (const Tarn::ErrorStatus status = kodb::modelerSetFaceMaterialKey(face, material.handle().value(), 0);
            status != Tarn::eOk)
            return status;
    }
    // The same rule as for colour, and an empty solid comes here too: if it records no steps, its
    // history is let go although no face was changed.
    if (!records)
        solidImp()->dropHistoryRecording();
    solidImp()->modified(true, false);
    return Tarn::eOk;
}
