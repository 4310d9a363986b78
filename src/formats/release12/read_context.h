#pragma once

// The state of one read of a drawing of release 12 or older: the file, the sections and tables that its header
// locates, and what the header holds for the steps after the tables.

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/foundation/basics/state_machine.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

class AFILE;
class KoDbDatabase;
class KoDbEntity;
class KoDbHeader;
class KoDbViewportTableRecord;
class KoDbHostApplicationProgressMeter;
struct erstruc;

namespace kodb::release12 {

class ZsfFileIntR12;

/// The table kinds in the order in which the reader keeps their descriptors.
enum TableSlot : int {
    kBlockSlot = 0,
    kLayerSlot,
    kTextStyleSlot,
    kLinetypeSlot,
    kViewSlot,
    kUcsSlot,
    kViewportSlot,
    kRegAppSlot,
    kDimStyleSlot,
    kVxSlot,
    kTableSlots
};

/// The descriptor of one table: where its fixed-size records lie.
struct old_smdsc
{
    std::uint16_t bufferSize = 0;
    std::uint16_t count = 0;
    AFILE* context = nullptr;
    std::uint32_t address = 0;
    std::int16_t type = 0;
    std::uint16_t recordSize = 0;
};

/// The type, file record size and buffer size that each table's descriptor starts with.
struct TableDefaults
{
    std::int16_t type;
    std::uint16_t recordSize;
    std::uint16_t bufferSize;
};
const TableDefaults& tableDefaults(int slot);
/// The slot of a table type (1 block .. 11 VX); -1 for a type that is no table.
int slotOfTableType(int type);

/// The sections of the file, in the reader's order; the file keeps them in another.
struct SectionValues
{
    std::uint32_t entitiesStart = 0;
    std::uint32_t entitiesEnd = 0;
    std::uint32_t extraStart = 0;
    std::uint32_t extraSize = 0x80000000u;
    std::uint32_t blocksStart = 0;
    std::uint32_t blocksSize = 0x40000000u;
};

/// The values of the drawing's active viewport as the header gives them.
struct ActiveViewportValues
{
    double height = 9.0;
    double center[2] = {0.0, 0.0};
    double aspect = 1.0;
    double direction[3] = {0.0, 0.0, 1.0};
    double target[3] = {0.0, 0.0, 0.0};
    std::int16_t viewMode = 0;
    double twist = 0.0;
    double lensLength = 50.0;
    double frontClip = 0.0;
    double backClip = 0.0;
    std::int16_t circleSides = 100;
    std::int16_t ucsIcon = 3;
    std::int16_t snapOn = 0;
    std::int16_t gridOn = 0;
    std::int16_t isometricSnap = 0;
    std::int16_t snapPair = 0;
    double snapAngle = 0.0;
    double snapBase[2] = {0.0, 0.0};
    double snapIncrements[2] = {1.0, 1.0};
    double gridIncrements[2] = {0.0, 0.0};
};

/// What the header holds for the steps after the tables: the table indexes that stand for current records, and
/// the arrowhead block names.
struct R12HeaderRecord
{
    std::int16_t layerIndex = 0;
    std::int16_t textStyleIndex = 0;
    std::int16_t dimTextStyleIndex = 0;
    std::int16_t linetypeIndex = 32767;
    std::int16_t dimStyleIndex = 0;
    std::int16_t topViewportIndex = 0;
    std::int16_t ucsIndex = 0;
    std::int16_t paperUcsIndex = 0;
    KoDbHeader* header = nullptr;
    std::int16_t formatVersion = -1;
    std::u16string dimblk;
    std::u16string dimblk1;
    std::u16string dimblk2;
};

/// The state of one header read: the record for the later steps, the active viewport, the field counting.
struct R12HeaderReadState
{
    R12HeaderRecord record;
    ActiveViewportValues viewport;
    std::int32_t fieldCount = 0;
    std::int32_t fieldNumber = 1;
    std::u16string menuFirst;
    std::u16string menuSecond;
};

/// Flags of one read that the record readers set and the section readers test.
struct ReadFlags
{
    /// A record could not be read.
    bool readFailed = false;
    /// Short reads are reported in the message.
    bool messages = true;
    /// The binary reader is reading a drawing: sizes are checked and checksum mismatches reported.
    bool reading = true;
};

struct R12ReadContext
{
    bool recover = false;
    fsmEngine engine{14, 29};
    std::uint64_t handleSeed = 0;
    KoDbDatabase* database = nullptr;
    AFILE* stream = nullptr;
    ZsfFileIntR12* file = nullptr;
    SectionValues sections;
    std::array<old_smdsc, kTableSlots> tables{};
    std::unique_ptr<KoDbViewportTableRecord> viewportRecord;
    bool hasHandles = false;
    KoDbHostApplicationProgressMeter* meter = nullptr;
    ReadFlags flags;
    std::int32_t version = 0;
    std::int32_t codePage = 0;
    /// The bytes of the last entity record that the records reader read: its 8 header bytes, its length
    /// extension when it has one, then its body.
    std::vector<std::uint8_t> recordBuffer;
    /// Whether the last record had a length extension, and its extra flags byte (0 without one).
    bool lengthExtended = false;
    /// The two values of the pair and the space word of the last record, which later releases do not keep.
    std::int16_t pair[2] = {0, 0};
    std::int16_t spaceWord = 0;
    std::uint8_t extraFlags = 0;
    /// The block records that the file's blocks became, with the address of each one's entities (-1 for none).
    std::vector<std::pair<KoDbObjectId, std::int64_t>> blockAddresses;
    /// The viewport entity header records, with the index of the record that each one links to.
    std::vector<std::pair<KoDbObjectId, std::int64_t>> vxLinks;
    /// The size of the file, against which every position and length is checked.
    std::uint32_t fileSize = 0;
    /// Where the jump records that the section or block being read has taken lie; cleared as each begins.
    std::set<std::uint32_t> jumpsTaken;
    /// Whether the entities keep their plot style by layer, as the host answered once for the read.
    std::optional<bool> plotStylesByLayer;

    R12ReadContext();
    ~R12ReadContext();
    R12ReadContext(const R12ReadContext&) = delete;
    R12ReadContext& operator=(const R12ReadContext&) = delete;
};

// The steps of the read, each in its own file.

/// Reads the header block into the database's header and the context, and makes the active viewport record.
Tarn::ErrorStatus readR12Header(R12ReadContext& context, R12HeaderReadState& state);
/// Rebuilds the section values, the table descriptors, the handles flag and the handle seed from the locators at
/// the end of the file, or from the sentinels of the sections; 0 on success, -1 when nothing could be rebuilt.
int recoverR12Header(R12ReadContext& context, bool& hasHandles, std::uint8_t (&handseed)[8]);
/// Reads the ten tables and gives the database the records that later releases expect.
Tarn::ErrorStatus readR12SymbolTables(R12ReadContext& context);
/// Reads one table's records into the database's table of its kind.
Tarn::ErrorStatus readR12Table(R12ReadContext& context, const old_smdsc& table);
/// Turns the header's table indexes and arrowhead names into ids once the tables are read. Always eOk.
Tarn::ErrorStatus resolveR12HeaderReferences(R12HeaderRecord& record);
Tarn::ErrorStatus readR12Blocks(R12ReadContext& context, std::int32_t& fixedCount);
Tarn::ErrorStatus readR12Entities(R12ReadContext& context, std::int32_t& fixedCount);

/// Gives back the room of the record buffer once the entities are read.
void freeEbufBuffer(R12ReadContext& context);
/// The last pass of a read over the layers and linetypes: every linetype that no layer of a reference uses is
/// opened for write and closed; a layer whose linetype is none or erased takes "Continuous". The first failure to open
/// or change a layer is answered, the layers before it changed.
Tarn::ErrorStatus finishR12LayersAndLinetypes(KoDbDatabase& database);
/// Reads one entity record at the stream's position into the record and the context's buffer: 0, or -1 with
/// the message when it cannot be read.
int esnarf(R12ReadContext& context, erstruc& record, std::u16string& message);
/// Reads and decodes the next record of a section, following jump records: 0 with a record of another kind, 1 at
/// the section's end or on failure (the context's read-failure flag tells which). With `sectionEnd`, the end
/// offset of the entities section and its jumps into the extra entities; without, a block's jumps from the blocks
/// section.
int readNextEntity(R12ReadContext& context, erstruc& record, std::u16string& message, bool inEntitiesSection);

/// Reads an old-format text of `bytes` bytes (the last taken as the terminator) in the drawing's code page into at
/// most `capacity` characters; the bytes read, 0 on a short read.
std::uint32_t b_rostring(AFILE* stream, char16_t* out, std::uint32_t capacity, std::int32_t codePage,
                         std::uint32_t bytes);
/// The same, adding the bytes to the running check value.
std::uint32_t b_rcostring(AFILE* stream, char16_t* out, std::uint32_t capacity, std::int32_t codePage,
                          std::uint32_t bytes);
/// The extended form of the newest formats, which these files do not hold: one byte is taken (by the second also
/// into the running check value) and 0 given.
std::uint32_t b_rxstring(AFILE* stream, char16_t* out, std::uint32_t capacity, std::int32_t codePage,
                         std::uint32_t bytes);
std::uint32_t b_rcxstring(AFILE* stream, char16_t* out, std::uint32_t capacity, std::int32_t codePage,
                          std::uint32_t bytes);
/// Reads the header's field run; throws the integer 777 where the file's field count ends.
void readR12HeaderVariables(R12ReadContext& context, R12HeaderReadState& state, bool& shortRead);

/// Reads a viewport's view settings out of its extended data (a viewport of these releases keeps them there);
/// eOk for an entity that is no viewport.
Tarn::ErrorStatus convertR12Viewport(KoDbEntity* entity);
/// Whether the first two characters of a block name are those of the blocks that dimensions draw into.
bool isDimensionBlockName(const char16_t* name);
/// Rewrites the old control codes of a text (two percent signs and 127, 128 or 129) into their letters; false
/// when it held none.
bool rewriteOldControlCodes(std::u16string& text);

} // namespace kodb::release12
