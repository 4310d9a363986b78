#pragma once

#include <vector>

class KoDbDatabase;

namespace kodb {

/// Set while an exchange file is read into the library: new sub-managers then start without the stored data,
/// which the read is still making. The exchange reader sets it for the whole of a read.
bool& contextDataLoadingDeferred();
/// The databases for which a KoDbSuspendSaveContextData guard lives, once per guard.
std::vector<const KoDbDatabase*>& suspendedContextDataSaves();
bool contextDataSavingSuspended(const KoDbDatabase* database);

} // namespace kodb
