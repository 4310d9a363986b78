// The exchange form of named views.

#include <kodb/storage/container/format_versions.h>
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

enum ViewMode : std::int16_t {
    kPerspective = 1,
    kFrontClip = 2,
    kBackClip = 4,
    kFrontClipNotAtEye = 16,
};

// The view flag of group 70 beside dependence and resolution.
constexpr std::int16_t kPaperSpaceFlag = 1;

KoGeVector3d vectorOf(const resbuf& group)
{
    return {group.resval.rpoint[0], group.resval.rpoint[1], group.resval.rpoint[2]};
}

} // namespace

Tarn::ErrorStatus KoDbImpViewTableRecord::ztxOutFields(KoDbZtxFiler* filer) const
{
    const KoDb::KoDbZsfVersion version = kodb::ztxVersionOf(filer);
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbViewTableRecord");
    (void)filer->writeString(2, name());
    (void)filer->writeInt16(70, static_cast<std::int16_t>(legacyFlags() | (paperspaceView ? kPaperSpaceFlag : 0)));
    (void)filer->writeDouble(40, view.height);
    (void)filer->writePoint2d(10, view.centerPoint);
    (void)filer->writeDouble(41, view.width);
    (void)filer->writeVector3d(11, view.viewDirection);
    (void)filer->writePoint3d(12, view.target);
    (void)filer->writeDouble(42, view.lensLength);
    (void)filer->writeDouble(43, view.frontClipDistance);
    (void)filer->writeDouble(44, view.backClipDistance);
    (void)filer->writeDouble(50, view.viewTwist);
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
    else if (version < kodb::kZsfVersion26)
        mode &= ~kPerspective;
    (void)filer->writeInt16(71, mode);
    if (version >= KoDb::kZsf2000) {
        (void)filer->writeInt8(281, static_cast<std::int8_t>(renderModeForFile()));
        (void)filer->writeInt16(72, ucsAssociated ? 1 : 0);
        if (ucsAssociated)
            (void)ucs.ztxOutFields(filer);
    }
    if (version >= kodb::kZsfVersion26) {
        (void)filer->writeInt16(73, cameraPlottable ? 1 : 0);
        if (!view.background.isNull() && view.background.isValid() && !view.background.isErased())
            (void)filer->writeObjectId(332, view.background);
        if (!liveSection.isNull())
            (void)filer->writeObjectId(334, liveSection);
        if (!view.visualStyle.isNull())
            (void)filer->writeObjectId(348, view.visualStyle);
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbImpViewTableRecord::ztxInFields(KoDbZtxFiler* filer)
{
    bool named = false;
    bool flagged = false;
    while (!filer->atEndOfObject() && filer->filerStatus() == Tarn::eOk) {
        resbuf item{};
        if (filer->readResBuf(&item) != Tarn::eOk)
            break;
        const double real = item.resval.rreal;
        switch (item.restype) {
        case 2:
            if (kodb::setNameFromZtx(*this, filer, item.resval.rstring ? item.resval.rstring : u"", 0,
                                     kodb::msg::invalidViewRecordName, false) != Tarn::eOk)
                return filer->filerStatus();
            named = true;
            break;
        case 10: view.centerPoint.set(item.resval.rpoint[0], item.resval.rpoint[1]); break;
        case 11: {
            KoGeVector3d direction = vectorOf(item);
            if (std::fabs(direction.x) < 1e-10 && std::fabs(direction.y) < 1e-10 && std::fabs(direction.z) < 1e-10)
                direction.z = 1.0;
            view.viewDirection = direction;
            break;
        }
        case 12: view.target = vectorOf(item).asPoint(); break;
        case 40:
            if (real < 0.0) {
                filer->setError(Tarn::eInvalidInput, u"Bad height:%f", real);
                return filer->filerStatus();
            }
            view.height = real;
            break;
        case 41:
            if (real < 0.0) {
                filer->setError(Tarn::eInvalidInput, u"Bad width:%f", real);
                return filer->filerStatus();
            }
            view.width = real;
            break;
        case 42:
            if (real < 0.0) {
                filer->setError(Tarn::eInvalidInput, u"Bad lens length:%f", real);
                return filer->filerStatus();
            }
            view.lensLength = real == 0.0 ? 50.0 : real;
            break;
        case 43: view.frontClipDistance = real; break;
        case 44: view.backClipDistance = real; break;
        case 50: view.viewTwist = fixangle(real); break;
        case 70:
            setLegacyFlags(static_cast<std::uint8_t>(item.resval.rint & 0x10));
            paperspaceView = (item.resval.rint & kPaperSpaceFlag) != 0;
            flagged = true;
            break;
        case 71: {
            const std::int16_t mode = item.resval.rint;
            view.perspectiveEnabled = (mode & kPerspective) != 0;
            view.frontClipEnabled = (mode & kFrontClip) != 0;
            view.backClipEnabled = (mode & kBackClip) != 0;
            view.frontClipAtEye = (mode & kFrontClipNotAtEye) == 0;
            break;
        }
        case 72: ucsAssociated = item.resval.rint != 0; break;
        case 73: cameraPlottable = item.resval.rint != 0; break;
        case 281:
            if (item.resval.rint < 0 || item.resval.rint > KoDbAbstractViewTableRecord::kGouraudShadedWithWireframe) {
                filer->setError(Tarn::eInvalidInput, u"Bad render mode:%d", item.resval.rint);
                return filer->filerStatus();
            }
            view.renderMode = item.resval.rint;
            break;
        case 332: (void)kodbGetObjectId(view.background, item.resval.rlname); break;
        case 334: (void)kodbGetObjectId(liveSection, item.resval.rlname); break;
        case 348: (void)kodbGetObjectId(view.visualStyle, item.resval.rlname); break;
        default: (void)ucs.ztxInFields(filer, item); break;
        }
    }
    if (filer->filerStatus() != Tarn::eOk)
        return filer->filerStatus();
    if (!named)
        filer->setError(Tarn::eMissingZtxField, kodb::messageText(kodb::msg::recordWithoutName),
                        u"KoDbViewTableRecord");
    else if (!flagged)
        filer->setError(Tarn::eMissingZtxField, kodb::messageText(kodb::msg::recordWithoutFlags),
                        u"KoDbViewTableRecord");
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbViewTableRecord::ztxOutFields(KoDbZtxFiler* filer) const
{
    if (isDependent() && filer->filerType() == KoDb::kFileFiler)
        return Tarn::eXRefDependent;
    const Tarn::ErrorStatus status = KoDbSymbolTableRecord::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    return static_cast<const KoDbImpViewTableRecord*>(recordImp())->ztxOutFields(filer);
}

Tarn::ErrorStatus KoDbViewTableRecord::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    const Tarn::ErrorStatus status = KoDbSymbolTableRecord::ztxInFields(filer);
    if (status != Tarn::eOk)
        return status;
    if (!filer->atSubclassData(u"KoDbViewTableRecord"))
        return filer->filerStatus();
    return static_cast<KoDbImpViewTableRecord*>(recordImp())->ztxInFields(filer);
}
