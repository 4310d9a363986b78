/*
 * Implements the viewport table record as a public object whose methods work on an implementation
 * object, reached through stateOf. Lighting setters pass each value to the host's live window, if
 * the record has one, and then to the base record. The background in use sits in view.background,
 * while backgrounds that were left are kept by kind in previous, which is loaded before it is
 * consulted and saved after a change. Binary filing runs the base class first and then moves the
 * fields in a fixed order, with some groups depending on the format version. For display, the
 * record draws the model space block and hands its view settings over as viewport traits.
 */
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/symbols/views/viewport_table.h>

#include <kodb/database/core/database.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/entity_name.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/foundation/strings/name_collation.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/graphics/interface/geometry.h>
#include <kodb/graphics/interface/scene_traits.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/materials/light_parameters.h>
#include <kodb/platform/interop/guid.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/internal_services.h>
#include <kodb/symbols/tables/symbol_names.h>
#include <kodb/symbols/tables/symbol_table.h>

#include <vector>

#include "symbols/views/live_viewport.h"
#include "symbols/views/messages.h"
#include "symbols/views/side_records.h"
#include "symbols/views/view_records_imp.h"
#include "symbols/views/viewport_traits.h"

KORX_CONS_DEFINE_MEMBERS(KoDbViewportTableRecord, KoDbAbstractViewTableRecord, .drawingVersion = KoDb::kZsfR12,
                         .ztxName = u"VPORT", .appName = u"Plexibase Classes")

namespace {

// The cast holds because the public constructor creates a KoDbImpViewportTableRecord. A const
// record still yields mutable state, which lets const getters such as previousBackground load the
// previous backgrounds on demand.
KoDbImpViewportTableRecord& stateOf(const KoDbViewportTableRecord& record)
{
    return *static_cast<KoDbImpViewportTableRecord*>(record.recordImp());
}

} // namespace

namespace kodb {

// Returns null when there is no host, no internal services, a null id or no mapping function, so
// callers must test the result. The lighting setters then change the record alone, and number()
// answers 0.
KoViewport* liveViewportOf(const KoDbObjectId& record)
{
    // The mapping is asked of the host's internal services once, and kept while they stay the same. Thread rule:
    // live viewports are the host's, asked on the thread that works in documents.
    static const TarnInternalServices* asked = nullptr;
    // The cast below takes the host's function pointer at its word: the function behind
    // kViewportOfRecord must have exactly this signature.
    static KoDbHostCallback::ViewportOfRecord mapping = nullptr;
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    TarnInternalServices* internal = host ? host->tarnInternalServices() : nullptr;
    if (!internal || record.isNull())
        return nullptr;
    // The services pointer is the cache key. A host that offers no mapping is remembered too:
    // mapping stays null and is not asked for again until the services object changes.
    if (internal != asked) {
        asked = internal;
        mapping = reinterpret_cast<KoDbHostCallback::ViewportOfRecord>(
            internal->hostFunction(KoDbHostCallback::kViewportOfRecord));
    }
    return mapping ? mapping(record) : nullptr;
}

} // namespace kodb

// The implementation

KoDbImpViewportTableRecord::KoDbImpViewportTableRecord(KoDbViewportTableRecord* owner)
    : KoDbImpAbstractViewTableRecord(owner)
{}

KoDbImpViewportTableRecord::~KoDbImpViewportTableRecord() = default;

// Runs at each close but cleans up just for a record that is open for write, erased and in a
// database. The backgrounds leave the dictionary before the base hook runs, while this object's
// state is still at hand.
Tarn::ErrorStatus KoDbImpViewportTableRecord::closeHook()
{
    if (isWriteEnabled() && objectId().isErased() && database()) {
        (void)loadPreviousBackgrounds();
        // The background in use is listed along with the previous ones, because it is not
        // necessarily in any slot. Empty slots hold ids that the validity test below skips.
        std::vector<KoDbObjectId> kept{view.background};
        kept.insert(kept.end(), previous.slots.begin(), previous.slots.end());
        for (const KoDbObjectId id : kept)
            if (id.isValid())
                kodb::removeFromBackgroundDictionary(database(), id);
    }
    return KoDbImpAbstractViewTableRecord::closeHook();
}

// Accepts three groups of names: the active viewport name, names that pass the symbol name rules,
// and two reserved names that are let through even if the rules refuse them. A null name matches
// neither comparison and gets whatever status the validation gives.
Tarn::ErrorStatus KoDbImpViewportTableRecord::setName(const char16_t* name)
{
    assertWriteEnabled(1, 1);
    // The viewport table keeps configurations of several records under one name: no duplicate check.
    if (name && koutCompareStringLocale(name, kodbActiveViewportName) == 0) {
        // Taken before validation, so the active name never depends on what nameRules() allows.
        assignName(name);
        return Tarn::eOk;
    }
    const Tarn::ErrorStatus valid = kodb::validateSymbolName(name, nameRules());
    if (valid != Tarn::eOk) {
        // The validation status is kept while the reserved names are tried, so a refused name
        // returns the original reason. For example, "*Multiple" is assigned even when valid is an
        // error.
        const bool reserved =
            name && (kodb::compareNames(name, u"*Multiple") == 0 || kodb::compareNames(name, u"*TempConfig") == 0);
        if (!reserved)
            return valid;
    }
    assignName(name);
    return Tarn::eOk;
}

// Adds at most one to the count from the base class: one line is reported when the new name is not
// the active viewport name and fails validation. The return value is the total of both.
std::int32_t KoDbImpViewportTableRecord::reportNameChange(KoDbAuditInfo* audit, const char16_t* oldName,
                                                          const char16_t* newName) const
{
    std::int32_t reported = KoDbImpSymbolTableRecord::reportNameChange(audit, oldName, newName);
    const bool active = newName && koutCompareStringLocale(newName, kodbActiveViewportName) == 0;
    if (!active && kodb::validateSymbolName(newName, nameRules()) != Tarn::eOk) {
        KoString line;
        kodb::reportAuditLine(audit, line.format(kodb::messageText(kodb::msg::invalidViewportName), newName).kwszPtr());
        ++reported;
    }
    return reported;
}

// The UCS plane's getUcs fills the three outputs and returns the id of a named UCS. That id is
// dropped here and the status is eOk in every case; ucsName is the call that keeps it.
Tarn::ErrorStatus KoDbImpViewportTableRecord::getUcs(KoGePoint3d& origin, KoGeVector3d& xAxis,
                                                     KoGeVector3d& yAxis) const
{
    (void)ucs.getUcs(origin, xAxis, yAxis);
    return Tarn::eOk;
}

bool KoDbImpViewportTableRecord::isUcsOrthographic(KoDb::OrthographicView& view) const
{
    return ucs.isOrthographic(false, view);
}

// The id comes as the return value of getUcs, which also wants places for the origin and axes; the
// three locals exist for that and are discarded.
KoDbObjectId KoDbImpViewportTableRecord::ucsName() const
{
    KoGePoint3d origin;
    KoGeVector3d xAxis;
    KoGeVector3d yAxis;
    return ucs.getUcs(origin, xAxis, yAxis);
}

double KoDbImpViewportTableRecord::elevation() const
{
    return ucs.elevation();
}

Tarn::ErrorStatus KoDbImpViewportTableRecord::setUcs(const KoGePoint3d& origin, const KoGeVector3d& xAxis,
                                                     const KoGeVector3d& yAxis)
{
    return ucs.setUcs(origin, xAxis, yAxis);
}

Tarn::ErrorStatus KoDbImpViewportTableRecord::setUcs(KoDb::OrthographicView view)
{
    return ucs.setOrthographic(false, view);
}

Tarn::ErrorStatus KoDbImpViewportTableRecord::setUcs(KoDbObjectId ucsId)
{
    return ucs.setUcs(ucsId);
}

Tarn::ErrorStatus KoDbImpViewportTableRecord::setUcsToWorld()
{
    ucs.setIdentity();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpViewportTableRecord::setElevation(double elevation)
{
    ucs.setElevation(elevation);
    return Tarn::eOk;
}

// This and the four lighting setters below follow one pattern: the live window is told first, so
// that an open viewport shows the change, then the base class stores the value and supplies the
// returned status. A record without a window goes straight to the base class.
Tarn::ErrorStatus KoDbImpViewportTableRecord::setDefaultLightingOn(bool on)
{
    if (KoViewport* window = kodb::liveViewportOf(objectId()))
        kodb::setWindowDefaultLightingOn(*window, on);
    return KoDbImpAbstractViewTableRecord::setDefaultLightingOn(on);
}

Tarn::ErrorStatus KoDbImpViewportTableRecord::setDefaultLightingType(std::int32_t type)
{
    if (KoViewport* window = kodb::liveViewportOf(objectId()))
        kodb::setWindowDefaultLightingType(*window, type);
    return KoDbImpAbstractViewTableRecord::setDefaultLightingType(type);
}

Tarn::ErrorStatus KoDbImpViewportTableRecord::setBrightness(double brightness)
{
    if (KoViewport* window = kodb::liveViewportOf(objectId()))
        kodb::setWindowBrightness(*window, brightness);
    return KoDbImpAbstractViewTableRecord::setBrightness(brightness);
}

Tarn::ErrorStatus KoDbImpViewportTableRecord::setContrast(double contrast)
{
    if (KoViewport* window = kodb::liveViewportOf(objectId()))
        kodb::setWindowContrast(*window, contrast);
    return KoDbImpAbstractViewTableRecord::setContrast(contrast);
}

Tarn::ErrorStatus KoDbImpViewportTableRecord::setAmbientLightColor(const KoCmColor& color)
{
    if (KoViewport* window = kodb::liveViewportOf(objectId()))
        kodb::setWindowAmbientLightColor(*window, color);
    return KoDbImpAbstractViewTableRecord::setAmbientLightColor(color);
}

// There is no write assertion here, unlike in savePreviousBackgrounds, because const queries on a
// record open for read come this way.
Tarn::ErrorStatus KoDbImpViewportTableRecord::loadPreviousBackgrounds()
{
    return previous.load(*publicObject());
}

Tarn::ErrorStatus KoDbImpViewportTableRecord::savePreviousBackgrounds()
{
    assertWriteEnabled(1, 1);
    return previous.save(*publicObject());
}

// The public record

KoDbViewportTableRecord::KoDbViewportTableRecord() : KoDbAbstractViewTableRecord(new KoDbImpViewportTableRecord(this))
{}

KoDbViewportTableRecord::~KoDbViewportTableRecord() = default;

// clang-format off
#define KODB_VIEWPORT_FIELD(type, getter, setter, field)                                   \
    type KoDbViewportTableRecord::getter() const { return stateOf(*this).field; }          \
    void KoDbViewportTableRecord::setter(type value)                                       \
    {                                                                                      \
        assertWriteEnabled();                                                              \
        stateOf(*this).field = value;                                                      \
    }
// These setters store the value as given. The limits that zsfInFields puts on the corners apply to
// filed values and not to calls of setLowerLeftCorner or setUpperRightCorner.
#define KODB_VIEWPORT_POINT(getter, setter, field)                                         \
    KoGePoint2d KoDbViewportTableRecord::getter() const { return stateOf(*this).field; }   \
    void KoDbViewportTableRecord::setter(const KoGePoint2d& value)                         \
    {                                                                                      \
        assertWriteEnabled();                                                              \
        stateOf(*this).field = value;                                                      \
    }
// clang-format on
KODB_VIEWPORT_POINT(lowerLeftCorner, setLowerLeftCorner, lowerLeft)
KODB_VIEWPORT_POINT(upperRightCorner, setUpperRightCorner, upperRight)
KODB_VIEWPORT_POINT(gridIncrements, setGridIncrements, gridIncrements)
KODB_VIEWPORT_POINT(snapBase, setSnapBase, snapBase)
KODB_VIEWPORT_POINT(snapIncrements, setSnapIncrements, snapIncrements)
KODB_VIEWPORT_FIELD(bool, ucsFollowMode, setUcsFollowMode, ucsFollowMode)
KODB_VIEWPORT_FIELD(std::uint16_t, circleSides, setCircleSides, circleSides)
KODB_VIEWPORT_FIELD(bool, iconEnabled, setIconEnabled, iconEnabled)
KODB_VIEWPORT_FIELD(bool, iconAtOrigin, setIconAtOrigin, iconAtOrigin)
KODB_VIEWPORT_FIELD(bool, gridEnabled, setGridEnabled, gridEnabled)
KODB_VIEWPORT_FIELD(bool, snapEnabled, setSnapEnabled, snapEnabled)
KODB_VIEWPORT_FIELD(bool, isometricSnapEnabled, setIsometricSnapEnabled, isometricSnapEnabled)
KODB_VIEWPORT_FIELD(std::int16_t, snapPair, setSnapPair, snapPair)
KODB_VIEWPORT_FIELD(double, snapAngle, setSnapAngle, snapAngle)
KODB_VIEWPORT_FIELD(std::int16_t, gridMajor, setGridMajor, gridMajor)
KODB_VIEWPORT_FIELD(bool, isUcsSavedWithViewport, setUcsPerViewport, ucsSavedWithViewport)
#undef KODB_VIEWPORT_FIELD
#undef KODB_VIEWPORT_POINT

namespace {

bool hasGridBit(const KoDbViewportTableRecord& record, std::int16_t bit)
{
    return (stateOf(record).gridFlags & bit) != 0;
}

// Changes one bit and keeps the others, since four settings share gridFlags. With flags 5,
// clearing bit 4 gives 5 & ~4 = 1, and setting bit 2 gives 5 | 2 = 7. The cast is needed because
// the bit operators work in int.
void setGridBit(KoDbViewportTableRecord& record, std::int16_t bit, bool on)
{
    record.assertWriteEnabled();
    std::int16_t& flags = stateOf(record).gridFlags;
    flags = static_cast<std::int16_t>(on ? flags | bit : flags & ~bit);
}

} // namespace

// The stored bit means "not bound", so getter and setter both invert it; the subdivision
// restriction works the same way. With gridFlags 0 the grid is therefore bound to the limits and
// restricted in subdivision, but neither adaptive nor following.
bool KoDbViewportTableRecord::isGridBoundToLimits() const
{
    return !hasGridBit(*this, KoDbImpViewportTableRecord::kGridNotBoundToLimits);
}

void KoDbViewportTableRecord::setGridBoundToLimits(bool bound)
{
    setGridBit(*this, KoDbImpViewportTableRecord::kGridNotBoundToLimits, !bound);
}

bool KoDbViewportTableRecord::isGridAdaptive() const
{
    return hasGridBit(*this, KoDbImpViewportTableRecord::kGridAdaptive);
}

void KoDbViewportTableRecord::setGridAdaptive(bool adaptive)
{
    setGridBit(*this, KoDbImpViewportTableRecord::kGridAdaptive, adaptive);
}

bool KoDbViewportTableRecord::isGridSubdivisionRestricted() const
{
    return !hasGridBit(*this, KoDbImpViewportTableRecord::kGridSubdivisionNotRestricted);
}

void KoDbViewportTableRecord::setGridSubdivisionRestricted(bool restricted)
{
    setGridBit(*this, KoDbImpViewportTableRecord::kGridSubdivisionNotRestricted, !restricted);
}

bool KoDbViewportTableRecord::isGridFollow() const
{
    return hasGridBit(*this, KoDbImpViewportTableRecord::kGridFollow);
}

void KoDbViewportTableRecord::setGridFollow(bool follow)
{
    setGridBit(*this, KoDbImpViewportTableRecord::kGridFollow, follow);
}

const KoDbUcsPlane& KoDbViewportTableRecord::ucsPlane() const
{
    return stateOf(*this).ucs;
}

void KoDbViewportTableRecord::setUcsPlane(const KoDbUcsPlane& plane)
{
    assertWriteEnabled();
    stateOf(*this).ucs = plane;
}

void* KoDbViewportTableRecord::gsView() const
{
    return stateOf(*this).gsView;
}

// Stored without a write assertion, unlike the field setters above. The pointer is a plain void*
// that zsfOutFields does not write and the record does not delete.
void KoDbViewportTableRecord::setGsView(void* view)
{
    stateOf(*this).gsView = view;
}

// The answer is 0 unless the record is in a database whose tilemode is on and the host has a live
// window for it. Callers can't tell these cases apart by the result.
std::int16_t KoDbViewportTableRecord::number() const
{
    const KoDbDatabase* own = database();
    if (!own || !own->tilemode())
        return 0;
    const KoViewport* window = kodb::liveViewportOf(objectId());
    return window ? kodb::windowViewportNumber(*window) : 0;
}

// Draws the whole model space block through the geometry interface. Every path returns true, so a
// missing database or a block that does not open shows up as nothing drawn and not as a failure.
bool KoDbViewportTableRecord::worldDraw(KoGiWorldDraw* draw)
{
    KoDbDatabase* own = database();
    if (!draw || !own)
        return true;
    KoDbObjectPointer<KoDbSymbolTable> blocks(own->blockTableId(), KoDb::kForRead);
    KoDbObjectId modelSpace;
    if (blocks.status() != Tarn::eOk || blocks->getAt(u"*Model_Space", modelSpace) != Tarn::eOk)
        return true;
    KoDbObjectPointer<KoDbObject> space(modelSpace, KoDb::kForRead);
    if (space.status() == Tarn::eOk)
        (void)draw->geometry().draw(space.object());
    return true;
}

std::uint32_t KoDbViewportTableRecord::setAttributes(KoGiDrawableTraits* traits)
{
    // The base class decides the returned flags; handing over the traits afterwards does not alter
    // them.
    const std::uint32_t flags = KoDbAbstractViewTableRecord::setAttributes(traits);
    kodb::handViewportTraits(*this, traits);
    return flags;
}

// Swaps the background in use and files the old one under its kind. Setting the same id again, or
// replacing a null one, leaves the previous backgrounds untouched. If the old background's type
// can't be found, that status is returned although the new background is already in place.
Tarn::ErrorStatus KoDbViewportTableRecord::setBackground(KoDbObjectId backgroundId)
{
    assertWriteEnabled();
    KoDbImpViewportTableRecord& state = stateOf(*this);
    const KoDbObjectId old = state.view.background;
    if (old == backgroundId)
        return Tarn::eOk;
    // Must come before the call of setPreviousBackground, which compares the slot with the
    // background in use. Say A is in use and B, of the same kind, is in the slot. Setting B makes
    // it current first, so when A takes the slot, B is recognised as in use and stays in the
    // dictionary: the two trade places.
    state.view.background = backgroundId;
    if (old.isNull())
        return Tarn::eOk;
    std::int32_t type = 0;
    const Tarn::ErrorStatus opened = kodb::drawableTypeOf(old, type);
    if (opened != Tarn::eOk)
        return opened;
    // The background a viewport leaves is kept, not erased, as the previous one of its kind.
    if (database() && (type == 0 || kodb::PreviousBackgrounds::slotOfKind(type) >= 0)) {
        (void)state.loadPreviousBackgrounds();
        // The kind is recorded and saved here because setPreviousBackground does not set it, and
        // loads again before filling the slot. previousBackground(0) later relies on this value.
        state.previous.type = type;
        (void)state.savePreviousBackgrounds();
        // Type 0 makes the callee look up the kind of the old background by itself.
        return setPreviousBackground(old, 0, false);
    }
    return Tarn::eOk;
}

// Type 0 asks for the background of the kind that was left last. A kind without a slot gives the
// null id, as does a slot that is empty.
KoDbObjectId KoDbViewportTableRecord::previousBackground(std::int32_t type) const
{
    KoDbImpViewportTableRecord& state = stateOf(*this);
    (void)state.loadPreviousBackgrounds();
    const int slot = kodb::PreviousBackgrounds::slotOfKind(type == 0 ? state.previous.type : type);
    return slot < 0 ? KoDbObjectId::kNull : state.previous.slots[static_cast<std::size_t>(slot)];
}

// Puts a background into the slot of its kind and drops the one it displaces from the dictionary.
// With type 0 the kind is taken from the background itself, so a null id is refused with
// eNullObjectId. With an explicit type a null id is accepted and empties that slot. A kind that
// has no slot gives eInvalidInput.
Tarn::ErrorStatus KoDbViewportTableRecord::setPreviousBackground(KoDbObjectId backgroundId, std::int32_t type,
                                                                 bool forcedSwitch)
{
    assertWriteEnabled();
    KoDbImpViewportTableRecord& state = stateOf(*this);
    state.previous.forced = forcedSwitch;
    if (type == 0) {
        if (backgroundId.isNull())
            return Tarn::eNullObjectId;
        const Tarn::ErrorStatus opened = kodb::drawableTypeOf(backgroundId, type);
        if (opened != Tarn::eOk)
            return opened;
    }
    (void)state.loadPreviousBackgrounds();
    const int slot = kodb::PreviousBackgrounds::slotOfKind(type);
    if (slot < 0)
        return Tarn::eInvalidInput;
    KoDbObjectId& stored = state.previous.slots[static_cast<std::size_t>(slot)];
    // An entry counts as replaced only if it differs from the incoming id and is not the
    // background in use; otherwise removing it would take away a background this viewport still
    // needs. This must be worked out before stored is overwritten, since stored is a reference
    // into the slots.
    const KoDbObjectId replaced = stored != backgroundId && stored != state.view.background ? stored : KoDbObjectId();
    stored = backgroundId;
    // Set a second time so that the caller's value is the one saved, whatever the load in between
    // put there.
    state.previous.forced = forcedSwitch;
    const Tarn::ErrorStatus saved = state.savePreviousBackgrounds();
    // A failed save returns before the removal, so the displaced background keeps its dictionary
    // entry.
    if (saved != Tarn::eOk)
        return saved;
    // A background that no viewport keeps any more leaves the drawing's background dictionary.
    if (!replaced.isNull() && !replaced.isErased())
        kodb::removeFromBackgroundDictionary(database(), replaced);
    return Tarn::eOk;
}

bool KoDbViewportTableRecord::previousBackgroundForcedSwitch() const
{
    KoDbImpViewportTableRecord& state = stateOf(*this);
    (void)state.loadPreviousBackgrounds();
    return state.previous.forced;
}

// A null pointer is tolerated: nothing is written and the status is still eOk.
Tarn::ErrorStatus KoDbViewportTableRecord::getClassID(kodb::platform::Guid* classId) const
{
    if (classId)
        *classId = kodb::platform::Guid{0x8B5B2B41, 0x6C5A, 0x4E0B, {0x9A, 0x27, 0x3F, 0x1D, 0x64, 0x0E, 0xB2, 0x71}};
    return Tarn::eOk;
}

// Binary filing

Tarn::ErrorStatus KoDbViewportTableRecord::zsfOutFields(KoDbZsfFiler* filer) const
{
    // The base class fields come first in the stream, and nothing of this class is written if they
    // fail.
    const Tarn::ErrorStatus status = KoDbAbstractViewTableRecord::zsfOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDbImpViewportTableRecord& state = stateOf(*this);
    const KoDb::KoDbZsfVersion version = kodb::zsfVersionOf(filer);
    (void)filer->writePoint2d(state.lowerLeft);
    (void)filer->writePoint2d(state.upperRight);
    (void)filer->writeBool(state.ucsFollowMode);
    (void)filer->writeUInt16(state.circleSides);
    (void)filer->writeBool(true); // a switch that readers drop
    (void)filer->writeBool(state.iconEnabled);
    (void)filer->writeBool(state.iconAtOrigin);
    (void)filer->writeBool(state.gridEnabled);
    (void)filer->writePoint2d(state.gridIncrements);
    (void)filer->writeBool(state.snapEnabled);
    (void)filer->writeBool(state.isometricSnapEnabled);
    (void)filer->writeInt16(state.snapPair);
    (void)filer->writeDouble(state.snapAngle);
    (void)filer->writePoint2d(state.snapBase);
    (void)filer->writePoint2d(state.snapIncrements);
    // Older formats get neither the UCS nor its two switches; zsfInFields fills them in by itself
    // for such versions. A field added to the stream needs its read at the matching place there,
    // under the same version test, or all that follows is misread.
    if (version >= KoDb::kZsf2000) {
        (void)filer->writeBool(state.iconFlag4);
        (void)filer->writeBool(state.ucsSavedWithViewport);
        (void)state.ucs.zsfOutFields(filer);
    }
    if (version >= KoDb::kZsf2010Beta) {
        (void)filer->writeInt16(state.gridFlags);
        (void)filer->writeInt16(state.gridMajor);
    }
    // The single write results are dropped above; the filer's own status, asked once here, is what
    // reports a failure.
    return filer->filerStatus();
}

// Fields after the corners are read straight into the state, so a failure midway leaves the record
// with the values read so far.
Tarn::ErrorStatus KoDbViewportTableRecord::zsfInFields(KoDbZsfFiler* filer)
{
    assertWriteEnabled();
    const Tarn::ErrorStatus status = KoDbAbstractViewTableRecord::zsfInFields(filer);
    if (status != Tarn::eOk)
        return status;
    KoDbImpViewportTableRecord& state = stateOf(*this);
    const KoDb::KoDbZsfVersion version = kodb::zsfVersionOf(filer);
    // Both corners are read into locals first, so a failed read leaves the record's corners as
    // they were.
    KoGePoint2d lower;
    KoGePoint2d upper;
    if (filer->readPoint2d(&lower) != Tarn::eOk || filer->readPoint2d(&upper) != Tarn::eOk)
        return filer->filerStatus();
    // Corners are screen fractions.
    state.lowerLeft.set(lower.x < 0.0 ? 0.0 : lower.x, lower.y < 0.0 ? 0.0 : lower.y);
    // The lower corner is limited from below and the upper from above. Filed corners (-0.2, 0.5)
    // and (1.3, 1.0) become (0.0, 0.5) and (1.0, 1.0). Nothing here checks that the lower corner
    // lies below the upper one.
    state.upperRight.set(upper.x > 1.0 ? 1.0 : upper.x, upper.y > 1.0 ? 1.0 : upper.y);
    bool dropped = false;
    // The || chain keeps the reads in stream order and stops at the first failure. The value read
    // into dropped is not used, but it has to be consumed to keep the later fields aligned.
    if (filer->readBool(&state.ucsFollowMode) != Tarn::eOk || filer->readUInt16(&state.circleSides) != Tarn::eOk ||
        filer->readBool(&dropped) != Tarn::eOk || filer->readBool(&state.iconEnabled) != Tarn::eOk ||
        filer->readBool(&state.iconAtOrigin) != Tarn::eOk || filer->readBool(&state.gridEnabled) != Tarn::eOk ||
        filer->readPoint2d(&state.gridIncrements) != Tarn::eOk || filer->readBool(&state.snapEnabled) != Tarn::eOk ||
        filer->readBool(&state.isometricSnapEnabled) != Tarn::eOk || filer->readInt16(&state.snapPair) != Tarn::eOk)
        return filer->filerStatus();
    // Files of version 26 carry no snap angle or base.
    if (version != KoDb::kZsf2010Beta &&
        (filer->readDouble(&state.snapAngle) != Tarn::eOk || filer->readPoint2d(&state.snapBase) != Tarn::eOk))
        return filer->filerStatus();
    if (filer->readPoint2d(&state.snapIncrements) != Tarn::eOk)
        return filer->filerStatus();
    if (version >= KoDb::kZsf2000) {
        if (filer->readBool(&state.iconFlag4) != Tarn::eOk ||
            filer->readBool(&state.ucsSavedWithViewport) != Tarn::eOk || state.ucs.zsfInFields(filer) != Tarn::eOk)
            return filer->filerStatus();
    } else {
        // Versions before kZsf2000 carry none of the three values, so they are set explicitly and
        // don't keep what the record held before.
        state.iconFlag4 = false;
        state.ucsSavedWithViewport = true;
        // The record takes the drawing's UCS; one read outside a database the working drawing's.
        KoDbDatabase* source = database();
        if (!source) {
            KoDbHostApplicationServices* host = kodbHostApplicationServices();
            source = host ? host->workingDatabase() : nullptr;
        }
        state.ucs = kodb::currentUcsOf(source, false);
    }
    // For versions below kZsf2010Beta nothing is read, and gridFlags and gridMajor keep the values
    // they had before the call.
    if (version >= KoDb::kZsf2010Beta &&
        (filer->readInt16(&state.gridFlags) != Tarn::eOk || filer->readInt16(&state.gridMajor) != Tarn::eOk))
        return filer->filerStatus();
    // Comes last, when the record's own fields are in place. Filers that are not file filers skip
    // it at any version, as do files newer than kZsf2007.
    if (filer->isFileFiler() && version <= KoDb::kZsf2007)
        kodbReadVportRoundTrip(*this, version, true);
    return filer->filerStatus();
}
