/*
 * Times edits to a million small objects under undo recording, then the same edits together with
 * their undo. The objects are added first, outside the timed spans; undo is then forced on, and
 * each timed run opens, moves and closes every object before undoing that one group. Because the
 * undo restores the start values, every run meets the same data. Both limits are multiples of the
 * time SQLite takes to insert as many lines.
 */
#include "harness.h"
#include "yardstick.h"

#include <kodb/database/core/database.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/objects/object.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/undo/undo_controller.h>

#include <cstdlib>
#include <vector>

namespace {

using namespace kodbbench;

constexpr int kLines = 1000000;

/// A line with its two ends, filed as six reals.
class BenchLine : public KoDbObject
{
public:
    void move(double by)
    {
        assertWriteEnabled();
        for (double& value : mEnds)
            value += by;
    }
    // Reads in the order zsfOutFields writes: the base part, then the six reals. Single read
    // results are dropped because the filer's status is asked at the end; a base failure takes
    // precedence over it.
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override
    {
        const Tarn::ErrorStatus status = KoDbObject::zsfInFields(filer);
        for (double& value : mEnds)
            (void)filer->readDouble(&value);
        return status != Tarn::eOk ? status : filer->filerStatus();
    }
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override
    {
        const Tarn::ErrorStatus status = KoDbObject::zsfOutFields(filer);
        for (double value : mEnds)
            (void)filer->writeDouble(value);
        return status != Tarn::eOk ? status : filer->filerStatus();
    }
    double mEnds[6] = {1, 2, 0, 3, 4, 0};
};

std::vector<Row> measureUndo()
{
    KoDbDatabase database(false, true);
    std::vector<KoDbObjectId> ids(kLines);
    for (KoDbObjectId& id : ids) {
        auto* line = new BenchLine;
        check(database.addKoDbObject(id, line) == Tarn::eOk);
        check(line->close() == Tarn::eOk);
    }
    check(kodbiForceUndo(&database) == Tarn::eOk);
    KoDbUndoController* controller = database.undoController();

    double editSeconds = 0;
    const double editAndUndo = bestSeconds(
        [&] {
            const double edit = bestSeconds(
                [&] {
                    // Comes before the first edit, so that the undo below takes back the whole
                    // loop.
                    controller->writeControl(8);
                    for (KoDbObjectId id : ids) {
                        KoDbObject* object = nullptr;
                        check(kodbOpenKoDbObject(object, id, KoDb::kForWrite) == Tarn::eOk);
                        static_cast<BenchLine*>(object)->move(1.0);
                        check(object->close() == Tarn::eOk);
                    }
                },
                1);
            editSeconds = edit;
            // Inside the outer timing but after the inner one, so only the second row includes the
            // undo.
            check(controller->undoCommand(1) == Tarn::eOk);
        },
        2);
    KoDbObject* first = nullptr;
    check(kodbOpenKoDbObject(first, ids.front(), KoDb::kForRead) == Tarn::eOk);
    // A move makes the first value 2.0 and the undo must bring back 1.0; both are exact in a
    // double, so equality is a fair test.
    check(static_cast<BenchLine*>(first)->mEnds[0] == 1.0);
    check(first->close() == Tarn::eOk);

    const double sqlite = sqliteLineInsertSeconds(kLines);
    return {
        {"undo.edit_million_lines", editSeconds, "s", 3 * sqlite, false},
        {"undo.edit_and_undo_million_lines", editAndUndo, "s", 5 * sqlite, false},
    };
}

const bool registered = addMeasurement("undo", measureUndo);

} // namespace
