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
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The drawing of a million lines: random x and y, z of 0, one of 255 colours, in model space, made, edited, undone,
// saved and read in both formats. Every figure is the median of a few runs, judged against the median of the
// yardstick runs taken just before each of them; the sizes come from the environment so that a quick run can be
// small:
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

/// The runs of one figure, each with the yardstick run taken just before it when the figure is judged against it.
struct Samples
{
    std::vector<double> seconds, yardsticks;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

/// Seconds of each figure at one size, medians of the runs.
struct Figures
{
    Samples create, edit, undo, save, load, ztxSave, ztxLoad;
    double bytesPerLine = 0;
};

/// Times one run of a figure, after one run of the yardstick when there is one.
void sample(Samples& samples, Yardstick* yardstick, const std::function<void()>& work)
{
    if (yardstick != nullptr)
        samples.yardsticks.push_back(yardstick->once());
    samples.seconds.push_back(bestSeconds(work, 1));
}

Figures measureAt(int count, int runs, Yardstick* yardstick)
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
    std::unique_ptr<KoDbDatabase> database;
    std::vector<KoDbObjectId> ids;
    for (int run = 0; run < runs; ++run) {
        database.reset();
        if (yardstick != nullptr)
            figures.create.yardsticks.push_back(yardstick->once());
        // The ids are the benchmark's own: their pages are touched before the resident size is taken.
        ids.assign(lines.size(), KoDbObjectId());
        malloc_trim(0);
        const double before = residentBytes();
        database = std::make_unique<KoDbDatabase>();
        sample(figures.create, nullptr, [&] { create(*database, lines, ids); });
        if (run == 0)
            figures.bytesPerLine = (residentBytes() - before) / count;
    }

    check(kodbiForceUndo(database.get()) == Tarn::eOk);
    KoDbUndoController* controller = database->undoController();
    const KoGeVector3d by(1.0, 0.5, 0);
    for (int run = 0; run < runs; ++run) {
        sample(figures.edit, yardstick, [&] {
            controller->writeControl(KoDbUndoController::kCommandBoundary);
            for (const KoDbObjectId id : ids) {
                KoDbObject* object = nullptr;
                check(kodbOpenKoDbObject(object, id, KoDb::kForWrite) == Tarn::eOk);
                KoDbLine* line = KoDbLine::cast(object);
                check(line->setEndPoint(line->endPoint() + by) == Tarn::eOk);
                check(object->close() == Tarn::eOk);
            }
        });
        sample(figures.undo, yardstick, [&] { check(controller->undoCommand(1) == Tarn::eOk); });
    }
    // The undo put every end back.
    KoDbObject* first = nullptr;
    check(kodbOpenKoDbObject(first, ids.front(), KoDb::kForRead) == Tarn::eOk);
    check(KoDbLine::cast(first)->endPoint() == lines.front().end);
    check(first->close() == Tarn::eOk);
    check(kodbiForceUndo(database.get(), false) == Tarn::eOk);

    for (int run = 0; run < runs; ++run)
        sample(figures.save, yardstick,
               [&] { check(database->saveAs(name.c_str(), true, KoDb::kZsf2010) == Tarn::eOk); });
    for (int run = 0; run < runs; ++run)
        sample(figures.ztxSave, yardstick, [&] { check(database->ztxOut(textName.c_str(), 16) == Tarn::eOk); });
    database.reset();
    ids.clear();
    ids.shrink_to_fit();

    for (int run = 0; run < runs; ++run) {
        KoDbDatabase back(false, true);
        sample(figures.load, yardstick, [&] {
            check(back.readZsfFile(name.c_str(), KoDbDatabase::kOpenReadShareAll) == Tarn::eOk);
            openEveryLine(back, lines.size());
        });
    }
    for (int run = 0; run < runs; ++run) {
        KoDbDatabase back(false, true);
        sample(figures.ztxLoad, yardstick, [&] {
            check(back.ztxIn(textName.c_str()) == Tarn::eOk);
            openEveryLine(back, lines.size());
        });
    }
    std::filesystem::remove_all(folder);
    return figures;
}

/// A figure's row: the median of its runs against the median of the yardstick runs taken next to them.
Row judged(const char* name, const Samples& samples, double times)
{
    return {name, median(samples.seconds), "s", times * median(samples.yardsticks), false};
}

std::vector<Row> measureDrawing()
{
    const int lines = static_cast<int>(setting("KODB_BENCH_LINES", 1000000));
    const int runs = std::max(1, static_cast<int>(setting("KODB_BENCH_RUNS", 3)));
    check(lines > 0);

    Yardstick yardstick(lines);
    const Figures main = measureAt(lines, runs, &yardstick);
    std::vector<double> all;
    for (const Samples* samples :
         {&main.create, &main.edit, &main.undo, &main.save, &main.load, &main.ztxSave, &main.ztxLoad})
        all.insert(all.end(), samples->yardsticks.begin(), samples->yardsticks.end());
    std::fprintf(stderr, "yardstick: %d lines into SQLite in %.3f s (median of %zu runs, %.3f to %.3f s)\n", lines,
                 median(all), all.size(), *std::min_element(all.begin(), all.end()),
                 *std::max_element(all.begin(), all.end()));
    return {
        judged("create", main.create, 0.6),    judged("edit", main.edit, 0.6),
        judged("undo", main.undo, 0.9),        judged("save", main.save, 1.5),
        judged("load", main.load, 1.25),       judged("ztx_save", main.ztxSave, 2.5),
        judged("ztx_load", main.ztxLoad, 2.5), {"memory", main.bytesPerLine, "B", 260, false},
    };
}

// The worst of the figures' times per line at the large size over the same at the small one. The machine's speed
// drifts between the two sizes, so each run is taken over the yardstick run just before it, a yardstick of the
// small size's lines at both sizes: what is left is how our own work grows with the drawing.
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
    Yardstick probe(small);
    const Figures a = measureAt(small, runs, &probe);
    const Figures b = measureAt(large, runs, &probe);
    const auto raw = [&](const Samples& atLarge, const Samples& atSmall) {
        return median(atLarge.seconds) / median(atSmall.seconds) * small / large;
    };
    // Each run over the yardstick run just before it, the median of those.
    const auto overYardstick = [](const Samples& samples) {
        std::vector<double> ratios;
        for (std::size_t run = 0; run < samples.seconds.size() && run < samples.yardsticks.size(); ++run)
            ratios.push_back(samples.seconds[run] / samples.yardsticks[run]);
        return median(ratios);
    };
    const auto steady = [&](const Samples& atLarge, const Samples& atSmall) {
        return overYardstick(atLarge) / overYardstick(atSmall) * small / large;
    };
    const std::pair<const Samples*, const Samples*> figures[] = {
        {&b.create, &a.create}, {&b.edit, &a.edit},       {&b.undo, &a.undo},       {&b.save, &a.save},
        {&b.load, &a.load},     {&b.ztxSave, &a.ztxSave}, {&b.ztxLoad, &a.ztxLoad},
    };
    double worst = 0;
    std::string perFigure, asTimed;
    const auto append = [](std::string& text, double ratio) {
        char figure[32];
        std::snprintf(figure, sizeof figure, " %.2f", ratio);
        text += figure;
    };
    for (const auto& [atLarge, atSmall] : figures) {
        const double ratio = steady(*atLarge, *atSmall);
        worst = std::max(worst, ratio);
        append(perFigure, ratio);
        append(asTimed, raw(*atLarge, *atSmall));
    }
    std::fprintf(stderr, "scaling per figure (create edit undo save load ztx_save ztx_load):%s\n", perFigure.c_str());
    std::fprintf(stderr, "  the same from the times alone, the machine's drift left in:%s\n", asTimed.c_str());
    return {{"scaling", worst, "x", 1.3, false}};
}

const bool registered = addMeasurement("drawing", measureDrawing) && addMeasurement("scaling", measureScaling);

} // namespace
