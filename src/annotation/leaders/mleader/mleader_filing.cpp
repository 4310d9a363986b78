// How a multileader and its per-scale data are filed: the binary record in every layout the format has had, and
// the exchange record.

#include <kodb/annotation/leaders/mleader.h>
#include <kodb/annotation/leaders/mleader_context_data.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/resbuf/entity_name.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/colors/transparency.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/objects/scales/context_data_iterators.h>
#include <kodb/text/entities/mtext.h>

#include "annotation/leaders/mleader/mleader_imp.h"
#include "database/filers/exchange/shared_group_codes.h"
#include "objects/scales/context_data_filing.h"
#include "text/entities/mtext/mtext_fields.h"

#include <algorithm>
#include <memory>

namespace {

// The extended data under this name holds the layout marker that readLayout looks for.
constexpr const char16_t* kVersionApp = u"TARN_MLEADERVER";
// The lowest 27 bits, 0x7FFFFFF. Both readers mask the filed flags with it, so higher bits never
// reach overrideFlags.
constexpr std::uint32_t kAllOverrides = (1u << 27) - 1;

// The groups of the multileader's own fields.
enum Group : std::int16_t {
    // These numbers overlap with those of BodyGroup: 176 is the connection here and the alignment
    // in a body. Which enum applies depends on whether the reader is between the opening and
    // closing context groups.
    kGroupBlockScale = 10,
    kGroupDoglegLength = 41,
    kGroupArrowSize = 42,
    kGroupBlockRotation = 43,
    kGroupAttributeWidth = 44,
    kGroupScale = 45,
    kGroupOverrides = 90,
    kGroupLineColor = 91,
    kGroupTextColor = 92,
    kGroupBlockColor = 93,
    kGroupArrowLine = 94,
    // The right attachment travels as a 32-bit value, unlike the left one, so it is written with
    // writeInt32 and read from rlong.
    kGroupRightAttachment = 95,
    kGroupLineType = 170,
    kGroupLineWeight = 171,
    kGroupContentType = 172,
    kGroupLeftAttachment = 173,
    kGroupAngleType = 174,
    kGroupAlignment = 175,
    kGroupConnection = 176,
    kGroupAttributeIndex = 177,
    kGroupFormatFlags = 178,
    kGroupAttachmentPoint = 179,
    kGroupLanding = 290,
    kGroupDogleg = 291,
    kGroupFrame = 292,
    kGroupAnnotative = 293,
    kGroupDirectionNegative = 294,
    kGroupContextOpen = 300,
    // BodyGroup has no such number. ztxInBody therefore pushes it back and ends there, and the
    // loop of the multileader takes it.
    kGroupContextClose = 301,
    // This group ends an attribute record on reading, so it has to be written last of the four.
    kGroupAttributeText = 302,
    kGroupAttributeDefinition = 330,
    kGroupStyle = 340,
    kGroupLinetype = 341,
    kGroupArrow = 342,
    kGroupTextStyle = 343,
    kGroupBlock = 344,
    kGroupArrowBlock = 345,
};

// The groups of a context body.
enum BodyGroup : std::int16_t {
    // The groups that announce a text or a block (290 and 296) must come before the groups that
    // fill them, because ztxInBody drops values for an object it has not made yet.
    kBodyBasePoint = 10,
    kBodyTextNormal = 11,
    kBodyTextLocation = 12,
    kBodyTextDirection = 13,
    kBodyBlockNormal = 14,
    kBodyBlockPosition = 15,
    kBodyBlockScale = 16,
    kBodyScale = 40,
    kBodyTextHeight = 41,
    kBodyTextRotation = 42,
    kBodyTextWidth = 43,
    kBodyTextDefinedHeight = 44,
    kBodyLineSpacing = 45,
    kBodyBlockRotation = 46,
    // Written sixteen times, row by row; the position among them decides the matrix entry.
    kBodyBlockTransform = 47,
    kBodyTextColor = 90,
    kBodyBackgroundColor = 91,
    kBodyBackgroundTransparency = 92,
    kBodyBlockColor = 93,
    kBodyPlaneOrigin = 110,
    kBodyPlaneX = 111,
    kBodyPlaneY = 112,
    kBodyArrowSize = 140,
    kBodyBackgroundScale = 141,
    kBodyColumnWidth = 142,
    kBodyColumnGutter = 143,
    // Written once per column. No count goes with it, so the reader counts the heights.
    kBodyColumnHeight = 144,
    kBodyLandingGap = 145,
    kBodyLineSpacingStyle = 170,
    kBodyTextAttachment = 171,
    kBodyFlowDirection = 172,
    kBodyColumnType = 173,
    kBodyLeftAttachment = 174,
    kBodyRightAttachment = 175,
    kBodyAlignment = 176,
    kBodyConnection = 177,
    kBodyHasText = 290,
    kBodyUseBackgroundColor = 291,
    kBodyBackgroundFill = 292,
    kBodyColumnAutoHeight = 293,
    kBodyColumnFlowReversed = 294,
    kBodyWordBreak = 295,
    kBodyHasBlock = 296,
    kBodyPlaneReversed = 297,
    kBodyLeaderOpen = 302,
    kBodyLeaderClose = 303,
    kBodyTextContents = 304,
    kBodyTextStyle = 340,
    kBodyBlockRecord = 341,
};

KoGePoint3d pointOf(const resbuf& item)
{
    return KoGePoint3d(item.resval.rpoint[0], item.resval.rpoint[1], item.resval.rpoint[2]);
}

KoGeVector3d vectorOf(const resbuf& item)
{
    return KoGeVector3d(item.resval.rpoint[0], item.resval.rpoint[1], item.resval.rpoint[2]);
}

// The 32-bit number is the one that KoCmColor::color() gave when the record was written.
KoCmColor colorOf(const resbuf& item)
{
    KoCmColor color;
    (void)color.setColor(static_cast<std::uint32_t>(item.resval.rlong));
    return color;
}

// On false the callers keep the value they had, which after the reset in ztxInFields is a null id.
bool idOf(const resbuf& item, KoDbObjectId& id)
{
    return kodbGetObjectId(id, item.resval.rlname) == Tarn::eOk;
}

// A plane whose normal was turned round is filed with its axes and a flag.
bool planeReversed(const KoGePlane& plane)
{
    // The cross product of the axes gives the normal the plane would have by itself. With axes X
    // and Y that is (0,0,1), so a plane whose normal is (0,0,-1) counts as reversed.
    return !plane.axis1().crossProduct(plane.axis2()).normal().isCodirectionalTo(plane.normal());
}

// The counterpart of planeReversed: the plane is built from its axes alone and its normal turned
// afterwards if the flag says so.
KoGePlane planeOf(const KoGePoint3d& origin, const KoGeVector3d& xAxis, const KoGeVector3d& yAxis, bool reversed)
{
    KoGePlane plane;
    (void)plane.set(origin, xAxis, yAxis);
    if (reversed)
        plane.reverseNormal();
    return plane;
}

// The MText of a body, each value taken as its accessor answers it and zero where it answers none.
void writeBodyText(KoDbZsfFiler* filer, const KoDbMText& text, const MLeaderReadLayout&)
{
    (void)filer->writeString(kodb::contentsFromField(text).c_str());
    (void)filer->writeVector3d(text.normal());
    (void)filer->writeHardPointerId(text.textStyle());
    (void)filer->writePoint3d(text.location());
    (void)filer->writeVector3d(text.direction());
    (void)filer->writeDouble(text.rotation());
    (void)filer->writeDouble(text.width());
    (void)filer->writeDouble(text.height());
    (void)filer->writeDouble(text.lineSpacingFactor());
    (void)filer->writeInt16(static_cast<std::int16_t>(text.lineSpacingStyle()));
    (void)text.color().zsfOut(filer);
    (void)filer->writeInt16(static_cast<std::int16_t>(text.attachment()));
    (void)filer->writeInt16(static_cast<std::int16_t>(text.flowDirection()));
    // The getters from here on can fail. Their variable is filed all the same, because
    // readBodyText finds each field by its position and a field left out would shift all that
    // follow.
    KoCmColor background;
    (void)text.getBackgroundFillColor(background);
    (void)background.zsfOut(filer);
    double backgroundScale = 0.0;
    (void)text.getBackgroundScaleFactor(backgroundScale);
    (void)filer->writeDouble(backgroundScale);
    KoCmTransparency transparency;
    (void)text.getBackgroundTransparency(transparency);
    (void)filer->writeUInt32(transparency.serializeOut());
    (void)filer->writeBool(text.useBackgroundColorOn());
    (void)filer->writeBool(text.backgroundFillOn());
    KoDbMText::ColumnType columnType = KoDbMText::kNoColumns;
    (void)text.getColumnType(columnType);
    (void)filer->writeInt16(static_cast<std::int16_t>(columnType));
    bool autoHeight = false;
    (void)text.getColumnAutoHeight(autoHeight);
    (void)filer->writeBool(autoHeight);
    double width = 0.0;
    (void)text.getColumnWidth(width);
    (void)filer->writeDouble(width);
    double gutter = 0.0;
    (void)text.getColumnGutterWidth(gutter);
    (void)filer->writeDouble(gutter);
    bool reversed = false;
    (void)text.getColumnFlowReversed(reversed);
    (void)filer->writeBool(reversed);
    // A count that cannot be had, or is negative, becomes 0. Cast to unsigned, -1 would announce
    // 4294967295 heights.
    std::int32_t count = 0;
    if (text.getColumnCount(count) != Tarn::eOk || count < 0)
        count = 0;
    (void)filer->writeUInt32(static_cast<std::uint32_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        // A negative height is filed as 0, so the record holds no negative ones.
        double height = 0.0;
        (void)text.getColumnHeight(i, height);
        (void)filer->writeDouble(height < 0.0 ? 0.0 : height);
    }
    (void)filer->writeBool(text.useWordBreak());
}

// The body has no field names, so order and types must match readBody step by step. It is written
// in the newest layout alone; the layout tests are all on the reading side. The multileader and
// its context data share this function.
void writeBody(KoDbZsfFiler* filer, const KoDbImpMLeaderObjectContextData& data)
{
    (void)filer->writeUInt32(static_cast<std::uint32_t>(data.leaders.size()));
    for (const auto& leader : data.leaders)
        (void)leader->zsfOut(filer);
    (void)filer->writeDouble(data.scale);
    (void)filer->writePoint3d(data.contentBasePoint);
    (void)filer->writeDouble(data.textHeight);
    (void)filer->writeDouble(data.arrowSize);
    (void)filer->writeDouble(data.landingGap);
    (void)filer->writeInt16(static_cast<std::int16_t>(data.textLeftAttachmentType));
    (void)filer->writeInt16(static_cast<std::int16_t>(data.textRightAttachmentType));
    (void)filer->writeInt16(static_cast<std::int16_t>(data.textAlignmentType));
    (void)filer->writeInt16(static_cast<std::int16_t>(data.blockConnectionType));
    (void)filer->writeBool(data.mtext != nullptr);
    if (data.mtext)
        writeBodyText(filer, *data.mtext, MLeaderReadLayout{});
    // A reference that names no block is filed as no block at all, and reads back as a null
    // blockReference.
    const bool hasBlock = data.blockReference && !data.blockReference->blockTableRecord().isNull();
    (void)filer->writeBool(hasBlock);
    if (hasBlock) {
        const KoDbBlockReference& block = *data.blockReference;
        (void)filer->writeSoftPointerId(block.blockTableRecord());
        (void)filer->writeVector3d(block.normal());
        (void)filer->writePoint3d(block.position());
        (void)filer->writeScale3d(block.scaleFactors());
        (void)filer->writeDouble(block.rotation());
        (void)block.color().zsfOut(filer);
        // Sixteen doubles, a row at a time, in the order in which readBody fills the entries.
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                (void)filer->writeDouble(data.blockTransform(row, column));
    }
    (void)filer->writePoint3d(data.plane.pointOnPlane());
    (void)filer->writeVector3d(data.plane.axis1());
    (void)filer->writeVector3d(data.plane.axis2());
    (void)filer->writeBoolean(planeReversed(data.plane) ? 1 : 0);
}

// The fields stand in the order of writeBodyText, and older layouts simply lack some of them. The
// result of most single reads is dropped; the caller learns of a failure from the filer status
// returned at the end.
Tarn::ErrorStatus readBodyText(KoDbZsfFiler* filer, KoDbMText& text, const MLeaderReadLayout& layout)
{
    KoString contents;
    (void)filer->readString(contents);
    (void)text.setContents(contents.kwszPtr());
    KoGeVector3d normal;
    (void)filer->readVector3d(&normal);
    (void)text.setNormal(normal);
    KoDbHardPointerId style;
    (void)filer->readHardPointerId(&style);
    (void)text.setTextStyle(style);
    KoGePoint3d location;
    (void)filer->readPoint3d(&location);
    (void)text.setLocation(location);
    KoGeVector3d direction;
    (void)filer->readVector3d(&direction);
    (void)text.setDirection(direction);
    // The rotation has to be read to reach the next field but is not applied; the direction set
    // just before stands.
    double unused = 0.0;
    (void)filer->readDouble(&unused);
    // One variable serves a row of fields, so each value must go into the text before the next
    // read replaces it.
    double value = 0.0;
    (void)filer->readDouble(&value);
    (void)text.setWidth(value);
    (void)filer->readDouble(&value);
    (void)text.setHeight(value);
    (void)filer->readDouble(&value);
    (void)text.setLineSpacingFactor(value);
    std::int16_t small = 0;
    (void)filer->readInt16(&small);
    (void)text.setLineSpacingStyle(static_cast<KoDb::LineSpacingStyle>(small));
    KoCmColor color;
    (void)color.zsfIn(filer);
    (void)text.setColor(color, true);
    (void)filer->readInt16(&small);
    (void)text.setAttachment(static_cast<KoDbMText::AttachmentPoint>(small));
    (void)filer->readInt16(&small);
    (void)text.setFlowDirection(static_cast<KoDbMText::FlowDirection>(small));
    // The background colour, scale and transparency and all column fields came with r20. For r18
    // and r19 this is false. It is true for data without a marker as well, since readLayout sets
    // r20 for that.
    const bool later = layout.r20 || layout.r21 || layout.r22 || layout.r23 || layout.current;
    if (later) {
        KoCmColor background;
        (void)background.zsfIn(filer);
        (void)text.setBackgroundFillColor(background);
        (void)filer->readDouble(&value);
        (void)text.setBackgroundScaleFactor(value);
        // The transparency is filed as the plain 32-bit number that serializeOut gives.
        std::uint32_t alpha = 0;
        (void)filer->readUInt32(&alpha);
        KoCmTransparency transparency;
        transparency.serializeIn(alpha);
        (void)text.setBackgroundTransparency(transparency);
        bool use = false;
        (void)filer->readBool(&use);
        (void)text.setUseBackgroundColor(use);
    }
    // The fill flag exists in every layout and lies between two groups of fields that do not,
    // which is why the test on later appears twice.
    bool fill = false;
    (void)filer->readBool(&fill);
    (void)text.setBackgroundFill(fill);
    if (later) {
        (void)filer->readInt16(&small);
        (void)text.setColumnType(static_cast<KoDbMText::ColumnType>(small));
        bool flag = false;
        (void)filer->readBool(&flag);
        (void)text.setColumnAutoHeight(flag);
        (void)filer->readDouble(&value);
        (void)text.setColumnWidth(value);
        (void)filer->readDouble(&value);
        (void)text.setColumnGutterWidth(value);
        (void)filer->readBool(&flag);
        (void)text.setColumnFlowReversed(flag);
        std::uint32_t count = 0;
        if (filer->readUInt32(&count) != Tarn::eOk)
            return filer->filerStatus();
        // A count is believed only as far as the heights are there.
        for (std::uint32_t i = 0; i < count; ++i) {
            if (filer->readDouble(&value) != Tarn::eOk)
                return filer->filerStatus();
            // The columns are set up at the first height that was really read, at most 100 of
            // them, since a height needs its column. With a count of 250 there are 100 columns,
            // yet all 250 heights are read so that the next field is found. With a count of 0 the
            // column count is not touched.
            if (i == 0)
                (void)text.setColumnCount(static_cast<std::int32_t>(std::min<std::uint32_t>(count, 100)));
            (void)text.setColumnHeight(static_cast<std::int32_t>(i), value);
        }
        (void)filer->readBool(&flag);
        (void)text.setUseWordBreak(flag);
    }
    return filer->filerStatus();
}

// Layouts that filed no indexes: leaders are numbered in order, their lines across all leaders.
void numberRecords(KoDbImpMLeaderObjectContextData& data)
{
    // Two leaders with two lines and one line get the leader indexes 0 and 1 and the line indexes
    // 0, 1 and 2. The line counter is not reset per leader because arrowhead overrides and
    // selection markers are looked up by line index alone.
    std::int32_t next = 0;
    std::int32_t leaderIndex = 0;
    for (const auto& leader : data.leaders) {
        leader->leaderIndex = leaderIndex++;
        for (const auto& line : leader->lines)
            line->lineIndex = next++;
    }
}

// The index is narrowed to 16 bits, and a record without text is filed with an empty one.
void writeRecord(KoDbZsfFiler* filer, const KoDbMLeaderBlockAttribute& record)
{
    (void)filer->writeSoftPointerId(record.attributeDefinitionId);
    (void)filer->writeString(record.text ? record.text->c_str() : u"");
    (void)filer->writeInt16(static_cast<std::int16_t>(record.index));
    (void)filer->writeDouble(record.width);
}

// The definition and the text are in every layout, the index and the width only in later ones. A
// field that was not filed keeps the value a new record has.
Tarn::ErrorStatus readRecord(KoDbZsfFiler* filer, KoDbMLeaderBlockAttribute& record, const MLeaderReadLayout& layout)
{
    KoDbSoftPointerId id;
    (void)filer->readSoftPointerId(&id);
    record.attributeDefinitionId = id;
    KoString text;
    (void)filer->readString(text);
    // After reading, the text is always present, possibly empty; an absent text does not survive
    // filing as such.
    record.text = std::u16string(text.kwszPtr() ? text.kwszPtr() : u"");
    // r18 and r19 have neither field, r20 and data without a marker have the index alone, and r21
    // and later have both.
    const bool index = layout.noMarker || layout.r20 || layout.r21 || layout.currentRecords;
    const bool width = !layout.noMarker && (layout.r21 || layout.currentRecords);
    if (index) {
        std::int16_t value = 0;
        (void)filer->readInt16(&value);
        record.index = value;
    }
    if (width)
        (void)filer->readDouble(&record.width);
    return filer->filerStatus();
}

// The count goes first and is unsigned here, while writeRecords files a signed one. Each reader
// must use the matching type.
void writeArrowheads(KoDbZsfFiler* filer, const KoDbImpMLeader& m)
{
    (void)filer->writeUInt32(static_cast<std::uint32_t>(m.arrowheadOverrides.size()));
    for (const auto& [line, arrow] : m.arrowheadOverrides) {
        // The line's index goes through the 32-bit Boolean operation, which drawing files keep as one bit.
        (void)filer->writeBoolean(line);
        (void)filer->writeHardPointerId(arrow);
    }
}

Tarn::ErrorStatus readArrowheads(KoDbZsfFiler* filer, KoDbImpMLeader& m)
{
    std::uint32_t count = 0;
    // Reading stops at the first failed item, so a wrong count cannot run past the end of the
    // data. Overrides read up to then stay in the map.
    if (filer->readUInt32(&count) != Tarn::eOk)
        return filer->filerStatus();
    for (std::uint32_t i = 0; i < count; ++i) {
        std::int32_t line = 0;
        KoDbHardPointerId arrow;
        if (filer->readBoolean(&line) != Tarn::eOk || filer->readHardPointerId(&arrow) != Tarn::eOk)
            return filer->filerStatus();
        m.arrowheadOverrides.emplace(line, arrow);
    }
    return Tarn::eOk;
}

void writeRecords(KoDbZsfFiler* filer, const KoDbImpMLeader& m)
{
    (void)filer->writeInt32(static_cast<std::int32_t>(m.blockAttributes.size()));
    for (const auto& record : m.blockAttributes)
        writeRecord(filer, *record);
}

// Every record is read; keep(record) decides which of them stay.
template <class Keep>
Tarn::ErrorStatus readRecords(KoDbZsfFiler* filer, KoDbImpMLeader& m, const MLeaderReadLayout& layout, Keep keep)
{
    // A count of zero or less reads no record and is not an error.
    std::int32_t count = 0;
    if (filer->readInt32(&count) != Tarn::eOk)
        return filer->filerStatus();
    for (std::int32_t i = 0; i < count; ++i) {
        auto record = std::make_unique<KoDbMLeaderBlockAttribute>();
        if (readRecord(filer, *record, layout) != Tarn::eOk)
            return filer->filerStatus();
        // A record that is turned down has already been read to its end, so the next one is found
        // either way.
        if (keep(*record))
            m.blockAttributes.push_back(std::move(record));
    }
    return Tarn::eOk;
}

// The layout of the data read, from the version of the file alone.
MLeaderReadLayout versionLayout(KoDbZsfFiler* filer)
{
    // At most one of the r flags is set, and only for version 2010 with that maintenance number.
    // All other code asks these flags instead of comparing versions itself.
    MLeaderReadLayout layout;
    // The newest version is the starting value, so these variables never hold garbage when they
    // are compared.
    KoDb::KoDbZsfVersion version = KoDb::kZsfCurrent;
    KoDb::MaintenanceReleaseVersion maintenance = KoDb::kMReleaseCurrent;
    (void)filer->zsfVersion(version, maintenance);
    const std::int32_t m = static_cast<std::int32_t>(maintenance);
    const bool of2010 = version == KoDb::kZsf2010;
    layout.r18 = of2010 && m == 18;
    layout.r19 = of2010 && m == 19;
    layout.r20 = of2010 && m == 20;
    layout.r21 = of2010 && m == 21;
    layout.r22 = of2010 && m == 22;
    layout.r23 = of2010 && m == 23;
    // Anything outside 2010 with maintenance 16 to 23 counts as current. Numbers 16 and 17 are
    // neither current nor marked by a flag of their own, so they get only the fields common to all
    // layouts.
    layout.current = !(of2010 && m >= 16 && m <= 23);
    // Attribute records reached their present form earlier than the rest: for maintenance 22 this
    // is true although current is false.
    layout.currentRecords = !(of2010 && m >= 16 && m <= 21);
    return layout;
}

Tarn::ErrorStatus readBody(KoDbImpMLeaderObjectContextData& data, KoDbZsfFiler* filer, const MLeaderReadLayout& layout)
{
    // The body replaces what was there. Without this, leaders read again over an existing object
    // would pile up.
    data.clear();
    std::uint32_t count = 0;
    if (filer->readUInt32(&count) != Tarn::eOk)
        return filer->filerStatus();
    for (std::uint32_t i = 0; i < count; ++i) {
        auto leader = std::make_unique<MLeaderLeader>();
        // If the leader fails while the filer itself reports no error, the failure still has to
        // reach the caller, hence the separate status.
        if (leader->zsfIn(filer, layout.noMarker) != Tarn::eOk)
            return filer->filerStatus() != Tarn::eOk ? filer->filerStatus() : Tarn::eZsfObjectImproperlyRead;
        data.leaders.push_back(std::move(leader));
    }
    (void)filer->readDouble(&data.scale);
    (void)filer->readPoint3d(&data.contentBasePoint);
    (void)filer->readDouble(&data.textHeight);
    (void)filer->readDouble(&data.arrowSize);
    // r19, r20 and data without a marker have the landing gap among the multileader's own fields
    // instead, where zsfInFields picks it up.
    if (layout.r21 || layout.r22 || layout.r23 || layout.current)
        (void)filer->readDouble(&data.landingGap);
    // Layouts that are not current have no such values per scale; zsfInFields then copies them
    // from the multileader's own fields once those are read.
    if (layout.current && !layout.old1) {
        std::int16_t value = 0;
        (void)filer->readInt16(&value);
        data.textLeftAttachmentType = value;
        (void)filer->readInt16(&value);
        data.textRightAttachmentType = value;
        (void)filer->readInt16(&value);
        data.textAlignmentType = value;
        (void)filer->readInt16(&value);
        data.blockConnectionType = value;
    }
    bool hasText = false;
    (void)filer->readBool(&hasText);
    if (hasText) {
        // The text is owned by the data and filled in place, so after a failed read a partly
        // filled one remains there.
        data.mtext = std::make_unique<KoDbMText>();
        if (const Tarn::ErrorStatus read = readBodyText(filer, *data.mtext, layout); read != Tarn::eOk)
            return read;
        // The height belongs to the body and is no part of the text's own fields. Zero or less
        // leaves the height the new text came with.
        if (data.textHeight > 0.0)
            (void)data.mtext->setTextHeight(data.textHeight);
    }
    bool hasBlock = false;
    (void)filer->readBool(&hasBlock);
    if (hasBlock) {
        // The reference serves as a holder for the block's values and belongs to the data. It is
        // made only when the flag was set, so null means no block content.
        data.blockReference = std::make_unique<KoDbBlockReference>();
        KoDbSoftPointerId record;
        (void)filer->readSoftPointerId(&record);
        (void)data.blockReference->setBlockTableRecord(record);
        KoGeVector3d normal;
        (void)filer->readVector3d(&normal);
        (void)data.blockReference->setNormal(normal);
        KoGePoint3d position;
        (void)filer->readPoint3d(&position);
        (void)data.blockReference->setPosition(position);
        KoGeScale3d factors;
        (void)filer->readScale3d(&factors);
        (void)data.blockReference->setScaleFactors(factors);
        double rotation = 0.0;
        (void)filer->readDouble(&rotation);
        (void)data.blockReference->setRotation(rotation);
        KoCmColor color;
        (void)color.zsfIn(filer);
        (void)data.blockReference->setColor(color);
        // The matrix is filled row by row, matching writeBody.
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                (void)filer->readDouble(&data.blockTransform.entry[row][column]);
    }
    KoGePoint3d origin;
    // Starting from the X and Y axes keeps the plane usable if the reads below bring nothing.
    KoGeVector3d xAxis = KoGeVector3d::kXAxis;
    KoGeVector3d yAxis = KoGeVector3d::kYAxis;
    (void)filer->readPoint3d(&origin);
    (void)filer->readVector3d(&xAxis);
    (void)filer->readVector3d(&yAxis);
    std::int32_t reversed = 0;
    (void)filer->readBoolean(&reversed);
    // The flag is needed because the axes alone always give the normal of their cross product.
    data.plane = planeOf(origin, xAxis, yAxis, reversed != 0);
    // This has to wait until all leaders and lines have been read.
    if (layout.r18 || layout.r19)
        numberRecords(data);
    return filer->filerStatus();
}

} // namespace

// The binary record

Tarn::ErrorStatus mleaderZsfInBody(KoDbImpMLeaderObjectContextData& data, KoDbZsfFiler* filer)
{
    // Context data goes by the version alone. The marker lies in the extended data of the
    // multileader and is consulted only by readLayout.
    return readBody(data, filer, versionLayout(filer));
}

// Starts from the layout the version suggests and corrects it by the marker where the version is
// not enough. It reads nothing from the filer but the version, so the position in the record does
// not move.
MLeaderReadLayout KoDbImpMLeader::readLayout(KoDbZsfFiler* filer) const
{
    MLeaderReadLayout layout = versionLayout(filer);
    KoDb::KoDbZsfVersion version = KoDb::kZsfCurrent;
    KoDb::MaintenanceReleaseVersion maintenance = KoDb::kMReleaseCurrent;
    (void)filer->zsfVersion(version, maintenance);
    // From maintenance 20 of version 2010 on, the version settles the layout. The marker is also
    // passed over when the data does not come from a file or the multileader has no database.
    const bool late2010 = version == KoDb::kZsf2010 && static_cast<std::int32_t>(maintenance) >= 20;
    const KoDbMLeader* self = mleader();
    if (!filer->isFileFiler() || !self->database() || late2010)
        return layout;
    resbufPointer marker(self->xData(kVersionApp));
    const resbuf* item = marker.get();
    // The chain also holds items of other types, so the first 16-bit integer in it is taken as the
    // marker's value.
    while (item && item->restype != kodb::ztx::kXDataInteger16)
        item = item->rbnext;
    // Three cases follow: no extended data at all means the layout without a marker, the value 1
    // means old1, and anything else keeps the layout of the version.
    if (!marker.get()) {
        // Data of the oldest layout read back from an older format: read as the release that had no marker.
        layout.noMarker = true;
        // Together with noMarker this means: text with background and columns, the landing gap
        // among the multileader's own fields, and attribute records with an index but no width.
        layout.r20 = true;
        layout.current = false;
        layout.currentRecords = false;
    } else if (item && item->resval.rint == 1) {
        // current stays set here. old1 takes away only the four attachment values of the body and
        // the scale at the end of the record.
        layout.old1 = true;
    }
    return layout;
}

// blockContentId must be set before this is called, since both lookups go through that block.
// Callers drop a record that gives eKeyNotFound.
Tarn::ErrorStatus KoDbImpMLeader::resolveRecord(KoDbMLeaderBlockAttribute& record) const
{
    // The oldest layouts file no index: their records are found by the definition they were read with.
    if (record.index == 0) {
        // An index of 0 means none was filed. A lookup that gives 0 again finds no such definition
        // in the block.
        record.index = attributeIndexOf(blockContentId, record.attributeDefinitionId);
        return record.index == 0 ? Tarn::eKeyNotFound : Tarn::eOk;
    }
    // A filed index wins over the filed definition: the id is replaced by whatever stands at that
    // index in the block now.
    record.attributeDefinitionId = attributeAt(blockContentId, record.index);
    return record.attributeDefinitionId.isNull() ? Tarn::eKeyNotFound : Tarn::eOk;
}

// The order is that of zsfInFields: entity, context data, body, then the multileader's own fields.
// Any field added here needs its counterpart there and, for older files, a test on the layout.
Tarn::ErrorStatus KoDbMLeader::zsfOutFields(KoDbZsfFiler* filer) const
{
    if (const Tarn::ErrorStatus status = kodb::zsfOutContextData(this, filer, KoDbEntity::zsfOutFields(filer));
        status != Tarn::eOk)
        return status;
    const KoDbImpMLeader& m = *mleaderImp();
    // The body filed with the multileader is that of the default scale, not of the one current at
    // the moment.
    const KoDbImpMLeaderObjectContextData* data = KoDbImpMLeaderObjectContextData::of(m.defaultData());
    if (!data)
        return Tarn::eNullPtr;
    writeBody(filer, *data);
    // A filer that translates ids gets the body, the five ids, the arrowheads and the records, and
    // none of the plain values such as sizes or flags.
    if (filer->translatesIds()) {
        // The order of these five must be kept, as zsfInFields assigns them by position.
        for (const KoDbObjectId& id :
             {m.mleaderStyle, m.leaderLineTypeId, m.arrowSymbolId, m.textStyleId, m.blockContentId})
            (void)filer->writeHardPointerId(id);
        writeArrowheads(filer, m);
        writeRecords(filer, m);
        return filer->filerStatus();
    }
    (void)filer->writeHardPointerId(m.mleaderStyle);
    (void)filer->writeUInt32(m.overrideFlags);
    (void)filer->writeInt16(static_cast<std::int16_t>(m.leaderLineType));
    (void)m.leaderLineColor.zsfOut(filer);
    (void)filer->writeHardPointerId(m.leaderLineTypeId);
    (void)filer->writeInt32(static_cast<std::int32_t>(m.leaderLineWeight));
    (void)filer->writeBool(m.enableLanding);
    (void)filer->writeBool(m.enableDogleg);
    (void)filer->writeDouble(m.doglegLength);
    (void)filer->writeHardPointerId(m.arrowSymbolId);
    (void)filer->writeDouble(m.arrowSize);
    (void)filer->writeInt16(static_cast<std::int16_t>(m.contentType));
    (void)filer->writeHardPointerId(m.textStyleId);
    (void)filer->writeInt16(static_cast<std::int16_t>(m.textLeftAttachmentType));
    (void)filer->writeInt16(static_cast<std::int16_t>(m.textRightAttachmentType));
    (void)filer->writeInt16(static_cast<std::int16_t>(m.textAngleType));
    (void)filer->writeInt16(static_cast<std::int16_t>(m.textAlignmentType));
    (void)m.textColor.zsfOut(filer);
    (void)filer->writeBool(m.enableFrameText);
    (void)filer->writeHardPointerId(m.blockContentId);
    (void)m.blockColor.zsfOut(filer);
    (void)filer->writeScale3d(m.blockScale);
    (void)filer->writeDouble(m.blockRotation);
    (void)filer->writeInt16(static_cast<std::int16_t>(m.blockConnectionType));
    (void)filer->writeBool(m.enableAnnotationScale);
    // Arrowheads and records are followed by four more fields, so their counts must be exact for
    // the reader to find those.
    writeArrowheads(filer, m);
    writeRecords(filer, m);
    (void)filer->writeBool(m.textDirectionNegative);
    (void)filer->writeInt16(static_cast<std::int16_t>(m.textFormatFlags));
    (void)filer->writeInt16(static_cast<std::int16_t>(m.textAttachmentPoint));
    (void)filer->writeDouble(m.scale);
    return filer->filerStatus();
}

// Reads over whatever the multileader held before. The body goes into the data of the default
// scale, and the values of older layouts are spread over both places at the end.
Tarn::ErrorStatus KoDbMLeader::zsfInFields(KoDbZsfFiler* filer)
{
    Tarn::ErrorStatus status =
        kodb::zsfInContextData(this, filer, kodb::ContextExtension::kOptional, KoDbEntity::zsfInFields(filer));
    if (status != Tarn::eOk)
        return status;
    KoDbImpMLeader& m = *mleaderImp();
    // Settled once, after the base class has read its part, and used for the body as well as for
    // the multileader's own fields.
    const MLeaderReadLayout layout = m.readLayout(filer);
    KoDbMLeaderObjectContextData* owner = m.defaultData();
    KoDbImpMLeaderObjectContextData* data = KoDbImpMLeaderObjectContextData::of(owner);
    if (!data)
        return Tarn::eNullPtr;
    if (status = readBody(*data, filer, layout); status != Tarn::eOk)
        return status;
    (void)owner->setModified(true);
    // Both containers are filled by appending, so they are emptied first. Layouts without
    // arrowheads then end with none.
    m.arrowheadOverrides.clear();
    m.blockAttributes.clear();
    // True from r21 on. It governs the arrowhead overrides, the format flags and the attachment
    // point together. Data without a marker has none of them.
    const bool laterFields = layout.r21 || layout.r22 || layout.r23 || layout.current;
    if (filer->translatesIds()) {
        KoDbHardPointerId ids[5];
        for (KoDbHardPointerId& id : ids)
            (void)filer->readHardPointerId(&id);
        // This has to be compared before the style is replaced. The flag is raised when the old
        // style lay in another database and the new one lies in the multileader's own, with no
        // link to the style made yet.
        if (!m.styleReactorLinked && !ids[0].isNull() && ids[0] != m.mleaderStyle &&
            m.mleaderStyle.database() != objectId().database() && ids[0].database() == objectId().database())
            m.joinStyleAfterTranslation = true;
        m.mleaderStyle = ids[0];
        m.leaderLineTypeId = ids[1];
        m.arrowSymbolId = ids[2];
        m.textStyleId = ids[3];
        m.blockContentId = ids[4];
        if (laterFields)
            if (status = readArrowheads(filer, m); status != Tarn::eOk)
                return status;
        // r19 has no records in this branch. The keep function takes a record with a definition as
        // it stands and looks up only one whose definition is null.
        if (!layout.r19)
            (void)readRecords(filer, m, layout, [&](KoDbMLeaderBlockAttribute& record) {
                return !record.attributeDefinitionId.isNull() || m.resolveRecord(record) == Tarn::eOk;
            });
        return filer->filerStatus();
    }
    KoDbHardPointerId id;
    (void)filer->readHardPointerId(&id);
    m.mleaderStyle = id;
    std::uint32_t flags = 0;
    (void)filer->readUInt32(&flags);
    // Bits beyond the known overrides are dropped, whatever the file holds.
    m.overrideFlags = flags & kAllOverrides;
    std::int16_t small = 0;
    (void)filer->readInt16(&small);
    m.leaderLineType = small;
    (void)m.leaderLineColor.zsfIn(filer);
    (void)filer->readHardPointerId(&id);
    m.leaderLineTypeId = id;
    std::int32_t weight = 0;
    (void)filer->readInt32(&weight);
    m.leaderLineWeight = static_cast<KoDb::LineWeight>(weight);
    (void)filer->readBool(&m.enableLanding);
    // In these layouts the gap was a value of the multileader. It goes straight into the data of
    // the default scale, which readBody has filled without it.
    if (layout.r19 || layout.r20 || layout.noMarker)
        (void)filer->readDouble(&data->landingGap);
    (void)filer->readBool(&m.enableDogleg);
    (void)filer->readDouble(&m.doglegLength);
    (void)filer->readHardPointerId(&id);
    m.arrowSymbolId = id;
    (void)filer->readDouble(&m.arrowSize);
    (void)filer->readInt16(&small);
    m.contentType = small;
    (void)filer->readHardPointerId(&id);
    m.textStyleId = id;
    (void)filer->readInt16(&small);
    m.textLeftAttachmentType = small;
    // Before r22 one attachment type served both sides, so the left value is taken for the right
    // as well.
    if (layout.r22 || layout.r23 || layout.current) {
        (void)filer->readInt16(&small);
        m.textRightAttachmentType = small;
    } else {
        m.textRightAttachmentType = m.textLeftAttachmentType;
    }
    (void)filer->readInt16(&small);
    m.textAngleType = small;
    (void)filer->readInt16(&small);
    m.textAlignmentType = small;
    (void)m.textColor.zsfIn(filer);
    (void)filer->readBool(&m.enableFrameText);
    (void)filer->readHardPointerId(&id);
    m.blockContentId = id;
    (void)m.blockColor.zsfIn(filer);
    (void)filer->readScale3d(&m.blockScale);
    (void)filer->readDouble(&m.blockRotation);
    (void)filer->readInt16(&small);
    m.blockConnectionType = small;
    (void)filer->readBool(&m.enableAnnotationScale);
    // The counts come next. Stopping here keeps loops from being driven by fields that were not
    // read properly.
    if (filer->filerStatus() != Tarn::eOk)
        return filer->filerStatus();
    if (laterFields)
        if (status = readArrowheads(filer, m); status != Tarn::eOk)
            return status;
    // resolveRecord needs blockContentId, which has been read above. Records that match nothing in
    // the block are dropped without an error.
    if (status = readRecords(filer, m, layout,
                             [&](KoDbMLeaderBlockAttribute& record) { return m.resolveRecord(record) == Tarn::eOk; });
        status != Tarn::eOk)
        return status;
    (void)filer->readBool(&m.textDirectionNegative);
    if (laterFields) {
        std::int16_t textFlags = 0;
        (void)filer->readInt16(&textFlags);
        // The flags are unsigned but filed as a signed 16-bit number. 40000 is filed as -25536 and
        // becomes 40000 again here.
        m.textFormatFlags = static_cast<std::uint16_t>(textFlags);
        (void)filer->readInt16(&small);
        m.textAttachmentPoint = small;
    }
    // For other layouts the scale keeps the value the multileader already had.
    if (layout.current && !layout.old1)
        (void)filer->readDouble(&m.scale);
    // The attachments did not exist per scale in these layouts, so the data of the default scale
    // takes over the multileader's. This must come after both sides have been read.
    if (!layout.current) {
        data->textLeftAttachmentType = m.textLeftAttachmentType;
        data->textRightAttachmentType = m.textRightAttachmentType;
        data->textAlignmentType = m.textAlignmentType;
        data->blockConnectionType = m.blockConnectionType;
    }
    m.regenQueued = false;
    // The marker is what readLayout looks for, so a multileader read from a file into a database
    // is given one at once.
    if (database() && filer->isFileFiler())
        m.writeVersionMarker();
    return filer->filerStatus();
}

// The context data files the same body for itself

Tarn::ErrorStatus KoDbMLeaderObjectContextData::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbAnnotScaleObjectContextData::zsfOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    // The base class's part must come first, as zsfInFields reads it before the body.
    writeBody(filer, *dataImp());
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbMLeaderObjectContextData::zsfInFields(KoDbZsfFiler* filer)
{
    const Tarn::ErrorStatus status = KoDbAnnotScaleObjectContextData::zsfInFields(filer);
    if (status != Tarn::eOk)
        return status;
    // A layout without a marker cannot be recognised here, since only the version is asked. The
    // data counts as modified afterwards even if the body could not be read.
    const Tarn::ErrorStatus read = mleaderZsfInBody(*dataImp(), filer);
    (void)setModified(true);
    // The error of the body comes first, as it can be one the filer itself does not report.
    return read != Tarn::eOk ? read : filer->filerStatus();
}

// The exchange record

namespace {

// Values are found by group here and not by position, with three exceptions: the flags for text
// and block precede their fields, and repeated groups keep their order. Unlike the binary body,
// the leaders come last.
void ztxOutBody(KoDbZtxFiler* filer, const KoDbImpMLeaderObjectContextData& data)
{
    (void)filer->writeDouble(kBodyScale, data.scale);
    (void)filer->writePoint3d(kBodyBasePoint, data.contentBasePoint);
    (void)filer->writeDouble(kBodyTextHeight, data.textHeight);
    (void)filer->writeDouble(kBodyArrowSize, data.arrowSize);
    (void)filer->writeDouble(kBodyLandingGap, data.landingGap);
    (void)filer->writeInt16(kBodyLeftAttachment, static_cast<std::int16_t>(data.textLeftAttachmentType));
    (void)filer->writeInt16(kBodyRightAttachment, static_cast<std::int16_t>(data.textRightAttachmentType));
    (void)filer->writeInt16(kBodyAlignment, static_cast<std::int16_t>(data.textAlignmentType));
    (void)filer->writeInt16(kBodyConnection, static_cast<std::int16_t>(data.blockConnectionType));
    (void)filer->writeBool(kBodyHasText, data.mtext != nullptr);
    if (const KoDbMText* text = data.mtext.get()) {
        (void)filer->writeString(kBodyTextContents, kodb::contentsFromField(*text).c_str());
        (void)filer->writeVector3d(kBodyTextNormal, text->normal());
        // A null style is left out, unless the filer asks for default values too.
        if (!text->textStyle().isNull() || filer->includesDefaultValues())
            (void)filer->writeObjectId(kBodyTextStyle, text->textStyle());
        (void)filer->writePoint3d(kBodyTextLocation, text->location());
        (void)filer->writeVector3d(kBodyTextDirection, text->direction());
        (void)filer->writeDouble(kBodyTextRotation, text->rotation());
        (void)filer->writeDouble(kBodyTextWidth, text->width());
        (void)filer->writeDouble(kBodyTextDefinedHeight, text->height());
        (void)filer->writeDouble(kBodyLineSpacing, text->lineSpacingFactor());
        (void)filer->writeInt16(kBodyLineSpacingStyle, static_cast<std::int16_t>(text->lineSpacingStyle()));
        (void)filer->writeInt32(kBodyTextColor, static_cast<std::int32_t>(text->color().color()));
        (void)filer->writeInt16(kBodyTextAttachment, static_cast<std::int16_t>(text->attachment()));
        (void)filer->writeInt16(kBodyFlowDirection, static_cast<std::int16_t>(text->flowDirection()));
        // As in the binary record, a getter that fails still has a value written, namely the one
        // its variable began with.
        KoCmColor background;
        (void)text->getBackgroundFillColor(background);
        (void)filer->writeInt32(kBodyBackgroundColor, static_cast<std::int32_t>(background.color()));
        double factor = 0.0;
        (void)text->getBackgroundScaleFactor(factor);
        (void)filer->writeDouble(kBodyBackgroundScale, factor);
        KoCmTransparency transparency;
        (void)text->getBackgroundTransparency(transparency);
        (void)filer->writeInt32(kBodyBackgroundTransparency, static_cast<std::int32_t>(transparency.serializeOut()));
        (void)filer->writeBool(kBodyUseBackgroundColor, text->useBackgroundColorOn());
        (void)filer->writeBool(kBodyBackgroundFill, text->backgroundFillOn());
        KoDbMText::ColumnType columnType = KoDbMText::kNoColumns;
        (void)text->getColumnType(columnType);
        (void)filer->writeInt16(kBodyColumnType, static_cast<std::int16_t>(columnType));
        bool flag = false;
        (void)text->getColumnAutoHeight(flag);
        (void)filer->writeBool(kBodyColumnAutoHeight, flag);
        double value = 0.0;
        (void)text->getColumnWidth(value);
        (void)filer->writeDouble(kBodyColumnWidth, value);
        value = 0.0;
        (void)text->getColumnGutterWidth(value);
        (void)filer->writeDouble(kBodyColumnGutter, value);
        flag = false;
        (void)text->getColumnFlowReversed(flag);
        (void)filer->writeBool(kBodyColumnFlowReversed, flag);
        // Only the heights are written, not their number. Without a count no height is written,
        // and the reader then leaves the columns as they are.
        std::int32_t count = 0;
        if (text->getColumnCount(count) != Tarn::eOk)
            count = 0;
        for (std::int32_t i = 0; i < count; ++i) {
            double height = 0.0;
            (void)text->getColumnHeight(i, height);
            (void)filer->writeDouble(kBodyColumnHeight, height < 0.0 ? 0.0 : height);
        }
        (void)filer->writeBool(kBodyWordBreak, text->useWordBreak());
    }
    // The same rule as in writeBody: a reference that names no block is written as having none.
    const bool hasBlock = data.blockReference && !data.blockReference->blockTableRecord().isNull();
    (void)filer->writeBool(kBodyHasBlock, hasBlock);
    if (hasBlock) {
        const KoDbBlockReference& block = *data.blockReference;
        (void)filer->writeObjectId(kBodyBlockRecord, block.blockTableRecord());
        (void)filer->writeVector3d(kBodyBlockNormal, block.normal());
        (void)filer->writePoint3d(kBodyBlockPosition, block.position());
        // The three factors share one point group, with x, y and z standing for sx, sy and sz.
        const KoGeScale3d factors = block.scaleFactors();
        (void)filer->writePoint3d(kBodyBlockScale, KoGePoint3d(factors.sx, factors.sy, factors.sz));
        (void)filer->writeDouble(kBodyBlockRotation, block.rotation());
        (void)filer->writeInt32(kBodyBlockColor, static_cast<std::int32_t>(block.color().color()));
        // All sixteen values have the same group number, so the order of rows and columns is the
        // only thing that tells them apart.
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                (void)filer->writeDouble(kBodyBlockTransform, data.blockTransform(row, column));
    }
    (void)filer->writePoint3d(kBodyPlaneOrigin, data.plane.pointOnPlane());
    (void)filer->writeVector3d(kBodyPlaneX, data.plane.axis1());
    (void)filer->writeVector3d(kBodyPlaneY, data.plane.axis2());
    (void)filer->writeBool(kBodyPlaneReversed, planeReversed(data.plane));
    // The opening string makes ztxInBody start a new leader, which reads its own groups; the
    // closing one ends it.
    for (const auto& leader : data.leaders) {
        (void)filer->writeString(kBodyLeaderOpen, u"LEADER{");
        (void)leader->ztxOut(filer);
        (void)filer->writeString(kBodyLeaderClose, u"}");
    }
}

// Takes groups until one comes that no body has, then pushes that one back for the caller. Values
// of absent groups stay as clear() leaves them.
Tarn::ErrorStatus ztxInBody(KoDbZtxFiler* filer, KoDbImpMLeaderObjectContextData& data)
{
    data.clear();
    // The parts of the plane arrive as separate groups, so they are gathered and the plane is
    // built once at the end. The starting values give the XY plane if none arrives.
    KoGePoint3d origin;
    KoGeVector3d xAxis = KoGeVector3d::kXAxis;
    KoGeVector3d yAxis = KoGeVector3d::kYAxis;
    bool reversed = false;
    int transformEntries = 0;
    std::int32_t nextColumn = 0;
    resbuf item{};
    while (filer->readResBuf(&item) == Tarn::eOk) {
        // Fetched anew for each group, as the previous one may have created the text or the block.
        // Until then they are null and the fields meant for them are passed over.
        KoDbMText* text = data.mtext.get();
        KoDbBlockReference* block = data.blockReference.get();
        switch (item.restype) {
        case kBodyScale: data.scale = item.resval.rreal; break;
        case kBodyBasePoint: data.contentBasePoint = pointOf(item); break;
        case kBodyTextHeight: data.textHeight = item.resval.rreal; break;
        case kBodyArrowSize: data.arrowSize = item.resval.rreal; break;
        case kBodyLandingGap: data.landingGap = item.resval.rreal; break;
        case kBodyLeftAttachment: data.textLeftAttachmentType = item.resval.rint; break;
        case kBodyRightAttachment: data.textRightAttachmentType = item.resval.rint; break;
        case kBodyAlignment: data.textAlignmentType = item.resval.rint; break;
        case kBodyConnection: data.blockConnectionType = item.resval.rint; break;
        // A value of 0 makes no text, and every text group that follows is then read and dropped.
        case kBodyHasText:
            if (item.resval.rint != 0)
                data.mtext = std::make_unique<KoDbMText>();
            break;
        case kBodyHasBlock:
            if (item.resval.rint != 0)
                data.blockReference = std::make_unique<KoDbBlockReference>();
            break;
        case kBodyTextContents:
            if (text)
                (void)text->setContents(item.resval.rstring);
            break;
        case kBodyTextNormal:
            if (text)
                (void)text->setNormal(vectorOf(item));
            break;
        // If the id cannot be found the text keeps the style it was made with.
        case kBodyTextStyle: {
            KoDbObjectId id;
            if (text && idOf(item, id))
                (void)text->setTextStyle(id);
            break;
        }
        case kBodyTextLocation:
            if (text)
                (void)text->setLocation(pointOf(item));
            break;
        case kBodyTextDirection:
            if (text)
                (void)text->setDirection(vectorOf(item));
            break;
        // The rotation is accepted and not used, as in the binary record. The case is still
        // needed, because an unknown group would end the body.
        case kBodyTextRotation: break;
        case kBodyTextWidth:
            if (text)
                (void)text->setWidth(item.resval.rreal);
            break;
        case kBodyTextDefinedHeight:
            if (text)
                (void)text->setHeight(item.resval.rreal);
            break;
        case kBodyLineSpacing:
            if (text)
                (void)text->setLineSpacingFactor(item.resval.rreal);
            break;
        case kBodyLineSpacingStyle:
            if (text)
                (void)text->setLineSpacingStyle(static_cast<KoDb::LineSpacingStyle>(item.resval.rint));
            break;
        case kBodyTextColor:
            if (text)
                (void)text->setColor(colorOf(item), true);
            break;
        case kBodyTextAttachment:
            if (text)
                (void)text->setAttachment(static_cast<KoDbMText::AttachmentPoint>(item.resval.rint));
            break;
        case kBodyFlowDirection:
            if (text)
                (void)text->setFlowDirection(static_cast<KoDbMText::FlowDirection>(item.resval.rint));
            break;
        case kBodyBackgroundColor:
            if (text)
                (void)text->setBackgroundFillColor(colorOf(item));
            break;
        case kBodyBackgroundScale:
            if (text)
                (void)text->setBackgroundScaleFactor(item.resval.rreal);
            break;
        case kBodyBackgroundTransparency:
            if (text) {
                KoCmTransparency transparency;
                transparency.serializeIn(static_cast<std::uint32_t>(item.resval.rlong));
                (void)text->setBackgroundTransparency(transparency);
            }
            break;
        case kBodyUseBackgroundColor:
            if (text)
                (void)text->setUseBackgroundColor(item.resval.rint != 0);
            break;
        case kBodyBackgroundFill:
            if (text)
                (void)text->setBackgroundFill(item.resval.rint != 0);
            break;
        case kBodyColumnType:
            if (text)
                (void)text->setColumnType(static_cast<KoDbMText::ColumnType>(item.resval.rint));
            break;
        case kBodyColumnAutoHeight:
            if (text)
                (void)text->setColumnAutoHeight(item.resval.rint != 0);
            break;
        case kBodyColumnWidth:
            if (text)
                (void)text->setColumnWidth(item.resval.rreal);
            break;
        case kBodyColumnGutter:
            if (text)
                (void)text->setColumnGutterWidth(item.resval.rreal);
            break;
        case kBodyColumnFlowReversed:
            if (text)
                (void)text->setColumnFlowReversed(item.resval.rint != 0);
            break;
        // Heights 10 and 20 first make one column of 10, then a second of 20. After 100 columns
        // further heights are ignored but still taken from the filer.
        case kBodyColumnHeight:
            // The body carries no count: each height makes room for itself.
            if (text && nextColumn < 100) {
                (void)text->setColumnCount(nextColumn + 1);
                (void)text->setColumnHeight(nextColumn, item.resval.rreal);
                ++nextColumn;
            }
            break;
        case kBodyWordBreak:
            if (text)
                (void)text->setUseWordBreak(item.resval.rint != 0);
            break;
        case kBodyBlockRecord: {
            KoDbObjectId id;
            // A record that cannot be resolved leaves the reference without a block, and writing
            // then treats it as no block content.
            if (block && idOf(item, id))
                (void)block->setBlockTableRecord(id);
            break;
        }
        case kBodyBlockNormal:
            if (block)
                (void)block->setNormal(vectorOf(item));
            break;
        case kBodyBlockPosition:
            if (block)
                (void)block->setPosition(pointOf(item));
            break;
        case kBodyBlockScale:
            if (block)
                (void)block->setScaleFactors(
                    KoGeScale3d(item.resval.rpoint[0], item.resval.rpoint[1], item.resval.rpoint[2]));
            break;
        case kBodyBlockRotation:
            if (block)
                (void)block->setRotation(item.resval.rreal);
            break;
        case kBodyBlockColor:
            if (block)
                (void)block->setColor(colorOf(item));
            break;
        case kBodyBlockTransform:
            // The seventh value has number 6 and goes to row 1, column 2. Values after the
            // sixteenth are ignored, which keeps the index inside the matrix.
            if (transformEntries < 16) {
                data.blockTransform.entry[transformEntries / 4][transformEntries % 4] = item.resval.rreal;
                ++transformEntries;
            }
            break;
        case kBodyPlaneOrigin: origin = pointOf(item); break;
        case kBodyPlaneX: xAxis = vectorOf(item); break;
        case kBodyPlaneY: yAxis = vectorOf(item); break;
        case kBodyPlaneReversed: reversed = item.resval.rint != 0; break;
        case kBodyLeaderOpen: {
            // The leader reads its groups from the same filer. It is kept whatever status that
            // gives, and a filer error still shows in the status returned at the end.
            auto leader = std::make_unique<MLeaderLeader>();
            (void)leader->ztxIn(filer);
            data.leaders.push_back(std::move(leader));
            break;
        }
        // Having a case of its own keeps the closing string of a leader from ending the whole
        // body.
        case kBodyLeaderClose: break;
        // A group read here belongs to the caller, so it goes back to the filer before the loop
        // ends. The goto is needed since a break would leave only the switch.
        default: (void)filer->pushBackItem(); goto done;
        }
    }
done:
    // The height is written before the group that creates the text, so it can be applied only
    // after the loop.
    if (data.mtext && data.textHeight > 0.0)
        (void)data.mtext->setTextHeight(data.textHeight);
    data.plane = planeOf(origin, xAxis, yAxis, reversed);
    return filer->filerStatus();
}

} // namespace

// The entry for the context data objects; the multileader calls ztxInBody itself for the body
// inside its own record.
Tarn::ErrorStatus mleaderZtxInBody(KoDbImpMLeaderObjectContextData& data, KoDbZtxFiler* filer)
{
    return ztxInBody(filer, data);
}

Tarn::ErrorStatus KoDbMLeader::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbEntity::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return filer->filerStatus();
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbMLeader");
    const KoDbImpMLeader& m = *mleaderImp();
    // A bag filer receives the data of the current scale, any other filer that of the default
    // scale.
    const KoDbMLeaderObjectContextData* owner =
        filer->filerType() == KoDb::kBagFiler ? m.currentData() : m.defaultData();
    const KoDbImpMLeaderObjectContextData* data = KoDbImpMLeaderObjectContextData::of(owner);
    if (!data)
        return Tarn::eNullPtr;
    (void)filer->writeString(kGroupContextOpen, u"CONTEXT_DATA{");
    // The body must lie between the two context groups, since its group numbers mean other things
    // outside them.
    ztxOutBody(filer, *data);
    (void)filer->writeString(kGroupContextClose, u"}");
    // Null ids are left out of the record. ztxInFields sets all five to null before it reads, so
    // an absent group comes back as null.
    if (!m.mleaderStyle.isNull())
        (void)filer->writeObjectId(kGroupStyle, m.mleaderStyle);
    (void)filer->writeInt32(kGroupOverrides, static_cast<std::int32_t>(m.overrideFlags));
    (void)filer->writeInt16(kGroupLineType, static_cast<std::int16_t>(m.leaderLineType));
    (void)filer->writeInt32(kGroupLineColor, static_cast<std::int32_t>(m.leaderLineColor.color()));
    if (!m.leaderLineTypeId.isNull())
        (void)filer->writeObjectId(kGroupLinetype, m.leaderLineTypeId);
    (void)filer->writeInt16(kGroupLineWeight, static_cast<std::int16_t>(m.leaderLineWeight));
    (void)filer->writeBool(kGroupLanding, m.enableLanding);
    (void)filer->writeBool(kGroupDogleg, m.enableDogleg);
    (void)filer->writeDouble(kGroupDoglegLength, m.doglegLength);
    if (!m.arrowSymbolId.isNull())
        (void)filer->writeObjectId(kGroupArrow, m.arrowSymbolId);
    (void)filer->writeDouble(kGroupArrowSize, m.arrowSize);
    (void)filer->writeInt16(kGroupContentType, static_cast<std::int16_t>(m.contentType));
    if (!m.textStyleId.isNull())
        (void)filer->writeObjectId(kGroupTextStyle, m.textStyleId);
    (void)filer->writeInt16(kGroupLeftAttachment, static_cast<std::int16_t>(m.textLeftAttachmentType));
    (void)filer->writeInt32(kGroupRightAttachment, m.textRightAttachmentType);
    (void)filer->writeInt16(kGroupAngleType, static_cast<std::int16_t>(m.textAngleType));
    (void)filer->writeInt16(kGroupAlignment, static_cast<std::int16_t>(m.textAlignmentType));
    (void)filer->writeInt32(kGroupTextColor, static_cast<std::int32_t>(m.textColor.color()));
    (void)filer->writeBool(kGroupFrame, m.enableFrameText);
    if (!m.blockContentId.isNull())
        (void)filer->writeObjectId(kGroupBlock, m.blockContentId);
    (void)filer->writeInt32(kGroupBlockColor, static_cast<std::int32_t>(m.blockColor.color()));
    (void)filer->writePoint3d(kGroupBlockScale, KoGePoint3d(m.blockScale.sx, m.blockScale.sy, m.blockScale.sz));
    (void)filer->writeDouble(kGroupBlockRotation, m.blockRotation);
    (void)filer->writeInt16(kGroupConnection, static_cast<std::int16_t>(m.blockConnectionType));
    (void)filer->writeBool(kGroupAnnotative, m.enableAnnotationScale);
    // The line's index must come right before its arrow, because the reader keeps the last index
    // seen and pairs it with the next arrow block.
    for (const auto& [line, arrow] : m.arrowheadOverrides) {
        (void)filer->writeInt32(kGroupArrowLine, line);
        (void)filer->writeObjectId(kGroupArrowBlock, arrow);
    }
    // The definition goes first, even when null, since it opens a record for the reader. The text
    // goes last and closes it.
    for (const auto& record : m.blockAttributes) {
        (void)filer->writeObjectId(kGroupAttributeDefinition, record->attributeDefinitionId);
        (void)filer->writeInt16(kGroupAttributeIndex, static_cast<std::int16_t>(record->index));
        (void)filer->writeDouble(kGroupAttributeWidth, record->width);
        (void)filer->writeString(kGroupAttributeText, record->text ? record->text->c_str() : u"");
    }
    (void)filer->writeBool(kGroupDirectionNegative, m.textDirectionNegative);
    (void)filer->writeInt16(kGroupFormatFlags, static_cast<std::int16_t>(m.textFormatFlags));
    (void)filer->writeInt16(kGroupAttachmentPoint, static_cast<std::int16_t>(m.textAttachmentPoint));
    (void)filer->writeDouble(kGroupScale, m.scale);
    return filer->filerStatus();
}

// Reads group by group until one appears that is not the multileader's. Plain values without a
// group keep what they were, while the ids, arrowheads and records are reset first.
Tarn::ErrorStatus KoDbMLeader::ztxInFields(KoDbZtxFiler* filer)
{
    const Tarn::ErrorStatus status = KoDbEntity::ztxInFields(filer);
    if (status != Tarn::eOk)
        return filer->filerStatus();
    KoDbObjectContextDataRefresher refresher(this, KoString(kMLeaderScales));
    // If the filer is not at this class's data the multileader is left as the entity part made it.
    if (!filer->atSubclassData(u"KoDbMLeader"))
        return filer->filerStatus();
    KoDbImpMLeader& m = *mleaderImp();
    m.arrowheadOverrides.clear();
    m.blockAttributes.clear();
    // The writer omits null ids, so without this reset an old id would survive the reading of a
    // record that has none.
    m.mleaderStyle = m.leaderLineTypeId = m.arrowSymbolId = m.textStyleId = m.blockContentId = KoDbObjectId::kNull;
    // The index and the pending record carry state from one group to the next, so both live
    // outside the loop.
    std::int32_t arrowLine = 0;
    std::unique_ptr<KoDbMLeaderBlockAttribute> pending;
    resbuf item{};
    while (filer->readResBuf(&item) == Tarn::eOk) {
        KoDbObjectId id;
        switch (item.restype) {
        case kGroupContextOpen:
            if (KoDbMLeaderObjectContextData* owner = m.defaultData()) {
                (void)ztxInBody(filer, *owner->dataImp());
                (void)owner->setModified(true);
            }
            break;
        case kGroupContextClose: break;
        case kGroupStyle:
            if (idOf(item, id))
                m.mleaderStyle = id;
            break;
        // The same mask as in the binary record.
        case kGroupOverrides: m.overrideFlags = static_cast<std::uint32_t>(item.resval.rlong) & kAllOverrides; break;
        case kGroupLineType: m.leaderLineType = item.resval.rint; break;
        case kGroupLineColor: m.leaderLineColor = colorOf(item); break;
        case kGroupLinetype:
            if (idOf(item, id))
                m.leaderLineTypeId = id;
            break;
        case kGroupLineWeight: m.leaderLineWeight = static_cast<KoDb::LineWeight>(item.resval.rint); break;
        case kGroupLanding: m.enableLanding = item.resval.rint != 0; break;
        case kGroupDogleg: m.enableDogleg = item.resval.rint != 0; break;
        case kGroupDoglegLength: m.doglegLength = item.resval.rreal; break;
        case kGroupArrow:
            if (idOf(item, id))
                m.arrowSymbolId = id;
            break;
        case kGroupArrowSize: m.arrowSize = item.resval.rreal; break;
        case kGroupContentType: m.contentType = item.resval.rint; break;
        case kGroupTextStyle:
            if (idOf(item, id))
                m.textStyleId = id;
            break;
        // Sets both sides, so a record with only this group has the same attachment left and
        // right. The group for the right side is written after it and then overrides the copy.
        case kGroupLeftAttachment: m.textLeftAttachmentType = m.textRightAttachmentType = item.resval.rint; break;
        case kGroupRightAttachment: m.textRightAttachmentType = item.resval.rlong; break;
        case kGroupAngleType: m.textAngleType = item.resval.rint; break;
        case kGroupAlignment: m.textAlignmentType = item.resval.rint; break;
        case kGroupTextColor: m.textColor = colorOf(item); break;
        case kGroupFrame: m.enableFrameText = item.resval.rint != 0; break;
        case kGroupBlock:
            if (idOf(item, id))
                m.blockContentId = id;
            break;
        case kGroupBlockColor: m.blockColor = colorOf(item); break;
        case kGroupBlockScale:
            m.blockScale = KoGeScale3d(item.resval.rpoint[0], item.resval.rpoint[1], item.resval.rpoint[2]);
            break;
        case kGroupBlockRotation: m.blockRotation = item.resval.rreal; break;
        case kGroupConnection: m.blockConnectionType = item.resval.rint; break;
        case kGroupAnnotative: m.enableAnnotationScale = item.resval.rint != 0; break;
        // Only remembered here; the override is made when the arrow block follows.
        case kGroupArrowLine: arrowLine = item.resval.rlong; break;
        case kGroupArrowBlock:
            if (idOf(item, id))
                m.arrowheadOverrides.emplace(arrowLine, id);
            break;
        case kGroupAttributeDefinition:
            // A new definition replaces a record that never got its text, and that record is lost.
            // If the id cannot be found the record goes on without a definition and depends on its
            // index.
            pending = std::make_unique<KoDbMLeaderBlockAttribute>();
            if (idOf(item, id))
                pending->attributeDefinitionId = id;
            break;
        case kGroupAttributeIndex:
            // Index, width or text without a definition before them have no record to go to and
            // are ignored.
            if (pending)
                pending->index = item.resval.rint;
            break;
        case kGroupAttributeWidth:
            if (pending)
                pending->width = item.resval.rreal;
            break;
        case kGroupAttributeText:
            if (pending) {
                pending->text = std::u16string(item.resval.rstring ? item.resval.rstring : u"");
                // The lookup needs blockContentId, which ztxOutFields writes ahead of the records.
                // A record that matches nothing in the block is dropped.
                if (m.resolveRecord(*pending) == Tarn::eOk)
                    m.blockAttributes.push_back(std::move(pending));
                // Closes the record in both outcomes, so a stray index or width after it cannot
                // change anything.
                pending.reset();
            }
            break;
        case kGroupDirectionNegative: m.textDirectionNegative = item.resval.rint != 0; break;
        case kGroupFormatFlags: m.textFormatFlags = static_cast<std::uint16_t>(item.resval.rint); break;
        case kGroupAttachmentPoint: m.textAttachmentPoint = item.resval.rint; break;
        case kGroupScale: m.scale = item.resval.rreal; break;
        // The group goes back to the filer for whoever reads next.
        default: (void)filer->pushBackItem(); goto done;
        }
    }
done:
    // A change queued before the read no longer applies to the values just read.
    m.regenQueued = false;
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbMLeaderObjectContextData::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbAnnotScaleObjectContextData::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    // No context groups surround the body here: the record of the context data has no other fields
    // after the base class's, so nothing can be mixed up.
    ztxOutBody(filer, *dataImp());
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbMLeaderObjectContextData::ztxInFields(KoDbZtxFiler* filer)
{
    const Tarn::ErrorStatus status = KoDbAnnotScaleObjectContextData::ztxInFields(filer);
    if (status != Tarn::eOk)
        return status;
    // The body ends at the first group it does not know, which it pushes back. The data is marked
    // as modified before the status is returned, on failure as well.
    const Tarn::ErrorStatus read = mleaderZtxInBody(*dataImp(), filer);
    (void)setModified(true);
    return read;
}
