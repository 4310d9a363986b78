#include "harness.h"

#include <kodb/database/filers/filer_types.h>
#include <kodb/entities/modeler_base/modeler.h>
#include <kodb/foundation/basics/darray.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>

#include "database/filers/binary/memory_filer.h"
#include "entities/modeler_base/modeler_calls.h"
#include "solids/modeler/stored_bodies.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

using namespace kodbbench;

constexpr int kSolids = 1000;

/// The modeler's entries that the benchmark calls, found by their numbers.
struct Entries
{
    template <typename Function>
    static Function find(std::int32_t number, const char* name)
    {
        auto* entry = reinterpret_cast<Function>(kodb::modelerEntry(number, name));
        check(entry != nullptr);
        return entry;
    }

    decltype(&kodb::modelerMakeBox) makeBox = find<decltype(makeBox)>(40, "modelerMakeBox");
    decltype(&kodb::modelerMakeFrustum) makeFrustum = find<decltype(makeFrustum)>(42, "modelerMakeFrustum");
    decltype(&kodb::modelerTransformBody) transform = find<decltype(transform)>(52, "modelerTransformBody");
    decltype(&kodb::modelerBoolOperBodies) boolean = find<decltype(boolean)>(54, "modelerBoolOperBodies");
    decltype(&kodb::getAllEdges) edges = find<decltype(edges)>(73, "getAllEdges");
    decltype(&kodb::modelerGetCurveEndPoints) ends = find<decltype(ends)>(65, "modelerGetCurveEndPoints");
    decltype(&kodb::modelerSetEntityRounds) rounds = find<decltype(rounds)>(144, "modelerSetEntityRounds");
    decltype(&kodb::modelerPerformBlend) blend = find<decltype(blend)>(140, "modelerPerformBlend");
    decltype(&kodb::modelerDeleteEntity) erase = find<decltype(erase)>(32, "modelerDeleteEntity");
    decltype(&kodb::modelerMeasureKernelStorage) kernel = find<decltype(kernel)>(596, "modelerMeasureKernelStorage");
};

// A block with two holes through it, its four upright edges rounded; each a little larger than the one before.
BODY* holder(const Entries& modeler, int at)
{
    const double length = 10.0 + at * 1e-3;
    BODY* body = nullptr;
    check(modeler.makeBox(length, 8, 6, body) == Tarn::eOk);
    for (const double x : {-2.5, 2.5}) {
        BODY* hole = nullptr;
        check(modeler.makeFrustum(6, 1, 1, 1, hole) == Tarn::eOk);
        KoGeMatrix3d shift;
        shift(0, 3) = x;
        check(modeler.transform(hole, shift) == Tarn::eOk);
        check(modeler.boolean(KoDb::kBoolSubtract, hole, body) == Tarn::eOk);
    }
    Darray all;
    check(modeler.edges(body, all, 0) == Tarn::eOk);
    Darray upright;
    for (std::int32_t i = 0; i < all.length(); ++i) {
        KoGePoint3d start;
        KoGePoint3d end;
        modeler.ends(static_cast<ENTITY*>(all[i]), start, end);
        if (std::abs(std::abs(start.x) - length / 2) < 1e-9 && std::abs(std::abs(start.y) - 4) < 1e-9 &&
            std::abs(start.x - end.x) < 1e-9 && std::abs(start.y - end.y) < 1e-9)
            (void)upright.add(all[i]);
    }
    check(upright.length() == 4);
    check(modeler.rounds(upright, 0.5, 0.0, 0.0) == Tarn::eOk);
    Darray changed;
    check(modeler.blend(upright, changed) == Tarn::eOk);
    return body;
}

std::vector<Row> measureSolids()
{
    check(kodbModelerStart() > 0);
    const Entries modeler;
    std::vector<BODY*> bodies;
    for (int at = 0; at < kSolids; ++at)
        bodies.push_back(holder(modeler, at));

    // The records as a drawing of the current format holds them, each in the filer of its object.
    std::vector<std::unique_ptr<KoDbMemoryZsfFiler>> records;
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        records.push_back(std::make_unique<KoDbMemoryZsfFiler>());
        records.back()->setVersion(KoDb::kZsfCurrent, KoDb::kMReleaseCurrent);
    }
    const double save = bestSeconds([&] {
        for (std::size_t i = 0; i < bodies.size(); ++i) {
            KoDbMemoryZsfFiler& filer = *records[i];
            filer.reset();
            check(kodbAcisSaveEntityToZsfFiler2(&filer, reinterpret_cast<ENTITY*>(bodies[i]), nullptr) == Tarn::eOk);
        }
    });
    const double load = bestSeconds([&] {
        for (const std::unique_ptr<KoDbMemoryZsfFiler>& filer : records) {
            check(filer->seek(0, 0) == Tarn::eOk);
            ENTITY* restored = nullptr;
            check(kodbAcisRestoreEntityFromZsfFiler(filer.get(), restored) == Tarn::eOk && restored);
            check(modeler.erase(restored) == Tarn::eOk);
        }
    });

    // The kernel's own write and read of the same shapes, in the same run.
    Darray list;
    for (BODY* body : bodies)
        (void)list.add(body);
    double kernelWrite = 1e300;
    double kernelRead = 1e300;
    for (int run = 0; run < 3; ++run) {
        double write = 0;
        double read = 0;
        check(modeler.kernel(list, write, read) == Tarn::eOk);
        kernelWrite = std::min(kernelWrite, write);
        kernelRead = std::min(kernelRead, read);
    }
    for (BODY* body : bodies)
        check(modeler.erase(reinterpret_cast<ENTITY*>(body)) == Tarn::eOk);
    (void)kodbModelerEnd();
    return {
        {"solid_save", save, "s", 1.3 * kernelWrite, false},
        {"solid_load", load, "s", 1.3 * kernelRead, false},
    };
}

const bool registered = addMeasurement("solid", measureSolids);

} // namespace
