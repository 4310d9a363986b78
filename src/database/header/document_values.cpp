/*
 * Moves header variables between the header's own store and the globals that a host keeps for its
 * document, such as tile mode, the menu, insertion bases, elevations and the UCS of model and
 * paper space. Single keys pass through heldValue, which turns a key into a kind of value and a
 * space, and are then read or handed over only while the header's database is the working one.
 * toGlobals and fromGlobals exchange the whole set instead, without that condition. Tile mode has
 * its own path, because the host itself makes the switch for its current document and the new
 * value is stored through setTilemodeImp.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/header/header.h>
#include <kodb/database/undo/undo_controller.h>
#include <kodb/runtime/host/host_document.h>
#include <kodb/runtime/host/host_services.h>

#include "database/core/database_imp.h"

using kodb::HeaderKey;
using kodb::HeaderValue;
using Space = KoDb::DocumentSpace;

namespace {

// The values that a host keeps for its current document, and the space each belongs to.
enum class Held : std::uint8_t {
    kNone,
    kTilemode,
    kMenu,
    kInsbase,
    kElevation,
    kOrigin,
    kXAxis,
    kYAxis,
    kName,
    kOrthoRef,
    kOrthoView
};

// The default stands for a key that no document holds; space means nothing while what is kNone.
struct HeldValue
{
    Held what = Held::kNone;
    Space space = Space::kModel;
};

// Model and paper keys of the same setting share one kind and differ only in space: kPelevation
// gives {kElevation, kPaper}, kElevation gives {kElevation, kModel}. Tile mode and the menu have
// no space of their own, so their kModel is only a filler. A key not listed here counts as not
// held.
HeldValue heldValue(HeaderKey key)
{
    switch (key) {
    case HeaderKey::kTilemode: return {Held::kTilemode, Space::kModel};
    case HeaderKey::kMenu: return {Held::kMenu, Space::kModel};
    case HeaderKey::kInsbase: return {Held::kInsbase, Space::kModel};
    case HeaderKey::kPinsbase: return {Held::kInsbase, Space::kPaper};
    case HeaderKey::kElevation: return {Held::kElevation, Space::kModel};
    case HeaderKey::kPelevation: return {Held::kElevation, Space::kPaper};
    case HeaderKey::kUcsorg: return {Held::kOrigin, Space::kModel};
    case HeaderKey::kPucsorg: return {Held::kOrigin, Space::kPaper};
    case HeaderKey::kUcsxdir: return {Held::kXAxis, Space::kModel};
    case HeaderKey::kPucsxdir: return {Held::kXAxis, Space::kPaper};
    case HeaderKey::kUcsydir: return {Held::kYAxis, Space::kModel};
    case HeaderKey::kPucsydir: return {Held::kYAxis, Space::kPaper};
    case HeaderKey::kUcsname: return {Held::kName, Space::kModel};
    case HeaderKey::kPucsname: return {Held::kName, Space::kPaper};
    case HeaderKey::kUcsorthoref: return {Held::kOrthoRef, Space::kModel};
    case HeaderKey::kPucsorthoref: return {Held::kOrthoRef, Space::kPaper};
    case HeaderKey::kUcsorthoview: return {Held::kOrthoView, Space::kModel};
    case HeaderKey::kPucsorthoview: return {Held::kOrthoView, Space::kPaper};
    default: return {};
    }
}

// The keys of one space's values, in the order in which they are exchanged.
struct SpaceKeys
{
    Space space;
    HeaderKey origin, xAxis, yAxis, name, orthoRef, orthoView, elevation, insbase;
};

// The initialisers are positional and all keys have one type, so two swapped entries would compile
// and exchange the wrong variables. Keep them in the order of the members of SpaceKeys.
constexpr SpaceKeys kPaperKeys{
    Space::kPaper,        HeaderKey::kPucsorg,      HeaderKey::kPucsxdir,      HeaderKey::kPucsydir,
    HeaderKey::kPucsname, HeaderKey::kPucsorthoref, HeaderKey::kPucsorthoview, HeaderKey::kPelevation,
    HeaderKey::kPinsbase};
constexpr SpaceKeys kModelKeys{
    Space::kModel,           HeaderKey::kUcsorg,       HeaderKey::kUcsxdir,   HeaderKey::kUcsydir, HeaderKey::kUcsname,
    HeaderKey::kUcsorthoref, HeaderKey::kUcsorthoview, HeaderKey::kElevation, HeaderKey::kInsbase};

bool isWorkingDatabase(const KoDbDatabase* database)
{
    const KoDbHostApplicationServices* host = kodbHostApplicationServices();
    return database && host && host->workingDatabase() == database;
}

} // namespace

// Null unless the header has a host document and its database is the working one; callers then
// fall back on the header's own value or do nothing.
KoDbDocumentGlobals* KoDbHeader::workingDocumentGlobals() const
{
    if (!mHostDocument || !isWorkingDatabase(mDatabase))
        return nullptr;
    return mHostDocument->documentGlobals();
}

// Asks the host document whether it currently contains the database, which is a different test
// from being the working database.
bool KoDbHeader::isCurrentDocument() const
{
    return mHostDocument && mDatabase && mHostDocument->currentDocumentContains(mDatabase);
}

// Depends on the key alone. A true result does not promise that documentHeldValue succeeds, since
// that also needs reachable globals.
bool KoDbHeader::isDocumentHeld(HeaderKey key)
{
    return heldValue(key).what != Held::kNone;
}

// False means that the document supplied nothing. The parameter may have been written even so:
// when the menu cannot be read, it already holds the header's own value.
bool KoDbHeader::documentHeldValue(HeaderKey key, HeaderValue& value) const
{
    const HeldValue held = heldValue(key);
    if (held.what == Held::kNone)
        return false;
    const KoDbDocumentGlobals* globals = workingDocumentGlobals();
    if (!globals)
        return false;
    // Starts from the header's own value, because several cases below replace only the integer,
    // text or id member and leave the rest as it is. The parameter hides the method of the same
    // name, hence this->.
    value = this->value(key);
    switch (held.what) {
    case Held::kTilemode: value.integer = globals->tilemode() ? 1 : 0; break;
    case Held::kMenu: {
        std::u16string name;
        if (globals->menu(name) != Tarn::eOk)
            return false;
        value.text = std::move(name);
        break;
    }
    case Held::kInsbase: {
        const KoGePoint3d point = globals->insbase(held.space);
        value = HeaderValue::ofPoint(point.x, point.y, point.z);
        break;
    }
    case Held::kElevation: value = HeaderValue::ofReal(globals->elevation(held.space)); break;
    case Held::kOrigin: {
        const KoGePoint3d point = globals->ucsorg(held.space);
        value = HeaderValue::ofPoint(point.x, point.y, point.z);
        break;
    }
    case Held::kXAxis:
    case Held::kYAxis: {
        const KoGeVector3d axis =
            held.what == Held::kXAxis ? globals->ucsxdir(held.space) : globals->ucsydir(held.space);
        value = HeaderValue::ofPoint(axis.x, axis.y, axis.z);
        break;
    }
    case Held::kName: globals->ucsname(held.space, value.id); break;
    case Held::kOrthoRef: globals->ucsOrthoRef(held.space, value.id); break;
    case Held::kOrthoView: value.integer = globals->ucsOrthoView(held.space); break;
    case Held::kNone: return false;
    }
    return true;
}

void KoDbHeader::handToDocumentGlobals(HeaderKey key, const HeaderValue& value) const
{
    const HeldValue held = heldValue(key);
    // Tile mode is left out because setTilemodeImp sets it in the globals itself.
    if (held.what == Held::kNone || held.what == Held::kTilemode)
        return;
    KoDbDocumentGlobals* globals = workingDocumentGlobals();
    if (!globals)
        return;
    switch (held.what) {
    case Held::kMenu: globals->setMenu(value.text.c_str()); break;
    case Held::kInsbase: globals->setInsbase(held.space, value.point3d()); break;
    case Held::kElevation: globals->setElevation(held.space, value.real[0]); break;
    case Held::kOrigin: globals->setUcsorg(held.space, value.point3d()); break;
    case Held::kXAxis: globals->setUcsxdir(held.space, value.vector3d()); break;
    case Held::kYAxis: globals->setUcsydir(held.space, value.vector3d()); break;
    case Held::kName: globals->setUcsname(held.space, value.id); break;
    case Held::kOrthoRef: globals->setUcsOrthoRef(held.space, value.id); break;
    case Held::kOrthoView: globals->setUcsOrthoView(held.space, static_cast<std::int16_t>(value.integer)); break;
    case Held::kTilemode:
    case Held::kNone: break;
    }
}

// What the host's document hears of a change before it is stored.
void KoDbHeader::tellHostDocumentBefore(HeaderKey key, const HeaderValue& value) const
{
    if (!mHostDocument || key != HeaderKey::kOrthomode)
        return;
    // The refresh is for the working database only, while orthoSwitchedOn below goes out for any
    // database with a host document. Switching ortho off is not reported.
    if (isWorkingDatabase(mDatabase))
        mHostDocument->refreshCurrentSettings();
    if (value.integer != 0)
        mHostDocument->orthoSwitchedOn();
}

// What the host's document hears of a change after it was stored (before the changed notification, for the
// line-weight display).
void KoDbHeader::tellHostDocumentAfter(HeaderKey key, const HeaderValue& value) const
{
    if (!mHostDocument || !isWorkingDatabase(mDatabase))
        return;
    switch (key) {
    case HeaderKey::kCecolor:
    case HeaderKey::kClayer: mHostDocument->refreshCurrentSettings(); break;
    case HeaderKey::kLwdisplay: mHostDocument->lineWeightDisplayChanged(value.integer != 0); break;
    case HeaderKey::kTreedepth: mHostDocument->treeDepthChanged(1, 0, 0); break;
    default: break;
    }
}

// Takes one of three routes: with no working database the value is stored directly with
// notifications, for the current document the host makes the switch, and otherwise it is stored
// without notifications unless the drawing belongs to another document.
Tarn::ErrorStatus KoDbHeader::setTilemode(bool on)
{
    if (!writeAllowed())
        return Tarn::eLockViolation;
    const KoDbHostApplicationServices* host = kodbHostApplicationServices();
    if (!host || !host->workingDatabase())
        return setTilemodeImp(on, true);
    if (isCurrentDocument()) {
        const bool old = value(HeaderKey::kTilemode).integer != 0;
        if (old == on)
            return Tarn::eOk;
        // The host makes the switch and gives the new value back through setTilemodeImp.
        mHostDocument->switchTilemode(on);
        // The switch reports no result here, so success is judged by reading the value again.
        // Going from 0 to 1, a value still 0 means that the host did not switch; the caller gets
        // eInvalidContext and no completion is announced.
        if ((value(HeaderKey::kTilemode).integer != 0) == old)
            return Tarn::eInvalidContext;
        mHostDocument->tilemodeSwitchCompleted();
        return Tarn::eOk;
    }
    // Another document's drawing cannot switch from here; a drawing without a document, or a reference that is
    // not attached, can.
    if (const KoDbImpDatabase* imp = KoDbImpDatabase::of(mDatabase); imp && !imp->hasNoDocument()) {
        const KoDbGlobals* globals = getGlobalsOf(mDatabase);
        if ((globals && globals->documentDatabase() == mDatabase) || mDatabase->isAnActiveXref())
            return Tarn::eNotFromThisDocument;
    }
    return setTilemodeImp(on, false);
}

// Also the way back from the host during a switch, so it must not call setTilemode, which would
// start the switch again.
Tarn::ErrorStatus KoDbHeader::setTilemodeImp(bool on, bool notify)
{
    if (!writeAllowed())
        return Tarn::eLockViolation;
    if (isCurrentDocument())
        if (KoDbDocumentGlobals* globals = mHostDocument->documentGlobals())
            globals->setTilemode(on);
    const char16_t* name = kodb::headerVariable(HeaderKey::kTilemode).name;
    // The store lies between the two notices, so that the header's own value is still the old one
    // at the first and already the new one at the second.
    if (notify)
        hdrVarWillChange(name);
    storeValue(HeaderKey::kTilemode, HeaderValue::ofInt(on ? 1 : 0));
    if (notify)
        hdrVarChanged(name);
    return Tarn::eOk;
}

// Without a host document or its globals there is nothing to do, which counts as success. A
// failing setUcs ends the exchange at once: if the model space fails, the paper values have
// already been handed over, but tile mode and the menu have not.
Tarn::ErrorStatus KoDbHeader::toGlobals() const
{
    KoDbDocumentGlobals* globals = mHostDocument ? mHostDocument->documentGlobals() : nullptr;
    if (!globals)
        return Tarn::eOk;
    for (const SpaceKeys& keys : {kPaperKeys, kModelKeys}) {
        // Origin and axes go over in one call, the only one here whose status is checked.
        if (const Tarn::ErrorStatus status = globals->setUcs(
                keys.space, value(keys.origin).point3d(), value(keys.xAxis).vector3d(), value(keys.yAxis).vector3d());
            status != Tarn::eOk)
            return status;
        globals->setUcsname(keys.space, value(keys.name).id);
        globals->setUcsOrthoRef(keys.space, value(keys.orthoRef).id);
        globals->setUcsOrthoView(keys.space, static_cast<std::int16_t>(value(keys.orthoView).integer));
        globals->setElevation(keys.space, value(keys.elevation).real[0]);
        globals->setInsbase(keys.space, value(keys.insbase).point3d());
    }
    globals->setTilemode(value(HeaderKey::kTilemode).integer != 0);
    globals->setMenu(value(HeaderKey::kMenu).text.c_str());
    return Tarn::eOk;
}

// The counterpart of toGlobals. It overwrites the header's values without asking writeAllowed and
// sends no change notices itself. A failing getUcs leaves the values of a space already read in
// place.
Tarn::ErrorStatus KoDbHeader::fromGlobals()
{
    const KoDbDocumentGlobals* globals = mHostDocument ? mHostDocument->documentGlobals() : nullptr;
    if (!globals)
        return Tarn::eOk;
    for (const SpaceKeys& keys : {kPaperKeys, kModelKeys}) {
        KoGePoint3d origin;
        KoGeVector3d xAxis, yAxis;
        if (const Tarn::ErrorStatus status = globals->getUcs(keys.space, origin, xAxis, yAxis); status != Tarn::eOk)
            return status;
        storeValue(keys.origin, HeaderValue::ofPoint(origin.x, origin.y, origin.z));
        storeValue(keys.xAxis, HeaderValue::ofPoint(xAxis.x, xAxis.y, xAxis.z));
        storeValue(keys.yAxis, HeaderValue::ofPoint(yAxis.x, yAxis.y, yAxis.z));
        KoDbObjectId id;
        globals->ucsname(keys.space, id);
        storeValue(keys.name, HeaderValue::ofId(id));
        // The variable still holds the id of the UCS name. Clearing it keeps that id from being
        // stored as the ortho reference if the next call leaves it untouched.
        id = KoDbObjectId::kNull;
        globals->ucsOrthoRef(keys.space, id);
        storeValue(keys.orthoRef, HeaderValue::ofId(id));
        storeValue(keys.orthoView, HeaderValue::ofInt(globals->ucsOrthoView(keys.space)));
        storeValue(keys.elevation, HeaderValue::ofReal(globals->elevation(keys.space)));
        const KoGePoint3d insbase = globals->insbase(keys.space);
        storeValue(keys.insbase, HeaderValue::ofPoint(insbase.x, insbase.y, insbase.z));
    }
    storeValue(HeaderKey::kTilemode, HeaderValue::ofInt(globals->tilemode() ? 1 : 0));
    std::u16string menu;
    // A menu that cannot be read keeps the header's present one and does not make the exchange
    // fail, unlike a failing getUcs.
    if (globals->menu(menu) == Tarn::eOk)
        storeValue(HeaderKey::kMenu, HeaderValue::ofText(menu.c_str()));
    return Tarn::eOk;
}
