// The exchange form of tiled viewport records, and the name reader that the exchange readers of records share.

#include <kodb/foundation/basics/format_versions.h>
#include <kodb/symbols/views/viewport_table.h>

#include <kodb/database/core/database.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/resbuf/entity_name.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/strings/name_collation.h>
#include <kodb/foundation/strings/string_buf.h>
#include <kodb/symbols/tables/symbol_names.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "symbols/tables/messages.h"
#include "symbols/views/messages.h"
#include "symbols/views/view_records_imp.h"

namespace kodb {

// Moves tiled viewport records to and from a stream of group codes, and holds name and field
// checks shared with other record readers. Writing is one pass whose groups depend on the filer's
// version. Reading offers each group to the view reader, the display reader, the name and flags,
// and last the UCS data, and works out the width after the loop. Errors live in the filer, whose
// status ends the loop and is returned. This function assigns a name only if it is the active name
// or passes validation for the filer's version.
Tarn::ErrorStatus setNameFromZtx(KoDbImpSymbolTableRecord& record, KoDbZtxFiler* filer, const char16_t* name,
                                 std::int32_t nameCheckFlag, MessageId messageId, bool isActiveName)
{
    const KoDb::KoDbZsfVersion version = ztxVersionOf(filer);
    KoStringBuf buffer(name ? name : u"");
    // Versions before 2000 start from the normalized form, later ones from the text as given. The
    // pointer comes from buffer, which therefore has to live until the last use of taken.
    const char16_t* taken = version < KoDb::kZsf2000 ? buffer.kwszNormalized() : buffer.kwszPtr();
    // The active name skips kodbValidateName altogether; the caller decides whether a name counts
    // as active, and the checks below apply to the rest.
    if (isActiveName) {
        record.assignName(taken);
        return Tarn::eOk;
    }
    // Sets the error first and then returns the filer's own status, so the caller and the filer
    // report the same failure.
    const auto refuse = [&]() {
        filer->setError(Tarn::eInvalidSymbolTableName, messageText(messageId), name);
        return filer->filerStatus();
    };
    if (version >= KoDb::kZsf2000) {
        if (kodbValidateName(taken, nameCheckFlag) != Tarn::eOk)
            return refuse();
        record.assignName(taken);
        return Tarn::eOk;
    }
    // Older versions get two attempts: the normalized name under the strict rules and the short
    // limit, then the original text under nameCheckFlag alone. The name is refused only when both
    // fail.
    if (kodbValidateName(taken, nameCheckFlag | kNameShortLimit | kNameStrictRules) == Tarn::eOk) {
        record.assignName(taken);
        return Tarn::eOk;
    }
    // An old file with a name of the newer rules: the drawing takes the newer names from now on.
    const char16_t* asItStands = name ? name : u"";
    if (kodbValidateName(asItStands, nameCheckFlag) != Tarn::eOk)
        return refuse();
    // Assigns the original text and not the normalized copy, because it was the original that
    // passed the second check.
    record.assignName(asItStands);
    // Only this path switches extended names on. A filer without a database still gets its name
    // assigned, and there is simply no setting to change.
    if (KoDbDatabase* database = filer->database())
        (void)database->setExtnames(true);
    return Tarn::eOk;
}

// The name is tested first, so a record that lacks both fields reports only the missing name. With
// both present the filer's status is returned as it stands, including an error set earlier.
Tarn::ErrorStatus requireNameAndFlags(KoDbZtxFiler* filer, bool named, bool flagged, const char16_t* className)
{
    if (!named)
        filer->setError(Tarn::eMissingZtxField, messageText(msg::recordWithoutName), className);
    else if (!flagged)
        filer->setError(Tarn::eMissingZtxField, messageText(msg::recordWithoutFlags), className);
    return filer->filerStatus();
}

} // namespace kodb

namespace {

// The caller must have matched the group code to a point first: resval is a union, and nothing
// here checks which member it holds.
KoGePoint2d point2dOf(const resbuf& group)
{
    return {group.resval.rpoint[0], group.resval.rpoint[1]};
}

KoGePoint3d point3dOf(const resbuf& group)
{
    return {group.resval.rpoint[0], group.resval.rpoint[1], group.resval.rpoint[2]};
}

// The group codes of a viewport record in the exchange format.
namespace group {
#include "symbols/views/viewport_groups.h"
} // namespace group

// The view-mode bits of group 71.
enum ViewMode : std::int16_t {
    kPerspective = 1,
    kFrontClip = 2,
    kBackClip = 4,
    kUcsFollow = 8,
    // Stored the opposite way round from frontClipAtEye: the bit is set when that member is false.
    kFrontClipNotAtEye = 16,
};

} // namespace

// Results of single writes are dropped, and the filer's status is returned once at the end. The
// width is not written itself but as a ratio to the height: 15 wide and 10 high gives 1.5, from
// which ztxInFields gets 15 back. A height of 0 writes 0.0 instead of dividing by it.
Tarn::ErrorStatus KoDbImpViewportTableRecord::ztxOutFields(KoDbZtxFiler* filer) const
{
    const KoDb::KoDbZsfVersion version = kodb::ztxVersionOf(filer);
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbViewportTableRecord");
    (void)filer->writeString(group::kName, name());
    (void)filer->writeInt16(group::kFlags, legacyFlags());
    (void)filer->writePoint2d(group::kLowerLeft, lowerLeft);
    (void)filer->writePoint2d(group::kUpperRight, upperRight);
    (void)filer->writePoint2d(group::kViewCenter, view.centerPoint);
    (void)filer->writePoint2d(group::kSnapBase, snapBase);
    (void)filer->writePoint2d(group::kSnapSpacing, snapIncrements);
    (void)filer->writePoint2d(group::kGridSpacing, gridIncrements);
    (void)filer->writeVector3d(group::kViewDirection, view.viewDirection);
    (void)filer->writePoint3d(group::kViewTarget, view.target);
    (void)filer->writeDouble(group::kViewHeight, view.height);
    (void)filer->writeDouble(group::kAspectRatio, view.height != 0.0 ? view.width / view.height : 0.0);
    (void)filer->writeDouble(group::kLensLength, view.lensLength);
    (void)filer->writeDouble(group::kFrontClipDistance, view.frontClipDistance);
    (void)filer->writeDouble(group::kBackClipDistance, view.backClipDistance);
    (void)filer->writeDouble(group::kSnapAngle, snapAngle);
    (void)filer->writeDouble(group::kViewTwist, view.viewTwist);
    // Builds the group as a sum of bits. Front and back clipping both on, with the front clip not
    // at the eye, gives 2 + 4 + 16 = 22, and readViewGroup takes the same bits apart.
    std::int16_t mode = 0;
    // Perspective is written only from this version on; for older ones the bit stays clear even
    // when the view has perspective enabled.
    if (view.perspectiveEnabled && version >= KoDb::kZsf2010Beta)
        mode |= kPerspective;
    if (view.frontClipEnabled)
        mode |= kFrontClip;
    if (view.backClipEnabled)
        mode |= kBackClip;
    if (ucsFollowMode)
        mode |= kUcsFollow;
    if (!view.frontClipAtEye)
        mode |= kFrontClipNotAtEye;
    (void)filer->writeInt16(group::kViewMode, mode);
    (void)filer->writeInt16(group::kCircleSides, static_cast<std::int16_t>(circleSides));
    (void)filer->writeInt16(group::kFastZoom, 1);
    (void)filer->writeInt16(group::kUcsIcon, static_cast<std::int16_t>((iconEnabled ? 1 : 0) | (iconAtOrigin ? 2 : 0) |
                                                                       (iconFlag4 ? 4 : 0)));
    (void)filer->writeInt16(group::kSnapOn, snapEnabled ? 1 : 0);
    (void)filer->writeInt16(group::kGridOn, gridEnabled ? 1 : 0);
    (void)filer->writeInt16(group::kIsometricSnap, isometricSnapEnabled ? 1 : 0);
    (void)filer->writeInt16(group::kSnapIsoPair, snapPair);
    // Filers of older versions get neither the render mode nor the UCS data, so the groups above
    // are all they receive.
    if (version >= KoDb::kZsf2000) {
        (void)filer->writeInt8(group::kRenderMode, static_cast<std::int8_t>(renderModeForFile()));
        (void)filer->writeInt16(group::kUcsSaved, ucsSavedWithViewport ? 1 : 0);
        (void)ucs.ztxOutFields(filer);
    }
    if (version >= KoDb::kZsf2010Beta) {
        // The background must be a valid id of an object that is not erased, while the visual
        // style and the sun below are only tested for null.
        if (!view.background.isNull() && view.background.isValid() && !view.background.isErased())
            (void)filer->writeObjectId(group::kBackgroundId, view.background);
        // The style is asked of the view record and not taken from the view member that the reader
        // fills.
        const KoDbObjectId style = viewRecord()->visualStyle();
        if (!style.isNull())
            (void)filer->writeObjectId(group::kVisualStyleId, style);
        (void)filer->writeInt16(group::kGridFlags, gridFlags);
        (void)filer->writeInt16(group::kGridMajor, gridMajor);
        (void)filer->writeBool(group::kDefaultLightingOn, view.defaultLightingOn);
        (void)filer->writeInt8(group::kDefaultLightingType, static_cast<std::int8_t>(view.defaultLightingType));
        (void)filer->writeDouble(group::kBrightness, view.brightness);
        (void)filer->writeDouble(group::kContrast, view.contrast);
        // Only the low 24 bits decide: a value of 0xC2000000 masks to 0 and is left out, while
        // 0xC2000001 is written.
        if ((view.ambientLightColor.color() & 0xFFFFFFu) != 0)
            (void)view.ambientLightColor.ztxOut(filer, 1);
        if (!view.sun.isNull())
            (void)filer->writeObjectId(group::kSunId, view.sun);
    }
    return filer->filerStatus();
}

namespace {

// What a group of a viewport record's exchange data was to one of its readers: taken, someone else's, or refused
// (with the filer's error set).
enum class Taken { yes, no, refused };

// Sets the error and yields refused in one expression, so a case can reject its value with a
// single return. The format must take a real number.
Taken refuseReal(KoDbZtxFiler* filer, const char16_t* format, double value)
{
    filer->setError(Tarn::eInvalidInput, format, value);
    return Taken::refused;
}

// Counterpart of refuseReal for integer groups; its format needs an integer conversion such as %d.
Taken refuseInteger(KoDbZtxFiler* filer, const char16_t* format, std::int32_t value)
{
    filer->setError(Tarn::eInvalidInput, format, value);
    return Taken::refused;
}

// The groups of the record's view: where it looks from and to, how it is clipped, shaded and lit. The aspect
// ratio is kept for the width, which follows from it once the height is known.
Taken readViewGroup(KoDbZtxFiler* filer, const resbuf& item, KoDbImpViewportTableRecord& record, double& aspect)
{
    KoDbViewDefinition& view = record.view;
    // Both values are read from the same union before the group is known, so each case may use
    // only the one that fits its group's type.
    const double real = item.resval.rreal;
    const std::int16_t integer = item.resval.rint;
    switch (item.restype) {
    case group::kViewCenter: view.centerPoint = point2dOf(item); break;
    case group::kViewDirection: view.viewDirection = point3dOf(item).asVector(); break;
    case group::kViewTarget: view.target = point3dOf(item); break;
    // Zero is refused along with negative heights, since the width is later computed as a multiple
    // of this value.
    case group::kViewHeight:
        if (real <= 0.0)
            return refuseReal(filer, u"Bad height:%f", real);
        view.height = real;
        break;
    case group::kAspectRatio:
        if (real <= 0.0)
            return refuseReal(filer, u"Bad aspect ratio:%f", real);
        // Kept outside the record because the height group may come later in the data; ztxInFields
        // multiplies the two after the loop.
        aspect = real;
        break;
    case group::kLensLength:
        if (real < 0.0)
            return refuseReal(filer, u"Bad lens length:%f", real);
        // A length of 0 is read as 50, while a negative one has already been refused.
        view.lensLength = real == 0.0 ? 50.0 : real;
        break;
    case group::kFrontClipDistance: view.frontClipDistance = real; break;
    case group::kBackClipDistance: view.backClipDistance = real; break;
    case group::kViewTwist: view.viewTwist = real; break;
    case group::kViewMode:
        view.perspectiveEnabled = (integer & kPerspective) != 0;
        view.frontClipEnabled = (integer & kFrontClip) != 0;
        view.backClipEnabled = (integer & kBackClip) != 0;
        record.ucsFollowMode = (integer & kUcsFollow) != 0;
        view.frontClipAtEye = (integer & kFrontClipNotAtEye) == 0;
        break;
    // The item just read is the first of the colour's own groups, so it goes back to the filer for
    // ztxIn to read; without that the colour would lose its first group.
    case group::kAmbientColor:
        // The ambient colour's groups follow from here on.
        (void)filer->pushBackItem();
        (void)view.ambientLightColor.ztxIn(filer, 1);
        break;
    // A value outside -10 to 10 is ignored rather than refused: 12 leaves the brightness as it was
    // and reading goes on. Contrast below follows the same rule.
    case group::kBrightness:
        if (real >= -10.0 && real <= 10.0)
            view.brightness = real;
        break;
    case group::kContrast:
        if (real >= -10.0 && real <= 10.0)
            view.contrast = real;
        break;
    // The range is checked on the integer before it is stored, and the last accepted mode is
    // kGouraudShadedWithWireframe.
    case group::kRenderMode:
        if (integer < 0 || integer > KoDbAbstractViewTableRecord::kGouraudShadedWithWireframe)
            return refuseInteger(filer, u"Bad render mode:%d", integer);
        view.renderMode = integer;
        break;
    case group::kDefaultLightingType:
        if (integer < 0 || integer > 1)
            return refuseInteger(filer, u"Bad default lighting type:%d", integer);
        view.defaultLightingType = integer;
        break;
    case group::kDefaultLightingOn: view.defaultLightingOn = integer != 0; break;
    // The results of these three lookups are dropped, so a name that gives no id does not stop the
    // reading.
    case group::kBackgroundId: (void)kodbGetObjectId(view.background, item.resval.rlname); break;
    case group::kVisualStyleId: (void)kodbGetObjectId(view.visualStyle, item.resval.rlname); break;
    case group::kSunId: (void)kodbGetObjectId(view.sun, item.resval.rlname); break;
    // Not an error: the answer no lets ztxInFields offer the group to the next reader.
    default: return Taken::no;
    }
    return Taken::yes;
}

// The groups of the viewport's own display: its corners on the screen, snap and grid, the UCS icon and the
// circles' smoothness.
Taken readDisplayGroup(KoDbZtxFiler* filer, const resbuf& item, KoDbImpViewportTableRecord& record)
{
    const std::int16_t integer = item.resval.rint;
    switch (item.restype) {
    // Each coordinate is raised to 0 on its own, so (-0.2, 0.3) becomes (0, 0.3). The upper right
    // corner is limited to 1 in the same way.
    case group::kLowerLeft: {
        const KoGePoint2d p = point2dOf(item);
        record.lowerLeft.set(p.x < 0.0 ? 0.0 : p.x, p.y < 0.0 ? 0.0 : p.y);
        break;
    }
    case group::kUpperRight: {
        const KoGePoint2d p = point2dOf(item);
        record.upperRight.set(p.x > 1.0 ? 1.0 : p.x, p.y > 1.0 ? 1.0 : p.y);
        break;
    }
    case group::kSnapBase: record.snapBase = point2dOf(item); break;
    case group::kSnapSpacing: record.snapIncrements = point2dOf(item); break;
    case group::kGridSpacing: record.gridIncrements = point2dOf(item); break;
    case group::kSnapAngle: record.snapAngle = item.resval.rreal; break;
    case group::kGridFlags: record.gridFlags = integer; break;
    case group::kGridMajor: record.gridMajor = integer; break;
    case group::kUcsSaved: record.ucsSavedWithViewport = integer != 0; break;
    // The writer casts to a signed 16-bit value, and this cast undoes it: 40000 is filed as -25536
    // and comes back as 40000.
    case group::kCircleSides: record.circleSides = static_cast<std::uint16_t>(integer); break;
    // Accepted and dropped, because the record keeps no such setting and the writer puts out a
    // constant 1. Without this case the group would go on to the UCS reader.
    case group::kFastZoom: break;
    // Three independent bits, so 3 means shown and at the origin with iconFlag4 off.
    case group::kUcsIcon:
        record.iconEnabled = (integer & 1) != 0;
        record.iconAtOrigin = (integer & 2) != 0;
        record.iconFlag4 = (integer & 4) != 0;
        break;
    // Stricter than the grid switch below: a snap value of 2 is refused, while a grid value of 2
    // counts as on.
    case group::kSnapOn:
        if (integer != 0 && integer != 1)
            return refuseInteger(filer, u"Bad snap mode:%d", integer);
        record.snapEnabled = integer == 1;
        break;
    case group::kGridOn: record.gridEnabled = integer != 0; break;
    case group::kIsometricSnap: record.isometricSnapEnabled = integer != 0; break;
    case group::kSnapIsoPair: record.snapPair = integer; break;
    default: return Taken::no;
    }
    return Taken::yes;
}

} // namespace

// Groups may come in any order, because each is recognised by its code and the only value that
// depends on two of them is computed after the loop. A refused group ends the reading at once, and
// fields read before it keep their new values.
Tarn::ErrorStatus KoDbImpViewportTableRecord::ztxInFields(KoDbZtxFiler* filer)
{
    // These starting values hold when the data has no group for them. The UCS starts from the
    // database's current one, and UCS groups met later change it.
    iconFlag4 = false;
    ucsSavedWithViewport = true;
    ucs = kodb::currentUcsOf(filer->database(), false);
    bool named = false;
    bool flagged = false;
    double aspect = 0.0;
    while (!filer->atEndOfObject() && filer->filerStatus() == Tarn::eOk) {
        resbuf item{};
        if (filer->readResBuf(&item) != Tarn::eOk)
            break;
        // Both readers see the group before the name and flags do, so a code added to either one
        // is no longer offered to the branches below.
        Taken taken = readViewGroup(filer, item, *this, aspect);
        if (taken == Taken::no)
            taken = readDisplayGroup(filer, item, *this);
        if (taken == Taken::refused)
            return filer->filerStatus();
        if (taken == Taken::yes)
            continue;
        if (item.restype == group::kName) {
            const char16_t* text = item.resval.rstring ? item.resval.rstring : u"";
            // Missing text was turned into an empty string above, so the comparison gets a real
            // string, and an empty name goes through validation like any other.
            const bool active = koutCompareStringLocale(text, kodbActiveViewportName) == 0;
            if (kodb::setNameFromZtx(*this, filer, text, 0, kodb::msg::invalidViewportRecordName, active) != Tarn::eOk)
                return filer->filerStatus();
            named = true;
        } else if (item.restype == group::kFlags) {
            // A record is never read as resolved.
            setLegacyFlags(static_cast<std::uint8_t>(item.resval.rint & 0x10));
            // Notes that the group was present, whatever its value. Only bit 0x10 of the flags is
            // kept, so 0x30 is stored as 0x10.
            flagged = true;
        } else {
            (void)ucs.ztxInFields(filer, item);
        }
    }
    // An error from the loop is returned before the width is touched and before a missing name or
    // flags could be reported over it.
    if (filer->filerStatus() != Tarn::eOk)
        return filer->filerStatus();
    // Has to follow the loop, when both values are final: height 10 and aspect 1.5 give 15.
    // Without an aspect group the factor is still 0, and so is the width.
    view.width = view.height * aspect;
    return kodb::requireNameAndFlags(filer, named, flagged, u"KoDbViewportTableRecord");
}

// The template argument names the implementation class whose ztxOutFields above knows the viewport
// groups; the public record adds none of its own.
Tarn::ErrorStatus KoDbViewportTableRecord::ztxOutFields(KoDbZtxFiler* filer) const
{
    return kodb::ztxOutViewRecord<KoDbImpViewportTableRecord>(*this, filer);
}

// Reading additionally passes the record's class name, the same text that ztxOutFields writes as
// the subclass marker.
Tarn::ErrorStatus KoDbViewportTableRecord::ztxInFields(KoDbZtxFiler* filer)
{
    return kodb::ztxInViewRecord<KoDbImpViewportTableRecord>(*this, filer, u"KoDbViewportTableRecord");
}
