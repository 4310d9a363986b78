/*
 * Checks when guardedZsfInFields turns an exception from an object's field reader into an error
 * status. Faulty throws or returns a status as its flag says, and RecoveringFiler differs from the
 * plain dummy filer only in supplying audit info.
 */
#include <kodb/database/objects/object.h>
#include <kodb/operations/audit/audit_info.h>

#include "database/filers/binary/guarded_reading.h"
#include "database/filers/binary/memory_filer.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

class Faulty : public KoDbObject
{
public:
    bool raise = true;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler*) override
    {
        if (raise)
            throw std::runtime_error("damaged");
        return Tarn::eWrongObjectType;
    }
};

// A filer that reads under an audit context.
class RecoveringFiler : public KoDbDummyZsfFiler
{
public:
    KoDbAuditInfo* getAuditInfo() const override { return &info; }

    // Mutable because the const getAuditInfo hands out a pointer to non-const.
    mutable KoDbAuditInfo info;
};

} // namespace

TEST(GuardedReading, CatchesOnlyUnderAnAuditContext)
{
    kodb::test::TestHost host;
    Faulty object;
    KoDbDummyZsfFiler plain;
    EXPECT_THROW((void)guardedZsfInFields(&object, &plain), std::runtime_error);
    RecoveringFiler recovering;
    EXPECT_EQ(guardedZsfInFields(&object, &recovering), Tarn::ePermanentlyErased);
    // With nothing thrown, the object's own status comes through unchanged under the same context.
    object.raise = false;
    EXPECT_EQ(guardedZsfInFields(&object, &recovering), Tarn::eWrongObjectType);
}
