/*
 * Exercises the extension of the layer record class that makes replacement records for an audit: a
 * new one per request through recreateObject, or a shared one through substituteId. Both tests get
 * it through recreatorOf and check the results in a real database. A recreated record comes back
 * open, already owned by the layer table, and must be closed; a substitute comes back as an id
 * that still has to be opened.
 */
#include "support/report_host.h"

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/audit/audit_recreate.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/operations/audit/audit_info.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/tables/symbol_table.h>

#include "database/core/database_imp.h"

#include <gtest/gtest.h>

#include <new>
#include <string>

namespace {

using kodb::test::ReportHost;

// Looks the extension up on the class itself; callers assert that the result is not null before
// using it.
KoDbAuditRecreatePE* recreatorOf(KoRxClass* aClass)
{
    return KoDbAuditRecreatePE::cast(aClass->queryX(KoDbAuditRecreatePE::desc()));
}

// Gives an empty string for an object that is no symbol table record or whose name cannot be read,
// so a comparison fails plainly. The name is copied, so it outlives the closing of the object.
std::u16string nameOf(KoDbObject* object)
{
    const char16_t* name = nullptr;
    auto* record = KoDbSymbolTableRecord::cast(object);
    return record && record->getName(name) == Tarn::eOk && name ? std::u16string(name) : std::u16string();
}

// Replacement layers are named by the class and a number that goes up with each; the spaces and layer "0" are never
// replaced.
TEST(AuditRecreate, ReplacementRecordsAreNumberedAndTheFixedOnesAreKept)
{
    ReportHost host;
    KoDbDatabase database(true, true);
    KoDbAuditInfo info;
    KoDbAuditRecreatePE* recreator = recreatorOf(KoDbLayerTableRecord::desc());
    ASSERT_NE(recreator, nullptr);

    std::u16string names[2];
    for (std::u16string& name : names) {
        KoDbObject* made = nullptr;
        ASSERT_TRUE(recreator->recreateObject(made, KoDbObjectId(), KoDbLayerTableRecord::desc(), &database, &info));
        ASSERT_NE(made, nullptr);
        name = nameOf(made);
        EXPECT_EQ(made->ownerId(), database.layerTableId());
        EXPECT_EQ(made->close(), Tarn::eOk);
    }
    const std::u16string prefix = u"$AUDIT_BAD_KoDbLayerTableRecord";
    ASSERT_EQ(names[0].rfind(prefix, 0), 0u);
    ASSERT_EQ(names[1].rfind(prefix, 0), 0u);
    // Compared as numbers because text order would put 10 before 9. The digits are narrowed to
    // char first, as std::stoi takes no char16_t string.
    EXPECT_LT(std::stoi(std::string(names[0].begin() + prefix.size(), names[0].end())),
              std::stoi(std::string(names[1].begin() + prefix.size(), names[1].end())));

    KoDbObject* made = nullptr;
    const KoDbObjectId layerZero = database.layerZero();
    EXPECT_FALSE(recreator->recreateObject(made, layerZero, KoDbLayerTableRecord::desc(), &database, &info));
    // Layer "0" is refused before anything is touched: its record and its name stay.
    EXPECT_EQ(database.layerZero(), layerZero);
    {
        KoDbObject* zero = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(zero, layerZero, KoDb::kForRead), Tarn::eOk);
        EXPECT_EQ(nameOf(zero), u"0");
        EXPECT_EQ(zero->close(), Tarn::eOk);
    }
    EXPECT_FALSE(recreator->recreateObject(made, KoDbImpDatabase::of(&database)->modelSpaceId(),
                                           KoDbBlockTableRecord::desc(), &database, &info));
    EXPECT_FALSE(recreator->recreateObject(made, KoDbImpDatabase::of(&database)->paperSpaceId(),
                                           KoDbBlockTableRecord::desc(), &database, &info));
    // A table is no record: nothing is made for it.
    EXPECT_FALSE(recreator->recreateObject(made, KoDbObjectId(), KoDbLayerTable::desc(), &database, &info));
    // The refusals must not leave an object in the caller's pointer, which nobody would close.
    EXPECT_EQ(made, nullptr);
}

// One substitute serves every request of a kind in a database; a database made later in the same place gets its
// own.
TEST(AuditRecreate, ASubstituteIsSharedWithinItsDatabaseOnly)
{
    ReportHost host;
    KoDbAuditInfo info;
    KoDbAuditRecreatePE* recreator = recreatorOf(KoDbLayerTableRecord::desc());
    ASSERT_NE(recreator, nullptr);
    // Raw storage lets the second database stand at the very address of the first, so a substitute
    // remembered by address alone would be handed out again after its database is gone.
    alignas(KoDbDatabase) unsigned char place[sizeof(KoDbDatabase)];

    auto* first = new (place) KoDbDatabase(true, true);
    KoDbObjectId one, again;
    ASSERT_TRUE(recreator->substituteId(one, KoDbObjectId(), KoDbLayerTableRecord::desc(), first, &info));
    ASSERT_TRUE(recreator->substituteId(again, KoDbObjectId(), KoDbLayerTableRecord::desc(), first, &info));
    EXPECT_EQ(one, again);
    EXPECT_EQ(one.database(), first);
    // Placement new needs the destructor called by hand, and the first database must end before
    // the second is built in the same storage.
    first->~KoDbDatabase();

    auto* second = new (place) KoDbDatabase(true, true);
    KoDbObjectId other;
    ASSERT_TRUE(recreator->substituteId(other, KoDbObjectId(), KoDbLayerTableRecord::desc(), second, &info));
    // Both databases had this same address, so the pointer alone proves little; opening the record
    // and checking its owner below goes further.
    EXPECT_EQ(other.database(), second);
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, other, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(object->ownerId(), second->layerTableId());
    EXPECT_EQ(object->close(), Tarn::eOk);
    second->~KoDbDatabase();
}

} // namespace
