#include "harness.h"
#include "yardstick.h"

#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/filers/filer_types.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/undo/undo_controller.h>
#include <kodb/entities/curves/line.h>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

// The drawing of a million lines: random x and y, z of 0, one of 255 colours, in model space, made, edited, undone,
// saved and read in both formats. Every figure is the median of a few runs; the sizes come from the environment so
// that a quick run can be small:
//   KODB_BENCH_LINES     lines of the main figures (1000000)
//   KODB_BENCH_SCALING   the two sizes of the scaling figure, "small,large" (250000,4000000); "off" leaves it out
//   KODB_BENCH_RUNS      runs a figure takes the median of (3)

namespace {

using namespace kodbbench;

std::int64_t setting(const char* name, std::int64_t fallback)
{
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::strtoll(text, nullptr, 10) : fallback;
}

double residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    std::int64_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

struct Line
{
    KoGePoint3d start, end;
    std::uint16_t color;
};

std::vector<Line> drawingLines(int count)
{
    std::vector<Line> lines;
    lines.reserve(static_cast<std::size_t>(count));
    for (const RandomLine& line : randomLines(count))
        lines.push_back({KoGePoint3d(line.x1, line.y1, 0), KoGePoint3d(line.x2, line.y2, 0), line.color});
    return lines;
}

KoDbBlockTableRecord* openModelSpace(KoDbDatabase& database, KoDb::OpenMode mode)
{
    KoDbBlockTable* table = nullptr;
    check(database.getSymbolTable(table, KoDb::kForRead) == Tarn::eOk);
    KoDbBlockTableRecord* space = nullptr;
    check(table->getAt(u"*Model_Space", space, mode) == Tarn::eOk);
    check(table->close() == Tarn::eOk);
    return space;
}

/// Makes, appends and closes every line, undo off.
void create(KoDbDatabase& database, const std::vector<Line>& lines, std::vector<KoDbObjectId>& ids)
{
    database.disableUndoRecording(true);
    KoDbBlockTableRecord* space = openModelSpace(database, KoDb::kForWrite);
    ids.resize(lines.size());
    for (std::size_t at = 0; at < lines.size(); ++at) {
        auto* line = new KoDbLine(lines[at].start, lines[at].end);
        check(line->setColorIndex(lines[at].color) == Tarn::eOk);
        check(space->appendKoDbEntity(ids[at], line) == Tarn::eOk);
        check(line->close() == Tarn::eOk);
    }
    check(space->close() == Tarn::eOk);
    database.disableUndoRecording(false);
}

/// Opens every line of model space, checks it is one, and closes it.
void openEveryLine(KoDbDatabase& database, std::size_t expected)
{
    KoDbBlockTableRecord* space = openModelSpace(database, KoDb::kForRead);
    KoDbBlockTableRecordIterator* iterator = nullptr;
    check(space->newIterator(iterator) == Tarn::eOk);
    std::size_t count = 0;
    for (; !iterator->done(); iterator->step()) {
        KoDbEntity* entity = nullptr;
        check(iterator->getEntity(entity, KoDb::kForRead) == Tarn::eOk);
        check(KoDbLine::cast(entity) != nullptr);
        check(entity->close() == Tarn::eOk);
        ++count;
    }
    delete iterator;
    check(space->close() == Tarn::eOk);
    check(count == expected);
}

/// Seconds of each figure at one size, medians of the runs.
struct Figures
{
    double create = 0, edit = 0, undo = 0, save = 0, load = 0, ztxSave = 0, ztxLoad = 0;
    double bytesPerLine = 0;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

Figures measureAt(int count, int runs)
{
    const std::vector<Line> lines = drawingLines(count);
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("kodb-bench-drawing-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "lines.zsf").string();
    const std::u16string name(path.begin(), path.end());
    const std::string textPath = (folder / "lines.ztx").string();
    const std::u16string textName(textPath.begin(), textPath.end());

    Figures figures;
    std::vector<double> creates, edits, undos, saves, loads, ztxSaves, ztxLoads;
    std::unique_ptr<KoDbDatabase> database;
    std::vector<KoDbObjectId> ids;
    for (int run = 0; run < runs; ++run) {
        database.reset();
        // The ids are the benchmark's own: their pages are touched before the resident size is taken.
        ids.assign(lines.size(), KoDbObjectId());
        malloc_trim(0);
        const double before = residentBytes();
        database = std::make_unique<KoDbDatabase>();
        creates.push_back(bestSeconds([&] { create(*database, lines, ids); }, 1));
        if (run == 0)
            figures.bytesPerLine = (residentBytes() - before) / count;
    }

    check(kodbiForceUndo(database.get()) == Tarn::eOk);
    KoDbUndoController* controller = database->undoController();
    const KoGeVector3d by(1.0, 0.5, 0);
    for (int run = 0; run < runs; ++run) {
        edits.push_back(bestSeconds(
            [&] {
                controller->writeControl(KoDbUndoController::kCommandBoundary);
                for (const KoDbObjectId id : ids) {
                    KoDbObject* object = nullptr;
                    check(kodbOpenKoDbObject(object, id, KoDb::kForWrite) == Tarn::eOk);
                    KoDbLine* line = KoDbLine::cast(object);
                    check(line->setEndPoint(line->endPoint() + by) == Tarn::eOk);
                    check(object->close() == Tarn::eOk);
                }
            },
            1));
        undos.push_back(bestSeconds([&] { check(controller->undoCommand(1) == Tarn::eOk); }, 1));
    }
    // The undo put every end back.
    KoDbObject* first = nullptr;
    check(kodbOpenKoDbObject(first, ids.front(), KoDb::kForRead) == Tarn::eOk);
    check(KoDbLine::cast(first)->endPoint() == lines.front().end);
    check(first->close() == Tarn::eOk);
    check(kodbiForceUndo(database.get(), false) == Tarn::eOk);

    for (int run = 0; run < runs; ++run)
        saves.push_back(
            bestSeconds([&] { check(database->saveAs(name.c_str(), true, KoDb::kZsf2010) == Tarn::eOk); }, 1));
    for (int run = 0; run < runs; ++run)
        ztxSaves.push_back(bestSeconds([&] { check(database->ztxOut(textName.c_str(), 16) == Tarn::eOk); }, 1));
    database.reset();
    ids.clear();
    ids.shrink_to_fit();

    for (int run = 0; run < runs; ++run) {
        KoDbDatabase back(false, true);
        loads.push_back(bestSeconds(
            [&] {
                check(back.readZsfFile(name.c_str(), KoDbDatabase::kOpenReadShareAll) == Tarn::eOk);
                openEveryLine(back, lines.size());
            },
            1));
    }
    for (int run = 0; run < runs; ++run) {
        KoDbDatabase back(false, true);
        ztxLoads.push_back(bestSeconds(
            [&] {
                check(back.ztxIn(textName.c_str()) == Tarn::eOk);
                openEveryLine(back, lines.size());
            },
            1));
    }
    std::filesystem::remove_all(folder);

    figures.ztxSave = median(ztxSaves);
    figures.ztxLoad = median(ztxLoads);
    figures.create = median(creates);
    figures.edit = median(edits);
    figures.undo = median(undos);
    figures.save = median(saves);
    figures.load = median(loads);
    return figures;
}

std::vector<Row> measureDrawing()
{
    const int lines = static_cast<int>(setting("KODB_BENCH_LINES", 1000000));
    const int runs = std::max(1, static_cast<int>(setting("KODB_BENCH_RUNS", 3)));
    check(lines > 0);

    const Figures main = measureAt(lines, runs);
    std::vector<double> yardsticks;
    for (int run = 0; run < runs; ++run)
        yardsticks.push_back(sqliteLineInsertSeconds(lines));
    const double y = median(yardsticks);
    std::vector<Row> rows = {
        {"create", main.create, "s", 0.6 * y, false},    {"edit", main.edit, "s", 0.6 * y, false},
        {"undo", main.undo, "s", 0.9 * y, false},        {"save", main.save, "s", 1.5 * y, false},
        {"load", main.load, "s", 1.25 * y, false},       {"ztx_save", main.ztxSave, "s", 2.5 * y, false},
        {"ztx_load", main.ztxLoad, "s", 2.5 * y, false}, {"memory", main.bytesPerLine, "B", 260, false},
    };

    std::fprintf(stderr, "yardstick: %d lines into SQLite in %.3f s\n", lines, y);
    return rows;
}

// The worst of the figures' times per line at the large size over the same at the small one.
std::vector<Row> measureScaling()
{
    const int runs = std::max(1, static_cast<int>(setting("KODB_BENCH_RUNS", 3)));
    const char* scaling = std::getenv("KODB_BENCH_SCALING");
    const std::string sizes = scaling != nullptr && *scaling != '\0' ? scaling : "250000,4000000";
    if (sizes == "off")
        return {};
    const std::size_t comma = sizes.find(',');
    check(comma != std::string::npos);
    const int small = std::stoi(sizes.substr(0, comma));
    const int large = std::stoi(sizes.substr(comma + 1));
    check(small > 0 && large > small);
    const Figures a = measureAt(small, runs);
    const Figures b = measureAt(large, runs);
    const double ratios[] = {b.create / a.create, b.edit / a.edit,       b.undo / a.undo,      b.save / a.save,
                             b.load / a.load,     b.ztxSave / a.ztxSave, b.ztxLoad / a.ztxLoad};
    std::fprintf(stderr, "scaling per figure (create edit undo save load ztx_save ztx_load):");
    for (const double ratio : ratios)
        std::fprintf(stderr, " %.2f", ratio * small / large);
    std::fprintf(stderr, "\n");
    const double worst = *std::max_element(std::begin(ratios), std::end(ratios)) * small / large;
    return {{"scaling", worst, "x", 1.3, false}};
}

const bool registered = addMeasurement("drawing", measureDrawing) && addMeasurement("scaling", measureScaling);

} // namespace
