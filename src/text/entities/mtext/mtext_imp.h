#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/colors/color.h>
#include <kodb/foundation/colors/transparency.h>
#include <kodb/geometry/linear/vector3d.h>
#include <kodb/objects/scales/annotation_grips.h>
#include <kodb/text/editor/layout_request.h>
#include <kodb/text/editor/text_layout.h>
#include <kodb/text/entities/mtext.h>
#include <kodb/text/entities/mtext_context_data.h>

#include "database/entities/entity_imp.h"
#include "text/editor/layout/columns.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class KoDbGripData;
class KoDbObjectContextDataManager;
class KoDbTextStyleTableRecord;
class KoGiViewportDraw;

/// What an MText attaches to each grip it hands out: the kind of grip (0 location, 5 to 8 the corners, and for
/// columns 1 overall width, 2 height, 3 and 4 the opposite corner, 9 column width, 10 and 11 a column's height),
/// the column of a column-height grip, and the scale of the data it belongs to.
class MTextGripAppData : public AnnotationGripAppData
{
public:
    std::int32_t kind = 0;
    std::int32_t column = 0;
};

/// The background fill of an MText, made on its first use and kept when the fill is switched off.
struct MTextBackground
{
    KoCmTransparency transparency;
    KoCmColor fillColor;
    double scaleFactor = 1.5;
};

/// The fields of an MText that are the same at every scale; its placement, sizes and columns live in its
/// per-scale data. The setters here store without write enabling; the public class write-enables first.
class KoDbImpMText : public KoDbImpEntity
{
public:
    /// Bits of the flags word.
    static constexpr std::uint32_t kBackgroundFill = 1;
    static constexpr std::uint32_t kUseBackgroundColor = 2;
    static constexpr std::uint32_t kUseWordBreak = 4;
    static constexpr std::size_t kMaxContents = 32000;
    /// Cuts text to the limit of contents, never between the halves of a surrogate pair; whether it cut.
    static bool cutToLimit(std::u16string& text);

    explicit KoDbImpMText(KoDbMText* mtext);
    ~KoDbImpMText() override;

    KoDbMText* mtext() const { return static_cast<KoDbMText*>(publicEntity()); }

    KoGeVector3d normal = KoGeVector3d::kZAxis;
    /// At annotation scale 1 (unless heightUnscaled says it waits for the scales); 0 or less is not yet set.
    mutable double textHeight = 0.0;
    double lineSpacingFactor = 1.0;
    std::u16string contents;
    KoDbObjectId textStyle;
    bool contentsTruncated = false;
    std::int32_t flowDirection = KoDbMText::kByStyle;
    std::int32_t lineSpacingStyle = KoDb::kAtLeast;
    std::uint32_t textFlags = 0;
    std::unique_ptr<MTextBackground> background;
    /// Set while an annotative MText is highlighted and drawn at every scale.
    bool annoHighlighted = false;
    /// The height came from a read at the size of the default scale and waits to be brought to scale 1.
    mutable bool heightUnscaled = false;
    /// Set while the MText explodes itself, so that a nested explode does not split columns again.
    mutable bool exploding = false;
    /// The column entities that a save to a format without columns made, as the round-trip data name them, and
    /// how many columns that save found (the entity's own among them).
    std::vector<KoDbObjectId> savedColumnIds;
    std::int32_t savedColumnCount = 0;
    /// What the next write to a drawing file puts in place of the contents: the contents in the form that the
    /// target version can hold. Empty when the contents are written as they stand.
    std::u16string saveContents;
    /// The column settings that arrived in round-trip data of a read wait to be applied.
    bool columnInfoPending = false;
    /// Set while the MText is filed inside the exchange record of a multi-line attribute: it then starts an
    /// embedded object in place of its base data and subclass marker.
    bool embeddedFiling = false;
    /// The records of the grips handed out, until the grips are done with.
    mutable std::vector<std::unique_ptr<MTextGripAppData>> gripCache;
    /// The axes that a paper-oriented MText is laid out with while it draws: its normal and x axis.
    const KoGeVector3d* drawNormal = nullptr;
    const KoGeVector3d* drawXAxis = nullptr;
    /// One more than the count of changes of the classes' protocol extensions at which the MText's class was last
    /// found keeping its own extension; 0 before. While no extension has changed since, that finding holds.
    mutable std::uint64_t ownExtensionFoundAt = 0;

    // The per-scale data

    KoDbObjectContextDataManager* contextManager() const { return mContextManager; }
    void setContextManager(KoDbObjectContextDataManager* manager);
    KoDbMTextObjectContextData* currentData() const;
    KoDbMTextObjectContextData* defaultData() const;
    /// A read leaves the height at the size of the default scale while the scales still wait in the extension
    /// dictionary; once they are loaded, this takes it to scale 1. The shown height does not change, so nothing is
    /// recorded for undo. Every look at the data does it first.
    void settlePendingHeight() const;
    /// The ratio of a data's scale; 1.0 without one (and for 0).
    static double scaleOf(const KoDbMTextObjectContextData* data);
    double heightAt(const KoDbMTextObjectContextData* data) const;

    /// The flow direction with "by style" worked out from the text style: 3 for a vertical style, else 1.
    std::int32_t resolvedFlowDirection() const;
    /// The flow direction that a file of the given version holds: early release 13 targets (maintenance 127 or
    /// less, older ones, or a filer that cannot tell, version 0) know no "by style", so it is written worked out.
    std::int32_t flowDirectionFor(std::int32_t version, std::int32_t maintenance) const;
    /// Takes the flow direction read from a file of the given version: from an early release 13 file the
    /// direction that the style gives becomes "by style" again.
    void setFlowDirectionFrom(std::int32_t read, std::int32_t version, std::int32_t maintenance);

    // The layout, through the text engine

    /// Marks what changed since the last layout.
    void markChanged(std::uint32_t changes) const { mLayoutCache.markChanged(changes); }
    /// What the engine needs to lay the text out at one scale's data.
    kodb::text::MTextLayoutRequest layoutRequest(const KoDbMTextObjectContextData* data) const;
    /// The layout at the current scale, made again when something changed; the measured sizes go to the current
    /// data. A meter of the host, when given, shows the progress of a layout made now. Null only when memory runs
    /// out.
    const kodb::text::TextLayout* layout(KoDbHostApplicationProgressMeter* meter = nullptr) const;
    /// A layout of its own for another scale, which the cache does not keep.
    std::unique_ptr<kodb::text::TextLayout> layoutAt(const KoDbMTextObjectContextData* data,
                                                     KoDbHostApplicationProgressMeter* meter = nullptr) const;
    /// The four corners of the text box at a data: top left, top right, bottom left, bottom right.
    std::vector<KoGePoint3d> corners(const KoDbMTextObjectContextData* data) const;

    /// Transforms one data (every one when null), and with ownValues the normal and the height.
    Tarn::ErrorStatus transformData(const KoGeMatrix3d& transform, KoDbMTextObjectContextData* data, bool ownValues);
    void draw(KoGiWorldDraw* worldDraw, KoGiViewportDraw* viewportDraw);
    /// The grips of one data: kinds and points, columns or box; none when the box's corners found no memory.
    std::vector<std::pair<std::int32_t, KoGePoint3d>> gripsAt(const KoDbMTextObjectContextData& data,
                                                              std::vector<std::int32_t>* columns) const;
    /// Moves what a set of grip kinds names by the offset; the column-height grips carry their columns.
    Tarn::ErrorStatus moveGrips(std::uint32_t kinds, const std::vector<std::int32_t>& heightColumns,
                                const KoGeVector3d& offset);

    /// The stretch points of a text with columns, and their move: eNotApplicable without columns.
    Tarn::ErrorStatus columnStretchPoints(KoGePoint3dArray& points) const;
    Tarn::ErrorStatus moveColumnStretchPoints(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset);
    /// Draws a grip of the column width or of a column's height in a viewport.
    void drawColumnGrip(KoDbGripData* grip, KoGiViewportDraw* draw, const KoDbObjectId& entityId, std::int32_t drawType,
                        const KoGePoint3d& imagePoint, std::int32_t gripSize) const;

    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer);
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer);

    void attachToStub(KoDbStub* stub, bool newObject) override;
    /// After an exchange read of an older file: the round-trip data give back what the format lacks.
    Tarn::ErrorStatus ztxInFromVersion(std::int32_t version, std::int32_t maintenance) override;

private:
    KoDbObjectContextDataManager* mContextManager = nullptr;
    mutable kodb::text::TextLayoutCache mLayoutCache;
    mutable const KoDbMTextObjectContextData* mLaidOutFor = nullptr;
    // The scale, its value and the normal that the cached layout was made for.
    mutable KoDbObjectId mLaidOutScale;
    mutable double mLaidOutScaleValue = 0.0;
    mutable std::optional<KoGeVector3d> mLaidOutNormal;
    // The colour of the text's own that the cached layout gave the runs without a colour of theirs.
    mutable std::optional<KoCmColor> mLaidOutColor;
};

/// The state of an MText's data at one scale.
class KoDbImpMTextObjectContextData;

namespace kodb {

/// Hands one group of the column data of an MText (code -1: the item's own) to the MText or to the data (the
/// current one when null): true when the code belongs to MText. Column code 47 is followed by up to its count of
/// column entity handles; more handles than the count make the item not handled.
bool applyMTextGroupCode(KoDbMText* mtext, const struct resbuf*& item, std::int32_t code,
                         KoDbMTextObjectContextData* data);
/// The drawing of the MText grips of kind 9 and above (the column width and the columns' heights); grips of
/// other kinds are left to the callback of annotation grips.
void drawMTextAnnotationGrip(const KoDbImpMText& text, KoDbGripData* grip, KoGiViewportDraw* draw,
                             const KoDbObjectId& entityId, std::int32_t drawType, const KoGePoint3d& imagePoint,
                             std::int32_t gripSize);
/// Records a transform that is about to be applied, when the MText's database records undo; otherwise marks
/// its graphics changed.
void recordMTextTransform(KoDbImpMText& mtext, const KoGeMatrix3d& transform);
/// Whether a side moved from the middle takes the location half as far: the host says so when its function of
/// the half resize rule answers 0. Without that function the location stays.
bool mtextHalfResize();
/// The current scale data of one MText, looked up by its current-data routine at the first need and handed on to
/// the steps that follow, which then do not look it up again. Whoever hands one on across steps answers that none
/// of them adds, removes or switches the text's scale data (its annotative state, its scales, the current scale).
class MTextCurrentData
{
public:
    explicit MTextCurrentData(const KoDbMText& mtext) : mText(mtext) {}
    /// Hands on the data that `get` of an earlier one of the same MText answered, to steps that come later.
    MTextCurrentData(const KoDbMText& mtext, KoDbMTextObjectContextData* answered)
        : mText(mtext), mData(answered), mAsked(true)
    {}
    KoDbMTextObjectContextData* get();

private:
    const KoDbMText& mText;
    KoDbMTextObjectContextData* mData = nullptr;
    bool mAsked = false;
};
/// The MText's getters and setters of the same names, with the current scale data handed on.
KoGeVector3d mtextDirection(const KoDbMText& mtext, MTextCurrentData& current);
KoDbMText::AttachmentPoint mtextAttachment(MTextCurrentData& current);
Tarn::ErrorStatus setMTextAttachment(KoDbMText& mtext, KoDbMText::AttachmentPoint attachment,
                                     MTextCurrentData& current);
Tarn::ErrorStatus setMTextLocation(KoDbMText& mtext, const KoGePoint3d& location, MTextCurrentData& current);
Tarn::ErrorStatus setMTextTextHeight(KoDbMText& mtext, double height, MTextCurrentData& current);
/// Gives an MText outside any drawing the style of a record that the caller holds open or reads in place, as
/// setTextStyle gives it the record's id: an id whose record is at hand needs no look-up to be known valid.
void setMTextStyleOfRecord(KoDbMText& mtext, const KoDbTextStyleTableRecord& style);
/// Stores `contents` as setContents stores a text, the string itself taken over rather than copied; contents that
/// hold a null character end at it, as the text would. The answer is setContents's. With `plain` the caller answers
/// that the contents hold neither a null character nor a field code, as it found when it made them: they are then
/// not searched for either.
std::int32_t setMTextContents(KoDbMText& mtext, std::u16string contents, bool plain = false);
/// After a read of a drawing of that version: the round-trip sections of the extended data give back what the
/// format lacks, and go.
void restoreMTextRoundTrip(KoDbImpMText& mtext, std::int32_t version);

/// Prepares the MText for a drawing file of the version, inside the writer's transaction: the round-trip sections
/// of what the version lacks, the contents in the form it holds (the whole contents kept beside them in the
/// extension dictionary), and, for versions after the 2007 format, the columns split into an MText per further
/// column in the owner block. Whether anything was written that a read must take back.
bool decomposeMTextForSave(KoDbMText& mtext, std::int32_t version);
/// The listing lines that an MText shares with the MText of a multi-line attribute: style, annotative state,
/// location and normal in the current coordinate system, width, rotation, height, line spacing, attachment and flow
/// direction.
void listMTextLines(const KoDbMText& mtext);
/// The contents of each column of the laid-out text, with keepBreaks the break that ends a column kept; a field
/// that a column's end cuts stays whole in the column where it starts.
std::vector<std::u16string> columnTexts(const text::TextLayout& laid, bool keepBreaks);
/// Of consecutive pieces of contents (columns, lines), a field written at the end of one and again at the start of
/// the next, because the break between them cuts it, stays in the first only.
void keepFieldRunsWhole(std::vector<std::u16string>& pieces);
/// Of an MText whose "TEXT" field gives it its contents, the field's code laid out as the text it shows, so that
/// a column's contents are its share of the code; null without such a field.
std::unique_ptr<text::TextLayout> fieldCodeLayout(const KoDbMText& mtext);
/// A new MText of one column of the laid-out text, without columns, at the column's place and size, holding
/// `text` (of `columnTexts`); null when the column shows nothing. Of an MText with a field, the text is the
/// column's share of the field's code: the new MText gets a copy of the field with that code. The caller owns it.
KoDbMText* makeColumnMText(const KoDbMText& mtext, const text::TextLayout& laid, std::int32_t index,
                           std::u16string text);
/// The same for one entity, without splitting columns.
bool decomposeSingleMText(KoDbMText& mtext, std::int32_t version);
/// Takes back what a save left in the MText of a drawing read: the whole contents when the contents read are the
/// ones written, the column settings, and the column entities, whose text returns to the MText and which go.
void restoreMTextAfterSave(KoDbMText& mtext);
/// Removes from the MText's "TARN" extended data the round-trip section that the begin marker names, or with a
/// null marker every section and the marker of older writers; when something went, the list becomes the MText's
/// extended data again. A list given with a null marker is freed.
void stripRoundTripXData(KoDbMText& mtext, struct resbuf* chain, const char16_t* beginMarker);
/// Applies column settings that a read left pending; whether any were taken.
bool applyPendingColumnInfo(KoDbImpMText& mtext);
/// After a read: the whole contents that a save kept in the extension dictionary return when the contents read
/// are those it wrote; the record goes in any case.
void restoreFullContents(KoDbImpMText& mtext, std::int32_t version);

/// Gives an MText that has just been made its default placement at the annotation scales, as the look-up of its
/// default data makes it.
void makeNewMTextDefaultData(KoDbMText& mtext);
/// Stores the MText's scale data in its extension dictionary, as its protocol extension's saveContextData does.
void saveMTextContextData(const KoDbMText& mtext);

} // namespace kodb
