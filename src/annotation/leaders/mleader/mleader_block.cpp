// The block content of a multileader: the block reference of each scale, where the leaders meet it, its
// attribute values kept on the multileader, its drawing, explode and crossings, and how it follows its block.

#include <kodb/annotation/leaders/mleader.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/entities/extents.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/entities/polylines/polyline2d.h>
#include <kodb/fields/objects/field.h>
#include <kodb/geometry/legacy/coordinate_systems.h>
#include <kodb/geometry/linear/context.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/graphics/interface/geometry.h>
#include <kodb/graphics/interface/traits.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/text/attributes/attribute.h>
#include <kodb/text/entities/mtext.h>
#include <kodb/text/entities/text_modes.h>

#include "annotation/leaders/mleader/mleader_imp.h"
#include "foundation/basics/whole_append.h"
#include "text/entities/mtext/mtext_fields.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// The selection marker set while the block itself is drawn. The attribute values drawn after it
// take the markers from kFirstAttributeMarker on, so the two values have to stay apart for a pick
// to tell the block from its attributes.
constexpr std::int64_t kBlockMarker = 15004;
constexpr std::int64_t kFirstAttributeMarker = 15005;

// The attribute definitions of the block, in the order of its entities; empty when it does not open.
std::vector<KoDbObjectId> definitionsOf(KoDbObjectId block)
{
    // An id's place in this list, counted from 1, is the index its record and its field key carry.
    // A change in the order of the block's entities therefore changes indexes, and
    // synchronizeRecords has to follow it.
    std::vector<KoDbObjectId> ids;
    if (!block.isValid())
        return ids;
    KoDbObjectPointer<KoDbBlockTableRecord> record(block, KoDb::kForRead);
    if (record.status() != Tarn::eOk || !record->hasAttributeDefinitions())
        return ids;
    KoDbBlockTableRecordIterator* walk = nullptr;
    if (record->newIterator(walk) != Tarn::eOk || !walk)
        return ids;
    for (; !walk->done(); walk->step()) {
        KoDbEntity* entity = nullptr;
        if (walk->getEntity(entity, KoDb::kForRead) != Tarn::eOk)
            continue;
        // Constant and invisible definitions are listed too and take up a position. Callers that
        // want them left out test for that themselves, so that the numbering stays the same for
        // all of them.
        if (KoDbAttributeDefinition::cast(entity))
            ids.push_back(entity->objectId());
        (void)entity->close();
    }
    delete walk;
    return ids;
}

// A multi-line value is read from its MText, with the plain string as the fallback when the
// attribute hands out no MText. A null string becomes an empty one, so callers get text in either
// case.
std::u16string attributeTextOf(const KoDbAttribute& attribute)
{
    if (attribute.isMTextAttribute())
        if (const KoDbMText* text = attribute.getMTextAttributeConst())
            return kodb::contentsFromField(*text);
    const char16_t* text = attribute.textStringConst();
    return text ? text : u"";
}

} // namespace

// The key under which a record's field hangs on the multileader: index 3 gives MLEADER_ATTFIELD3.
// The digits and the sign are plain ASCII, so widening them one by one is exact.
std::u16string KoDbImpMLeader::attributeFieldKey(std::int32_t index)
{
    std::u16string key = u"MLEADER_ATTFIELD";
    for (const char c : std::to_string(index))
        key += static_cast<char16_t>(c);
    return key;
}

// A block that holds this multileader is refused, since drawing the block would draw the
// multileader, which draws the block again. Null ids and blocks that do not open are refused as
// well.
bool KoDbImpMLeader::blockAcceptable(KoDbObjectId block) const
{
    if (block.isNull())
        return false;
    KoDbObjectPointer<KoDbBlockTableRecord> record(block, KoDb::kForRead);
    if (record.status() != Tarn::eOk)
        return false;
    const KoDbObjectId self = mleader()->objectId();
    // Without an object id the multileader cannot be among the entities of a block, so there is
    // nothing to look for.
    if (self.isNull())
        return true;
    KoDbBlockTableRecordIterator* walk = nullptr;
    if (record->newIterator(walk, true, false) != Tarn::eOk || !walk)
        return true;
    bool holdsSelf = false;
    for (; !walk->done() && !holdsSelf; walk->step(true, false)) {
        KoDbObjectId id;
        // Ids alone are compared, so none of the block's entities is opened here, this multileader
        // included. The loop ends at the first match.
        holdsSelf = walk->getEntityId(id) == Tarn::eOk && id == self;
    }
    delete walk;
    return !holdsSelf;
}

double KoDbImpMLeader::planeRotation(const KoDbImpMLeaderObjectContextData* data) const
{
    // The X axis in the coordinate system of the multileader's normal: a vector, so the origin goes too.
    KoGePoint3d x = data->xAxis().asPoint();
    KoGePoint3d origin = KoGePoint3d::kOrigin;
    wcs2ecs(data->normal(), x);
    wcs2ecs(data->normal(), origin);
    // The angle runs from -pi to pi. With the normal along world Z and an X axis of (0, 1, 0) it
    // is atan2(1, 0), a quarter turn, and a block rotation is added on top of it.
    return std::atan2(x.y - origin.y, x.x - origin.x);
}

// Builds a reference that belongs to the caller and is in no database. A failure to set the block,
// normal, position, scale or rotation gives null; a failure to take over the multileader's
// properties is let pass.
std::unique_ptr<KoDbBlockReference> KoDbImpMLeader::makeBlockReference(const KoDbImpMLeaderObjectContextData* data,
                                                                       const KoGePoint3d& position) const
{
    auto reference = std::make_unique<KoDbBlockReference>();
    // The scale of the context data multiplies the block's own scale axis by axis: a block scale
    // of 2 under a context scale of 3 gives 6. The stored rotation is relative to the plane's X
    // axis, hence the sum with planeRotation.
    const double s = data->scale;
    if (reference->setBlockTableRecord(blockContentId) != Tarn::eOk ||
        reference->setNormal(data->normal()) != Tarn::eOk || reference->setPosition(position) != Tarn::eOk ||
        reference->setScaleFactors(KoGeScale3d(blockScale.sx * s, blockScale.sy * s, blockScale.sz * s)) != Tarn::eOk ||
        reference->setRotation(planeRotation(data) + blockRotation) != Tarn::eOk)
        return nullptr;
    (void)reference->setPropertiesFrom(mleader(), true);
    return reference;
}

// The crossings of the block's entities, nested blocks followed; an entity that cannot be opened, copied, moved
// into place or met is passed over, but one that runs short fails the whole with the caller's list as it came.
Tarn::ErrorStatus KoDbImpMLeader::intersectBlock(const KoDbImpMLeaderObjectContextData* data, const KoDbEntity* other,
                                                 KoDb::Intersect type, const KoGePlane* plane, KoGePoint3dArray& points,
                                                 std::int64_t otherMarker) const
{
    if (!data || !data->blockReference)
        return Tarn::eNullPtr;
    // A local struct with a static function, because the walk calls itself for nested references.
    struct Walk
    {
        static Tarn::ErrorStatus crossings(KoDbObjectId block, const KoGeMatrix3d& transform, const KoDbEntity* other,
                                           KoDb::Intersect type, const KoGePlane* plane, KoGePoint3dArray& points,
                                           std::int64_t otherMarker, int depth)
        {
            KoDbObjectPointer<KoDbBlockTableRecord> record(block, KoDb::kForRead);
            // Want of memory is kept apart from the other failures, which all become
            // eInvalidContext. Callers treat the first as a reason to stop and the others as a
            // block without crossings.
            if (record.status() != Tarn::eOk)
                return record.status() == Tarn::eOutOfMemory ? Tarn::eOutOfMemory : Tarn::eInvalidContext;
            KoDbBlockTableRecordIterator* iterator = nullptr;
            const Tarn::ErrorStatus walked = record->newIterator(iterator);
            // The iterator is taken into ownership before the status is looked at, so that it is
            // freed on each way out, the failed ones included.
            const std::unique_ptr<KoDbBlockTableRecordIterator> walk(iterator);
            if (walked != Tarn::eOk || !walk)
                return walked == Tarn::eOutOfMemory ? Tarn::eOutOfMemory : Tarn::eInvalidContext;
            for (; !walk->done(); walk->step()) {
                KoDbObjectId id;
                if (walk->getEntityId(id) != Tarn::eOk)
                    continue;
                KoDbObjectPointer<KoDbEntity> entity(id, KoDb::kForRead);
                Tarn::ErrorStatus status = entity.status();
                // For a nested reference the product transform * blockTransform() takes a point
                // out of the nested block first and then through the outer references. The top
                // block is walked at depth 0 and no call goes deeper than 64, so blocks that hold
                // each other still come to an end.
                if (status != Tarn::eOk) {
                    // An entity that cannot be opened is passed over, unless for want of memory.
                } else if (auto* nested = KoDbBlockReference::cast(entity.object())) {
                    // A nested reference is followed as far as a block can hold blocks without end.
                    if (depth < 64)
                        status = crossings(nested->blockTableRecord(), transform * nested->blockTransform(), other,
                                           type, plane, points, otherMarker, depth + 1);
                } else if (std::unique_ptr<KoDbEntity> copy{KoDbEntity::cast(entity->clone())}) {
                    // The entity is open for reading and belongs to the block, so a clone is moved
                    // into place and met instead. The clone lives just as long as this branch.
                    if (copy->transformBy(transform) == Tarn::eOk)
                        status = plane ? copy->intersectWith(other, type, *plane, points, 0, otherMarker)
                                       : copy->intersectWith(other, type, points, 0, otherMarker);
                }
                // Any other failure, a nested block that did not open among them, drops out here
                // and the walk goes on with the next entity.
                if (status == Tarn::eOutOfMemory)
                    return status;
            }
            return Tarn::eOk;
        }
    };
    kodb::ListRollback rollback(points);
    return rollback.answer(Walk::crossings(data->blockReference->blockTableRecord(),
                                           data->blockReference->blockTransform(), other, type, plane, points,
                                           otherMarker, 0));
}

// Finds the two points where a line through the block's centre, along the multileader's X axis,
// crosses the block. The names left and right are not a promise of order: with two crossings they
// come as found, so users compare them along the X axis first.
Tarn::ErrorStatus KoDbImpMLeader::blockConnectionPoints(const KoDbImpMLeaderObjectContextData* data, KoGePoint3d& left,
                                                        KoGePoint3d& right) const
{
    if (!data)
        return Tarn::eNullPtr;
    if (!data->blockReference)
        return Tarn::eInvalidContext;
    KoGePoint3d centre = data->blockReference->position();
    // Type 0 starts from the middle of the extents, any other type from the insertion point.
    // Extents from (2, 0) to (6, 4) give the centre (4, 2). If the extents cannot be had, left and
    // right are not touched.
    if (data->blockConnectionType == 0) {
        KoDbExtents extents;
        if (const Tarn::ErrorStatus status = data->blockReference->getGeomExtents(extents); status != Tarn::eOk)
            return status;
        centre = extents.minPoint() + (extents.maxPoint() - extents.minPoint()) * 0.5;
    }
    const KoGeVector3d x = data->xAxis();
    // The line is just a carrier of direction. It is extended as the argument of the intersection,
    // so crossings count wherever they lie on it, on both sides of the centre and beyond its end.
    KoDbLine line(centre, centre + x);
    KoGePoint3dArray crossings;
    // Crossings that found no room would place the content on points it does not have; any other failure of the
    // intersections leaves the centre.
    if (intersectBlock(data, &line, KoDb::kExtendArg, &data->plane, crossings, 0) == Tarn::eOutOfMemory)
        return Tarn::eOutOfMemory;
    // With no crossing, as for an empty block, both points stay on the centre.
    left = right = centre;
    // A single crossing serves both sides, so left and right fall together and the content is hung
    // from that one point.
    if (crossings.length() == 1) {
        left = right = crossings[0];
    } else if (crossings.length() == 2) {
        left = crossings[0];
        right = crossings[1];
    } else if (crossings.length() > 2) {
        // With more crossings the outermost on each side is wanted, the nearest being kept for the
        // case of a side without any. Distances are not negative, so -1 marks a side on which
        // nothing has been found yet.
        double farPositive = -1.0, nearPositive = std::numeric_limits<double>::max();
        double farNegative = -1.0, nearNegative = std::numeric_limits<double>::max();
        KoGePoint3d fp, np, fn, nn;
        for (const KoGePoint3d& p : crossings) {
            const double distance = p.distanceTo(centre);
            // The vector runs from the point to the centre, so a product of zero or less means the
            // point lies at the centre or beyond it in the direction of the X axis.
            if ((centre - p).dotProduct(x) <= 0.0) {
                if (distance > farPositive) {
                    farPositive = distance;
                    fp = p;
                }
                if (distance < nearPositive) {
                    nearPositive = distance;
                    np = p;
                }
            } else {
                if (distance > farNegative) {
                    farNegative = distance;
                    fn = p;
                }
                if (distance < nearNegative) {
                    nearNegative = distance;
                    nn = p;
                }
            }
        }
        // If all crossings lie on one side, the farthest there is one point and the nearest the
        // other. Crossings at 2, 3 and 5 to the positive side give right 5 and left 2. As there
        // are crossings, at least one side is filled and each point chosen has been set.
        right = farPositive >= 0.0 ? fp : nn;
        left = farNegative >= 0.0 ? fn : np;
    }
    return Tarn::eOk;
}

namespace {

// The block position of a context data with a block reference, from its connection points found with that status:
// where their failure leaves it, the content base point.
KoGePoint3d blockPositionFrom(const KoDbImpMLeaderObjectContextData& data, Tarn::ErrorStatus found,
                              const KoGePoint3d& left, const KoGePoint3d& right)
{
    if (!data.blockReference || found != Tarn::eOk)
        return data.contentBasePoint;
    const KoGePoint3d at = data.blockReference->position();
    // The block is shifted so that its first point along the X axis comes to lie on the content
    // base point. With the reference at (10, 0), left (8, 0), right (12, 0), the X axis (1, 0) and
    // the base (0, 0), it goes to (2, 0). If the two points came in the other order, right is the
    // first one and is used instead.
    return (right - left).dotProduct(data.xAxis()) >= 0.0 ? at + (data.contentBasePoint - left)
                                                          : at + (data.contentBasePoint - right);
}

} // namespace

// Moves the block reference to suit the content base point, and nothing else: connection points
// and the kept block transform are for the caller to refresh. Without a reference there is nothing
// to place and the answer is eOk.
Tarn::ErrorStatus KoDbImpMLeader::placeBlock(KoDbImpMLeaderObjectContextData* data) const
{
    if (!data || !data->blockReference)
        return Tarn::eOk;
    KoGePoint3d left;
    KoGePoint3d right;
    // The points belong to the reference where it now stands, and the new position is worked out
    // as a shift from there. They have to be found anew before each move.
    const Tarn::ErrorStatus found = blockConnectionPoints(data, left, right);
    // On want of memory the reference stays where it was. Any other failure still places it, with
    // its insertion point on the content base point.
    if (found == Tarn::eOutOfMemory)
        return found;
    (void)data->blockReference->setPosition(blockPositionFrom(*data, found, left, right));
    return Tarn::eOk;
}

// Positions count from 1, which leaves 0 free to say that the definition is not in the block or
// the block does not open.
std::int32_t KoDbImpMLeader::attributeIndexOf(KoDbObjectId block, KoDbObjectId definition) const
{
    const std::vector<KoDbObjectId> ids = definitionsOf(block);
    for (std::size_t i = 0; i < ids.size(); ++i)
        if (ids[i] == definition)
            return static_cast<std::int32_t>(i + 1);
    return 0;
}

// The inverse of attributeIndexOf. An index of 0, a negative one or one past the last definition
// gives the null id.
KoDbObjectId KoDbImpMLeader::attributeAt(KoDbObjectId block, std::int32_t index) const
{
    const std::vector<KoDbObjectId> ids = definitionsOf(block);
    if (index < 1 || static_cast<std::size_t>(index) > ids.size())
        return KoDbObjectId::kNull;
    return ids[static_cast<std::size_t>(index - 1)];
}

// The pointer is borrowed from blockAttributes. It outlasts a growing list, since the records are
// held by pointer, but not the removal of its record in synchronizeRecords.
KoDbMLeaderBlockAttribute* KoDbImpMLeader::recordOf(KoDbObjectId definition) const
{
    for (const auto& record : blockAttributes)
        if (record->attributeDefinitionId == definition)
            return record.get();
    return nullptr;
}

// The records follow their definitions by id while the block stays: a definition that went takes its record's
// value with it rather than handing it to the next. Only a new block takes the records over in list order.
void KoDbImpMLeader::synchronizeRecords(bool blockReplaced)
{
    const std::vector<KoDbObjectId> ids = definitionsOf(blockContentId);
    // The record of a definition that left the block goes too: read back, it would be resolved by its old position
    // and hand its value to the definition that took that place.
    std::vector<std::int32_t> gone;
    std::vector<std::pair<std::int32_t, std::int32_t>> moved;
    // An empty list is also what a block that does not open gives, so the records are left alone
    // then instead of being thrown away with their values.
    if (!blockReplaced && !ids.empty())
        std::erase_if(blockAttributes, [&ids, &gone](const auto& record) {
            if (std::find(ids.begin(), ids.end(), record->attributeDefinitionId) != ids.end())
                return false;
            // The index is noted before the record goes, because the field kept under it has to be
            // removed from the multileader as well.
            gone.push_back(record->index);
            return true;
        });
    const KoDbImpMLeaderObjectContextData* data = current();
    for (std::size_t i = 0; i < ids.size(); ++i) {
        // Say the block held A, B and C and A was erased. A's index 1 is then in gone, B goes from
        // 2 to 1 and C from 3 to 2, and moved holds (2, 1) and (3, 2).
        const auto position = static_cast<std::int32_t>(i + 1);
        // After a change of block the record at the same place in the list is handed to the new
        // definition with its text and width. Definitions past the end of the list fall through
        // and get a record of their own.
        if (blockReplaced && i < blockAttributes.size()) {
            blockAttributes[i]->attributeDefinitionId = ids[i];
            continue;
        }
        if (!blockReplaced)
            if (KoDbMLeaderBlockAttribute* record = recordOf(ids[i])) {
                if (record->index != position)
                    moved.emplace_back(record->index, position);
                record->index = position;
                continue;
            }
        // A new record reads its first value from an attribute set up through the reference's
        // transform. Without a current context data or a reference none is made, and a later call
        // can still do it.
        if (!data || !data->blockReference)
            continue;
        KoDbObjectPointer<KoDbAttributeDefinition> definition(ids[i], KoDb::kForRead);
        if (definition.status() != Tarn::eOk)
            continue;
        KoDbAttribute attribute;
        (void)attribute.setAttributeFromBlock(definition.object(), data->blockReference->blockTransform());
        // Until the multileader has an object id its new records start with an empty text instead
        // of the definition's.
        if (mleader()->objectId().isNull())
            (void)attribute.setTextString(u"");
        auto record = std::make_unique<KoDbMLeaderBlockAttribute>();
        record->index = position;
        record->attributeDefinitionId = ids[i];
        record->text = attributeTextOf(attribute);
        if (attribute.isMTextAttribute())
            if (const KoDbMText* text = attribute.getMTextAttributeConst())
                record->width = text->width();
        blockAttributes.push_back(std::move(record));
    }
    // The fields are touched just when an index went or changed, since doing so needs the
    // multileader open for writing.
    if (!gone.empty() || !moved.empty())
        moveAttributeFields(gone, moved);
}

// The fields are kept under their record's index. All that move are taken off first, so that no move overwrites
// a field that has yet to move. A multileader that is told of the change while notifying is raised to write for it.
void KoDbImpMLeader::moveAttributeFields(const std::vector<std::int32_t>& gone,
                                         const std::vector<std::pair<std::int32_t, std::int32_t>>& moved)
{
    KoDbMLeader& self = *mleader();
    bool wasWritable = true;
    // The raise is undone at the end, but only if it was done here; wasWritable carries the
    // earlier state over to downgradeToNotify. If the multileader still cannot be written, the
    // fields stay as they are.
    const bool raised = !self.isWriteEnabled() && self.upgradeFromNotify(wasWritable) == Tarn::eOk;
    if (!self.isWriteEnabled())
        return;
    for (const std::int32_t index : gone)
        (void)self.removeField(attributeFieldKey(index).c_str());
    // If two definitions changed places, moved holds (2, 1) and (1, 2). Writing the field of 2
    // under 1 at once would wipe out the field of 1, so both copies wait here until their old keys
    // are cleared.
    std::vector<std::pair<std::int32_t, std::unique_ptr<KoDbField>>> taken;
    for (const auto& [from, to] : moved) {
        const std::u16string key = attributeFieldKey(from);
        KoDbField* field = nullptr;
        // A record need not have a field, and then there is nothing to move for it.
        if (self.getField(key.c_str(), field, KoDb::kForRead) != Tarn::eOk || !field)
            continue;
        auto copy = std::make_unique<KoDbField>();
        const bool copied = kodbCopyField(field, copy.get()) == Tarn::eOk;
        (void)field->close();
        (void)self.removeField(key.c_str());
        if (copied)
            taken.emplace_back(to, std::move(copy));
    }
    // The target key is cleared first, so that the copy does not meet a field already kept there.
    for (auto& [to, copy] : taken) {
        const std::u16string key = attributeFieldKey(to);
        (void)self.removeField(key.c_str());
        KoDbImpMLeader::copyFieldOnto(copy.get(), self, key.c_str());
    }
    if (raised)
        (void)self.downgradeToNotify(wasWritable);
}

// Draws the block and then its attribute values, into world if that is given and otherwise into
// viewport. The reference is not in the drawing itself, so its colour and layer are brought up to
// date at each call.
void KoDbImpMLeader::drawBlock(KoGiCommonDraw* draw, KoGiWorldDraw* world, KoGiViewportDraw* viewport,
                               KoDbImpMLeaderObjectContextData* data)
{
    // Content type 1 is the block content, the value setBlockContentId sets.
    if (contentType != 1 || !data || !data->blockReference || !draw)
        return;
    KoDbBlockReference& reference = *data->blockReference;
    const KoCmColor color = drawnColor(blockColor);
    (void)reference.setColor(color, true);
    (void)reference.setLayer(mleader()->layerId(), true);
    draw->subEntityTraits().setTrueColor(color.entityColor());
    draw->subEntityTraits().setSelectionMarker(kBlockMarker);
    // Graphics saved for a proxy must be readable without the classes, so the reference is taken
    // apart into its entities. The attribute values follow below in this case too.
    if (world && world->regenType() == kKoGiSaveWorldDrawForProxy)
        drawBlockExplicitly(*world, reference);
    else if (world)
        (void)reference.worldDraw(world);
    else if (viewport)
        reference.viewportDraw(viewport);
    // The marker moves on for each value that is drawn, not for each definition. With three
    // definitions, the second invisible, the first and third get 15005 and 15006.
    std::int64_t marker = kFirstAttributeMarker;
    for (const KoDbObjectId id : definitionsOf(blockContentId)) {
        KoDbObjectPointer<KoDbAttributeDefinition> definition(id, KoDb::kForRead);
        if (definition.status() != Tarn::eOk || definition->isInvisible() || definition->isConstant())
            continue;
        KoDbMLeaderBlockAttribute* record = recordOf(id);
        // A definition added to the block since the last synchronization has no record yet.
        // Synchronizing may make one, so it is looked up again, and a definition still without one
        // is passed over.
        if (!record) {
            synchronizeRecords(false);
            record = recordOf(id);
        }
        if (!record)
            continue;
        // An annotative definition lends its geometry as a plain one, its height kept, and is given back after.
        const KoDbAnnotativeObjectPE* annotation = KoDbAnnotativeObjectPE::of(definition.object());
        const bool annotative = annotation && annotation->annotative(definition.object());
        // The height is read before the switch and written back after it, so that making the
        // definition plain or annotative does not leave it with another size. Both calls do
        // nothing for a definition that is not annotative or cannot be raised to write.
        const auto setAnnotative = [&](bool on) {
            if (!annotative || definition->upgradeOpen() != Tarn::eOk)
                return;
            const double height = definition->height();
            (void)annotation->setAnnotative(definition.object(), on);
            (void)definition->setHeight(height);
            (void)definition->downgradeOpen();
        };
        setAnnotative(false);
        // This has to stay between the two switches, as the text takes its geometry from the
        // definition while it is plain.
        std::unique_ptr<KoDbMText> text = attributeText(*definition.object(), *record, reference, data);
        setAnnotative(true);
        if (text) {
            draw->subEntityTraits().setSelectionMarker(marker++);
            if (world)
                (void)text->worldDraw(world);
            else if (viewport)
                text->viewportDraw(viewport);
        }
    }
}

// The graphics kept for readers without the class: the block's entities one by one under the reference's
// transform, what is by block taking the reference's colour and line weight (the multileader's, then its layer's,
// where the reference leaves them open), what is by layer its layer's.
void KoDbImpMLeader::drawBlockExplicitly(KoGiWorldDraw& world, const KoDbBlockReference& reference) const
{
    KoDbObjectPointer<KoDbBlockTableRecord> block(reference.blockTableRecord(), KoDb::kForRead);
    if (block.status() != Tarn::eOk)
        return;
    KoDbBlockTableRecordIterator* walk = nullptr;
    if (block->newIterator(walk) != Tarn::eOk || !walk)
        return;
    const KoDbMLeader* self = mleader();
    // These stand for the layer of the multileader. If the layer does not open, the weight is 0
    // and the colour a default one.
    KoCmColor layerColor;
    KoDb::LineWeight layerWeight = static_cast<KoDb::LineWeight>(0);
    {
        KoDbObjectPointer<KoDbLayerTableRecord> layer(self->layerId(), KoDb::kForRead);
        if (layer.status() == Tarn::eOk) {
            layerColor = layer->color();
            layerWeight = layer->lineWeight();
        }
    }
    const auto open = [](const KoCmColor& color) { return !color.isByLayer() && !color.isByBlock(); };
    // The colour for entities by block is looked for in the reference, then the multileader, then
    // its layer, and ends at colour index 7. A reference by block on a multileader by layer takes
    // the layer's colour; if the multileader is by block too, it takes 7.
    KoCmColor byBlock = reference.color();
    if (!open(byBlock)) {
        byBlock = self->color();
        if (!open(byBlock)) {
            if (byBlock.isByLayer() && open(layerColor)) {
                byBlock = layerColor;
            } else {
                (void)byBlock.setColorIndex(7);
            }
        }
    }
    const auto weightOpen = [](KoDb::LineWeight weight) {
        return weight != KoDb::kLnWtByLayer && weight != KoDb::kLnWtByBlock;
    };
    // The weight follows the same steps, except that a multileader by block ends at weight 0.
    KoDb::LineWeight blockWeight = reference.lineWeight();
    if (!weightOpen(blockWeight)) {
        blockWeight = self->lineWeight();
        if (!weightOpen(blockWeight))
            blockWeight = blockWeight == KoDb::kLnWtByLayer ? layerWeight : static_cast<KoDb::LineWeight>(0);
    }
    // The transform pushed next is popped after the loop. A return put in between would leave it
    // on the stack and displace whatever is drawn afterwards.
    KoGiSubEntityTraits& traits = world.subEntityTraits();
    (void)world.geometry().pushModelTransform(reference.blockTransform());
    for (; !walk->done(); walk->step()) {
        KoDbEntity* entity = nullptr;
        if (walk->getEntity(entity, KoDb::kForRead) != Tarn::eOk)
            continue;
        const KoCmColor own = entity->color();
        // Both sets of properties are resolved to real values here, because the entities are
        // handed over singly and have no reference around them to inherit from.
        traits.setTrueColor((own.isByBlock() ? byBlock : own.isByLayer() ? layerColor : own).entityColor());
        const KoDb::LineWeight weight = entity->lineWeight();
        traits.setLineWeight(weight == KoDb::kLnWtByBlock   ? blockWeight
                             : weight == KoDb::kLnWtByLayer ? layerWeight
                                                            : weight);
        // Readers of the kept graphics know no lightweight polylines.
        std::unique_ptr<KoDb2dPolyline> simple;
        if (auto* polyline = KoDbPolyline::cast(entity)) {
            KoDb2dPolyline* made = nullptr;
            // The converted polyline is owned here and freed at the end of the turn, after it has
            // been drawn. If the conversion fails, the entity is drawn as it is.
            if (polyline->convertTo(made, false) == Tarn::eOk)
                simple.reset(made);
        }
        (void)world.geometry().draw(simple ? static_cast<KoDbEntity*>(simple.get()) : entity);
        (void)entity->close();
    }
    delete walk;
    (void)world.geometry().popModelTransform();
}

// An attribute value drawn as an MText laid out in the multileader's plane: a multi-line value keeps its layout
// with its attachment turned by the mirroring; a single-line one is placed anew from its single-line form, so
// that it reads the way the multileader's text does.
std::unique_ptr<KoDbMText> KoDbImpMLeader::attributeText(const KoDbAttributeDefinition& definition,
                                                         const KoDbMLeaderBlockAttribute& record,
                                                         const KoDbBlockReference& reference,
                                                         const KoDbImpMLeaderObjectContextData* data) const
{
    // Works on a temporary attribute placed through the reference, from which an MText is cloned
    // for the caller to own. Null means the value cannot be laid out, and drawBlock then draws
    // nothing for it and uses up no marker.
    KoDbAttribute attribute;
    if (attribute.setAttributeFromBlock(&definition, reference.blockTransform()) != Tarn::eOk)
        return nullptr;
    (void)attribute.setTextString(record.text ? record.text->c_str() : u"");
    const KoDbHostApplicationServices* host = kodbHostApplicationServices();
    KoDbDatabase* working = host ? host->workingDatabase() : nullptr;
    (void)attribute.adjustAlignment(working);
    // Asked before the conversion below, which turns a single-line attribute into a multi-line one
    // and would hide the difference.
    const bool multiline = attribute.isMTextAttribute();
    // This copy too must be taken before the conversion, as the alignment modes and points of the
    // single-line form are needed later on.
    std::unique_ptr<KoDbAttribute> single{KoDbAttribute::cast(attribute.clone())};
    if (!multiline && attribute.convertIntoMTextAttribute() != Tarn::eOk)
        return nullptr;
    const KoDbMText* held = attribute.getMTextAttributeConst();
    // The MText belongs to the local attribute and goes with it, hence the clone.
    std::unique_ptr<KoDbMText> text{held ? KoDbMText::cast(held->clone()) : nullptr};
    if (!text)
        return nullptr;
    KoDbField* field = nullptr;
    if (mleader()->getField(attributeFieldKey(record.index).c_str(), field, KoDb::kForRead) == Tarn::eOk && field) {
        auto* copy = new KoDbField;
        KoDbObjectId copyId;
        // On success the text has taken over the copied field. If the copying or the setting
        // fails, the copy is still owned here and is deleted.
        if (kodbCopyField(field, copy) != Tarn::eOk || text->setField(u"TEXT", copy, copyId) != Tarn::eOk)
            delete copy;
        (void)field->close();
    }
    const KoGeVector3d normal = data->normal();
    const double d = text->direction().dotProduct(data->xAxis());
    const bool sameNormal = text->normal().isCodirectionalTo(normal);
    const bool mirrorX = d < 0.0;
    // Opposite directions under the same normal mean a half turn, which mirrors both ways. Under
    // the opposite normal just one axis is reversed: X if the directions are opposed, Y if they
    // agree. Text along -X with the plane's normal gives both flags; text along +X with the
    // reverse normal gives mirrorY alone.
    const bool mirrorY = sameNormal ? d < 0.0 : d >= 0.0;
    if (multiline) {
        (void)text->setWidth(record.width);
        (void)text->setNormal(normal);
        // Attachments count along the rows from the top left, three to a row. Adding 2 takes the
        // left column to the right one and adding 6 the top row to the bottom one: mirrored both
        // ways, 1 becomes 3 and then 9.
        std::int32_t attachment = text->attachment();
        if (mirrorX && (attachment == 1 || attachment == 4 || attachment == 7))
            attachment += 2;
        if (mirrorY && attachment >= 1 && attachment <= 3)
            attachment += 6;
        (void)text->setAttachment(static_cast<KoDbMText::AttachmentPoint>(attachment));
    } else if (single) {
        (void)text->setWidth(0.0);
        (void)text->setAttachment(KoDbMText::kTopLeft);
        const KoDb::TextHorzMode horizontal = single->horizontalMode();
        const KoDb::TextVertMode vertical = single->verticalMode();
        KoGePoint3d at = data->plane.closestPointTo(single->alignmentPoint());
        // These modes keep their place in position() when the text sits on its baseline; the
        // others are placed by their alignment point. Either point is first brought onto the plane
        // of the multileader.
        const bool byPosition =
            horizontal == KoDb::kTextLeft || horizontal == KoDb::kTextAlign || horizontal == KoDb::kTextFit;
        if (byPosition && vertical == KoDb::kTextBase)
            at = data->plane.closestPointTo(single->position());
        if (horizontal == KoDb::kTextCenter || horizontal == KoDb::kTextMid)
            at += text->direction() * (text->actualWidth() * 0.5);
        else if (horizontal == KoDb::kTextRight)
            at += text->direction() * text->actualWidth();
        // How many text heights lie between the alignment point and the top of the text, where the
        // MText is attached. At a height of 2.5 a baseline text is raised by 2.5, a middle one by
        // 1.25 and a top one not at all. Mirrored in Y each is one height less: 0, -1.25 and -2.5.
        double factor = 1.0;
        if (vertical == KoDb::kTextVertMid || (vertical == KoDb::kTextBase && horizontal == KoDb::kTextMid))
            factor = 0.5;
        else if (vertical == KoDb::kTextTop)
            factor = 0.0;
        if (mirrorY)
            factor -= 1.0;
        if (std::fabs(factor) > 1e-10) {
            // Up is the text's direction turned a quarter about the text's own normal. This has to
            // come before setNormal below, which replaces that normal by the multileader's.
            KoGeVector3d up = text->direction();
            up.rotateBy(1.5707963267948966, text->normal());
            at += up.normal(KoGeContext::gTol) * (factor * text->textHeight());
        }
        (void)text->setLocation(at);
        (void)text->setNormal(normal);
    }
    // A fixed string stands in for the value, so that an empty value still has a length to
    // measure. Centred on its baseline, it has its start in position() and its middle in
    // alignmentPoint(), and the vector between them points the way the text reads.
    if (single) {
        // The single-line form tells which way the text reads once mirrored as the multileader shows it.
        (void)single->setTextString(u"forGetTextDirection");
        (void)single->mirrorInX(mirrorX);
        (void)single->mirrorInY(mirrorY);
        (void)single->setVerticalMode(KoDb::kTextBase);
        (void)single->setHorizontalMode(KoDb::kTextCenter);
        (void)single->adjustAlignment(working);
        const KoGeVector3d along = single->alignmentPoint() - single->position();
        // Without a usable vector the text keeps the direction it had.
        if (!along.isZeroLength(KoGeContext::gTol))
            (void)text->setDirection(along.normal());
    } else {
        (void)text->setRotation(reference.rotation());
        // Without the single-line copy the reference's rotation is used, reversed if it would make
        // the text run against the multileader's X axis.
        if (text->direction().dotProduct(data->xAxis()) < 0.0)
            (void)text->setDirection(-text->direction());
    }
    // Uses the direction settled just above, so it must come after it. Text that began at 10 and
    // ran 4 to the left covers 6 to 10; once it reads to the right it has to begin at 10 - 4 = 6
    // to cover the same stretch.
    if (!multiline && mirrorX)
        (void)text->setLocation(text->location() - text->direction() * text->actualWidth());
    // The MText is drawn by itself and not inside the reference, so a colour by block has to be
    // taken from the reference here.
    if (text->color().isByBlock())
        (void)text->setColor(reference.color(), true);
    return text;
}

// Gives the caller a reference of its own with real attributes in place of the records. The
// reference of the context data is cloned and not changed, though missing records may be added to
// the multileader on the way.
std::unique_ptr<KoDbBlockReference> KoDbImpMLeader::explodedBlock(const KoDbImpMLeaderObjectContextData* data)
{
    if (!data || !data->blockReference)
        return nullptr;
    std::unique_ptr<KoDbBlockReference> copy{KoDbBlockReference::cast(data->blockReference->clone())};
    if (!copy)
        return nullptr;
    (void)copy->setPropertiesFrom(mleader(), true);
    (void)copy->setColor(effectiveColor(blockColor), true);
    for (const KoDbObjectId id : definitionsOf(blockContentId)) {
        KoDbObjectPointer<KoDbAttributeDefinition> definition(id, KoDb::kForRead);
        // Unlike in drawBlock, invisible definitions get an attribute here, so their values are
        // not lost by exploding.
        if (definition.status() != Tarn::eOk || definition->isConstant())
            continue;
        auto attribute = std::make_unique<KoDbAttribute>();
        // A failure ends the attributes but not the explode: the copy is returned with those added
        // so far.
        if (attribute->setAttributeFromBlock(definition.object(), copy->blockTransform()) != Tarn::eOk)
            break;
        KoDbMLeaderBlockAttribute* record = recordOf(id);
        if (!record) {
            synchronizeRecords(false);
            record = recordOf(id);
        }
        // Where there is still no record, the attribute keeps the text it was given from the
        // definition.
        if (record) {
            (void)attribute->setTextString(record->text ? record->text->c_str() : u"");
            if (attribute->isMTextAttribute())
                if (KoDbMText* text = attribute->getMTextAttribute()) {
                    (void)text->setWidth(record->width);
                    (void)attribute->setMTextAttribute(text);
                }
        }
        (void)attribute->adjustAlignment(definition->database());
        // Once appended, the attribute belongs to the copy, so the pointer lets go of it. One that
        // was refused is freed at the end of the turn.
        if (copy->appendAttribute(attribute.get()) == Tarn::eOk)
            (void)attribute.release();
    }
    return copy;
}

// The public operations

KoDbObjectId KoDbMLeader::blockContentId() const
{
    assertReadEnabled();
    return mleaderImp()->blockContentId;
}

Tarn::ErrorStatus KoDbMLeader::setBlockContentId(KoDbObjectId block)
{
    assertWriteEnabled();
    KoDbImpMLeader& m = *mleaderImp();
    // A null id asks for the block of the style. The content then follows the style, so the
    // override marks further down are not set.
    const bool fromStyle = block.isNull();
    if (fromStyle) {
        KoDbObjectPointer<KoDbMLeaderStyle> style(m.mleaderStyle, KoDb::kForRead);
        if (style.status() != Tarn::eOk)
            return Tarn::eNullObjectId;
        block = style->blockId();
        if (block.isNull())
            return Tarn::eInvalidContext;
    }
    // The refusals all come before the first change, so a call that fails up to here leaves the
    // multileader as it was.
    if (!m.blockAcceptable(block))
        return Tarn::eInvalidObjectId;
    m.contentType = 1;
    // Kept for the end of the call, where it decides which block loses its reactor and whether the
    // records are handed over. The new id must be stored before the loop, since makeBlockReference
    // reads it.
    const KoDbObjectId previous = m.blockContentId;
    m.blockContentId = block;
    // A context data whose connection points ran short keeps its block reference, placed as far as it could be,
    // and the answer is eOutOfMemory once every context data and the block's reactors have been seen to.
    Tarn::ErrorStatus shortage = Tarn::eOk;
    const auto noteShortage = [&](Tarn::ErrorStatus status) {
        if (status == Tarn::eOutOfMemory)
            shortage = status;
    };
    for (KoDbImpMLeaderObjectContextData* data : m.everyScale()) {
        if (!data->blockReference) {
            data->blockReference = m.makeBlockReference(data, KoGePoint3d::kOrigin);
            // A scale for which no reference can be made is left without one, and the others still
            // get theirs.
            if (!data->blockReference)
                continue;
        } else {
            (void)data->blockReference->setBlockTableRecord(block);
        }
        data->mtext.reset();
        KoGePoint3d base;
        // Where a leader gives the base point, the block is placed to meet it and the connection
        // points follow from the placed block. The order cannot be turned round.
        if (m.basePointFromFirstLeader(data, base) == Tarn::eOk) {
            data->contentBasePoint = base;
            noteShortage(m.placeBlock(data));
            noteShortage(m.placeConnectionPoints(data));
        } else {
            KoGePoint3d left;
            KoGePoint3d right;
            // With no leader to go by, the base point is taken from the block as it stands. Want
            // of memory keeps the reference; any other failure drops it, so that this scale shows
            // no block.
            if (const Tarn::ErrorStatus found = m.blockConnectionPoints(data, left, right);
                found == Tarn::eOutOfMemory) {
                noteShortage(found);
            } else if (found != Tarn::eOk) {
                data->blockReference.reset();
                continue;
            } else {
                // The base point becomes the first of the two points along the X axis, the same
                // choice blockPositionFrom makes. The shift in placeBlock is then zero and the
                // block stays where it is.
                data->contentBasePoint = (right - left).dotProduct(data->xAxis()) >= 0.0 ? left : right;
                noteShortage(m.placeBlock(data));
            }
        }
        data->refreshBlockTransform();
        if (!fromStyle) {
            m.setOverridden(kBlockContentId);
            m.setOverridden(kContentType);
        }
    }
    // The block lists the multileader as a reactor, so that a change of the block reaches it. Joining or leaving
    // changes the block's reactor list alone: the other multileaders of the block are passed over (each would
    // place its block again at every join), every other reactor of the block hears it as a change.
    if (!objectId().isNull()) {
        KoDbObjectPointer<KoDbBlockTableRecord> added(block, KoDb::kForWrite);
        // Declared after the block's pointer and so destroyed before it. The explicit close at the
        // end of this branch lets the block close while the mark is still in place; the same holds
        // for the old block below.
        std::optional<kodb::ChangeOfReactorsAlone> addedAlone;
        if (added.status() == Tarn::eOk) {
            KoDbImpMLeader::aloneUnlessModified(*added.object(), addedAlone);
            added->addPersistentReactor(objectId());
        }
        // Setting the same block again must not remove the reactor that was just added.
        if (!previous.isNull() && previous != block) {
            KoDbObjectPointer<KoDbBlockTableRecord> old(previous, KoDb::kForWrite);
            std::optional<kodb::ChangeOfReactorsAlone> oldAlone;
            if (old.status() == Tarn::eOk) {
                KoDbImpMLeader::aloneUnlessModified(*old.object(), oldAlone);
                (void)old->removePersistentReactor(objectId());
            }
            (void)old.close();
        }
        (void)added.close();
    }
    // Comes last because new records are built through the references set up above. With an
    // unchanged block the records are matched by definition id, otherwise by place in the list.
    m.synchronizeRecords(previous != block);
    return shortage;
}

double KoDbMLeader::blockRotation() const
{
    assertReadEnabled();
    return mleaderImp()->blockRotation;
}

Tarn::ErrorStatus KoDbMLeader::setBlockRotation(double rotation)
{
    assertWriteEnabled();
    KoDbImpMLeader& m = *mleaderImp();
    m.blockRotation = rotation;
    m.setOverridden(kBlockRotation);
    // A context data whose placement ran short is turned all the same; the answer tells of it.
    Tarn::ErrorStatus result = Tarn::eOk;
    // The angle counts from the X axis of each scale's plane, so each reference gets its own sum.
    // It is turned before it is placed, as a turned block is crossed at other points.
    for (KoDbImpMLeaderObjectContextData* data : m.everyScale()) {
        if (!data->blockReference)
            continue;
        (void)data->blockReference->setRotation(m.planeRotation(data) + rotation);
        // When placing the block runs short, the connection points are not tried for this scale,
        // but the loop still goes on to the next.
        if (m.placeBlock(data) == Tarn::eOutOfMemory || m.placeConnectionPoints(data) == Tarn::eOutOfMemory)
            result = Tarn::eOutOfMemory;
        data->refreshBlockTransform();
    }
    return result;
}

KoDbMLeaderStyle::BlockConnectionType KoDbMLeader::blockConnectionType() const
{
    assertReadEnabled();
    // The type of the current scale goes before the multileader's own, which answers just when
    // there is no current context data.
    const KoDbImpMLeaderObjectContextData* data = mleaderImp()->current();
    return data ? data->blockConnectionType : mleaderImp()->blockConnectionType;
}

Tarn::ErrorStatus KoDbMLeader::setBlockConnectionType(KoDbMLeaderStyle::BlockConnectionType type)
{
    assertWriteEnabled();
    KoDbImpMLeader& m = *mleaderImp();
    m.blockConnectionType = type;
    m.setOverridden(kBlockConnectionType);
    // Unlike the rotation, the type is applied to the current scale alone; the other context data
    // keep theirs.
    KoDbImpMLeaderObjectContextData* data = m.current();
    if (!data)
        return Tarn::eOk;
    // Must be stored before the block is placed, since blockConnectionPoints reads it from the
    // context data.
    data->blockConnectionType = type;
    if (data->blockReference &&
        (m.placeBlock(data) == Tarn::eOutOfMemory || m.placeConnectionPoints(data) == Tarn::eOutOfMemory))
        return Tarn::eOutOfMemory;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbMLeader::setBlockPosition(const KoGePoint3d& position)
{
    assertWriteEnabled();
    KoDbImpMLeader& m = *mleaderImp();
    KoDbImpMLeaderObjectContextData* data = m.current();
    if (!data)
        return Tarn::eNullPtr;
    if (!data->blockReference || m.contentType != 1)
        return Tarn::eInvalidContext;
    // The point is brought onto the plane and the move is handed to moveData as a difference, with
    // the dogleg points moving along. In the XY plane, a block at (1, 1, 0) sent to (4, 5, 7) has
    // the target (4, 5, 0) and moves by (3, 4, 0).
    const KoGePoint3d target = data->plane.closestPointTo(position);
    (void)m.moveData(data, target - data->blockReference->position(), kMoveContentAndDoglegPoints, false);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbMLeader::getBlockPosition(KoGePoint3d& position) const
{
    assertReadEnabled();
    const KoDbImpMLeader& m = *mleaderImp();
    const KoDbImpMLeaderObjectContextData* data = m.current();
    if (!data)
        return Tarn::eNullPtr;
    // On either failure position is left as the caller passed it.
    if (m.contentType != 1 || !data->blockReference)
        return Tarn::eInvalidContext;
    position = data->blockReference->position();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbMLeader::getBlockAttributeValue(const KoDbObjectId& attDefId, char16_t*& value) const
{
    assertReadEnabled();
    if (attDefId.isNull())
        return Tarn::eInvalidInput;
    const KoDbImpMLeader& m = *mleaderImp();
    std::u16string text;
    // The record's own value comes first, without the block being opened. Just where there is none
    // does the text of the definition answer, provided the definition is in the current block.
    if (const KoDbMLeaderBlockAttribute* record = m.recordOf(attDefId)) {
        text = record->text ? *record->text : u"";
    } else {
        KoDbObjectPointer<KoDbBlockTableRecord> block(m.blockContentId, KoDb::kForRead);
        if (block.status() != Tarn::eOk)
            return block.status();
        if (m.attributeIndexOf(m.blockContentId, attDefId) == 0)
            return Tarn::eKeyNotFound;
        KoDbObjectPointer<KoDbAttributeDefinition> definition(attDefId, KoDb::kForRead);
        if (definition.status() != Tarn::eOk)
            return Tarn::eKeyNotFound;
        const char16_t* shown = definition->textStringConst();
        text = shown ? shown : u"";
    }
    // The string is allocated with new[] and belongs to the caller. On the failures above value is
    // not touched, so it should not be read unless the answer is eOk.
    value = new char16_t[text.size() + 1];
    std::copy(text.begin(), text.end(), value);
    value[text.size()] = u'\0';
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbMLeader::getBlockAttributeValue(const KoDbObjectId& attDefId, KoDbAttribute*& attribute) const
{
    assertReadEnabled();
    attribute = nullptr;
    if (attDefId.isNull())
        return Tarn::eInvalidInput;
    const KoDbImpMLeader& m = *mleaderImp();
    const KoDbImpMLeaderObjectContextData* data = m.current();
    if (!data)
        return Tarn::eInvalidContext;
    {
        // The inner scope closes the block again at once. It is opened here for its status alone,
        // which attributeIndexOf could not tell apart from a definition that is not in the block.
        KoDbObjectPointer<KoDbBlockTableRecord> block(m.blockContentId, KoDb::kForRead);
        if (block.status() != Tarn::eOk)
            return block.status();
    }
    if (m.attributeIndexOf(m.blockContentId, attDefId) == 0)
        return Tarn::eKeyNotFound;
    KoDbObjectPointer<KoDbAttributeDefinition> definition(attDefId, KoDb::kForRead);
    if (definition.status() != Tarn::eOk)
        return Tarn::eKeyNotFound;
    auto made = std::make_unique<KoDbAttribute>();
    // Without a reference the identity is used, so the attribute lies where its definition does in
    // the block.
    const KoGeMatrix3d transform = data->blockReference ? data->blockReference->blockTransform() : KoGeMatrix3d();
    (void)made->setAttributeFromBlock(definition.object(), transform);
    const KoDbMLeaderBlockAttribute* record = m.recordOf(attDefId);
    if (record) {
        (void)made->setTextString(record->text ? record->text->c_str() : u"");
        if (made->isMTextAttribute())
            if (KoDbMText* text = made->getMTextAttribute()) {
                (void)text->setWidth(record->width);
                (void)made->setMTextAttribute(text);
            }
    }
    (void)made->adjustAlignment(definition->database());
    // A field kept for the record is copied onto the attribute, so that the caller gets the field
    // and not just its last text. The copy is deleted if it was not taken over.
    if (record) {
        KoDbField* field = nullptr;
        if (getField(KoDbImpMLeader::attributeFieldKey(record->index).c_str(), field, KoDb::kForRead) == Tarn::eOk &&
            field) {
            auto* copy = new KoDbField;
            KoDbObjectId id;
            if (kodbCopyField(field, copy) != Tarn::eOk || made->setField(u"TEXT", copy, id) != Tarn::eOk)
                delete copy;
            (void)field->close();
        }
    }
    // The caller owns the attribute from here on. On every failure above the pointer stays null.
    attribute = made.release();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbMLeader::setBlockAttributeValue(const KoDbObjectId& attDefId, const char16_t* value)
{
    assertWriteEnabled();
    KoDbImpMLeader& m = *mleaderImp();
    if (KoDbMLeaderBlockAttribute* record = m.recordOf(attDefId)) {
        // A null value is stored as an empty text, which still counts as a value and hides the
        // definition's own text.
        record->text = std::u16string(value ? value : u"");
        return Tarn::eOk;
    }
    const std::int32_t index = m.attributeIndexOf(m.blockContentId, attDefId);
    // A definition that is not in the block is passed over with eOk, whereas the form that takes
    // an attribute answers eInvalidInput.
    if (index == 0)
        return Tarn::eOk;
    auto record = std::make_unique<KoDbMLeaderBlockAttribute>();
    record->index = index;
    record->attributeDefinitionId = attDefId;
    record->text = std::u16string(value ? value : u"");
    m.blockAttributes.push_back(std::move(record));
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbMLeader::setBlockAttributeValue(const KoDbObjectId& attDefId, const KoDbAttribute* attribute)
{
    assertWriteEnabled();
    if (attDefId.isNull() || !attribute)
        return Tarn::eInvalidInput;
    KoDbImpMLeader& m = *mleaderImp();
    KoDbMLeaderBlockAttribute* record = m.recordOf(attDefId);
    if (!record) {
        const std::int32_t index = m.attributeIndexOf(m.blockContentId, attDefId);
        if (index == 0)
            return Tarn::eInvalidInput;
        auto made = std::make_unique<KoDbMLeaderBlockAttribute>();
        made->index = index;
        made->attributeDefinitionId = attDefId;
        // The plain pointer stays good after the move into the list, since the record itself does
        // not change its address.
        record = made.get();
        m.blockAttributes.push_back(std::move(made));
    }
    record->text = attributeTextOf(*attribute);
    const KoDbMText* multiline = attribute->isMTextAttribute() ? attribute->getMTextAttributeConst() : nullptr;
    if (multiline)
        record->width = multiline->width();
    // The old field goes before the new one is looked for. If the attribute brings no field, the
    // new text must not be left under a field that belonged to the former value.
    const std::u16string key = KoDbImpMLeader::attributeFieldKey(record->index);
    (void)removeField(key.c_str());
    // The text has been stored and the old field removed by this point, even though the answer is
    // a failure.
    if (attribute->isMTextAttribute() && !multiline)
        return Tarn::eNullEntityPointer;
    // A multi-line attribute keeps its field on the MText, a single-line one on itself.
    const KoDbEntity& holder = multiline ? static_cast<const KoDbEntity&>(*multiline) : *attribute;
    KoDbField* field = nullptr;
    const Tarn::ErrorStatus found = holder.getField(u"TEXT", field, KoDb::kForRead);
    // Having no field is the ordinary case of a plain text and counts as success.
    if (found != Tarn::eOk)
        return Tarn::eOk;
    if (!field)
        return Tarn::eNullEntityPointer;
    KoDbImpMLeader::copyFieldOnto(field, *this, key.c_str());
    (void)field->close();
    return Tarn::eOk;
}

// Reached through the reactor that setBlockContentId puts on the block. Notices from any other
// object are ignored, as are all of them once the multileader is erased.
void KoDbMLeader::modified(const KoDbObject* object)
{
    KoDbImpMLeader& m = *mleaderImp();
    if (isErased() || !object || object->objectId() != m.blockContentId)
        return;
    // A changed block may be crossed at other points, so each scale is placed again on its base
    // point. The connection points are set anew only for a block that was placed.
    for (KoDbImpMLeaderObjectContextData* data : m.everyScale())
        if (data->blockReference && m.placeBlock(data) == Tarn::eOk)
            (void)m.placeConnectionPoints(data);
    // The block is the same one, so records follow their definitions by id. This may move fields
    // while the multileader is just being notified, which is why moveAttributeFields can raise it
    // to write.
    m.synchronizeRecords(false);
}
