// The exchange filing of an MText, the group codes that its column data and entity lists carry, and its legacy
// entity record.

#include <kodb/database/core/database.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/legacy/legacy_record.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/objects/scales/context_data_iterators.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/tables/record_index.h>
#include <kodb/symbols/text_styles/text_style_table.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "database/filers/exchange/ztx_refusals.h"
#include "database/legacy/legacy_kinds.h"
#include "foundation/basics/sound_real.h"
#include "text/entities/mtext/mtext_context_data_imp.h"
#include "text/entities/mtext/mtext_fields.h"
#include "text/entities/mtext/mtext_imp.h"

#include <algorithm>
#include <cmath>
#include <optional>

using Change = kodb::text::TextLayoutCache::Change;
using kodb::text::TextEditorColumns;

namespace {

// The name under which both context refreshers in the exchange read find the annotation scale
// data.
constexpr const char16_t* kAnnotationScales = u"KODB_ANNOTATIONSCALES";
constexpr const char16_t* kSubclass = u"KoDbMText";
// Counted in UTF-16 units, not characters, so a character outside the basic plane takes two of
// them.
constexpr std::size_t kPiece = 250;

// The group codes of the MText in the exchange format.
#include "text/entities/mtext/mtext_groups.h"

// An entity list is recognised by its bag filer. Reader and writer both branch on this: a list
// works on the current scale's data and carries heights without the scale, while every other filer
// works on the default data.
bool isList(const KoDbZtxFiler* filer)
{
    return filer->filerType() == KoDb::kBagFiler;
}

// When the filer cannot tell its version, both values fall back to the current ones, whatever the
// failed call left in them, so the version tests of the callers then choose the newest form.
std::int32_t versionOf(const KoDbZtxFiler* filer, std::int32_t* maintenance = nullptr)
{
    KoDb::KoDbZsfVersion version = KoDb::kZsfCurrent;
    KoDb::MaintenanceReleaseVersion release = KoDb::kMReleaseCurrent;
    if (filer->zsfVersion(version, release) != Tarn::eOk) {
        version = KoDb::kZsfCurrent;
        release = KoDb::kMReleaseCurrent;
    }
    if (maintenance)
        *maintenance = release;
    return version;
}

// The style at index 0 of the drawing's table, or a null id without a drawing or when the lookup
// fails. The writer leaves this style out of files and the reader starts from it, so both sides
// must keep using the same function.
KoDbObjectId firstTextStyle(KoDbDatabase* database)
{
    KoDbObjectId id;
    if (!database || indexToObjectId(id, 0, kMemberTextStyle, database) != Tarn::eOk)
        return KoDbObjectId::kNull;
    return id;
}

} // namespace

Tarn::ErrorStatus KoDbMText::ztxOutFields(KoDbZtxFiler* filer) const
{
    // An embedded MText has a start mark in place of the entity groups and the subclass marker.
    // The reader tests the same flag, so the flag must have the same value for writing and for
    // reading.
    if (mtextImp()->embeddedFiling) {
        (void)filer->writeEmbeddedObjectStart();
    } else {
        const Tarn::ErrorStatus status = KoDbEntity::ztxOutFields(filer);
        if (status != Tarn::eOk)
            return status;
        (void)filer->writeString(kodb::ztx::kSubclassMarker, kSubclass);
    }
    return mtextImp()->ztxOutFields(filer);
}

Tarn::ErrorStatus KoDbImpMText::ztxOutFields(KoDbZtxFiler* filer) const
{
    const bool list = isList(filer);
    std::int32_t maintenance = 0;
    const std::int32_t version = versionOf(filer, &maintenance);
    // Entity lists hand out the placement of the current scale; files carry the default scale's.
    const KoDbMTextObjectContextData* data = list ? currentData() : defaultData();
    // Without context data a default placement is written, so the placement groups are still
    // there.
    const KoDbMTextPlacement placement = data ? data->mtextImp()->values : KoDbMTextPlacement();
    (void)filer->writePoint3d(kGroupLocation, placement.location);
    (void)filer->writeDouble(kGroupTextHeight, textHeight / scaleOf(data));
    (void)filer->writeDouble(kGroupWidth, placement.definedWidth);
    // The defined height goes out just for versions after 2007, whereas the background further
    // down is already filed for 2007 itself.
    if (version > KoDb::kZsf2007)
        (void)filer->writeDouble(kGroupDefinedHeight, placement.definedHeight);
    (void)filer->writeInt16(kGroupAttachment, static_cast<std::int16_t>(placement.attachment));
    (void)filer->writeInt16(kGroupFlowDirection, static_cast<std::int16_t>(flowDirectionFor(version, maintenance)));
    // A save prepared contents in the form the file holds; the field keeps the checksum of what is written.
    const bool prepared = filer->filerType() == KoDb::kFileFiler && !saveContents.empty() && !contents.empty();
    if (prepared)
        kodb::recordMTextFieldChecksum(*mtext(), saveContents, version <= KoDb::kZsf2007, false);
    else if (filer->filerType() == KoDb::kFileFiler)
        kodb::recordMTextFieldChecksum(*mtext(), version <= KoDb::kZsf2007, false);
    else
        (void)kodb::contentsFromField(*mtext());
    const std::u16string& written = prepared ? saveContents : contents;
    // Pieces of 250 units; a piece never ends inside a surrogate pair, which a file could not carry.
    std::size_t at = 0;
    // The comparison is strict, so the closing group below is written for every text, even an
    // empty one. 600 units go out as pieces of 250 and 250 and a closing 100; exactly 250 units
    // need no piece at all. The subtraction cannot wrap, since a step is at most 250 and more than
    // 250 units remain.
    while (written.size() - at > kPiece) {
        std::size_t length = kPiece;
        // D800 to DBFF are the first halves of surrogate pairs. If the 250th unit is one, the
        // piece shrinks to 249 and the whole pair opens the next piece.
        if (written[at + length - 1] >= 0xD800 && written[at + length - 1] <= 0xDBFF)
            --length;
        (void)filer->writeString(kGroupTextPiece, written.substr(at, length).c_str());
        // Advances by the length really written, not by the piece size; otherwise a shortened
        // piece would lose the first half of its pair.
        at += length;
    }
    (void)filer->writeString(kGroupText, written.substr(at).c_str());
    if (!textStyle.isNull()) {
        KoDbObject* object = nullptr;
        // A style that cannot be opened ends the filing with that error, after the text groups
        // have already gone out.
        const Tarn::ErrorStatus opened =
            kodbOpenKoDbObject(object, textStyle, KoDb::kForRead, KoDbTextStyleTableRecord::desc());
        if (opened != Tarn::eOk)
            return opened;
        const char16_t* name = nullptr;
        // Files omit the name of the drawing's first style, because the reader begins with that
        // style when no name follows. Lists name the style in every case.
        if (list || textStyle != firstTextStyle(textStyle.database()))
            if (KoDbTextStyleTableRecord::cast(object)->getName(name) == Tarn::eOk && name)
                (void)filer->writeString(kGroupStyle, name);
        (void)object->close();
    }
    if (list || !(normal.x == 0.0 && normal.y == 0.0 && normal.z == 1.0))
        (void)filer->writeVector3d(kGroupNormal, normal);
    // A file can drop an X axis direction because the reader resets the direction to the X axis
    // before it takes any group. The test is exact, so a direction that is off by a rounding error
    // is written.
    if (list || !(placement.direction.x == 1.0 && placement.direction.y == 0.0 && placement.direction.z == 0.0))
        (void)filer->writeVector3d(kGroupDirection, placement.direction);
    if (list) {
        // The layout has to run before the actual width and height are asked for, so that they
        // belong to the present contents.
        if (data == currentData())
            (void)layout();
        (void)filer->writeDouble(kGroupActualWidth, data ? data->actualWidth() : 0.0);
        (void)filer->writeDouble(kGroupActualHeight, data ? data->actualHeight() : 0.0);
        (void)filer->writeDouble(kGroupRotation, data ? kodb::mtextDataRotation(*data, normal, database()) : 0.0);
    }
    if (version > KoDb::kZsfR14) {
        (void)filer->writeInt16(kGroupLineSpacingStyle, static_cast<std::int16_t>(lineSpacingStyle));
        (void)filer->writeDouble(kGroupLineSpacingFactor, lineSpacingFactor);
    }
    // Just these two background bits are filed. The word break bit stays out, and the reader
    // therefore carries it over from the object.
    const std::uint32_t kept = textFlags & (kBackgroundFill | kUseBackgroundColor);
    if (version >= KoDb::kZsf2007 && kept != 0) {
        (void)filer->writeInt32(kGroupBackgroundFlags, static_cast<std::int32_t>(kept));
        // Colour, scale and transparency follow only a fill of its own. With the drawing's
        // background colour alone, the flags group stands by itself, which the reader accepts.
        if ((textFlags & kBackgroundFill) != 0) {
            // A set fill flag without a stored background writes the defaults, since the reader
            // refuses a fill flag that comes without any fill group.
            const MTextBackground fill = background ? *background : MTextBackground();
            (void)fill.fillColor.ztxOut(filer, 1);
            (void)filer->writeDouble(kGroupBackgroundScale, fill.scaleFactor);
            (void)filer->writeUInt32(kGroupBackgroundTransparency, fill.transparency.serializeOut());
        }
    }
    // The results of the single writes above are dropped; the caller learns of a failure from the
    // status the filer holds.
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbMText::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    // One of the two is constructed, depending on the filer. They are declared out here so that
    // the chosen one lives until the function returns, past the reading and on the early exits
    // too.
    std::optional<KoDbObjectContextDataRefresher> kept;
    std::optional<KoDbObjectContextDataRefresher> reloaded;
    if (filer->filerType() == KoDb::kFileFiler)
        reloaded.emplace(this, KoString(kAnnotationScales), true);
    else
        kept.emplace(this, KoString(kAnnotationScales));
    if (mtextImp()->embeddedFiling) {
        // Without the start mark no group of the MText is read and the object's own fields stay as
        // they are.
        if (!filer->atEmbeddedObjectStart())
            return filer->filerStatus();
        return mtextImp()->ztxInFields(filer);
    }
    const Tarn::ErrorStatus status = KoDbEntity::ztxInFields(filer);
    if (status != Tarn::eOk || !filer->atSubclassData(kSubclass))
        return filer->filerStatus();
    return mtextImp()->ztxInFields(filer);
}

namespace {

/// What the exchange reader of an MText has gathered so far; it is stored once every group is read.
struct MTextIn
{
    // The context data that receive the placement: the current scale's for a list, the default
    // scale's otherwise.
    KoDbMTextObjectContextData* data = nullptr;
    KoDbDatabase* drawing = nullptr;
    bool list = false;
    // The factor by which a height from a list is multiplied to give the stored text height.
    double scale = 1.0;
    // The drawing's text size, which stands in for a height that is unsound or not positive.
    double textSize = 0.2;
    std::u16string text;
    KoDbObjectId style;
    KoDbMTextPlacement placement;
    KoGeVector3d normal;
    double height = 0.0;
    // Set when the height came from a file and has not been multiplied by the scale.
    bool unscaled = false;
    std::uint32_t backgroundFlags = 0;
    // Empty until the first fill group arrives, so its presence also records that such a group was
    // seen.
    std::optional<MTextBackground> fill;
    // An unknown group does not stop the reading; it is remembered here and reported after
    // everything has been stored.
    bool invalidCode = false;
    // Kept optional so that a missing rotation, unlike one of zero, leaves the direction as read.
    std::optional<double> rotation;
};

KoGePoint3d pointOf(const resbuf& item)
{
    return KoGePoint3d(item.resval.rpoint[0], item.resval.rpoint[1], item.resval.rpoint[2]);
}

/// A direction read as it stands, made a unit vector; an unsound or zero one gives the fallback.
KoGeVector3d soundDirection(const KoGeVector3d& v, const KoGeVector3d& fallback)
{
    // The zero length test comes before the normalising, which would have no direction to work
    // with.
    return kodb::isSoundReal(v.x) && kodb::isSoundReal(v.y) && kodb::isSoundReal(v.z) && !v.isZeroLength() ? v.normal()
                                                                                                           : fallback;
}

// Negative and unsound lengths both become 0.0.
double soundLength(double value)
{
    return kodb::isSoundReal(value) && value >= 0.0 ? value : 0.0;
}

/// A named style starts from the drawing's current one (that of the filer's drawing when a file is read into
/// another); a style of that name which is not a shape file replaces it.
KoDbObjectId styleNamed(const MTextIn& in, KoDbZtxFiler* filer, const char16_t* name)
{
    // The style gathered so far survives only if there is no drawing to ask or that drawing has no
    // current style.
    KoDbObjectId style = in.style;
    KoDbDatabase* named = !in.list && filer->database() ? filer->database() : in.drawing;
    if (named && !named->textstyle().isNull())
        style = named->textstyle();
    KoDbTextStyleTable* table = nullptr;
    // A null name, an unknown name or a record that cannot be opened all leave the current style
    // chosen above; none of them is reported as an error.
    if (named && name && named->getSymbolTable(table, KoDb::kForRead) == Tarn::eOk) {
        KoDbObjectId found;
        KoDbObject* record = nullptr;
        if (table->getAt(name, found) == Tarn::eOk &&
            kodbOpenKoDbObject(record, found, KoDb::kForRead, KoDbTextStyleTableRecord::desc()) == Tarn::eOk) {
            if (!KoDbTextStyleTableRecord::cast(record)->isShapeFile())
                style = found;
            (void)record->close();
        }
        (void)table->close();
    }
    return style;
}

/// Takes one group of the MText's own.
void readMTextGroup(KoDbImpMText& imp, KoDbZtxFiler* filer, const resbuf& item, MTextIn& in)
{
    // Starts from the MText's present background, so a group that sets the scale alone keeps the
    // other fill values. Later fill groups then add to the same copy.
    const auto fillOf = [&]() -> MTextBackground& {
        if (!in.fill)
            in.fill = imp.background ? *imp.background : MTextBackground();
        return *in.fill;
    };
    switch (item.restype) {
    case kGroupText:
    case kGroupTextPiece:
        // Both text codes append in the order read, so the closing group does not end the text and
        // a further piece would still be added.
        if (item.resval.rstring)
            in.text += item.resval.rstring;
        break;
    case kGroupStyle: in.style = styleNamed(in, filer, item.resval.rstring); break;
    case kGroupLocation: {
        const KoGePoint3d p = pointOf(item);
        // One unsound coordinate discards the whole point rather than mixing read and replaced
        // values.
        in.placement.location =
            kodb::isSoundReal(p.x) && kodb::isSoundReal(p.y) && kodb::isSoundReal(p.z) ? p : KoGePoint3d::kOrigin;
        break;
    }
    case kGroupDirection:
        in.placement.direction = soundDirection(pointOf(item).asVector(), KoGeVector3d::kXAxis);
        break;
    case kGroupTextHeight:
        // A list height is brought back to the stored scale: with a scale of 2, a stored height of
        // 5 is written as 2.5 and read as 2.5 * 2 = 5. The drawing's text size is multiplied in
        // the same way when it replaces a bad height.
        in.height = kodb::isSoundReal(item.resval.rreal) && item.resval.rreal > 0.0 ? item.resval.rreal : in.textSize;
        if (in.list)
            in.height *= in.scale;
        // File heights are left as read and flagged, so the scale still has to be dealt with
        // later.
        in.unscaled = !in.list;
        break;
    case kGroupWidth: in.placement.definedWidth = soundLength(item.resval.rreal); break;
    // These are results of the layout, so they are accepted and dropped.
    case kGroupActualWidth:
    case kGroupActualHeight: break;
    case kGroupBackgroundScale: fillOf().scaleFactor = item.resval.rreal; break;
    case kGroupDefinedHeight: in.placement.definedHeight = soundLength(item.resval.rreal); break;
    // Not applied here, because the angle needs the final normal, which may come in a later group.
    case kGroupRotation: in.rotation = item.resval.rreal; break;
    // The colour reads its own groups from the filer, so the group already taken has to be put
    // back first.
    case kGroupBackgroundColor:
        (void)filer->pushBackItem();
        (void)fillOf().fillColor.ztxIn(filer, 1);
        break;
    case kGroupAttachment:
        // The nine attachment points are numbered 1 to 9; 0 or 12 would give 1.
        in.placement.attachment = item.resval.rint >= 1 && item.resval.rint <= 9 ? item.resval.rint : 1;
        break;
    case kGroupFlowDirection:
        // Goes straight into the object instead of the gathered values, and is adjusted for the
        // file's version once the reading is over.
        imp.flowDirection = item.resval.rint >= 1 && item.resval.rint <= 5 ? std::int32_t{item.resval.rint}
                                                                           : std::int32_t{KoDbMText::kByStyle};
        break;
    case kGroupBackgroundFlags:
        // Other bits in the group are masked off, so a file cannot set unrelated text flags
        // through it.
        in.backgroundFlags = static_cast<std::uint32_t>(item.resval.rlong) &
                             (KoDbImpMText::kBackgroundFill | KoDbImpMText::kUseBackgroundColor);
        break;
    case kGroupNormal: in.normal = soundDirection(pointOf(item).asVector(), KoGeVector3d::kZAxis); break;
    case kGroupBackgroundTransparency:
        fillOf().transparency.serializeIn(static_cast<std::uint32_t>(item.resval.rlong));
        break;
    default: {
        // The call may move the pointer it is given, so it gets a local one. The code -1 makes it
        // take the code from the item, and the line spacing and column groups it knows are applied
        // at once, before the other values are stored.
        const resbuf* node = &item;
        if (!kodb::applyMTextGroupCode(imp.mtext(), node, -1, in.data))
            in.invalidCode = true;
        break;
    }
    }
}

} // namespace

Tarn::ErrorStatus KoDbImpMText::ztxInFields(KoDbZtxFiler* filer)
{
    MTextIn in;
    in.list = isList(filer);
    // An entity list is read back into the data it was written from.
    in.data = in.list ? currentData() : defaultData();
    // There is nowhere to store a placement, so the read stops before any field has been touched.
    if (!in.data)
        return Tarn::eZsfObjectImproperlyRead;
    in.scale = scaleOf(in.data);
    in.drawing = database() ? database() : filer->database();
    // What was derived from the old contents is dropped before reading, so none of it can outlive
    // them, even if the read fails later.
    annoHighlighted = false;
    drawNormal = nullptr;
    drawXAxis = nullptr;
    columnInfoPending = true;
    saveContents.clear();
    in.style = firstTextStyle(in.drawing);
    // Width, defined height and attachment keep their present values when their groups are
    // missing. Location and direction are reset just below instead.
    in.placement = in.data->mtextImp()->values;
    in.placement.location = KoGePoint3d::kOrigin;
    in.placement.direction = KoGeVector3d::kXAxis;
    in.normal = normal;
    in.height = textHeight;
    in.textSize = in.drawing ? in.drawing->textsize() : 0.2;
    resbuf item{};
    Tarn::ErrorStatus status = Tarn::eOk;
    while ((status = filer->readResBuf(&item)) == Tarn::eOk)
        readMTextGroup(*this, filer, item, in);
    // The end of the data is the normal way out of the loop. Any other status leaves before the
    // gathered values are stored.
    if (status != Tarn::eEndOfFile && status != Tarn::eOk)
        return status;
    // A fill of its own needs its colour groups; the drawing's background colour needs none.
    const bool needsColor = (in.backgroundFlags & kBackgroundFill) != 0;
    // Fill groups need a flags group with at least one of the two bits set, so a background scale
    // on its own is refused. Both refusals come before the gathered values are stored.
    if (in.fill && in.backgroundFlags == 0)
        return kodb::refuseMissingZtxGroup(filer, kGroupBackgroundFlags);
    if (needsColor && !in.fill)
        return kodb::refuseMissingZtxGroup(filer, kGroupBackgroundColor);

    // From here on the gathered values replace the object's own.
    in.data->mtextImp()->values = in.placement;
    (void)in.data->setModified(true);
    // The normal and the placement must be in place before the rotation: the angle is turned into
    // a direction with this normal, and that direction then replaces the one read from its own
    // group.
    normal = in.normal;
    if (in.rotation)
        (void)kodb::setMTextDataDirFromAngle(*in.data, *in.rotation, normal, database());
    textStyle = in.style;
    // An early release 13 file holds the direction worked out from the style.
    std::int32_t maintenance = 0;
    const std::int32_t version = versionOf(filer, &maintenance);
    // Passes the direction read, or the one the object already had, through the version's rules.
    setFlowDirectionFrom(flowDirection, version, maintenance);
    textHeight = in.height;
    heightUnscaled = in.unscaled;
    // The word break bit is not filed, so it is kept from the object; the remaining bits are
    // replaced by the filed background flags, which are zero if no such group came.
    textFlags = (textFlags & kUseWordBreak) | in.backgroundFlags;
    if (in.fill)
        background = std::make_unique<MTextBackground>(*in.fill);
    contents = in.text;
    (void)cutToLimit(contents);
    // Comes after the last store, so whatever is rebuilt afterwards starts from the new values.
    markChanged(Change::kEverything);
    // An unknown code is reported even though the rest of the MText has been stored.
    return in.invalidCode ? Tarn::eInvalidZtxCode : Tarn::eOk;
}

namespace kodb {

// The column groups that round-trip data and entity lists carry; each setter of the data is skipped when there
// are no data, but the code still counts as handled.
bool applyMTextGroupCode(KoDbMText* mtext, const resbuf*& item, std::int32_t code, KoDbMTextObjectContextData* data)
{
    // Returns true when the code is handled, even if its value was ignored, and false for an
    // unknown code or a malformed id list. The item is a reference: for codes with several values
    // it is moved to the last node used, and the caller goes on from there.
    if (!mtext || !item)
        return false;
    KoDbImpMText& m = *mtext->mtextImp();
    // Callers whose value nodes have a type of their own pass the group code separately; -1 says
    // that the node's type is the code.
    if (code == -1)
        code = item->restype;
    if (!data)
        data = m.currentData();
    const resbuf& value = *item;
    switch (code) {
    case kGroupLineSpacingStyle:
        // Only styles 1 and 2 are taken; any other value becomes 1.
        m.lineSpacingStyle = value.resval.rint == 1 || value.resval.rint == 2 ? value.resval.rint : 1;
        return true;
    case kGroupLineSpacingFactor:
        // A factor of 6.0 becomes 4.0 and one of 0.1 becomes 0.25, while an unsound one gives 1.0.
        m.lineSpacingFactor = kodb::isSoundReal(value.resval.rreal) ? std::clamp(value.resval.rreal, 0.25, 4.0) : 1.0;
        return true;
    case kGroupDefinedHeight:
        if (data)
            (void)data->setDefinedHeight(
                kodb::isSoundReal(value.resval.rreal) && value.resval.rreal >= 0.0 ? value.resval.rreal : 0.0);
        return true;
    case kGroupColumnIds: {
        if (value.restype != kodb::ztx::kXDataInteger16)
            return false;
        const std::int32_t count = value.resval.rint;
        // A count out of range is passed over as handled; nothing is stored and the item stays on
        // the count, so the handles after it are left to the caller.
        if (count < 1 || count > TextEditorColumns::kMaxCount)
            return true;
        // The list has room for count ids: a surplus handle is a malformed record.
        std::vector<KoDbObjectId> ids;
        KoDbDatabase* drawing = mtext->database();
        // An MText that is not in a drawing yet resolves its handles in the host's working
        // drawing.
        if (!drawing)
            if (KoDbHostApplicationServices* host = kodbHostApplicationServices())
                drawing = host->workingDatabase();
        for (const resbuf* next = value.rbnext; next; next = next->rbnext) {
            // The ids are stored only when this end mark is reached. Every failing exit leaves the
            // saved ids, their count and the caller's item unchanged.
            if (next->restype == kodb::ztx::kXDataString && next->resval.rstring &&
                std::u16string_view(next->resval.rstring) == u"TARN_MTEXT_COLUMNS_END") {
                item = next;
                // Fills up with null ids to the announced count. With a count of 3 and the handles
                // A, 0 and B, the result is A, B and a null id, because null handles are skipped
                // and do not hold their place.
                ids.resize(static_cast<std::size_t>(count));
                m.savedColumnIds = std::move(ids);
                m.savedColumnCount = count;
                return true;
            }
            if (next->restype != kodb::ztx::kXDataHandle)
                return false;
            const KoDbHandle handle(next->resval.rstring ? next->resval.rstring : u"");
            if (handle.isNull())
                continue;
            // Tested after the null handles are skipped, so those do not use up room.
            if (ids.size() >= static_cast<std::size_t>(count))
                return false;
            KoDbObjectId id;
            // One handle that the drawing cannot resolve rejects the whole list.
            if (!drawing || drawing->getKoDbObjectId(id, false, handle) != Tarn::eOk)
                return false;
            ids.push_back(id);
        }
        // The chain ran out before the end mark.
        return false;
    }
    case kGroupColumnWidth:
        if (data)
            (void)data->setColumnWidth(value.resval.rreal);
        return true;
    case kGroupColumnGutter:
        if (data)
            (void)data->setColumnGutter(value.resval.rreal);
        return true;
    case kGroupColumnHeights: {
        if (value.restype != kodb::ztx::kXDataInteger16)
            return true;
        std::int32_t index = 0;
        // Stops at the announced count or at the first node that is not a real. A count of 3
        // followed by two reals and a string sets heights 0 and 1 and leaves the item on the
        // second real.
        for (const resbuf* next = value.rbnext;
             next && next->restype == kodb::ztx::kXDataReal && index < value.resval.rint;
             next = next->rbnext, ++index) {
            if (data)
                (void)data->setColumnHeight(index, next->resval.rreal);
            // Moves on without data too, so the caller does not meet the heights again as groups
            // of their own.
            item = next;
        }
        return true;
    }
    case kGroupIgnored: return true;
    case kGroupColumnType:
        // The value is checked before the cast, so no number outside the enumeration reaches the
        // data; an invalid one leaves the column type as it was.
        if (data && TextEditorColumns::valid_type(value.resval.rint))
            (void)data->setColumnType(static_cast<KoDbMText::ColumnType>(value.resval.rint));
        return true;
    case kGroupColumnCount:
        // A count out of range is ignored in the same way and the present count stays.
        if (data && TextEditorColumns::valid_count(value.resval.rint))
            (void)data->setColumnCount(value.resval.rint);
        return true;
    case kGroupColumnFlowReversed:
        if (data)
            (void)data->setColumnFlowReversed(value.resval.rint != 0);
        return true;
    case kGroupColumnAutoHeight:
        if (data)
            (void)data->setColumnAutoHeight(value.resval.rint != 0);
        return true;
    default: return false;
    }
}

} // namespace kodb

// The legacy record: the location and rotation of the current scale and the style's index, as kind 26.
Tarn::ErrorStatus KoDbMText::fillLegacyRecord(erstruc& record) const
{
    // The base class fills its part first; the fields below are then set over it, and its failure
    // ends the call before any of them is written.
    const Tarn::ErrorStatus status = KoDbEntity::fillLegacyRecord(record);
    if (status != Tarn::eOk)
        return status;
    const KoDbMTextObjectContextData* data = mtextImp()->currentData();
    // Without data for the current scale the record gets the origin here and a rotation of 0.0
    // below.
    const KoGePoint3d at = data ? data->location() : KoGePoint3d::kOrigin;
    *record.er3dPoint(0) = at.x;
    *record.er3dPoint(1) = at.y;
    *record.er3dPoint(2) = at.z;
    *record.erReal(4) = data ? kodb::mtextDataRotation(*data, mtextImp()->normal, database()) : 0.0;
    // A null style, and one whose index comes back negative, are both recorded as index 0.
    const std::int32_t index =
        mtextImp()->textStyle.isNull() ? 0 : getIndexFromId(mtextImp()->textStyle, kMemberTextStyle);
    *record.erInt(10) = static_cast<std::int16_t>(index < 0 ? 0 : index);
    // An erased MText is marked by the negative of the kind.
    record.setKind(
        static_cast<std::int16_t>(isErased() ? -kodb::legacy::kNewerObjectKind : kodb::legacy::kNewerObjectKind));
    // The extrusion is the fixed Z axis whatever the MText's normal is; the normal enters the
    // record through the rotation alone.
    record.extrusion[0] = 0.0;
    record.extrusion[1] = 0.0;
    record.extrusion[2] = 1.0;
    return Tarn::eOk;
}

// Only the base class takes values from the record. The location, rotation and style index that
// the filling side writes are not read back into the MText here.
Tarn::ErrorStatus KoDbMText::setFromLegacyRecord(const erstruc& record)
{
    return KoDbEntity::setFromLegacyRecord(record);
}
