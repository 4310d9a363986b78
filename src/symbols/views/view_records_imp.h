#pragma once

#include <kodb/database/filers/ztx_filer.h>
#include <kodb/symbols/views/abstract_view_record.h>
#include <kodb/symbols/views/ucs_plane.h>

#include "foundation/basics/message.h"
#include "symbols/tables/symbol_table_imp.h"
#include "symbols/tables/symbol_table_record_imp.h"
#include "symbols/views/side_records.h"

#include <array>
#include <cstdint>
#include <string>

class KoDbViewTableRecord;
class KoDbViewportTableRecord;
class KoDbZsfFiler;
class KoDbZtxFiler;

/// The state that views and viewports share: the view definition. Each kind answers the UCS operations from its
/// own plane; the base has none.
class KoDbImpAbstractViewTableRecord : public KoDbImpSymbolTableRecord
{
public:
    explicit KoDbImpAbstractViewTableRecord(KoDbAbstractViewTableRecord* owner);
    ~KoDbImpAbstractViewTableRecord() override;

    KoDbAbstractViewTableRecord* viewRecord() const
    {
        return static_cast<KoDbAbstractViewTableRecord*>(publicObject());
    }
    /// Named views may have no visual style and keep perspective in old files.
    virtual bool isViewRecord() const { return false; }

    virtual Tarn::ErrorStatus getUcs(KoGePoint3d& origin, KoGeVector3d& xAxis, KoGeVector3d& yAxis) const;
    virtual bool isUcsOrthographic(KoDb::OrthographicView& view) const;
    virtual KoDbObjectId ucsName() const;
    virtual double elevation() const;
    virtual Tarn::ErrorStatus setUcs(const KoGePoint3d& origin, const KoGeVector3d& xAxis, const KoGeVector3d& yAxis);
    virtual Tarn::ErrorStatus setUcs(KoDb::OrthographicView view);
    virtual Tarn::ErrorStatus setUcs(KoDbObjectId ucsId);
    virtual Tarn::ErrorStatus setUcsToWorld();
    virtual Tarn::ErrorStatus setElevation(double elevation);

    /// The lighting of the view, stored as given; brightness and contrast only within -10 to 10 (eOutOfRange).
    virtual Tarn::ErrorStatus setDefaultLightingOn(bool on);
    virtual Tarn::ErrorStatus setDefaultLightingType(std::int32_t type);
    virtual Tarn::ErrorStatus setBrightness(double brightness);
    virtual Tarn::ErrorStatus setContrast(double contrast);
    virtual Tarn::ErrorStatus setAmbientLightColor(const KoCmColor& color);

    /// The render mode stored in a file: derived from the visual style where that is known.
    std::uint8_t renderModeForFile() const;

    KoDbViewDefinition view;
};

/// A tiled viewport's own state.
class KoDbImpViewportTableRecord : public KoDbImpAbstractViewTableRecord
{
public:
    explicit KoDbImpViewportTableRecord(KoDbViewportTableRecord* owner);
    ~KoDbImpViewportTableRecord() override;

    Tarn::ErrorStatus setName(const char16_t* name) override;
    std::int32_t reportNameChange(KoDbAuditInfo* audit, const char16_t* oldName,
                                  const char16_t* newName) const override;

    Tarn::ErrorStatus getUcs(KoGePoint3d& origin, KoGeVector3d& xAxis, KoGeVector3d& yAxis) const override;
    bool isUcsOrthographic(KoDb::OrthographicView& view) const override;
    KoDbObjectId ucsName() const override;
    double elevation() const override;
    Tarn::ErrorStatus setUcs(const KoGePoint3d& origin, const KoGeVector3d& xAxis, const KoGeVector3d& yAxis) override;
    Tarn::ErrorStatus setUcs(KoDb::OrthographicView view) override;
    Tarn::ErrorStatus setUcs(KoDbObjectId ucsId) override;
    Tarn::ErrorStatus setUcsToWorld() override;
    Tarn::ErrorStatus setElevation(double elevation) override;

    /// The lighting goes to the host's window that shows the record first, then to the record.
    Tarn::ErrorStatus setDefaultLightingOn(bool on) override;
    Tarn::ErrorStatus setDefaultLightingType(std::int32_t type) override;
    Tarn::ErrorStatus setBrightness(double brightness) override;
    Tarn::ErrorStatus setContrast(double contrast) override;
    Tarn::ErrorStatus setAmbientLightColor(const KoCmColor& color) override;

    Tarn::ErrorStatus getLegacyRecord(s_hdr& record) const override;
    Tarn::ErrorStatus setFromLegacyRecord(const s_hdr& record) override;

    /// An erased record's backgrounds, current and previous, leave the drawing's background dictionary.
    Tarn::ErrorStatus closeHook() override;

    /// The previous-background store of the extension dictionary.
    Tarn::ErrorStatus loadPreviousBackgrounds();
    Tarn::ErrorStatus savePreviousBackgrounds();

    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer);

    // Grid bits: 1 not bound to limits, 2 adaptive, 4 subdivision not restricted, 8 follows the dynamic UCS.
    enum GridFlag : std::int16_t {
        kGridNotBoundToLimits = 1,
        kGridAdaptive = 2,
        kGridSubdivisionNotRestricted = 4,
        kGridFollow = 8,
    };

    KoGePoint2d lowerLeft{0.0, 0.0};
    KoGePoint2d upperRight{1.0, 1.0};
    std::uint16_t circleSides = 100;
    KoGePoint2d gridIncrements{0.0, 0.0};
    std::int16_t gridFlags = kGridNotBoundToLimits | kGridAdaptive;
    std::int16_t gridMajor = 5;
    std::int16_t snapPair = 0;
    double snapAngle = 0.0;
    KoGePoint2d snapBase{0.0, 0.0};
    KoGePoint2d snapIncrements{1.0, 1.0};
    void* gsView = nullptr;
    KoDbUcsPlane ucs;
    bool ucsFollowMode = false;
    bool snapEnabled = false;
    bool isometricSnapEnabled = false;
    bool iconFlag4 = false;
    bool ucsSavedWithViewport = true;
    bool iconEnabled = true;
    bool iconAtOrigin = false;
    bool gridEnabled = false;
    // The previous backgrounds of the kinds 5, 6, 7 and 11.
    kodb::PreviousBackgrounds previous;
};

/// A named view's own state.
class KoDbImpViewTableRecord : public KoDbImpAbstractViewTableRecord
{
public:
    explicit KoDbImpViewTableRecord(KoDbViewTableRecord* owner);
    ~KoDbImpViewTableRecord() override;

    bool isViewRecord() const override { return true; }
    std::int32_t reportNameChange(KoDbAuditInfo* audit, const char16_t* oldName,
                                  const char16_t* newName) const override;
    /// Keeps the camera, layer state, background and annotation scale in step with a changed view, and refuses
    /// the close of a paper-space view that is not a plain plan view.
    Tarn::ErrorStatus closeHook() override;

    Tarn::ErrorStatus getUcs(KoGePoint3d& origin, KoGeVector3d& xAxis, KoGeVector3d& yAxis) const override;
    bool isUcsOrthographic(KoDb::OrthographicView& view) const override;
    KoDbObjectId ucsName() const override;
    double elevation() const override;
    Tarn::ErrorStatus setUcs(const KoGePoint3d& origin, const KoGeVector3d& xAxis, const KoGeVector3d& yAxis) override;
    Tarn::ErrorStatus setUcs(KoDb::OrthographicView view) override;
    Tarn::ErrorStatus setUcs(KoDbObjectId ucsId) override;
    Tarn::ErrorStatus setUcsToWorld() override;
    Tarn::ErrorStatus setElevation(double elevation) override;

    Tarn::ErrorStatus getLegacyRecord(s_hdr& record) const override;
    Tarn::ErrorStatus setFromLegacyRecord(const s_hdr& record) override;

    /// The view-info xrecord, read into the fields below and written back from them.
    struct ViewInfo
    {
        std::u16string category;
        std::u16string layerState;
        KoDbObjectId layout;
        bool associatedToViewport = false;
        KoDbObjectId sun;
    };
    Tarn::ErrorStatus readViewInfo(ViewInfo& info) const;
    Tarn::ErrorStatus writeViewInfo(const ViewInfo& info);

    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer);

    bool cameraPlottable = false;
    bool paperspaceView = false;
    bool ucsAssociated = false;
    KoDbUcsPlane ucs;
    KoDbObjectId camera;
    KoDbObjectId liveSection;
    KoDbObjectId annotationScaleId;
    bool mStoringScale = false;
};

class KoDbUCSTableRecord;
/// Takes a UCS record's round-trip section out, and with `apply` its plane and base origins back.
void takeUcsRoundTrip(KoDbUCSTableRecord& record, bool apply);
/// After a binary read of a viewport record from a file of version 25 or older: the settings that the viewport
/// table kept for it by its corners, and for files older than 22 with takeUcsAndView its own UCS and render mode.
void kodbReadVportRoundTrip(KoDbViewportTableRecord& record, KoDb::KoDbZsfVersion version, bool takeUcsAndView);
namespace kodb {
/// After an exchange file was read into a database: each tiled viewport record takes back its long name, for a file
/// older than version 26 the visual style of its render mode, and what its round-trip sections kept.
void takeViewportRoundTripsAfterZtxIn(KoDbDatabase& database, KoDb::KoDbZsfVersion version);
/// Before an exchange file of the current format is written: each view with a sun keeps it in a round-trip
/// section, since the exchange groups of a view carry none.
void putViewSunsBeforeZtxOut(KoDbDatabase& database);
/// After an exchange file was read into a database: from version 26 each view takes its sun back (eFilerError when
/// a kept sun cannot be read); from older files each view takes back its long name, the visual style of its render
/// mode and what its round-trip sections kept, without their UCS and render mode.
Tarn::ErrorStatus takeViewRoundTripsAfterZtxIn(KoDbDatabase& database, KoDb::KoDbZsfVersion version);
} // namespace kodb
/// After a binary read of a view from a file of version 25 or older: what its round-trip sections kept, and for
/// files older than 22 with applyUcsAndView its UCS and render mode.
void takeViewRoundTrip(KoDbViewTableRecord& record, KoDb::KoDbZsfVersion version, bool applyUcsAndView);

namespace kodb {

/// Reads a record's name from an exchange file: normalised for files before version 22, checked by the rules of
/// the file's version; "*Active" is taken unchecked when `isActiveName` is set. A name that fails stops the
/// read with eInvalidSymbolTableName and the message `messageId`. An old file's name that passes only the newer
/// rules turns EXTNAMES on.
Tarn::ErrorStatus setNameFromZtx(KoDbImpSymbolTableRecord& record, KoDbZtxFiler* filer, const char16_t* name,
                                 std::int32_t nameCheckFlag, MessageId messageId, bool isActiveName);

/// What every record's exchange groups must have held: a record read without a name, or without flags, is
/// refused with eMissingZtxField and a message that names its class. The filer's status.
Tarn::ErrorStatus requireNameAndFlags(KoDbZtxFiler* filer, bool named, bool flagged, const char16_t* className);

/// The exchange filing that views and viewports share: a record of an external reference stays out of a file, and
/// the record's own groups follow the symbol record's. `Imp` is the record's implementation class.
template <class Imp>
Tarn::ErrorStatus ztxOutViewRecord(const KoDbSymbolTableRecord& record, KoDbZtxFiler* filer)
{
    if (record.isDependent() && filer->filerType() == KoDb::kFileFiler)
        return Tarn::eXRefDependent;
    const Tarn::ErrorStatus status = record.KoDbSymbolTableRecord::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    return static_cast<const Imp*>(record.recordImp())->ztxOutFields(filer);
}

/// Reads what ztxOutViewRecord wrote; the record's own groups only when its subclass marker `className` follows.
template <class Imp>
Tarn::ErrorStatus ztxInViewRecord(KoDbSymbolTableRecord& record, KoDbZtxFiler* filer, const char16_t* className)
{
    record.assertWriteEnabled();
    const Tarn::ErrorStatus status = record.KoDbSymbolTableRecord::ztxInFields(filer);
    if (status != Tarn::eOk)
        return status;
    if (!filer->atSubclassData(className))
        return filer->filerStatus();
    return static_cast<Imp*>(record.recordImp())->ztxInFields(filer);
}

/// The version of a filer's data, 27 and 53 when it cannot tell.
KoDb::KoDbZsfVersion zsfVersionOf(const KoDbZsfFiler* filer);
KoDb::KoDbZsfVersion ztxVersionOf(KoDbZtxFiler* filer);

} // namespace kodb
