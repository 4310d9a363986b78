#pragma once

#include <kodb/database/filers/filer_types.h>

#include "database/core/database_imp.h"
#include "database/ids/object_reader.h"
#include "formats/zsf/containers/drawing_file.h"
#include "formats/zsf/sections/app_info.h"
#include "formats/zsf/sections/free_space.h"
#include "formats/zsf/sections/object_map.h"
#include "formats/zsf/sections/section_extension_data.h"
#include "formats/zsf/sections/share_info.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace kodb::security {
class KoZsfSecurity;
}
namespace kodb::history {
class DrawingHistory;
}

namespace kodb::zsf {

/// The save counters of a drawing, carried in its auxiliary header from save to save.
struct SaveRecord
{
    std::uint8_t furtherCounterFlag = 0;
    std::uint32_t firstSaveVersion = 0;
    std::uint32_t firstSaveMaintenance = 0;
    std::uint32_t firstSaveSystemVersion = 0;
    std::int32_t saveCount = 0;
    std::uint16_t fullSaves = 0;
    std::uint16_t incrementalSaves = 0;
    std::uint16_t callerFlagSaves = 0;
    std::uint16_t partialOpenSaves = 0;
    std::uint16_t furtherCounter = 0;
    std::uint16_t savesByKind[6] = {};
    std::uint16_t firstSaveProductCode = 0;
    std::uint32_t verticalFlags = 0;
    std::int32_t savesAtKind[6] = {};
    std::uint32_t keptValue = 0;
    std::uint8_t lastFlags = 0;
    std::uint8_t lastKind = 0;
    std::uint8_t flagsBeforeChange = 0;
    std::uint8_t kindBeforeChange = 0;
    std::uint16_t runLength = 0;
    std::uint16_t saveSequence = 0;
    /// The version and maintenance version of the last save.
    std::int32_t lastSaveVersion = 0;
    std::int32_t lastSaveMaintenance = 0;
};

/// What the save stamp of the last read held.
struct StampState
{
    std::uint16_t words[4] = {};
    std::uint16_t sum = 0;
    /// 0 none, 1 the header was read, 2 the stamp was read.
    std::uint16_t state = 0;
};

/// What a database keeps of the preview block of the file it let go: the block's three entries, each a kind, a
/// start and a size, all zero, since the images themselves are not taken from the file then.
struct FramedBlockRecord
{
    struct Entry
    {
        std::uint8_t kind = 0;
        std::uint32_t start = 0;
        std::uint32_t size = 0;
    };
    Entry entries[3];
};

/// Everything a database keeps of the drawing file it came from and of its saves. It loads the objects that are
/// still in the file when they are first opened.
struct DrawingFileState : public kodb::ObjectReader
{
    explicit DrawingFileState(KoDbDatabase& database);
    ~DrawingFileState() override;

    Tarn::ErrorStatus readObject(KoDbStub& stub, std::uint64_t filePosition, KoDbObject*& object) override;
    KoRxClass* classOfObject(const KoDbStub& stub, std::uint64_t filePosition) override;
    bool isLost(const KoDbStub& stub) const override { return lostObjects.count(&stub) != 0; }

    /// Attaches a file the database was read from; the state owns it from then on.
    void attachInput(ZsfFileInt* file);
    /// Lets the input file go (closing it).
    Tarn::ErrorStatus releaseInput();

    KoDbDatabase& database;
    std::unique_ptr<ZsfFileInt> input;
    bool readStarted = false;
    std::u16string fileName;
    std::u16string originalFileName;
    std::vector<ObjectMapBlock> objectMapBlocks;
    std::vector<UnknownStream> unknownStreams;
    /// The texts applications attached to the drawing.
    AppInfoList appInfo;
    /// The typed values behind the summary information, and behind the header's variables.
    SectionExtensionData summaryExtension{u"SummaryInfo"};
    SectionExtensionData headerExtension{u"DbHeader"};
    /// The sharing record the drawing's file carried, written back by every save of version 24 and later.
    std::optional<ShareInfo> shareInfo;
    SaveRecord saveRecord;
    StampState stamp;
    /// Objects whose records could not be read, or carried another handle.
    std::uint32_t loadFailures = 0;
    /// The objects that a read of every object found damaged and left out: their stubs keep only their place in the
    /// input file, which therefore stays, and a save passes them over.
    std::unordered_set<const KoDbStub*> lostObjects;
    /// The record of the preview block, made when the input file was let go and its frame was sound.
    std::unique_ptr<FramedBlockRecord> framedPreview;
    /// The next incremental save must write the whole file.
    bool needsFullSave = true;
    /// When the drawing's first save through a file handle happened: every such save gives its file this
    /// creation time. Zero until then.
    kodb::platform::FileTime creationFileTime;
    /// The file the drawing was last read from or saved in whole, its objects area's size and its update date
    /// then, so that an incremental save can tell whether another program changed it since.
    std::u16string lastFile;
    std::uint64_t lastObjectsSize = 0;
    std::int32_t lastDate[2] = {0, 0};
    /// The drawing's own file when a save over it could not take it up again as the input afterwards: the next save
    /// writes there, opening it as it was opened before.
    struct OwnFile
    {
        std::u16string name;
        kodb::platform::FileAccess access = kodb::platform::FileAccess::read;
        kodb::platform::FileShare share = kodb::platform::FileShare::read;
    };
    OwnFile detachedOwnFile;
    /// The freed blocks of that file and the places of its large records.
    KoDbObjFreeSpaceInfo freeSpace;
    /// A save of this database is under way.
    bool outputInProgress = false;
    /// The input file is being let go (closeInput).
    bool lettingGo = false;
    /// The database was saved by this library, so that its first stamp word carries the data's sum.
    bool savedByThisLibrary = true;
    /// The history of the drawing's saves and of the changes of its objects.
    std::unique_ptr<kodb::history::DrawingHistory> history;
    /// How the drawing's saves protect it: set by the caller or by the read of a protected file.
    std::unique_ptr<kodb::security::KoZsfSecurity> security;
    /// Whether a save by name gives the drawing a new version identifier.
    bool updateVersionGuidInSave = true;
    /// The file a save is writing, while it writes.
    ZsfFileInt* output = nullptr;
    /// Where the last save wrote the data of the record of the drawing properties that formats before version 24
    /// keep as an xrecord, as a position in the file; -1 when it wrote none. While that record is being written,
    /// the offset of its data within the record, as the record reported it.
    std::int64_t drawingPropertiesPosition = -1;
    std::int64_t drawingPropertiesOffset = -1;
    /// Where the last save wrote the record of the drawing's macro project, as a position in the file, and where
    /// in that record the project's data begin, as a bit position of the record; -1 when it wrote none. While a
    /// record is being written, the offset that it reported, else -1.
    std::int64_t macroProjectPosition = -1;
    std::int64_t macroProjectOffset = -1;
    std::int64_t pendingMacroProjectOffset = -1;
    /// References to other databases written as null during the current save.
    std::uint32_t droppedExternalReferences = 0;
    /// The stubs of the handle table as the save's decomposition walked them, and the table's count of
    /// additions then; the save uses them for its own walk while the count stands.
    std::vector<KoDbStub*> handleWalk;
    std::uint64_t handleWalkAdditions = 0;
};

/// A save has put a record at a position of the file: when the record said that it holds the macro project, the
/// state keeps where.
void settleMacroProjectPlace(DrawingFileState& state, std::uint64_t recordPosition);
/// Before a save writes its sections: no record of the macro project is known yet.
void forgetMacroProjectPlace(DrawingFileState& state);

/// Names in the database's header the font table that records the fonts loaded for the drawing: the first font
/// table, in handle order, that is in memory or in `file` and opens, or else a new one. eOutOfMemory, or the
/// status of adding the new table.
Tarn::ErrorStatus takeFontTable(KoDbDatabase& database, ZsfFileInt& file);

/// The state of a database, made on first use.
DrawingFileState& fileStateOf(KoDbDatabase& database);
/// The state when the database has one; null otherwise.
DrawingFileState* existingFileStateOf(const KoDbDatabase& database);

} // namespace kodb::zsf
