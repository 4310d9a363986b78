// Damaged drawing files of each version recovered: whatever can be read comes back, the losses are reported, and
// the recovered drawing audits clean after one fixing audit.

#include <kodb/blocks/records/block_markers.h>
#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/database_functions.h>
#include <kodb/database/core/summary_info.h>
#include <kodb/database/header/header.h>
#include <kodb/database/ids/handle_table.h>
#include <kodb/database/ids/object_iterator.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/multilines/mline_style.h>
#include <kodb/entities/polylines/polyline2d.h>
#include <kodb/entities/polylines/vertex.h>
#include <kodb/formats/zsf/file_handle.h>
#include <kodb/formats/zsf/read.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/groups/group.h>
#include <kodb/objects/layouts/layout.h>
#include <kodb/operations/audit/audit_info.h>
#include <kodb/storage/container/paged_container.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/linetypes/linetype_record.h>
#include <kodb/symbols/linetypes/linetype_table.h>

#include "blocks/records/block_table/block_table_record_imp.h"
#include "blocks/records/entity_lists/space.h"
#include "database/core/database_imp.h"
#include "database/objects/object_imp.h"
#include "formats/recovery/recovery_state.h"
#include "formats/zsf/containers/drawing_file.h"
#include "formats/zsf/sections/object_map.h"
#include "foundation/basics/little_endian.h"
#include "objects/dictionaries/dictionary_imp.h"
#include "support/drawing_helpers.h"
#include "support/old_polylines.h"
#include "support/record_places.h"
#include "support/report_host.h"
#include "support/temp_folder.h"
#include "symbols/tables/symbol_table_imp.h"

#include <kodb/platform/files/path.h>
#include <kodb/platform/system/machine.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using kodb::zsf::Section;

constexpr int kLines = 40;

using kodb::test::ReportHost;

using Folder = kodb::test::TempFolder;
using kodb::test::bytesOf;
using kodb::test::recordPosition;
using kodb::test::writeBytes;

void destroy(std::vector<std::uint8_t>& bytes, std::uint64_t from, std::uint64_t count)
{
    for (std::uint64_t at = from; at < from + count && at < bytes.size(); ++at)
        bytes[at] = static_cast<std::uint8_t>(0xA5 ^ at);
}

bool isPaged(int version)
{
    return version > 23;
}

// Where a section's bytes lie in the file: the locator table of the stream layout, or the first page of the
// section's stream in the paged container.
std::uint64_t sectionOffset(const std::u16string& name, int version, Section section, std::uint64_t& size)
{
    Tarn::ErrorStatus status = Tarn::eOk;
    std::unique_ptr<kodb::zsf::ZsfFileInt> file(kodb::zsf::ZsfFileInt::open(name.c_str(), true, status));
    EXPECT_TRUE(file);
    if (!file)
        return 0;
    if (!isPaged(version)) {
        const std::vector<std::uint8_t> bytes = bytesOf(std::filesystem::path(std::string(name.begin(), name.end())));
        const int locator = section == Section::header ? 0 : 2;
        const std::size_t at = 25 + 9 * static_cast<std::size_t>(locator);
        std::uint32_t position = 0;
        std::memcpy(&position, bytes.data() + at + 1, 4);
        std::uint32_t length = 0;
        std::memcpy(&length, bytes.data() + at + 5, 4);
        size = length;
        return position;
    }
    ZsfContainerStream* stream = nullptr;
    EXPECT_TRUE(kodb::platform::succeeded(
        file->pagedContainer()->findStream(kodb::zsf::describeSection(section)->name, 0, &stream)));
    std::uint64_t position = 0;
    EXPECT_TRUE(kodb::platform::succeeded(stream->pageFileOffset(&position)));
    size = 64;
    return position;
}

struct Saved
{
    explicit Saved(int version) : version(version)
    {
        KoDbDatabase database(true, true);
        KoDbObjectPointer<KoDbBlockTableRecord> space(database.currentSpaceId(), KoDb::kForWrite);
        for (int i = 0; i < kLines; ++i) {
            auto* line = new KoDbLine(KoGePoint3d(i, 0, 0), KoGePoint3d(i, 10, 0));
            line->setDatabaseDefaults(&database);
            EXPECT_EQ(space->appendKoDbEntity(line), Tarn::eOk);
            EXPECT_EQ(line->close(), Tarn::eOk);
        }
        EXPECT_EQ(space.close(), Tarn::eOk);
        name = folder.file("sound.zsf");
        EXPECT_EQ(database.saveAs(name.c_str(), true, static_cast<KoDb::KoDbZsfVersion>(version)), Tarn::eOk);
        bytes = bytesOf(folder.path("sound.zsf"));
    }

    // Recovers changed bytes; the database, or null.
    std::unique_ptr<KoDbDatabase> recover(const std::vector<std::uint8_t>& changed, KoDbAuditInfo& info)
    {
        writeBytes(folder.path("damaged.zsf"), changed);
        Tarn::ErrorStatus status = Tarn::eOk;
        KoZsfFileHandle* file =
            KoZsfFileHandle::open(folder.file("damaged.zsf").c_str(), KoZsfFileHandle::kOpenRejected, &status);
        if (!file)
            return nullptr;
        KoDbDatabase* database = nullptr;
        if (kodbReadDrawing(&database, file, &info, false, false, true, false, nullptr) != 0) {
            delete file;
            return nullptr;
        }
        return std::unique_ptr<KoDbDatabase>(database);
    }

    int version;
    Folder folder;
    std::u16string name;
    std::vector<std::uint8_t> bytes;
};

int linesIn(KoDbDatabase& database)
{
    KoDbObjectPointer<KoDbBlockTableRecord> space(database.currentSpaceId(), KoDb::kForRead);
    if (space.status() != Tarn::eOk)
        return -1;
    KoDbBlockTableRecordIterator* raw = nullptr;
    if (space->newIterator(raw) != Tarn::eOk)
        return -1;
    std::unique_ptr<KoDbBlockTableRecordIterator> iterator(raw);
    int count = 0;
    for (; !iterator->done(); iterator->step()) {
        KoDbEntity* entity = nullptr;
        if (iterator->getEntity(entity, KoDb::kForRead) != Tarn::eOk)
            continue;
        count += KoDbLine::cast(entity) ? 1 : 0;
        (void)entity->close();
    }
    return count;
}

void expectAuditsCleanAfterOneFix(KoDbDatabase& database)
{
    KoDbAuditInfo fixing;
    (void)kodbAuditDatabase(&database, &fixing, true);
    EXPECT_EQ(fixing.numFixes(), fixing.numErrors());
    KoDbAuditInfo again;
    EXPECT_EQ(kodbAuditDatabase(&database, &again, true), Tarn::eOk);
    EXPECT_EQ(again.numErrors(), 0);
}

// Recovers the bytes of a drawing file, written into the folder as "damaged.zsf"; the database, or null.
std::unique_ptr<KoDbDatabase> recoverBytes(kodb::test::TempFolder& folder, const std::vector<std::uint8_t>& bytes,
                                           KoDbAuditInfo& info)
{
    writeBytes(folder.path("damaged.zsf"), bytes);
    Tarn::ErrorStatus status = Tarn::eOk;
    KoZsfFileHandle* file =
        KoZsfFileHandle::open(folder.file("damaged.zsf").c_str(), KoZsfFileHandle::kOpenRejected, &status);
    if (!file)
        return nullptr;
    KoDbDatabase* read = nullptr;
    if (kodbReadDrawing(&read, file, &info, false, false, true, false, nullptr) != 0) {
        delete file;
        return nullptr;
    }
    return std::unique_ptr<KoDbDatabase>(read);
}

// Recovers a file whose record of one handle is destroyed; the database, or null.
std::unique_ptr<KoDbDatabase> recoverWithout(kodb::test::TempFolder& folder, const char* fileName, KoDbHandle handle,
                                             KoDbAuditInfo& info)
{
    std::vector<std::uint8_t> damaged = bytesOf(folder.path(fileName));
    if (!kodb::test::destroyRecord(damaged, folder.file(fileName), handle))
        return nullptr;
    return recoverBytes(folder, damaged, info);
}

class Recovery : public ::testing::TestWithParam<int>
{
protected:
    ReportHost host;
};

TEST_P(Recovery, ASoundFileComesBackWhole)
{
    Saved saved(GetParam());
    KoDbAuditInfo info;
    std::unique_ptr<KoDbDatabase> database = saved.recover(saved.bytes, info);
    ASSERT_TRUE(database);
    EXPECT_EQ(linesIn(*database), kLines);
    EXPECT_EQ(info.numErrors(), 0);
    expectAuditsCleanAfterOneFix(*database);
}

// The template description and, in the paged layout, the summary information come back with the drawing, which
// gets a font table: the one the file holds, which is no orphan then.
TEST_P(Recovery, TheDocumentPropertiesComeBack)
{
    Folder folder;
    const std::u16string name = folder.file("described.zsf");
    KoDbHandle fontTable;
    {
        KoDbDatabase database(true, true);
        fontTable = kodbiFontTableId(&database).handle();
        KoDbImpDatabase::of(&database)->documentProperties().setComments(u"Site plans");
        KoDbDatabaseSummaryInfo* summary = nullptr;
        ASSERT_EQ(kodbGetSummaryInfo(&database, summary), Tarn::eOk);
        ASSERT_EQ(summary->setTitle(u"North wing"), Tarn::eOk);
        ASSERT_EQ(kodbPutSummaryInfo(summary, &database), Tarn::eOk);
        delete summary;
        ASSERT_EQ(database.saveAs(name.c_str(), true, static_cast<KoDb::KoDbZsfVersion>(GetParam())), Tarn::eOk);
    }
    Tarn::ErrorStatus status = Tarn::eOk;
    KoZsfFileHandle* file = KoZsfFileHandle::open(name.c_str(), KoZsfFileHandle::kOpenRejected, &status);
    ASSERT_NE(file, nullptr);
    KoDbDatabase* read = nullptr;
    KoDbAuditInfo info;
    ASSERT_EQ(kodbReadDrawing(&read, file, &info, false, false, true, false, nullptr), 0);
    std::unique_ptr<KoDbDatabase> database(read);
    EXPECT_EQ(kodbiFontTableId(database.get()).handle(), fontTable) << "the drawing keeps the file's font table";
    const char16_t* description = nullptr;
    ASSERT_EQ(KoDbImpDatabase::of(database.get())->documentProperties().comments(description), Tarn::eOk);
    EXPECT_EQ(std::u16string(description ? description : u""), u"Site plans");
    KoDbDatabaseSummaryInfo* summary = nullptr;
    ASSERT_EQ(kodbGetSummaryInfo(database.get(), summary), Tarn::eOk);
    char16_t* title = nullptr;
    ASSERT_EQ(summary->getTitle(title), Tarn::eOk);
    EXPECT_EQ(std::u16string(title ? title : u""), u"North wing");
    void* buffer = title;
    koutDelBuffer(buffer);
    delete summary;
}

TEST(RecoveryOfUnfinishedSave, AFileMarkedAsUnfinishedIsRecovered)
{
    ReportHost host;
    Saved saved(27);
    std::vector<std::uint8_t> marked = saved.bytes;
    marked[0x15] = 0xCC;
    writeBytes(saved.folder.path("marked.zsf"), marked);
    KoDbDatabase normal(false, true);
    EXPECT_EQ(normal.readZsfFile(saved.folder.file("marked.zsf").c_str()), Tarn::eZsfNeedsRecovery);
    KoDbAuditInfo info;
    std::unique_ptr<KoDbDatabase> database = saved.recover(marked, info);
    ASSERT_TRUE(database);
    EXPECT_EQ(linesIn(*database), kLines);
}

TEST(RecoveryOfDamagedHeader, AMaintenanceByteThatDisagreesWithItsCopyIsRefusedAndRecoveredFromTheCopy)
{
    ReportHost host;
    Saved saved(27);
    std::vector<std::uint8_t> damaged = saved.bytes;
    ASSERT_EQ(damaged[11], damaged[23]);
    damaged[11] = static_cast<std::uint8_t>(damaged[11] - 20);
    writeBytes(saved.folder.path("maintenance.zsf"), damaged);
    KoDbDatabase normal(false, true);
    EXPECT_EQ(normal.readZsfFile(saved.folder.file("maintenance.zsf").c_str()), Tarn::eBadZsfHeader);
    KoDbAuditInfo info;
    std::unique_ptr<KoDbDatabase> database = saved.recover(damaged, info);
    ASSERT_TRUE(database);
    EXPECT_EQ(linesIn(*database), kLines);
    Tarn::ErrorStatus status = Tarn::eOk;
    std::unique_ptr<kodb::zsf::ZsfFileInt> file(
        kodb::zsf::ZsfFileInt::open(saved.folder.file("damaged.zsf").c_str(), true, status));
    EXPECT_FALSE(file);
}

// A header whose table id names a table of another class, and current records that name no live record: the
// recovery takes the table of the right class and the standard records.
TEST_P(Recovery, HeaderIdsThatNameTheWrongObjectsAreSettled)
{
    Folder folder;
    const std::u16string name = folder.file("wrong.zsf");
    {
        KoDbDatabase database(true, true);
        KoDbObjectPointer<KoDbLinetypeTable> linetypes(database.linetypeTableId(), KoDb::kForWrite);
        auto* dashed = new KoDbLinetypeTableRecord;
        ASSERT_EQ(dashed->setName(u"Dashed"), Tarn::eOk);
        KoDbObjectId dashedId;
        ASSERT_EQ(linetypes->add(dashedId, dashed), Tarn::eOk);
        ASSERT_EQ(dashed->close(), Tarn::eOk);
        ASSERT_EQ(linetypes.close(), Tarn::eOk);
        {
            KoDbObjectPointer<KoDbLinetypeTableRecord> erased(dashedId, KoDb::kForWrite);
            ASSERT_EQ(erased->erase(true), Tarn::eOk);
        }
        // The current linetype cannot be erased: the damage is made by storing the erased one as current.
        kodb::headerOf(&database).storeValue(kodb::HeaderKey::kCeltype, kodb::HeaderValue::ofId(dashedId));
        kodb::headerOf(&database).setFiledObject(KoDbHeader::FiledObject::kLayerTable, database.linetypeTableId());
        kodb::headerOf(&database).setFiledObject(KoDbHeader::FiledObject::kNamedObjectsDictionary,
                                                 database.layerTableId());
        ASSERT_EQ(database.saveAs(name.c_str(), true, static_cast<KoDb::KoDbZsfVersion>(GetParam())), Tarn::eOk);
    }
    Tarn::ErrorStatus status = Tarn::eOk;
    KoZsfFileHandle* file = KoZsfFileHandle::open(name.c_str(), KoZsfFileHandle::kOpenRejected, &status);
    ASSERT_NE(file, nullptr);
    KoDbDatabase* read = nullptr;
    KoDbAuditInfo info;
    ASSERT_EQ(kodbReadDrawing(&read, file, &info, false, false, true, false, nullptr), 0);
    std::unique_ptr<KoDbDatabase> database(read);
    EXPECT_NE(host.output().find(u"\nUsing orphaned KoDbLayerTable\n"), std::u16string::npos)
        << std::string(host.output().begin(), host.output().end());
    KoDbObjectPointer<KoDbLayerTable> layers(database->layerTableId(), KoDb::kForRead);
    EXPECT_EQ(layers.status(), Tarn::eOk);
    EXPECT_NE(database->layerTableId(), database->linetypeTableId());
    EXPECT_EQ(database->celtype(), database->byLayerLinetype());
    EXPECT_NE(host.output().find(u"\nRecover: error "), std::u16string::npos);
    KoDbObjectPointer<KoDbDictionary> named(database->namedObjectsDictionaryId(), KoDb::kForRead);
    EXPECT_EQ(named.status(), Tarn::eOk);
    EXPECT_FALSE(database->celtype().isNull());
    EXPECT_GE(info.numErrors(), 2);
}

// A standard dictionary that neither the header nor the named objects hold any more is made anew with its
// default contents, and asks its entries to be of its class.
TEST_P(Recovery, AStandardDictionaryThatIsLostEverywhereIsMadeWithItsDefaults)
{
    Folder folder;
    const std::u16string name = folder.file("lost.zsf");
    {
        KoDbDatabase database(true, true);
        {
            KoDbObjectPointer<KoDbDictionary> named(database.namedObjectsDictionaryId(), KoDb::kForWrite);
            ASSERT_EQ(named->remove(u"TARN_MLINESTYLE"), Tarn::eOk);
        }
        kodb::headerOf(&database).setFiledObject(KoDbHeader::FiledObject::kMlineStyleDictionary,
                                                 database.layerTableId());
        ASSERT_EQ(database.saveAs(name.c_str(), true, static_cast<KoDb::KoDbZsfVersion>(GetParam())), Tarn::eOk);
    }
    Tarn::ErrorStatus status = Tarn::eOk;
    KoZsfFileHandle* file = KoZsfFileHandle::open(name.c_str(), KoZsfFileHandle::kOpenRejected, &status);
    ASSERT_NE(file, nullptr);
    KoDbDatabase* read = nullptr;
    KoDbAuditInfo info;
    ASSERT_EQ(kodbReadDrawing(&read, file, &info, false, false, true, false, nullptr), 0);
    std::unique_ptr<KoDbDatabase> database(read);
    EXPECT_NE(host.output().find(u"\nMade a new TARN_MLINESTYLE dictionary."), std::u16string::npos)
        << std::string(host.output().begin(), host.output().end());
    KoDbObjectPointer<KoDbDictionary> named(database->namedObjectsDictionaryId(), KoDb::kForRead);
    KoDbObjectId styles;
    ASSERT_EQ(named->getAt(u"TARN_MLINESTYLE", styles), Tarn::eOk);
    EXPECT_EQ(kodb::headerOf(database.get()).filedObject(KoDbHeader::FiledObject::kMlineStyleDictionary), styles);
    KoDbObjectPointer<KoDbDictionary> dictionary(styles, KoDb::kForRead);
    ASSERT_EQ(dictionary.status(), Tarn::eOk);
    EXPECT_TRUE(dictionary->has(u"Standard"));
    EXPECT_EQ(static_cast<const KoDbImpDictionary*>(dictionary->imp())->requiredEntryClass, KoDbMlineStyle::desc());
}

// A header that names another standard dictionary (the layouts) as the group dictionary: the named objects keep
// their group dictionary with its groups under its key, the header takes it, and the layouts stay where they were.
TEST_P(Recovery, AHeaderThatNamesAnotherStandardDictionaryTakesTheNamedObjectsOwn)
{
    Folder folder;
    const std::u16string name = folder.file("groups.zsf");
    KoDbHandle groupsHandle;
    KoDbHandle layoutsHandle;
    {
        KoDbDatabase database(true, true);
        {
            KoDbObjectPointer<KoDbDictionary> groups(database.groupDictionaryId(), KoDb::kForWrite);
            auto* group = new KoDbGroup(u"kept", true);
            KoDbObjectId id;
            ASSERT_EQ(groups->setAt(u"KEPT", group, id), Tarn::eOk);
            ASSERT_EQ(group->close(), Tarn::eOk);
        }
        groupsHandle = database.groupDictionaryId().handle();
        layoutsHandle = database.layoutDictionaryId().handle();
        kodb::headerOf(&database).setFiledObject(KoDbHeader::FiledObject::kGroupDictionary,
                                                 database.layoutDictionaryId());
        ASSERT_EQ(database.saveAs(name.c_str(), true, static_cast<KoDb::KoDbZsfVersion>(GetParam())), Tarn::eOk);
    }
    Tarn::ErrorStatus status = Tarn::eOk;
    KoZsfFileHandle* file = KoZsfFileHandle::open(name.c_str(), KoZsfFileHandle::kOpenRejected, &status);
    ASSERT_NE(file, nullptr);
    KoDbDatabase* read = nullptr;
    KoDbAuditInfo info;
    ASSERT_EQ(kodbReadDrawing(&read, file, &info, false, false, true, false, nullptr), 0);
    std::unique_ptr<KoDbDatabase> database(read);
    EXPECT_NE(host.output().find(u"\nSetting hdr TARN_GROUP dict id."), std::u16string::npos)
        << kodb::test::narrow(host.output());
    EXPECT_EQ(database->groupDictionaryId().handle(), groupsHandle);
    EXPECT_EQ(database->layoutDictionaryId().handle(), layoutsHandle);
    KoDbObjectPointer<KoDbDictionary> named(database->namedObjectsDictionaryId(), KoDb::kForRead);
    ASSERT_EQ(named.status(), Tarn::eOk);
    KoDbObjectId listed;
    ASSERT_EQ(named->getAt(u"TARN_GROUP", listed), Tarn::eOk);
    EXPECT_EQ(listed.handle(), groupsHandle);
    KoDbObjectPointer<KoDbDictionary> groups(listed, KoDb::kForRead);
    ASSERT_EQ(groups.status(), Tarn::eOk);
    EXPECT_TRUE(groups->has(u"KEPT"));
}

// Where standard dictionaries could not be recovered, the standard dictionaries and tables are given again over
// what the recovery kept: a group dictionary that the header lost to the named objects themselves comes back from
// the named objects with its groups, a multiline style dictionary lost everywhere is made with its defaults, the
// tables keep their records, and the drawing audits clean after one fix.
TEST_P(Recovery, DictionariesThatCouldNotBeRecoveredAreGivenAgainOverWhatWasKept)
{
    Folder folder;
    const std::u16string name = folder.file("kept.zsf");
    KoDbHandle groupsHandle;
    {
        KoDbDatabase database(true, true);
        {
            KoDbObjectPointer<KoDbDictionary> groups(database.groupDictionaryId(), KoDb::kForWrite);
            auto* group = new KoDbGroup(u"kept", true);
            KoDbObjectId id;
            ASSERT_EQ(groups->setAt(u"KEPT", group, id), Tarn::eOk);
            ASSERT_EQ(group->close(), Tarn::eOk);
            KoDbObjectPointer<KoDbLayerTable> layers(database.layerTableId(), KoDb::kForWrite);
            (void)kodb::test::addNamedRecord<KoDbLayerTableRecord>(*layers, u"Walls");
        }
        groupsHandle = database.groupDictionaryId().handle();
        ASSERT_EQ(database.saveAs(name.c_str(), true, static_cast<KoDb::KoDbZsfVersion>(GetParam())), Tarn::eOk);
    }
    KoDbDatabase database(false, true);
    ASSERT_EQ(database.readZsfFile(name.c_str(), KoDbDatabase::kOpenReadShareAll), Tarn::eOk);
    ASSERT_EQ(database.closeInput(true), Tarn::eOk);
    KoDbHeader& header = kodb::headerOf(&database);
    header.setFiledObject(KoDbHeader::FiledObject::kGroupDictionary, database.namedObjectsDictionaryId());
    {
        KoDbObjectPointer<KoDbDictionary> named(database.namedObjectsDictionaryId(), KoDb::kForWrite);
        ASSERT_EQ(named->remove(u"TARN_MLINESTYLE"), Tarn::eOk);
    }
    header.setFiledObject(KoDbHeader::FiledObject::kMlineStyleDictionary, KoDbObjectId::kNull);

    Tarn::ErrorStatus status = Tarn::eOk;
    std::unique_ptr<kodb::zsf::ZsfFileInt> file(kodb::zsf::ZsfFileInt::open(name.c_str(), true, status));
    ASSERT_TRUE(file);
    KoDbAuditInfo info;
    // The two dictionaries that the recovery could not place count as errors found before they are given again.
    info.errorsFound(2);
    kodb::recovery::RecoveryState state(database, *file, info);
    kodb::recovery::giveDefaultTablesAgain(state, {u"TARN_GROUP", u"TARN_MLINESTYLE"});

    const std::string output(host.output().begin(), host.output().end());
    const std::size_t lost = output.find("\nA standard dictionary of the drawing cannot be recovered.\n");
    const std::size_t again = output.find("\nThe standard dictionaries and tables of the drawing were given again.\n");
    ASSERT_NE(lost, std::string::npos) << output;
    ASSERT_NE(again, std::string::npos) << output;
    EXPECT_LT(lost, again);
    EXPECT_EQ(info.numFixes(), info.numErrors());
    EXPECT_EQ(header.filedObject(KoDbHeader::FiledObject::kGroupDictionary).handle(), groupsHandle);
    {
        KoDbObjectPointer<KoDbDictionary> groups(database.groupDictionaryId(), KoDb::kForRead);
        ASSERT_EQ(groups.status(), Tarn::eOk);
        EXPECT_TRUE(groups->has(u"KEPT"));
        const KoDbObjectId styles = header.filedObject(KoDbHeader::FiledObject::kMlineStyleDictionary);
        KoDbObjectPointer<KoDbDictionary> named(database.namedObjectsDictionaryId(), KoDb::kForRead);
        KoDbObjectId listed;
        ASSERT_EQ(named->getAt(u"TARN_MLINESTYLE", listed), Tarn::eOk);
        EXPECT_EQ(listed, styles);
        KoDbObjectPointer<KoDbDictionary> made(styles, KoDb::kForRead);
        ASSERT_EQ(made.status(), Tarn::eOk);
        EXPECT_TRUE(made->has(u"Standard"));
        KoDbObjectPointer<KoDbLayerTable> layers(database.layerTableId(), KoDb::kForRead);
        ASSERT_EQ(layers.status(), Tarn::eOk);
        EXPECT_TRUE(layers->has(u"Walls"));
        EXPECT_TRUE(layers->has(u"0"));
    }
    file.reset();
    expectAuditsCleanAfterOneFix(database);
}

// A block reference whose block record is lost with its bytes goes too: the drawing saves as an exchange file and
// a fixing audit finds nothing more.
TEST(RecoveryOfReferences, AReferenceToALostBlockIsErased)
{
    ReportHost host;
    Folder folder;
    const std::u16string name = folder.file("blocks.zsf");
    KoDbHandle blockHandle;
    {
        KoDbDatabase database(true, true);
        const KoDbObjectId block = kodb::test::addBlock(database, u"Chair");
        (void)kodb::test::appendToBlock(block, new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 1, 0)));
        (void)kodb::test::appendToBlock(database.currentSpaceId(), new KoDbBlockReference(KoGePoint3d(5, 5, 0), block));
        (void)kodb::test::appendToBlock(database.currentSpaceId(),
                                        new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(2, 0, 0)));
        blockHandle = block.handle();
        ASSERT_EQ(database.saveAs(name.c_str(), true, static_cast<KoDb::KoDbZsfVersion>(23)), Tarn::eOk);
    }
    KoDbAuditInfo info;
    std::unique_ptr<KoDbDatabase> database = recoverWithout(folder, "blocks.zsf", blockHandle, info);
    ASSERT_TRUE(database);
    EXPECT_NE(host.output().find(u"shows a block that was lost"), std::u16string::npos)
        << std::string(host.output().begin(), host.output().end());
    int references = 0;
    {
        KoDbObjectPointer<KoDbBlockTableRecord> space(database->currentSpaceId(), KoDb::kForRead);
        KoDbBlockTableRecordIterator* raw = nullptr;
        ASSERT_EQ(space->newIterator(raw), Tarn::eOk);
        std::unique_ptr<KoDbBlockTableRecordIterator> walk(raw);
        for (; !walk->done(); walk->step()) {
            KoDbEntity* entity = nullptr;
            if (walk->getEntity(entity, KoDb::kForRead) != Tarn::eOk)
                continue;
            references += KoDbBlockReference::cast(entity) ? 1 : 0;
            (void)entity->close();
        }
    }
    EXPECT_EQ(references, 0);
    EXPECT_EQ(linesIn(*database), 1);
    EXPECT_EQ(database->ztxOut(folder.file("recovered.ztx").c_str()), Tarn::eOk);
    expectAuditsCleanAfterOneFix(*database);
}

// A table whose own record is lost is made anew, and the records met among the objects go back into it.
TEST(RecoveryOfTables, TheRecordsOfALostTableGoBackIntoItsNewOne)
{
    ReportHost host;
    Folder folder;
    const std::u16string name = folder.file("layers.zsf");
    KoDbHandle tableHandle;
    {
        KoDbDatabase database(true, true);
        KoDbObjectPointer<KoDbLayerTable> layers(database.layerTableId(), KoDb::kForWrite);
        auto* walls = new KoDbLayerTableRecord;
        ASSERT_EQ(walls->setName(u"Walls"), Tarn::eOk);
        ASSERT_EQ(layers->add(walls), Tarn::eOk);
        ASSERT_EQ(walls->close(), Tarn::eOk);
        ASSERT_EQ(layers.close(), Tarn::eOk);
        tableHandle = database.layerTableId().handle();
        ASSERT_EQ(database.saveAs(name.c_str(), true, static_cast<KoDb::KoDbZsfVersion>(23)), Tarn::eOk);
    }
    KoDbAuditInfo info;
    std::unique_ptr<KoDbDatabase> database = recoverWithout(folder, "layers.zsf", tableHandle, info);
    ASSERT_TRUE(database);
    const std::string output(host.output().begin(), host.output().end());
    EXPECT_NE(output.find("\nMissing KoDbLayerTable\n"), std::string::npos) << output;
    KoDbObjectPointer<KoDbLayerTable> layers(database->layerTableId(), KoDb::kForRead);
    ASSERT_EQ(layers.status(), Tarn::eOk);
    EXPECT_TRUE(layers->has(u"Walls"));
    EXPECT_TRUE(layers->has(u"0"));
    EXPECT_EQ(layers.close(), Tarn::eOk);
    expectAuditsCleanAfterOneFix(*database);
}

// A standard linetype whose record is lost is made again in its place.
TEST(RecoveryOfTables, ALostByLayerLinetypeIsMadeAgain)
{
    ReportHost host;
    Folder folder;
    KoDbHandle byLayer;
    {
        KoDbDatabase database(true, true);
        byLayer = database.byLayerLinetype().handle();
        ASSERT_EQ(database.saveAs(folder.file("standard.zsf").c_str(), true, static_cast<KoDb::KoDbZsfVersion>(23)),
                  Tarn::eOk);
    }
    KoDbAuditInfo info;
    std::unique_ptr<KoDbDatabase> database = recoverWithout(folder, "standard.zsf", byLayer, info);
    ASSERT_TRUE(database);
    KoDbObjectPointer<KoDbLinetypeTableRecord> made(database->byLayerLinetype(), KoDb::kForRead);
    ASSERT_EQ(made.status(), Tarn::eOk);
    const char16_t* name = nullptr;
    EXPECT_EQ(made->getName(name), Tarn::eOk);
    EXPECT_EQ(std::u16string(name), u"ByLayer");
    EXPECT_EQ(made.close(), Tarn::eOk);
    EXPECT_NE(host.output().find(u"ByLayer: made a new one"), std::u16string::npos);
    expectAuditsCleanAfterOneFix(*database);
}

// A space whose layout cannot be opened loses its layout id; the layouts set up after the read give it a new one.
TEST(RecoveryOfTables, ASpaceWhoseLayoutIsLostLosesItsLayoutId)
{
    ReportHost host;
    Folder folder;
    KoDbHandle layout;
    {
        KoDbDatabase database(true, true);
        KoDbObjectPointer<KoDbBlockTableRecord> model(database.currentSpaceId(), KoDb::kForRead);
        layout = model->getLayoutId().handle();
        ASSERT_EQ(model.close(), Tarn::eOk);
        ASSERT_EQ(database.saveAs(folder.file("spaces.zsf").c_str(), true, static_cast<KoDb::KoDbZsfVersion>(23)),
                  Tarn::eOk);
    }
    KoDbAuditInfo info;
    std::unique_ptr<KoDbDatabase> database = recoverWithout(folder, "spaces.zsf", layout, info);
    ASSERT_TRUE(database);
    EXPECT_NE(host.output().find(u" error opening *Model_Space's layout.\nSetting layout id to null.\n"),
              std::u16string::npos)
        << std::string(host.output().begin(), host.output().end());
    KoDbObjectPointer<KoDbBlockTableRecord> model(database->currentSpaceId(), KoDb::kForRead);
    ASSERT_EQ(model.status(), Tarn::eOk);
    EXPECT_NE(model->getLayoutId().handle(), layout);
    KoDbObjectPointer<KoDbLayout> made(model->getLayoutId(), KoDb::kForRead);
    EXPECT_EQ(made.status(), Tarn::eOk);
}

// The audit finds a reference whose block is gone and, fixing, erases it.
TEST(RecoveryOfReferences, TheAuditFindsAReferenceWhoseBlockIsGone)
{
    ReportHost host;
    KoDbDatabase database(true, true);
    const KoDbObjectId block = kodb::test::addBlock(database, u"Gone");
    const KoDbObjectId reference =
        kodb::test::appendToBlock(database.currentSpaceId(), new KoDbBlockReference(KoGePoint3d(1, 1, 0), block));
    block.stub()->setErased(true);
    KoDbAuditInfo looking;
    EXPECT_EQ(kodbAuditDatabase(&database, &looking, false), Tarn::eLeftErrorsUnfixed);
    EXPECT_TRUE(host.reported(u"BTR Id"));
    KoDbAuditInfo fixing;
    (void)kodbAuditDatabase(&database, &fixing, true);
    EXPECT_TRUE(reference.isErased());
}

TEST_P(Recovery, ALostObjectMapIsRebuiltFromTheObjects)
{
    Saved saved(GetParam());
    std::uint64_t size = 0;
    const std::uint64_t at = sectionOffset(saved.name, saved.version, Section::handles, size);
    std::vector<std::uint8_t> damaged = saved.bytes;
    destroy(damaged, at, size);
    KoDbDatabase normal(false, true);
    writeBytes(saved.folder.path("normal.zsf"), damaged);
    EXPECT_NE(normal.readZsfFile(saved.folder.file("normal.zsf").c_str()), Tarn::eOk);

    KoDbAuditInfo info;
    std::unique_ptr<KoDbDatabase> database = saved.recover(damaged, info);
    ASSERT_TRUE(database);
    EXPECT_EQ(linesIn(*database), kLines);
    EXPECT_GE(info.numErrors(), 1);
    expectAuditsCleanAfterOneFix(*database);
}

TEST_P(Recovery, ALostHeaderIsRebuiltFromTheObjects)
{
    Saved saved(GetParam());
    std::uint64_t size = 0;
    const std::uint64_t at = sectionOffset(saved.name, saved.version, Section::header, size);
    std::vector<std::uint8_t> damaged = saved.bytes;
    destroy(damaged, at, size);
    KoDbAuditInfo info;
    std::unique_ptr<KoDbDatabase> database = saved.recover(damaged, info);
    ASSERT_TRUE(database);
    EXPECT_EQ(linesIn(*database), kLines);
    EXPECT_GE(info.numErrors(), 1);
    EXPECT_NE(host.output().find(u"\nRecover: error "), std::u16string::npos);
    EXPECT_NE(host.output().find(u" reading Header."), std::u16string::npos);
    expectAuditsCleanAfterOneFix(*database);
}

TEST_P(Recovery, AHeaderWhoseLocatorIsLostIsFoundByItsSentinel)
{
    Saved saved(GetParam());
    if (isPaged(saved.version))
        GTEST_SKIP() << "the paged layout finds its sections by name, not by sentinels";
    std::vector<std::uint8_t> damaged = saved.bytes;
    const std::uint32_t nowhere = 0xFFFFFF00u;
    std::memcpy(damaged.data() + 25 + 1, &nowhere, 4);
    // Without the second file header too, only the sentinel of the section is left to find it by.
    constexpr std::uint8_t kSecondHeader[] = {0xD4, 0x7B, 0x21, 0xCE, 0x28, 0x93, 0x9F, 0xBF,
                                              0x53, 0x24, 0x40, 0x09, 0x12, 0x3C, 0xAA, 0x01};
    const auto second = std::search(damaged.begin(), damaged.end(), std::begin(kSecondHeader), std::end(kSecondHeader));
    ASSERT_NE(second, damaged.end());
    *(second + 16 + 6) ^= 0xFF;
    KoDbAuditInfo info;
    std::unique_ptr<KoDbDatabase> database = saved.recover(damaged, info);
    ASSERT_TRUE(database);
    EXPECT_NE(host.output().find(u"found by its sentinel"), std::u16string::npos);
    EXPECT_NE(host.output().find(u"The second file header was found, but it is damaged too."), std::u16string::npos);
    // The locator points past the end of the file: the header cannot be positioned at.
    EXPECT_NE(host.output().find(u"\nRecover: error eEndOfFile seeking to Header."), std::u16string::npos)
        << kodb::test::narrow(host.output());
    EXPECT_EQ(linesIn(*database), kLines);
    expectAuditsCleanAfterOneFix(*database);
}

TEST_P(Recovery, AnObjectMapWhoseLocatorIsLostIsFoundThroughTheSecondHeader)
{
    Saved saved(GetParam());
    if (isPaged(saved.version))
        GTEST_SKIP() << "only the stream layout keeps a second file header";
    std::vector<std::uint8_t> damaged = saved.bytes;
    const std::uint32_t nowhere = 0xFFFFFF00u;
    std::memcpy(damaged.data() + 25 + 9 * 2 + 1, &nowhere, 4);
    KoDbAuditInfo info;
    std::unique_ptr<KoDbDatabase> database = saved.recover(damaged, info);
    ASSERT_TRUE(database);
    EXPECT_NE(host.output().find(u"object map section was found through the second file header"), std::u16string::npos)
        << std::string(host.output().begin(), host.output().end());
    EXPECT_EQ(linesIn(*database), kLines);
    expectAuditsCleanAfterOneFix(*database);
}

TEST_P(Recovery, ADestroyedStretchOfObjectsLosesOnlyThoseObjects)
{
    Saved saved(GetParam());
    // Where the records of the lines lie: the file's own object map tells, by the handles of a normal read.
    std::vector<std::uint64_t> positions;
    {
        KoDbDatabase read(false, true);
        ASSERT_EQ(read.readZsfFile(saved.name.c_str()), Tarn::eOk);
        Tarn::ErrorStatus status = Tarn::eOk;
        std::unique_ptr<kodb::zsf::ZsfFileInt> file(kodb::zsf::ZsfFileInt::open(saved.name.c_str(), true, status));
        ASSERT_TRUE(file);
        std::vector<std::uint8_t> map;
        ASSERT_EQ(file->readSection(Section::handles, map), Tarn::eOk);
        KoDbHandleTable table;
        std::vector<kodb::zsf::ObjectMapBlock> blocks;
        bool duplicate = false;
        ASSERT_EQ(kodb::zsf::readObjectMap(map, table, true, blocks, duplicate), Tarn::eOk);
        KoDbObjectPointer<KoDbBlockTableRecord> space(read.currentSpaceId(), KoDb::kForRead);
        KoDbBlockTableRecordIterator* raw = nullptr;
        ASSERT_EQ(space->newIterator(raw), Tarn::eOk);
        std::unique_ptr<KoDbBlockTableRecordIterator> iterator(raw);
        for (; !iterator->done(); iterator->step()) {
            KoDbObjectId id;
            ASSERT_EQ(iterator->getEntityId(id), Tarn::eOk);
            KoDbStub* placed = table.find(id.handle());
            ASSERT_NE(placed, nullptr);
            positions.push_back(placed->targetWord());
        }
    }
    ASSERT_EQ(positions.size(), static_cast<std::size_t>(kLines));
    std::vector<std::uint8_t> damaged = saved.bytes;
    int destroyed = 0;
    if (!isPaged(saved.version)) {
        // The records of five lines in the middle, and nothing else.
        const std::uint64_t from = positions[10];
        const std::uint64_t to = positions[15];
        ASSERT_LT(from, to);
        destroy(damaged, from, to - from);
        destroyed = 5;
    } else {
        // The objects are kept in compressed pages: the page of the first line goes.
        std::uint64_t size = 0;
        const std::uint64_t at = sectionOffset(saved.name, saved.version, Section::objects, size);
        destroy(damaged, at + 32, 64);
    }
    KoDbAuditInfo info;
    std::unique_ptr<KoDbDatabase> database = saved.recover(damaged, info);
    ASSERT_TRUE(database);
    const int recovered = linesIn(*database);
    if (destroyed > 0) {
        EXPECT_EQ(recovered, kLines - destroyed);
        EXPECT_GE(info.numErrors(), destroyed);
        // The chain of the older form breaks where the lost lines were: the walks from its two ends meet the gap
        // and join the lines before it to those behind it, in their order, with none to put back afterwards.
        std::vector<double> xs;
        KoDbObjectPointer<KoDbBlockTableRecord> space(database->currentSpaceId(), KoDb::kForRead);
        KoDbBlockTableRecordIterator* raw = nullptr;
        ASSERT_EQ(space->newIterator(raw), Tarn::eOk);
        std::unique_ptr<KoDbBlockTableRecordIterator> iterator(raw);
        for (; !iterator->done(); iterator->step()) {
            KoDbEntity* entity = nullptr;
            ASSERT_EQ(iterator->getEntity(entity, KoDb::kForRead), Tarn::eOk);
            if (const auto* line = KoDbLine::cast(entity))
                xs.push_back(line->startPoint().x);
            EXPECT_EQ(entity->close(), Tarn::eOk);
        }
        EXPECT_TRUE(std::is_sorted(xs.begin(), xs.end()));
        EXPECT_EQ(host.output().find(u"ownership mismatch"), std::u16string::npos)
            << std::string(host.output().begin(), host.output().end());
    } else {
        EXPECT_LT(recovered, kLines);
    }
    EXPECT_TRUE(host.reported(u"Object discarded"));
    EXPECT_TRUE(host.reported(u"Reading handle "));
    expectAuditsCleanAfterOneFix(*database);
}

// With its first 64 bytes gone the file no longer tells its version: the second file header does.
TEST_P(Recovery, AFileWhoseFirstBytesAreDestroyedIsRecoveredThroughTheSecondHeader)
{
    Saved saved(GetParam());
    if (isPaged(saved.version))
        GTEST_SKIP() << "only the stream layout keeps a second file header";
    std::vector<std::uint8_t> damaged = saved.bytes;
    destroy(damaged, 0, 64);
    KoDbAuditInfo info;
    std::unique_ptr<KoDbDatabase> database = saved.recover(damaged, info);
    ASSERT_TRUE(database);
    EXPECT_NE(host.output().find(u"the second file header stood in for it"), std::u16string::npos);
    EXPECT_NE(host.output().find(u"the second file header gives the format version " +
                                 kodb::test::widen(std::to_string(GetParam()))),
              std::u16string::npos);
    EXPECT_EQ(linesIn(*database), kLines);
    EXPECT_GE(info.numErrors(), 1);
    expectAuditsCleanAfterOneFix(*database);
}

// A file with bytes of something else before its start: the second file header, by where it was written and where
// it is found, tells how far every section moved.
TEST_P(Recovery, AFileThatMovedIsFoundAtItsShiftedPlaces)
{
    Saved saved(GetParam());
    if (isPaged(saved.version))
        GTEST_SKIP() << "only the stream layout keeps a second file header";
    std::vector<std::uint8_t> moved(100, 0x5A);
    moved.insert(moved.end(), saved.bytes.begin(), saved.bytes.end());
    KoDbAuditInfo info;
    std::unique_ptr<KoDbDatabase> database = saved.recover(moved, info);
    ASSERT_TRUE(database);
    EXPECT_NE(host.output().find(u"moved by 100 bytes"), std::u16string::npos)
        << std::string(host.output().begin(), host.output().end());
    EXPECT_EQ(linesIn(*database), kLines);
    expectAuditsCleanAfterOneFix(*database);
}

// A block whose begin record was destroyed gets a new one.
TEST_P(Recovery, ALostBlockBeginIsMadeAgain)
{
    Saved saved(GetParam());
    if (isPaged(saved.version))
        GTEST_SKIP() << "the paged layout keeps its objects in compressed pages";
    std::uint64_t position = 0;
    {
        KoDbDatabase read(false, true);
        ASSERT_EQ(read.readZsfFile(saved.name.c_str()), Tarn::eOk);
        KoDbObjectPointer<KoDbBlockTableRecord> space(read.currentSpaceId(), KoDb::kForRead);
        ASSERT_EQ(space.status(), Tarn::eOk);
        const KoDbObjectId begin = static_cast<KoDbImpBlockTableRecord*>(space->imp())->blockBeginId();
        ASSERT_FALSE(begin.isNull());
        Tarn::ErrorStatus status = Tarn::eOk;
        std::unique_ptr<kodb::zsf::ZsfFileInt> file(kodb::zsf::ZsfFileInt::open(saved.name.c_str(), true, status));
        ASSERT_TRUE(file);
        std::vector<std::uint8_t> map;
        ASSERT_EQ(file->readSection(Section::handles, map), Tarn::eOk);
        KoDbHandleTable table;
        std::vector<kodb::zsf::ObjectMapBlock> blocks;
        bool duplicate = false;
        ASSERT_EQ(kodb::zsf::readObjectMap(map, table, true, blocks, duplicate), Tarn::eOk);
        KoDbStub* placed = table.find(begin.handle());
        ASSERT_NE(placed, nullptr);
        position = placed->targetWord();
    }
    std::vector<std::uint8_t> damaged = saved.bytes;
    destroy(damaged, position, 6);
    KoDbAuditInfo info;
    std::unique_ptr<KoDbDatabase> database = saved.recover(damaged, info);
    ASSERT_TRUE(database);
    EXPECT_NE(host.output().find(u"The block begin of block"), std::u16string::npos)
        << std::string(host.output().begin(), host.output().end());
    KoDbObjectPointer<KoDbBlockTableRecord> space(database->currentSpaceId(), KoDb::kForRead);
    ASSERT_EQ(space.status(), Tarn::eOk);
    KoDbBlockBegin* begin = nullptr;
    ASSERT_EQ(space->openBlockBegin(begin, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(begin->close(), Tarn::eOk);
    EXPECT_EQ(linesIn(*database), kLines);
    expectAuditsCleanAfterOneFix(*database);
}

std::filesystem::path temporaryFolderPath()
{
    const std::u16string folder = kodb::platform::temporaryFolder();
    return std::filesystem::path(std::string(folder.begin(), folder.end()));
}

// A paged file of the 2004 layout whose container header is damaged opens, when the caller offers to hear of the
// repair, through a repaired copy, which recovery then reads whole; the copy goes when the file is closed.
TEST(RecoveryOfContainer, ADamagedContainerIsRepairedIntoACopy)
{
    ReportHost host;
    Saved saved(25);
    std::vector<std::uint8_t> damaged = saved.bytes;
    damaged[128 + 50] ^= 0x10;
    writeBytes(saved.folder.path("container.zsf"), damaged);
    const std::u16string name = saved.folder.file("container.zsf");
    Tarn::ErrorStatus status = Tarn::eOk;
    KoZsfFileHandle* plain = KoZsfFileHandle::open(name.c_str(), KoZsfFileHandle::kOpenRejected, &status);
    EXPECT_NE(status, Tarn::eOk);
    if (plain) {
        EXPECT_EQ(KoZsfFileHandle::close(plain), Tarn::eOk);
    }

    static int told = 0;
    told = 0;
    const auto tell = [](std::int32_t, std::int32_t, std::int32_t, std::int32_t) -> std::int32_t {
        ++told;
        return 0;
    };
    KoZsfFileHandle* file = KoZsfFileHandle::open(name.c_str(), KoZsfFileHandle::kOpenRejected, &status, tell);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(status, Tarn::eOk);
    EXPECT_TRUE(static_cast<kodb::zsf::ZsfFileInt*>(file)->openedRepairedCopy());
    EXPECT_GT(told, 0);
    const auto copies = [] {
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(temporaryFolderPath()))
            count += entry.path().filename().string().rfind("RcvTarn", 0) == 0 ? 1 : 0;
        return count;
    };
    EXPECT_EQ(copies(), 1);
    KoDbAuditInfo info;
    KoDbDatabase* database = nullptr;
    ASSERT_EQ(kodbReadDrawing(&database, file, &info, false, false, true, false, nullptr), 0);
    std::unique_ptr<KoDbDatabase> owned(database);
    EXPECT_EQ(linesIn(*owned), kLines);
    owned.reset();
    EXPECT_EQ(copies(), 0);
}

// The repaired copy is a new file that only its user can read: names that another user of the machine placed
// beforehand, as files or as links to a file of the reader's, are neither written through nor read from.
TEST(RecoveryOfContainer, TheRepairedCopyTakesNoNameThatWasPlacedBeforeIt)
{
    Saved saved(25);
    std::vector<std::uint8_t> damaged = saved.bytes;
    damaged[128 + 50] ^= 0x10;
    writeBytes(saved.folder.path("container.zsf"), damaged);
    const std::string victimText = "a file of the reader's";
    writeBytes(saved.folder.path("victim.txt"), std::vector<std::uint8_t>(victimText.begin(), victimText.end()));
    std::vector<std::filesystem::path> placed;
    const std::string pid = std::to_string(kodb::platform::processId());
    for (int n = 0; n < 64; ++n) {
        placed.push_back(temporaryFolderPath() / ("RcvTarn" + pid + "-" + std::to_string(n) + ".tmp"));
        std::filesystem::remove(placed.back());
        std::filesystem::create_symlink(saved.folder.path("victim.txt"), placed.back());
    }
    const auto tell = [](std::int32_t, std::int32_t, std::int32_t, std::int32_t) -> std::int32_t { return 0; };
    Tarn::ErrorStatus status = Tarn::eOk;
    const std::u16string name = saved.folder.file("container.zsf");
    KoZsfFileHandle* file = KoZsfFileHandle::open(name.c_str(), KoZsfFileHandle::kOpenRejected, &status, tell);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(static_cast<kodb::zsf::ZsfFileInt*>(file)->openedRepairedCopy());
    int copies = 0;
    for (const auto& entry : std::filesystem::directory_iterator(temporaryFolderPath())) {
        if (entry.path().filename().string().rfind("RcvTarn", 0) != 0 || entry.is_symlink())
            continue;
        ++copies;
        const auto permissions = std::filesystem::status(entry.path()).permissions();
        EXPECT_EQ(permissions & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
                  std::filesystem::perms::none);
    }
    EXPECT_EQ(copies, 1);
    EXPECT_EQ(KoZsfFileHandle::close(file), Tarn::eOk);
    EXPECT_EQ(bytesOf(saved.folder.path("victim.txt")),
              std::vector<std::uint8_t>(victimText.begin(), victimText.end()));
    for (const auto& link : placed) {
        EXPECT_TRUE(std::filesystem::is_symlink(link));
        std::filesystem::remove(link);
    }
}

// Something that is no drawing, with neither a header nor sentinels, is not made into an empty drawing; a scan
// that the user breaks ends the recovery.
TEST(RecoveryRefusal, NoDrawingAndABreakAreNotRecovered)
{
    ReportHost host;
    Saved saved(23);
    std::vector<std::uint8_t> noise(saved.bytes.size());
    for (std::size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<std::uint8_t>((i * 7919u) >> 3);
    writeBytes(saved.folder.path("noise.zsf"), noise);
    Tarn::ErrorStatus status = Tarn::eOk;
    KoZsfFileHandle* file =
        KoZsfFileHandle::open(saved.folder.file("noise.zsf").c_str(), KoZsfFileHandle::kOpenRejected, &status);
    ASSERT_NE(file, nullptr);
    KoDbAuditInfo info;
    KoDbDatabase* database = nullptr;
    EXPECT_NE(kodbReadDrawing(&database, file, &info, false, false, true, false, nullptr), 0);
    EXPECT_EQ(database, nullptr);
    EXPECT_NE(host.output().find(u"could not be recovered"), std::u16string::npos);
    // Without a header that names a drawing and without sentinels, nothing of it is scanned.
    EXPECT_EQ(host.output().find(u"Scanning for sentinels"), std::u16string::npos);
    delete file;
    host.requestBreak();
    KoDbAuditInfo broken;
    EXPECT_FALSE(saved.recover(saved.bytes, broken));
}

// A drawing of a later release is recovered, as one of the current format, only when an audit is asked for and
// its sentinels show it to be a drawing; otherwise the read answers that the version is unknown. A later release
// is read as the paged layout: one that keeps the plain stream of 2000 cannot be recovered, and its file stays the
// caller's.
TEST(RecoveryOfLaterRelease, ALaterDrawingWithSentinelsIsRecoveredAsTheCurrentFormat)
{
    ReportHost host;
    for (const int number : {23, 25, 27}) {
        for (const bool sentinels : {true, false}) {
            SCOPED_TRACE(testing::Message() << number << (sentinels ? " with sentinels" : " without"));
            Saved saved(number);
            std::vector<std::uint8_t> later = saved.bytes;
            std::memcpy(later.data(), "KO1040", 6);
            for (kodb::recovery::SentinelScan scan = kodb::recovery::scanSentinels(later, true);
                 !sentinels && scan.seen > 0; scan = kodb::recovery::scanSentinels(later, true))
                for (const std::int64_t at : scan.positions)
                    if (at >= 0)
                        later[static_cast<std::size_t>(at)] ^= 0xFF;
            writeBytes(saved.folder.path("later.zsf"), later);
            Tarn::ErrorStatus status = Tarn::eOk;
            KoZsfFileHandle* file =
                KoZsfFileHandle::open(saved.folder.file("later.zsf").c_str(), KoZsfFileHandle::kOpenRejected, &status);
            ASSERT_NE(file, nullptr);
            EXPECT_EQ(status, Tarn::eNotImplementedYet);
            EXPECT_EQ(hasR13Sentinels(file), sentinels);
            KoDbDatabase* database = nullptr;
            EXPECT_EQ(kodbReadDrawing(&database, file, nullptr, false, false, true, false, nullptr), 2);
            KoDbAuditInfo info;
            const std::int32_t recovered = kodbReadDrawing(&database, file, &info, false, false, true, false, nullptr);
            if (!sentinels) {
                EXPECT_EQ(recovered, 2);
                EXPECT_EQ(database, nullptr);
                delete file;
                continue;
            }
            if (number == 23) {
                EXPECT_EQ(recovered, -1);
                EXPECT_EQ(database, nullptr);
                EXPECT_EQ(kodbReadDrawing(&database, file, nullptr, false, false, true, false, nullptr), 2)
                    << "the file still tells its own version";
                EXPECT_EQ(KoZsfFileHandle::close(file), Tarn::eOk);
                continue;
            }
            ASSERT_EQ(recovered, 0);
            std::unique_ptr<KoDbDatabase> owned(database);
            EXPECT_EQ(owned->originalFileVersion(), KoDb::kZsf2010);
            // Objects filed as the current format reads them come back; those of 2004 are filed otherwise.
            if (number == 27) {
                EXPECT_EQ(linesIn(*owned), kLines);
            }
        }
    }
    EXPECT_FALSE(hasR13Sentinels(nullptr));
}

INSTANTIATE_TEST_SUITE_P(Versions, Recovery, ::testing::Values(21, 23, 25, 27));

} // namespace

namespace {

// The sentinel scan: every copy counted, the later place kept, none lost where two chunks meet.
TEST(SentinelScan, FindsEveryCopyAcrossChunksAndStopsAfterTwoWhenAsked)
{
    kodb::test::TestHost host;
    constexpr std::uint8_t kSecondHeader[16] = {0xD4, 0x7B, 0x21, 0xCE, 0x28, 0x93, 0x9F, 0xBF,
                                                0x53, 0x24, 0x40, 0x09, 0x12, 0x3C, 0xAA, 0x01};
    std::vector<std::uint8_t> file(3000, 0);
    const auto place = [&](std::size_t at, bool complement) {
        for (std::size_t i = 0; i < 16; ++i)
            file[at + i] = complement ? static_cast<std::uint8_t>(~kSecondHeader[i]) : kSecondHeader[i];
    };
    place(100, false);
    place(505, false); // across the first chunk's end
    place(2000, true);

    const kodb::recovery::SentinelScan whole = kodb::recovery::scanSentinels(file, false);
    EXPECT_TRUE(whole.completed);
    EXPECT_EQ(whole.seen, 3);
    EXPECT_EQ(whole.positions[4], 505);
    EXPECT_EQ(whole.positions[9], 2000);
    EXPECT_EQ(whole.positions[0], -1);
    EXPECT_NE(host.output().find(u"was found more than once"), std::u16string::npos);

    const kodb::recovery::SentinelScan two = kodb::recovery::scanSentinels(file, true);
    EXPECT_EQ(two.seen, 2);
    EXPECT_EQ(two.positions[9], -1);
    EXPECT_TRUE(kodb::recovery::hasR13Sentinels(file));
    file.resize(700);
    EXPECT_FALSE(kodb::recovery::hasR13Sentinels(std::vector<std::uint8_t>(file.begin(), file.begin() + 15)));
    EXPECT_FALSE(kodb::recovery::hasR13Sentinels(std::vector<std::uint8_t>(file.begin(), file.begin() + 400)));
}

TEST(ChainDump, ALoopedChainIsWrittenOnceEachWay)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    KoDbObjectId first;
    KoDbObjectId second;
    KoDbObjectPointer<KoDbBlockTableRecord> space(database.currentSpaceId(), KoDb::kForWrite);
    for (KoDbObjectId* id : {&first, &second}) {
        auto* line = new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0));
        line->setDatabaseDefaults(&database);
        ASSERT_EQ(space->appendKoDbEntity(*id, line), Tarn::eOk);
        ASSERT_EQ(line->close(), Tarn::eOk);
    }
    kodb::space::beginEntityLinks(database);
    kodb::space::noteEntityLinks(first.stub(), second, second);
    kodb::space::noteEntityLinks(second.stub(), first, first);
    KoDbSpace* list = kodb::space::ownedSpaceOf(space.object());
    ASSERT_NE(list, nullptr);
    const KoDbObjectId kept = list->getOldFirst();
    list->setOldFirst(first);
    Folder folder;
    kodb::recovery::dumpBlockChains(database, folder.file("handles.txt").c_str());
    list->setOldFirst(kept);
    kodb::space::endEntityLinks(database);
    const std::vector<std::uint8_t> bytes = bytesOf(folder.path("handles.txt"));
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_NE(text.find("Forward Traversal"), std::string::npos);
    EXPECT_NE(text.find("End Block Traversal"), std::string::npos);
    // Two entities each way, however the links loop.
    std::size_t lines = 0;
    for (std::size_t at = text.find("Forward Traversal"); at < text.find("End Block Traversal", at); ++at)
        lines += text[at] == '\n';
    EXPECT_LE(lines, 8u);
}

} // namespace

namespace {

// Model space holds four lines L0 to L3 and the block "B" one, M0, whose chain links are set here as a damaged
// file of the chained form would leave them; the repairs run on them as a recover runs them.
class ChainRepair : public ::testing::Test
{
protected:
    ChainRepair() : mSaved(21)
    {
        Tarn::ErrorStatus status = Tarn::eOk;
        mFile.reset(kodb::zsf::ZsfFileInt::open(mSaved.name.c_str(), true, status));
        KoDbObjectPointer<KoDbBlockTableRecord> model(mDatabase.currentSpaceId(), KoDb::kForWrite);
        for (KoDbObjectId& id : mLines)
            id = append(*model);
        mModel = kodb::space::ownedSpaceOf(model.object());
        auto* block = new KoDbBlockTableRecord;
        EXPECT_EQ(block->setName(u"B"), Tarn::eOk);
        KoDbObjectPointer<KoDbBlockTable> table(mDatabase.blockTableId(), KoDb::kForWrite);
        EXPECT_EQ(table->add(mBlockId, block), Tarn::eOk);
        mOther = append(*block);
        mBlock = kodb::space::ownedSpaceOf(block);
        EXPECT_EQ(block->close(), Tarn::eOk);
        kodb::space::beginEntityLinks(mDatabase);
        // A sound chain, L0 <-> L1 <-> L2 <-> L3, and M0 alone.
        for (std::size_t i = 0; i < 4; ++i)
            link(mLines[i], i > 0 ? mLines[i - 1] : KoDbObjectId(), i < 3 ? mLines[i + 1] : KoDbObjectId());
        link(mOther, {}, {});
        mKeptModel = {mModel->getOldFirst(), mModel->getOldLast()};
        mKeptBlock = {mBlock->getOldFirst(), mBlock->getOldLast()};
        mModel->setOldFirst(mLines[0]);
        mModel->setOldLast(mLines[3]);
        mBlock->setOldFirst(mOther);
        mBlock->setOldLast(mOther);
    }
    ~ChainRepair() override
    {
        mModel->setOldFirst(mKeptModel.first);
        mModel->setOldLast(mKeptModel.second);
        mBlock->setOldFirst(mKeptBlock.first);
        mBlock->setOldLast(mKeptBlock.second);
        kodb::space::endEntityLinks(mDatabase);
    }

    KoDbObjectId append(KoDbBlockTableRecord& block)
    {
        auto* line = new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0));
        line->setDatabaseDefaults(&mDatabase);
        KoDbObjectId id;
        EXPECT_EQ(block.appendKoDbEntity(id, line), Tarn::eOk);
        EXPECT_EQ(line->close(), Tarn::eOk);
        return id;
    }
    static void link(KoDbObjectId id, KoDbObjectId previous, KoDbObjectId next)
    {
        kodb::space::noteEntityLinks(id.stub(), previous, next);
    }
    // The chain from a space's first entity by next links, as the conversion follows it; at most ten.
    std::vector<KoDbObjectId> chain(const KoDbSpace& space) const
    {
        std::vector<KoDbObjectId> found;
        for (KoDbObjectId at = space.getOldFirst(); !at.isNull() && found.size() < 10;) {
            found.push_back(at);
            if (at == space.getOldLast())
                break;
            (void)kodb::space::nextInOldChain(mDatabase, at.stub(), at);
        }
        return found;
    }
    kodb::recovery::RecoveryState repair()
    {
        kodb::recovery::RecoveryState state(mDatabase, *mFile, mInfo);
        kodb::recovery::repairEntityChains(state);
        return state;
    }

    kodb::test::TestHost mHost;
    Saved mSaved;
    std::unique_ptr<kodb::zsf::ZsfFileInt> mFile;
    KoDbAuditInfo mInfo;
    KoDbDatabase mDatabase{true, true};
    KoDbObjectId mLines[4];
    KoDbObjectId mOther;
    KoDbObjectId mBlockId;
    KoDbSpace* mModel = nullptr;
    KoDbSpace* mBlock = nullptr;
    std::pair<KoDbObjectId, KoDbObjectId> mKeptModel, mKeptBlock;
};

TEST_F(ChainRepair, ASoundChainStaysAsItIsAndItsEndsAreCut)
{
    const kodb::recovery::RecoveryState state = repair();
    const std::vector<KoDbObjectId> whole(std::begin(mLines), std::end(mLines));
    EXPECT_EQ(chain(*mModel), whole);
    EXPECT_EQ(chain(*mBlock), std::vector<KoDbObjectId>{mOther});
    KoDbObjectId end;
    ASSERT_TRUE(kodb::space::previousInOldChain(mDatabase, mLines[0].stub(), end));
    EXPECT_TRUE(end.isNull());
    ASSERT_TRUE(kodb::space::nextInOldChain(mDatabase, mLines[3].stub(), end));
    EXPECT_TRUE(end.isNull());
    EXPECT_EQ(state.missingEntities + state.loopsMet + state.foreignEntitiesMet + state.linksAdopted, 0);
}

// Each kind of damage: the chain of model space comes back whole and in order, and the walks count what they met.
TEST_F(ChainRepair, BrokenLoopedAndCrossedChainsAreWalkedAndSpliced)
{
    enum Damage { kCrossed, kLooped, kOwnerless, kMissing };
    for (const Damage damage : {kCrossed, kLooped, kOwnerless, kMissing}) {
        SCOPED_TRACE(static_cast<int>(damage));
        for (std::size_t i = 0; i < 4; ++i)
            link(mLines[i], i > 0 ? mLines[i - 1] : KoDbObjectId(), i < 3 ? mLines[i + 1] : KoDbObjectId());
        link(mOther, {}, {});
        mModel->setOldFirst(mLines[0]);
        mModel->setOldLast(mLines[3]);
        std::vector<KoDbObjectId> expected(std::begin(mLines), std::end(mLines));
        switch (damage) {
        case kCrossed: link(mLines[1], mLines[0], mOther); break;   // L1 leads into the other block
        case kLooped: link(mLines[2], mLines[1], mLines[0]); break; // L2 leads back to the start
        case kOwnerless: {
            KoDbObjectPointer<KoDbEntity> line(mLines[2], KoDb::kForWrite);
            ASSERT_EQ(line->imp()->setOwnerId(KoDbObjectId::kNull), Tarn::eOk);
            break;
        }
        case kMissing: link(mLines[1], mLines[0], mBlockId); break; // L1 leads to no entity at all
        }
        const kodb::recovery::RecoveryState state = repair();
        EXPECT_EQ(chain(*mModel), expected);
        EXPECT_EQ(chain(*mBlock), std::vector<KoDbObjectId>{mOther});
        switch (damage) {
        case kCrossed: EXPECT_EQ(state.foreignEntitiesMet, 1); break;
        case kLooped: EXPECT_GE(state.loopsMet, 1); break;
        case kOwnerless: {
            EXPECT_EQ(state.linksAdopted, 1);
            KoDbObjectPointer<KoDbEntity> line(mLines[2], KoDb::kForRead);
            EXPECT_EQ(line->ownerId(), mDatabase.currentSpaceId());
            break;
        }
        case kMissing: EXPECT_EQ(state.missingEntities, 1); break;
        }
    }
}

// A fragment that neither end reaches is spliced in beside the part whose handles lie nearer.
TEST_F(ChainRepair, AFragmentInTheMiddleGoesBetweenTheParts)
{
    // L0 | L1 L2 | L3: every link between them lost.
    link(mLines[0], {}, {});
    link(mLines[1], {}, mLines[2]);
    link(mLines[2], mLines[1], {});
    link(mLines[3], {}, {});
    (void)repair();
    const std::vector<KoDbObjectId> whole(std::begin(mLines), std::end(mLines));
    EXPECT_EQ(chain(*mModel), whole);
}

} // namespace

namespace {

// A polyline whose sequence end was lost with its record gets a new one: it opens, and the recovered drawing saves
// and reads back with the polyline and its vertices.
TEST(RecoveryOfReferences, APolylineThatLostItsSequenceEndGetsANewOne)
{
    ReportHost host;
    Folder folder;
    KoDbHandle sequenceEnd;
    KoDbHandle polylineHandle;
    {
        KoDbDatabase database(true, true);
        KoDbObjectPointer<KoDbBlockTableRecord> space(database.currentSpaceId(), KoDb::kForWrite);
        std::unique_ptr<KoDb2dPolyline> made = kodb::test::make({{0, 0}, {1, 0}, {1, 1}});
        made->setDatabaseDefaults(&database);
        KoDbObjectId id;
        ASSERT_EQ(space->appendKoDbEntity(id, made.get()), Tarn::eOk);
        KoDb2dPolyline* polyline = made.release();
        KoDbSequenceEnd* end = nullptr;
        ASSERT_EQ(polyline->openSequenceEnd(end, KoDb::kForRead), Tarn::eOk);
        sequenceEnd = end->objectId().handle();
        ASSERT_EQ(end->close(), Tarn::eOk);
        polylineHandle = id.handle();
        ASSERT_EQ(polyline->close(), Tarn::eOk);
        ASSERT_EQ(space.close(), Tarn::eOk);
        ASSERT_EQ(database.saveAs(folder.file("polyline.zsf").c_str(), true, static_cast<KoDb::KoDbZsfVersion>(23)),
                  Tarn::eOk);
    }
    KoDbAuditInfo info;
    std::unique_ptr<KoDbDatabase> database = recoverWithout(folder, "polyline.zsf", sequenceEnd, info);
    ASSERT_TRUE(database);
    KoDbObjectId id;
    ASSERT_EQ(database->getKoDbObjectId(id, false, polylineHandle), Tarn::eOk);
    {
        KoDbObjectPointer<KoDb2dPolyline> polyline(id, KoDb::kForRead);
        ASSERT_EQ(polyline.status(), Tarn::eOk);
        KoDbSequenceEnd* end = nullptr;
        ASSERT_EQ(polyline->openSequenceEnd(end, KoDb::kForRead), Tarn::eOk);
        EXPECT_NE(end->objectId().handle(), sequenceEnd);
        EXPECT_EQ(end->close(), Tarn::eOk);
    }
    ASSERT_EQ(database->saveAs(folder.file("again.zsf").c_str(), true, KoDb::kZsfCurrent), Tarn::eOk);
    KoDbDatabase back(false, true);
    ASSERT_EQ(back.readZsfFile(folder.file("again.zsf").c_str()), Tarn::eOk);
    ASSERT_EQ(back.getKoDbObjectId(id, false, polylineHandle), Tarn::eOk);
    KoDbObjectPointer<KoDb2dPolyline> polyline(id, KoDb::kForRead);
    ASSERT_EQ(polyline.status(), Tarn::eOk);
    KoDbObjectIterator* raw = polyline->vertexIterator();
    ASSERT_NE(raw, nullptr);
    std::unique_ptr<KoDbObjectIterator> vertices(raw);
    int count = 0;
    for (; !vertices->done(); vertices->step())
        ++count;
    EXPECT_EQ(count, 3);
    expectAuditsCleanAfterOneFix(*database);
}

// The dump walks a chain forward from its first entity and backward from its last: a chain broken in the middle
// shows both of its parts, each link that its neighbour does not return marked, and a sound chain none.
TEST_F(ChainRepair, TheDumpWalksBackFromTheLastEntity)
{
    const auto dumped = [&]() {
        Folder folder;
        kodb::recovery::dumpBlockChains(mDatabase, folder.file("handles.txt").c_str());
        const std::vector<std::uint8_t> bytes = bytesOf(folder.path("handles.txt"));
        const std::string text(bytes.begin(), bytes.end());
        const std::size_t model = text.find("Scanning BTR *Model_Space");
        return model == std::string::npos ? std::string() : text.substr(model, text.find("End Block", model) - model);
    };
    const auto handle = [](KoDbObjectId id) {
        char16_t text[KoDbHandle::kTextCapacity];
        id.handle().getIntoAsciiBuffer(text);
        return kodb::test::narrow(text);
    };
    const std::string sound = dumped();
    EXPECT_EQ(sound.find("Inconsistent"), std::string::npos) << sound;
    // L1 lost its link to L2, which still names L1 as its previous.
    link(mLines[1], mLines[0], {});
    const std::string broken = dumped();
    const std::size_t backward = broken.find("Backward Traversal");
    ASSERT_NE(backward, std::string::npos) << broken;
    const std::string back = broken.substr(backward);
    EXPECT_NE(back.find("\n" + handle(mLines[3]) + " "), std::string::npos) << broken;
    EXPECT_NE(back.find("\n" + handle(mLines[2]) + " "), std::string::npos) << broken;
    EXPECT_NE(back.find("** Inconsistent Links At " + handle(mLines[2])), std::string::npos) << broken;
}

TEST_F(ChainRepair, APolylineWhoseChainLostBothEndsIsDropped)
{
    KoDbObjectId polylineId;
    {
        KoDbObjectPointer<KoDbBlockTableRecord> model(mDatabase.currentSpaceId(), KoDb::kForWrite);
        auto* polyline = new KoDb2dPolyline;
        polyline->setDatabaseDefaults(&mDatabase);
        ASSERT_EQ(model->appendKoDbEntity(polylineId, polyline), Tarn::eOk);
        for (int i = 0; i < 2; ++i)
            ASSERT_EQ(polyline->appendVertex(new KoDb2dVertex(KoGePoint3d(i, 0, 0))), Tarn::eOk);
        ASSERT_EQ(polyline->close(), Tarn::eOk);
    }
    link(polylineId, mLines[3], {});
    link(mLines[3], mLines[2], polylineId);
    mModel->setOldLast(polylineId);
    KoDbObjectPointer<KoDbEntity> polyline(polylineId, KoDb::kForRead);
    KoDbSpace* vertices = kodb::space::ownedSpaceOf(polyline.object());
    ASSERT_NE(vertices, nullptr);
    const std::pair<KoDbObjectId, KoDbObjectId> kept = {vertices->getOldFirst(), vertices->getOldLast()};
    // Its ends name nothing that a chain holds.
    vertices->setOldFirst(mBlockId);
    vertices->setOldLast(mBlockId);
    ASSERT_EQ(polyline.close(), Tarn::eOk);
    (void)repair();
    EXPECT_TRUE(polylineId.stub()->hasFlag(KoDbStub::kErased));
    EXPECT_TRUE(vertices->getOldFirst().isNull());
    vertices->setOldFirst(kept.first);
    vertices->setOldLast(kept.second);
    polylineId.stub()->setFlag(KoDbStub::kErased, false);
}

} // namespace

// A lost linetype table is made anew; the standard records met among the objects are salvaged into their places.
TEST(RecoveryOfTables, TheStandardLinetypesOfALostTableAreSalvaged)
{
    ReportHost host;
    Folder folder;
    const std::u16string name = folder.file("linetypes.zsf");
    KoDbHandle tableHandle;
    KoDbHandle byLayer;
    {
        KoDbDatabase database(true, true);
        tableHandle = database.linetypeTableId().handle();
        byLayer = database.byLayerLinetype().handle();
        // A linetype that the layer table lists as well: the salvage takes it out of there.
        KoDbLayerTable* layers = nullptr;
        ASSERT_EQ(database.getSymbolTable(layers, KoDb::kForWrite), Tarn::eOk);
        auto* stray = new KoDbLinetypeTableRecord;
        ASSERT_EQ(stray->setName(u"Stray"), Tarn::eOk);
        KoDbObjectId strayId;
        ASSERT_EQ(layers->tableImp()->addRecord(strayId, stray, true, false), Tarn::eOk);
        ASSERT_EQ(stray->close(), Tarn::eOk);
        ASSERT_EQ(layers->close(), Tarn::eOk);
        ASSERT_EQ(database.saveAs(name.c_str(), true, static_cast<KoDb::KoDbZsfVersion>(23)), Tarn::eOk);
    }
    KoDbAuditInfo info;
    std::unique_ptr<KoDbDatabase> database = recoverWithout(folder, "linetypes.zsf", tableHandle, info);
    ASSERT_TRUE(database);
    const std::string output(host.output().begin(), host.output().end());
    KoDbObjectPointer<KoDbLinetypeTable> linetypes(database->linetypeTableId(), KoDb::kForRead);
    ASSERT_EQ(linetypes.status(), Tarn::eOk);
    KoDbObjectId found;
    EXPECT_EQ(linetypes->getAt(u"ByLayer", found), Tarn::eOk);
    EXPECT_EQ(found, database->byLayerLinetype());
    EXPECT_EQ(found.handle(), byLayer);
    EXPECT_EQ(linetypes.close(), Tarn::eOk);
    EXPECT_NE(output.find("\nSalvaged KoDbLinetypeTableRecord \"ByLayer\"\n"), std::string::npos) << output;
    EXPECT_NE(output.find("\nRemoved KoDbLinetypeTableRecord \"Stray\" from wrong table\n"), std::string::npos)
        << output;
    {
        KoDbObjectPointer<KoDbLinetypeTable> table(database->linetypeTableId(), KoDb::kForRead);
        ASSERT_EQ(table.status(), Tarn::eOk);
        EXPECT_EQ(table->getAt(u"Stray", found), Tarn::eOk);
        KoDbObjectPointer<KoDbLayerTable> layers(database->layerTableId(), KoDb::kForRead);
        ASSERT_EQ(layers.status(), Tarn::eOk);
        std::int32_t index = 0;
        EXPECT_NE(layers->tableImp()->getIndex(found, index), Tarn::eOk);
    }
    expectAuditsCleanAfterOneFix(*database);
}

namespace {

// The record of a name in a symbol table of the drawing, or null.
KoDbObjectId namedIn(KoDbObjectId tableId, const char16_t* name)
{
    KoDbObjectPointer<KoDbSymbolTable> table(tableId, KoDb::kForRead);
    KoDbObjectId id;
    if (table.status() != Tarn::eOk || table->getAt(name, id) != Tarn::eOk)
        return KoDbObjectId::kNull;
    return id;
}

} // namespace

// The standard records that a recovered drawing lost come back, and the current styles that named them name the new
// ones: the text style and the dimension style "Standard", and the material "Global".
TEST(RecoveryOfTables, LostStandardStylesAndMaterialsAreMadeAgain)
{
    struct Case
    {
        const char* what;
        KoDbHandle (*lost)(KoDbDatabase&);
    };
    const Case cases[] = {
        {"text style", [](KoDbDatabase& d) { return namedIn(d.textStyleTableId(), u"Standard").handle(); }},
        {"dimension style", [](KoDbDatabase& d) { return namedIn(d.dimStyleTableId(), u"Standard").handle(); }},
        {"material", [](KoDbDatabase& d) { return d.globalMaterial().handle(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReportHost host;
        Folder folder;
        KoDbHandle lost;
        {
            KoDbDatabase database(true, true);
            lost = c.lost(database);
            ASSERT_EQ(database.saveAs(folder.file("standard.zsf").c_str(), true, static_cast<KoDb::KoDbZsfVersion>(23)),
                      Tarn::eOk);
        }
        KoDbAuditInfo info;
        std::unique_ptr<KoDbDatabase> database = recoverWithout(folder, "standard.zsf", lost, info);
        ASSERT_TRUE(database);
        const KoDbObjectId textStyle = namedIn(database->textStyleTableId(), u"Standard");
        const KoDbObjectId dimStyle = namedIn(database->dimStyleTableId(), u"Standard");
        EXPECT_FALSE(textStyle.isNull());
        EXPECT_FALSE(dimStyle.isNull());
        EXPECT_EQ(database->textstyle(), textStyle);
        EXPECT_EQ(database->dimstyle(), dimStyle);
        KoDbObjectPointer<KoDbObject> global(database->globalMaterial(), KoDb::kForRead);
        EXPECT_EQ(global.status(), Tarn::eOk);
        expectAuditsCleanAfterOneFix(*database);
    }
}

namespace {

// The block records that the layouts of a drawing point at.
std::vector<KoDbObjectId> layoutBlocks(KoDbDatabase& database)
{
    std::vector<KoDbObjectId> blocks;
    KoDbDictionary* layouts = nullptr;
    if (database.getLayoutDictionary(layouts, KoDb::kForRead) != Tarn::eOk)
        return blocks;
    KoDbDictionaryIterator* raw = layouts->newIterator();
    std::unique_ptr<KoDbDictionaryIterator> walk(raw);
    for (; walk && !walk->done(); walk->next()) {
        KoDbObjectPointer<KoDbLayout> layout(walk->objectId(), KoDb::kForRead);
        if (layout.status() == Tarn::eOk)
            blocks.push_back(layout->getBlockTableRecordId());
    }
    (void)layouts->close();
    return blocks;
}

} // namespace

// A drawing whose layouts all point at model space gets a layout of paper space back.
TEST(RecoveryOfTables, ASpaceThatNoLayoutPointsAtGetsOne)
{
    ReportHost host;
    Folder folder;
    {
        KoDbDatabase database(true, true);
        const KoDbObjectId model = database.currentSpaceId();
        KoDbDictionary* layouts = nullptr;
        ASSERT_EQ(database.getLayoutDictionary(layouts, KoDb::kForRead), Tarn::eOk);
        std::vector<KoDbObjectId> ids;
        std::unique_ptr<KoDbDictionaryIterator> walk(layouts->newIterator());
        for (; !walk->done(); walk->next())
            ids.push_back(walk->objectId());
        ASSERT_EQ(layouts->close(), Tarn::eOk);
        for (const KoDbObjectId id : ids) {
            KoDbObjectPointer<KoDbLayout> layout(id, KoDb::kForWrite);
            ASSERT_EQ(layout.status(), Tarn::eOk);
            if (layout->getBlockTableRecordId() != model) {
                ASSERT_EQ(layout->setBlockTableRecordId(model), Tarn::eOk);
            }
        }
        ASSERT_EQ(database.saveAs(folder.file("layouts.zsf").c_str(), true, static_cast<KoDb::KoDbZsfVersion>(23)),
                  Tarn::eOk);
    }
    KoDbAuditInfo info;
    std::unique_ptr<KoDbDatabase> database = recoverBytes(folder, bytesOf(folder.path("layouts.zsf")), info);
    ASSERT_TRUE(database);
    KoDbObjectId paper;
    {
        KoDbObjectPointer<KoDbBlockTable> blocks(database->blockTableId(), KoDb::kForRead);
        ASSERT_EQ(blocks->getAt(u"*Paper_Space", paper), Tarn::eOk);
    }
    const std::vector<KoDbObjectId> pointed = layoutBlocks(*database);
    EXPECT_NE(std::find(pointed.begin(), pointed.end(), paper), pointed.end());
    EXPECT_NE(std::find(pointed.begin(), pointed.end(), database->currentSpaceId()), pointed.end());
    EXPECT_NE(host.output().find(u"layout of paper space"), std::u16string::npos);
    expectAuditsCleanAfterOneFix(*database);
}

// The check of a sound object map counts a record whose data no longer match its check as bad, though its type and
// handle still read; loading then leaves it out.
TEST(RecoveryOfObjectMap, ARecordThatFailsItsCheckCountsBad)
{
    ReportHost host;
    Folder folder;
    KoDbHandle line;
    {
        KoDbDatabase database(true, true);
        line = kodb::test::appendToBlock(database.currentSpaceId(), new KoDbLine({0, 0, 0}, {5, 5, 0})).handle();
        ASSERT_EQ(database.saveAs(folder.file("one.zsf").c_str(), true, static_cast<KoDb::KoDbZsfVersion>(23)),
                  Tarn::eOk);
    }
    const std::uint64_t at = recordPosition(folder.file("one.zsf"), line);
    ASSERT_NE(at, 0u);
    std::vector<std::uint8_t> damaged = bytesOf(folder.path("one.zsf"));
    damaged[at + 20] ^= 0x5A; // inside the line's points, well past its type and handle
    KoDbAuditInfo info;
    std::unique_ptr<KoDbDatabase> database = recoverBytes(folder, damaged, info);
    ASSERT_TRUE(database);
    const std::u16string output = host.output();
    const std::size_t done = output.find(u"The objects of the object map are checked.");
    ASSERT_NE(done, std::u16string::npos);
    const std::size_t last = output.rfind(u"\r", done);
    ASSERT_NE(last, std::u16string::npos);
    EXPECT_NE(output.substr(last, done - last).find(u" and 1 bad objects."), std::u16string::npos)
        << kodb::test::narrow(output.substr(last, done - last));
    EXPECT_EQ(linesIn(*database), 0);
}

// A current linetype that names a record the file no longer holds becomes ByLayer.
TEST(RecoveryOfTables, ACurrentLinetypeThatIsGoneBecomesByLayer)
{
    ReportHost host;
    Folder folder;
    KoDbHandle dashed;
    {
        KoDbDatabase database(true, true);
        KoDbObjectPointer<KoDbLinetypeTable> linetypes(database.linetypeTableId(), KoDb::kForWrite);
        ASSERT_EQ(linetypes.status(), Tarn::eOk);
        const KoDbObjectId id = kodb::test::addNamedRecord<KoDbLinetypeTableRecord>(*linetypes, u"DASHED");
        ASSERT_EQ(linetypes.close(), Tarn::eOk);
        ASSERT_EQ(database.setCeltype(id), Tarn::eOk);
        dashed = id.handle();
        ASSERT_EQ(database.saveAs(folder.file("current.zsf").c_str(), true, static_cast<KoDb::KoDbZsfVersion>(23)),
                  Tarn::eOk);
    }
    KoDbAuditInfo info;
    std::unique_ptr<KoDbDatabase> database = recoverWithout(folder, "current.zsf", dashed, info);
    ASSERT_TRUE(database);
    EXPECT_EQ(database->celtype(), database->byLayerLinetype());
    expectAuditsCleanAfterOneFix(*database);
}

// A normal read of an older drawing whose record of one line fails its check leaves the line out and says so the
// same way whichever line it was: the host hears how many objects the drawing lost, the read answers that the
// drawing needs recovery, an audit lists the lost line, and the drawing read stays usable: a read that loads every
// object keeps the file for the record it could not read, and a save afterwards writes the drawing without it.
TEST(DamagedObjectRecords, ANormalReadThatLosesAnObjectSaysSoWhicheverItWas)
{
    ReportHost host;
    Folder folder;
    for (const int version : {21, 23}) {
        std::vector<KoDbHandle> lines;
        const std::string name = "lines" + std::to_string(version) + ".zsf";
        {
            KoDbDatabase database(true, true);
            for (int i = 0; i < 4; ++i)
                lines.push_back(
                    kodb::test::appendToBlock(database.currentSpaceId(), new KoDbLine({0, 0, 0}, {5.0 + i, 5, 0}))
                        .handle());
            ASSERT_EQ(database.saveAs(folder.file(name).c_str(), true, static_cast<KoDb::KoDbZsfVersion>(version)),
                      Tarn::eOk);
        }
        for (const KoDbHandle line : {lines.front(), lines.back()}) {
            for (const auto mode : {KoDbDatabase::kOpenReadShareRead, KoDbDatabase::kOpenReadShareAll}) {
                SCOPED_TRACE(testing::Message() << "version " << version << " line " << line.value() << " mode "
                                                << static_cast<int>(mode));
                const std::uint64_t at = recordPosition(folder.file(name), line);
                ASSERT_NE(at, 0u);
                std::vector<std::uint8_t> damaged = bytesOf(folder.path(name));
                damaged[at + 20] ^= 0x5A; // inside the line's points, past its type and handle
                writeBytes(folder.path("damaged.zsf"), damaged);
                host.clearOutput();
                KoDbDatabase database(false, true);
                EXPECT_EQ(database.readZsfFile(folder.file("damaged.zsf").c_str(), mode), Tarn::eZsfNeedsRecovery);
                EXPECT_NE(host.output().find(u"lost 1 objects"), std::u16string::npos)
                    << kodb::test::narrow(host.output());
                EXPECT_EQ(linesIn(database), 3) << "the lines after the lost one stay in their space";
                KoDbAuditInfo audit;
                EXPECT_EQ(kodbAuditDatabase(&database, &audit, false), Tarn::eLeftErrorsUnfixed);
                EXPECT_EQ(audit.numErrors(), 1) << "the audit lists the lost line";
                EXPECT_EQ(database.saveAs(folder.file("after.zsf").c_str(), true, KoDb::kZsfCurrent), Tarn::eOk);
            }
        }
    }
}

namespace {

// A host that answers a break from its nth question on, and counts the questions.
class BreakingHost : public ReportHost
{
public:
    std::int32_t userBreak(bool) override { return ++asked >= breakAt ? 1 : 0; }
    std::int32_t asked = 0;
    std::int32_t breakAt = 1 << 30;
};

// The bytes of a drawing of many lines in a format of the stream layout: its objects fill many scan chunks.
std::vector<std::uint8_t> largeDrawing(kodb::test::TempFolder& folder, int version)
{
    KoDbDatabase database(true, true);
    KoDbObjectPointer<KoDbBlockTableRecord> space(database.currentSpaceId(), KoDb::kForWrite);
    for (int i = 0; i < 3000; ++i) {
        auto* line = new KoDbLine(KoGePoint3d(i, 0, 0), KoGePoint3d(i, 10, 0));
        line->setDatabaseDefaults(&database);
        EXPECT_EQ(space->appendKoDbEntity(line), Tarn::eOk);
        EXPECT_EQ(line->close(), Tarn::eOk);
    }
    EXPECT_EQ(space.close(), Tarn::eOk);
    EXPECT_EQ(database.saveAs(folder.file("large.zsf").c_str(), true, static_cast<KoDb::KoDbZsfVersion>(version)),
              Tarn::eOk);
    return bytesOf(folder.path("large.zsf"));
}

} // namespace

// The rebuild of a lost object map asks the host at every tenth chunk whether to go on and tells how far it got; a
// break there ends the recovery, which then answers that the drawing cannot be recovered.
TEST(RecoveryOfObjectMap, TheRebuildTellsItsProgressAndABreakEndsTheRecovery)
{
    BreakingHost host;
    kodb::test::TempFolder folder;
    std::vector<std::uint8_t> damaged = largeDrawing(folder, 23);
    std::uint64_t size = 0;
    const std::uint64_t at = sectionOffset(folder.file("large.zsf"), 23, Section::handles, size);
    destroy(damaged, at, size);
    // What the scan for sentinels asks, which comes first.
    (void)kodb::recovery::scanSentinels(damaged, false);
    const std::int32_t bySentinels = host.asked;
    host.asked = 0;
    {
        KoDbAuditInfo info;
        ASSERT_TRUE(recoverBytes(folder, damaged, info));
    }
    EXPECT_NE(host.output().find(u"Rebuilding the object map: "), std::u16string::npos);
    EXPECT_GT(host.asked, bySentinels);
    host.asked = 0;
    host.breakAt = bySentinels + 1;
    KoDbAuditInfo info;
    EXPECT_FALSE(recoverBytes(folder, damaged, info));
    EXPECT_EQ(host.asked, bySentinels + 1);
}

// The preview of the stream layout is where its sentinels stand when the size behind the first fills the room up
// to the second; with a size that does not, the file has no preview, whatever its header says.
TEST(RecoveryOfPreview, ThePreviewIsTakenFromItsSentinels)
{
    ReportHost host;
    Saved saved(23);
    for (const bool sound : {true, false}) {
        SCOPED_TRACE(sound);
        std::vector<std::uint8_t> bytes = saved.bytes;
        const std::uint32_t header = kodb::loadLe32(bytes.data() + 13);
        ASSERT_GT(header, 0u);
        if (!sound)
            bytes[header + 16] ^= 0x01;
        writeBytes(saved.folder.path("preview.zsf"), bytes);
        Tarn::ErrorStatus status = Tarn::eOk;
        std::unique_ptr<kodb::zsf::ZsfFileInt> file(
            kodb::zsf::ZsfFileInt::open(saved.folder.file("preview.zsf").c_str(), true, status));
        ASSERT_TRUE(file);
        ASSERT_TRUE(file->hasSection(Section::preview));
        KoDbDatabase database(false, true);
        KoDbAuditInfo info;
        kodb::recovery::RecoveryState state(database, *file, info);
        ASSERT_EQ(kodb::recovery::locateSections(state), Tarn::eOk);
        EXPECT_EQ(file->hasSection(Section::preview), sound);
        if (sound) {
            EXPECT_EQ(file->sectionBase(Section::preview), header);
        }
    }
}
