// A leader follows the object it points at: attaching classifies the annotation and makes the leader its
// persistent reactor; the annotation's changes queue the leader with the host, whose command handler runs the
// update later. Evaluating moves the last vertex to the annotation's attachment point at every scale.

#include <kodb/annotation/leaders/leader_protocols.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/viewports/viewport_window.h>
#include <kodb/geometry/linear/context.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/internal_services.h>
#include <kodb/text/entities/mtext.h>

#include "annotation/leaders/leader_imp.h"
#include "text/entities/attached_leaders.h"

namespace {

// What the host is told of a leader: it waits for its update (1), or its update is done or it goes (3).
enum QueueCode : std::int32_t { kQueued = 1, kDone = 3 };

// Without a host, or with a host that offers no internal services, nothing is sent and the caller
// is not told.
void tellHost(KoDbObjectId leader, QueueCode code)
{
    // Both steps can come back null: the host itself, then the services it hands out.
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    if (TarnInternalServices* services = host ? host->tarnInternalServices() : nullptr)
        (void)services->noteObjectEvent(leader, code, 0);
}

// The annotation opened for write, on a locked layer too; null when it cannot be.
KoDbEntity* openForWrite(KoDbObjectId id)
{
    // The cast at the end is sound because the open asks for KoDbEntity's class. The caller closes
    // what it gets.
    KoDbObject* object = nullptr;
    if (kodbOpenObjectOnLockedLayerForWrite(object, id, KoDbEntity::desc()) != Tarn::eOk)
        return nullptr;
    return static_cast<KoDbEntity*>(object);
}

// Where the leader may end at the annotation, and what the annotation says of itself.
struct AnnotationFrame
{
    // The plane is compared with the leader's own in evaluate(). Left and right are the two
    // candidate ends; they coincide for a block or an object of another module, which then has a
    // single end.
    KoGePlane plane;
    KoGePoint3d left;
    KoGePoint3d right;
    KoGeVector3d direction;
    KoGeVector3d normal = KoGeVector3d::kZAxis;
    double height = 0.0;
    double width = 0.0;
};

// Tries multiline text first, then the frame helper, then a block reference. On false the frame
// may already be partly filled, since a text without four bounding points has by then written its
// direction, size and plane; evaluate() goes on to extensionFrameOf() in that case.
bool frameOf(const KoDbImpLeader& l, const KoDbLeaderObjectContextData& data, KoDbEntity& annotation,
             AnnotationFrame& frame)
{
    frame.direction = data.horizontal();
    if (const auto* text = KoDbMText::cast(&annotation)) {
        frame.direction = text->direction();
        frame.height = text->actualHeight();
        frame.width = text->actualWidth();
        frame.normal = text->normal();
        frame.plane = KoGePlane(text->location(), text->normal());
        KoGePoint3dArray b;
        if (text->getBoundingPoints(b) != Tarn::eOk || b.length() < 4)
            return false;
        // With the variable non-zero the leader runs to the bottom corners b[2] and b[3].
        // Otherwise it runs to the middle of each side: b[0] = (0,4) and b[2] = (0,0) give a left
        // end of (0,2).
        if (l.integerVariable(kDimtadCode) != 0) {
            frame.left = b[2];
            frame.right = b[3];
        } else {
            frame.left = b[0] + (b[2] - b[0]) * 0.5;
            frame.right = b[1] + (b[3] - b[1]) * 0.5;
        }
        return true;
    }
    if (kodbLeaderFrameOf(annotation, frame.direction, frame.normal, frame.left, frame.right, frame.height,
                          frame.width)) {
        frame.plane = KoGePlane(frame.left, frame.normal);
        return true;
    }
    if (const auto* reference = KoDbBlockReference::cast(&annotation)) {
        frame.normal = reference->normal();
        frame.plane = KoGePlane(reference->position(), reference->normal());
        // The stored offset runs from the insertion point to the leader's end, so moving the block
        // carries the end along. Height and width stay zero for a block.
        frame.left = frame.right = reference->position() + data.blockInsertOffset();
        return true;
    }
    return false;
}

// An object of another module's class answers for itself. False when it cannot carry the leader or does not say
// where; `unchanged` when it gives no offset, which leaves the leader as it is.
bool extensionFrameOf(const KoDbObject& object, AnnotationFrame& frame, bool& unchanged)
{
    // Cleared first, so that a false result never comes with it set.
    unchanged = false;
    const KoDbLeaderObjectPE* pe = KoDbLeaderObjectPE::of(&object);
    if (!pe || !pe->isAttachable(&object))
        return false;
    KoGePoint3d location;
    if (pe->location(&object, location) != Tarn::eOk || pe->normal(&object, frame.normal) != Tarn::eOk)
        return false;
    KoGeVector3d offset;
    if (pe->attachmentOffset(&object, offset) != Tarn::eOk) {
        // Success with the flag set: plane and ends are not filled in, so evaluate() has to return
        // before it looks at them.
        unchanged = true;
        return true;
    }
    frame.plane = KoGePlane(location, frame.normal);
    frame.left = frame.right = location + offset;
    return true;
}

// Keeps the row of the text's attachment and changes only the column, to the side the leader
// arrives from. Values are taken as counting from 1 in rows of three: 5 gives (5 - 1) / 3 = 1, the
// middle row, so middle centre becomes middle left or middle right.
KoDbMText::AttachmentPoint wantedAttachment(KoDbMText::AttachmentPoint current, bool right)
{
    const int row = (static_cast<int>(current) - 1) / 3;
    if (row == 0)
        return right ? KoDbMText::kTopRight : KoDbMText::kTopLeft;
    if (row == 2)
        return right ? KoDbMText::kBottomRight : KoDbMText::kBottomLeft;
    return right ? KoDbMText::kMiddleRight : KoDbMText::kMiddleLeft;
}

} // namespace

// Works on one scale. The result is true when the end was placed or the object asked for no
// change, and false when there are fewer than two vertices, no annotation opens, or the frame
// cannot be used. An annotation passed in stays open for the caller; one opened here is closed on
// each later return.
bool KoDbImpLeader::evaluate(KoDbLeaderObjectContextData* data, KoDbEntity* annotation)
{
    // The side is judged from the vertex before the last, so one vertex is not enough.
    if (!data || data->numFurtherVertices() < 2)
        return false;
    KoDbEntity* opened = nullptr;
    if (!annotation) {
        // A null or unopenable annotation id falls through to the object known to the attachment
        // extension.
        if (kodbOpenKoDbEntity(opened, annotationId, KoDb::kForRead) != Tarn::eOk &&
            kodbOpenKoDbEntity(opened, attachedThroughExtension(), KoDb::kForRead) != Tarn::eOk)
            return false;
        annotation = opened;
    }
    const auto closeOpened = [&opened] {
        if (opened)
            (void)opened->close();
    };
    // The direction starts from the scale's own, because extensionFrameOf() fills in none and a
    // zero direction is refused below.
    AnnotationFrame frame;
    frame.direction = data->horizontal();
    bool unchanged = false;
    const bool found = frameOf(*this, *data, *annotation, frame) || extensionFrameOf(*annotation, frame, unchanged);
    if (found && unchanged) {
        closeOpened();
        return true;
    }
    // An annotation in another plane would pull the leader's end out of the leader's plane, so the
    // vertices are left alone.
    if (!found || !plane.isCoplanarTo(frame.plane) || frame.direction.isZeroLength()) {
        closeOpened();
        return false;
    }
    (void)data->setHorizontal(frame.direction);
    // Size is kept once per leader, not per scale, so the last scale evaluated decides it.
    annoHeight = frame.height;
    annoWidth = frame.width;
    const int n = data->numFurtherVertices();
    const KoGePoint3d q = data->getVertex(n - 2);
    const bool old = data->hookLineDirSameAsHorizon();
    // With two ends the farther one loses: for left (0,0), right (10,0) and q (15,5) the distances
    // are about 15.8 and 7.1, so the right end is taken. With a single end the sign along the
    // horizontal decides: q two units further along it gives true, and so does exactly zero.
    const bool side = frame.left.isEqualTo(frame.right) ? (q - frame.right).dotProduct(data->horizontal()) >= 0.0
                                                        : frame.left.distanceTo(q) > frame.right.distanceTo(q);
    // The first evaluation never counts as a change of side, so neither the text's attachment nor
    // the annotation offset is touched by it.
    const bool changed = side != old && !firstEvaluation;
    firstEvaluation = false;
    data->setHookLineDirSameAsHorizon(side);
    auto* text = KoDbMText::cast(annotation);
    const double g = gap();
    KoGeVector3d offset;
    // The end stands one gap away from the text, outward: with a horizontal of +X and a gap of 2,
    // an end at (10,0) on the right moves to (12,0). Other annotations get no gap.
    if (text)
        offset = data->horizontal() * (side ? g : -g);
    KoGePoint3d end = side ? frame.right : frame.left;
    const bool underlined = integerVariable(kDimtadCode) != 0;
    // Text that is not underlined is met at its location point rather than at the computed middle
    // of its side.
    if (text && !underlined)
        end = text->location();
    // When the leader changes sides, an offset made for the old side no longer fits, and text has
    // to turn its attachment to the new side.
    if (changed) {
        if (!text) {
            data->setAnnotationOffset(KoGeVector3d::kIdentity);
        } else if (const KoDbMText::AttachmentPoint wanted = wantedAttachment(text->attachment(), side);
                   wanted != text->attachment()) {
            // The text may have come open for read or for write; the mode it came in is restored
            // afterwards.
            const bool wasWritable = text->isWriteEnabled();
            if (!wasWritable && text->upgradeOpen() != Tarn::eOk) {
                closeOpened();
                return false;
            }
            (void)text->setAttachment(wanted);
            (void)text->setLocation(end);
            if (!wasWritable)
                (void)text->downgradeOpen();
        }
    }
    if (text && underlined) {
        // For a plane normal of +Z and a horizontal of +X this is +Y, the text's upward direction.
        const KoGeVector3d u = plane.normal().crossProduct(data->horizontal()).normal();
        // The end lies one gap below the text's bottom line as the current viewport sees it; without one the
        // text is seen along +Z.
        KoGeVector3d view = KoGeVector3d::kZAxis;
        if (const KoDbGlobals* globals = getGlobalsOf(drawing()))
            if (const KoViewport* current = globals->currentViewport())
                view = current->viewDirection;
        // Seen from behind, up and down trade places, hence the sign. From the front with a gap of
        // 2 and u = +Y, the end moves by (0,-2) on top of the sideways gap.
        offset += view.dotProduct(frame.normal) < 0.0 ? u * g : -(u * g);
    }
    (void)data->setVertex(n - 1, end + offset + data->annotationOffset());
    closeOpened();
    return true;
}

// True when at least one scale could be evaluated. A null annotation makes each scale open and
// close it for itself.
bool KoDbImpLeader::evaluateEveryScale(KoDbEntity* annotation)
{
    bool any = false;
    // The call stands before the "or", so a success at one scale does not skip the ones after it.
    for (KoDbLeaderObjectContextData* data : everyScale())
        any = evaluate(data, annotation) || any;
    return any;
}

// Answers only while the leader has no annotation id and no annotation type; an ordinary
// attachment therefore takes precedence over the extension's, and the result is then null.
KoDbObjectId KoDbImpLeader::attachedThroughExtension() const
{
    KoDbObjectId attached;
    if (!annotationId.isNull() || annoType != KoDbLeader::kNoAnno)
        return attached;
    const KoDbLeaderObjectAttachmentPE* pe = KoDbLeaderObjectAttachmentPE::of(leader());
    if (!pe || pe->attachedObject(leader(), attached) != Tarn::eOk)
        return KoDbObjectId::kNull;
    return attached;
}

// Tests the link from the annotation's side: it holds while the annotation still lists this leader
// as a persistent reactor. If not, the leader forgets it. Nothing attached, or nothing that opens,
// counts as holding because nothing was disproved.
bool KoDbImpLeader::attachmentHolds()
{
    const KoDbObjectId extension = attachedThroughExtension();
    if (annotationId.isNull() && extension.isNull())
        return true;
    KoDbObject* object = nullptr;
    bool throughExtension = false;
    if (kodbOpenKoDbObject(object, annotationId, KoDb::kForRead) != Tarn::eOk) {
        if (extension.isNull() || kodbOpenKoDbObject(object, extension, KoDb::kForRead) != Tarn::eOk)
            return true;
        throughExtension = true;
    }
    // Cleared only once the object could be opened; until then deferredUpdate() asks again.
    checkAfterClone = false;
    const bool holds = object->hasPersistentReactor(leader()->objectId());
    (void)object->close();
    // Without the reactor the leader would hear of no further change, so the id would point at an
    // object it no longer follows.
    if (!holds) {
        annotationId = KoDbObjectId::kNull;
        annoType = KoDbLeader::kNoAnno;
        if (throughExtension)
            (void)KoDbLeaderObjectAttachmentPE::of(leader())->setAttachedObject(leader(), KoDbObjectId::kNull);
    }
    return holds;
}

// Changes no geometry. The work is done when KoDbEdCommandHandler is called with action 1 and runs
// deferredUpdate().
void KoDbImpLeader::queue()
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    if (!host || !host->tarnInternalServices())
        return;
    // Remembered so that evaluateLeader() can report the same id as done.
    queuedId = leader()->objectId();
    tellHost(queuedId, kQueued);
}

// Takes the leader off the annotation's reactors but leaves the leader's own fields alone. The
// target is read from annotationId, so callers must clear that afterwards, not before.
void KoDbImpLeader::leaveAnnotation() const
{
    const KoDbObjectId target = annotationId.isNull() ? attachedThroughExtension() : annotationId;
    if (target.isNull())
        return;
    if (KoDbEntity* annotation = openForWrite(target)) {
        (void)annotation->removePersistentReactor(leader()->objectId());
        (void)annotation->close();
    }
}

// Checks a cloned link first, then detaches or evaluates. Both flags are reset on each path, so a
// request is acted on once.
void KoDbImpLeader::deferredUpdate()
{
    if (annotationId.isNull() && attachedThroughExtension().isNull()) {
        detachOnUpdate = annotationErased = false;
        return;
    }
    if (checkAfterClone)
        (void)attachmentHolds();
    // annotationErased holds the latest notice: an annotation erased and then restored before the
    // update leaves it false, and the leader is evaluated instead of detached.
    if (detachOnUpdate || annotationErased)
        (void)leader()->detachAnnotation();
    else
        (void)evaluateEveryScale(nullptr);
    detachOnUpdate = annotationErased = false;
}

// The order matters: classify, evaluate, register the reactor, and only then store the id. A
// refusal at evaluation thus leaves neither a reactor nor an annotation id behind.
Tarn::ErrorStatus KoDbLeader::attachAnnotation(KoDbObjectId annotation)
{
    assertWriteEnabled();
    KoDbImpLeader& l = *leaderImp();
    const KoDbLeaderObjectContextData* data = l.currentData();
    if (!data || annotation.isNull() || data->numFurtherVertices() < 2)
        return Tarn::eInvalidInput;
    // Attaching the same annotation again is allowed; a different one needs detachAnnotation()
    // first.
    if (!l.annotationId.isNull() && l.annotationId != annotation)
        return Tarn::eInvalidInput;
    // The leader is registered by its object id, so it has to belong to a database.
    if (!database())
        return Tarn::eNotInDatabase;
    KoDbObject* object = nullptr;
    if (const Tarn::ErrorStatus opened = kodbOpenObjectOnLockedLayerForWrite(object, annotation, KoDbObject::desc());
        opened != Tarn::eOk)
        return opened;
    auto* entity = KoDbEntity::cast(object);
    bool throughExtension = false;
    KoGeVector3d direction;
    KoGeVector3d frameNormal;
    KoGePoint3d left;
    KoGePoint3d right;
    double height = 0.0;
    double width = 0.0;
    if (KoDbMText::cast(object)) {
        l.annoType = kMText;
    } else if (entity && kodbLeaderFrameOf(*entity, direction, frameNormal, left, right, height, width)) {
        l.annoType = kFcf;
    } else if (const auto* reference = KoDbBlockReference::cast(object)) {
        l.annoType = kBlockRef;
        KoGePoint3d end;
        // Has to come before evaluating, which reads this offset. An end at (8,3) on a block at
        // (5,1) stores (3,2); with the block moved to (6,1) the end later follows to (9,3).
        for (KoDbLeaderObjectContextData* scale : l.everyScale())
            if (scale->endPoint(end) == Tarn::eOk)
                scale->setBlockInsertOffset(end - reference->position());
    } else if (const KoDbLeaderObjectPE* pe = KoDbLeaderObjectPE::of(object); pe && pe->isAttachable(object)) {
        const KoDbLeaderObjectAttachmentPE* attachment = KoDbLeaderObjectAttachmentPE::of(this);
        KoGePoint3d location;
        // The attachment extension is optional, but when present it must accept. The stored offset
        // makes extensionFrameOf() return to the present end: last vertex (9,4) less location
        // (5,1) is (4,3), and location plus offset is (9,4) again.
        if ((attachment && attachment->setAttachedObject(this, annotation) != Tarn::eOk) ||
            pe->location(object, location) != Tarn::eOk ||
            pe->setAttachmentOffset(object, lastVertex() - location) != Tarn::eOk) {
            (void)object->close();
            return Tarn::eNotApplicable;
        }
        throughExtension = true;
    } else if (entity) {
        (void)object->close();
        return Tarn::eNotApplicable;
    } else {
        l.annoType = kNoAnno;
        l.annoHeight = l.annoWidth = 0.0;
    }
    // Refuses an object that is no entity, and an entity with which no scale could be evaluated.
    // The type and size set above are taken back.
    if (!entity || !l.evaluateEveryScale(entity)) {
        (void)object->close();
        l.annoType = kNoAnno;
        l.annoHeight = l.annoWidth = 0.0;
        return Tarn::eNotApplicable;
    }
    // Closed before a refusal for want of memory goes on.
    try {
        object->addPersistentReactor(objectId());
    } catch (...) {
        (void)object->close();
        throw;
    }
    // An object of another module's class is known through the attachment extension only.
    if (!throughExtension)
        l.annotationId = annotation;
    (void)object->close();
    return Tarn::eOk;
}

// With neither an annotation id nor an object of the extension there is nothing to detach, and
// eNotApplicable says so; deferredUpdate() ignores that answer.
Tarn::ErrorStatus KoDbLeader::detachAnnotation()
{
    assertWriteEnabled();
    KoDbImpLeader& l = *leaderImp();
    if (l.annotationId.isNull()) {
        if (l.attachedThroughExtension().isNull())
            return Tarn::eNotApplicable;
        // The extension keeps its attachment; only the object's reactor goes.
        l.leaveAnnotation();
        return Tarn::eOk;
    }
    // Comes before the id is cleared, because it finds the annotation through that id.
    l.leaveAnnotation();
    l.annotationId = KoDbObjectId::kNull;
    l.annoType = kNoAnno;
    return Tarn::eOk;
}

// Evaluates at once and tells the host that the queued update is done. The status reports whether
// the attachment still holds, not whether any scale could be evaluated.
Tarn::ErrorStatus KoDbLeader::evaluateLeader()
{
    KoDbImpLeader& l = *leaderImp();
    if (l.annotationId.isNull()) {
        const KoDbObjectId attached = l.attachedThroughExtension();
        KoDbEntity* object = attached.isNull() ? nullptr : openForWrite(attached);
        if (!object)
            return Tarn::eNotApplicable;
        const KoDbLeaderObjectPE* pe = KoDbLeaderObjectPE::of(object);
        if (!pe || !pe->isAttachable(object)) {
            (void)object->close();
            return Tarn::eNotApplicable;
        }
        assertWriteEnabled();
        (void)l.evaluateEveryScale(object);
        tellHost(l.queuedId, kDone);
        (void)object->close();
        // Called after the close, since attachmentHolds() opens the same object for read.
        return l.attachmentHolds() ? Tarn::eOk : Tarn::eInvalidInput;
    }
    assertWriteEnabled();
    (void)l.evaluateEveryScale(nullptr);
    tellHost(l.queuedId, kDone);
    return l.attachmentHolds() ? Tarn::eOk : Tarn::eInvalidInput;
}

// The base class is notified first. Of the objects that report here, only the annotation itself
// queues the leader.
void KoDbLeader::modified(const KoDbObject* object)
{
    KoDbCurve::modified(object);
    if (object && object->objectId() == leaderImp()->annotationId)
        leaderImp()->queue();
}

void KoDbLeader::erased(const KoDbObject* object, bool erasing)
{
    KoDbCurve::erased(object, erasing);
    if (!object || object->objectId() != leaderImp()->annotationId)
        return;
    // False when the erase is undone, which withdraws a pending detach. The leader is queued
    // either way.
    leaderImp()->annotationErased = erasing;
    leaderImp()->queue();
}

// The annotation is going away, so its id is dropped without opening it or removing the reactor
// from it.
void KoDbLeader::goodbye(const KoDbObject* object)
{
    KoDbCurve::goodbye(object);
    if (object && object->objectId() == leaderImp()->annotationId)
        leaderImp()->annotationId = KoDbObjectId::kNull;
}

// A copy of the annotation is not the leader's annotation.
void KoDbLeader::copied(const KoDbObject* object, const KoDbObject* copy)
{
    KoDbCurve::copied(object, copy);
    if (!copy || !object || object->objectId() != leaderImp()->annotationId)
        return;
    // The notice hands out the copy as const, yet the reactor list copied with it has to be
    // changed.
    auto* writable = const_cast<KoDbObject*>(copy);
    const bool wasWritable = writable->isWriteEnabled();
    if (!wasWritable && writable->upgradeOpen() != Tarn::eOk)
        return;
    (void)writable->removePersistentReactor(objectId());
    if (!wasWritable)
        (void)writable->downgradeOpen();
}

// The leader must already be open for write; otherwise the call does nothing. Action 1 runs the
// waiting update, 2 and 3 drop the pending detach without evaluating, and other values are
// ignored.
void KoDbEdCommandHandler(std::int32_t action, KoDbLeader* leader)
{
    if (!leader || !leader->isWriteEnabled())
        return;
    KoDbImpLeader& l = *leader->leaderImp();
    if (action == 1)
        l.deferredUpdate();
    else if (action == 2 || action == 3)
        l.detachOnUpdate = l.annotationErased = false;
}

// Leaves the end untouched and returns false when the id does not open as a leader.
bool kodbAttachedLeaderEnd(KoDbObjectId object, KoGePoint3d& end)
{
    KoDbLeader* leader = nullptr;
    if (kodbOpenKoDbObject(leader, object, KoDb::kForRead) != Tarn::eOk)
        return false;
    end = leader->lastVertex();
    (void)leader->close();
    return true;
}
