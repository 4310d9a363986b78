#pragma once

#include <kodb/database/ids/handle.h>
#include <kodb/database/ids/stub.h>
#include <kodb/formats/ztx/ztx_file.h>
#include <kodb/platform/system/machine.h>

#include "editing_fixture.h"

#include <iostream>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace editing {

inline bool isLive(KoDbObjectId id)
{
    const KoDbStub* stub = id.stub()->forwarded();
    return stub->residentObject() && !stub->isErased() && !stub->hasFlag(KoDbStub::kUnappended);
}

/// Random work checked against a model after every step. A kind of content gives the model (`Model`, compared
/// with == and printed with <<), what the drawing holds of it (`now`), what a drawing read from a file holds of it
/// (`readBack`) and its edits (`edit`, one of `editKinds`); the run adds the steps that every content shares:
/// nested transactions that end or abort, undo and redo of commands, empty commands, and saves in one of the
/// versions and either format read back. An undo gives the model before its command back, a redo the model before
/// the undo, an abort the model at its transaction's start; a save reads back as the model.
template <class Model>
class ModelRun : public EditingTest
{
protected:
    /// The entries ("; " ends each as a model prints) that one model has and the other lacks.
    static std::string differences(const Model& drawing, const Model& expected)
    {
        const auto entries = [](const Model& model) {
            std::ostringstream printed;
            printed << model;
            std::set<std::string> result;
            const std::string text = printed.str();
            for (std::size_t at = 0; at < text.size();) {
                const std::size_t end = text.find("; ", at);
                result.insert(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
                at = end == std::string::npos ? text.size() : end + 2;
            }
            return result;
        };
        const std::set<std::string> have = entries(drawing);
        const std::set<std::string> want = entries(expected);
        std::string out;
        for (const std::string& entry : have)
            if (!want.count(entry))
                out += "\n  drawing:  " + entry;
        for (const std::string& entry : want)
            if (!have.count(entry))
                out += "\n  expected: " + entry;
        return out;
    }

    explicit ModelRun(int editKinds) : mEditKinds(editKinds) {}

    virtual Model now() = 0;
    virtual Model readBack(KoDbDatabase& back, const Model& like) = 0;
    /// Makes edit number `kind` of the content; an edit begins with `command()`.
    virtual void edit(int kind, std::mt19937& random) = 0;
    /// What else must hold after a step, besides the model's values.
    virtual void checkDrawing() {}

    template <class Ids>
    static KoDbObjectId pickLive(const Ids& ids, std::mt19937& random)
    {
        std::vector<KoDbObjectId> live;
        for (KoDbObjectId id : ids)
            if (isLive(id))
                live.push_back(id);
        if (live.empty())
            return KoDbObjectId::kNull;
        return live[std::uniform_int_distribution<std::size_t>(0, live.size() - 1)(random)];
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
        ASSERT_TRUE(now() == expected) << "the save changed the drawing" << differences(now(), expected);
        KoDbDatabase back(false, true);
        ASSERT_EQ(exchange ? back.ztxIn(file.c_str()) : back.readZsfFile(file.c_str()), Tarn::eOk);
        const Model read = readBack(back, expected);
        EXPECT_TRUE(read == expected) << "read back from version " << version << (exchange ? " (exchange)" : "")
                                      << differences(read, expected);
    }

    void step(std::mt19937& random)
    {
        const int choice = std::uniform_int_distribution<int>(0, mEditKinds + 6)(random);
        if (mTrace)
            std::cerr << "step " << choice << (choice < mEditKinds ? " (edit)" : "") << " at depth "
                      << manager().numActiveTransactions() << "\n";
        if (choice < mEditKinds) {
            edit(choice, random);
            return;
        }
        switch (choice - mEditKinds) {
        case 0:
            if (manager().numActiveTransactions() < 3) {
                command();
                transactionStarts.push_back(now());
                // Reading the drawing must leave it as it was, or the state an abort must give back is not the
                // one taken here.
                ASSERT_TRUE(now() == transactionStarts.back())
                    << "a second reading" << differences(now(), transactionStarts.back());
                ASSERT_NE(manager().startTransaction(), nullptr);
            }
            break;
        case 1:
            if (inTransaction()) {
                ASSERT_EQ(manager().endTransaction(), Tarn::eOk);
                transactionStarts.pop_back();
            }
            break;
        case 2:
            if (inTransaction()) {
                ASSERT_EQ(manager().abortTransaction(), Tarn::eOk);
                ASSERT_TRUE(now() == transactionStarts.back())
                    << "after an abort" << differences(now(), transactionStarts.back());
                transactionStarts.pop_back();
            }
            break;
        case 3:
            if (!inTransaction() && !history.empty()) {
                const Model before = now();
                ASSERT_EQ(controller().undoCommand(1), Tarn::eOk);
                ASSERT_TRUE(now() == history.back()) << "after an undo" << differences(now(), history.back());
                history.pop_back();
                redoModel = before;
            }
            break;
        case 4:
            if (!inTransaction() && redoModel) {
                const Model before = now();
                ASSERT_EQ(controller().redo(), Tarn::eOk);
                ASSERT_TRUE(now() == *redoModel) << "after a redo" << differences(now(), *redoModel);
                history.push_back(before);
                redoModel.reset();
            }
            break;
        case 5:
            if (!inTransaction())
                saveAndReadBack(random);
            break;
        default:
            if (!inTransaction())
                command(); // an empty command, which undo and redo take as one
            break;
        }
    }

    void run(unsigned seed, int steps)
    {
        std::mt19937 random(seed);
        for (int at = 0; at < steps && !HasFatalFailure(); ++at) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " step " << at);
            step(random);
            if (HasFatalFailure())
                break;
            ASSERT_EQ(static_cast<std::size_t>(manager().numActiveTransactions()), transactionStarts.size())
                << "a step left a transaction open or ended one";
            checkDrawing();
        }
        if (HasFatalFailure()) {
            // What a failed step left open goes, so that the drawing can go with the fixture.
            while (inTransaction())
                (void)manager().abortTransaction();
            return;
        }
        while (inTransaction() && !HasFatalFailure()) {
            ASSERT_EQ(manager().endTransaction(), Tarn::eOk);
            transactionStarts.pop_back();
        }
        // Undoing every command gives the drawing back as it began.
        while (!history.empty() && !HasFatalFailure()) {
            ASSERT_EQ(controller().undoCommand(1), Tarn::eOk);
            ASSERT_TRUE(now() == history.back())
                << "seed " << seed << " undoing all" << differences(now(), history.back());
            history.pop_back();
            checkDrawing();
        }
    }

    kodb::test::TempFolder folder;
    std::vector<Model> history;
    std::vector<Model> transactionStarts;
    std::optional<Model> redoModel;

private:
    int mEditKinds;
    bool mTrace = kodb::platform::environmentValue("KODB_MODEL_TRACE").has_value(); ///< prints every step
};

} // namespace editing
