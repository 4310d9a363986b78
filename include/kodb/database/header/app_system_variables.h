#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <cstdint>

/// The system variables that belong to the running application rather than to a drawing. The host owns the
/// structure, gives it its values (all start at zero) and hands it to the host services (setWorkingAppSysvars); every
/// database reads the same values. Each setter checks the value, records the old one for undo through the
/// host's default undo controller when recordUndo is set and there is one, and stores the new value.
struct KODB_API KoDbAppSystemVariables
{
    bool attdia{};
    bool attreq{};
    bool blipmode{};
    std::int16_t delobj{};
    std::uint16_t coords{};
    std::uint16_t statusbar{};
    bool menubar{};
    bool appStatusBarUseIcons{};
    std::uint16_t dragmode{};
    std::uint16_t osmode{};
    std::int16_t pickstyle{};
    std::int32_t lwdefault{};
    bool hpassoc{};

    Tarn::ErrorStatus setAttdia(bool value, bool recordUndo);
    Tarn::ErrorStatus setAttreq(bool value, bool recordUndo);
    Tarn::ErrorStatus setBlipmode(bool value, bool recordUndo);
    /// -2 to 2, else eOutOfRange.
    Tarn::ErrorStatus setDelUsedObj(std::int16_t value, bool recordUndo);
    /// 0 to 3, else eOutOfRange.
    Tarn::ErrorStatus setCoords(std::int16_t value, bool recordUndo);
    /// 0 to 3, else eOutOfRange.
    Tarn::ErrorStatus setStatusbar(std::int16_t value, bool recordUndo);
    Tarn::ErrorStatus setMenubar(bool value, bool recordUndo);
    Tarn::ErrorStatus setAppStatusBarUseIcons(bool value, bool recordUndo);
    /// 0 to 2, else eOutOfRange.
    Tarn::ErrorStatus setDragmode(std::int16_t value, bool recordUndo);
    Tarn::ErrorStatus setOsmode(std::int16_t value, bool recordUndo);
    /// 0 to 3, else eInvalidInput.
    Tarn::ErrorStatus setPickstyle(std::int16_t value, bool recordUndo);
    /// Any weight but by layer (-1), by block (-2) and the default (-3), which give eInvalidInput.
    Tarn::ErrorStatus setLwdefault(std::int32_t value, bool recordUndo);
    Tarn::ErrorStatus setHpassoc(bool value, bool recordUndo);
};
