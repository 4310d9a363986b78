#pragma once

// Two drawings side by side, as a host that hands ids around between them has them, and the work that must stay
// sound in the drawing that was given an id of the other, or of a drawing already gone, or of the wrong object.

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/objects/object.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/entities/curves/line.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/operations/audit/audit_info.h>

#include "database/core/database_imp.h"
#include "support/drawing_helpers.h"
#include "support/own_links.h"
#include "support/report_host.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace kodb::test {

/// Two new drawings with a line in the model space of each; the host keeps the audits' reports.
struct TwoDrawings
{
    ReportHost host;
    std::unique_ptr<KoDbDatabase> own = std::make_unique<KoDbDatabase>(true, true);
    std::unique_ptr<KoDbDatabase> other = std::make_unique<KoDbDatabase>(true, true);
    KoDbObjectId ownLine = addLine(*own);
    KoDbObjectId otherLine = addLine(*other);

    static KoDbObjectId addLine(KoDbDatabase& database)
    {
        auto* line = new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(3, 4, 0));
        line->setDatabaseDefaults(&database);
        return appendToBlock(KoDbImpDatabase::of(&database)->modelSpaceId(), line);
    }

    /// An id of a drawing that no longer exists: the id of a line of a drawing made and destroyed here.
    static KoDbObjectId deadLine()
    {
        KoDbDatabase gone(true, true);
        return addLine(gone);
    }
};

/// The entities of a drawing's model space.
inline KoArray<KoDbObjectId> modelSpaceEntities(KoDbDatabase& database)
{
    KoArray<KoDbObjectId> ids;
    KoDbObjectPointer<KoDbBlockTableRecord> space(KoDbImpDatabase::of(&database)->modelSpaceId(), KoDb::kForRead);
    EXPECT_EQ(space.status(), Tarn::eOk);
    if (space.status() != Tarn::eOk)
        return ids;
    KoDbBlockTableRecordIterator* made = nullptr;
    EXPECT_EQ(space->newIterator(made), Tarn::eOk);
    std::unique_ptr<KoDbBlockTableRecordIterator> each(made);
    for (; each && !each->done(); each->step()) {
        KoDbObjectId id;
        EXPECT_EQ(each->getEntityId(id), Tarn::eOk);
        ids.append(id);
    }
    return ids;
}

/// Audits without fixing, then fixing, then once more without: whatever the first two find, the drawing is whole
/// after the fixing audit.
inline void expectAuditMendsAll(KoDbDatabase& database, ReportHost& host, const std::string& when)
{
    KoDbAuditInfo looking;
    (void)kodbAuditDatabase(&database, &looking, false);
    KoDbAuditInfo fixing;
    (void)kodbAuditDatabase(&database, &fixing, true);
    host.reports.clear();
    KoDbAuditInfo after;
    EXPECT_EQ(kodbAuditDatabase(&database, &after, false), Tarn::eOk) << when;
    EXPECT_EQ(after.numErrors(), 0) << when << ": " << [&] {
        std::string all;
        for (const std::u16string& line : host.reports)
            all += narrow(line) + "\n";
        return all;
    }();
}

/// What the drawing goes through once the other drawing is gone: its links name only its own objects; it saves
/// and reads back in every version the writer writes and in both forms of the exchange file, and each drawing
/// read back audits whole once fixed; it audits whole once fixed itself; its model space deep clones into itself
/// and wblocks into a new drawing, each of which names only its own objects. An exchange writer that must refuse
/// what the drawing holds until the audit mends it (`exchangeRefusal`, eOk when it writes at once) answers that
/// status and leaves no file; once the drawing is audited with fixing, it writes.
inline void expectSoundAlone(KoDbDatabase& database, ReportHost& host, Tarn::ErrorStatus exchangeRefusal = Tarn::eOk)
{
    expectOnlyOwnLinks(database);
    TempFolder folder;
    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsfCurrent, KoDb::kZsf2007, KoDb::kZsf2004, KoDb::kZsfR14}) {
        KoDbDatabase back(false, true);
        if (!saveAndReadBack(database, version, folder, back))
            continue;
        expectOnlyOwnLinks(back);
        expectAuditMendsAll(back, host, "read back from version " + std::to_string(version));
    }
    if (exchangeRefusal != Tarn::eOk) {
        EXPECT_EQ(database.ztxOut(folder.file("refused.ztx").c_str(), 16), exchangeRefusal);
        EXPECT_FALSE(std::filesystem::exists(folder.path("refused.ztx")));
        expectAuditMendsAll(database, host, "the drawing before its exchange file");
    }
    for (const int precision : {16, -1}) {
        const std::u16string name = folder.file("drawing" + std::to_string(precision) + ".ztx");
        EXPECT_EQ(database.ztxOut(name.c_str(), precision), Tarn::eOk);
        KoDbDatabase back(false, true);
        EXPECT_EQ(back.ztxIn(name.c_str()), Tarn::eOk) << narrow(name);
        expectOnlyOwnLinks(back);
        expectAuditMendsAll(back, host, precision < 0 ? "read back as binary exchange" : "read back as exchange");
    }
    expectAuditMendsAll(database, host, "the drawing itself");
    {
        KoDbIdMapping map;
        EXPECT_EQ(database.deepCloneObjects(modelSpaceEntities(database),
                                            KoDbImpDatabase::of(&database)->modelSpaceId(), map),
                  Tarn::eOk);
        expectOnlyOwnLinks(database);
    }
    database.forceWblockDatabaseCopy();
    KoDbDatabase* written = nullptr;
    EXPECT_EQ(database.wblock(written), Tarn::eOk);
    std::unique_ptr<KoDbDatabase> copy(written);
    if (copy) {
        expectOnlyOwnLinks(*copy);
        expectAuditMendsAll(*copy, host, "the wblock");
    }
}

} // namespace kodb::test
