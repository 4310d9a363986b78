#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <cstdint>

class KoDbDate;
class KoDbZsfShallowCloneFiler;
class TarnInternalServices;

/// Finishes the library's set-up once the host has set its services object: loads the language resource module
/// of the locale (the library's own language when there is none for it) and builds the tables of localised names.
/// eNullObjectPointer when no host services are set.
KODB_API Tarn::ErrorStatus kodbValidateSetup(std::uint32_t localeId);
/// Asks the host's internal services (null: none) for their values of the indexes 0 to 144 and keeps them;
/// kodbValidateSetup calls it.
KODB_API void kodbFillInternalServicesTable(TarnInternalServices* internal);
/// The values 0 to 144 that a full host's internal services gave kodbValidateSetup; null for another index or
/// without a host that gave one.
KODB_API void* kodbInternalServicesValue(std::int32_t index);
/// The shallow-clone filer that kodbValidateSetup makes for the process; null before it ran.
KODB_API KoDbZsfShallowCloneFiler* kodbShallowCloneFiler();
/// The locale that kodbValidateSetup was given when the library knew it; 0 otherwise.
KODB_API std::uint32_t getSavedAppLcid();

/// "Release: ..., Build: ...\nDate: ... Time: ...", the same buffer on every call.
KODB_API const char16_t* dpvVersionInfo();
/// A string of the library's texts by number, at most 510 units, in a buffer that the next call reuses; empty when
/// there is none.
KODB_API const char16_t* get_korx_rc_string(std::uint32_t id);

/// A reserved name (ByLayer, ByBlock, ...; index 0 to 19), localised or in its fixed form; null for any other index.
KODB_API const char16_t* kodbGetReservedString(std::int32_t index, bool localised);
/// The message shown when memory runs out; empty before kodbValidateSetup.
KODB_API const char16_t* getOutOfMemoryMessage();

/// The thread that loaded the library, and the thread that asks, as numbers that compare.
KODB_API std::uint32_t kodbGetMainThreadId();
KODB_API std::uint32_t kodbCurrentThreadId();
/// The local date and time when the library started, fixed for the life of the process.
KODB_API const KoDbDate& kodbStartDate();

/// The product's settings key, from the file "identity.ini" beside the library; the number of units written
/// (0 when there is none). The buffer holds size units, the terminator included.
KODB_API std::uint32_t kodbProductIdentityRootKey(char16_t* buffer, std::uint32_t size);
/// Whether a product extension (101 to 103, 201, 202) is installed; asked of the settings store once per process.
KODB_API bool kodbProductExtensionInstalled(std::int32_t extensionId);

/// Releases what the host's work left behind, before the library is unloaded. A host without internal services
/// also has every module unloaded and the managed layer ended here. Answers eOk.
KODB_API Tarn::ErrorStatus kodbCleanUp();
