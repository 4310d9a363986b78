#pragma once

#include <kodb/database/ids/id_mapping.h>
#include <kodb/foundation/basics/error_status.h>

#include <cstdint>
#include <string>

class KoDbIdXlateFiler;
class KoDbDatabase;
class KoDbObject;
struct XDataChain;

namespace kodb::cloning {

/// Makes a clone refer to clones: its owner (unless it is primary or placed already) through the map, its extended
/// data's applications and handles (those of sourceDatabase), then every id of its fields through the translating
/// filer; it reads itself back only when an id changed. eOwnerNotSet for a clone whose owner was not cloned.
Tarn::ErrorStatus translateReferences(KoDbObject& clone, const KoDbIdMapping& map, bool primary, bool ownerXlated,
                                      KoDbIdXlateFiler& filer, KoDbDatabase* sourceDatabase);

/// Points the handles among one block of extended data (those of sourceDatabase) at what the map makes of them;
/// with write false only tells whether any would change.
bool translateXDataHandles(XDataChain& block, KoDbDatabase& sourceDatabase, const KoDbIdMapping& map, bool write);

/// Whether a name has the form "$digits$rest" with a rest, and the rest.
bool withoutMangling(const std::u16string& name, std::u16string& rest);

/// Hands a replacement to the process-wide replace reactor, which completes it when the clone of the map ends and
/// takes it back when the clone is aborted: the copy made under newId has taken the place of the record of
/// replacedId, and the two have exchanged their ids. With takeData false the end leaves the copy as it is.
void queueDrcReplace(KoDbIdMapping* idMap, KoDbObjectId newId, KoDbObjectId replacedId, bool takeData = true);
/// Drops the replacements handed over for the map, unapplied, as the map goes.
void forgetDrcReplace(const KoDbIdMapping& idMap) noexcept;
/// What the end of the map's clone could not complete of its replacements once the clone stood, taken: eOk when
/// all went well. An operation that ended the clone answers it when it has done the rest of its work.
Tarn::ErrorStatus takeDrcReplaceFailure(const KoDbIdMapping& idMap) noexcept;

/// Decimal digits of a number.
std::u16string toU16(std::int32_t value);

} // namespace kodb::cloning
