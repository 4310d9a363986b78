// A save writes the drawing as it is and leaves it so: whatever a save rewrites for a format, older ones above all,
// is taken back whole when it ends, so that every object files the same bytes after the save as before, in the
// newest format and as the record of the save's own version (graphics of entities for readers without their class
// included), through two saves in a row.

#include "content_drawing.h"

#include <kodb/database/core/database.h>
#include <kodb/database/ids/handle_table.h>
#include <kodb/database/ids/stub.h>
#include <kodb/runtime/classes/rx_class.h>

#include "database/core/database_imp.h"
#include "database/filers/binary/memory_filer.h"
#include "formats/zsf/containers/versions.h"
#include "formats/zsf/sections/object_records.h"
#include "support/temp_folder.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace kodb::test::content;
using Folder = kodb::test::TempFolder;

struct Filed
{
    std::string className;
    std::vector<std::uint8_t> bytes;
    bool operator==(const Filed& other) const { return bytes == other.bytes; }
};

// What every object of the drawing files in the newest format and, as the record of a drawing file of `version`
// with the graphics that entities carry there, by handle.
std::map<std::uint64_t, Filed> filedState(KoDbDatabase& database, KoDb::KoDbZsfVersion version)
{
    std::vector<KoDbObjectId> ids;
    KoDbHandleTableIterator iterator(KoDbImpDatabase::of(&database)->handleTable());
    for (iterator.start(); !iterator.done(); iterator.step()) {
        const KoDbStub* stub = iterator.stub();
        if (!stub->isForwarding() && stub->residentObject() && !stub->isErased() &&
            !stub->hasFlag(KoDbStub::kUnappended))
            ids.emplace_back(iterator.stub());
    }
    std::map<std::uint64_t, Filed> state;
    for (const KoDbObjectId& id : ids) {
        KoDbObject* object = nullptr;
        if (kodbOpenKoDbObject(object, id, KoDb::kForRead) != Tarn::eOk)
            continue;
        KoDbMemoryZsfFiler filer(&database);
        filer.setVersion(KoDb::kZsfCurrent, KoDb::kMReleaseCurrent);
        EXPECT_EQ(object->zsfOut(&filer), Tarn::eOk);
        Filed& filed = state[id.handle().value()];
        filed.className = narrow(object->isA()->name());
        filed.bytes.resize((filer.data().bitEnd() + 7) / 8);
        KoDbRawMemoryFiler raw(filed.bytes.data(), static_cast<std::uint32_t>(filed.bytes.size()));
        EXPECT_EQ(filer.copyTo(&raw), Tarn::eOk);
        kodb::zsf::ObjectRecord record;
        EXPECT_EQ(kodb::zsf::writeObjectRecord(*object, version, kodb::zsf::saveMaintenance(version), record, nullptr),
                  Tarn::eOk);
        filed.bytes.insert(filed.bytes.end(), record.bytes.begin(), record.bytes.end());
        EXPECT_EQ(object->close(), Tarn::eOk);
    }
    return state;
}

// The objects that are new, gone or filed otherwise, one a line.
std::string differences(const std::map<std::uint64_t, Filed>& before, const std::map<std::uint64_t, Filed>& after)
{
    std::ostringstream out;
    out << std::hex;
    for (const auto& [handle, filed] : before) {
        const auto found = after.find(handle);
        if (found == after.end())
            out << handle << " " << filed.className << " gone\n";
        else if (!(found->second == filed))
            out << handle << " " << filed.className << " changed\n";
    }
    for (const auto& [handle, filed] : after)
        if (!before.count(handle))
            out << handle << " " << filed.className << " new\n";
    return out.str();
}

class SaveLeavesDrawing : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(kodbGetFieldEngine()->registerEvaluatorLoader(&loader), Tarn::eOk); }
    void TearDown() override { (void)kodbGetFieldEngine()->unregisterEvaluatorLoader(&loader); }

    kodb::test::TestHost host;
    Loader loader;
    Folder folder;
};

TEST_F(SaveLeavesDrawing, EveryObjectFilesAsBefore)
{
    for (const int number : {21, 23, 25, 27}) {
        SCOPED_TRACE("version " + std::to_string(number));
        const auto version = static_cast<KoDb::KoDbZsfVersion>(number);
        ContentDrawing drawing(1);
        KoDbDatabase& database = *drawing.database;
        const std::map<std::uint64_t, Filed> before = filedState(database, version);
        ASSERT_GT(before.size(), 100u);
        for (int save = 0; save < 2; ++save) {
            const std::string name = "v" + std::to_string(number) + "-" + std::to_string(save) + ".zsf";
            ASSERT_EQ(database.saveAs(folder.file(name).c_str(), false, version), Tarn::eOk);
            EXPECT_EQ(differences(before, filedState(database, version)), "") << "after save " << save;
        }
    }
}

} // namespace
