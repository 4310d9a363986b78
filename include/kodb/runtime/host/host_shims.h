#pragma once

#include <kodb/platform/export.h>

#include <cstdint>
#include <string>

class KoDbDatabase;

/// Whether the user asked to stop; the host may refresh its display meanwhile.
KODB_API bool kodbUserBreak();

/// The name of the host's named scale whose ratio is the given one within tolerance; false without a match or
/// without a host with named scales.
KODB_API bool kodbScaleName(double ratio, std::u16string& name, double tolerance = 1e-10);

/// The Windows code page of the host's system code page, which filers convert text with: the platform's system
/// code page (1252 unless set) when there is no host or the host's code page is undefined.
KODB_API std::uint32_t kodbHostSystemCodePage();

/// The value of a key of the "intl" section of the user's profile (the international settings), copied into a
/// process-wide buffer of 50 characters that the next call overwrites; null when the key is missing or empty.
KODB_API const char16_t* getintl(const char16_t* key);

/// The fatal error of the legacy scan of a drawing whose input is inconsistent: "!SCANDR <code>".
KODB_API void kodbScanFatal(std::int32_t code);

/// Makes a database the host's working database for the guard's lifetime when the host has none.
class KODB_API KoDbWorkingDatabaseGuard
{
public:
    explicit KoDbWorkingDatabaseGuard(KoDbDatabase* database);
    ~KoDbWorkingDatabaseGuard();
    KoDbWorkingDatabaseGuard(const KoDbWorkingDatabaseGuard&) = delete;
    KoDbWorkingDatabaseGuard& operator=(const KoDbWorkingDatabaseGuard&) = delete;

private:
    bool mSet = false;
};
