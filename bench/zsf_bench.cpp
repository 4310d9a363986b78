/*
 * Builds one drawing of 100,000 small records, times saving it and loading it back, and registers
 * the measurement as "zsf" while the program's globals are initialised. The drawing is filled
 * once, outside the timed parts. The loads read the file that the saves leave in a temporary
 * folder named by the process id, so the save has to be measured first. SQLite's time for as many
 * lines is taken in the same run, and ten times that stands beside each result.
 */
#include "harness.h"
#include "yardstick.h"

#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/xrecord.h>

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using namespace kodbbench;

constexpr int kRecords = 100000;

/// Records of one integer and two points, the same data as a line, in one dictionary of the drawing.
void fill(KoDbDatabase& database)
{
    KoDbObject* object = nullptr;
    check(kodbOpenKoDbObject(object, database.namedObjectsDictionaryId(), KoDb::kForWrite) == Tarn::eOk);
    auto* named = KoDbDictionary::cast(object);
    check(named != nullptr);
    for (int i = 0; i < kRecords; ++i) {
        resbuf number{};
        number.restype = 90;
        number.resval.rlong = i;
        resbuf start{};
        start.restype = 10;
        start.resval.rpoint[0] = i;
        start.resval.rpoint[1] = 2.0 * i;
        resbuf end{};
        end.restype = 11;
        end.resval.rpoint[0] = i + 1.0;
        end.resval.rpoint[1] = 2.0 * i + 3.0;
        // The chain is number, start, end, all on the stack of this pass; end links to nothing and
        // so closes it. For i = 2 it holds 2, then (2, 4), then (3, 7).
        number.rbnext = &start;
        start.rbnext = &end;
        auto* xrecord = new KoDbXrecord;
        KoDbObjectId id;
        const std::string key = "L" + std::to_string(i);
        // The record goes into the dictionary before it gets its data, and is closed within the
        // pass, so open records do not pile up. The keys L0 to L99999 are plain ASCII, so widening
        // them char by char is exact.
        check(named->setAt(std::u16string(key.begin(), key.end()).c_str(), xrecord, id) == Tarn::eOk);
        check(xrecord->setFromRbChain(number) == Tarn::eOk);
        check(xrecord->close() == Tarn::eOk);
    }
    check(named->close() == Tarn::eOk);
}

std::vector<Row> measureFiles()
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("kodb-bench-zsf-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "lines.zsf").string();
    const std::u16string name(path.begin(), path.end());

    KoDbDatabase database;
    fill(database);
    const double save = bestSeconds([&] { check(database.saveAs(name.c_str()) == Tarn::eOk); }, 3);
    const double load = bestSeconds(
        [&] {
            // Built and destroyed inside the timed call, so the load figure includes setting up
            // and tearing down the database.
            KoDbDatabase back(false, true);
            check(back.readZsfFile(name.c_str(), KoDbDatabase::kOpenReadShareAll) == Tarn::eOk);
        },
        3);
    std::filesystem::remove_all(folder);

    const double sqlite = sqliteLineInsertSeconds(kRecords);
    return {
        {"save.hundred_thousand_line_records", save, "s", 10 * sqlite, false},
        {"load.hundred_thousand_line_records", load, "s", 10 * sqlite, false},
    };
}

const bool registered = addMeasurement("zsf", measureFiles);

} // namespace
