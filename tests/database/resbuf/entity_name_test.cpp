/*
 * Turns object ids into two-word names and short numbers, and back again. The tests add Plain
 * objects to a database, ask for a name, number or handle text and expect the same id in return,
 * then try altered, freed or unknown values. Handle lookups go through the host's working
 * database, which has to be set before them and cleared before that database is destroyed.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/objects/object.h>
#include <kodb/database/resbuf/entity_name.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/runtime/host/internal_services.h>

#include "support/bare_database.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class Plain : public KoDbObject
{};

KoDbObjectId addTo(KoDbDatabase& database)
{
    return kodb::test::addObject(database, new Plain);
}

} // namespace

TEST(EntityName, IsSealedForTheProcess)
{
    kodb::test::TestHost host;
    KoDbDatabase database(false, true);
    const KoDbObjectId id = addTo(database);
    // The 7s show whether a refused call touches the name: after the null id the first word is
    // still 7.
    std::int64_t name[2] = {7, 7};
    EXPECT_EQ(kodbGetKdsName(name, KoDbObjectId()), Tarn::eNullObjectId);
    EXPECT_EQ(name[0], 7);
    ASSERT_EQ(kodbGetKdsName(name, id), Tarn::eOk);
    KoDbObjectId back;
    ASSERT_EQ(kodbGetObjectId(back, name), Tarn::eOk);
    EXPECT_EQ(back, id);
    // One flipped bit in the second word is enough for the name to be refused, so names cannot be
    // edited by the caller.
    name[1] ^= 1;
    EXPECT_EQ(kodbGetObjectId(back, name), Tarn::eInvalidKdsName);
}

TEST(EntityName, ShortNumbersStandForIdsWhileTheirDatabaseLives)
{
    kodb::test::TestHost host;
    EXPECT_EQ(koutGetObjectId32(KoDbObjectId()), 0);
    EXPECT_TRUE(koutGetObjectId64(0).isNull());

    auto first = std::make_unique<KoDbDatabase>(false, true);
    const KoDbObjectId a = addTo(*first);
    const KoDbObjectId b = addTo(*first);
    const std::int32_t numberA = koutGetObjectId32(a);
    EXPECT_EQ(koutGetObjectId32(a), numberA);
    const std::int32_t numberB = koutGetObjectId32(b);
    EXPECT_EQ(numberB, numberA + 1);
    EXPECT_EQ(koutGetObjectId64(numberA), a);
    // A number that was not handed out gives the kUnknown marker, while one whose database is gone
    // gives a null id, as checked below.
    EXPECT_TRUE(koutGetObjectId64(numberB + 1000).is(KoDbObjectId::Marker::kUnknown));

    // The numbers of two databases interleave; the slot freed last is the first one taken again.
    auto other = std::make_unique<KoDbDatabase>(false, true);
    const std::int32_t numberX = koutGetObjectId32(addTo(*other));
    EXPECT_EQ(numberX, numberB + 1);
    // The order of these two resets decides the numbers below. X is freed first, then A, then B;
    // the new ids take them from the other end: B, A, X.
    other.reset();
    first.reset();
    EXPECT_TRUE(koutGetObjectId64(numberA).isNull());
    KoDbDatabase second(false, true);
    EXPECT_EQ(koutGetObjectId32(addTo(second)), numberB);
    EXPECT_EQ(koutGetObjectId32(addTo(second)), numberA);
    EXPECT_EQ(koutGetObjectId32(addTo(second)), numberX);
}

TEST(EntityName, HandleTextFindsObjectsOfTheWorkingDatabase)
{
    kodb::test::TestHost host;
    KoDbDatabase database(false, true);
    const KoDbObjectId id = addTo(database);
    char16_t text[KoDbHandle::kTextCapacity];
    id.handle().getIntoAsciiBuffer(text);
    std::int64_t name[2] = {};
    EXPECT_EQ(kodbHandEnt(text, name), RTERROR); // no working database yet
    host.setWorkingDatabase(&database);
    ASSERT_EQ(kodbHandEnt(text, name), RTNORM);
    KoDbObjectId back;
    ASSERT_EQ(kodbGetObjectId(back, name), Tarn::eOk);
    EXPECT_EQ(back, id);
    // FFFF is well formed but belongs to no object here; 1G is not hexadecimal. Both give RTERROR.
    EXPECT_EQ(kodbHandEnt(u"FFFF", name), RTERROR);
    EXPECT_EQ(kodbHandEnt(u"1G", name), RTERROR);
    host.setWorkingDatabase(nullptr);
}

TEST(EntityName, AHandleOfNoObjectSetsTheHostsErrorNumber)
{
    kodb::test::TestHost host;
    TarnInternalServices internal;
    // The host is given the address of a local that is destroyed before it, hence the reset to
    // null at the end.
    host.setInternalServices(&internal);
    KoDbDatabase database(false, true);
    host.setWorkingDatabase(&database);
    const KoDbObjectId id = addTo(database);
    char16_t text[KoDbHandle::kTextCapacity];
    id.handle().getIntoAsciiBuffer(text);
    std::int64_t name[2] = {};
    ASSERT_EQ(kodbHandEnt(text, name), RTNORM);
    EXPECT_EQ(internal.errorNumber(), 0);
    EXPECT_EQ(kodbHandEnt(u"FFFF", name), RTERROR);
    // The successful lookup left the number at 0; the one that finds nothing sets it to 13.
    EXPECT_EQ(internal.errorNumber(), 13);
    host.setWorkingDatabase(nullptr);
    host.setInternalServices(nullptr);
}
