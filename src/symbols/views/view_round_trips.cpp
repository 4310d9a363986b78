// What the older formats cannot hold of views and viewports, parked as round-trip sections before such a save and
// taken back when such a file is read.

#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/proxies/proxy.h>
#include <kodb/database/resbuf/entity_name.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/strings/name_collation.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/views/view_table.h>
#include <kodb/symbols/views/viewport_table.h>

#include "database/filers/round_trip.h"
#include "symbols/dim_styles/chain_builder.h"
#include "symbols/tables/symbol_table_imp.h"
#include "symbols/tables/symbol_table_record_imp.h"
#include "symbols/views/side_records.h"
#include "symbols/views/ucs_section_groups.h"
#include "symbols/views/view_records_imp.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The code of the sun's id in the round-trip section that keeps it for an older format.
constexpr std::int16_t kSunIdItem = 360;

// The first group of a section, when it has the code; the section is taken out in any case.
bool takeGroup(KoDbObject& object, const std::u16string& name, short code, resbuf& group)
{
    // The yanked chain belongs to the caller. Wrapping it in a resbufPointer right after the call
    // releases it on both return paths below, the mismatch as well as the success.
    resbuf* chain = nullptr;
    if (KoXrecRoundTrip::yankSection(chain, &object, name.c_str()) != KoXrecRoundTrip::eOk)
        return false;
    resbufPointer owned(chain);
    // An empty section, or one that starts with another code, counts as absent. It has already
    // left the object by then, so a second take under the same name finds nothing.
    if (!chain || chain->restype != code)
        return false;
    // This is a shallow copy of the first group, and the chain it came from is freed on return.
    // The link is cleared so that no caller walks into freed groups. Callers may read the integer,
    // the real or the entity name held in the group itself, but nothing it would point to.
    group = *chain;
    group.rbnext = nullptr;
    return true;
}

// Reads a section that holds a single entity name. The result goes through a local, so `id` keeps
// its old value when the section is absent, has another code or names nothing that resolves.
bool takeId(KoDbObject& object, const std::u16string& name, short code, KoDbObjectId& id)
{
    resbuf group{};
    if (!takeGroup(object, name, code, group))
        return false;
    KoDbObjectId taken;
    if (kodbGetObjectId(taken, group.resval.rlname) != Tarn::eOk)
        return false;
    id = taken;
    return true;
}

// Whether the object is a sun: one of the sun class, or, in a drawing read without that class, its proxy.
bool isSun(const KoDbObject& object)
{
    // A proxy reports the proxy class from isA(), so the name found here is replaced by the class
    // the proxy stands for. A null name ends in false.
    const char16_t* name = object.isA() ? object.isA()->name() : nullptr;
    if (const auto* proxy = KoDbProxyObject::cast(&object))
        name = proxy->realClassName();
    return name && kodb::compareNames(name, u"KoDbSun") == 0;
}

// A kept sun was the section's while the file was older than its view: it becomes the view's own again. Only a sun
// does: an id of a damaged file that names another object leaves that object with its owner.
void takeSunBack(KoDbObjectId sunId, const KoDbAbstractViewTableRecord& view)
{
    // Opening for write is needed to change the owner. An id that cannot be opened, such as a null
    // or erased one, is passed over silently.
    KoDbObjectPointer<KoDbObject> sun(sunId, KoDb::kForWrite);
    if (sun.status() == Tarn::eOk && isSun(*sun.object()))
        (void)sun->setOwnerId(view.objectId());
}

// The sun is saved with the drawing: it is marked changed. It is closed again before its section is put, which
// opens it to take it as the section's own: a sun still open for write would drop out of the section.
void markSunChanged(KoDbObjectId sunId)
{
    KoDbObjectPointer<KoDbObject> sun(sunId, KoDb::kForWrite);
    // assertWriteEnabled() marks the sun modified without changing a value. The pointer closes it
    // when this function returns, so callers must call this before they put the section.
    if (sun.status() == Tarn::eOk)
        sun->assertWriteEnabled();
}

// The sections that the viewport table keeps for one of its records, named after its corners.
std::u16string cornerPrefix(const KoDbImpViewportTableRecord& state)
{
    // Corners (0, 0) and (0.5, 1) give "VTR_0.000_0.000_0.500_1.000_", and the item name follows,
    // as in "..._GRIDMAJOR". Saving and reading both build the key here, so a change of format or
    // precision makes sections in existing files unfindable. Corners that agree to three decimals
    // give the same key.
    char text[128];
    std::snprintf(text, sizeof text, "VTR_%.3f_%.3f_%.3f_%.3f_", state.lowerLeft.x, state.lowerLeft.y,
                  state.upperRight.x, state.upperRight.y);
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

// Hands out writable state even from a const record. A caller that changes it must hold the record
// open for write itself, since nothing here checks that.
KoDbImpViewportTableRecord& viewportState(const KoDbViewportTableRecord& record)
{
    return *static_cast<KoDbImpViewportTableRecord*>(record.recordImp());
}

KoDbImpViewTableRecord& viewState(const KoDbViewTableRecord& record)
{
    return *static_cast<KoDbImpViewTableRecord*>(record.recordImp());
}

} // namespace

// Viewports

KoDbObject* KoDbViewportTableRecord::decomposeForSave(KoDb::KoDbZsfVersion version, KoDbObjectId& replaceId,
                                                      bool& exchangeXData)
{
    KoDbObject* standIn = KoDbAbstractViewTableRecord::decomposeForSave(version, replaceId, exchangeXData);
    // From kZsf2000 on, the record gets no sections of its own here. What the formats before 2010
    // lack is kept on the viewport table instead, by the table's decomposeForSave.
    if (version >= KoDb::kZsf2000)
        return standIn;
    const KoDbImpViewportTableRecord& state = viewportState(*this);
    kodb::ChainBuilder ucs;
    // The order is fixed: icon flag, saved flag, then the plane's own chain.
    // kodbReadVportRoundTrip checks the first two codes in this order and hands the rest to the
    // plane.
    ucs.integer(kodb::views::kUcsSectionIconFlag, state.iconFlag4 ? 1 : 0);
    ucs.integer(kodb::views::kUcsSectionSaved, state.ucsSavedWithViewport ? 1 : 0);
    // The section is put only when the plane's chain could be appended, so a file does not get the
    // two flags without a plane.
    if (kodb::appendChain(ucs, state.ucs.decomposeForSave()))
        kodb::putRoundTripSection(*this, u"UCS", ucs);
    kodb::ChainBuilder view;
    view.integer(281, static_cast<std::int16_t>(state.view.renderMode));
    kodb::putRoundTripSection(*this, u"VIEW", view);
    return standIn;
}

KoDbObject* KoDbViewportTable::decomposeForSave(KoDb::KoDbZsfVersion version, KoDbObjectId& replaceId,
                                                bool& exchangeXData)
{
    KoDbObject* standIn = KoDbAbstractViewTable::decomposeForSave(version, replaceId, exchangeXData);
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    // The sections are written only while this table's database is the host's working database.
    // Without a host, or for another database, the save goes on without them.
    if (version >= KoDb::kZsf2010Beta || !host || host->workingDatabase() != database())
        return standIn;
    const std::vector<KoDbObjectId>& records = tableImp()->records();
    // Records are walked from last to first. Where two share a key, the one nearer the front of
    // the table therefore puts its sections last.
    for (auto at = records.rbegin(); at != records.rend(); ++at) {
        if (at->isNull() || at->isErased())
            continue;
        KoDbObjectPointer<KoDbViewportTableRecord> record(*at, KoDb::kForRead);
        if (record.status() != Tarn::eOk)
            continue;
        const KoDbImpViewportTableRecord& state = viewportState(*record.object());
        const std::u16string prefix = cornerPrefix(state);
        // These helpers put the sections on the table (`this`), not on the record, which is open
        // for read only. The corner prefix keeps the records' sections apart.
        const auto putInteger = [&](const char16_t* name, std::int16_t code, std::int32_t value) {
            kodb::ChainBuilder chain;
            chain.integer(code, static_cast<std::int16_t>(value));
            kodb::putRoundTripSection(*this, (prefix + name).c_str(), chain);
        };
        const auto putReal = [&](const char16_t* name, std::int16_t code, double value) {
            kodb::ChainBuilder chain;
            chain.real(code, value);
            kodb::putRoundTripSection(*this, (prefix + name).c_str(), chain);
        };
        const auto putId = [&](const char16_t* name, std::int16_t code, KoDbObjectId id) {
            kodb::ChainBuilder chain;
            chain.entityName(code, id);
            kodb::putRoundTripSection(*this, (prefix + name).c_str(), chain);
        };
        // A null id writes no section, so on reading, the field keeps what the file's own data
        // gave it.
        if (!state.view.background.isNull())
            putId(u"BACKGROUND", 330, state.view.background);
        const KoDbObjectId style = record->visualStyle();
        if (!style.isNull())
            putId(u"VISUALSTYLE", 340, style);
        putInteger(u"GRIDDISPLAY", 70, state.gridFlags);
        putInteger(u"GRIDMAJOR", 70, state.gridMajor);
        putInteger(u"DEFAULTLIGHTING", 280, state.view.defaultLightingOn ? 1 : 0);
        putInteger(u"DEFAULTLIGHTINGTYPE", 70, state.view.defaultLightingType);
        putReal(u"BRIGHTNESS", 141, state.view.brightness);
        putReal(u"CONTRAST", 142, state.view.contrast);
        if (!state.view.sun.isNull()) {
            markSunChanged(state.view.sun);
            putId(u"SUNID", kSunIdItem, state.view.sun);
        }
    }
    return standIn;
}

void kodbReadVportRoundTrip(KoDbViewportTableRecord& record, KoDb::KoDbZsfVersion version, bool takeUcsAndView)
{
    KoDbImpViewportTableRecord& state = viewportState(record);
    // Remembers whether a kept visual style was really set, because this decides below how the
    // render mode may be stored.
    bool styleTaken = false;
    // The two halves depend on the version separately. Version 25 takes the table's sections and
    // stops at the check below; version 21 goes through both halves if `takeUcsAndView` is set;
    // version 26 takes nothing.
    if (version <= KoDb::kZsf2007) {
        // The table is opened for write because yanking removes sections from it. The caller must
        // not hold it open, and the record's corners must already be read, since the key is built
        // from them.
        KoDbObjectPointer<KoDbViewportTable> table(record.ownerId(), KoDb::kForWrite);
        if (table.status() == Tarn::eOk) {
            KoDbViewportTable& owner = *table.object();
            const std::u16string prefix = cornerPrefix(state);
            resbuf group{};
            KoDbObjectId id;
            if (takeId(owner, prefix + u"BACKGROUND", 330, id))
                state.view.background = id;
            if (takeId(owner, prefix + u"VISUALSTYLE", 340, id))
                styleTaken = record.setVisualStyle(id) == Tarn::eOk;
            if (takeGroup(owner, prefix + u"GRIDDISPLAY", 70, group))
                state.gridFlags = group.resval.rint;
            if (takeGroup(owner, prefix + u"GRIDMAJOR", 70, group))
                state.gridMajor = group.resval.rint;
            if (takeGroup(owner, prefix + u"DEFAULTLIGHTING", 280, group))
                state.view.defaultLightingOn = group.resval.rint != 0;
            // A kept type other than 0 or 1 is dropped, and the type already in the record stays.
            if (takeGroup(owner, prefix + u"DEFAULTLIGHTINGTYPE", 70, group) &&
                (group.resval.rint == 0 || group.resval.rint == 1))
                state.view.defaultLightingType = group.resval.rint;
            // Brightness and contrast go through the record's setters, not straight into the
            // fields. A refused value is ignored, so one bad number does not stop the remaining
            // sections from being taken.
            if (takeGroup(owner, prefix + u"BRIGHTNESS", 141, group))
                (void)record.setBrightness(group.resval.rreal);
            if (takeGroup(owner, prefix + u"CONTRAST", 142, group))
                (void)record.setContrast(group.resval.rreal);
            if (takeId(owner, prefix + u"SUNID", kSunIdItem, id)) {
                state.view.sun = id;
                takeSunBack(id, record);
            }
        }
    }
    if (version >= KoDb::kZsf2000 || !takeUcsAndView)
        return;
    resbuf* ucs = nullptr;
    if (KoXrecRoundTrip::yankSection(ucs, &record, u"UCS") == KoXrecRoundTrip::eOk) {
        resbufPointer owned(ucs);
        const resbuf* at = ucs;
        // Both leading flags must be present with their codes before anything is used. `at` points
        // into the chain that `owned` holds, so it stays valid to the end of this block.
        if (at && at->restype == kodb::views::kUcsSectionIconFlag && at->rbnext &&
            at->rbnext->restype == kodb::views::kUcsSectionSaved) {
            state.iconFlag4 = at->resval.rint != 0;
            state.ucsSavedWithViewport = at->rbnext->resval.rint != 0;
            // The plane is read into a local, so a damaged chain leaves the record's UCS as it
            // was. The two flags above are kept even then.
            KoDbUcsPlane plane;
            if (plane.zsfInRoundTrip(at->rbnext->rbnext) == Tarn::eOk)
                state.ucs = plane;
        }
    }
    resbuf mode{};
    if (takeGroup(record, u"VIEW", 281, mode)) {
        // setRenderMode() also sets the visual style that belongs to the mode, which would replace
        // the kept style just taken. With such a style in place, the number alone is stored.
        if (styleTaken)
            state.view.renderMode = mode.resval.rint;
        else
            (void)record.setRenderMode(static_cast<KoDbAbstractViewTableRecord::RenderMode>(mode.resval.rint));
    }
}

namespace kodb {

void takeViewportRoundTripsAfterZtxIn(KoDbDatabase& database, KoDb::KoDbZsfVersion version)
{
    // The ids are copied inside a block of their own so that the table is closed before the loop.
    // kodbReadVportRoundTrip opens the same table for write, which would fail while it is still
    // open here.
    std::vector<KoDbObjectId> ids;
    {
        KoDbObjectPointer<KoDbViewportTable> table(KoDbViewportTable::tableIdIn(database), KoDb::kForRead);
        if (table.status() != Tarn::eOk)
            return;
        ids = table->tableImp()->records();
    }
    for (const KoDbObjectId id : ids) {
        if (id.isNull() || id.isErased())
            continue;
        KoDbObjectPointer<KoDbViewportTableRecord> record(id, KoDb::kForWrite);
        if (record.status() != Tarn::eOk)
            continue;
        KoDbViewportTableRecord& viewport = *record.object();
        restoreLongName(viewport);
        // The exchange groups of the older formats carry the render mode, not the visual style that shows it.
        if (version < KoDb::kZsf2010Beta)
            (void)viewport.setRenderMode(viewport.renderMode());
        // This must follow the setRenderMode() call above: a kept visual style then overrides the
        // one derived from the mode, not the reverse.
        kodbReadVportRoundTrip(viewport, version, true);
    }
}

} // namespace kodb

// Views

KoDbObject* KoDbViewTableRecord::decomposeForSave(KoDb::KoDbZsfVersion version, KoDbObjectId& replaceId,
                                                  bool& exchangeXData)
{
    KoDbObject* standIn = KoDbAbstractViewTableRecord::decomposeForSave(version, replaceId, exchangeXData);
    // Unlike a viewport's, a view's sections all sit on the view record itself, so they need no
    // key to tell the records apart.
    if (version > KoDb::kZsf2007)
        return standIn;
    const KoDbImpViewTableRecord& state = viewState(*this);
    const auto putInteger = [this](const char16_t* name, std::int16_t code, std::int32_t value) {
        kodb::ChainBuilder chain;
        chain.integer(code, static_cast<std::int16_t>(value));
        kodb::putRoundTripSection(*this, name, chain);
    };
    const auto putId = [this](const char16_t* name, std::int16_t code, KoDbObjectId id) {
        kodb::ChainBuilder chain;
        chain.entityName(code, id);
        kodb::putRoundTripSection(*this, name, chain);
    };
    putInteger(u"CAMERAPLOTTABLE", 70, state.cameraPlottable ? 1 : 0);
    if (!state.liveSection.isNull())
        putId(u"LIVESECTIONID", 330, state.liveSection);
    if (!state.view.background.isNull())
        putId(u"BACKGROUND", 330, state.view.background);
    // The lack of a style is written out explicitly. Reading derives a style from the render mode,
    // so a missing section could not say that the view had none.
    if (state.view.visualStyle.isNull())
        putInteger(u"VISUALSTYLENONE", 70, 1);
    else
        putId(u"VISUALSTYLE", 340, state.view.visualStyle);
    if (version < KoDb::kZsf2000) {
        kodb::ChainBuilder ucs;
        ucs.integer(kodb::views::kUcsSectionAssociated, state.ucsAssociated ? 1 : 0);
        if (kodb::appendChain(ucs, state.ucs.decomposeForSave()))
            kodb::putRoundTripSection(*this, u"UCS", ucs);
        putInteger(u"VIEW", 281, state.view.renderMode);
    }
    if (!state.view.sun.isNull()) {
        markSunChanged(state.view.sun);
        putId(u"SUNID", kSunIdItem, state.view.sun);
    }
    return standIn;
}

void takeViewRoundTrip(KoDbViewTableRecord& record, KoDb::KoDbZsfVersion version, bool applyUcsAndView)
{
    KoDbImpViewTableRecord& state = viewState(record);
    resbuf group{};
    KoDbObjectId id;
    if (takeGroup(record, u"CAMERAPLOTTABLE", 70, group))
        state.cameraPlottable = group.resval.rint != 0;
    if (takeId(record, u"LIVESECTIONID", 330, id))
        state.liveSection = id;
    if (takeId(record, u"BACKGROUND", 330, id))
        state.view.background = id;
    if (takeId(record, u"VISUALSTYLE", 340, id))
        (void)record.setVisualStyle(id);
    // Either this section or VISUALSTYLE is written, never both in one save. The style is cleared
    // directly in the state, which undoes one derived earlier from the render mode.
    if (takeGroup(record, u"VISUALSTYLENONE", 70, group) && group.resval.rint != 0)
        state.view.visualStyle.setNull();
    if (version < KoDb::kZsf2000 && applyUcsAndView) {
        resbuf* ucs = nullptr;
        if (KoXrecRoundTrip::yankSection(ucs, &record, u"UCS") == KoXrecRoundTrip::eOk) {
            resbufPointer owned(ucs);
            KoDbUcsPlane plane;
            // The plane is read as part of the condition, so the associated flag and the plane are
            // taken together or not at all.
            if (ucs && ucs->restype == kodb::views::kUcsSectionAssociated &&
                plane.zsfInRoundTrip(ucs->rbnext) == Tarn::eOk) {
                state.ucsAssociated = ucs->resval.rint != 0;
                state.ucs = plane;
            }
        }
        if (takeGroup(record, u"VIEW", 281, group))
            (void)record.setRenderMode(static_cast<KoDbAbstractViewTableRecord::RenderMode>(group.resval.rint));
    }
    if (takeId(record, u"SUNID", kSunIdItem, id)) {
        state.view.sun = id;
        takeSunBack(id, record);
    }
}

namespace kodb {

namespace {

// Returns a copy of the ids, and the table is closed again on return, so callers can open the
// records freely. A table that cannot be opened gives an empty list, and both callers then do
// nothing.
std::vector<KoDbObjectId> viewIdsOf(KoDbDatabase& database)
{
    KoDbObjectPointer<KoDbViewTable> table(KoDbViewTable::tableIdIn(database), KoDb::kForRead);
    if (table.status() != Tarn::eOk)
        return {};
    return table->tableImp()->records();
}

} // namespace

void putViewSunsBeforeZtxOut(KoDbDatabase& database)
{
    for (const KoDbObjectId id : viewIdsOf(database)) {
        if (id.isNull() || id.isErased())
            continue;
        // Opened for read first and upgraded only when there is a sun to keep, so views without
        // one are not opened for write. Putting the section changes the record, hence the upgrade.
        KoDbObjectPointer<KoDbViewTableRecord> record(id, KoDb::kForRead);
        if (record.status() != Tarn::eOk || viewState(*record.object()).view.sun.isNull())
            continue;
        if (record->upgradeOpen() != Tarn::eOk)
            continue;
        ChainBuilder chain;
        chain.entityName(kSunIdItem, viewState(*record.object()).view.sun);
        putRoundTripSection(*record.object(), u"SUNID", chain);
    }
}

Tarn::ErrorStatus takeViewRoundTripsAfterZtxIn(KoDbDatabase& database, KoDb::KoDbZsfVersion version)
{
    // A sun that cannot be read sets the result, but the loop goes on. With three views and a bad
    // sun in the second, the third still gets its sun and the caller gets eFilerError.
    Tarn::ErrorStatus result = Tarn::eOk;
    for (const KoDbObjectId id : viewIdsOf(database)) {
        if (id.isNull() || id.isErased())
            continue;
        KoDbObjectPointer<KoDbViewTableRecord> record(id, KoDb::kForWrite);
        if (record.status() != Tarn::eOk)
            continue;
        KoDbViewTableRecord& view = *record.object();
        if (version >= KoDb::kZsf2010Beta) {
            resbuf* chain = nullptr;
            // The section is yanked directly, not through takeId, because takeId answers false
            // both for a missing section and for a damaged one. Here a missing one is normal and a
            // damaged one is an error.
            const KoXrecRoundTrip::ErrorStatus taken = KoXrecRoundTrip::yankSection(chain, &view, u"SUNID");
            resbufPointer owned(chain);
            if (taken == KoXrecRoundTrip::eNoRoundTripData || taken == KoXrecRoundTrip::eNoSection)
                continue;
            KoDbObjectId sun;
            if (taken != KoXrecRoundTrip::eOk || !chain || chain->restype != kSunIdItem ||
                kodbGetObjectId(sun, chain->resval.rlname) != Tarn::eOk || !sun.isValid()) {
                result = Tarn::eFilerError;
                continue;
            }
            viewState(view).view.sun = sun;
            continue;
        }
        restoreLongName(view);
        // The exchange groups of the older formats carry the render mode, not the visual style that shows it.
        (void)view.setRenderMode(view.renderMode());
        // False leaves out the UCS and render mode sections, as the exchange groups have already
        // supplied both. The call comes after setRenderMode() so that a kept style, or the kept
        // lack of one, has the last word.
        takeViewRoundTrip(view, version, false);
    }
    return result;
}

} // namespace kodb
