#pragma once

// What the file readers and writers ask of proxies: which object stands in for a record of a missing class,
// under which number and name a proxy is written, and the graphics that an entity carries in its record.

#include <kodb/database/filers/filer_types.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class KoDbDatabase;
class KoDbEntity;
class KoDbObject;
class KoDbZombieGuts;
class KoGiCommandBuffer;
class KoRxClass;
struct resbuf;
struct KoDbClassInfo;

namespace kodb {

/// The class numbers of the proxy records of binary drawings.
inline constexpr std::int32_t kProxyEntityClassNumber = 498;
inline constexpr std::int32_t kProxyObjectClassNumber = 499;
/// The first version whose files carry a proxy block; older ones keep the real class in round-trip data.
inline constexpr std::int32_t kFirstVersionWithProxyBlock = KoDb::kZsf2000;

/// The guts of a proxy object or entity; null for any other object.
KoDbZombieGuts* gutsOf(const KoDbObject& object);
/// Whether the object is exactly a proxy object or a proxy entity of the library.
bool isZombie(const KoDbObject& object);
/// Whether objects of a class can be proxies, whose guts gutsOf answers: the proxy classes and those derived from
/// them. An object of any other class is no proxy and stands for no macro project.
bool mayBeProxyClass(const KoRxClass* aClass);
/// Whether the object is a proxy that stands for the drawing's macro project, a class whose record name is
/// "VBA_PROJECT" in the drawing's class numbers.
bool isMacroProjectProxy(const KoDbObject& object);

/// A new proxy for a record of a drawing whose class number the drawing records for a class that no loaded
/// module defines: an entity or an object as the record says, with binary guts waiting for its data. Null when
/// the drawing has no record of the number.
std::unique_ptr<KoDbObject> newProxyForBinaryRecord(KoDbDatabase& database, std::int32_t number);
/// The same for a record of an exchange file, with exchange guts; the class is named by its record name.
std::unique_ptr<KoDbObject> newProxyForExchangeRecord(KoDbDatabase& database, const KoDbClassInfo& info,
                                                      KoDb::KoDbZsfVersion version,
                                                      KoDb::MaintenanceReleaseVersion maintenance);

/// The class number under which a proxy is written to a drawing of a version: its real class number when its
/// data can be written as they are, else a proxy record's. 0 for an object that is no proxy.
std::int32_t proxyRecordClassNumber(const KoDbObject& object, KoDb::KoDbZsfVersion version);

/// The recorded graphics that an entity's record carries: a proxy's own, or, for an entity of a class that a
/// module defines, a recording made now (in full when the drawing saves proxy graphics, else a bounding box).
/// Empty when there are none to carry.
std::vector<std::uint8_t> recordGraphicsForSave(const KoDbEntity& entity, KoDb::KoDbZsfVersion version);
/// Whether recordGraphicsForSave can give anything for an entity of the class: a proxy entity's class or one
/// without a fixed type number. For any other it is empty.
bool mayRecordGraphicsForSave(const KoRxClass* aClass);
/// Gives a proxy entity the graphics that its record carried. A block that does not hold well-formed records
/// is refused with its status; the proxy then has none.
Tarn::ErrorStatus takeRecordGraphics(KoDbObject& object, const std::uint8_t* bytes, std::uint32_t size);

/// Brings back, as objects of their real classes, the proxies of a database whose classes the modules loaded
/// since the last check define; answers how many came back.
std::int32_t resurrectProxies(KoDbDatabase& database);

/// Counts a proxy that came into its database from a file or a module that went (arriving), or takes it off
/// the counts again when it went; under the kind of KoDbZombieArray. The drawing is the proxy's unless given.
void countProxy(const KoDbObject& proxy, bool arriving, KoDbDatabase* database = nullptr);
/// The kind under which a proxy is counted: 0 objects, 1 to 3 entities without graphics, with a bounding box,
/// with full graphics.
std::int32_t proxyCountKind(const KoDbObject& proxy);

/// An entity that a proxy was before: the transforms applied to the proxy, kept in its extension dictionary,
/// are applied to it and the entry goes. A proxy entity takes them as its accumulated transform.
void applyProxyEntityData(KoDbObject& object);

/// The number of the wrapper class of a proxy's kind in its drawing, entered when missing; 0 outside a drawing.
std::int32_t wrapperClassNumber(const KoDbObject& proxy);
/// Whether a proxy of these guts is written under its wrapper class to a drawing of a version: one older than 22
/// with data of 23 or newer.
bool writesUnderWrapper(const KoDbZombieGuts& guts, KoDb::KoDbZsfVersion version);
/// Appends to a proxy's "TARN" extended data what an older format needs to give the proxy its real class back.
Tarn::ErrorStatus addRoundTripData(KoDbObject& proxy, KoDb::KoDbZsfVersion version);
/// The class that a class name reference ("cn:" and a class name) names in a drawing that may number it differently
/// from the record; the number given when the reference names no class there or is no reference.
std::uint32_t resolveClassName(KoDbDatabase* database, const std::u16string& reference, std::uint32_t number);
/// Takes the round-trip items out of a proxy's "TARN" extended data; false when there were none.
bool takeRoundTripData(KoDbObject& proxy, std::uint32_t& realNumber, std::uint32_t& versionWord, bool& exchange);
/// A proxy for a record that an object of a wrapper class asked to be read again as a proxy.
std::unique_ptr<KoDbObject> newProxyForWrappedRecord(bool entity);
/// Turns a proxy that was just read on its stub into an object of its real class when a module defines it;
/// answers the proxy itself otherwise.
std::unique_ptr<KoDbObject> resurrectWhileReading(std::unique_ptr<KoDbObject> proxy);

/// The form of createNonDBObjectFromKdsResbufChain for a caller that knows the class to make already; null for
/// the class of the list's record name.
KoDbObject* createNonDBObjectFromKdsResbufChainImp(const resbuf* chain, std::int16_t& paperSpace, char16_t*& layoutName,
                                                   std::int32_t& errorCode, KoDbDatabase* database,
                                                   KoDb::KoDbZsfVersion version,
                                                   KoDb::MaintenanceReleaseVersion maintenance, KoRxClass* aClass);

/// Whether an object belongs to a class that a module defines (one the drawing numbers from 500).
bool isCustomClassObject(const KoDbObject& object);

/// Lets an object made from an entity list go of what it names as its own but cannot own: a 3D solid's history,
/// which belongs to the solid the list was taken from. Defined with the solid history; nothing for other objects.
void letGoOfReadHistory(KoDbObject* object);

} // namespace kodb
