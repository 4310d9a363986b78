// How attributes and definitions differ from text when drawn, moved, gripped, listed, audited and handed to the
// legacy interfaces.

#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/legacy/legacy_record.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/graphics/interface/traits.h>
#include <kodb/objects/scales/paper_orientation.h>
#include <kodb/text/entities/attachment_modes.h>

#include "database/core/database_imp.h"
#include "text/attributes/attribute_imp.h"
#include "text/attributes/messages.h"
#include "text/entities/mtext/mtext_imp.h"
#include "text/entities/text_fields.h"

// Each name is looked up once, on the first call, and kept in a static string, so the pointer
// handed out stays valid after the return.
const char16_t* KoDbImpAttribute::entityTypeName() const
{
    static const std::u16string attribute = kodb::messageText(kodb::msg::attributeTypeName);
    static const std::u16string definition = kodb::messageText(kodb::msg::attributeDefinitionTypeName);
    return isDefinition() ? definition.c_str() : attribute.c_str();
}

namespace {

KoDbDatabase* drawingOf(KoGiCommonDraw* draw)
{
    KoGiContext* context = draw ? draw->context() : nullptr;
    return context ? context->database() : nullptr;
}

// The place where the MText of an attribute draws: an attribute of a reference that stays oriented to the paper
// turns about the reference's insertion point by the reference's rotation.
KoGePoint3d drawnLocation(const KoDbImpAttribute& a, const KoGePoint3d& location)
{
    if (a.isDefinition())
        return location;
    const KoDbObjectId ownerId = a.text()->ownerId();
    if (ownerId.isNull())
        return location;
    // The open fails when the owner is not a block reference, and the text then draws where it is
    // stored.
    KoDbSmartObjectPointer<KoDbBlockReference> owner(ownerId, KoDb::kForRead);
    if (owner.status() != Tarn::eOk)
        return location;

    const KoDbPaperOrientationPE* orientation = KoDbPaperOrientationPE::of(owner.object());
    if (!orientation || !orientation->paperOrientation(owner.object()))
        return location;
    // The reference answers no rotation while it keeps to the paper; its block transform still holds the turn.
    KoGePoint3d origin;
    KoGeVector3d x, y, z;
    owner->blockTransform().getCoordSystem(origin, x, y, z);
    // The turn is the angle from z's perpendicular to the block's x axis, counted about z. With a
    // normal along +Z, an insertion point of (10, 0, 0) and a turn of 90 degrees, a location of
    // (12, 0, 0) is drawn at (10, 2, 0).
    const double turn = z.perpVector().angleTo(x, z);
    return KoGePoint3d(location).transformBy(KoGeMatrix3d::rotation(turn, owner->normal(), owner->position()));
}

// The MText of a multi-line object draws in its place.
bool drawMText(KoDbImpAttribute& a, KoGiWorldDraw* worldDraw, KoGiViewportDraw* viewportDraw)
{
    if (!a.mtext)
        return true;
    // The alignment comes before the location is read, so the location put back at the end is the
    // aligned one. In between, the MText stands at the drawn place only for the length of the draw
    // call; both moves hang on the same comparison.
    a.alignMText(true);
    const KoGePoint3d location = a.mtext->location();
    const KoGePoint3d drawn = drawnLocation(a, location);
    if (drawn != location)
        (void)a.mtext->setLocation(drawn);
    bool done = true;
    // Callers pass exactly one of the two draws. The viewport branch has no result of its own, so
    // done keeps its true.
    if (worldDraw) {
        done = a.mtext->worldDraw(worldDraw);
    } else {
        a.highlightChanged();
        a.mtext->viewportDraw(viewportDraw);
    }
    if (drawn != location)
        (void)a.mtext->setLocation(location);
    return done;
}

// A definition draws nested when the drawing says so or when it lies in a block drawn in a window.
bool isNested(const KoDbImpAttributeDefinition& d, KoGiViewportDraw* draw)
{
    if (KoGiContext* context = draw->context(); context && context->isNesting())
        return true;
    return !d.showsTag() && draw->viewport().windowId() != 0;
}

// A mirror with MIRRTEXT off keeps a multi-line value readable: the modes follow its attachment again.
void followMTextAfterMirror(KoDbImpAttribute& a, const KoGeMatrix3d& transform)
{
    // Only a negative determinant is a mirror: diag(-1, 1, 1) gives -1 and goes on, while a turn
    // (1) or a scaling by 2 (8) leaves here.
    if (!a.isMultiline() || !a.mtext || transform.det() >= 0.0)
        return;
    const KoDbDatabase* drawing = a.databaseOrWorking();
    // With MIRRTEXT on, the modes stay as the text's own transform left them; without a drawing
    // the code goes on as if it were off.
    if (drawing && drawing->mirrtext())
        return;
    KoDb::TextHorzMode horizontal = KoDb::kTextLeft;
    KoDb::TextVertMode vertical = KoDb::kTextBase;
    (void)kodbiMTextAttachmentPointToTextHVMode(a.mtext->attachment(), horizontal, vertical);
    // The horizontal mode is kept in the current context data, the vertical one in the object.
    // Both are stored before isLeftBaseline is asked, since its answer decides whether the
    // alignment point has to follow the MText along with the position.
    if (KoDbTextObjectContextData* data = a.currentData())
        (void)data->setHorizontalMode(horizontal);
    a.verticalMode = vertical;
    if (!a.isLeftBaseline())
        (void)a.text()->setAlignmentPoint(a.mtext->location());
    (void)a.text()->setPosition(a.mtext->location());
}

Tarn::ErrorStatus transformAttribute(KoDbText& self, KoDbImpAttribute& a, const KoGeMatrix3d& transform)
{
    // The qualified name avoids virtual dispatch: a plain self.transformBy would land in the
    // override that called this function and recurse without end. The text comes first, so a
    // failed transform leaves the MText untouched.
    const Tarn::ErrorStatus status = self.KoDbText::transformBy(transform);
    if (status != Tarn::eOk)
        return status;
    if (a.isMultiline() && a.mtext) {
        (void)a.mtext->transformBy(transform);
        // The mirror step reads the MText's attachment and location, so it needs the MText already
        // transformed.
        followMTextAfterMirror(a, transform);
    }
    return Tarn::eOk;
}

void listFlags(const KoDbImpAttribute& a)
{
    (void)aprintf(u"  %16s ", kodb::messageText(kodb::msg::listFlags));
    if ((a.flags & KoDbImpAttribute::kKnownFlags) == 0) {
        aprint(kodb::messageText(kodb::msg::listNoFlags));
        return;
    }
    // Flags print in the order of this table, so a constant and preset object shows both names,
    // constant first.
    const std::pair<KoDbImpAttribute::Flag, kodb::MessageId> names[] = {
        {KoDbImpAttribute::kInvisible, kodb::msg::listInvisible},
        {KoDbImpAttribute::kConstant, kodb::msg::listConstant},
        {KoDbImpAttribute::kVerifiable, kodb::msg::listVerify},
        {KoDbImpAttribute::kPreset, kodb::msg::listPreset},
    };
    for (const auto& [flag, message] : names)
        if (a.hasFlag(flag))
            aprint(kodb::messageText(message));
    aprint(u"\n");
}

void listAttribute(const KoDbText& self, const KoDbImpAttribute& a)
{
    // The entity's listing is used here in place of the text's, since the MText's lines stand for
    // the contents.
    if (a.isMultiline() && a.mtext) {
        self.KoDbEntity::list();
        kodb::listMTextLines(*a.mtext);
        // The MText's layout is made again before its next use, as after a change of its contents.
        a.mtext->mtextImp()->markChanged(kodb::text::TextLayoutCache::kContents);
    } else {
        self.KoDbText::list();
    }
    const char16_t* tag = a.tag ? a.tag->c_str() : u"";
    const std::u16string value = kodb::displayedText(a);
    if (a.isDefinition()) {
        const std::u16string* prompt = a.promptText();
        (void)aprintf(u"  %16s %s\n", kodb::messageText(kodb::msg::listDefaultValue), value.c_str());
        (void)aprintf(u"  %16s %s\n", kodb::messageText(kodb::msg::listPrompt), prompt ? prompt->c_str() : u"");
    } else {
        (void)aprintf(u"  %16s %s\n", kodb::messageText(kodb::msg::listValue), value.c_str());
    }
    (void)aprintf(u"  %16s %s\n", kodb::messageText(kodb::msg::listTag), tag);
    listFlags(a);
}

Tarn::ErrorStatus fillRecord(const KoDbText& self, const KoDbImpAttribute& a, erstruc& record)
{
    const Tarn::ErrorStatus status = self.KoDbText::fillLegacyRecord(record);
    if (status != Tarn::eOk)
        return status;
    // readRecord takes the slots back by the same numbers: string 1 is the tag, string 2 the
    // prompt, integer 1 the flags and integer 2 the field length. Change both together.
    record.setString(1, a.tag ? a.tag->c_str() : u"");
    if (const std::u16string* prompt = a.promptText())
        record.setString(2, prompt->c_str());
    *record.erInt(2) = static_cast<std::int16_t>(a.fieldLength);
    *record.erInt(1) = static_cast<std::int16_t>(a.flags);
    record.setKind(a.tcode());
    return Tarn::eOk;
}

Tarn::ErrorStatus readRecord(KoDbText& self, KoDbImpAttribute& a, const erstruc& record)
{
    const Tarn::ErrorStatus status = self.KoDbText::setFromLegacyRecord(record);
    if (status != Tarn::eOk)
        return status;
    // erString and erInt are called on a non-const record; nothing is written through the slots
    // here.
    auto& slots = const_cast<erstruc&>(record);
    a.storeTag(*slots.erString(1) ? *slots.erString(1) : u"");
    if (a.isDefinition())
        a.storePrompt(*slots.erString(2) ? *slots.erString(2) : u"");
    // The cast undoes the signed one in fillRecord: a length of 40000 goes out as -25536 and comes
    // back as 40000.
    a.fieldLength = static_cast<std::uint16_t>(*slots.erInt(2));
    a.flags = static_cast<std::uint8_t>(*slots.erInt(1) & KoDbImpAttribute::kKnownFlags);
    return Tarn::eOk;
}

// Whether the reference that owns the attribute keeps paper orientation.
bool ownerIsPaperOriented(const KoDbText& self)
{
    if (!self.database() || self.ownerId().isNull())
        return false;
    KoDbSmartObjectPointer<KoDbBlockReference> owner(self.ownerId(), KoDb::kForRead);
    if (owner.status() != Tarn::eOk)
        return false;
    const KoDbPaperOrientationPE* pe = KoDbPaperOrientationPE::of(owner.object());
    return pe && pe->paperOrientation(owner.object());
}

} // namespace

// The attribute

bool KoDbAttribute::subWorldDraw(KoGiWorldDraw* draw)
{
    KoDbImpAttribute& a = *attributeImp();
    if (!a.isShownBy(drawingOf(draw)))
        return true;
    // Set before either way of drawing, so that the marker holds for whatever geometry follows.
    draw->subEntityTraits().setSelectionMarker(a.selectionMarker);
    if (a.isMultiline())
        return drawMText(a, draw, nullptr);
    return KoDbText::subWorldDraw(draw);
}

void KoDbAttribute::subViewportDraw(KoGiViewportDraw* draw)
{
    KoDbImpAttribute& a = *attributeImp();
    if (!a.isShownBy(drawingOf(draw)))
        return;
    draw->subEntityTraits().setSelectionMarker(a.selectionMarker);
    if (a.isMultiline()) {
        (void)drawMText(a, nullptr, draw);
        return;
    }
    KoDbText::subViewportDraw(draw);
}

Tarn::ErrorStatus KoDbAttribute::transformBy(const KoGeMatrix3d& transform)
{
    return transformAttribute(*this, *attributeImp(), transform);
}

Tarn::ErrorStatus KoDbAttribute::getGripPoints(KoGePoint3dArray& points, KoArray<std::int32_t>& snapModes,
                                               KoArray<std::int32_t>& geometryIds) const
{
    const KoDbImpAttribute& a = *attributeImp();
    // eOk with the arrays untouched means no grips: so for an attribute on a reference that keeps
    // to the paper, and for a multi-line one whose position is locked or that has no MText.
    if (ownerIsPaperOriented(*this))
        return Tarn::eOk;
    if (a.isMultiline()) {
        if (a.lockPositionInBlock() || !a.mtext)
            return Tarn::eOk;
        return a.mtext->getGripPoints(points, snapModes, geometryIds);
    }
    return KoDbText::getGripPoints(points, snapModes, geometryIds);
}

// A single-line attribute moves as a whole by any of its grips.
Tarn::ErrorStatus KoDbAttribute::moveGripPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset)
{
    assertWriteEnabled();
    KoDbImpAttribute& a = *attributeImp();
    if (a.isMultiline()) {
        if (!a.mtext)
            return Tarn::eOk;
        const Tarn::ErrorStatus status = a.mtext->moveGripPointsAt(indices, offset);
        // A text at the left of its baseline stands at its position, which then takes the MText's location.
        if (status == Tarn::eOk && a.isLeftBaseline())
            (void)setPosition(a.mtext->location());
        else if (status == Tarn::eOk)
            (void)setAlignmentPoint(a.mtext->location());
        return status;
    }
    if (indices.isEmpty())
        return Tarn::eOk;
    // Only the first index counts, so indices 0 and 1 together move the text once, not twice.
    // Indices 2 and 3 are accepted only for a text with thickness.
    const std::int32_t first = indices[0];
    const bool moves = first == 0 || first == 1 || ((first == 2 || first == 3) && a.thickness() != 0.0);
    if (!moves)
        return Tarn::eOk;
    // The inverse turns the world offset into the text's plane: x and y move the points, z the
    // elevation. Where the plane matches the world axes, an offset of (3, 1, 2) shifts the points
    // by (3, 1) and the elevation by 2.
    const KoGeVector3d planar = a.planeToWorld().inverse() * offset;
    KoDbTextObjectContextData* data = a.currentData();
    if (!data)
        return Tarn::eOk;
    const KoGePoint2d at = data->positionInEcs();
    (void)data->setPositionInEcs(KoGePoint2d(at.x + planar.x, at.y + planar.y));
    a.elevation += planar.z;
    // Left baseline text stands at its position alone; in any other mode the alignment point has
    // to move by the same amount.
    if (a.horizontalMode() != KoDb::kTextLeft || a.verticalMode != KoDb::kTextBase) {
        const KoGePoint2d align = data->alignmentPointInEcs();
        (void)data->setAlignmentPointInEcs(KoGePoint2d(align.x + planar.x, align.y + planar.y));
    }
    return Tarn::eOk;
}

void KoDbAttribute::gripStatus(std::int32_t status)
{
    KoDbImpAttribute& a = *attributeImp();
    if (a.isMultiline()) {
        if (a.mtext)
            a.mtext->gripStatus(status);
        return;
    }
    KoDbText::gripStatus(status);
}

void KoDbAttribute::list() const
{
    listAttribute(*this, *attributeImp());
}

Tarn::ErrorStatus KoDbAttribute::fillLegacyRecord(erstruc& record) const
{
    return fillRecord(*this, *attributeImp(), record);
}

Tarn::ErrorStatus KoDbAttribute::setFromLegacyRecord(const erstruc& record)
{
    return readRecord(*this, *attributeImp(), record);
}

// The definition

bool KoDbAttributeDefinition::subWorldDraw(KoGiWorldDraw*)
{
    // Nothing is drawn here: what a definition shows depends on the viewport's context, so it is
    // left to subViewportDraw.
    return false;
}

void KoDbAttributeDefinition::subViewportDraw(KoGiViewportDraw* draw)
{
    KoDbImpAttributeDefinition& d = *definitionImp();
    if (!isNested(d, draw)) {
        // The tag shows in place of the value.
        std::u16string value = d.string;
        // The string is the object's stored value and is only borrowed for the draw, so it must be
        // put back before the return. A definition without a tag draws an empty text.
        d.string = d.tag ? *d.tag : std::u16string();
        KoDbText::subViewportDraw(draw);
        d.string = std::move(value);
        return;
    }
    const KoDbDatabase* drawing = drawingOf(draw);
    const std::int16_t mode = drawing ? drawing->attmode() : 1;
    // Of nested definitions only constant ones draw. Mode 0 hides them all, mode 1 hides the
    // invisible ones, and any other mode shows them all; a missing drawing counts as mode 1.
    if (!d.hasFlag(KoDbImpAttribute::kConstant) || mode == 0 || (mode == 1 && d.hasFlag(KoDbImpAttribute::kInvisible)))
        return;
    if (d.isMultiline()) {
        (void)drawMText(d, nullptr, draw);
        return;
    }
    KoDbText::subViewportDraw(draw);
}

Tarn::ErrorStatus KoDbAttributeDefinition::transformBy(const KoGeMatrix3d& transform)
{
    return transformAttribute(*this, *definitionImp(), transform);
}

void KoDbAttributeDefinition::list() const
{
    listAttribute(*this, *definitionImp());
}

Tarn::ErrorStatus KoDbAttributeDefinition::fillLegacyRecord(erstruc& record) const
{
    return fillRecord(*this, *definitionImp(), record);
}

Tarn::ErrorStatus KoDbAttributeDefinition::setFromLegacyRecord(const erstruc& record)
{
    return readRecord(*this, *definitionImp(), record);
}
