#pragma once

// What proxy objects and proxy entities share: the record of their real class, their flags and names, and the
// filing of their data.

#include <kodb/database/filers/filer_types.h>
#include <kodb/foundation/basics/error_status.h>

#include <cstdint>
#include <memory>

class KoDbObject;
class KoDbZombieGuts;
class KoDbZsfFiler;
class KoDbZtxFiler;
class KoGiCommandBuffer;
struct KoDbClassInfo;

namespace kodb::proxies {

/// The drawing's record of the real class of a proxy's guts; null outside a database or without a record.
const KoDbClassInfo* realClassInfo(const KoDbObject& proxy, const KoDbZombieGuts* guts);
/// The proxy flags of the real class, or the given default.
std::uint32_t proxyFlagsOf(const KoDbObject& proxy, const KoDbZombieGuts* guts, std::uint32_t fallback);

/// The data version of guts as a version number and whether they can be written as they are to a filer of
/// a version: binary data of that very version (or a filer of version 21 or older).
bool writesAsTheyAre(const KoDbZombieGuts& guts, KoDb::KoDbZsfVersion filerVersion);

/// Reads a proxy's own part of a binary record after its base data; `graphics` is null for objects.
Tarn::ErrorStatus readProxyData(KoDbObject& proxy, std::unique_ptr<KoDbZombieGuts>& guts, KoDbZsfFiler* filer,
                                KoGiCommandBuffer* graphics);
Tarn::ErrorStatus writeProxyData(const KoDbObject& proxy, const KoDbZombieGuts* guts, KoDbZsfFiler* filer,
                                 KoGiCommandBuffer* graphics);
Tarn::ErrorStatus readProxyGroups(KoDbObject& proxy, std::unique_ptr<KoDbZombieGuts>& guts, KoDbZtxFiler* filer,
                                  KoGiCommandBuffer* graphics);
Tarn::ErrorStatus writeProxyGroups(const KoDbObject& proxy, const KoDbZombieGuts* guts, KoDbZtxFiler* filer,
                                   KoGiCommandBuffer* graphics);

/// Builds an object of the real class from the proxy's data: null while the class is missing.
Tarn::ErrorStatus makeRealObject(KoDbObject& proxy, KoDbZombieGuts& guts, KoDbObject*& made);

/// The id of an object's class that stands for proxies of its kind in the drawing's class map.
std::int32_t proxyClassNumber(const KoDbObject& proxy);

/// Prints the three lines that describe a proxy's real class.
void listClass(const KoDbObject& proxy, const KoDbZombieGuts* guts);

} // namespace kodb::proxies
