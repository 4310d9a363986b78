#include <kodb/database/ids/handle.h>
#include <kodb/formats/ztx/ztx_file.h>

#include "editing_fixture.h"

#include <map>
#include <optional>
#include <random>
#include <set>

using editing::EditingTest;

// Random edits of lines and layers, nested transactions, aborts, undo, redo and saves read back, each step checked
// against a model: what is in the drawing by handle. An undo gives the model before its command back, a redo the
// model before the undo, an abort the model at its transaction's start; a save reads back as the model.

namespace {

struct LineModel
{
    KoDbHandle layer;
    std::uint16_t color = 256;
    double end = 1.0;
    bool operator==(const LineModel&) const = default;
};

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

bool isLive(KoDbObjectId id)
{
    const KoDbStub* stub = id.stub()->forwarded();
    return stub->residentObject() && !stub->isErased() && !stub->hasFlag(KoDbStub::kUnappended);
}

class UndoModel : public EditingTest
{
protected:
    /// What the drawing holds now, read from the objects in memory whatever their open state.
    Model now()
    {
        Model model;
        for (KoDbObjectId id : lineIds) {
            if (!isLive(id))
                continue;
            const auto* line = KoDbLine::cast(id.stub()->forwarded()->residentObject());
            model.lines[id.handle()] = {line->layerId().handle(), line->colorIndex(), line->endPoint().x};
        }
        for (KoDbObjectId id : layerIds)
            if (isLive(id))
                model.layers.insert(id.handle());
        return model;
    }

    /// What a drawing read from a file holds of the handles of this one.
    static Model readBack(KoDbDatabase& back, const Model& like)
    {
        Model model;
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

    template <class Ids>
    KoDbObjectId pickLive(const Ids& ids, std::mt19937& random)
    {
        std::vector<KoDbObjectId> live;
        for (KoDbObjectId id : ids)
            if (isLive(id))
                live.push_back(id);
        if (live.empty())
            return KoDbObjectId::kNull;
        return live[std::uniform_int_distribution<std::size_t>(0, live.size() - 1)(random)];
    }

    /// A layer with no live line on it, other than "0".
    KoDbObjectId pickEmptyLayer(std::mt19937& random)
    {
        std::vector<KoDbObjectId> empty;
        const Model model = now();
        for (KoDbObjectId id : layerIds) {
            if (!isLive(id) || id == database.layerZero())
                continue;
            bool used = false;
            for (const auto& [handle, line] : model.lines)
                used = used || line.layer == id.handle();
            if (!used)
                empty.push_back(id);
        }
        if (empty.empty())
            return KoDbObjectId::kNull;
        return empty[std::uniform_int_distribution<std::size_t>(0, empty.size() - 1)(random)];
    }

    /// A command begins with every edit made outside a transaction and with every outermost transaction.
    void command()
    {
        if (inTransaction())
            return;
        beginCommand();
        history.push_back(now());
        redoModel.reset();
    }

    void saveAndReadBack(std::mt19937& random)
    {
        static constexpr KoDb::KoDbZsfVersion kVersions[] = {static_cast<KoDb::KoDbZsfVersion>(21),
                                                             static_cast<KoDb::KoDbZsfVersion>(23),
                                                             static_cast<KoDb::KoDbZsfVersion>(25), KoDb::kZsfCurrent};
        const KoDb::KoDbZsfVersion version = kVersions[random() % 4];
        const bool exchange = random() % 4 == 0;
        const std::u16string file = folder.file(exchange ? "model.ztx" : "model.zsf");
        const Model expected = now();
        ASSERT_EQ(exchange ? kodbZtxOutAsVersion(&database, file.c_str(), 16, version, KoDb::kMReleaseCurrent)
                           : database.saveAs(file.c_str(), true, version),
                  Tarn::eOk);
        ASSERT_EQ(now(), expected) << "the save changed the drawing";
        KoDbDatabase back(false, true);
        ASSERT_EQ(exchange ? back.ztxIn(file.c_str()) : back.readZsfFile(file.c_str()), Tarn::eOk);
        EXPECT_EQ(readBack(back, expected), expected) << "read back from version " << version;
    }

    void step(std::mt19937& random)
    {
        const int choice = std::uniform_int_distribution<int>(0, 15)(random);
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
            layerIds.push_back(addLayer(kodb::test::widen("L" + std::to_string(layerIds.size())).c_str()));
        } else if (choice == 8) {
            const KoDbObjectId layer = pickEmptyLayer(random);
            if (layer.isNull())
                return;
            command();
            erase(layer);
        } else if (choice == 9 && manager().numActiveTransactions() < 3) {
            command();
            transactionStarts.push_back(now());
            ASSERT_NE(manager().startTransaction(), nullptr);
        } else if (choice == 10 && inTransaction()) {
            ASSERT_EQ(manager().endTransaction(), Tarn::eOk);
            transactionStarts.pop_back();
        } else if (choice == 11 && inTransaction()) {
            ASSERT_EQ(manager().abortTransaction(), Tarn::eOk);
            ASSERT_EQ(now(), transactionStarts.back()) << "after an abort";
            transactionStarts.pop_back();
        } else if (choice == 12 && !inTransaction() && !history.empty()) {
            const Model before = now();
            ASSERT_EQ(controller().undoCommand(1), Tarn::eOk);
            ASSERT_EQ(now(), history.back()) << "after an undo";
            history.pop_back();
            redoModel = before;
        } else if (choice == 13 && !inTransaction() && redoModel) {
            const Model before = now();
            ASSERT_EQ(controller().redo(), Tarn::eOk);
            ASSERT_EQ(now(), *redoModel) << "after a redo";
            history.push_back(before);
            redoModel.reset();
        } else if (choice == 14 && !inTransaction()) {
            saveAndReadBack(random);
        } else if (choice == 15 && !inTransaction()) {
            command(); // an empty command, which undo and redo take as one
        }
    }

    void run(unsigned seed, int steps)
    {
        layerIds.push_back(database.layerZero());
        std::mt19937 random(seed);
        for (int at = 0; at < steps && !HasFatalFailure(); ++at) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " step " << at);
            step(random);
        }
        while (inTransaction() && !HasFatalFailure()) {
            ASSERT_EQ(manager().endTransaction(), Tarn::eOk);
            transactionStarts.pop_back();
        }
        // Undoing every command gives the drawing back as it began.
        while (!history.empty() && !HasFatalFailure()) {
            ASSERT_EQ(controller().undoCommand(1), Tarn::eOk);
            ASSERT_EQ(now(), history.back()) << "seed " << seed << " undoing all";
            history.pop_back();
        }
    }

    kodb::test::TempFolder folder;
    std::vector<KoDbObjectId> lineIds;
    std::vector<KoDbObjectId> layerIds;
    std::vector<Model> history;
    std::vector<Model> transactionStarts;
    std::optional<Model> redoModel;
};

class UndoModelSeeds : public UndoModel, public testing::WithParamInterface<unsigned>
{};

} // namespace

TEST_P(UndoModelSeeds, RandomWorkAgreesWithTheModel)
{
    run(GetParam(), 300);
}

INSTANTIATE_TEST_SUITE_P(Seeds, UndoModelSeeds, testing::Values(1u, 2u, 3u, 4u, 5u));
