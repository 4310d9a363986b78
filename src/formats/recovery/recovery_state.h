#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/error_status.h>

#include <array>
#include <cstdint>
#include <vector>

class KoDbAuditInfo;
class KoDbDatabase;
class KoRxClassDictionary;

namespace kodb::zsf {
class ZsfFileInt;
}

namespace kodb::recovery {

/// The symbol tables and standard dictionaries by the index that recovery uses: 1 block table to 10 viewport
/// entity table, 11 named objects, 12 multiline styles, 13 groups.
inline constexpr int kTableSlots = 14;

/// One object record found in the objects area.
struct FoundRecord
{
    std::uint64_t handle = 0;
    std::uint64_t position = 0;
    std::uint16_t type = 0;
};

/// The second copy of the file header that the stream layout writes at the end of a save: its section locators
/// and the handles of the handle seed, the ten symbol tables and the named objects, multiline style and group
/// dictionaries. shift is how far the file moved since it was written.
struct ContingencyHeader
{
    struct Locator
    {
        std::uint8_t number = 0;
        std::uint32_t position = 0;
        std::uint32_t size = 0;
    };
    bool found = false;
    bool unusable = false; ///< a copy was there, but none passed its checks
    bool used = false;     ///< something the file's own header should have told was taken from the copy
    std::int64_t shift = 0;
    std::uint8_t versionText[13] = {}; ///< the first 13 bytes of the file header, as the copy keeps them
    std::int32_t codePage = 0;
    std::vector<Locator> locators;
    std::array<std::uint64_t, kTableSlots> handles{};
};

/// Where the scan of a stream-layout file met each of its sentinels: the starts of the header variables, of the
/// end of the file header, of the classes, of the preview and of the second file header, then their
/// complements, which end the same parts; -1 where none was met.
struct SentinelScan
{
    static constexpr std::size_t kCount = 10;
    bool completed = false; ///< the scan reached the end (or, stopping after two, found them)
    int seen = 0;
    std::array<std::int64_t, kCount> positions{};
};

/// Whether the 16 bytes at a equal those at b.
bool equal16(const std::uint8_t* a, const std::uint8_t* b);

/// Scans the bytes of a file for the sentinels in chunks of 512 bytes. Stopping after two, it answers as soon as
/// two were met; otherwise it scans the whole file, telling the host how far it got and where a sentinel was met
/// twice (the later place holds), and stops unfinished when the host asks for a break.
SentinelScan scanSentinels(const std::vector<std::uint8_t>& file, bool stopAfterTwo);

/// Whether at least two sentinels of the stream layout lie among the bytes: a file whose header is not
/// recognised is recovered only then.
bool hasR13Sentinels(const std::vector<std::uint8_t>& file);

/// What a recover knows of the file and what it found so far.
struct RecoveryState
{
    RecoveryState(KoDbDatabase& database, zsf::ZsfFileInt& file, KoDbAuditInfo& info)
        : database(database), file(file), info(info)
    {}

    /// A table or record met while reading, by its object type number (tables and records in pairs).
    void noteObject(std::uint16_t type, KoDbObjectId id);

    KoDbDatabase& database;
    zsf::ZsfFileInt& file;
    KoDbAuditInfo& info;
    std::uint64_t largestHandle = 0;
    std::array<KoDbObjectId, kTableSlots> orphanTables{};
    std::array<bool, kTableSlots> madeTables{}; ///< the tables that recovery had to make anew
    std::array<std::vector<KoDbObjectId>, kTableSlots> recordsByTable{};
    std::vector<KoDbObjectId> dictionaries;
    std::int32_t badObjects = 0;
    std::int32_t droppedObjects = 0;
    /// What the repair of the entity lists fixed, by kind.
    std::int32_t nullOwnersFixed = 0;
    std::int32_t crossLinksFixed = 0;
    std::int32_t ownershipMismatchesFixed = 0;
    std::int32_t unreadEntitiesRemoved = 0;
    /// What the walks along the old entity chains met: entities without owner taken into the block, links back to
    /// an entity already walked, entities of another owner, and links that named no entity.
    std::int32_t linksAdopted = 0;
    std::int32_t loopsMet = 0;
    std::int32_t foreignEntitiesMet = 0;
    std::int32_t missingEntities = 0;
    bool mapRebuilt = false;
    bool headerLost = false;
    /// The bytes of a stream-layout file, and the second file header found among them.
    std::vector<std::uint8_t> fileBytes;
    ContingencyHeader contingency;
    SentinelScan sentinels;
};

/// Where a standard dictionary could not be recovered (its keys given): the drawing's standard dictionaries, tables
/// and records are given again over what the recovery kept, between the messages that say so. A lost dictionary is
/// the one that the named objects hold under its key when that is a dictionary of its own, else one made anew with
/// its default contents; the tables are then settled once more, and the spaces keep the records they had. Tables
/// and records that were recovered stay: made anew over a filled drawing, they would leave every record and entity
/// that the recovery kept without its table.
void giveDefaultTablesAgain(RecoveryState& state, const std::vector<const char16_t*>& lostKeys);

/// The last checked second header among the bytes of a file; found is false without one.
ContingencyHeader readContingencyHeader(const std::vector<std::uint8_t>& file);

/// The bytes of a section by the second header's locator (0 header, 1 classes, 2 object map), shifted; false when
/// it has none or it passes the file.
bool contingencySection(ContingencyHeader& header, const std::vector<std::uint8_t>& file, int locator,
                        std::vector<std::uint8_t>& section);

/// The objects area of the file as bytes; pieces that cannot be read are zeros. Never fails: an unreadable area
/// is empty.
std::vector<std::uint8_t> readObjectsArea(zsf::ZsfFileInt& file);

/// Every whole, checked object record of the area, at increasing positions: a size, the data and a CRC that
/// agree, and a type and handle that can be read. A record found is passed over whole.
/// With a class map, a record whose type the map does not know is no record.
/// The area is scanned in chunks of 4,096 bytes; at the start of each the host is told how far the scan got, and
/// at every tenth it is asked whether to break, which ends the scan with broken set and what was found so far.
std::vector<FoundRecord> scanObjectRecords(const std::vector<std::uint8_t>& area, std::uint64_t base,
                                           const KoRxClassDictionary* classes, bool& broken);

/// Whether a whole, checked object record starts at an offset of the area; fills its handle, type and length.
/// Its extended data must be shorter than the record, and its type known to the class map when one is given.
bool isObjectAt(const std::vector<std::uint8_t>& area, std::size_t offset, FoundRecord& found, std::size_t& length,
                const KoRxClassDictionary* classes = nullptr);

/// Writes the old entity chain of every block forward and backward, marking inconsistent links, while the
/// links of a drawing read in the chained form are held. A walk ends at an entity already written.
void dumpBlockChains(const KoDbDatabase& database, const char16_t* fileName);

/// Repairs the old entity chains of a drawing read in the chained form, while its links are held: each entity's
/// fragment is walked and spliced into its owner's chain, the ends of every chain are checked, and a complex
/// entity whose chain lost both ends is erased. Counts what the walks met in the state.
void repairEntityChains(RecoveryState& state);
/// Tells whether the second file header stood in for the first, or was there but unusable.
void reportSources(const RecoveryState& state);
/// Tells what the repair of the entity lists fixed, each kind that it fixed on a line of its own; the sum.
std::int32_t reportFixes(const RecoveryState& state);

/// The first step of a recover of the stream layout: the file's bytes are read and scanned for the sentinels, and
/// the second file header is found, with how far the file moved since it was written; a file whose header is
/// destroyed takes its version from that copy. eZsfNotRecoverable for a file that neither its header nor two
/// sentinels make a drawing of, or whose scan the host broke off. The paged layout finds its sections by name:
/// eOk at once.
Tarn::ErrorStatus locateSections(RecoveryState& state);
/// The steps of a recover, in order. Each reports on the host's text output and counts what it repairs.
Tarn::ErrorStatus recoverClasses(RecoveryState& state);
Tarn::ErrorStatus recoverObjectMap(RecoveryState& state);
Tarn::ErrorStatus recoverHeader(RecoveryState& state);
Tarn::ErrorStatus recoverObjects(RecoveryState& state);

} // namespace kodb::recovery
