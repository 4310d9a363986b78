#include "drawing_support.h"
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
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The drawing of a million lines: random x and y, z of 0, one of 255 colours, in model space, made, edited, undone,
// saved and read in both formats. Every figure is the median of a few runs, judged against the median of the
// yardstick runs taken just before each of them; the scaling figure compares the library's own times at two sizes
// (see measureScaling), and create_first and load_first a first run with the later ones: the first create of the
// process, and the first of as many loads in a process started for them, whose memory is as new as a user's
// program finds it. The sizes come from the environment so that a quick run can be small:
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

/// Makes, appends and closes every line, undo off.
void createLines(KoDbDatabase& database, const std::vector<Line>& lines, std::vector<KoDbObjectId>& ids)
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

/// Seconds of reading a drawing file of lines into a new database and opening every line.
double loadLines(const std::u16string& name, std::size_t lines)
{
    KoDbDatabase back(false, true);
    return bestSeconds(
        [&] {
            check(back.readZsfFile(name.c_str(), KoDbDatabase::kOpenReadShareAll) == Tarn::eOk);
            openEveryLine(back, lines);
        },
        1);
}

/// The loads of a process started for them: the file, its count of lines and the number of loads.
std::vector<double> loadsOfFreshProcess(const std::vector<std::string>& words)
{
    check(words.size() == 3);
    const std::u16string name(words[0].begin(), words[0].end());
    const auto lines = static_cast<std::size_t>(std::stoull(words[1]));
    std::vector<double> seconds;
    for (int run = std::stoi(words[2]); run > 0; --run)
        seconds.push_back(loadLines(name, lines));
    return seconds;
}

/// The drawing at one size and every timed step on it, each answering its seconds. The steps go in the order the
/// figures need: create, then edit and undo in turns, save in both formats, close, and load either file.
class Drawing
{
public:
    explicit Drawing(int count)
        : mLines(drawingLines(count)),
          mFolder(std::filesystem::temp_directory_path() /
                  ("kodb-bench-drawing-" + std::to_string(getpid()) + "-" + std::to_string(count)))
    {
        std::filesystem::create_directories(mFolder);
        mPath = (mFolder / "lines.zsf").string();
        mName.assign(mPath.begin(), mPath.end());
        const std::string textPath = (mFolder / "lines.ztx").string();
        mTextName.assign(textPath.begin(), textPath.end());
    }
    ~Drawing()
    {
        close();
        std::error_code ignored;
        std::filesystem::remove_all(mFolder, ignored);
    }
    Drawing(const Drawing&) = delete;
    Drawing& operator=(const Drawing&) = delete;

    /// Makes the drawing anew in a new database; gives the resident bytes a line it took when asked.
    double create(double* bytesPerLine = nullptr)
    {
        mDatabase.reset();
        // The ids are the benchmark's own: their pages are touched before the resident size is taken.
        mIds.assign(mLines.size(), KoDbObjectId());
        malloc_trim(0);
        const double before = residentBytes();
        mDatabase = std::make_unique<KoDbDatabase>();
        const double seconds = bestSeconds([&] { createLines(*mDatabase, mLines, mIds); }, 1);
        if (bytesPerLine != nullptr)
            *bytesPerLine = (residentBytes() - before) / static_cast<double>(mLines.size());
        return seconds;
    }

    /// Turns undo on for edit and undo.
    void startEditing()
    {
        check(kodbiForceUndo(mDatabase.get()) == Tarn::eOk);
        mController = mDatabase->undoController();
    }
    /// Opens, moves one end of and closes every line, undo on.
    double edit()
    {
        const KoGeVector3d by(1.0, 0.5, 0);
        return bestSeconds(
            [&] {
                mController->writeControl(KoDbUndoController::kCommandBoundary);
                for (const KoDbObjectId id : mIds) {
                    KoDbObject* object = nullptr;
                    check(kodbOpenKoDbObject(object, id, KoDb::kForWrite) == Tarn::eOk);
                    KoDbLine* line = KoDbLine::cast(object);
                    check(line->setEndPoint(line->endPoint() + by) == Tarn::eOk);
                    check(object->close() == Tarn::eOk);
                }
            },
            1);
    }
    double undo()
    {
        return bestSeconds([&] { check(mController->undoCommand(1) == Tarn::eOk); }, 1);
    }
    /// Checks that the undo put every end back, and turns undo off again.
    void stopEditing()
    {
        KoDbObject* first = nullptr;
        check(kodbOpenKoDbObject(first, mIds.front(), KoDb::kForRead) == Tarn::eOk);
        check(KoDbLine::cast(first)->endPoint() == mLines.front().end);
        check(first->close() == Tarn::eOk);
        check(kodbiForceUndo(mDatabase.get(), false) == Tarn::eOk);
        mController = nullptr;
    }

    double save()
    {
        return bestSeconds([&] { check(mDatabase->saveAs(mName.c_str(), true, KoDb::kZsf2010) == Tarn::eOk); }, 1);
    }
    double ztxSave()
    {
        return bestSeconds([&] { check(mDatabase->ztxOut(mTextName.c_str(), 16) == Tarn::eOk); }, 1);
    }
    /// Lets the database go, so that the loads run without it.
    void close()
    {
        mDatabase.reset();
        mIds.clear();
        mIds.shrink_to_fit();
    }
    /// Reads the saved drawing file into a new database and opens every line.
    double load() { return loadLines(mName, mLines.size()); }
    /// Seconds of as many loads of the saved drawing file, one after the other in a process started for them.
    std::vector<double> loadInFreshProcess(int runs) const
    {
        return secondsInFreshProcess("drawing_load", {mPath, std::to_string(mLines.size()), std::to_string(runs)});
    }
    double ztxLoad()
    {
        KoDbDatabase back(false, true);
        return bestSeconds(
            [&] {
                check(back.ztxIn(mTextName.c_str()) == Tarn::eOk);
                openEveryLine(back, mLines.size());
            },
            1);
    }

private:
    std::vector<Line> mLines;
    std::filesystem::path mFolder;
    std::string mPath;
    std::u16string mName, mTextName;
    std::unique_ptr<KoDbDatabase> mDatabase;
    std::vector<KoDbObjectId> mIds;
    KoDbUndoController* mController = nullptr;
};

/// The runs of one figure, each with the yardstick run taken just before it.
struct Samples
{
    std::vector<double> seconds, yardsticks;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

/// Seconds of each figure at one size.
struct Figures
{
    Samples create, edit, undo, save, load, ztxSave, ztxLoad;
    std::vector<double> freshLoads;
    double bytesPerLine = 0;
};

/// Times one run of a figure after one run of the yardstick.
void sample(Samples& samples, Yardstick& yardstick, const std::function<double()>& run)
{
    samples.yardsticks.push_back(yardstick.once());
    samples.seconds.push_back(run());
}

Figures measureAt(int count, int runs, Yardstick& yardstick)
{
    Drawing drawing(count);
    Figures figures;
    for (int run = 0; run < runs; ++run) {
        // The previous run's database goes before the yardstick run, not between it and the timed run.
        drawing.close();
        sample(figures.create, yardstick, [&] { return drawing.create(run == 0 ? &figures.bytesPerLine : nullptr); });
    }
    drawing.startEditing();
    for (int run = 0; run < runs; ++run) {
        sample(figures.edit, yardstick, [&] { return drawing.edit(); });
        sample(figures.undo, yardstick, [&] { return drawing.undo(); });
    }
    drawing.stopEditing();
    for (int run = 0; run < runs; ++run)
        sample(figures.save, yardstick, [&] { return drawing.save(); });
    for (int run = 0; run < runs; ++run)
        sample(figures.ztxSave, yardstick, [&] { return drawing.ztxSave(); });
    drawing.close();
    for (int run = 0; run < runs; ++run)
        sample(figures.load, yardstick, [&] { return drawing.load(); });
    for (int run = 0; run < runs; ++run)
        sample(figures.ztxLoad, yardstick, [&] { return drawing.ztxLoad(); });
    if (runs > 1)
        figures.freshLoads = drawing.loadInFreshProcess(runs);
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
    const Figures main = measureAt(lines, runs, yardstick);
    std::vector<double> all;
    for (const Samples* samples :
         {&main.create, &main.edit, &main.undo, &main.save, &main.load, &main.ztxSave, &main.ztxLoad})
        all.insert(all.end(), samples->yardsticks.begin(), samples->yardsticks.end());
    std::fprintf(stderr, "yardstick: %d lines into SQLite in %.3f s (median of %zu runs, %.3f to %.3f s)\n", lines,
                 median(all), all.size(), *std::min_element(all.begin(), all.end()),
                 *std::max_element(all.begin(), all.end()));
    std::vector<Row> rows = {
        judged("create", main.create, 0.3),    judged("edit", main.edit, 0.3),
        judged("undo", main.undo, 0.5),        judged("save", main.save, 0.75),
        judged("load", main.load, 0.6),        judged("ztx_save", main.ztxSave, 1.3),
        judged("ztx_load", main.ztxLoad, 1.3), {"memory", main.bytesPerLine, "B", 200, false},
    };
    // The first create meets the object heaps as a new process has them, the later ones what the one before left:
    // the first run's time over the median of the later ones (a fair figure when this measurement runs alone).
    if (main.create.seconds.size() > 1) {
        const std::vector<double> later(main.create.seconds.begin() + 1, main.create.seconds.end());
        rows.push_back({"create_first", main.create.seconds.front() / median(later), "x", 1.15, false});
    }
    // The first load of a process started for the loads alone, whose heaps are as new as a user's program has
    // them, over the median of the loads after it in the same process.
    if (main.freshLoads.size() > 1) {
        const std::vector<double> later(main.freshLoads.begin() + 1, main.freshLoads.end());
        std::fprintf(stderr, "loads in a fresh process: first %.3f s, later %.3f s\n", main.freshLoads.front(),
                     median(later));
        rows.push_back({"load_first", main.freshLoads.front() / median(later), "x", 1.15, false});
    }
    return rows;
}

// The worst of the figures' times per line at the large size over the same at the small one.
//
// How it is judged: the machine's speed swings by up to twice within a second (other work on it competes for the
// memory and the shared cache), so times taken minutes or even seconds apart cannot be compared. Each run at the
// large size is therefore paired with runs at the small size of as many lines in all, half of them just before it
// and half just after, and a pair's ratio is the large run's time over the sum of the small runs' times: both sides
// do the same number of lines over the same stretch of time. A figure's ratio is the median of its pairs, and the
// row is the worst figure's. Every step's first run at each size is run once untimed, so that every pair meets
// memory that is laid out and reused alike at both sizes.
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
    // Small runs on each side of a large one: half the lines of the large run, at least one run.
    const int side = std::max(1, (large / small + 1) / 2);
    const double lineRatio = static_cast<double>(2 * side) * small / large;

    Drawing a(small), b(large);
    enum { kCreate, kEdit, kUndo, kSave, kLoad, kZtxSave, kZtxLoad, kFigureCount };
    const char* const names[kFigureCount] = {"create", "edit", "undo", "save", "load", "ztx_save", "ztx_load"};
    std::vector<double> pairs[kFigureCount];
    // The pairs of figures whose steps go in turns (edit and undo; a single step otherwise): the small steps `side`
    // times, the large ones once, the small ones `side` times again.
    const auto pair = [&](std::initializer_list<int> figures, const std::function<void(Drawing&, double*)>& steps) {
        for (int run = 0; run < runs; ++run) {
            double atSmall[2] = {}, atLarge[2] = {};
            for (int at = 0; at < 2 * side; ++at) {
                if (at == side)
                    steps(b, atLarge);
                steps(a, atSmall);
            }
            int index = 0;
            for (const int figure : figures) {
                pairs[figure].push_back(atLarge[index] / atSmall[index] * lineRatio);
                ++index;
            }
        }
    };
    const auto single = [&](int figure, double (Drawing::*step)()) {
        pair({figure}, [step](Drawing& drawing, double* seconds) { seconds[0] += (drawing.*step)(); });
    };

    // The first run of a step at a size lays out fresh memory that later runs reuse: it is left out of the pairs.
    a.create();
    b.create();
    pair({kCreate}, [](Drawing& drawing, double* seconds) { seconds[0] += drawing.create(); });
    for (Drawing* drawing : {&a, &b}) {
        drawing->startEditing();
        drawing->edit();
        drawing->undo();
    }
    pair({kEdit, kUndo}, [](Drawing& drawing, double* seconds) {
        seconds[0] += drawing.edit();
        seconds[1] += drawing.undo();
    });
    a.stopEditing();
    b.stopEditing();
    single(kSave, &Drawing::save);
    single(kZtxSave, &Drawing::ztxSave);
    a.close();
    b.close();
    single(kLoad, &Drawing::load);
    single(kZtxLoad, &Drawing::ztxLoad);

    double worst = 0;
    std::string perFigure, everyPair;
    const auto append = [](std::string& text, const char* format, double value) {
        char figure[32];
        std::snprintf(figure, sizeof figure, format, value);
        text += figure;
    };
    for (int figure = 0; figure < kFigureCount; ++figure) {
        const double ratio = median(pairs[figure]);
        worst = std::max(worst, ratio);
        append(perFigure, " %.2f", ratio);
        everyPair += std::string(" ") + names[figure];
        for (const double value : pairs[figure])
            append(everyPair, " %.3f", value);
    }
    std::fprintf(stderr, "scaling per figure (create edit undo save load ztx_save ztx_load):%s\n", perFigure.c_str());
    std::fprintf(stderr, "  every pair, %d small runs of %d lines around each large run of %d:%s\n", 2 * side, small,
                 large, everyPair.c_str());
    return {{"scaling", worst, "x", 1.3, false}};
}

const bool registered = addMeasurement("drawing", measureDrawing) && addMeasurement("scaling", measureScaling) &&
                        addFreshStep("drawing_load", loadsOfFreshProcess);

} // namespace
