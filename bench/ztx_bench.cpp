/*
 * Times writing a drawing of a million lines to an exchange file and reading it back, and
 * registers the measurement as "ztx" while the program's globals are initialised. Filling the
 * drawing is not timed. The load reads the file that the save wrote, so their order matters, and
 * the folder goes once both are done. Ten times SQLite's time for the same number of lines stands
 * beside each result.
 */
#include "harness.h"
#include "yardstick.h"

#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/curves/line.h>

#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

using namespace kodbbench;

constexpr int kLines = 1000000;

void fill(KoDbDatabase& database)
{
    KoDbObject* table = nullptr;
    check(kodbOpenKoDbObject(table, database.blockTableId(), KoDb::kForRead) == Tarn::eOk);
    // The id is taken while the table is still open; from here on the id alone is enough to open
    // model space.
    const KoDbObjectId spaceId = KoDbBlockTable::cast(table)->modelSpaceId();
    check(table->close() == Tarn::eOk);
    KoDbObject* object = nullptr;
    check(kodbOpenKoDbObject(object, spaceId, KoDb::kForWrite) == Tarn::eOk);
    auto* space = KoDbBlockTableRecord::cast(object);
    for (int i = 0; i < kLines; ++i) {
        // For i = 3 the line runs from about (0.3, 1, 0) to (4, 9, 0.5). Tenths and thirds mostly
        // have no exact binary form, so the text has long reals to carry.
        auto* line = new KoDbLine(KoGePoint3d(i * 0.1, i / 3.0, 0.0), KoGePoint3d(i + 1.0, 2.0 * i + 3.0, 0.5));
        check(space->appendKoDbEntity(line) == Tarn::eOk);
        // Closed at once, so that a million lines do not stay open while the drawing fills.
        check(line->close() == Tarn::eOk);
    }
    check(space->close() == Tarn::eOk);
}

std::vector<Row> measureExchangeFiles()
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("kodb-bench-ztx-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "lines.ztx").string();
    const std::u16string name(path.begin(), path.end());

    KoDbDatabase database;
    fill(database);
    const double save = bestSeconds([&] { check(database.ztxOut(name.c_str(), 16) == Tarn::eOk); }, 1);
    const double load = bestSeconds(
        [&] {
            KoDbDatabase back(false, true);
            check(back.ztxIn(name.c_str()) == Tarn::eOk);
        },
        1);
    std::filesystem::remove_all(folder);

    const double sqlite = sqliteLineInsertSeconds(kLines);
    return {
        {"ztx_save.million_lines_text16", save, "s", 10 * sqlite, false},
        {"ztx_load.million_lines_text16", load, "s", 10 * sqlite, false},
    };
}

const bool registered = addMeasurement("ztx", measureExchangeFiles);

} // namespace
