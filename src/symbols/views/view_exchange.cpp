// The exchange form of named views.

#include <kodb/foundation/basics/format_versions.h>
#include <kodb/symbols/views/view_table.h>

#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/resbuf/entity_name.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/geometry/legacy/vector_kit.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "symbols/tables/messages.h"
#include "symbols/views/messages.h"
#include "symbols/views/view_records_imp.h"

#include <cmath>

namespace {

// The group codes of a view record in the exchange format.
namespace group {
#include "symbols/views/view_groups.h"
} // namespace group

// Bits of the view-mode group, put together by `ztxOutFields` and taken apart by `ztxInFields`.
// The last one is inverted: it is set when `frontClipAtEye` is false, so a mode of 0 means that
// the clip is at the eye.
enum ViewMode : std::int16_t {
    kPerspective = 1,
    kFrontClip = 2,
    kBackClip = 4,
    kFrontClipNotAtEye = 16,
};

// The view flag of group 70 beside dependence and resolution.
constexpr std::int16_t kPaperSpaceFlag = 1;

// Serves directions and points alike; the reader turns the target into a point itself.
KoGeVector3d vectorOf(const resbuf& group)
{
    return {group.resval.rpoint[0], group.resval.rpoint[1], group.resval.rpoint[2]};
}

} // namespace

// Writes the subclass marker, the groups common to all versions, and then those that the filer's
// version knows. The results of the single writes are dropped, because the filer's status,
// returned at the end, stands for them all.
Tarn::ErrorStatus KoDbImpViewTableRecord::ztxOutFields(KoDbZtxFiler* filer) const
{
    const KoDb::KoDbZsfVersion version = kodb::ztxVersionOf(filer);
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbViewTableRecord");
    (void)filer->writeString(group::kName, name());
    (void)filer->writeInt16(group::kFlags,
                            static_cast<std::int16_t>(legacyFlags() | (paperspaceView ? kPaperSpaceFlag : 0)));
    (void)filer->writeDouble(group::kViewHeight, view.height);
    (void)filer->writePoint2d(group::kViewCenter, view.centerPoint);
    (void)filer->writeDouble(group::kViewWidth, view.width);
    (void)filer->writeVector3d(group::kViewDirection, view.viewDirection);
    (void)filer->writePoint3d(group::kViewTarget, view.target);
    (void)filer->writeDouble(group::kLensLength, view.lensLength);
    (void)filer->writeDouble(group::kFrontClipDistance, view.frontClipDistance);
    (void)filer->writeDouble(group::kBackClipDistance, view.backClipDistance);
    (void)filer->writeDouble(group::kViewTwist, view.viewTwist);
    // A perspective model-space view with its front clip on and away from the eye gives 1 + 2 + 16
    // = 19. Versions before `kZsf2010Beta` get 18, without the perspective bit. The same settings
    // on a paper-space view give 3, without the bit for the eye.
    std::int16_t mode = 0;
    if (view.perspectiveEnabled)
        mode |= kPerspective;
    if (view.frontClipEnabled)
        mode |= kFrontClip;
    if (view.backClipEnabled)
        mode |= kBackClip;
    if (!view.frontClipAtEye)
        mode |= kFrontClipNotAtEye;
    // Sheets have no eye; model-space views of the older formats had no perspective of their own.
    if (paperspaceView)
        mode &= ~kFrontClipNotAtEye;
    else if (version < KoDb::kZsf2010Beta)
        mode &= ~kPerspective;
    (void)filer->writeInt16(group::kViewMode, mode);
    if (version >= KoDb::kZsf2000) {
        (void)filer->writeInt8(group::kRenderMode, static_cast<std::int8_t>(renderModeForFile()));
        (void)filer->writeInt16(group::kUcsAssociated, ucsAssociated ? 1 : 0);
        // The plane's groups follow only when the flag before them is 1.
        if (ucsAssociated)
            (void)ucs.ztxOutFields(filer);
    }
    if (version >= KoDb::kZsf2010Beta) {
        (void)filer->writeInt16(group::kCameraPlottable, cameraPlottable ? 1 : 0);
        // A background that is null, invalid or erased is left out. The live section and the
        // visual style below are tested for null only.
        if (!view.background.isNull() && view.background.isValid() && !view.background.isErased())
            (void)filer->writeObjectId(group::kBackgroundId, view.background);
        if (!liveSection.isNull())
            (void)filer->writeObjectId(group::kLiveSectionId, liveSection);
        if (!view.visualStyle.isNull())
            (void)filer->writeObjectId(group::kVisualStyleId, view.visualStyle);
    }
    return filer->filerStatus();
}

// Reads groups until the object ends or the filer fails, in whatever order they come. Values go
// straight into the state, so a failure midway leaves the fields read so far changed.
Tarn::ErrorStatus KoDbImpViewTableRecord::ztxInFields(KoDbZtxFiler* filer)
{
    // Name and flags are the two groups a record must have; these note whether they came, for the
    // test at the end.
    bool named = false;
    bool flagged = false;
    while (!filer->atEndOfObject() && filer->filerStatus() == Tarn::eOk) {
        resbuf item{};
        if (filer->readResBuf(&item) != Tarn::eOk)
            break;
        // Taken for every group to keep the cases short; it has a meaning only in those whose
        // group carries a real number.
        const double real = item.resval.rreal;
        switch (item.restype) {
        case group::kName:
            // A group without a string is treated as an empty name.
            if (kodb::setNameFromZtx(*this, filer, item.resval.rstring ? item.resval.rstring : u"", 0,
                                     kodb::msg::invalidViewRecordName, false) != Tarn::eOk)
                return filer->filerStatus();
            named = true;
            break;
        case group::kViewCenter: view.centerPoint.set(item.resval.rpoint[0], item.resval.rpoint[1]); break;
        case group::kViewDirection: {
            KoGeVector3d direction = vectorOf(item);
            // A zero direction would leave the view without a line of sight, so it becomes the Z
            // axis. This limit is far finer than the audit's: (1e-5, 0, 0) is accepted here and
            // replaced only by `checkViewDefinition`.
            if (std::fabs(direction.x) < 1e-10 && std::fabs(direction.y) < 1e-10 && std::fabs(direction.z) < 1e-10)
                direction.z = 1.0;
            view.viewDirection = direction;
            break;
        }
        case group::kViewTarget: view.target = vectorOf(item).asPoint(); break;
        case group::kViewHeight:
            // Only a negative height stops the reading. Zero is let through here, and the audit
            // later turns it into 1.0; the width is handled the same way.
            if (real < 0.0) {
                filer->setError(Tarn::eInvalidInput, u"Bad height:%f", real);
                return filer->filerStatus();
            }
            view.height = real;
            break;
        case group::kViewWidth:
            if (real < 0.0) {
                filer->setError(Tarn::eInvalidInput, u"Bad width:%f", real);
                return filer->filerStatus();
            }
            view.width = real;
            break;
        case group::kLensLength:
            if (real < 0.0) {
                filer->setError(Tarn::eInvalidInput, u"Bad lens length:%f", real);
                return filer->filerStatus();
            }
            // Zero stands for the default lens, the same 50.0 that the audit sets.
            view.lensLength = real == 0.0 ? 50.0 : real;
            break;
        case group::kFrontClipDistance: view.frontClipDistance = real; break;
        case group::kBackClipDistance: view.backClipDistance = real; break;
        // Brought to its normal form on reading, so that −π/2 is kept as 3π/2 and the audit's
        // range test on the twist has nothing to report.
        case group::kViewTwist: view.viewTwist = fixangle(real); break;
        case group::kFlags:
            // Of the stored flags only bit 0x10 reaches the legacy flags. The paper-space bit is
            // taken out separately on the next line, so a value of 17 sets both.
            setLegacyFlags(static_cast<std::uint8_t>(item.resval.rint & 0x10));
            paperspaceView = (item.resval.rint & kPaperSpaceFlag) != 0;
            flagged = true;
            break;
        case group::kViewMode: {
            const std::int16_t mode = item.resval.rint;
            view.perspectiveEnabled = (mode & kPerspective) != 0;
            view.frontClipEnabled = (mode & kFrontClip) != 0;
            view.backClipEnabled = (mode & kBackClip) != 0;
            // Inverted, as in the writer: a mode of 19 means perspective, front clip on, back clip
            // off and the clip not at the eye.
            view.frontClipAtEye = (mode & kFrontClipNotAtEye) == 0;
            break;
        }
        case group::kUcsAssociated: ucsAssociated = item.resval.rint != 0; break;
        case group::kCameraPlottable: cameraPlottable = item.resval.rint != 0; break;
        case group::kRenderMode:
            // A mode outside the known range ends the reading with an error and is not replaced by
            // a default.
            if (item.resval.rint < 0 || item.resval.rint > KoDbAbstractViewTableRecord::kGouraudShadedWithWireframe) {
                filer->setError(Tarn::eInvalidInput, u"Bad render mode:%d", item.resval.rint);
                return filer->filerStatus();
            }
            view.renderMode = item.resval.rint;
            break;
        case group::kBackgroundId: (void)kodbGetObjectId(view.background, item.resval.rlname); break;
        case group::kLiveSectionId: (void)kodbGetObjectId(liveSection, item.resval.rlname); break;
        case group::kVisualStyleId: (void)kodbGetObjectId(view.visualStyle, item.resval.rlname); break;
        // Groups not handled above are offered to the plane, which keeps its own. The result is
        // ignored, so a group that the plane does not take does not end the loop as long as the
        // filer's status stays good.
        default: (void)ucs.ztxInFields(filer, item); break;
        }
    }
    // An error of the filer comes before a missing name or flag group, which may only be its
    // consequence.
    if (filer->filerStatus() != Tarn::eOk)
        return filer->filerStatus();
    return kodb::requireNameAndFlags(filer, named, flagged, u"KoDbViewTableRecord");
}

Tarn::ErrorStatus KoDbViewTableRecord::ztxOutFields(KoDbZtxFiler* filer) const
{
    return kodb::ztxOutViewRecord<KoDbImpViewTableRecord>(*this, filer);
}

Tarn::ErrorStatus KoDbViewTableRecord::ztxInFields(KoDbZtxFiler* filer)
{
    return kodb::ztxInViewRecord<KoDbImpViewTableRecord>(*this, filer, u"KoDbViewTableRecord");
}
