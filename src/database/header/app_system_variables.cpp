/*
 * Sets the system variables that belong to the application, each through a setter that checks the
 * range where there is one and then calls store. If undo is wanted, store first hands the field to
 * the host's default undo controller and then overwrites it. A value out of range returns before
 * store, so it leaves neither a change nor an undo record. Each variable has a constant descriptor
 * with its name, size and kind, which goes to the controller with the field's address.
 */
#include <kodb/database/header/app_system_variables.h>
#include <kodb/database/undo/sys_var_undo.h>
#include <kodb/database/undo/undo_controller.h>
#include <kodb/runtime/host/host_services.h>

namespace {

constexpr std::int32_t kApplicationVariable = 1;
constexpr std::int32_t kLineWeightDefaultKind = 261;

// T is deduced from both the field and the value, so the two must have exactly the same type. That
// is why a setter that takes a signed value for an unsigned field casts it first.
template <typename T>
Tarn::ErrorStatus store(const SysVarUndoDescriptor& descriptor, T& field, T value, bool recordUndo)
{
    if (recordUndo) {
        KoDbHostApplicationServices* host = kodbHostApplicationServices();
        // This must run while the field still holds the old value, since the controller gets only
        // its address. Without a host or a controller the value is set with no undo record, and a
        // failed recording does not stop the change.
        if (KoDbUndoController* controller = host ? host->defaultUndoController() : nullptr)
            (void)controller->writeSysVar(&descriptor, &field, 0);
    }
    field = value;
    return Tarn::eOk;
}

// The type named in a row must be the type of the field, because its size is the one the
// descriptor carries.
#define KODB_APP_VARIABLE(name, text, type, kind) \
    const SysVarUndoDescriptor name{SysVarUndoDescriptor::kTag, text, static_cast<std::int32_t>(sizeof(type)), kind};

KODB_APP_VARIABLE(kAttdia, u"ATTDIA", bool, kApplicationVariable)
KODB_APP_VARIABLE(kAttreq, u"ATTREQ", bool, kApplicationVariable)
KODB_APP_VARIABLE(kBlipmode, u"BLIPMODE", bool, kApplicationVariable)
KODB_APP_VARIABLE(kDelobj, u"DELOBJ", std::int16_t, kApplicationVariable)
KODB_APP_VARIABLE(kCoords, u"COORDS", std::uint16_t, kApplicationVariable)
KODB_APP_VARIABLE(kStatusbar, u"STATUSBAR", std::uint16_t, kApplicationVariable)
KODB_APP_VARIABLE(kMenubar, u"MENUBAR", bool, kApplicationVariable)
KODB_APP_VARIABLE(kAppStatusBarUseIcons, u"APPSTATUSBARUSEICONS", bool, kApplicationVariable)
KODB_APP_VARIABLE(kDragmode, u"DRAGMODE", std::uint16_t, kApplicationVariable)
KODB_APP_VARIABLE(kOsmode, u"OSMODE", std::uint16_t, kApplicationVariable)
KODB_APP_VARIABLE(kPickstyle, u"PICKSTYLE", std::int16_t, kApplicationVariable)
KODB_APP_VARIABLE(kLwdefault, u"LWDEFAULT", std::int32_t, kLineWeightDefaultKind)
KODB_APP_VARIABLE(kHpassoc, u"HPASSOC", bool, kApplicationVariable)
#undef KODB_APP_VARIABLE

bool within(std::int32_t value, std::int32_t low, std::int32_t high)
{
    return value >= low && value <= high;
}

} // namespace

Tarn::ErrorStatus KoDbAppSystemVariables::setAttdia(bool value, bool recordUndo)
{
    return store(kAttdia, attdia, value, recordUndo);
}

Tarn::ErrorStatus KoDbAppSystemVariables::setAttreq(bool value, bool recordUndo)
{
    return store(kAttreq, attreq, value, recordUndo);
}

Tarn::ErrorStatus KoDbAppSystemVariables::setBlipmode(bool value, bool recordUndo)
{
    return store(kBlipmode, blipmode, value, recordUndo);
}

Tarn::ErrorStatus KoDbAppSystemVariables::setDelUsedObj(std::int16_t value, bool recordUndo)
{
    if (!within(value, -2, 2))
        return Tarn::eOutOfRange;
    return store(kDelobj, delobj, value, recordUndo);
}

Tarn::ErrorStatus KoDbAppSystemVariables::setCoords(std::int16_t value, bool recordUndo)
{
    // Tested while still signed: -1 is refused here, whereas after the cast it would be 65535.
    if (!within(value, 0, 3))
        return Tarn::eOutOfRange;
    return store(kCoords, coords, static_cast<std::uint16_t>(value), recordUndo);
}

Tarn::ErrorStatus KoDbAppSystemVariables::setStatusbar(std::int16_t value, bool recordUndo)
{
    if (!within(value, 0, 3))
        return Tarn::eOutOfRange;
    return store(kStatusbar, statusbar, static_cast<std::uint16_t>(value), recordUndo);
}

Tarn::ErrorStatus KoDbAppSystemVariables::setMenubar(bool value, bool recordUndo)
{
    return store(kMenubar, menubar, value, recordUndo);
}

Tarn::ErrorStatus KoDbAppSystemVariables::setAppStatusBarUseIcons(bool value, bool recordUndo)
{
    return store(kAppStatusBarUseIcons, appStatusBarUseIcons, value, recordUndo);
}

Tarn::ErrorStatus KoDbAppSystemVariables::setDragmode(std::int16_t value, bool recordUndo)
{
    if (!within(value, 0, 2))
        return Tarn::eOutOfRange;
    return store(kDragmode, dragmode, static_cast<std::uint16_t>(value), recordUndo);
}

Tarn::ErrorStatus KoDbAppSystemVariables::setOsmode(std::int16_t value, bool recordUndo)
{
    // No range applies: the 16 bits are kept as they are, so -1 is stored as 65535.
    return store(kOsmode, osmode, static_cast<std::uint16_t>(value), recordUndo);
}

Tarn::ErrorStatus KoDbAppSystemVariables::setPickstyle(std::int16_t value, bool recordUndo)
{
    if (!within(value, 0, 3))
        return Tarn::eInvalidInput;
    return store(kPickstyle, pickstyle, value, recordUndo);
}

Tarn::ErrorStatus KoDbAppSystemVariables::setLwdefault(std::int32_t value, bool recordUndo)
{
    // Only -3, -2 and -1 are refused here; 0 and 25, for example, both pass.
    if (within(value, -3, -1))
        return Tarn::eInvalidInput;
    return store(kLwdefault, lwdefault, value, recordUndo);
}

Tarn::ErrorStatus KoDbAppSystemVariables::setHpassoc(bool value, bool recordUndo)
{
    return store(kHpassoc, hpassoc, value, recordUndo);
}
