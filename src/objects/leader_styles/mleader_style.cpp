/*
 * Keeps a multileader style's values in a KoDbImpMLeaderStyle and carries the style through
 * naming, posting to a drawing, opening, closing and cloning. Most setters run through store,
 * which asserts write access, assigns and, where asked, raises overwritePropChanged; subOpen
 * lowers that mark at the next opening for write. The name is held by the owning dictionary, so
 * getName and setName need an owner. The default text is kept as contents and width, and
 * defaultMText rebuilds it from these and the style's current text values. subClose stamps new
 * styles with the version data that carriesMLeaderVersion looks for.
 */
#include <kodb/database/proxies/proxy.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/objects/leader_styles/mleader_style.h>

#include <kodb/database/ids/id_mapping.h>

#include <kodb/database/core/database.h>
#include <kodb/database/objects/app_registration.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/platform/interop/guid.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/symbols/tables/symbol_names.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "database/ids/reference_check.h"
#include "objects/leader_styles/mleader_style_imp.h"
#include "objects/leader_styles/template_text.h"

#include <cstdint>

KORX_CONS_DEFINE_MEMBERS(KoDbMLeaderStyle, KoDbObject, .drawingVersion = KoDb::kZsf2010, .maintenanceVersion = 53,
                         .proxyFlags = KoDbProxyFlags::kAllEntityEdits | KoDbProxyFlags::kDisablesProxyWarning,
                         .ztxName = u"MLEADERSTYLE", .appName = u"KODB_MLEADERSTYLE_CLASS")

namespace {

// The angle constraints are stored in radians; the interface speaks steps of 15 degrees.
constexpr double kAngleStep = 0.2617993877991494;

KoDbImpMLeaderStyle* impOf(const KoDbMLeaderStyle* style)
{
    return KoDbImpMLeaderStyle::of(style);
}

KoCmColor byLayerColor()
{
    KoCmColor color;
    (void)color.setColorMethod(KoCmEntityColor::kByLayer);
    return color;
}

/// Stores a value of a style open for write; `marks` says whether multileaders must take the style again.
template <typename Field, typename Value>
Tarn::ErrorStatus store(KoDbMLeaderStyle& style, Field& field, const Value& value, bool marks = true)
{
    // The assertion must precede the assignment, because it is what records the old state for
    // undo. The new value is not compared with the old one, so storing an equal value raises the
    // mark as well.
    style.assertWriteEnabled();
    field = value;
    if (marks)
        KoDbImpMLeaderStyle::of(&style)->overwritePropChanged = true;
    return Tarn::eOk;
}

/// The same for an id, which must name an object of the style's own drawing.
Tarn::ErrorStatus store(KoDbMLeaderStyle& style, KoDbObjectId& field, KoDbObjectId value, bool marks = true)
{
    // Checked before anything is written: a refused id leaves the field and the mark as they were.
    if (const Tarn::ErrorStatus own = kodb::checkOwnReference(style.database(), value); own != Tarn::eOk)
        return own;
    // The explicit template arguments pick the general store above. A plain call would choose this
    // overload again and recurse without end.
    return store<KoDbObjectId, KoDbObjectId>(style, field, value, marks);
}

} // namespace

// The three colours start as by-layer explicitly, whatever a fresh KoCmColor holds.
KoDbImpMLeaderStyle::KoDbImpMLeaderStyle(KoDbMLeaderStyle* owner)
    : KoDbImpObject(owner), leaderLineColor(byLayerColor()), textColor(byLayerColor()), blockColor(byLayerColor())
{}

// The state is created before the KoDbObject base is constructed, so its constructor may keep the
// owner's address but must not call into the style.
KoDbMLeaderStyle::KoDbMLeaderStyle() : KoDbObject(new KoDbImpMLeaderStyle(this)) {}

KoDbMLeaderStyle::~KoDbMLeaderStyle() = default;

Tarn::ErrorStatus KoDbMLeaderStyle::getName(char16_t*& name) const
{
    // Cleared first, so that a missing or unopenable owner leaves the caller with null and not a
    // stale pointer.
    name = nullptr;
    if (ownerId().isNull())
        return Tarn::eOwnerNotSet;
    KoDbObjectPointer<KoDbDictionary> owner(ownerId(), KoDb::kForRead);
    if (owner.status() != Tarn::eOk)
        return owner.status();
    return owner->nameAt(objectId(), name);
}

Tarn::ErrorStatus KoDbMLeaderStyle::setName(const char16_t* name)
{
    // All checks on the text run before the dictionary is opened. The length limit is inclusive:
    // 255 UTF-16 units pass, 256 are refused. The null test must stay first, since the others read
    // the text.
    if (!name || name[0] == 0 || std::u16string_view(name).size() > 255 ||
        kodb::validateSymbolName(name, kNameStrictRules) != Tarn::eOk)
        return Tarn::eInvalidInput;
    if (ownerId().isNull())
        return Tarn::eOwnerNotSet;
    KoDbObjectPointer<KoDbDictionary> owner(ownerId(), KoDb::kForWrite);
    if (owner.status() != Tarn::eOk)
        return owner.status();
    // The dictionary renames by old name, so the current one is looked up through the style's id
    // first. Its refusal to rename is reported as eDuplicateKey.
    KoString current;
    const Tarn::ErrorStatus found = owner->nameAt(objectId(), current);
    if (found != Tarn::eOk)
        return found;
    return owner->setName(current.kwszPtr(), name) ? Tarn::eOk : Tarn::eDuplicateKey;
}

const char16_t* KoDbMLeaderStyle::description() const
{
    // Null means that no description was set; one set to an empty text gives a pointer to an empty
    // string. The pointer leads into the style's own string, so it must not be kept past the next
    // setDescription.
    const auto& description = impOf(this)->description;
    return description ? description->kwszPtr() : nullptr;
}

Tarn::ErrorStatus KoDbMLeaderStyle::setDescription(const char16_t* description)
{
    assertWriteEnabled();
    KoDbImpMLeaderStyle* imp = impOf(this);
    // Handled here and not through store because null has a meaning of its own: it unsets the
    // description, where an empty text is stored as a value.
    if (description)
        imp->description = KoString(description);
    else
        imp->description.reset();
    imp->overwritePropChanged = true;
    return Tarn::eOk;
}

std::uint32_t KoDbMLeaderStyle::bitFlags() const
{
    return impOf(this)->bitFlags;
}

Tarn::ErrorStatus KoDbMLeaderStyle::setBitFlags(std::uint32_t flags)
{
    impOf(this)->bitFlags = flags;
    return Tarn::eOk;
}

#define KODB_GETTER(Type, getter, field)  \
    Type KoDbMLeaderStyle::getter() const \
    {                                     \
        return impOf(this)->field;        \
    }
// Overload resolution decides which store runs: a KoDbObjectId field takes the overload that
// checks the drawing, other types take the template. No range is checked on this path, so a setter
// with limits is written out by hand, like setMaxLeaderSegmentsPoints.
#define KODB_SETTER(Type, setter, field, marks)                \
    Tarn::ErrorStatus KoDbMLeaderStyle::setter(Type value)     \
    {                                                          \
        return store(*this, impOf(this)->field, value, marks); \
    }

// Four setters pass false and so leave overwritePropChanged alone: the two draw orders,
// textAlignAlwaysLeft and alignSpace. Two fields have only a getter in this list:
// maxLeaderSegmentsPoints, whose setter follows below, and overwritePropChanged, which the setters
// raise and subOpen clears.
KODB_GETTER(KoDbMLeaderStyle::ContentType, contentType, contentType)
KODB_SETTER(ContentType, setContentType, contentType, true)
KODB_GETTER(KoDbMLeaderStyle::DrawMLeaderOrderType, drawMLeaderOrderType, drawMLeaderOrderType)
KODB_SETTER(DrawMLeaderOrderType, setDrawMLeaderOrderType, drawMLeaderOrderType, false)
KODB_GETTER(KoDbMLeaderStyle::DrawLeaderOrderType, drawLeaderOrderType, drawLeaderOrderType)
KODB_SETTER(DrawLeaderOrderType, setDrawLeaderOrderType, drawLeaderOrderType, false)
KODB_GETTER(int, maxLeaderSegmentsPoints, maxLeaderSegmentsPoints)
KODB_GETTER(KoDbMLeaderStyle::LeaderType, leaderLineType, leaderLineType)
KODB_SETTER(LeaderType, setLeaderLineType, leaderLineType, true)
KODB_GETTER(KoCmColor, leaderLineColor, leaderLineColor)
KODB_SETTER(const KoCmColor&, setLeaderLineColor, leaderLineColor, true)
KODB_GETTER(KoDbObjectId, leaderLineTypeId, leaderLineTypeId)
KODB_SETTER(KoDbObjectId, setLeaderLineTypeId, leaderLineTypeId, true)
KODB_GETTER(std::int32_t, leaderLineWeight, leaderLineWeight)
KODB_SETTER(std::int32_t, setLeaderLineWeight, leaderLineWeight, true)
KODB_GETTER(bool, enableLanding, enableLanding)
KODB_SETTER(bool, setEnableLanding, enableLanding, true)
KODB_GETTER(double, landingGap, landingGap)
KODB_SETTER(double, setLandingGap, landingGap, true)
KODB_GETTER(bool, enableDogleg, enableDogleg)
KODB_SETTER(bool, setEnableDogleg, enableDogleg, true)
KODB_GETTER(double, doglegLength, doglegLength)
KODB_SETTER(double, setDoglegLength, doglegLength, true)
KODB_GETTER(KoDbObjectId, arrowSymbolId, arrowSymbolId)
KODB_SETTER(KoDbObjectId, setArrowSymbolId, arrowSymbolId, true)
KODB_GETTER(double, arrowSize, arrowSize)
KODB_SETTER(double, setArrowSize, arrowSize, true)
KODB_GETTER(KoDbObjectId, textStyleId, textStyleId)
KODB_SETTER(KoDbObjectId, setTextStyleId, textStyleId, true)
KODB_GETTER(KoDbMLeaderStyle::TextAttachmentType, textAttachmentType, textAttachment)
KODB_SETTER(TextAttachmentType, setTextAttachmentType, textAttachment, true)
KODB_GETTER(KoDbMLeaderStyle::TextAngleType, textAngleType, textAngleType)
KODB_SETTER(TextAngleType, setTextAngleType, textAngleType, true)
KODB_GETTER(KoDbMLeaderStyle::TextAlignmentType, textAlignmentType, textAlignmentType)
KODB_SETTER(TextAlignmentType, setTextAlignmentType, textAlignmentType, true)
KODB_GETTER(KoCmColor, textColor, textColor)
KODB_SETTER(const KoCmColor&, setTextColor, textColor, true)
KODB_GETTER(double, textHeight, textHeight)
KODB_SETTER(double, setTextHeight, textHeight, true)
KODB_GETTER(bool, enableFrameText, enableFrameText)
KODB_SETTER(bool, setEnableFrameText, enableFrameText, true)
KODB_GETTER(bool, textAlignAlwaysLeft, textAlignAlwaysLeft)
KODB_SETTER(bool, setTextAlignAlwaysLeft, textAlignAlwaysLeft, false)
KODB_GETTER(double, alignSpace, alignSpace)
KODB_SETTER(double, setAlignSpace, alignSpace, false)
KODB_GETTER(KoDbObjectId, blockId, blockId)
KODB_SETTER(KoDbObjectId, setBlockId, blockId, true)
KODB_GETTER(KoCmColor, blockColor, blockColor)
KODB_SETTER(const KoCmColor&, setBlockColor, blockColor, true)
KODB_GETTER(KoGeScale3d, blockScale, blockScale)
KODB_SETTER(const KoGeScale3d&, setBlockScale, blockScale, true)
KODB_GETTER(bool, enableBlockScale, enableBlockScale)
KODB_SETTER(bool, setEnableBlockScale, enableBlockScale, true)
KODB_GETTER(double, blockRotation, blockRotation)
KODB_SETTER(double, setBlockRotation, blockRotation, true)
KODB_GETTER(bool, enableBlockRotation, enableBlockRotation)
KODB_SETTER(bool, setEnableBlockRotation, enableBlockRotation, true)
KODB_GETTER(KoDbMLeaderStyle::BlockConnectionType, blockConnectionType, blockConnectionType)
KODB_SETTER(BlockConnectionType, setBlockConnectionType, blockConnectionType, true)
KODB_GETTER(double, scale, scale)
KODB_SETTER(double, setScale, scale, true)
KODB_GETTER(bool, overwritePropChanged, overwritePropChanged)
KODB_GETTER(bool, annotative, annotative)
KODB_SETTER(bool, setAnnotative, annotative, true)
KODB_GETTER(double, breakSize, breakSize)
KODB_SETTER(double, setBreakSize, breakSize, true)

#undef KODB_GETTER
#undef KODB_SETTER

Tarn::ErrorStatus KoDbMLeaderStyle::setMaxLeaderSegmentsPoints(int points)
{
    assertWriteEnabled();
    // Zero is let through as a special value; otherwise at least two points are needed. So 0, 2
    // and 5 are stored, while 1 and -3 give eInvalidInput.
    if (points != 0 && points < 2)
        return Tarn::eInvalidInput;
    impOf(this)->maxLeaderSegmentsPoints = points;
    return Tarn::eOk;
}

KoDbMLeaderStyle::SegmentAngleType KoDbMLeaderStyle::firstSegmentAngleConstraint() const
{
    return static_cast<SegmentAngleType>(impOf(this)->firstSegmentAngleConstraint / kAngleStep);
}

Tarn::ErrorStatus KoDbMLeaderStyle::setFirstSegmentAngleConstraint(SegmentAngleType angle)
{
    assertWriteEnabled();
    // The cast to unsigned lets one comparison catch both ends: -1 becomes 4294967295 and is
    // refused along with 13. The largest step, 12, stands for 180 degrees.
    if (static_cast<std::uint32_t>(angle) > 12)
        return Tarn::eInvalidInput;
    // Step 3 is stored as about 0.7854 radians, which is 45 degrees. The getter divides by the
    // same constant, so both must go on using kAngleStep.
    impOf(this)->firstSegmentAngleConstraint = angle * kAngleStep;
    return Tarn::eOk;
}

KoDbMLeaderStyle::SegmentAngleType KoDbMLeaderStyle::secondSegmentAngleConstraint() const
{
    return static_cast<SegmentAngleType>(impOf(this)->secondSegmentAngleConstraint / kAngleStep);
}

Tarn::ErrorStatus KoDbMLeaderStyle::setSecondSegmentAngleConstraint(SegmentAngleType angle)
{
    assertWriteEnabled();
    // The same limits as for the first segment: steps 0 to 12.
    if (static_cast<std::uint32_t>(angle) > 12)
        return Tarn::eInvalidInput;
    impOf(this)->secondSegmentAngleConstraint = angle * kAngleStep;
    return Tarn::eOk;
}

KoDbMLeaderStyle::TextAttachmentType KoDbMLeaderStyle::textAttachmentType(LeaderDirectionType direction) const
{
    // Direction 1 reads the field that the overload without a direction uses. The remaining
    // directions share otherTextAttachment, so setting one of them changes what the others answer.
    return direction == 1 ? impOf(this)->textAttachment : impOf(this)->otherTextAttachment;
}

Tarn::ErrorStatus KoDbMLeaderStyle::setTextAttachmentType(TextAttachmentType type, LeaderDirectionType direction)
{
    KoDbImpMLeaderStyle* imp = impOf(this);
    // Both branches are lvalues of one type, so the conditional yields the chosen field itself and
    // store writes into the style, not into a copy.
    return store(*this, direction == 1 ? imp->textAttachment : imp->otherTextAttachment, type);
}

namespace kodb {

/// Defined with the fields: a copy of the source's "TEXT" field becomes the target's "TEXT" field; eKeyNotFound
/// when the source has none.
Tarn::ErrorStatus copyTextFieldInto(const KoDbObject& source, KoDbMText& target);
// The opposite way, from a text into the object that is to hold the field.
Tarn::ErrorStatus copyTextFieldFrom(const KoDbMText& source, KoDbObject& target);

} // namespace kodb

namespace {

// The template text hangs from the corner that the alignment of the style's texts names.
std::int32_t templateAttachment(std::int32_t alignment)
{
    constexpr std::int32_t kTopLeft = 1;
    constexpr std::int32_t kTopCenter = 2;
    constexpr std::int32_t kTopRight = 3;
    // Alignment 0 gives 1, alignment 2 gives 3, and any other value falls to the centre, 2.
    return alignment == 0 ? kTopLeft : alignment == 2 ? kTopRight : kTopCenter;
}

} // namespace

// The style keeps the template's contents; the template text is made from them when it is asked for.
KoDbMText* KoDbMLeaderStyle::defaultMText() const
{
    // Height, text style, colour and alignment are read from the style at each call, so a later
    // setTextHeight shows in the next text made. The result can be null, which callers must test.
    // A style without a field still yields its text, since the status of the field copy is
    // ignored.
    const KoDbImpMLeaderStyle* imp = impOf(this);
    kodb::MLeaderTemplateText text;
    text.contents = imp->defaultMTextContents.kwszPtr();
    text.height = imp->textHeight;
    text.textStyle = imp->textStyleId;
    text.color = imp->textColor;
    text.attachment = templateAttachment(imp->textAlignmentType);
    text.width = imp->defaultMTextWidth;
    text.database = database();
    KoDbMText* mtext = kodb::makeTemplateMText(text);
    if (mtext)
        (void)kodb::copyTextFieldInto(*this, *mtext);
    return mtext;
}

Tarn::ErrorStatus KoDbMLeaderStyle::setDefaultMText(const KoDbMText* mtext)
{
    if (!mtext)
        return Tarn::eNullEntityPointer;
    assertWriteEnabled();
    // Only contents and width are taken over. The given text's height, style and colour do not
    // reach the style's own values, which defaultMText will use instead.
    impOf(this)->defaultMTextContents = kodb::templateMTextContents(*mtext);
    impOf(this)->defaultMTextWidth = kodb::templateMTextWidth(*mtext);
    // The style's field is the given text's: a text without a field leaves the style none.
    (void)removeField(u"TEXT");
    (void)kodb::copyTextFieldFrom(*mtext, *this);
    return Tarn::eOk;
}

// Files the style under the name in the drawing's TARN_MLEADERSTYLE dictionary, making that
// dictionary when it is missing. Only a style that has neither an id nor a database is accepted.
// None of the early returns deletes the style, so after them it is still the caller's to dispose
// of.
Tarn::ErrorStatus KoDbMLeaderStyle::postMLeaderStyleToDb(KoDbDatabase* database, const char16_t* name, KoDbObjectId& id)
{
    if (!objectId().isNull() || this->database())
        return Tarn::eAlreadyInDb;
    if (!database)
        return Tarn::eNoDatabase;
    KoDbObjectPointer<KoDbDictionary> named(database->namedObjectsDictionaryId(), KoDb::kForRead);
    if (named.status() != Tarn::eOk)
        return named.status();
    KoDbObjectId stylesId;
    Tarn::ErrorStatus status = named->getAt(u"TARN_MLEADERSTYLE", stylesId);
    if (status == Tarn::eKeyNotFound) {
        // The named objects dictionary was opened for read and is upgraded only on this path, so
        // posting into a drawing that already has the styles dictionary does not write to it.
        if ((status = named->upgradeOpen()) != Tarn::eOk)
            return status;
        auto* made = new KoDbDictionary;
        // On failure nothing has taken the new dictionary over, so it is deleted here. On success
        // it belongs to the drawing and must only be closed; otherwise the opening for write
        // further down would find it still open.
        if ((status = named->setAt(u"TARN_MLEADERSTYLE", made, stylesId)) != Tarn::eOk) {
            delete made;
            return status;
        }
        (void)made->close();
    } else if (status != Tarn::eOk) {
        // Any error but a missing key ends the call, so a dictionary that cannot be looked up is
        // not replaced by a new one.
        return status;
    }
    (void)named.close();
    KoDbObjectPointer<KoDbDictionary> styles(stylesId, KoDb::kForWrite);
    if (styles.status() != Tarn::eOk)
        return styles.status();
    // A taken name is refused before setAt is reached, so an existing style keeps its entry. A
    // styles dictionary made above stays in the drawing even then.
    if (styles->has(name))
        return Tarn::eDuplicateKey;
    return styles->setAt(name, this, id);
}

Tarn::ErrorStatus KoDbMLeaderStyle::getClassID(kodb::platform::Guid* classId) const
{
    static constexpr kodb::platform::Guid kMLeaderStyle{
        0xF3C3049A, 0xAADC, 0x4F4E, {0xB3, 0x5E, 0xB1, 0x5A, 0xA2, 0x7D, 0xA2, 0xE7}};
    if (!classId)
        return Tarn::eNullPtr;
    *classId = kMLeaderStyle;
    return Tarn::eOk;
}

// The mark outlives the close of the session that raised it. If setScale raises it, openings for
// read still see it, and the next opening for write clears it before the caller's own setters run.
Tarn::ErrorStatus KoDbMLeaderStyle::subOpen(KoDb::OpenMode mode)
{
    // The mark is filed with the style: clearing it is a change, recorded like any other, so that an undo or an
    // aborted transaction gives the mark back.
    if (mode == KoDb::kForWrite && impOf(this)->overwritePropChanged) {
        assertWriteEnabled();
        impOf(this)->overwritePropChanged = false;
    }
    return KoDbObject::subOpen(mode);
}

namespace kodb {

/// Marks the style as written by this release: extended data of "TARN_MLEADERVER" holding 2.
void stampMLeaderVersion(KoDbMLeaderStyle& style)
{
    KoDbDatabase* database = style.database();
    // Each of these cases skips the stamp silently. The application must be registered before
    // setXData, since extended data may only be filed under a registered name.
    if (!database || !style.isWriteEnabled() || !registerAppID(database, kMLeaderVersionApp))
        return;
    // Held until it is set, also when setting it throws.
    const resbufPointer marker(koutBuildList(kodb::ztx::kXDataAppName, kMLeaderVersionApp, kodb::ztx::kXDataInteger16,
                                             static_cast<std::int16_t>(2), 0));
    if (marker.get())
        (void)style.setXData(marker.get());
}

bool carriesMLeaderVersion(const KoDbMLeaderStyle& style)
{
    // Only the presence of the data counts, not the number in it. xData hands over a list that the
    // caller must release, so the answer is taken before koutRelRb frees it.
    resbuf* data = style.xData(kMLeaderVersionApp);
    const bool found = data != nullptr;
    koutRelRb(data);
    return found;
}

} // namespace kodb

// The stamp has to come before the base class closes the style, because it needs the style still
// open for write. A style that is already in a drawing and merely reopened is not stamped here.
Tarn::ErrorStatus KoDbMLeaderStyle::subClose()
{
    // A new style marks itself as written by this release.
    if (isNewObject() || objectId().isNull())
        kodb::stampMLeaderVersion(*this);
    return KoDbObject::subClose();
}

Tarn::ErrorStatus KoDbMLeaderStyle::wblockClone(KoRxObject* owner, KoDbObject*& clone, KoDbIdMapping& idMap,
                                                bool isPrimary) const
{
    // A mapping that does not merge dictionary entries gets the ordinary object clone. Otherwise
    // the style is cloned as a named entry of its dictionary, with the rules below carrying the
    // prefix for bound names.
    if (!kodbMergesDictionaryEntries(idMap))
        return KoDbObject::wblockClone(owner, clone, idMap, isPrimary);
    KoDbDictionaryEntryMerge rules;
    rules.bindPrefix = u"Xref";
    return kodbWblockCloneDictionaryEntry(*this, owner, clone, idMap, isPrimary, rules);
}
