/*
 * Supplies the drawing side of a seeded random test: `edit` makes one change, `now` reduces the
 * objects in memory to a plain value, and `readBack` builds the same kind of value from a second
 * database. The two id lists tie these together. They only grow, so erased and undone objects stay
 * in them and `now` filters by liveness. In `edit`, `command()` comes after the target is picked
 * and before the first change, so a choice with no target returns without starting a command.
 */
#include "model_run.h"

#include <map>
#include <set>

// Random edits of lines and layers, nested transactions, aborts, undo, redo and saves read back, each step checked
// against a model: what is in the drawing by handle.

namespace {

// The layer is held by handle, not object id, so that a line read into another database can
// compare equal.
struct LineModel
{
    KoDbHandle layer;
    std::uint16_t color = 256;
    // Only the x of the end point is kept; `edit` moves an end with y equal to x and z at 0.
    double end = 1.0;
    bool operator==(const LineModel&) const = default;
};

// Both containers are ordered by handle, so equality does not depend on the order in which objects
// were made.
struct Model
{
    std::map<KoDbHandle, LineModel> lines; ///< the live lines
    std::set<KoDbHandle> layers;           ///< the live layers
    bool operator==(const Model&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Model& model)
{
    for (const auto& [handle, line] : model.lines)
        out << "line " << handle.value() << " layer " << line.layer.value() << " color " << line.color << " end "
            << line.end << "; ";
    for (const KoDbHandle& handle : model.layers)
        out << "layer " << handle.value() << "; ";
    return out;
}

class UndoModel : public editing::ModelRun<Model>
{
protected:
    // Layer "0" is never erased here, as `pickEmptyLayer` skips it, so the new-line branch of
    // `edit` needs no null check on its layer.
    UndoModel() : ModelRun(9) { layerIds.push_back(database.layerZero()); }

    /// What the drawing holds now, read from the objects in memory whatever their open state.
    Model now() override
    {
        Model model;
        for (KoDbObjectId id : lineIds) {
            if (!editing::isLive(id))
                continue;
            const auto* line = KoDbLine::cast(id.stub()->forwarded()->residentObject());
            model.lines[id.handle()] = {line->layerId().handle(), line->colorIndex(), line->endPoint().x};
        }
        for (KoDbObjectId id : layerIds)
            if (editing::isLive(id))
                model.layers.insert(id.handle());
        return model;
    }

    /// What a drawing read from a file holds of the handles of this one.
    Model readBack(KoDbDatabase& back, const Model& like) override
    {
        Model model;
        // The expected model gives only the handles to look up; the values come from the file. An
        // object that is missing or won't open is left out, which shows as a difference.
        for (const auto& [handle, ignored] : like.lines) {
            KoDbObjectId id;
            KoDbObject* object = nullptr;
            if (back.getKoDbObjectId(id, false, handle) != Tarn::eOk ||
                kodbOpenKoDbObject(object, id, KoDb::kForRead) != Tarn::eOk)
                continue;
            const auto* line = KoDbLine::cast(object);
            model.lines[handle] = {line->layerId().handle(), line->colorIndex(), line->endPoint().x};
            EXPECT_EQ(object->close(), Tarn::eOk);
        }
        for (const KoDbHandle& handle : like.layers) {
            KoDbObjectId id;
            if (back.getKoDbObjectId(id, false, handle) == Tarn::eOk && !id.isErased())
                model.layers.insert(handle);
        }
        return model;
    }

    /// A layer with no live line on it, other than "0".
    KoDbObjectId pickEmptyLayer(std::mt19937& random)
    {
        std::vector<KoDbObjectId> empty;
        const Model model = now();
        for (KoDbObjectId id : layerIds) {
            if (!editing::isLive(id) || id == database.layerZero())
                continue;
            bool used = false;
            for (const auto& [handle, line] : model.lines)
                used = used || line.layer == id.handle();
            if (!used)
                empty.push_back(id);
        }
        // With no candidates, `size() - 1` would wrap to a huge upper bound, so this return must
        // come first.
        if (empty.empty())
            return KoDbObjectId::kNull;
        return empty[std::uniform_int_distribution<std::size_t>(0, empty.size() - 1)(random)];
    }

    void edit(int choice, std::mt19937& random) override
    {
        // The colour is 1 to 250, and a third change in one open adds 2, giving at most 252. It
        // never meets the default 256.
        const std::uint16_t color = static_cast<std::uint16_t>(1 + random() % 250);
        const double end = 2.0 + static_cast<double>(random() % 100);
        if (choice <= 1) {
            const KoDbObjectId layer = pickLive(layerIds, random);
            command();
            lineIds.push_back(addLine(layer, end));
        } else if (choice <= 4) {
            const KoDbObjectId line = pickLive(lineIds, random);
            if (line.isNull())
                return;
            command();
            auto* object = openFor<KoDbLine>(line);
            // Partial and whole-state changes in any order, several in one open.
            for (int change = 0; change < 1 + static_cast<int>(random() % 3); ++change) {
                // The loop draws its bound again on each pass: the first change always happens and
                // a third is the last possible, since 3 is never below 1 + 2. Adding `change`
                // keeps repeated values in one open distinct.
                if (random() % 2)
                    ASSERT_EQ(object->setColorIndex(color + change), Tarn::eOk);
                else
                    ASSERT_EQ(object->setEndPoint(KoGePoint3d(end + change, end + change, 0)), Tarn::eOk);
            }
            done(object);
        } else if (choice == 5) {
            const KoDbObjectId line = pickLive(lineIds, random);
            const KoDbObjectId layer = pickLive(layerIds, random);
            if (line.isNull())
                return;
            command();
            setLayer(line, layer);
        } else if (choice == 6) {
            const KoDbObjectId line = pickLive(lineIds, random);
            if (line.isNull())
                return;
            command();
            erase(line);
        } else if (choice == 7) {
            command();
            // The list never shrinks, so its size gives an unused name each time: "L1" first, then
            // "L2", even after "L1" is erased or undone.
            layerIds.push_back(addLayer(kodb::test::widen("L" + std::to_string(layerIds.size())).c_str()));
        } else if (choice == 8) {
            // Only a layer without live lines may go, so that no live line is left on an erased
            // layer.
            const KoDbObjectId layer = pickEmptyLayer(random);
            if (layer.isNull())
                return;
            command();
            erase(layer);
        }
    }

    std::vector<KoDbObjectId> lineIds;
    std::vector<KoDbObjectId> layerIds;
};

class UndoModelSeeds : public UndoModel, public testing::WithParamInterface<unsigned>
{};

} // namespace

TEST_P(UndoModelSeeds, RandomWorkAgreesWithTheModel)
{
    run(GetParam(), 300);
}

// Each seed is a test of its own, so a failing one can be run again alone.
INSTANTIATE_TEST_SUITE_P(Seeds, UndoModelSeeds, testing::Values(1u, 2u, 3u, 4u, 5u));
