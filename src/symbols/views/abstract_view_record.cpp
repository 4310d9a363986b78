#include <kodb/foundation/basics/format_versions.h>
#include <kodb/symbols/views/abstract_view_record.h>
#include <kodb/symbols/views/view_table.h>

#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/foundation/strings/name_collation.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/materials/tone_operator_record.h>
#include <kodb/objects/visual_styles/render_modes.h>
#include <kodb/objects/visual_styles/visual_style.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/classes/rx_dictionary.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/classes/rx_system.h>
#include <kodb/runtime/host/host_services.h>

#include "database/core/database_imp.h"
#include "symbols/tables/typed_table_access.h"
#include "symbols/views/live_viewport.h"
#include "symbols/views/side_records.h"
#include "symbols/views/view_records_imp.h"
#include <kodb/database/header/header.h>

KORX_NO_CONS_DEFINE_MEMBERS(KoDbAbstractViewTableRecord, KoDbSymbolTableRecord, .drawingVersion = KoDb::kZsfR12,
                            .appName = u"Plexibase Classes")
KORX_NO_CONS_DEFINE_MEMBERS(KoDbAbstractViewTable, KoDbSymbolTable, .drawingVersion = KoDb::kZsfR12,
                            .appName = u"Plexibase Classes")

namespace {

KoDbDatabase* workingDatabase()
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    return host ? host->workingDatabase() : nullptr;
}

// A host that shows no viewport gives the length of a default one.
constexpr double kDefaultViewportLength = 1000.0;

// The aspect ratio of the host's drawing area, as the working globals (the default ones without a host) keep it.
double screenAspectRatio()
{
    const KoDbGlobals* globals = kodbCurrentGlobals(kodbHostApplicationServices());
    return globals ? globals->GetAspectRatio() : 1.0;
}

double currentViewportLength()
{
    const KoViewport* window = kodb::currentViewportWindow(nullptr);
    return window ? kodb::windowViewHeight(*window) : kDefaultViewportLength;
}

bool inLightingRange(double value)
{
    return value >= -10.0 && value <= 10.0;
}

} // namespace

namespace kodb {

KoDb::KoDbZsfVersion zsfVersionOf(const KoDbZsfFiler* filer)
{
    KoDb::KoDbZsfVersion version = KoDb::kZsfCurrent;
    KoDb::MaintenanceReleaseVersion maintenance = KoDb::kMReleaseCurrent;
    (void)filer->zsfVersion(version, maintenance);
    return version;
}

KoDb::KoDbZsfVersion ztxVersionOf(KoDbZtxFiler* filer)
{
    KoDb::KoDbZsfVersion version = KoDb::kZsfCurrent;
    KoDb::MaintenanceReleaseVersion maintenance = KoDb::kMReleaseCurrent;
    (void)filer->zsfVersion(version, maintenance);
    return version;
}

} // namespace kodb

KoDbViewDefinition::KoDbViewDefinition()
{
    KoGePoint2d lower(0.0, 0.0);
    KoGePoint2d upper(12.0, 9.0);
    if (KoDbDatabase* database = workingDatabase()) {
        const bool tiled = database->tilemode();
        lower = tiled ? database->limmin() : database->plimmin();
        upper = tiled ? database->limmax() : database->plimmax();
    }
    const double stored = screenAspectRatio();
    const double aspect = stored == 0.0 ? 1.0 : stored;
    const double dx = upper.x - lower.x;
    const double dy = upper.y - lower.y;
    height = dy < dx / aspect ? dx / aspect : dy;
    width = height * stored;
    const double length = currentViewportLength();
    centerPoint.set(lower.x + length * 0.5 * aspect, lower.y + length * 0.5);
    (void)ambientLightColor.setRGB(51, 51, 51);
}

// The implementation

KoDbImpAbstractViewTableRecord::KoDbImpAbstractViewTableRecord(KoDbAbstractViewTableRecord* owner)
    : KoDbImpSymbolTableRecord(owner)
{}

KoDbImpAbstractViewTableRecord::~KoDbImpAbstractViewTableRecord() = default;

Tarn::ErrorStatus KoDbImpAbstractViewTableRecord::getUcs(KoGePoint3d&, KoGeVector3d&, KoGeVector3d&) const
{
    return Tarn::eNotImplementedYet;
}

bool KoDbImpAbstractViewTableRecord::isUcsOrthographic(KoDb::OrthographicView&) const
{
    return false;
}

KoDbObjectId KoDbImpAbstractViewTableRecord::ucsName() const
{
    return KoDbObjectId::kNull;
}

double KoDbImpAbstractViewTableRecord::elevation() const
{
    return 0.0;
}

Tarn::ErrorStatus KoDbImpAbstractViewTableRecord::setUcs(const KoGePoint3d&, const KoGeVector3d&, const KoGeVector3d&)
{
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbImpAbstractViewTableRecord::setUcs(KoDb::OrthographicView)
{
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbImpAbstractViewTableRecord::setUcs(KoDbObjectId)
{
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbImpAbstractViewTableRecord::setUcsToWorld()
{
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbImpAbstractViewTableRecord::setElevation(double)
{
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbImpAbstractViewTableRecord::setDefaultLightingOn(bool on)
{
    view.defaultLightingOn = on;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpAbstractViewTableRecord::setDefaultLightingType(std::int32_t type)
{
    view.defaultLightingType = type;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpAbstractViewTableRecord::setBrightness(double brightness)
{
    if (!inLightingRange(brightness))
        return Tarn::eOutOfRange;
    view.brightness = brightness;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpAbstractViewTableRecord::setContrast(double contrast)
{
    if (!inLightingRange(contrast))
        return Tarn::eOutOfRange;
    view.contrast = contrast;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpAbstractViewTableRecord::setAmbientLightColor(const KoCmColor& color)
{
    view.ambientLightColor = color;
    return Tarn::eOk;
}

std::uint8_t KoDbImpAbstractViewTableRecord::renderModeForFile() const
{
    // The files keep the mode that the visual style comes closest to; 0 when it gives none.
    std::int32_t mode = 0;
    KoDbDatabase* database = publicObject() ? publicObject()->database() : nullptr;
    if (view.visualStyle.isNull() || ShareDB::mapVisualStyleToRenderMode(view.visualStyle, database, mode) != Tarn::eOk)
        return 0;
    return static_cast<std::uint8_t>(mode);
}

// The public record

KoDbAbstractViewTableRecord::KoDbAbstractViewTableRecord(KoDbImpAbstractViewTableRecord* imp)
    : KoDbSymbolTableRecord(imp)
{}

KoDbAbstractViewTableRecord::~KoDbAbstractViewTableRecord() = default;

KoDbImpAbstractViewTableRecord* KoDbAbstractViewTableRecord::viewImp() const
{
    return static_cast<KoDbImpAbstractViewTableRecord*>(recordImp());
}

// clang-format off
#define KODB_VIEW_FIELD(type, getter, setter, field)                                       \
    type KoDbAbstractViewTableRecord::getter() const { return viewImp()->view.field; }     \
    void KoDbAbstractViewTableRecord::setter(type value)                                   \
    {                                                                                      \
        assertWriteEnabled();                                                              \
        viewImp()->view.field = value;                                                     \
    }
#define KODB_VIEW_FIELD_REF(type, getter, setter, field)                                   \
    type KoDbAbstractViewTableRecord::getter() const { return viewImp()->view.field; }     \
    void KoDbAbstractViewTableRecord::setter(const type& value)                            \
    {                                                                                      \
        assertWriteEnabled();                                                              \
        viewImp()->view.field = value;                                                     \
    }
// clang-format on
KODB_VIEW_FIELD(double, height, setHeight, height)
KODB_VIEW_FIELD(double, width, setWidth, width)
KODB_VIEW_FIELD_REF(KoGePoint2d, centerPoint, setCenterPoint, centerPoint)
KODB_VIEW_FIELD_REF(KoGePoint3d, target, setTarget, target)
KODB_VIEW_FIELD_REF(KoGeVector3d, viewDirection, setViewDirection, viewDirection)
KODB_VIEW_FIELD(double, viewTwist, setViewTwist, viewTwist)
KODB_VIEW_FIELD(double, lensLength, setLensLength, lensLength)
KODB_VIEW_FIELD(double, frontClipDistance, setFrontClipDistance, frontClipDistance)
KODB_VIEW_FIELD(double, backClipDistance, setBackClipDistance, backClipDistance)
KODB_VIEW_FIELD(bool, perspectiveEnabled, setPerspectiveEnabled, perspectiveEnabled)
KODB_VIEW_FIELD(bool, frontClipEnabled, setFrontClipEnabled, frontClipEnabled)
KODB_VIEW_FIELD(bool, backClipEnabled, setBackClipEnabled, backClipEnabled)
KODB_VIEW_FIELD(bool, frontClipAtEye, setFrontClipAtEye, frontClipAtEye)
#undef KODB_VIEW_FIELD
#undef KODB_VIEW_FIELD_REF

KoDbAbstractViewTableRecord::RenderMode KoDbAbstractViewTableRecord::renderMode() const
{
    return static_cast<RenderMode>(viewImp()->view.renderMode);
}

Tarn::ErrorStatus KoDbAbstractViewTableRecord::setRenderMode(RenderMode mode)
{
    viewImp()->view.renderMode = mode;
    // In a database the record shows the mode through the visual style that corresponds to it.
    if (KoDbDatabase* own = database()) {
        KoDbObjectId style;
        const Tarn::ErrorStatus mapped = ShareDB::mapRenderModeToVisualStyle(mode, own, style);
        if (mapped != Tarn::eOk)
            return mapped;
        return setVisualStyle(style);
    }
    return Tarn::eOk;
}

KoDbObjectId KoDbAbstractViewTableRecord::visualStyle() const
{
    KoDbImpAbstractViewTableRecord& imp = *viewImp();
    if (!imp.view.visualStyle.isNull() || imp.isViewRecord())
        return imp.view.visualStyle;
    KoDbDatabase* own = database();
    KoDbDatabase* source = own ? own : workingDatabase();
    if (!source)
        return KoDbObjectId::kNull;
    const KoDbObjectId dictionaryId =
        KoDbImpDatabase::of(source)->header().filedObject(KoDbHeader::FiledObject::kVisualStyleDictionary);
    KoDbObjectPointer<KoDbDictionary> dictionary(dictionaryId, KoDb::kForRead);
    KoDbObjectId style;
    if (dictionary.status() != Tarn::eOk || dictionary->getAt(u"2dWireframe", style) != Tarn::eOk)
        return KoDbObjectId::kNull;
    if (own)
        imp.view.visualStyle = style; // a cache of the default, not a change of the record
    return style;
}

Tarn::ErrorStatus KoDbAbstractViewTableRecord::setVisualStyle(KoDbObjectId styleId)
{
    assertWriteEnabled();
    KoDbImpAbstractViewTableRecord& imp = *viewImp();
    if (styleId.isNull() && imp.isViewRecord()) {
        imp.view.visualStyle = styleId;
        return Tarn::eOk;
    }
    const Tarn::ErrorStatus checked = kodbCheckSameDatabase(styleId, KoDbVisualStyle::desc(), this);
    if (checked != Tarn::eOk)
        return checked;
    imp.view.visualStyle = styleId;
    return Tarn::eOk;
}

KoDbObjectId KoDbAbstractViewTableRecord::background() const
{
    return viewImp()->view.background;
}

Tarn::ErrorStatus KoDbAbstractViewTableRecord::setBackground(KoDbObjectId backgroundId)
{
    assertWriteEnabled();
    KoDbViewDefinition& view = viewImp()->view;
    if (view.background == backgroundId)
        return Tarn::eOk;
    // The record treats its background as its own: the one it replaces goes.
    if (!view.background.isNull() && !view.background.isErased()) {
        KoDbObjectPointer<KoDbObject> old(view.background, KoDb::kForWrite);
        if (old.status() == Tarn::eOk)
            (void)old->erase(true);
    }
    view.background = backgroundId;
    return Tarn::eOk;
}

bool KoDbAbstractViewTableRecord::isDefaultLightingOn() const
{
    return viewImp()->view.defaultLightingOn;
}

Tarn::ErrorStatus KoDbAbstractViewTableRecord::setDefaultLightingOn(bool on)
{
    assertWriteEnabled();
    return viewImp()->setDefaultLightingOn(on);
}

KoDbAbstractViewTableRecord::DefaultLightingType KoDbAbstractViewTableRecord::defaultLightingType() const
{
    return static_cast<DefaultLightingType>(viewImp()->view.defaultLightingType);
}

Tarn::ErrorStatus KoDbAbstractViewTableRecord::setDefaultLightingType(DefaultLightingType type)
{
    assertWriteEnabled();
    return viewImp()->setDefaultLightingType(type);
}

double KoDbAbstractViewTableRecord::brightness() const
{
    return viewImp()->view.brightness;
}

Tarn::ErrorStatus KoDbAbstractViewTableRecord::setBrightness(double brightness)
{
    assertWriteEnabled();
    return viewImp()->setBrightness(brightness);
}

double KoDbAbstractViewTableRecord::contrast() const
{
    return viewImp()->view.contrast;
}

Tarn::ErrorStatus KoDbAbstractViewTableRecord::setContrast(double contrast)
{
    assertWriteEnabled();
    return viewImp()->setContrast(contrast);
}

KoCmColor KoDbAbstractViewTableRecord::ambientLightColor() const
{
    return viewImp()->view.ambientLightColor;
}

Tarn::ErrorStatus KoDbAbstractViewTableRecord::setAmbientLightColor(const KoCmColor& color)
{
    assertWriteEnabled();
    return viewImp()->setAmbientLightColor(color);
}

Tarn::ErrorStatus KoDbAbstractViewTableRecord::toneOperatorParameters(KoGiToneOperatorParameters& params) const
{
    return kodbReadToneOperatorRecord(*this, params);
}

Tarn::ErrorStatus KoDbAbstractViewTableRecord::setToneOperatorParameters(const KoGiToneOperatorParameters& params)
{
    assertWriteEnabled();
    if (!database())
        return Tarn::eNullObjectId;
    return kodbWriteToneOperatorRecord(*this, params);
}

KoDbObjectId KoDbAbstractViewTableRecord::sunId() const
{
    const KoDbObjectId stored = viewImp()->view.sun;
    // A named view without a sun of its own may still name one in its view info, as older writers left it.
    if (!stored.isNull() || !database() || !KoDbViewTableRecord::cast(this))
        return stored;
    KoDbImpViewTableRecord::ViewInfo info;
    if (static_cast<const KoDbImpViewTableRecord*>(viewImp())->readViewInfo(info) != Tarn::eOk)
        return KoDbObjectId::kNull;
    return info.sun;
}

Tarn::ErrorStatus KoDbAbstractViewTableRecord::setSun(KoDbObjectId& sunId, KoDbObject* sun, bool eraseOld)
{
    const Tarn::ErrorStatus status = kodb::adoptSun(*this, viewImp()->view.sun, sunId, sun, eraseOld);
    // The view info of a named view is brought to its four-item form: the sun lives in the record now.
    if (status == Tarn::eOk && database() && KoDbViewTableRecord::cast(this)) {
        auto* view = static_cast<KoDbImpViewTableRecord*>(viewImp());
        KoDbImpViewTableRecord::ViewInfo info;
        if (view->readViewInfo(info) == Tarn::eOk)
            (void)view->writeViewInfo(info);
    }
    return status;
}

Tarn::ErrorStatus KoDbAbstractViewTableRecord::setSun(KoDbObjectId& sunId, KoDbObject* sun)
{
    return setSun(sunId, sun, true);
}

namespace {

// The plane of the model-space base in the view: the directions of the six views follow from it.
Tarn::ErrorStatus planeOfView(KoDb::OrthographicView view, KoDbUcsPlane& plane)
{
    return plane.setOrthographic(false, view);
}

} // namespace

bool KoDbAbstractViewTableRecord::isViewOrthographic(KoDb::OrthographicView& view) const
{
    view = kodb::orthographicViewAlong(false, viewImp()->view.viewDirection);
    return view != KoDb::kNonOrthoView;
}

Tarn::ErrorStatus KoDbAbstractViewTableRecord::setViewDirection(KoDb::OrthographicView view)
{
    assertWriteEnabled();
    KoDbUcsPlane plane;
    const Tarn::ErrorStatus built = planeOfView(view, plane);
    if (built != Tarn::eOk)
        return built;
    viewImp()->view.viewDirection = plane.zAxis();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbAbstractViewTableRecord::getUcs(KoGePoint3d& origin, KoGeVector3d& xAxis,
                                                      KoGeVector3d& yAxis) const
{
    return viewImp()->getUcs(origin, xAxis, yAxis);
}

bool KoDbAbstractViewTableRecord::isUcsOrthographic(KoDb::OrthographicView& view) const
{
    return viewImp()->isUcsOrthographic(view);
}

KoDbObjectId KoDbAbstractViewTableRecord::ucsName() const
{
    return viewImp()->ucsName();
}

double KoDbAbstractViewTableRecord::elevation() const
{
    return viewImp()->elevation();
}

Tarn::ErrorStatus KoDbAbstractViewTableRecord::setUcs(const KoGePoint3d& origin, const KoGeVector3d& xAxis,
                                                      const KoGeVector3d& yAxis)
{
    assertWriteEnabled();
    return viewImp()->setUcs(origin, xAxis, yAxis);
}

Tarn::ErrorStatus KoDbAbstractViewTableRecord::setUcs(KoDb::OrthographicView view)
{
    assertWriteEnabled();
    return viewImp()->setUcs(view);
}

Tarn::ErrorStatus KoDbAbstractViewTableRecord::setUcs(KoDbObjectId ucsId)
{
    assertWriteEnabled();
    return viewImp()->setUcs(ucsId);
}

Tarn::ErrorStatus KoDbAbstractViewTableRecord::setUcsToWorld()
{
    return viewImp()->setUcsToWorld();
}

Tarn::ErrorStatus KoDbAbstractViewTableRecord::setElevation(double elevation)
{
    assertWriteEnabled();
    return viewImp()->setElevation(elevation);
}

// Binary filing of the common fields

Tarn::ErrorStatus KoDbAbstractViewTableRecord::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbSymbolTableRecord::zsfOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDbImpAbstractViewTableRecord& imp = *viewImp();
    const KoDbViewDefinition& view = imp.view;
    const KoDb::KoDbZsfVersion version = kodb::zsfVersionOf(filer);
    (void)filer->writeDouble(view.height);
    (void)filer->writeDouble(view.width);
    (void)filer->writePoint2d(view.centerPoint);
    (void)filer->writePoint3d(view.target);
    (void)filer->writeVector3d(view.viewDirection);
    (void)filer->writeDouble(view.viewTwist);
    (void)filer->writeDouble(view.lensLength);
    (void)filer->writeDouble(view.frontClipDistance);
    (void)filer->writeDouble(view.backClipDistance);
    // Viewports of the older formats had no perspective of their own.
    (void)filer->writeBool(view.perspectiveEnabled && (imp.isViewRecord() || version >= KoDb::kZsf2010Beta));
    (void)filer->writeBool(view.frontClipEnabled);
    (void)filer->writeBool(view.backClipEnabled);
    (void)filer->writeBool(view.frontClipAtEye);
    if (version >= KoDb::kZsf2000)
        (void)filer->writeUInt8(imp.renderModeForFile());
    if (!filer->isFileFiler() || version >= KoDb::kZsf2010Beta) {
        (void)filer->writeSoftPointerId(view.background);
        (void)filer->writeHardPointerId(view.visualStyle);
        (void)filer->writeBool(view.defaultLightingOn);
        (void)filer->writeUInt8(static_cast<std::uint8_t>(view.defaultLightingType));
        (void)filer->writeDouble(view.brightness);
        (void)filer->writeDouble(view.contrast);
        (void)view.ambientLightColor.zsfOut(filer);
        (void)filer->writeHardOwnershipId(view.sun);
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbAbstractViewTableRecord::zsfInFields(KoDbZsfFiler* filer)
{
    assertWriteEnabled();
    const Tarn::ErrorStatus status = KoDbSymbolTableRecord::zsfInFields(filer);
    if (status != Tarn::eOk)
        return status;
    KoDbViewDefinition& view = viewImp()->view;
    const KoDb::KoDbZsfVersion version = kodb::zsfVersionOf(filer);
    if (filer->readDouble(&view.height) != Tarn::eOk || filer->readDouble(&view.width) != Tarn::eOk ||
        filer->readPoint2d(&view.centerPoint) != Tarn::eOk || filer->readPoint3d(&view.target) != Tarn::eOk ||
        filer->readVector3d(&view.viewDirection) != Tarn::eOk || filer->readDouble(&view.viewTwist) != Tarn::eOk ||
        filer->readDouble(&view.lensLength) != Tarn::eOk || filer->readDouble(&view.frontClipDistance) != Tarn::eOk ||
        filer->readDouble(&view.backClipDistance) != Tarn::eOk ||
        filer->readBool(&view.perspectiveEnabled) != Tarn::eOk ||
        filer->readBool(&view.frontClipEnabled) != Tarn::eOk || filer->readBool(&view.backClipEnabled) != Tarn::eOk ||
        filer->readBool(&view.frontClipAtEye) != Tarn::eOk)
        return filer->filerStatus();
    if (version >= KoDb::kZsf2000) {
        std::uint8_t mode = 0;
        if (filer->readUInt8(&mode) != Tarn::eOk)
            return filer->filerStatus();
        if (version < KoDb::kZsf2010Beta)
            (void)setRenderMode(static_cast<RenderMode>(mode));
        else
            view.renderMode = mode;
    } else {
        (void)setRenderMode(k2DOptimized);
    }
    if (version >= KoDb::kZsf2010Beta) {
        KoDbSoftPointerId background;
        KoDbHardPointerId style;
        KoDbHardOwnershipId sun;
        std::uint8_t type = 0;
        double brightness = 0.0;
        double contrast = 0.0;
        if (filer->readSoftPointerId(&background) != Tarn::eOk || filer->readHardPointerId(&style) != Tarn::eOk ||
            filer->readBool(&view.defaultLightingOn) != Tarn::eOk || filer->readUInt8(&type) != Tarn::eOk ||
            filer->readDouble(&brightness) != Tarn::eOk || filer->readDouble(&contrast) != Tarn::eOk ||
            view.ambientLightColor.zsfIn(filer) != Tarn::eOk || filer->readHardOwnershipId(&sun) != Tarn::eOk)
            return filer->filerStatus();
        view.background = background;
        view.visualStyle = style;
        view.defaultLightingType = type;
        if (inLightingRange(brightness))
            view.brightness = brightness;
        if (inLightingRange(contrast))
            view.contrast = contrast;
        view.sun = sun;
    }
    return filer->filerStatus();
}

// The common table base

KoDbAbstractViewTable::KoDbAbstractViewTable(KoDbImpSymbolTable* imp) : KoDbSymbolTable(imp) {}

KoDbAbstractViewTable::~KoDbAbstractViewTable() = default;

Tarn::ErrorStatus KoDbAbstractViewTable::newIterator(KoDbAbstractViewTableIterator*& iterator, bool atBeginning,
                                                     bool skipDeleted) const
{
    return kodb::adoptTableIterator(*this, new (std::nothrow) KoDbAbstractViewTableIterator, iterator, atBeginning,
                                    skipDeleted);
}

Tarn::ErrorStatus KoDbAbstractViewTableIterator::getRecord(KoDbAbstractViewTableRecord*& record, KoDb::OpenMode mode,
                                                           bool openErased) const
{
    return kodb::openIteratorRecord(*this, record, mode, openErased);
}
