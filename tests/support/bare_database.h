#pragma once

#include <kodb/database/core/database.h>
#include <kodb/database/objects/object.h>

#include "support/test_host.h"

#include <gtest/gtest.h>

namespace kodb::test {

/// Adds a new object to the database, closes it and answers its id.
inline KoDbObjectId addObject(KoDbDatabase& database, KoDbObject* object)
{
    KoDbObjectId id;
    EXPECT_EQ(database.addKoDbObject(id, object), Tarn::eOk);
    EXPECT_EQ(object->close(), Tarn::eOk);
    return id;
}

/// A test's host and a database without the contents of a new drawing, to which objects are added one by one.
class BareDatabaseTest : public testing::Test
{
protected:
    KoDbObjectId add(KoDbObject* object) { return addObject(database, object); }

    TestHost host;
    KoDbDatabase database{false, true};
};

} // namespace kodb::test
