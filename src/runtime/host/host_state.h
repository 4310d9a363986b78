#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kodb {

/// The settings that belong to the application rather than to a drawing. A drawing's accessors of these
/// variables read them here.
struct HostSettings
{
    std::uint8_t attributeDialog = 0;    // ATTDIA
    std::uint8_t attributeRequest = 1;   // ATTREQ
    std::uint8_t blipMode = 0;           // BLIPMODE
    std::int16_t deleteUsedObjects = -1; // DELOBJ
    std::int16_t coordinateDisplay = 0;  // COORDS
    std::int16_t reservedShort = 1;
    std::uint8_t reservedFlag1 = 0;
    std::uint8_t reservedFlag2 = 1;
    std::int16_t dragMode = 2;       // DRAGMODE
    std::int16_t objectSnapMode = 0; // OSMODE, also written to exchange files
    std::int16_t pickStyle = 1;      // PICKSTYLE
    std::int32_t reservedLong = 25;
    std::uint8_t reservedFlag3 = 1;
};

/// The passwords that opened protected drawings in this process, newest first. They live in memory only.
struct PasswordCache
{
    std::int32_t cursor = -1;
    bool flag = false;
    std::vector<std::u16string> passwords;

    /// Enters a password at the front unless it is there already.
    void remember(std::u16string_view password);
};

/// The named pointers through which the library and the host share process-wide variables.
class InternalVariables
{
public:
    /// Enters the variables that the library reads, each pointing at its library-wide default.
    void seed();
    void* get(std::u16string_view name);
    void set(std::u16string_view name, void* value);
    bool empty() const { return mValues.empty(); }

private:
    std::map<std::u16string, void*, std::less<>> mValues;
};

} // namespace kodb
