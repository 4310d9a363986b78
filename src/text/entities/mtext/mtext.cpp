// The MText: construction, its values, the placement it keeps per scale, its columns and background, and the
// layout it asks the text engine for.

#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/geometry/legacy/vector_kit.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/plane.h>
#include <kodb/objects/scales/context_data_manager.h>
#include <kodb/objects/scales/paper_orientation.h>
#include <kodb/platform/interop/guid.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/text_styles/text_style_table.h>
#include <kodb/text/markup/rich_text.h>

#include "database/ids/reference_check.h"
#include "foundation/basics/sound_real.h"
#include "text/entities/mtext/mtext_context_data_imp.h"
#include "text/entities/mtext/mtext_fields.h"
#include "text/entities/mtext/mtext_imp.h"
#include "text/entities/text_heights.h"

#include <algorithm>
#include <cmath>
#include <new>

KORX_CONS_DEFINE_MEMBERS(KoDbMText, KoDbEntity, .drawingVersion = KoDb::kZsfR12, .maintenanceVersion = 0,
                         .proxyFlags = 0, .ztxName = u"MTEXT", .appName = u"Plexibase Classes")

using Change = kodb::text::TextLayoutCache::Change;
using kodb::text::TextEditorColumns;

// The implementation

KoDbImpMText::KoDbImpMText(KoDbMText* mtext) : KoDbImpEntity(mtext) {}

// Frees the manager that is held at the end; managers replaced earlier are not reached from here.
KoDbImpMText::~KoDbImpMText()
{
    delete mContextManager;
}

void KoDbImpMText::setContextManager(KoDbObjectContextDataManager* manager)
{
    // Only stored: whoever replaces or removes a manager deletes the one it takes away.
    mContextManager = manager;
    // Another manager can bring other data for the scale, so no part of the cached layout is kept.
    markChanged(Change::kEverything);
}

// The data of the current annotation scale. The result can be null, and the callers in the public
// class test it before use.
KoDbMTextObjectContextData* KoDbImpMText::currentData() const
{
    settlePendingHeight();
    return getMTextAnnoScaleCurrentContextData(mtext());
}

KoDbMTextObjectContextData* kodb::MTextCurrentData::get()
{
    // mAsked is kept apart from mData so that a null answer is remembered too. The lookup runs
    // once per holder, so a holder should live no longer than the one operation it was made for.
    if (!mAsked) {
        mData = mText.mtextImp()->currentData();
        mAsked = true;
    }
    return mData;
}

KoDbMTextObjectContextData* KoDbImpMText::defaultData() const
{
    settlePendingHeight();
    return getMTextAnnoScaleDefaultContextData(mtext());
}

// Runs from getters, hence const. It must call the lookup function directly: going through
// defaultData() would come straight back here without end.
void KoDbImpMText::settlePendingHeight() const
{
    // The default data are asked for first: asking may bring the scales into memory.
    if (heightUnscaled)
        kodb::settlePendingHeight(mtext(), getMTextAnnoScaleDefaultContextData(mtext()), heightUnscaled, textHeight);
}

double KoDbImpMText::scaleOf(const KoDbMTextObjectContextData* data)
{
    return kodb::scaleOfData(data);
}

// The stored height is the one on the drawing, and the result is that height divided by the value
// of the scale. A stored 10 reads as 2.5 at a scale value of 4 and as 5 at a value of 2. Null data
// stand for the current scale.
double KoDbImpMText::heightAt(const KoDbMTextObjectContextData* data) const
{
    settlePendingHeight();
    return textHeight / scaleOf(data ? data : currentData());
}

// Turns kByStyle into a real direction by asking the text style. A style that is null or cannot be
// opened for reading gives left to right.
std::int32_t KoDbImpMText::resolvedFlowDirection() const
{
    if (flowDirection != KoDbMText::kByStyle)
        return flowDirection;
    bool vertical = false;
    KoDbObject* object = nullptr;
    if (!textStyle.isNull() &&
        kodbOpenKoDbObject(object, textStyle, KoDb::kForRead, KoDbTextStyleTableRecord::desc()) == Tarn::eOk) {
        // Read before the close, after which the record may no longer be used through this
        // pointer.
        vertical = KoDbTextStyleTableRecord::cast(object)->isVertical();
        (void)object->close();
    }
    return vertical ? KoDbMText::kTtoB : KoDbMText::kLtoR;
}

// Gathers what the engine needs for one scale's data. With null data the placement and columns
// keep the defaults of the request, and the rest is still filled in.
kodb::text::MTextLayoutRequest KoDbImpMText::layoutRequest(const KoDbMTextObjectContextData* data) const
{
    kodb::text::MTextLayoutRequest request;
    request.contents = contents;
    // A text outside any drawing, such as one that a dimension lays out, is measured in the drawing of its style.
    request.database = database() ? database() : textStyle.database();
    // Kept separately, because the database above may be the style's while the text itself is in
    // none.
    request.inDrawing = database() != nullptr;
    request.textStyle = textStyle;
    // The engine gets a positive height in every case; 0.2 stands in for a height that is zero,
    // negative or NaN.
    request.textHeight = heightAt(data) > 0.0 ? heightAt(data) : 0.2;
    request.lineSpacingStyle = static_cast<kodb::text::LineSpacingStyle>(lineSpacingStyle);
    request.lineSpacingFactor = lineSpacingFactor;
    request.wordBreak = (textFlags & kUseWordBreak) != 0;
    request.direction = static_cast<kodb::text::FlowDirection>(flowDirection);
    // drawNormal, and drawXAxis further down, take the place of the stored vectors while they are
    // set; the stored values do not change.
    request.normal = drawNormal ? *drawNormal : normal;
    request.color = mtext()->color();
    if (data) {
        request.location = data->location();
        request.xDirection = drawXAxis ? *drawXAxis : data->direction();
        request.definedWidth = data->definedWidth();
        request.definedHeight = data->definedHeight();
        const std::int32_t attachment = data->attachment();
        // The nine attachment points are numbered 1 to 9. Another number, such as 0 or 12, is laid
        // out as 1, the top left.
        request.attachment = static_cast<kodb::text::Attachment>(attachment >= 1 && attachment <= 9 ? attachment : 1);
        request.columns.type = static_cast<kodb::text::ColumnType>(data->columnType());
        request.columns.count = data->columnCount();
        request.columns.autoHeight = data->columnAutoHeight();
        request.columns.flowReversed = data->columnFlowReversed();
        request.columns.width = data->columnWidth();
        request.columns.gutter = data->columnGutter();
        // One height per column is handed over, including zero for a height not set and negative
        // values that an earlier layout measured.
        for (std::int32_t i = 0; i < data->columnCount(); ++i)
            request.columns.heights.push_back(data->columnHeight(i));
    }
    // The entity draws its own background: the engine only lays the text out.
    request.mask.enabled = false;
    return request;
}

namespace {

// A direction that an exchange file's read keeps: finite, within range and not zero.
bool soundDirection(const KoGeVector3d& v)
{
    return kodb::isSoundReal(v.x) && kodb::isSoundReal(v.y) && kodb::isSoundReal(v.z) && !v.isZeroLength();
}

// What a layout measured goes back to the data it was made for: the sizes, and for dynamic columns how many
// columns the text fills and, where the user set no height, minus the height each column took. These are not the
// user's changes: they do not mark the entity modified.
void keepMeasured(KoDbMTextObjectContextData& data, const kodb::text::TextLayout& laid)
{
    // Written straight into the values, past the setters of the data, which is what keeps a mere
    // measurement from counting as an edit.
    KoDbImpMTextObjectContextData& values = *data.mtextImp();
    values.values.actualWidth = laid.actualWidth();
    values.values.actualHeight = laid.actualHeight();
    // Null for data without columns. Static columns stop here as well, since their count is the
    // user's and not a result.
    kodb::text::TextEditorColumns* columns = values.columns.get();
    if (!columns || columns->type() != KoDbMText::kDynamicColumns)
        return;
    const std::int32_t count = std::min(laid.columnCount(), TextEditorColumns::kMaxCount);
    // The count is bounded by kMaxCount and replaces the earlier one, so after this a dynamic text
    // reports the columns it really fills.
    columns->set_count(count);
    if (columns->auto_height())
        return;
    // The sign tells who gave the height. A column at 0 that measured 12.5 becomes -12.5, while a
    // user's 20 is not zero and stays.
    for (std::int32_t i = 0; i < count; ++i)
        if (columns->height(i) == 0.0)
            columns->set_height(i, -laid.columnHeight(i));
}

} // namespace

// The measured sizes are kept with the data they were measured for.
const kodb::text::TextLayout* KoDbImpMText::layout(KoDbHostApplicationProgressMeter* meter) const
{
    // A field that gives the text its contents gives them now.
    (void)kodb::contentsFromField(*mtext());
    // Fetched after the field has given its contents, so that the checks below and the request see
    // the same state.
    KoDbMTextObjectContextData* current = currentData();
    // Another scale's data is another layout.
    if (current != mLaidOutFor)
        mLayoutCache.markChanged(Change::kEverything);
    // Only the address is remembered, for comparison; the data belong to the context manager's
    // side and are not read through this pointer.
    mLaidOutFor = current;
    // So is the same data at another scale, at a scale whose value changed, or along another normal.
    if (current) {
        const KoDbObjectId scale = current->scaleId();
        const double value = scaleOf(current);
        const KoGeVector3d& along = drawNormal ? *drawNormal : normal;
        // The first call finds no normal remembered and marks the cache. Later a scale value that
        // moves from 1 to 1.0000001 is within the tolerance and keeps the layout, while 1 to 1.5
        // does not. The contents are the same in this case, so only the parts that depend on
        // placement and size are marked.
        if (scale != mLaidOutScale || std::fabs(value - mLaidOutScaleValue) > 1e-6 || !mLaidOutNormal ||
            mLaidOutNormal->x != along.x || mLaidOutNormal->y != along.y || mLaidOutNormal->z != along.z)
            mLayoutCache.markChanged(Change::kRotation | Change::kDefinedWidth | Change::kDefinedHeight |
                                     Change::kColumns | Change::kLocation);
        mLaidOutScale = scale;
        mLaidOutScaleValue = value;
        mLaidOutNormal = along;
    }
    // Built after the marks above and from the same data, so the cache compares and lays out one
    // consistent state.
    kodb::text::MTextLayoutRequest request = layoutRequest(current);
    request.progressMeter = meter;
    // So is another colour of the text's own, which the runs without a colour of their own take.
    if (!mLaidOutColor || !(*mLaidOutColor == request.color))
        mLayoutCache.markChanged(Change::kEverything);
    mLaidOutColor = request.color;
    // Must be asked before the layout call, which brings the cache up to date; afterwards there
    // would be no telling whether this call made anything new.
    const bool stale = mLayoutCache.isStale();
    const kodb::text::TextLayout* made = mLayoutCache.layout(request);
    // A layout that came from the cache is not written back, as its sizes went to the data when it
    // was made.
    if (made && stale && current)
        keepMeasured(*current, *made);
    // Without a layout nothing was measured.
    if (!made && current) {
        // Old sizes would otherwise pass for those of the present text in actualWidth() and
        // actualHeight().
        current->mtextImp()->values.actualWidth = 0.0;
        current->mtextImp()->values.actualHeight = 0.0;
    }
    return made;
}

// Lays the text out for a scale's data without touching the cache, so the layout of the current
// scale survives. The caller owns the result, which is null when the engine makes none.
std::unique_ptr<kodb::text::TextLayout> KoDbImpMText::layoutAt(const KoDbMTextObjectContextData* data,
                                                               KoDbHostApplicationProgressMeter* meter) const
{
    (void)kodb::contentsFromField(*mtext());
    kodb::text::MTextLayoutRequest request = layoutRequest(data);
    request.progressMeter = meter;
    std::unique_ptr<kodb::text::TextLayout> made = kodb::text::TextLayout::create(request);
    // The measured sizes go back to the data even though they come in as const, because corners()
    // reads them from there.
    if (made && data)
        keepMeasured(*const_cast<KoDbMTextObjectContextData*>(data), *made);
    return made;
}

// The corner points of the text as placed by the given data, measured afresh if need be. Null data
// give an empty list.
std::vector<KoGePoint3d> KoDbImpMText::corners(const KoDbMTextObjectContextData* data) const
{
    if (!data)
        return {};
    // The layouts themselves are dropped. They run for their side effect, the measured sizes in
    // the data, which both branches below depend on; the current scale can use the cache, another
    // scale cannot.
    if (data == currentData())
        (void)layout();
    else
        (void)layoutAt(data);
    KoArray<KoGePoint3d> found;
    const bool vertical = resolvedFlowDirection() == KoDbMText::kTtoB;
    const KoDbPaperOrientationPE* paper = KoDbPaperOrientationPE::of(mtext());
    // A text that keeps to the paper's orientation ignores its stored direction. Its axes come
    // from the normal alone: with a normal of (0, 0, 1) and x of (1, 0, 0), up is (0, 1, 0).
    if (paper && paper->paperOrientation(mtext())) {
        const KoGeVector3d n = drawNormal ? *drawNormal : normal;
        const KoGeVector3d x = n.perpVector();
        const KoGeVector3d up = n.crossProduct(x).normal();
        getMTextCorners(found, x, up, data->attachment(), data->location(), data->actualWidth(), data->definedWidth(),
                        data->actualHeight(), data->definedHeight(), vertical, heightAt(data));
    } else {
        data->getCorners(found, normal, vertical, heightAt(data));
    }
    return std::vector<KoGePoint3d>(found.begin(), found.end());
}

// The data made before the MText had an id reach its extension dictionary.
void KoDbImpMText::attachToStub(KoDbStub* stub, bool newObject)
{
    // The base class goes first, since the save that follows needs the MText to have its id.
    KoDbImpEntity::attachToStub(stub, newObject);
    kodb::saveMTextContextData(*mtext());
}

// The public class

KoDbMText::KoDbMText() : KoDbEntity(new KoDbImpMText(this))
{
    // Every MText has its default placement from the start, also outside any database.
    kodb::makeNewMTextDefaultData(*this);
}

KoDbMText::~KoDbMText() = default;

KoDbImpMText* KoDbMText::mtextImp() const
{
    // The cast holds because the constructor hands the base class a KoDbImpMText.
    return static_cast<KoDbImpMText*>(imp());
}

Tarn::ErrorStatus KoDbMText::getClassID(kodb::platform::Guid* classId) const
{
    if (classId)
        *classId = kodb::platform::Guid{0x9906CDFC, 0xDB2C, 0x4126, {0x94, 0x22, 0x13, 0x13, 0x9B, 0x14, 0x84, 0x95}};
    return Tarn::eOk;
}

// Returns a copy that belongs to the caller, made with new[]. An empty text gives an empty string
// and not null, and running out of memory ends in the fatal error handler. The text comes through
// contentsFromField(), so a field's present value is what gets copied.
char16_t* KoDbMText::contents() const
{
    const std::u16string& text = kodb::contentsFromField(*this);
    // One unit more than the text, for the zero that ends it.
    char16_t* copy = new (std::nothrow) char16_t[text.size() + 1];
    if (!copy)
        KODB_FATAL(u"Out of memory in fieldText()\n");
    std::copy(text.begin(), text.end(), copy);
    copy[text.size()] = 0;
    return copy;
}

// The limit counts UTF-16 units; a cut never leaves half of a surrogate pair.
bool KoDbImpMText::cutToLimit(std::u16string& text)
{
    if (text.size() <= kMaxContents)
        return false;
    std::size_t keep = kMaxContents;
    // The last unit kept is the first half of a pair whose second half lies beyond the limit, so
    // it goes too and the text ends one unit short of the limit.
    if (text[keep - 1] >= 0xD800 && text[keep - 1] <= 0xDBFF)
        --keep;
    text.resize(keep);
    return true;
}

// Null clears the text and removes its field as well, which an empty string does not do here: that
// takes the normal way through setMTextContents().
std::int32_t KoDbMText::setContents(const char16_t* text)
{
    if (text)
        return kodb::setMTextContents(*this, text);
    assertWriteEnabled();
    KoDbImpMText& m = *mtextImp();
    m.markChanged(Change::kContents);
    m.contents.clear();
    m.contentsTruncated = false;
    (void)removeField(u"TEXT");
    return 0;
}

// Returns the error status as a number when the field cannot take the text, else 1 if the text was
// cut to the limit and 0 if it fitted. The contents are already stored when the field is asked, so
// they stay in place after such an error.
std::int32_t kodb::setMTextContents(KoDbMText& mtext, std::u16string contents, bool plain)
{
    mtext.assertWriteEnabled();
    KoDbImpMText& m = *mtext.mtextImp();
    m.markChanged(Change::kContents);
    // Unless the text is plain it ends at its first zero unit: five units a, b, zero, c, d leave
    // "ab".
    if (const std::size_t end = plain ? std::u16string::npos : contents.find(u'\0'); end != std::u16string::npos)
        contents.resize(end);
    m.contents = std::move(contents);
    // Cut before the field is told of the contents, so both hold the same text.
    m.contentsTruncated = KoDbImpMText::cutToLimit(m.contents);
    const Tarn::ErrorStatus status = kodb::contentsToField(mtext, plain);
    if (status != Tarn::eOk)
        return static_cast<std::int32_t>(status);
    return m.contentsTruncated ? 1 : 0;
}

std::int32_t KoDbMText::setContentsRTF(const char16_t* rtf)
{
    if (!rtf)
        return setContents(nullptr);
    // The converter is given the text's own style, height and colour as its starting point. The
    // height is the one at the current scale, with the same 0.2 as in layoutRequest() when there
    // is none.
    CRTFToMText convert;
    convert.textStyle = mtextImp()->textStyle;
    convert.textHeight = textHeight() > 0.0 ? textHeight() : 0.2;
    convert.defaultColour = entityColor().color();
    // The converted string lives until the end of this statement, which is long enough because
    // setContents() makes its own copy.
    return setContents(convert.Convert(rtf).c_str());
}

Tarn::ErrorStatus kodbOpenTextStyleTableRecord(KoDbObject*& record, KoDbObjectId id, KoDb::OpenMode mode,
                                               bool openErased)
{
    return kodbOpenKoDbObject(record, id, mode, KoDbTextStyleTableRecord::desc(), openErased);
}

KoDbObjectId KoDbMText::textStyle() const
{
    return mtextImp()->textStyle;
}

Tarn::ErrorStatus KoDbMText::setTextStyle(KoDbObjectId style)
{
    // Checked before the object is touched, so a refused style leaves the old one and the layout
    // as they were.
    if (const Tarn::ErrorStatus own = kodb::checkOwnReference(database(), style); own != Tarn::eOk)
        return own;
    assertWriteEnabled();
    mtextImp()->textStyle = style;
    mtextImp()->markChanged(Change::kTextStyle);
    return Tarn::eOk;
}

// Takes the style from an open record. Inside a drawing this is setTextStyle() with its check of
// the reference; outside there is no drawing to check against, so the id is stored directly.
void kodb::setMTextStyleOfRecord(KoDbMText& mtext, const KoDbTextStyleTableRecord& style)
{
    if (mtext.database()) {
        (void)mtext.setTextStyle(style.objectId());
        return;
    }
    mtext.assertWriteEnabled();
    mtext.mtextImp()->textStyle = style.objectId();
    mtext.mtextImp()->markChanged(Change::kTextStyle);
}

double KoDbMText::textHeight() const
{
    return mtextImp()->heightAt(nullptr);
}

Tarn::ErrorStatus KoDbMText::setTextHeight(double height)
{
    kodb::MTextCurrentData current(*this);
    return kodb::setMTextTextHeight(*this, height, current);
}

Tarn::ErrorStatus kodb::setMTextTextHeight(KoDbMText& mtext, double height, MTextCurrentData& current)
{
    // A height that is no valid real (NaN, an infinity, a denormal, beyond ±1e100) is an error to the audit, and an
    // exchange file's read would give the text the drawing's default height.
    if (!(height > 0.0) || !kodb::isSoundReal(height))
        return Tarn::eInvalidInput;
    mtext.assertWriteEnabled();
    KoDbImpMText& m = *mtext.mtextImp();
    // A pending height has to be settled first. Left for later, settling would work on the new
    // height as if it were the old one still waiting.
    m.settlePendingHeight();
    m.textHeight = height * KoDbImpMText::scaleOf(current.get());
    m.markChanged(Change::kTextHeight);
    return Tarn::eOk;
}

double KoDbMText::lineSpacingFactor() const
{
    return mtextImp()->lineSpacingFactor;
}

Tarn::ErrorStatus KoDbMText::setLineSpacingFactor(double factor)
{
    // Both ends are allowed: 0.25 and 4.0 pass, 0.2 and 5.0 do not.
    if (factor < 0.25 || factor > 4.0)
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    mtextImp()->lineSpacingFactor = factor;
    mtextImp()->markChanged(Change::kLineSpacing);
    return Tarn::eOk;
}

KoDb::LineSpacingStyle KoDbMText::lineSpacingStyle() const
{
    return static_cast<KoDb::LineSpacingStyle>(mtextImp()->lineSpacingStyle);
}

Tarn::ErrorStatus KoDbMText::setLineSpacingStyle(KoDb::LineSpacingStyle style)
{
    if (style != KoDb::kAtLeast && style != KoDb::kExactly)
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    mtextImp()->lineSpacingStyle = style;
    mtextImp()->markChanged(Change::kLineSpacing);
    return Tarn::eOk;
}

KoDbMText::FlowDirection KoDbMText::flowDirection() const
{
    return static_cast<FlowDirection>(mtextImp()->flowDirection);
}

Tarn::ErrorStatus KoDbMText::setFlowDirection(FlowDirection direction)
{
    if (direction != kLtoR && direction != kTtoB && direction != kByStyle)
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    // kByStyle is stored as such and not replaced by the style's present direction;
    // resolvedFlowDirection() looks it up when asked, so a later change of the style takes effect.
    mtextImp()->flowDirection = direction;
    mtextImp()->markChanged(Change::kFlowDirection);
    return Tarn::eOk;
}

// While a drawing normal is set it hides the stored one from callers. getEcs() and getPlane() use
// the stored normal regardless.
KoGeVector3d KoDbMText::normal() const
{
    const KoDbImpMText& m = *mtextImp();
    return m.drawNormal ? *m.drawNormal : m.normal;
}

Tarn::ErrorStatus KoDbMText::setNormal(const KoGeVector3d& normal)
{
    // The test is on the squared length, so it refuses vectors shorter than 0.00001: a length of
    // 0.000001 gives 1e-12. The division by the length further down needs this.
    if (normal.lengthSqrd() < 1e-10)
        return Tarn::eDegenerateGeometry;
    assertWriteEnabled();
    KoDbImpMText& m = *mtextImp();
    m.normal = normal.normal();
    m.markChanged(Change::kRotation);
    KoDbMTextObjectContextData* data = m.currentData();
    if (!data)
        return Tarn::eInvalidInput;
    // The direction has to lie in the new plane, so it is set again from an angle of 0 and the
    // former rotation is lost. To give a text both, set the normal first and the rotation after
    // it.
    return kodb::setMTextDataDirFromAngle(*data, 0.0, m.normal, database());
}

bool KoDbMText::useWordBreak() const
{
    return (mtextImp()->textFlags & KoDbImpMText::kUseWordBreak) != 0;
}

Tarn::ErrorStatus KoDbMText::setUseWordBreak(bool use)
{
    assertWriteEnabled();
    std::uint32_t& bits = mtextImp()->textFlags;
    bits = use ? (bits | KoDbImpMText::kUseWordBreak) : (bits & ~KoDbImpMText::kUseWordBreak);
    // The lines wrap again, as for a new width.
    mtextImp()->markChanged(Change::kDefinedWidth);
    return Tarn::eOk;
}

// Placement

KoGePoint3d KoDbMText::location() const
{
    const KoDbMTextObjectContextData* data = mtextImp()->currentData();
    return data ? data->location() : KoGePoint3d::kOrigin;
}

Tarn::ErrorStatus KoDbMText::setLocation(const KoGePoint3d& location)
{
    // The data are looked up through a holder, so a caller that sets several values with the kodb
    // functions can pass one holder along and pay for a single lookup.
    kodb::MTextCurrentData current(*this);
    return kodb::setMTextLocation(*this, location, current);
}

Tarn::ErrorStatus kodb::setMTextLocation(KoDbMText& mtext, const KoGePoint3d& location, MTextCurrentData& current)
{
    // A coordinate that is no valid real would put the text at the origin when an exchange file is read.
    if (!kodb::isSoundReal(location.x) || !kodb::isSoundReal(location.y) || !kodb::isSoundReal(location.z))
        return Tarn::eInvalidInput;
    mtext.assertWriteEnabled();
    // The location belongs to the current scale; the data of the other scales keep theirs.
    if (KoDbMTextObjectContextData* data = current.get())
        (void)data->setLocation(location);
    mtext.mtextImp()->markChanged(Change::kLocation);
    return Tarn::eOk;
}

KoGeVector3d KoDbMText::direction() const
{
    kodb::MTextCurrentData current(*this);
    return kodb::mtextDirection(*this, current);
}

// Three sources in order: the drawing's x axis while one is set, the current scale's data, and the
// world x axis when there are no data.
KoGeVector3d kodb::mtextDirection(const KoDbMText& mtext, MTextCurrentData& current)
{
    if (const KoGeVector3d* drawn = mtext.mtextImp()->drawXAxis)
        return *drawn;
    const KoDbMTextObjectContextData* data = current.get();
    return data ? data->direction() : KoGeVector3d::kXAxis;
}

Tarn::ErrorStatus KoDbMText::setDirection(const KoGeVector3d& direction)
{
    // A zero vector or one with an unsound coordinate is refused before write access is asked for.
    if (!soundDirection(direction))
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    KoDbMTextObjectContextData* data = mtextImp()->currentData();
    if (!data)
        return Tarn::eInvalidInput;
    mtextImp()->markChanged(Change::kRotation);
    return data->setDirection(direction);
}

// The angle is worked out from the stored direction and normal, not kept as a number. A text that
// keeps to the paper's orientation reports 0 whatever its direction is.
double KoDbMText::rotation() const
{
    const KoDbImpMText& m = *mtextImp();
    const KoDbPaperOrientationPE* paper = KoDbPaperOrientationPE::of(this);
    if (paper && paper->paperOrientation(const_cast<KoDbMText*>(this)))
        return 0.0;
    const KoDbMTextObjectContextData* data = m.currentData();
    return data ? kodb::mtextDataRotation(*data, m.normal, database()) : 0.0;
}

Tarn::ErrorStatus KoDbMText::setRotation(double angle)
{
    // An angle that is not finite gives no direction.
    if (!std::isfinite(angle))
        return Tarn::eInvalidInput;
    const KoDbPaperOrientationPE* paper = KoDbPaperOrientationPE::of(this);
    // Such a text takes its direction from the layout, so the call succeeds and changes nothing,
    // not even the layout marks.
    if (paper && paper->paperOrientation(this))
        return Tarn::eOk;
    assertWriteEnabled();
    KoDbImpMText& m = *mtextImp();
    m.markChanged(Change::kRotation);
    KoDbMTextObjectContextData* data = m.currentData();
    // The angle is turned into a direction in the plane of the stored normal, which therefore has
    // to be right already.
    return data ? kodb::setMTextDataDirFromAngle(*data, angle, m.normal, database()) : Tarn::eOk;
}

KoDbMText::AttachmentPoint KoDbMText::attachment() const
{
    kodb::MTextCurrentData current(*this);
    return kodb::mtextAttachment(current);
}

KoDbMText::AttachmentPoint kodb::mtextAttachment(MTextCurrentData& current)
{
    const KoDbMTextObjectContextData* data = current.get();
    return data ? data->attachment() : KoDbMText::kTopLeft;
}

Tarn::ErrorStatus KoDbMText::setAttachment(AttachmentPoint attachment)
{
    kodb::MTextCurrentData current(*this);
    return kodb::setMTextAttachment(*this, attachment, current);
}

// Changes which point of the text sits at the location and leaves the location itself, so the text
// shifts about it. setAttachmentMovingLocation() is the one that adjusts the location too.
Tarn::ErrorStatus kodb::setMTextAttachment(KoDbMText& mtext, KoDbMText::AttachmentPoint attachment,
                                           MTextCurrentData& current)
{
    // A range test on the numbers of the enumeration, whose first and last points are the top left
    // and the bottom right.
    if (attachment < KoDbMText::kTopLeft || attachment > KoDbMText::kBottomRight)
        return Tarn::eInvalidInput;
    mtext.assertWriteEnabled();
    if (KoDbMTextObjectContextData* data = current.get())
        (void)data->setAttachment(attachment);
    mtext.mtextImp()->markChanged(Change::kAttachment);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbMText::setAttachmentMovingLocation(AttachmentPoint attachment)
{
    if (attachment < kTopLeft || attachment > kBottomRight)
        return Tarn::eInvalidInput;
    KoDbImpMText& m = *mtextImp();
    KoDbMTextObjectContextData* data = m.currentData();
    if (!data)
        return Tarn::eInvalidInput;
    // Write access comes before the layout, which may store new sizes in the data.
    assertWriteEnabled();
    (void)m.layout();
    // The layout just made was for the old attachment, so the marks follow it. The data then work
    // out the new location from the sizes it measured.
    m.markChanged(Change::kAttachment | Change::kLocation);
    return data->setAttachmentMovingLocation(attachment, m.normal, m.heightAt(data));
}

double KoDbMText::width() const
{
    const KoDbMTextObjectContextData* data = mtextImp()->currentData();
    return data ? data->definedWidth() : 0.0;
}

Tarn::ErrorStatus KoDbMText::setWidth(double width)
{
    // A width that is no valid real would be read back from an exchange file as no width.
    if (!kodb::isSoundReal(width))
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    KoDbMTextObjectContextData* data = mtextImp()->currentData();
    // Without data there is nowhere to keep a width, and unlike setLocation() this is reported.
    if (!data)
        return Tarn::eNotApplicable;
    mtextImp()->markChanged(Change::kDefinedWidth);
    return data->setDefinedWidth(width);
}

double KoDbMText::height() const
{
    const KoDbMTextObjectContextData* data = mtextImp()->currentData();
    return data ? data->definedHeight() : 0.0;
}

Tarn::ErrorStatus KoDbMText::setHeight(double height)
{
    // Refused as its data refuses it, not answered eOk with nothing stored.
    if (!std::isfinite(height))
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    if (KoDbMTextObjectContextData* data = mtextImp()->currentData())
        (void)data->setDefinedHeight(height);
    mtextImp()->markChanged(Change::kDefinedHeight);
    return Tarn::eOk;
}

// The width the text really takes up, where width() is the one it was given. The layout runs for
// its side effect of bringing the value in the data up to date, so the value has to be read after
// it. Without a layout it reads 0.
double KoDbMText::actualWidth() const
{
    const KoDbMTextObjectContextData* data = mtextImp()->currentData();
    if (!data)
        return 0.0;
    (void)mtextImp()->layout();
    return data->actualWidth();
}

double KoDbMText::actualHeight() const
{
    const KoDbMTextObjectContextData* data = mtextImp()->currentData();
    if (!data)
        return 0.0;
    (void)mtextImp()->layout();
    return data->actualHeight();
}

namespace {

// Whether a layout has a line of text: the engine lays out empty contents as one empty line, which holds the
// caret of an editor but is no line of the MText.
bool hasLines(const kodb::text::TextLayout* laid)
{
    // One line with no text is no line, but two empty lines do count.
    return laid && laid->lineCount() > 0 && !(laid->lineCount() == 1 && laid->line(0).text.empty());
}

} // namespace

double KoDbMText::ascent() const
{
    // The layout can be null, and hasLines() covers that before the result is used.
    const kodb::text::TextLayout* laid = mtextImp()->layout();
    return hasLines(laid) ? laid->ascent() : 0.0;
}

double KoDbMText::descent() const
{
    const kodb::text::TextLayout* laid = mtextImp()->layout();
    return hasLines(laid) ? laid->descent() : 0.0;
}

// Background fill

bool KoDbMText::backgroundFillOn() const
{
    return (mtextImp()->textFlags & KoDbImpMText::kBackgroundFill) != 0;
}

namespace {

// The record made on first use: the drawing's background colour, and grey for a fill of its own.
MTextBackground& backgroundOf(KoDbImpMText& m)
{
    if (!m.background) {
        // The flag is raised together with the new record and not on later calls, so a choice made
        // afterwards through setUseBackgroundColor() stands.
        m.background = std::make_unique<MTextBackground>();
        (void)m.background->fillColor.setRGB(200, 200, 200);
        m.textFlags |= KoDbImpMText::kUseBackgroundColor;
    }
    return *m.background;
}

} // namespace

// No layout mark is set by the background setters, because layoutRequest() turns the mask off and
// the fill has no part in the layout.
Tarn::ErrorStatus KoDbMText::setBackgroundFill(bool on)
{
    assertWriteEnabled();
    KoDbImpMText& m = *mtextImp();
    if (on) {
        m.textFlags |= KoDbImpMText::kBackgroundFill;
        (void)backgroundOf(m);
    } else {
        // The record stays, so colour, transparency and scale factor are the same when the fill is
        // turned on again.
        m.textFlags &= ~KoDbImpMText::kBackgroundFill;
    }
    return Tarn::eOk;
}

bool KoDbMText::useBackgroundColorOn() const
{
    return (mtextImp()->textFlags & KoDbImpMText::kUseBackgroundColor) != 0;
}

Tarn::ErrorStatus KoDbMText::setUseBackgroundColor(bool use)
{
    assertWriteEnabled();
    std::uint32_t& bits = mtextImp()->textFlags;
    bits = use ? (bits | KoDbImpMText::kUseBackgroundColor) : (bits & ~KoDbImpMText::kUseBackgroundColor);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbMText::getBackgroundFillColor(KoCmColor& color) const
{
    // Until something has first used the background there is no record to read, and the argument
    // is left untouched. The two getters further down answer in the same way.
    if (!mtextImp()->background)
        return Tarn::eNotApplicable;
    color = mtextImp()->background->fillColor;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbMText::setBackgroundFillColor(const KoCmColor& color)
{
    assertWriteEnabled();
    KoDbImpMText& m = *mtextImp();
    // Giving a colour also turns the fill on, as giving a transparency or a scale factor does.
    m.textFlags |= KoDbImpMText::kBackgroundFill;
    backgroundOf(m).fillColor = color;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbMText::getBackgroundTransparency(KoCmTransparency& transparency) const
{
    if (!mtextImp()->background)
        return Tarn::eNotApplicable;
    transparency = mtextImp()->background->transparency;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbMText::setBackgroundTransparency(const KoCmTransparency& transparency)
{
    assertWriteEnabled();
    KoDbImpMText& m = *mtextImp();
    m.textFlags |= KoDbImpMText::kBackgroundFill;
    backgroundOf(m).transparency = transparency;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbMText::getBackgroundScaleFactor(double& factor) const
{
    if (!mtextImp()->background)
        return Tarn::eNotApplicable;
    factor = mtextImp()->background->scaleFactor;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbMText::setBackgroundScaleFactor(double factor)
{
    assertWriteEnabled();
    KoDbImpMText& m = *mtextImp();
    m.textFlags |= KoDbImpMText::kBackgroundFill;
    backgroundOf(m).scaleFactor = factor;
    return Tarn::eOk;
}

// Columns

namespace {

// Static columns fill the defined width.
void fitStaticWidth(KoDbImpMText& m, KoDbMTextObjectContextData& data)
{
    if (data.columnType() != KoDbMText::kStaticColumns)
        return;
    // Gutters lie between columns, so there is one fewer of them: 3 columns of 10 with gutters of
    // 2 need 3 * 10 + 2 * 2 = 34.
    const std::int32_t count = data.columnCount();
    (void)data.setDefinedWidth(count * data.columnWidth() + data.columnGutter() * (count - 1));
    m.markChanged(Change::kDefinedWidth);
}

// The current scale's data of an MText that has columns; null for one without.
const KoDbMTextObjectContextData* withColumns(const KoDbMTextObjectContextData* data)
{
    return data && data->columnType() != KoDbMText::kNoColumns ? data : nullptr;
}

// Changes a size of the columns (a valid one, else eInvalidInput) of an MText that has them, and fits the defined
// width of static columns to them again. A size that is no finite real is not valid: the defined width would not
// be one either, and a save's columns would stand nowhere.
template <class Resize>
Tarn::ErrorStatus resizeColumns(KoDbMText& mtext, KoDbImpMText& m, bool valid, Resize resize)
{
    // The caller works out whether the size is valid, and this is tested first: a bad size on a
    // text without columns is eInvalidInput, not eNotApplicable. Both refusals come before write
    // access is asked for.
    if (!valid)
        return Tarn::eInvalidInput;
    KoDbMTextObjectContextData* data = m.currentData();
    if (!withColumns(data))
        return Tarn::eNotApplicable;
    mtext.assertWriteEnabled();
    resize(*data);
    m.markChanged(Change::kColumns);
    // After the resize, since the width is computed from the sizes now in the data.
    fitStaticWidth(m, *data);
    return Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus KoDbMText::getColumnType(ColumnType& type) const
{
    const KoDbMTextObjectContextData* data = mtextImp()->currentData();
    if (!data)
        return Tarn::eNotApplicable;
    // A text without columns answers kNoColumns with eOk, whereas the getters for count, width and
    // gutter refuse it.
    type = data->columnType();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbMText::setColumnType(ColumnType type)
{
    KoDbMTextObjectContextData* data = mtextImp()->currentData();
    // A text with no defined width has nothing to divide, so it takes no column type at all;
    // setStaticColumns() and setDynamicColumns() have no such condition.
    if (!data || data->definedWidth() == 0.0)
        return Tarn::eNotApplicable;
    assertWriteEnabled();
    mtextImp()->markChanged(Change::kColumns);
    return data->setColumnType(type);
}

Tarn::ErrorStatus KoDbMText::getColumnCount(std::int32_t& count) const
{
    const KoDbMTextObjectContextData* data = mtextImp()->currentData();
    if (!withColumns(data))
        return Tarn::eNotApplicable;
    // No layout is run here. For dynamic columns this is the number that the latest layout stored
    // through keepMeasured().
    count = data->columnCount();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbMText::setColumnCount(std::int32_t count)
{
    return resizeColumns(*this, *mtextImp(), TextEditorColumns::valid_count(count),
                         [count](KoDbMTextObjectContextData& data) { (void)data.setColumnCount(count); });
}

Tarn::ErrorStatus KoDbMText::getColumnWidth(double& width) const
{
    const KoDbMTextObjectContextData* data = mtextImp()->currentData();
    if (!withColumns(data))
        return Tarn::eNotApplicable;
    width = data->columnWidth();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbMText::setColumnWidth(double width)
{
    return resizeColumns(*this, *mtextImp(), TextEditorColumns::valid_width(width) && std::isfinite(width),
                         [width](KoDbMTextObjectContextData& data) { (void)data.setColumnWidth(width); });
}

Tarn::ErrorStatus KoDbMText::getColumnGutterWidth(double& gutter) const
{
    const KoDbMTextObjectContextData* data = mtextImp()->currentData();
    if (!withColumns(data))
        return Tarn::eNotApplicable;
    gutter = data->columnGutter();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbMText::setColumnGutterWidth(double gutter)
{
    return resizeColumns(*this, *mtextImp(), TextEditorColumns::valid_gutter(gutter) && std::isfinite(gutter),
                         [gutter](KoDbMTextObjectContextData& data) { (void)data.setColumnGutter(gutter); });
}

Tarn::ErrorStatus KoDbMText::getColumnAutoHeight(bool& autoHeight) const
{
    const KoDbMTextObjectContextData* data = mtextImp()->currentData();
    // Automatic height has a meaning for dynamic columns alone, so static ones are refused along
    // with none.
    if (!data || data->columnType() != kDynamicColumns)
        return Tarn::eNotApplicable;
    autoHeight = data->columnAutoHeight();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbMText::setColumnAutoHeight(bool autoHeight)
{
    KoDbMTextObjectContextData* data = mtextImp()->currentData();
    if (!data || data->columnType() != kDynamicColumns)
        return Tarn::eNotApplicable;
    assertWriteEnabled();
    mtextImp()->markChanged(Change::kColumns);
    return data->setColumnAutoHeight(autoHeight);
}

Tarn::ErrorStatus KoDbMText::getColumnFlowReversed(bool& reversed) const
{
    const KoDbMTextObjectContextData* data = mtextImp()->currentData();
    if (!withColumns(data))
        return Tarn::eNotApplicable;
    reversed = data->columnFlowReversed();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbMText::setColumnFlowReversed(bool reversed)
{
    KoDbMTextObjectContextData* data = mtextImp()->currentData();
    if (!withColumns(data))
        return Tarn::eNotApplicable;
    assertWriteEnabled();
    mtextImp()->markChanged(Change::kColumns);
    return data->setColumnFlowReversed(reversed);
}

Tarn::ErrorStatus KoDbMText::getColumnHeight(std::int32_t index, double& height) const
{
    const KoDbMTextObjectContextData* data = mtextImp()->currentData();
    if (!data || data->columnType() != kDynamicColumns || data->columnAutoHeight())
        return Tarn::eNotApplicable;
    if (index < 0 || index >= data->columnCount())
        return Tarn::eInvalidInput;
    // A measured height is stored as a negative number and is not the user's, so a stored -12.5 is
    // given out as 0, meaning not set.
    height = std::max(data->columnHeight(index), 0.0);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbMText::setColumnHeight(std::int32_t index, double height)
{
    // The height is tested first, then whether heights apply, then the index; the data change
    // after the three tests have passed.
    if (!TextEditorColumns::valid_height(height) || !std::isfinite(height))
        return Tarn::eInvalidInput;
    KoDbMTextObjectContextData* data = mtextImp()->currentData();
    if (!data || data->columnType() != kDynamicColumns || data->columnAutoHeight())
        return Tarn::eNotApplicable;
    if (index < 0 || index >= data->columnCount())
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    mtextImp()->markChanged(Change::kColumns);
    // A height other than zero is from then on left alone by keepMeasured().
    return data->setColumnHeight(index, height);
}

namespace {

// Columns without a defined height take the measured one, else the text height.
void settleColumnHeight(KoDbImpMText& m, KoDbMTextObjectContextData& data, double textHeight)
{
    // A height already defined wins. Otherwise a text last measured at 12 gets 12, and one that
    // was not measured yet gets the height of a single letter line, so the columns do not start at
    // zero.
    if (data.definedHeight() != 0.0)
        return;
    (void)data.setDefinedHeight(data.actualHeight() != 0.0 ? data.actualHeight() : textHeight);
    m.markChanged(Change::kDefinedHeight);
}

} // namespace

Tarn::ErrorStatus KoDbMText::setStaticColumns(double width, double gutter, std::int32_t count)
{
    if (!TextEditorColumns::valid_count(count) || width <= 0.0 || gutter < 0.0)
        return Tarn::eInvalidInput;
    // A width, gutter or defined width that is no finite real would place every column but the first nowhere.
    if (!std::isfinite(count * width + (count - 1) * gutter))
        return Tarn::eInvalidInput;
    KoDbImpMText& m = *mtextImp();
    KoDbMTextObjectContextData* data = m.currentData();
    if (!data)
        return Tarn::eNotApplicable;
    assertWriteEnabled();
    (void)data->setColumnType(kStaticColumns);
    (void)data->setColumnWidth(width);
    (void)data->setColumnGutter(gutter);
    (void)data->setColumnCount(count);
    m.markChanged(Change::kColumns);
    // Needs the type, sizes and count that were stored above; before them it would find another
    // type or fit to old numbers.
    fitStaticWidth(m, *data);
    settleColumnHeight(m, *data, textHeight());
    return Tarn::eOk;
}

// Sets no count, because the layout decides how many dynamic columns the text fills. The defined
// width is left as it was for the same reason.
Tarn::ErrorStatus KoDbMText::setDynamicColumns(double width, double gutter, bool autoHeight)
{
    if (width <= 0.0 || gutter < 0.0)
        return Tarn::eInvalidInput;
    KoDbImpMText& m = *mtextImp();
    KoDbMTextObjectContextData* data = m.currentData();
    if (!data)
        return Tarn::eNotApplicable;
    assertWriteEnabled();
    (void)data->setColumnType(kDynamicColumns);
    (void)data->setColumnWidth(width);
    (void)data->setColumnGutter(gutter);
    (void)data->setColumnAutoHeight(autoHeight);
    m.markChanged(Change::kColumns);
    // The text height is read at the current scale, the same one whose data are being changed.
    settleColumnHeight(m, *data, textHeight());
    return Tarn::eOk;
}

// The format codes, one a line

#define KODB_FORMAT_CODE(NAME, TEXT)  \
    const char16_t* KoDbMText::NAME() \
    {                                 \
        return TEXT;                  \
    }

// The results point to literals that last for the whole run, so callers must not free them. A
// doubled backslash in the source is one in the text: alignChange() gives two units, a backslash
// and A. For underline and overline the capital turns the line on and the small letter turns it
// off.
KODB_FORMAT_CODE(blockBegin, u"{")
KODB_FORMAT_CODE(blockEnd, u"}")
KODB_FORMAT_CODE(alignChange, u"\\A")
KODB_FORMAT_CODE(stackStart, u"\\S")
KODB_FORMAT_CODE(paragraphBreak, u"\\P")
KODB_FORMAT_CODE(lineBreak, u"\\p")
KODB_FORMAT_CODE(trackChange, u"\\T")
KODB_FORMAT_CODE(obliqueChange, u"\\Q")
KODB_FORMAT_CODE(widthChange, u"\\W")
KODB_FORMAT_CODE(heightChange, u"\\H")
KODB_FORMAT_CODE(fontChange, u"\\F")
KODB_FORMAT_CODE(colorChange, u"\\C")
KODB_FORMAT_CODE(underlineOff, u"\\l")
KODB_FORMAT_CODE(underlineOn, u"\\L")
KODB_FORMAT_CODE(overlineOff, u"\\o")
KODB_FORMAT_CODE(overlineOn, u"\\O")
KODB_FORMAT_CODE(nonBreakSpace, u"\\~")
#undef KODB_FORMAT_CODE

// The entity

void KoDbMText::getEcs(KoGeMatrix3d& ecs) const
{
    // Built from the stored normal, so a normal that is set for drawing does not change the
    // entity's coordinate system.
    ecs = KoGeMatrix3d::planeToWorld(mtextImp()->normal);
}

// The plane goes through the location at the current scale, so its point can differ from scale to
// scale.
Tarn::ErrorStatus KoDbMText::getPlane(KoGePlane& plane, KoDb::Planarity& planarity) const
{
    (void)plane.set(location(), mtextImp()->normal);
    planarity = KoDb::kPlanar;
    return Tarn::eOk;
}

void KoDbMText::subSetDatabaseDefaults(KoDbDatabase* database)
{
    if (!database)
        return;
    KoDbImpMText& m = *mtextImp();
    // Fills in what is still unset and keeps a style or height given earlier. A null database
    // changes nothing.
    if (m.textStyle.isNull()) {
        m.textStyle = database->textstyle();
        m.markChanged(Change::kTextStyle);
    }
    if (m.textHeight <= 0.0) {
        m.textHeight = database->textsize();
        m.markChanged(Change::kTextHeight);
    }
}

// Its linetype does not show in an MText: the change does not redraw it.
Tarn::ErrorStatus KoDbMText::setLinetype(KoDbObjectId linetypeId, bool doSubents)
{
    // An exact test of the class, so a class derived from this one keeps its redraw mark.
    const bool plain = isA() == KoDbMText::desc();
    // Remembered before the base class sets the mark, so that a redraw due to an earlier change is
    // not cancelled below.
    const bool markedBefore = (mtextImp()->flags() & KoDbImpObject::kGraphicsModified) != 0;
    const Tarn::ErrorStatus status = KoDbEntity::setLinetype(linetypeId, doSubents);
    if (status == Tarn::eOk && plain && database() && !markedBefore)
        recordGraphicsModified(false);
    return status;
}

// The eraser of a dimension's block closes the MTexts it erases without this hook (plainWhenErasedEntityClass): for
// an erased MText it must stay the entity's own.
Tarn::ErrorStatus KoDbMText::subClose()
{
    // Saves when the text was open for writing, its graphics changed, it still exists and it lives
    // in a drawing. The save has to come before the base class closes the object, while it can
    // still be written.
    if (isWriteEnabled() && isModifiedGraphics() && !isErased() && database())
        kodb::saveMTextContextData(*this);
    return KoDbEntity::subClose();
}
