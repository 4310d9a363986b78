#pragma once

#include <kodb/foundation/basics/error_status.h>

class KoDbAuditInfo;
class KoDbDatabase;

namespace kodb {

/// The audit of the standard dictionaries: the named-objects dictionary with its multiline style "Standard", the
/// layout dictionary with its layouts, and the default entry of the plot style names. Always eOk.
Tarn::ErrorStatus auditStandardDictionaries(KoDbDatabase* database, KoDbAuditInfo* info);

} // namespace kodb
