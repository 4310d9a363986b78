// The base of every history node: its body, placement, colour, material and step id, their filing and the undo
// record of a transformation.

#include <kodb/database/core/database.h>
#include <kodb/database/entities/extents.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/entity_name.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/objects/materials/material.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/solids/modeler/pers_subent_manager.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "database/filers/exchange/ztx_refusals.h"
#include "database/undo/object_undo.h"
#include "database/undo/undo_filer.h"
#include "entities/modeler_base/modeler_calls.h"
#include "solids/history/history_evaluation.h"
#include "solids/history/history_imp.h"

#include <cstring>
#include <memory>
#include <utility>

using namespace kodb::history;

// Holds the state that history nodes share and moves it between nodes, drawings and the undo
// stream. A node owns one modeler body through a raw pointer; evaluation, taking, transforming and
// filing all work on that pointer. Binary filing passes the placement, colour, step id and
// material, while the body itself travels only between live nodes of this process, by address. The
// step id ties the node to the drawing's sub-entity manager and is given back when the node is
// erased. The free helpers open and close that manager and resident objects around such work.
KORX_NO_CONS_DEFINE_MEMBERS(KoDbShHistoryNode, KoDbEvalExpr)

namespace {

// The marker of the undo record of a transformation.
constexpr std::int16_t kTransformRecord = 1;

// The groups of the "KoDbShHistoryNode" subclass.
enum Group : std::int16_t {
    // The version pair read from these two groups ends up in the node and decides later, through
    // filedAtLeast, whether a missing material is to be filled in.
    kGroupMajor = 90,
    kGroupMinor = 91,
    kGroupStepId = 92,
    // Sixteen consecutive groups, 40 to 55, carry the matrix by rows, so a code gives its entry by
    // subtraction; no other group of this subclass may fall in that range.
    kGroupMatrixFirst = 40,
    kGroupMatrixLast = 55,
    kGroupColor = 62,
    kGroupMaterial = 347,
};

// The first version pair that files the material.
constexpr std::int32_t kMaterialMinor = 12;

} // namespace

// Every live node is known, so that a copy filer's record of one is never followed to anything else.
KoDbImpShHistoryNode::KoDbImpShHistoryNode(KoDbShHistoryNode* owner) : KoDbImpEvalExpr(owner)
{
    nodeMade(this);
}

// The node is struck from the live ones before its body goes, so that an address filed earlier is
// not followed to a body being deleted. A body still held here is the node's own and dies with it.
KoDbImpShHistoryNode::~KoDbImpShHistoryNode()
{
    nodeGone(this);
    if (body)
        (void)kodb::modelerDeleteEntity(reinterpret_cast<ENTITY*>(body));
}

KoDbDatabase* KoDbImpShHistoryNode::workingDatabase() const
{
    if (KoDbDatabase* own = publicObject()->database())
        return own;
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    return host ? host->workingDatabase() : nullptr;
}

namespace kodb::history {

bool fullModeler()
{
    // Without a host the answer is yes, so a program that installs no host services still gets
    // sub-entity naming.
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    return !host || host->modelerKind() == 0;
}

Tarn::ErrorStatus ManagerAccess::close()
{
    // The pointer is cleared before the manager is closed, so the destructor's call after an
    // explicit close finds null, does nothing and answers eOk. The manager is therefore closed
    // once.
    return mManager ? std::exchange(mManager, nullptr)->close() : Tarn::eOk;
}

KoDbPersSubentManager* openPersSubentManager(const KoDbObject* object, KoDb::OpenMode mode, bool create)
{
    // A null object is treated like one outside a database: both fall back to the host's working
    // drawing. The manager returned is open, and the caller has to close it, which ManagerAccess
    // does.
    KoDbDatabase* database = object ? object->database() : nullptr;
    if (!database) {
        KoDbHostApplicationServices* host = kodbHostApplicationServices();
        database = host ? host->workingDatabase() : nullptr;
    }
    if (!database || !fullModeler())
        return nullptr;
    return kodbGetPersSubentManager(database, mode, create);
}

void closeIfResident(KoDbObject* object)
{
    // Null is accepted, so NodeAccess can call this from its destructor even when the node could
    // not be opened. The status of the close is dropped.
    if (object && !object->objectId().isNull())
        (void)object->close();
}

// A material id that names a material of the database; null otherwise.
KoDbObjectId checkedMaterial(KoDbObjectId id, const KoDbDatabase* database)
{
    // A material of another drawing is refused before anything is opened, since its id would be a
    // reference across databases.
    if (id.isNull() || !database || id.database() != database)
        return KoDbObjectId::kNull;
    KoDbMaterial* material = nullptr;
    // The typed open is the test that the id names a material; the object is closed at once
    // because only the id is wanted.
    if (kodbOpenKoDbObject(material, id, KoDb::kForRead) != Tarn::eOk)
        return KoDbObjectId::kNull;
    (void)material->close();
    return id;
}

} // namespace kodb::history

KoDbShHistoryNode::KoDbShHistoryNode(KoDbImpObject* imp) : KoDbEvalExpr(imp) {}

KoDbShHistoryNode::~KoDbShHistoryNode() = default;

std::int32_t KoDbShHistoryNode::filedMajorVersion() const
{
    return impOf(this)->filedMajorVersion;
}

std::int32_t KoDbShHistoryNode::filedMinorVersion() const
{
    return impOf(this)->filedMinorVersion;
}

bool KoDbShHistoryNode::filedAtLeast(std::int32_t minor) const
{
    const KoDbImpShHistoryNode* imp = impOf(this);
    // The pair is compared major first: for a minor of 12, versions 26.12 and 27.0 pass, 26.11 and
    // 25.40 do not. A node that was never read keeps 32766.126 and so passes.
    return imp->filedMajorVersion > 26 || (imp->filedMajorVersion == 26 && imp->filedMinorVersion >= minor);
}

KoGeMatrix3d KoDbShHistoryNode::transform() const
{
    return impOf(this)->transform;
}

Tarn::ErrorStatus KoDbShHistoryNode::setTransform(const KoGeMatrix3d& transform)
{
    // Only the stored matrix is replaced; the body stays where it is. transformBy does the
    // opposite, moving the body and leaving the matrix.
    assertWriteEnabled();
    impOf(this)->transform = transform;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbShHistoryNode::transformBy(const KoGeMatrix3d& transform)
{
    assertWriteEnabled(0, 1);
    KoDbImpShHistoryNode* imp = impOf(this);
    // The record is written before the body is moved, and also when there is no body. Without a
    // filer from recordItem the move goes on unrecorded.
    if (KoDbZsfUndoFiler* filer = kodb::undo::recordItem(*imp, false, KoDbImpObject::kUndoModify)) {
        KoGePoint3d origin;
        KoGeVector3d x;
        KoGeVector3d y;
        KoGeVector3d z;
        // The transformation is kept as an origin and three axes, twelve numbers in all. The class
        // address and the marker go first, then origin, x, y and z, the order in which
        // applyPartialUndo reads them back.
        transform.getCoordSystem(origin, x, y, z);
        (void)filer->writeAddress(KoDbShHistoryNode::desc());
        (void)filer->writeInt16(kTransformRecord);
        (void)filer->writePoint3d(origin);
        (void)filer->writeVector3d(x);
        (void)filer->writeVector3d(y);
        (void)filer->writeVector3d(z);
    }
    // A node without a body has nothing to move, which counts as success.
    if (!imp->body)
        return Tarn::eOk;
    return kodb::modelerTransformBody(imp->body, transform);
}

Tarn::ErrorStatus KoDbShHistoryNode::applyPartialUndo(KoDbZsfFiler* filer, KoRxClass* recordClass)
{
    // A record of another class belongs to a base class, which must read it, as its layout is
    // unknown here.
    if (recordClass != KoDbShHistoryNode::desc())
        return KoDbEvalExpr::applyPartialUndo(filer, recordClass);
    std::int16_t code = 0;
    (void)filer->readInt16(&code);
    // A record with another marker is passed over with eOk, and the body stays as it is.
    if (code != kTransformRecord)
        return Tarn::eOk;
    KoGePoint3d origin;
    KoGeVector3d x;
    KoGeVector3d y;
    KoGeVector3d z;
    (void)filer->readPoint3d(&origin);
    (void)filer->readVector3d(&x);
    (void)filer->readVector3d(&y);
    (void)filer->readVector3d(&z);
    KoGeMatrix3d forward;
    forward.setCoordSystem(origin, x, y, z);
    // A move by (5, 0, 0) was recorded with origin (5, 0, 0) and unit axes; its inverse moves the
    // body by (-5, 0, 0). Going through transformBy lets this step be recorded in its turn when a
    // filer is at hand.
    return transformBy(forward.inverse());
}

BODY* KoDbShHistoryNode::bodyForTaking()
{
    KoDbImpShHistoryNode* imp = impOf(this);
    BODY* body = imp->body;
    // The body now belongs to the caller. Clearing the pointer keeps the destructor and deleteBody
    // from deleting it a second time.
    imp->body = nullptr;
    return body;
}

Tarn::ErrorStatus KoDbShHistoryNode::setBody(BODY* body)
{
    assertWriteEnabled(0, 1);
    // The node takes over the pointer, and will delete it. A body held before is not deleted here,
    // so take or delete it first. Null leaves the node empty.
    impOf(this)->body = body;
    return Tarn::eOk;
}

BODY* KoDbShHistoryNode::bodyForSharing() const
{
    // The node keeps the body: the pointer is good only until the node deletes or replaces it, and
    // the caller must not delete it.
    return impOf(this)->body;
}

BODY* KoDbShHistoryNode::copyOfBody() const
{
    return copyOfModelerBody(impOf(this)->body);
}

bool KoDbShHistoryNode::isEmptyBody() const
{
    return impOf(this)->body == nullptr;
}

void KoDbShHistoryNode::deleteBody()
{
    KoDbImpShHistoryNode* imp = impOf(this);
    if (imp->body)
        (void)kodb::modelerDeleteEntity(reinterpret_cast<ENTITY*>(imp->body));
    // Cleared so that the node reads as empty and a second call, or the destructor, does nothing.
    imp->body = nullptr;
}

Tarn::ErrorStatus KoDbShHistoryNode::getSubentPathGeomExtents(KoDbExtents& extents) const
{
    const KoDbImpShHistoryNode* imp = impOf(this);
    // An empty node answers with a failure and leaves the caller's extents untouched, rather than
    // giving a box of no size.
    if (!imp->body)
        return Tarn::eNotInitializedYet;
    KoGePoint3d minimum;
    KoGePoint3d maximum;
    if (const Tarn::ErrorStatus status =
            kodb::modelerGetExtents(reinterpret_cast<ENTITY*>(imp->body), minimum, maximum);
        status != Tarn::eOk)
        return status;
    return extents.set(minimum, maximum);
}

KoCmColor KoDbShHistoryNode::color() const
{
    return impOf(this)->color;
}

Tarn::ErrorStatus KoDbShHistoryNode::setColor(const KoCmColor& color)
{
    assertWriteEnabled();
    impOf(this)->color = color;
    return Tarn::eOk;
}

KoDbObjectId KoDbShHistoryNode::nodeMaterialId()
{
    KoDbImpShHistoryNode* imp = impOf(this);
    // A material set on the node is returned unchecked; the search below is for nodes that have
    // none.
    if (!imp->materialId.isNull())
        return imp->materialId;
    KoDbDatabase* database = imp->workingDatabase();
    if (!database || database->materialDictionaryId().isNull())
        return KoDbObjectId::kNull;
    // The drawing's global material is tried first and its current material second, each only if
    // it can be opened as a material of that drawing. Null is the answer when neither can.
    KoDbObjectId found = checkedMaterial(database->globalMaterial(), database);
    if (found.isNull())
        found = checkedMaterial(database->cmaterial(), database);
    // The material found is kept only in a node that is open for write and lives in that same
    // drawing. A node held by pointer gets the answer from the working drawing without storing it,
    // so the next call searches again.
    if (!found.isNull() && database == this->database() && isWriteEnabled())
        imp->materialId = found;
    return found;
}

Tarn::ErrorStatus KoDbShHistoryNode::setNodeMaterialId(KoDbObjectId materialId)
{
    assertWriteEnabled();
    impOf(this)->materialId = materialId;
    return Tarn::eOk;
}

std::uint32_t KoDbShHistoryNode::stepId() const
{
    return impOf(this)->stepId;
}

Tarn::ErrorStatus KoDbShHistoryNode::setStepId(std::uint32_t stepId)
{
    assertWriteEnabled();
    impOf(this)->stepId = stepId;
    return Tarn::eOk;
}

void KoDbShHistoryNode::releaseStepId()
{
    KoDbImpShHistoryNode* imp = impOf(this);
    // Step 0 means that the node has no step, so a second release does nothing.
    if (imp->stepId == 0)
        return;
    {
        ManagerAccess manager(openPersSubentManager(this, KoDb::kForWrite));
        // Without a manager the id is kept, since the step has not been deleted from anything.
        if (!manager.get())
            return;
        manager->deleteStep(imp->stepId);
    }
    // The inner scope has closed the manager by now; the node is asked for write access only once
    // the step is gone.
    assertWriteEnabled();
    imp->stepId = 0;
}

Tarn::ErrorStatus KoDbShHistoryNode::nameBodySubents(BODY*)
{
    // The base node names no parts and reports success, so a caller can go on with a node that has
    // nothing to name.
    return Tarn::eOk;
}

void KoDbShHistoryNode::collectPersSubentNamingData(KoArray<std::uint32_t>& stepIds, KoArray<std::uint32_t>&) const
{
    // Step 0 is left out, as it stands for no step. The second list is not touched here.
    if (const std::uint32_t step = impOf(this)->stepId; step != 0)
        (void)stepIds.append(step);
}

void KoDbShHistoryNode::clonePersSubentNamingData(KoDbPersSubentManager::KoCloner* cloner)
{
    KoDbImpShHistoryNode* imp = impOf(this);
    if (!cloner || imp->stepId == 0)
        return;
    assertWriteEnabled();
    // The node takes the id of the cloned step, and the same cloner then renumbers the ids in the
    // body, so that node and body agree. An empty node changes only its own id.
    imp->stepId = cloner->cloneStep(imp->stepId, KoDbObjectId::kNull);
    if (imp->body)
        cloner->remapStepIdsInClonedBody(imp->body);
}

void KoDbShHistoryNode::evaluationDone(const KoDbEvalContext*) {}

Tarn::ErrorStatus KoDbShHistoryNode::getClassId(void* classId) const
{
    // The buffer, when given, must have room for 16 bytes; it is zeroed even though the answer is
    // eNotImplementedYet.
    if (classId)
        std::memset(classId, 0, 16);
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbShHistoryNode::getGripPoints(KoArray<KoDbGripData*>&, double, std::int32_t, const KoGeVector3d&,
                                                   std::int32_t) const
{
    // The base node offers no grips: this and the next two calls refuse and leave their arguments
    // as they came.
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbShHistoryNode::moveGripPointsAt(const KoArray<void*>&, const KoGeVector3d&, std::int32_t)
{
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbShHistoryNode::getGripEntityUCS(const KoArray<void*>*, KoGeVector3d&, KoGePoint3d&,
                                                      KoGeVector3d&) const
{
    return Tarn::eNotImplementedYet;
}

void KoDbShHistoryNode::gripStatus(std::int32_t) {}

KoRxObject* KoDbShHistoryNode::clone() const
{
    std::unique_ptr<KoDbShHistoryNode> copy(KoDbShHistoryNode::cast(KoDbEvalExpr::clone()));
    if (!copy)
        return nullptr;
    const KoDbImpShHistoryNode* mine = impOf(this);
    // The base class copy may already have brought a body over; only when it has not is one made
    // here, so that none is overwritten. An early return deletes the unfinished copy through its
    // unique_ptr.
    KoDbImpShHistoryNode* theirs = impOf(copy.get());
    // A body that cannot be copied fails the copy, as a node without its place or colour would be no copy.
    if (mine->body && !theirs->body) {
        theirs->body = copyOfModelerBody(mine->body);
        if (!theirs->body)
            return nullptr;
    }
    theirs->transform = mine->transform;
    theirs->color = mine->color;
    theirs->materialId = mine->materialId;
    return copy.release();
}

Tarn::ErrorStatus KoDbShHistoryNode::subErase(bool erasing)
{
    if (const Tarn::ErrorStatus status = KoDbEvalExpr::subErase(erasing); status != Tarn::eOk)
        return status;
    // The step is released only after the base class has agreed to the erase. While undo is
    // running it is left alone, and unerasing does not come here.
    if (erasing && !isUndoing())
        releaseStepId();
    return Tarn::eOk;
}

// Filing.

namespace {

bool copiesWithinProcess(KoDb::FilerType type)
{
    return type == KoDb::kCopyFiler || type == KoDb::kDeepCloneFiler || type == KoDb::kWblockCloneFiler;
}

// The material of a node read without one: the "ByLayer" material of its database, else of the working one.
KoDbObjectId byLayerMaterial(const KoDbImpShHistoryNode& imp)
{
    const KoDbDatabase* database = imp.workingDatabase();
    return database ? database->byLayerMaterial() : KoDbObjectId::kNull;
}

} // namespace

Tarn::ErrorStatus KoDbShHistoryNode::zsfOutFields(KoDbZsfFiler* filer) const
{
    if (const Tarn::ErrorStatus status = KoDbEvalExpr::zsfOutFields(filer); status != Tarn::eOk)
        return status;
    const KoDbImpShHistoryNode* imp = impOf(this);
    const KoDb::FilerType type = filer->filerType();
    // Filers that only gather or translate ids get the material reference below and none of the
    // plain data.
    if (type != KoDb::kIdXlateFiler && type != KoDb::kIdFiler && type != KoDb::kPurgeFiler) {
        (void)filer->writeUInt32(kFilingMajor);
        (void)filer->writeUInt32(kFilingMinor);
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                (void)filer->writeDouble(imp->transform(row, column));
        (void)imp->color.zsfOut(filer);
        (void)filer->writeUInt32(imp->stepId);
        // Addresses mean something only inside this process, so only the copying filers get them.
        // The reader tests the same filer types, and the two tests must stay alike or the material
        // after them is read from the wrong place.
        if (copiesWithinProcess(type)) {
            (void)filer->writeAddress(objectId().stub());
            (void)filer->writeAddress(imp);
        }
    }
    (void)filer->writeHardPointerId(KoDbHardPointerId(imp->materialId));
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbShHistoryNode::zsfInFields(KoDbZsfFiler* filer)
{
    assertWriteEnabled();
    if (const Tarn::ErrorStatus status = KoDbEvalExpr::zsfInFields(filer); status != Tarn::eOk)
        return status;
    KoDbImpShHistoryNode* imp = impOf(this);
    const KoDb::FilerType type = filer->filerType();
    if (type == KoDb::kIdXlateFiler) {
        KoDbHardPointerId material;
        const bool read = filer->readHardPointerId(&material) == Tarn::eOk;
        // Translation reads only the material id. One that cannot be read or names no material of
        // this drawing becomes null, and the filer's error is cleared so that it does not stop the
        // translation.
        imp->materialId = read ? checkedMaterial(material, database()) : KoDbObjectId::kNull;
        filer->resetFilerStatus();
        return Tarn::eOk;
    }
    if (type == KoDb::kIdFiler || type == KoDb::kPurgeFiler)
        return Tarn::eOk;
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    if (filer->readUInt32(&major) != Tarn::eOk || filer->readUInt32(&minor) != Tarn::eOk)
        return filer->filerStatus();
    // Stored before the rest is read, because the test for the material below must go by the
    // version of this stream and not by the one the node had.
    imp->filedMajorVersion = static_cast<std::int32_t>(major);
    imp->filedMinorVersion = static_cast<std::int32_t>(minor);
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            if (filer->readDouble(&imp->transform(row, column)) != Tarn::eOk)
                return filer->filerStatus();
    if (const Tarn::ErrorStatus status = imp->color.zsfIn(filer); status != Tarn::eOk)
        return status;
    std::uint32_t step = 0;
    // A step that cannot be read counts as 0, no step, and is not noted.
    if (filer->readUInt32(&step) != Tarn::eOk)
        step = 0;
    imp->stepId = step;
    if (step != 0)
        noteFiledId(*this, step, type == KoDb::kFileFiler);
    // The old body belonged to the old fields. It goes before a copy is put in its place; with a
    // filer that carries no addresses the node stays empty.
    deleteBody();
    if (copiesWithinProcess(type)) {
        void* stub = nullptr;
        void* source = nullptr;
        (void)filer->readAddress(&stub);
        if (filer->readAddress(&source) != Tarn::eOk)
            return filer->filerStatus();
        // The addresses are only ever those that this process wrote a moment ago for a live node.
        if (BODY* copied = copyBodyOfFiledSource(stub, source))
            imp->body = copied;
    }
    // A stream of version 26.11 ends this class's data at this point, while 26.12 goes on with a
    // material id. Reading one from the older stream would take data that follows the node's.
    if (!filedAtLeast(kMaterialMinor)) {
        imp->materialId = byLayerMaterial(*imp);
        return Tarn::eOk;
    }
    KoDbHardPointerId material;
    if (filer->readHardPointerId(&material) != Tarn::eOk) {
        imp->materialId = KoDbObjectId::kNull;
        return filer->filerStatus();
    }
    // From a file the id is kept as read, without opening the material. From other filers it must
    // name a material of this node's drawing, else it becomes null.
    imp->materialId = type == KoDb::kFileFiler ? KoDbObjectId(material) : checkedMaterial(material, database());
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbShHistoryNode::ztxOutFields(KoDbZtxFiler* filer) const
{
    if (const Tarn::ErrorStatus status = KoDbEvalExpr::ztxOutFields(filer); status != Tarn::eOk)
        return status;
    const KoDbImpShHistoryNode* imp = impOf(this);
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbShHistoryNode");
    (void)filer->writeUInt32(kGroupMajor, kFilingMajor);
    (void)filer->writeUInt32(kGroupMinor, kFilingMinor);
    // The code rises with each entry: row 1, column 2 is the seventh and is written as 40 + 6 =
    // 46.
    std::int16_t group = kGroupMatrixFirst;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            (void)filer->writeDouble(group++, imp->transform(row, column));
    if (filer->filerStatus() != Tarn::eOk)
        return filer->filerStatus();
    const Tarn::ErrorStatus color = imp->color.ztxOut(filer);
    // A colour that cannot write itself to this filer is reduced to its index in group 62; any
    // other failure ends the filing.
    if (color == Tarn::eNotImplementedYet)
        (void)filer->writeInt16(kGroupColor, static_cast<std::int16_t>(imp->color.colorIndex()));
    else if (color != Tarn::eOk)
        return color;
    (void)filer->writeUInt32(kGroupStepId, imp->stepId);
    (void)filer->writeObjectId(kGroupMaterial, imp->materialId);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbShHistoryNode::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    // When the data is not at this class's marker the fields stay as they are, and the filer's
    // status is the answer.
    if (KoDbEvalExpr::ztxInFields(filer) != Tarn::eOk || !filer->atSubclassData(u"KoDbShHistoryNode"))
        return filer->filerStatus();
    KoDbImpShHistoryNode* imp = impOf(this);
    bool colorSeen = false;
    bool materialSeen = false;
    // Groups are taken in whatever order they come, until the data ends or a group appears that is
    // not this class's.
    for (;;) {
        resbuf item{};
        const Tarn::ErrorStatus read = filer->readResBuf(&item);
        if (read == Tarn::eEndOfFile)
            break;
        if (read != Tarn::eOk)
            return Tarn::eInvalidResBuf;
        const std::int16_t code = item.restype;
        if (code == kGroupMajor) {
            imp->filedMajorVersion = item.resval.rlong;
        } else if (code == kGroupMinor) {
            imp->filedMinorVersion = item.resval.rlong;
        } else if (code >= kGroupMatrixFirst && code <= kGroupMatrixLast) {
            // The reverse of the count used in writing: code 46 gives entry 6, which is row 6 / 4
            // = 1 and column 6 % 4 = 2.
            const int entry = code - kGroupMatrixFirst;
            imp->transform(entry / 4, entry % 4) = item.resval.rreal;
        } else if (code == kGroupColor) {
            (void)filer->pushBackItem();
            // The group was pushed back because the colour reads its own groups, beginning with
            // this one.
            if (imp->color.ztxIn(filer) != Tarn::eOk)
                return Tarn::eInvalidResBuf;
            colorSeen = true;
        } else if (code == kGroupStepId) {
            imp->stepId = static_cast<std::uint32_t>(item.resval.rlong);
            if (imp->stepId != 0)
                noteFiledId(*this, imp->stepId, true);
        } else if (code == kGroupMaterial) {
            KoDbObjectId id;
            (void)kodbGetObjectId(id, item.resval.rlname);
            imp->materialId = id;
            materialSeen = true;
        } else {
            (void)filer->pushBackItem();
            // The foreign group has been pushed back, so the reader of the next subclass finds it
            // still waiting.
            break;
        }
    }
    // Data without a colour takes the current colour of the node's drawing, or of the working one;
    // without either, the colour stays as it was.
    if (!colorSeen) {
        if (const KoDbDatabase* database = imp->workingDatabase())
            imp->color = database->cecolor();
    }
    // Only data older than 26.12 gets the "ByLayer" material here. This waits for the end of the
    // loop, as the version groups must have been read; newer data without the group keeps the
    // material the node had.
    if (!materialSeen && !filedAtLeast(kMaterialMinor))
        imp->materialId = byLayerMaterial(*imp);
    return Tarn::eOk;
}
