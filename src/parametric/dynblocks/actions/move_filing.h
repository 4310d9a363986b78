#pragma once

// What the action kinds share in their evaluation and filing: the displacement of the move and stretch actions,
// the angle offset of their instance data, the exchange group codes of their slots and the stretch maps.

#include <kodb/database/ids/object_id.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/foundation/strings/ko_string.h>

#include "parametric/dynblocks/elements/element_filing.h"

#include <cstdint>
#include <initializer_list>

class KoDbBlockAction;
class KoDbImpBlockAction;
class KoDbEvalContext;
class KoDbZsfFiler;
class KoDbZtxFiler;
class KoGeVector3d;
struct KoDbDisplacementSettings;

namespace kodb::dynblocks {

struct StretchData;

/// Exchange groups of the action kinds: the node ids of their slots from 92 on, the connection names from 301
/// on, in the order of the slots.
enum ActionKindGroup : std::int16_t {
    kGroupFirstNode = 92,
    kGroupSecondNode = 93,
    kGroupThirdNode = 94,
    kGroupFourthNode = 95,
    kGroupFifthNode = 96,
    kGroupSixthNode = 97,
    kGroupFirstConnection = 301,
    kGroupSecondConnection = 302,
    kGroupThirdConnection = 303,
    kGroupFourthConnection = 304,
    kGroupFifthConnection = 305,
    kGroupSixthConnection = 306,
    kGroupMultiplier = 140,
    kGroupAngleOffset = 141,
    kGroupDistanceType = 280,
    kGroupDistanceTypeOld = 290,
    kGroupFrameVertex = 1011,
};

/// The code of the angle offset in instance data.
constexpr std::int16_t kInstanceAngleOffset = 40;

/// The first steps of a move or stretch evaluation: the deltas of the slots "DeltaX" and "DeltaY" made into the
/// displacement. proceed is false when nothing is to be done.
Tarn::ErrorStatus evaluateDisplacement(KoDbBlockAction* action, const KoDbEvalContext* context,
                                       KoGeVector3d& displacement, bool& proceed);

Tarn::ErrorStatus saveAngleOffset(resbuf*& chain, double angle);
/// eInvalidInput, the angle kept, when the next item is no real.
Tarn::ErrorStatus loadAngleOffset(const resbuf*& chain, double& angle);

/// The multiplier, the angle offset and, when asked, the distance type as one unsigned byte.
void writeSettings(KoDbZsfFiler* filer, const KoDbDisplacementSettings& settings, bool withType);
void readSettings(KoDbZsfFiler* filer, KoDbDisplacementSettings& settings, bool withType);

/// The text of a group; empty for none.
KoString groupText(const resbuf& item);

/// The stretch frame and maps in binary filing: the frame, then (with frameOnly false) the entity map and, when
/// withNodes, the node map. Reading empties what it reads; ids are soft pointers when softIds, else hard ones,
/// and null ids are dropped; a key that comes twice keeps its first entry.
void writeStretchFrame(KoDbZsfFiler* filer, const StretchData& data);
void readStretchFrame(KoDbZsfFiler* filer, StretchData& data);
void writeStretchMaps(KoDbZsfFiler* filer, const StretchData& data);
void readStretchMaps(KoDbZsfFiler* filer, StretchData& data, bool softIds, bool withNodes);

/// The exchange codes of a kind's stretch maps.
struct StretchMapCodes
{
    std::int16_t entityCount;
    std::int16_t entityId;
    std::int16_t entityIdOld;
    std::int16_t entityIndexCount;
    std::int16_t entityIndex;
    std::int16_t nodeCount;
    std::int16_t nodeId;
    std::int16_t nodeIndexCount;
    std::int16_t nodeIndex;
    /// Whether an index is written as a 32-bit value; else as a 16-bit one.
    bool wideIndices;
};

void writeZtxStretchMaps(KoDbZtxFiler* filer, const StretchData& data, const StretchMapCodes& codes);
/// Reads the entries that follow a count group already read; eBadZtxSequence, the stray group given back, when a
/// group other than the expected one comes, or when fewer distinct entries result than were announced.
Tarn::ErrorStatus readZtxEntityMap(KoDbZtxFiler* filer, std::int32_t count, StretchData& data,
                                   const StretchMapCodes& codes, bool softIds);
Tarn::ErrorStatus readZtxNodeMap(KoDbZtxFiler* filer, std::int32_t count, StretchData& data,
                                 const StretchMapCodes& codes);
/// Reads count frame vertices under 1011.
Tarn::ErrorStatus readZtxFrame(KoDbZtxFiler* filer, std::int32_t count, StretchData& data);

/// Every slot of the action in binary filing, in order: node id, then connection name.
void writeAllSlots(KoDbZsfFiler* filer, const KoDbImpBlockAction* imp);
void readAllSlots(KoDbZsfFiler* filer, KoDbImpBlockAction* imp);
/// Every slot in exchange filing: the node ids from 92 on, then the names from 301 on. The reader takes them and
/// the kind's further groups in any order; each slot's node id (bit 1 << slot) and name (bit 16 << slot) are
/// required, the further groups are the caller's to check.
void writeZtxAllSlots(KoDbZtxFiler* filer, const KoDbImpBlockAction* imp);
Tarn::ErrorStatus readZtxAllSlots(KoDbZtxFiler* filer, KoDbImpBlockAction* imp, std::uint32_t& met,
                                  std::initializer_list<ZtxGroup> more);

/// The id that an exchange group of an object id holds.
KoDbObjectId groupId(const resbuf& item);

} // namespace kodb::dynblocks
