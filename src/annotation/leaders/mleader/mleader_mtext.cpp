// The MText content of a multileader: handing it in and out with its leading format codes, its style, height,
// alignment and attachment at every scale, the underline of attachment 8, the direction that follows a single
// leader, its drawing, and what the multileader does when it is closed.

#include <kodb/annotation/leaders/mleader.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/fields/objects/field.h>
#include <kodb/foundation/colors/entity_color.h>
#include <kodb/geometry/linear/context.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/graphics/interface/traits.h>
#include <kodb/objects/scales/object_context_pe.h>
#include <kodb/text/entities/mtext.h>

#include "annotation/leaders/mleader/mleader_imp.h"
#include "database/core/database_imp.h"
#include "database/objects/object_imp.h"
#include "database/objects/reactor_list.h"
#include "text/entities/mtext/mtext_fields.h"

#include <cmath>
#include <memory>
#include <string>
#include <string_view>

namespace {

// Text heights that differ by no more than this count as equal in setMText, so rounding alone does
// not turn the height into an override.
constexpr double kTiny = 1e-10;
constexpr std::int64_t kTextMarker = 15001;

// Ties a formatting code at the front of MText contents to a small number. In the packed flags the
// vertical number takes the high byte and the paragraph number the low byte, so 0x0102 stands for
// \A1; followed by \pxqc;. A zero byte means that no listed code of that kind was found.
struct FormatCode
{
    std::uint16_t value;
    std::u16string_view code;
};

// A code that is not listed, such as \A0;, is not taken off: takePrefix leaves it in the text and
// its byte stays zero.
constexpr FormatCode kVerticalCodes[] = {{1, u"\\A1;"}, {2, u"\\A2;"}};
constexpr FormatCode kParagraphCodes[] = {{1, u"\\pxql;"}, {2, u"\\pxqc;"}, {3, u"\\pxqr;"}, {4, u"\\pxqj;"}};

// The contents as the MText keeps them, read in place: the copy that contents() makes ends the process when it finds
// no memory.
std::u16string contentsOf(const KoDbMText& text)
{
    return kodb::contentsFromField(text);
}

// Takes the vertical and then the paragraph alignment code off the front: the flags they stood for, the rest.
std::uint16_t takePrefix(std::u16string_view& text)
{
    // At most one code of each kind is taken, and in this order only. From \A1;\pxqc;Note come
    // 0x0102 and Note, but from \pxqc;\A1;Note come 0x0002 and \A1;Note. The view moves along the
    // caller's string, which must outlive it.
    std::uint16_t flags = 0;
    for (const FormatCode& code : kVerticalCodes)
        if (text.substr(0, code.code.size()) == code.code) {
            flags = static_cast<std::uint16_t>(code.value << 8);
            text.remove_prefix(code.code.size());
            break;
        }
    for (const FormatCode& code : kParagraphCodes)
        if (text.substr(0, code.code.size()) == code.code) {
            flags = static_cast<std::uint16_t>(flags | code.value);
            text.remove_prefix(code.code.size());
            break;
        }
    return flags;
}

// The reverse of takePrefix, used when the text is handed out: 0x0102 gives \A1;\pxqc; again and 0
// gives an empty string. The vertical code has to come first, or takePrefix would not find both.
std::u16string prefixOf(std::uint16_t flags)
{
    std::u16string prefix;
    for (const FormatCode& code : kVerticalCodes)
        if (code.value == (flags >> 8))
            prefix += code.code;
    for (const FormatCode& code : kParagraphCodes)
        if (code.value == (flags & 0xFF))
            prefix += code.code;
    return prefix;
}

// Gives the vertical code alone, for the contents that setMText stores. The paragraph code lives
// on in the flags and acts through the alignment. The view points into a constant table, so it
// stays valid after the call.
std::u16string_view verticalCodeOf(std::uint16_t flags)
{
    for (const FormatCode& code : kVerticalCodes)
        if (code.value == (flags >> 8))
            return code.code;
    return {};
}

// Reads the attachment as a cell in a grid of three columns numbered row by row, and answers with
// the column: 6 ends the second row and gives 2. Numbers outside 1 to 9 give back the alignment
// passed in.
std::int32_t alignmentOfAttachment(std::int32_t attachment, std::int32_t otherwise)
{
    switch (attachment) {
    case 1:
    case 4:
    case 7: return 0;
    case 2:
    case 5:
    case 8: return 1;
    case 3:
    case 6:
    case 9: return 2;
    default: return otherwise;
    }
}

} // namespace

// Gives the target its own copy of the field; the source field stays with its owner. A null field
// leaves the target as it is. Nothing is returned, so a caller is not told when the copying fails.
void KoDbImpMLeader::copyFieldOnto(const KoDbField* field, KoDbObject& target, const char16_t* key)
{
    if (!field)
        return;
    auto* copy = new KoDbField;
    KoDbObjectId id;
    // Once setField succeeds the copy belongs to the target, so it is deleted here only when one
    // of the two steps failed. A copy that received an object id is an open database object and
    // has to be closed.
    if (kodbCopyField(field, copy) != Tarn::eOk || target.setField(key, copy, id) != Tarn::eOk)
        delete copy;
    else if (!copy->objectId().isNull())
        (void)copy->close();
}

// The rules shared by the content operations

KoCmColor KoDbImpMLeader::effectiveColor(const KoCmColor& color) const
{
    // ByLayer and ByBlock both give way to the multileader's own colour, which may itself be
    // ByLayer or ByBlock.
    if (color.isByLayer() || color.isByBlock())
        return mleader()->color();
    return color;
}

// When another scale than the current one is drawn, the colour is resolved to RGB through the
// multileader's layer and then attenuated. ByBlock goes through unchanged, since its colour is
// known only from the block reference that is being drawn.
KoCmColor KoDbImpMLeader::drawnColor(const KoCmColor& color) const
{
    const KoCmColor effective = effectiveColor(color);
    if (drawingCurrentScale || effective.isByBlock())
        return effective;
    KoCmColor faded;
    (void)faded.setColor(
        kocmAttenuateRGB(kocmResolveEffectiveColorToRGB(effective.entityColor(), mleader()->layerId())).color());
    return faded;
}

// Sets the attachment of one side in one scale's data (1 is the left, any other number the right),
// then brings the underline and the placement into line with it. Calling it again with an
// unchanged 8 is useful: setMText and setEnableFrameText do so to have the underline worked out
// afresh.
Tarn::ErrorStatus KoDbImpMLeader::attachmentUpdate(KoDbImpMLeaderObjectContextData* data, std::int32_t type,
                                                   std::int32_t direction)
{
    if (!data)
        return Tarn::eInvalidContext;
    const bool side1 = data->hasSide(1);
    const bool side2 = data->hasSide(2);
    // This has to be read before the new type is stored, because it decides whether a leading
    // underline code came from attachment 8 and may be removed.
    const bool wasUnderlined = data->textLeftAttachmentType == 8 || data->textRightAttachmentType == 8;
    if (direction == 1)
        data->textLeftAttachmentType = type;
    else
        data->textRightAttachmentType = type;
    // A side counts only if a leader stands on it: with 8 on the left but leaders on the right
    // alone, there is no underline. A text frame suppresses the underline altogether.
    const bool underline =
        ((side1 && data->textLeftAttachmentType == 8) || (side2 && data->textRightAttachmentType == 8)) &&
        !enableFrameText;
    // The types are kept even where there is no MText yet, so that text made later finds them.
    if (!data->mtext)
        return Tarn::eOk;
    std::u16string contents = contentsOf(*data->mtext);
    const std::u16string_view code = KoDbMText::underlineOn();
    // The old code comes off before a new one goes on, so repeated calls with 8 leave one code and
    // not a growing row. If neither side was 8 before, a leading underline is part of the user's
    // text and is left there.
    if (wasUnderlined && std::u16string_view(contents).substr(0, code.size()) == code)
        contents.erase(0, code.size());
    if (underline)
        contents.insert(0, code);
    (void)data->mtext->setContents(contents.c_str());
    KoGePoint3d base;
    // A single leader decides where the content belongs. With several leaders, or none, the
    // content base point stays and the text is placed from it again.
    if (data->leaders.size() == 1 && basePointFromFirstLeader(data, base) == Tarn::eOk)
        data->contentBasePoint = base;
    placeText(data);
    (void)placeConnectionPoints(data);
    return Tarn::eOk;
}

// The height is expected at the size of this scale, not as the style states it: setTextHeight
// passes 2.5 at scale 50 as 125. Changing the height also changes the extents of the text, which
// is why it is placed again.
void KoDbImpMLeader::textHeightUpdate(KoDbImpMLeaderObjectContextData* data, double height)
{
    data->textHeight = height;
    // The height stored above is not lost when there is no text: setMText gives it to the MText
    // that it creates.
    if (!data->mtext)
        return;
    (void)data->mtext->setTextHeight(height);
    KoGePoint3d base;
    if (basePointFromFirstLeader(data, base) != Tarn::eOk)
        return;
    data->contentBasePoint = base;
    placeText(data);
    (void)placeConnectionPoints(data);
}

// Works out the reading direction, which is the data's x axis or its reverse unless a single
// straight leader is to be followed. Following the leader can also turn its landing over, so this
// changes leader geometry as well as text.
void KoDbImpMLeader::textDirectionUpdate(KoDbImpMLeaderObjectContextData* data)
{
    mleader()->assertWriteEnabled();
    if (!data || !data->mtext || contentType != 2)
        return;
    KoGeVector3d direction = textDirectionNegative ? -data->xAxis() : data->xAxis();
    // The form is judged by the current scale's data where there are any, so that all scales come
    // to the same answer; the data passed in serve only as a substitute.
    const KoDbImpMLeaderObjectContextData* current = this->current();
    if (singleStraightForm(current ? current : data) && textAngleType != 1 && !data->leaders.empty()) {
        MLeaderLeader& leader = *data->leaders[0];
        if (!leader.lines.empty() && !leader.lines[0]->vertices.empty() && leader.pointSet) {
            // The end of the landing away from the leader line. The direction of the text is taken
            // from the last vertex of the line to this point.
            const KoGePoint3d landing = leader.point + leader.doglegDirection * leader.doglegLength;
            KoGeVector3d along = landing - leader.lines[0]->vertices.back();
            // Two coinciding points give no direction to normalize, so the text keeps the
            // direction it has.
            if (along.isZeroLength(KoGeContext::gTol))
                return;
            along = along.normal();
            if (along.dotProduct(leader.doglegDirection) < 0.0) {
                // The leader turns over so that the landing end stays where it is.
                leader.point = leader.point + leader.doglegDirection * (2.0 * leader.doglegLength);
                // The direction is reversed after the point has moved, since the move needs the
                // old one. With the point at x = 10, direction +x and length 2 the landing ends at
                // 12; the point goes to 14, the direction becomes -x, and the landing still ends
                // at 12.
                leader.doglegDirection = -leader.doglegDirection;
            }
            // Angle type 2 keeps the text from running against the x axis: a leader direction of
            // (-1, 0) is turned into (1, 0). For other types that reach this step the text follows
            // the leader as it is.
            if (textAngleType == 2 && along.dotProduct(data->xAxis()) < 0.0)
                along = -along;
            direction = along;
        }
    }
    if (data->mtext->direction().isEqualTo(direction))
        return;
    (void)data->mtext->setDirection(direction);
    KoGePoint3d base;
    if (basePointFromFirstLeader(data, base) == Tarn::eOk)
        data->contentBasePoint = base;
    placeText(data);
}

// Draws through the world draw if one is given, otherwise through the viewport draw. The MText in
// the data is used directly, so its colour is overwritten, and a field is hung on it for the time
// of the drawing and taken off again.
void KoDbImpMLeader::drawMText(KoGiCommonDraw* draw, KoGiWorldDraw* world, KoGiViewportDraw* viewport,
                               KoDbImpMLeaderObjectContextData* data)
{
    if (contentType != 2 || !data || !data->mtext || !draw)
        return;
    KoDbMText& text = *data->mtext;
    const KoCmColor color = drawnColor(textColor);
    (void)text.setColor(color, true);
    draw->subEntityTraits().setTrueColor(color.entityColor());
    draw->subEntityTraits().setSelectionMarker(kTextMarker);
    // Saved before the field is attached, as the contents to return to if the field shows nothing.
    const std::u16string kept = contentsOf(text);
    std::u16string value;
    bool fielded = false;
    KoDbField* field = nullptr;
    // The field belongs to the multileader, not to the text in the data. The text borrows a copy
    // so that it is drawn with the field's value.
    if (mleader()->getField(u"TEXT", field, KoDb::kForRead) == Tarn::eOk && field) {
        auto* copy = new KoDbField;
        KoDbObjectId id;
        if (kodbCopyField(field, copy) == Tarn::eOk && text.setField(u"TEXT", copy, id) == Tarn::eOk) {
            fielded = true;
            // The value is copied into a string at once, because the pointer comes from the field
            // copy that removeField takes off the text after the drawing.
            if (const char16_t* shown = copy->getValue())
                value = shown;
        } else {
            delete copy;
        }
        (void)field->close();
    }
    if (world)
        (void)text.worldDraw(world);
    else if (viewport)
        text.viewportDraw(viewport);
    // With the field gone the text has to hold plain contents again: the value that the field
    // showed, or the saved contents if that value was empty.
    if (fielded) {
        (void)text.removeField(u"TEXT");
        (void)text.setContents(value.empty() ? kept.c_str() : value.c_str());
    }
}

// Content as a whole

KoDbMLeaderStyle::ContentType KoDbMLeader::contentType() const
{
    assertReadEnabled();
    return mleaderImp()->contentType;
}

Tarn::ErrorStatus KoDbMLeader::setContentType(KoDbMLeaderStyle::ContentType type)
{
    assertWriteEnabled();
    // This changes the number and its override mark alone. Text or block already in the data stays
    // there, and no content of the new type is made.
    mleaderImp()->contentType = type;
    mleaderImp()->setOverridden(kContentType);
    return Tarn::eOk;
}

bool KoDbMLeader::hasContent() const
{
    assertReadEnabled();
    const KoDbImpMLeaderObjectContextData* data = mleaderImp()->current();
    // The current scale's data decide, not contentType, which can name a kind of content that has
    // not been created.
    return data && (data->mtext || data->blockReference);
}

// Copies a text into the data of every scale, creating the MText where there is none. Attachment,
// alignment and height are then matched on the current scale's data, and style and colour through
// their public setters. A null argument stands for the default text of the style and sets no
// override for the text or the content type.
Tarn::ErrorStatus KoDbMLeader::setMText(const KoDbMText* given)
{
    assertWriteEnabled();
    KoDbImpMLeader& m = *mleaderImp();
    KoDbImpMLeaderObjectContextData* first = m.current();
    if (!first)
        return Tarn::eNullPtr;
    // Owns the style's default text until the end of the method, since given points to it from
    // then on. Every early return frees it too.
    std::unique_ptr<KoDbMText> fromStyle;
    if (!given) {
        KoDbObjectPointer<KoDbMLeaderStyle> style(m.mleaderStyle, KoDb::kForRead);
        if (style.status() != Tarn::eOk)
            return Tarn::eNullObjectId;
        fromStyle.reset(style->defaultMText());
        if (!fromStyle)
            return Tarn::eInvalidContext;
        // The style states its height without the scale. A height of 2.5 at scale 10 becomes 25,
        // which can then be compared with the heights in the data.
        if (fromStyle->setTextHeight(fromStyle->textHeight() * first->scale) != Tarn::eOk)
            return Tarn::eInvalidContext;
        given = fromStyle.get();
    } else {
        // Text handed in by a caller is the multileader's own, so applying the style later must
        // not replace it or change the content type.
        m.setOverridden(kDefaultMText);
        m.setOverridden(kContentType);
    }
    m.contentType = 2;
    const std::u16string givenContents = contentsOf(*given);
    // A view into givenContents, so that string has to live as long as the loop over the scales
    // uses the view.
    std::u16string_view rest = givenContents;
    const std::uint16_t flags = takePrefix(rest);
    KoDbField* givenField = nullptr;
    if (given->getField(u"TEXT", givenField, KoDb::kForRead) != Tarn::eOk)
        givenField = nullptr;
    // The given field stays open for reading through the whole loop, as it is copied once for each
    // scale.
    for (KoDbImpMLeaderObjectContextData* data : m.everyScale()) {
        // New text starts from the drawing's defaults, which come first so that the values set
        // after them win. The scaling enlarges the default height; it remains in force only if the
        // data have no positive height of their own.
        if (!data->mtext) {
            auto text = std::make_unique<KoDbMText>();
            text->setDatabaseDefaults(database());
            (void)text->setNormal(data->normal());
            (void)text->setDirection(data->xAxis());
            (void)text->setTextStyle(m.textStyleId);
            (void)text->setColor(m.textColor, true);
            (void)text->setAttachment(
                static_cast<KoDbMText::AttachmentPoint>(mleaderAttachmentOfAlignment(data->textAlignmentType)));
            (void)text->transformBy(KoGeMatrix3d::scaling(data->scale, KoGePoint3d::kOrigin));
            if (data->textHeight > 0.0)
                (void)text->setTextHeight(data->textHeight);
            (void)text->setWidth(given->width());
            data->mtext = std::move(text);
        }
        KoDbMText& text = *data->mtext;
        (void)text.setFlowDirection(given->flowDirection());
        // Only the current scale takes up the direction of the given text.
        if (data == first && !given->direction().isEqualTo(text.direction()))
            (void)m.orientAfterNewText(data, given->direction());
        (void)text.setLineSpacingFactor(given->lineSpacingFactor());
        (void)text.setLineSpacingStyle(given->lineSpacingStyle());
        // The paragraph code goes into the flags and not into the stored contents. \A1;\pxqc;Note
        // is stored as \A1;Note with flags 0x0102, and mtext() puts the missing code back.
        m.textFormatFlags = flags;
        (void)text.setContents((std::u16string(verticalCodeOf(flags)) + std::u16string(rest)).c_str());
        // Background and column values whose getters report a status are copied only when the
        // getter succeeds, so a value that the given text cannot supply leaves the present one
        // standing.
        KoCmColor background;
        if (given->getBackgroundFillColor(background) == Tarn::eOk)
            (void)text.setBackgroundFillColor(background);
        double factor = 0.0;
        if (given->getBackgroundScaleFactor(factor) == Tarn::eOk)
            (void)text.setBackgroundScaleFactor(factor);
        KoCmTransparency transparency;
        if (given->getBackgroundTransparency(transparency) == Tarn::eOk)
            (void)text.setBackgroundTransparency(transparency);
        (void)text.setUseBackgroundColor(given->useBackgroundColorOn());
        (void)text.setBackgroundFill(given->backgroundFillOn());
        KoDbMText::ColumnType columnType = KoDbMText::kNoColumns;
        if (given->getColumnType(columnType) == Tarn::eOk)
            (void)text.setColumnType(columnType);
        bool flag = false;
        if (given->getColumnAutoHeight(flag) == Tarn::eOk)
            (void)text.setColumnAutoHeight(flag);
        double value = 0.0;
        if (given->getColumnWidth(value) == Tarn::eOk)
            (void)text.setColumnWidth(value);
        if (given->getColumnGutterWidth(value) == Tarn::eOk)
            (void)text.setColumnGutterWidth(value);
        if (given->getColumnFlowReversed(flag) == Tarn::eOk)
            (void)text.setColumnFlowReversed(flag);
        std::int32_t count = 0;
        // The count has to be set before the heights, which are addressed by column index from 0
        // to count - 1.
        if (given->getColumnCount(count) == Tarn::eOk) {
            (void)text.setColumnCount(count);
            for (std::int32_t i = 0; i < count; ++i)
                if (given->getColumnHeight(i, value) == Tarn::eOk)
                    (void)text.setColumnHeight(i, value);
        }
        (void)text.setUseWordBreak(given->useWordBreak());
        (void)text.setHeight(given->height());
        (void)text.setWidth(given->width());
        (void)removeField(u"TEXT");
        // The multileader holds one field for all scales. The old one was removed just before, so
        // after each round there is one copy, or none if the given text had no field.
        KoDbImpMLeader::copyFieldOnto(givenField, *this, u"TEXT");
        // The data hold text or a block as content, so the block has to go when text moves in.
        data->blockReference.reset();
        KoGePoint3d base;
        // Where a leader supplies the base point, the text goes to the leader and the location of
        // the given text is not used.
        if (m.basePointFromFirstLeader(data, base) == Tarn::eOk) {
            data->contentBasePoint = base;
            m.placeText(data);
            (void)m.placeConnectionPoints(data);
            m.textDirectionUpdate(data);
        } else {
            // Without a base point from a leader the calculation runs backwards from the wanted
            // text location. With the text at x = 100 and a gap of 2 along x, the base point lies
            // at 98, less the attachment offset.
            data->contentBasePoint = given->location() - data->xAxis() * data->landingGap -
                                     m.attachmentOffset(data, data->textLeftAttachmentType);
            m.placeText(data);
        }
    }
    if (givenField)
        (void)givenField->close();
    KoDbMText* text = first->mtext.get();
    if (!text)
        return Tarn::eOk;
    m.textAttachmentPoint = given->attachment();
    std::int32_t alignment = alignmentOfAttachment(given->attachment(), first->textAlignmentType);
    // An explicit paragraph code outranks the attachment: attachment 1 alone gives alignment 0,
    // but together with \pxqr; it gives 2. Code 4, justified, has no alignment of its own and
    // leaves the attachment's.
    switch (flags & 0xFF) {
    case 1: alignment = 0; break;
    case 2: alignment = 1; break;
    case 3: alignment = 2; break;
    default: break;
    }
    // The override marks are set only for a real difference, so text that agrees with the present
    // alignment goes on following the style.
    if (alignment != first->textAlignmentType) {
        (void)m.setDataAlignment(first, alignment);
        m.setOverridden(kTextAlignmentType);
        m.setOverridden(kTextAlignmentSwitch);
    }
    if (std::fabs(text->textHeight() - given->textHeight()) > kTiny) {
        // The given height already has the size of this scale and is passed on without a factor,
        // unlike in setTextHeight.
        m.textHeightUpdate(first, given->textHeight());
        m.setOverridden(kTextHeight);
    }
    if (text->textStyle() != given->textStyle())
        (void)setTextStyleId(given->textStyle());
    if (text->color() != given->color())
        (void)setTextColor(given->color());
    // The new contents replaced any underline that attachment 8 had put in front. The update runs
    // last to add it again; if both sides are 8, the second call first removes what the first one
    // added.
    if (first->textLeftAttachmentType == 8)
        (void)m.attachmentUpdate(first, 8, 1);
    if (first->textRightAttachmentType == 8)
        (void)m.attachmentUpdate(first, 8, 2);
    return Tarn::eOk;
}

// Returns a clone of the current scale's text, which the caller owns, or null if there is none.
// Changes to it do not reach the multileader until it is given to setMText.
KoDbMText* KoDbMLeader::mtext() const
{
    assertReadEnabled();
    const KoDbImpMLeader& m = *mleaderImp();
    const KoDbImpMLeaderObjectContextData* data = m.current();
    if (!data || !data->mtext)
        return nullptr;
    auto* copy = KoDbMText::cast(data->mtext->clone());
    if (!copy)
        return nullptr;
    std::u16string contents = contentsOf(*copy);
    // A stored vertical code is taken off first, because prefixOf writes both codes and it would
    // otherwise appear twice.
    if (m.textFormatFlags != 0) {
        std::u16string_view rest = contents;
        (void)takePrefix(rest);
        contents = prefixOf(m.textFormatFlags) + std::u16string(rest);
    }
    (void)copy->setContents(contents.c_str());
    (void)copy->setPropertiesFrom(this, true);
    (void)copy->setColor(m.effectiveColor(m.textColor), true);
    // The clone gets a field copy of its own, so the caller can change or delete it while the
    // multileader keeps its field.
    KoDbField* field = nullptr;
    if (getField(u"TEXT", field, KoDb::kForRead) == Tarn::eOk && field) {
        KoDbImpMLeader::copyFieldOnto(field, *copy, u"TEXT");
        (void)field->close();
    }
    return copy;
}

KoDbObjectId KoDbMLeader::textStyleId() const
{
    assertReadEnabled();
    return mleaderImp()->textStyleId;
}

Tarn::ErrorStatus KoDbMLeader::setTextStyleId(KoDbObjectId style)
{
    assertWriteEnabled();
    KoDbImpMLeader& m = *mleaderImp();
    m.textStyleId = style;
    m.setOverridden(kTextStyleId);
    // The text is placed again at every scale, since another style can change its extents.
    for (KoDbImpMLeaderObjectContextData* data : m.everyScale())
        if (data->mtext) {
            (void)data->mtext->setTextStyle(style);
            m.placeText(data);
        }
    return Tarn::eOk;
}

double KoDbMLeader::textHeight() const
{
    assertReadEnabled();
    const KoDbImpMLeaderObjectContextData* data = mleaderImp()->current();
    // The data hold the height multiplied by the scale, so 125 at scale 50 is reported as 2.5. A
    // missing context or a zero scale gives 0 instead of a division by zero.
    return data && data->scale != 0.0 ? data->textHeight / data->scale : 0.0;
}

Tarn::ErrorStatus KoDbMLeader::setTextHeight(double height)
{
    assertWriteEnabled();
    KoDbImpMLeader& m = *mleaderImp();
    for (KoDbImpMLeaderObjectContextData* data : m.everyScale())
        m.textHeightUpdate(data, height * data->scale);
    m.setOverridden(kTextHeight);
    return Tarn::eOk;
}

bool KoDbMLeader::enableFrameText() const
{
    assertReadEnabled();
    return mleaderImp()->enableFrameText;
}

Tarn::ErrorStatus KoDbMLeader::setEnableFrameText(bool enable)
{
    assertWriteEnabled();
    KoDbImpMLeader& m = *mleaderImp();
    // The flag has to be set before the loop, because attachmentUpdate reads it to decide whether
    // attachment 8 is underlined.
    m.enableFrameText = enable;
    m.setOverridden(kEnableFrameText);
    for (KoDbImpMLeaderObjectContextData* data : m.everyScale()) {
        if (data->textLeftAttachmentType == 8)
            (void)m.attachmentUpdate(data, 8, 1);
        if (data->textRightAttachmentType == 8)
            (void)m.attachmentUpdate(data, 8, 2);
    }
    return Tarn::eOk;
}

KoDbMLeaderStyle::TextAlignmentType KoDbMLeader::textAlignmentType() const
{
    assertReadEnabled();
    const KoDbImpMLeaderObjectContextData* data = mleaderImp()->current();
    return data ? data->textAlignmentType : mleaderImp()->textAlignmentType;
}

Tarn::ErrorStatus KoDbMLeader::setTextAlignmentType(KoDbMLeaderStyle::TextAlignmentType type)
{
    assertWriteEnabled();
    KoDbImpMLeader& m = *mleaderImp();
    m.textAlignmentType = type;
    m.setOverridden(kTextAlignmentType);
    (void)m.setDataAlignment(m.current(), type);
    return Tarn::eOk;
}

KoDbMLeaderStyle::TextAttachmentType
KoDbMLeader::textAttachmentType(KoDbMLeaderStyle::LeaderDirectionType direction) const
{
    assertReadEnabled();
    const KoDbImpMLeader& m = *mleaderImp();
    const KoDbImpMLeaderObjectContextData* data = m.current();
    // Direction 1 asks for the left side and any other number for the right. The multileader's own
    // value answers only when there are no current data.
    if (direction == 1)
        return data ? data->textLeftAttachmentType : m.textLeftAttachmentType;
    return data ? data->textRightAttachmentType : m.textRightAttachmentType;
}

Tarn::ErrorStatus KoDbMLeader::setTextAttachmentType(KoDbMLeaderStyle::TextAttachmentType type,
                                                     KoDbMLeaderStyle::LeaderDirectionType direction)
{
    assertWriteEnabled();
    KoDbImpMLeader& m = *mleaderImp();
    if (direction == 1) {
        m.setOverridden(kTextLeftAttachmentType);
        m.textLeftAttachmentType = type;
    } else {
        m.setOverridden(kTextRightAttachmentType);
        m.textRightAttachmentType = type;
    }
    (void)m.attachmentUpdate(m.current(), type, direction);
    return Tarn::eOk;
}

KoDbMLeaderStyle::TextAngleType KoDbMLeader::textAngleType() const
{
    assertReadEnabled();
    return mleaderImp()->textAngleType;
}

Tarn::ErrorStatus KoDbMLeader::setTextAngleType(KoDbMLeaderStyle::TextAngleType type)
{
    assertWriteEnabled();
    KoDbImpMLeader& m = *mleaderImp();
    // Stored before the loop, since textDirectionUpdate reads the new type from here for each
    // scale.
    m.textAngleType = type;
    m.setOverridden(kTextAngleType);
    for (KoDbImpMLeaderObjectContextData* data : m.everyScale())
        m.textDirectionUpdate(data);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbMLeader::setTextLocation(const KoGePoint3d& location)
{
    assertWriteEnabled();
    KoDbImpMLeader& m = *mleaderImp();
    if (m.contentType != 2)
        return Tarn::eInvalidContext;
    KoDbImpMLeaderObjectContextData* data = m.current();
    if (!data || !data->mtext)
        return Tarn::eNullPtr;
    // The point is first dropped onto the plane of the data. With text at (5, 5, 0) in the XY
    // plane, a request for (8, 9, 3) becomes (8, 9, 0) and a move by (3, 4, 0).
    const KoGePoint3d target = data->plane.closestPointTo(location);
    return m.moveData(data, target - data->mtext->location(), kMoveContentAndDoglegPoints, false);
}

Tarn::ErrorStatus KoDbMLeader::getTextLocation(KoGePoint3d& location) const
{
    assertReadEnabled();
    const KoDbImpMLeader& m = *mleaderImp();
    const KoDbImpMLeaderObjectContextData* data = m.current();
    if (!data || !data->mtext)
        return Tarn::eNullPtr;
    if (m.contentType != 2)
        return Tarn::eInvalidContext;
    location = data->mtext->location();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbMLeader::setToleranceLocation(const KoGePoint3d& location)
{
    assertWriteEnabled();
    KoDbImpMLeader& m = *mleaderImp();
    if (!hasContent() || m.contentType != 3)
        return Tarn::eInvalidContext;
    KoDbImpMLeaderObjectContextData* data = m.current();
    if (!data)
        return Tarn::eNullPtr;
    // Only the base point is set, after projection onto the plane; the leaders are not moved along
    // with it.
    data->contentBasePoint = data->plane.closestPointTo(location);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbMLeader::getToleranceLocation(KoGePoint3d& location) const
{
    assertReadEnabled();
    const KoDbImpMLeader& m = *mleaderImp();
    const KoDbImpMLeaderObjectContextData* data = m.current();
    if (!data)
        return Tarn::eNullPtr;
    if (!hasContent() || m.contentType != 3)
        return Tarn::eInvalidContext;
    location = data->contentBasePoint;
    return Tarn::eOk;
}

namespace {

// A style copied by the same clone whose ids are not yet translated, among whose reactors the multileader's source
// stands: their translation brings the multileader. A style whose source did not hold the source multileader (a
// damaged file) brings no copy of it, nor does a copy that took the place of this drawing's style of its name, which
// holds that style's reactors instead. The source is looked up in the style's list, which a copy of thousands of
// multileaders sharing a style asks once for each.
bool styleAwaitsTranslation(KoDbObjectId style, KoDbObjectId leader, KoDbObjectId source)
{
    KoDbObjectPointer<KoDbMLeaderStyle> open(style, KoDb::kForRead);
    // A style that cannot be opened, or whose ids are already translated, will bring nothing more,
    // so the caller has to make the link itself.
    if (open.status() != Tarn::eOk || !open->isKoDbObjectIdsInFlux())
        return false;
    const KoDbImpDatabase* database = KoDbImpDatabase::of(style.database());
    const KoDbIdMapping* map = database ? database->runningTranslation() : nullptr;
    if (map && !source.isNull() && source.database() != style.database()) {
        const KoDbReactorList* list = open->imp()->reactorList();
        if (!list || !list->contains(KoDbReactorList::persistentEntry(source)))
            return false;
        // The map is asked what the source became. Another copy of the same source does not count:
        // the answer has to be this very multileader.
        KoDbIdPair pair(source, KoDbObjectId::kNull, false, false, false);
        return map->compute(pair) && pair.value() == leader;
    }
    // Without a usable source the style's reactors are gone through one by one. Transient entries
    // have no id to look up, and a reactor of this drawing is no longer waiting for translation.
    if (const KoArray<void*>* list = open->reactors())
        for (void* entry : *list) {
            if (!KoDbReactorList::isPersistent(entry))
                continue;
            const KoDbObjectId reactor = KoDbReactorList::persistentId(entry);
            if (reactor.database() == style.database())
                continue;
            // Outside a translation pass nothing tells which copy a reactor becomes: any of another drawing may.
            if (!map)
                return true;
            KoDbIdPair pair(reactor, KoDbObjectId::kNull, false, false, false);
            if (map->compute(pair) && pair.value() == leader)
                return true;
        }
    return false;
}

// Tells a copy which multileader it was made from. A clone that moved the source itself has none, nor keeps one
// that an earlier clone left on it.
void rememberCloneSource(KoDbObject* clone, const KoDbMLeader& source)
{
    if (KoDbMLeader* copy = KoDbMLeader::cast(clone))
        copy->mleaderImp()->cloneSource = copy != &source ? source.objectId() : KoDbObjectId::kNull;
}

} // namespace

Tarn::ErrorStatus KoDbMLeader::deepClone(KoDbObject* owner, KoDbObject*& clone, KoDbIdMapping& idMap,
                                         bool isPrimary) const
{
    // The source is noted only after the base class has made the clone; subClose uses it later to
    // decide who links the style.
    const Tarn::ErrorStatus status = KoDbEntity::deepClone(owner, clone, idMap, isPrimary);
    if (status == Tarn::eOk)
        rememberCloneSource(clone, *this);
    return status;
}

Tarn::ErrorStatus KoDbMLeader::wblockClone(KoRxObject* owner, KoDbObject*& clone, KoDbIdMapping& idMap,
                                           bool isPrimary) const
{
    const Tarn::ErrorStatus status = KoDbEntity::wblockClone(owner, clone, idMap, isPrimary);
    if (status == Tarn::eOk)
        rememberCloneSource(clone, *this);
    return status;
}

Tarn::ErrorStatus KoDbMLeader::subClose()
{
    KoDbImpMLeader& m = *mleaderImp();
    // Context data are saved before the base class closes the object, and only if the graphics
    // changed and the object is not erased.
    if (isModifiedGraphics() && !isErased())
        if (const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(this))
            (void)pe->saveContextData(this);
    if (const Tarn::ErrorStatus base = KoDbEntity::subClose(); base != Tarn::eOk)
        return base;
    // A clone made for another drawing still names the source's style until its ids are translated: that style
    // must not keep it as a reactor, which would outlive the copy. The close that ends its translation, where it
    // names this drawing's style, joins that one, unless the style is a copy of this clone still to be translated,
    // whose translated reactors bring it.
    const bool translatedHere = m.joinStyleAfterTranslation;
    m.joinStyleAfterTranslation = false;
    // Both the mark and the source are used up by this close, so a later ordinary close does not
    // repeat the work.
    const KoDbObjectId source = translatedHere ? m.cloneSource : KoDbObjectId::kNull;
    if (translatedHere)
        m.cloneSource = KoDbObjectId::kNull;
    if (!m.mleaderStyle.isNull() && !objectId().isNull() && (isNewObject() || translatedHere) && !isErased() &&
        !isNotifyEnabled() && !m.styleReactorLinked && m.mleaderStyle.database() == objectId().database() &&
        !(translatedHere && styleAwaitsTranslation(m.mleaderStyle, objectId(), source))) {
        // The mark is set only when the link was made. If the style could not be opened for
        // writing it stays clear, so the multileader is not taken for linked.
        if (KoDbImpMLeader::linkToStyle(m.mleaderStyle, *this, true))
            m.styleReactorLinked = true;
    }
    if (isUndoing())
        m.regenQueued = false;
    if (isNewObject() && database())
        m.writeVersionMarker();
    return Tarn::eOk;
}
