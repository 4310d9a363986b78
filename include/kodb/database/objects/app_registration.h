#pragma once

#include <kodb/platform/export.h>

class KoDbDatabase;

/// Registers an application name in a database (null: the host's working database). True when it is registered
/// now or was before; false for an invalid name or a table that cannot be changed. Objects register the names
/// of the extended data they keep; the symbol tables define it.
KODB_API bool registerAppID(KoDbDatabase* database, const char16_t* appName);
