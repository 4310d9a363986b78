#pragma once

// What the tables of host mistakes share: a new drawing per row, a line in its model space, and the audit that
// every row ends with, which must find the drawing whole.

#include <kodb/database/core/database.h>
#include <kodb/database/objects/object.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/curves/line.h>
#include <kodb/operations/audit/audit_info.h>

#include "support/drawing_helpers.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

namespace kodb::test {

/// A new drawing with a line in its model space.
struct MisuseDrawing
{
    TestHost host;
    std::unique_ptr<KoDbDatabase> database = std::make_unique<KoDbDatabase>(true, true);
    KoDbObjectId line =
        appendToBlock(database->currentSpaceId(), new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 1, 0)));

    template <class T = KoDbObject>
    T* open(KoDbObjectId id, KoDb::OpenMode mode, bool openErased = false)
    {
        T* object = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(object, id, mode, openErased), Tarn::eOk);
        return object;
    }

    /// The end point of the line, read through a fresh open.
    KoGePoint3d lineStart()
    {
        auto* line = open<KoDbLine>(this->line, KoDb::kForRead);
        const KoGePoint3d point = line ? line->startPoint() : KoGePoint3d(-1, -1, -1);
        if (line) {
            EXPECT_EQ(line->close(), Tarn::eOk);
        }
        return point;
    }

    void setLineStart(const KoGePoint3d& point)
    {
        auto* line = open<KoDbLine>(this->line, KoDb::kForWrite);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->setStartPoint(point), Tarn::eOk);
        EXPECT_EQ(line->close(), Tarn::eOk);
    }
};

/// Audits the drawing without fixing: a drawing that a mistake left whole gives eOk and no error.
inline void expectWhole(KoDbDatabase& database)
{
    KoDbAuditInfo info;
    EXPECT_EQ(kodbAuditDatabase(&database, &info, false), Tarn::eOk) << "the audit after the row";
    EXPECT_EQ(info.numErrors(), 0);
}

/// One mistake of a host: its name and what it does to a drawing, with what it must get back.
struct Misuse
{
    const char* name;
    std::function<void(MisuseDrawing&)> run;
    /// What the audit after the row must find.
    enum Afterwards {
        kWhole,          // nothing
        kRepairedByAudit // what the caller asked for is stored as asked, and the audit reports it and puts it right
    } afterwards = kWhole;
};

inline std::ostream& operator<<(std::ostream& out, const Misuse& misuse)
{
    return out << misuse.name;
}

inline std::string misuseName(const testing::TestParamInfo<Misuse>& info)
{
    return info.param.name;
}

/// Runs a row on a new drawing and audits the drawing after it.
class MisuseTest : public testing::TestWithParam<Misuse>
{
protected:
    void runRow()
    {
        MisuseDrawing drawing;
        GetParam().run(drawing);
        if (!drawing.database)
            return;
        if (GetParam().afterwards == Misuse::kRepairedByAudit) {
            KoDbAuditInfo looking;
            EXPECT_EQ(kodbAuditDatabase(drawing.database.get(), &looking, false), Tarn::eLeftErrorsUnfixed);
            KoDbAuditInfo fixing;
            EXPECT_EQ(kodbAuditDatabase(drawing.database.get(), &fixing, true), Tarn::eFixedAllErrors);
        }
        expectWhole(*drawing.database);
    }
};

} // namespace kodb::test
