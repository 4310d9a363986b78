#include "harness.h"

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/entities/extents.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/entities/modeler_base/modeler.h>
#include <kodb/foundation/basics/darray.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/solids/entities/solid3d.h>

#include "entities/modeler_base/modeler_calls.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace kodbbench;

constexpr int kSolids = 1000;
// Rounds of the save, the read and the kernel's own write and read, taken in turn.
constexpr int kRounds = 5;

/// The modeler's entries that the benchmark calls itself, found by their numbers: the library keeps its own calls
/// of them to itself.
template <typename Function>
Function entry(std::int32_t number, const char* name)
{
    auto* found = reinterpret_cast<Function>(kodb::modelerEntry(number, name));
    check(found != nullptr);
    return found;
}

// A block with two holes through it, its four upright edges rounded; each a little larger than the one before.
KoDb3dSolid* holder(int at)
{
    const double length = 10.0 + at * 1e-3;
    auto* solid = new KoDb3dSolid;
    check(solid->createBox(length, 8, 6) == Tarn::eOk);
    for (const double x : {-2.5, 2.5}) {
        KoDb3dSolid hole;
        check(hole.createFrustum(6, 1, 1, 1) == Tarn::eOk);
        check(hole.transformBy(KoGeMatrix3d::translation(KoGeVector3d(x, 0, 0))) == Tarn::eOk);
        check(solid->booleanOper(KoDb::kBoolSubtract, &hole) == Tarn::eOk);
    }
    // The upright edges of the block are those whose box is a segment along Z at a corner.
    std::vector<KoDbSubentId> edges;
    Darray all;
    const auto edgesOf = entry<decltype(&kodb::getAllEdges)>(73, "getAllEdges");
    const auto extentsOf = entry<decltype(&kodb::modelerGetExtents)>(125, "modelerGetExtents");
    check(edgesOf(static_cast<BODY*>(solid->body()), all, 0) == Tarn::eOk);
    for (std::int32_t i = 0; i < all.length(); ++i) {
        KoGePoint3d low;
        KoGePoint3d high;
        check(extentsOf(static_cast<ENTITY*>(all[i]), low, high) == Tarn::eOk);
        if (std::abs(std::abs(low.x) - length / 2) < 1e-9 && std::abs(std::abs(low.y) - 4) < 1e-9 &&
            std::abs(low.x - high.x) < 1e-9 && std::abs(low.y - high.y) < 1e-9)
            edges.push_back(solid->internalSubentId(all[i]));
    }
    check(edges.size() == 4);
    KoArray<KoDbSubentId*> ids;
    KoGeDoubleArray radius;
    KoGeDoubleArray setback;
    for (KoDbSubentId& edge : edges) {
        ids.append(&edge);
        radius.append(0.5);
        setback.append(0.0);
    }
    check(solid->filletEdges(ids, radius, setback, setback) == Tarn::eOk);
    return solid;
}

std::vector<Row> measureSolids()
{
    check(kodbModelerStart() > 0);
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("kodb-bench-solid-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "solids.zsf").string();
    const std::u16string name(path.begin(), path.end());

    double save = 0;
    double load = 0;
    double kernelWrite = 1e300;
    double kernelRead = 1e300;
    {
        KoDbDatabase drawing;
        Darray bodies;
        {
            KoDbObjectPointer<KoDbBlockTableRecord> model(drawing.currentSpaceId(), KoDb::kForWrite);
            check(model.status() == Tarn::eOk);
            for (int at = 0; at < kSolids; ++at) {
                KoDb3dSolid* solid = holder(at);
                (void)bodies.add(solid->body());
                check(model->appendKoDbEntity(solid) == Tarn::eOk);
                check(solid->close() == Tarn::eOk);
            }
        }
        // Each round times a save, a read and the kernel's own write and read in turn, so that both sides meet
        // the same moments of a shared machine; the best round of each counts. A read is timed up to the drawing
        // it gives; the drawing goes after the clock stops, as the shapes the kernel reads do.
        const auto kernel = entry<decltype(&kodb::modelerMeasureKernelStorage)>(596, "modelerMeasureKernelStorage");
        save = 1e300;
        load = 1e300;
        for (int round = 0; round < kRounds; ++round) {
            save = std::min(
                save,
                bestSeconds([&] { check(drawing.saveAs(name.c_str(), true, KoDb::kZsfCurrent) == Tarn::eOk); }, 1));
            std::unique_ptr<KoDbDatabase> back;
            const auto start = std::chrono::steady_clock::now();
            back = std::make_unique<KoDbDatabase>(false, true);
            check(back->readZsfFile(name.c_str(), KoDbDatabase::kOpenReadShareAll) == Tarn::eOk);
            load = std::min(load, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            back.reset();
            double write = 0;
            double read = 0;
            check(kernel(bodies, write, read) == Tarn::eOk);
            kernelWrite = std::min(kernelWrite, write);
            kernelRead = std::min(kernelRead, read);
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    (void)kodbModelerEnd();
    return {
        {"solid_save", save, "s", 1.3 * kernelWrite, false},
        {"solid_load", load, "s", 1.3 * kernelRead, false},
    };
}

const bool registered = addMeasurement("solid", measureSolids);

} // namespace
