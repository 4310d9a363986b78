/*
 * Checks that a guarded field read lets an object's exception through under a plain filer, but
 * turns it into ePermanentlyErased under a filer that offers an audit context.
 */
#include <kodb/database/objects/object.h>

#include "database/filers/guarded_reading.h"
#include "database/filers/memory_filer.h"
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

// A filer that reads under an audit context; the context is only asked for, never used here.
class RecoveringFiler : public KoDbDummyZsfFiler
{
public:
    // The const method sees mark as const, hence the const_cast; its address merely serves as a
    // non-null context.
    KoDbAuditInfo* getAuditInfo() const override { return reinterpret_cast<KoDbAuditInfo*>(const_cast<char*>(&mark)); }

private:
    char mark = 0;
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
    object.raise = false;
    // Without an exception, the object's own status comes back unchanged, even under an audit
    // context.
    EXPECT_EQ(guardedZsfInFields(&object, &recovering), Tarn::eWrongObjectType);
}
