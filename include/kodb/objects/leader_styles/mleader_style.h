#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/database/objects/object.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/foundation/colors/color.h>
#include <kodb/geometry/linear/scale3d.h>
#include <kodb/platform/export.h>

#include <cstdint>

class KoDbDatabase;
class KoDbMText;

/// The defaults of multileaders: their content, leader lines, text and block settings. The styles of a drawing
/// are the entries of the dictionary "TARN_MLEADERSTYLE", keyed by name; CMLEADERSTYLE names the current one.
/// Most setters mark the style as changed since it was last opened for write (overwritePropChanged), which tells
/// the multileaders that follow it to take its values again.
class KODB_API KoDbMLeaderStyle : public KoDbObject
{
    KORX_DECLARE_MEMBERS(KoDbMLeaderStyle);

public:
    using ContentType = std::int32_t;
    using DrawMLeaderOrderType = std::int32_t;
    using DrawLeaderOrderType = std::int32_t;
    using LeaderType = std::int32_t;
    using TextAttachmentType = std::int32_t;
    using TextAngleType = std::int32_t;
    using TextAlignmentType = std::int32_t;
    using BlockConnectionType = std::int32_t;
    using LeaderDirectionType = std::int32_t;
    /// A multiple of 15 degrees, 0 to 12.
    using SegmentAngleType = std::int32_t;

    /// MText content, straight leaders, landing gap 0.4, dog-leg 2, arrows 0.18, text height 0.2, scale 1.
    KoDbMLeaderStyle();
    ~KoDbMLeaderStyle() override;

    /// The key under which the owner dictionary holds the style, allocated with new[] for the caller to delete;
    /// eOwnerNotSet without owner.
    virtual Tarn::ErrorStatus getName(char16_t*& name) const;
    /// A name of 1 to 255 characters that passes the strict symbol-name check, else eInvalidInput.
    virtual Tarn::ErrorStatus setName(const char16_t* name);
    /// Null while there is none.
    virtual const char16_t* description() const;
    /// Null clears it.
    virtual Tarn::ErrorStatus setDescription(const char16_t* description);
    virtual std::uint32_t bitFlags() const;
    /// A plain store.
    virtual Tarn::ErrorStatus setBitFlags(std::uint32_t flags);

    ContentType contentType() const;
    Tarn::ErrorStatus setContentType(ContentType type);
    DrawMLeaderOrderType drawMLeaderOrderType() const;
    Tarn::ErrorStatus setDrawMLeaderOrderType(DrawMLeaderOrderType type);
    DrawLeaderOrderType drawLeaderOrderType() const;
    Tarn::ErrorStatus setDrawLeaderOrderType(DrawLeaderOrderType type);
    int maxLeaderSegmentsPoints() const;
    /// 0 or at least 2, else eInvalidInput.
    Tarn::ErrorStatus setMaxLeaderSegmentsPoints(int points);
    SegmentAngleType firstSegmentAngleConstraint() const;
    /// 0 to 12 steps of 15 degrees, else eInvalidInput.
    Tarn::ErrorStatus setFirstSegmentAngleConstraint(SegmentAngleType angle);
    SegmentAngleType secondSegmentAngleConstraint() const;
    Tarn::ErrorStatus setSecondSegmentAngleConstraint(SegmentAngleType angle);
    LeaderType leaderLineType() const;
    Tarn::ErrorStatus setLeaderLineType(LeaderType type);
    KoCmColor leaderLineColor() const;
    Tarn::ErrorStatus setLeaderLineColor(const KoCmColor& color);
    KoDbObjectId leaderLineTypeId() const;
    Tarn::ErrorStatus setLeaderLineTypeId(KoDbObjectId id);
    std::int32_t leaderLineWeight() const;
    Tarn::ErrorStatus setLeaderLineWeight(std::int32_t weight);
    bool enableLanding() const;
    Tarn::ErrorStatus setEnableLanding(bool enable);
    double landingGap() const;
    Tarn::ErrorStatus setLandingGap(double gap);
    bool enableDogleg() const;
    Tarn::ErrorStatus setEnableDogleg(bool enable);
    double doglegLength() const;
    Tarn::ErrorStatus setDoglegLength(double length);
    KoDbObjectId arrowSymbolId() const;
    Tarn::ErrorStatus setArrowSymbolId(KoDbObjectId id);
    /// The arrowhead of that name in the style's database; a predefined one missing there is made. The
    /// lookup's failure changes nothing.
    Tarn::ErrorStatus setArrowSymbolId(const char16_t* name);
    double arrowSize() const;
    Tarn::ErrorStatus setArrowSize(double size);
    KoDbObjectId textStyleId() const;
    Tarn::ErrorStatus setTextStyleId(KoDbObjectId id);
    /// The attachment for leaders of direction 1.
    TextAttachmentType textAttachmentType() const;
    TextAttachmentType textAttachmentType(LeaderDirectionType direction) const;
    Tarn::ErrorStatus setTextAttachmentType(TextAttachmentType type);
    Tarn::ErrorStatus setTextAttachmentType(TextAttachmentType type, LeaderDirectionType direction);
    TextAngleType textAngleType() const;
    Tarn::ErrorStatus setTextAngleType(TextAngleType type);
    TextAlignmentType textAlignmentType() const;
    Tarn::ErrorStatus setTextAlignmentType(TextAlignmentType type);
    KoCmColor textColor() const;
    Tarn::ErrorStatus setTextColor(const KoCmColor& color);
    double textHeight() const;
    Tarn::ErrorStatus setTextHeight(double height);
    bool enableFrameText() const;
    Tarn::ErrorStatus setEnableFrameText(bool enable);
    bool textAlignAlwaysLeft() const;
    Tarn::ErrorStatus setTextAlignAlwaysLeft(bool always);
    double alignSpace() const;
    Tarn::ErrorStatus setAlignSpace(double space);
    KoDbObjectId blockId() const;
    Tarn::ErrorStatus setBlockId(KoDbObjectId id);
    /// The block of that name in the style's database, or none when it has no such block; always eOk.
    Tarn::ErrorStatus setBlockId(const char16_t* name);
    KoCmColor blockColor() const;
    Tarn::ErrorStatus setBlockColor(const KoCmColor& color);
    KoGeScale3d blockScale() const;
    Tarn::ErrorStatus setBlockScale(const KoGeScale3d& scale);
    bool enableBlockScale() const;
    Tarn::ErrorStatus setEnableBlockScale(bool enable);
    double blockRotation() const;
    Tarn::ErrorStatus setBlockRotation(double rotation);
    bool enableBlockRotation() const;
    Tarn::ErrorStatus setEnableBlockRotation(bool enable);
    BlockConnectionType blockConnectionType() const;
    Tarn::ErrorStatus setBlockConnectionType(BlockConnectionType type);
    double scale() const;
    Tarn::ErrorStatus setScale(double scale);
    bool overwritePropChanged() const;
    bool annotative() const;
    Tarn::ErrorStatus setAnnotative(bool annotative);
    double breakSize() const;
    Tarn::ErrorStatus setBreakSize(double size);
    /// A new MText of the style's template contents and width, with the current values of the style's database,
    /// the style's text height, text style and colour, and the attachment its text alignment names (top left for
    /// 0, top right for 2, top centre otherwise); the caller owns it. Null when memory runs out.
    KoDbMText* defaultMText() const;
    /// Takes the contents and the width of the text as the template's (not its height, style, colour or
    /// attachment, which stay the style's); eNullEntityPointer for null.
    Tarn::ErrorStatus setDefaultMText(const KoDbMText* mtext);

    /// Adds a style that is in no database to the multileader style dictionary of the database under the name,
    /// making the dictionary when missing. eAlreadyInDb, eNoDatabase, eDuplicateKey, or the dictionary's status.
    Tarn::ErrorStatus postMLeaderStyleToDb(KoDbDatabase* database, const char16_t* name, KoDbObjectId& id);

    Tarn::ErrorStatus getClassID(kodb::platform::Guid* classId) const override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
    Tarn::ErrorStatus wblockClone(KoRxObject* owner, KoDbObject*& clone, KoDbIdMapping& idMap,
                                  bool isPrimary = true) const override;

protected:
    /// An open for write clears overwritePropChanged.
    Tarn::ErrorStatus subOpen(KoDb::OpenMode mode) override;
    /// A new style in a database is stamped as written by this release.
    Tarn::ErrorStatus subClose() override;
};
