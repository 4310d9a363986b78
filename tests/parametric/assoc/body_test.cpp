// The body of an action or a dependency: the object that owns it, and what a new body that does not open leaves.

#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/parametric/assoc/assoc_action.h>
#include <kodb/parametric/assoc/assoc_action_body.h>
#include <kodb/parametric/assoc/assoc_dependency.h>
#include <kodb/parametric/assoc/assoc_dependency_body.h>

#include "parametric/assoc/assoc_fixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Evaluates to nothing, so the action case exercises ownership alone. The test runs one sequence
// on an action and on a dependency: set a first body, offer an erased one, then replace the first
// with a second, asking ownerOf after each step.
class QuietActionBody : public KoDbAssocActionBody
{
public:
    void evaluateOverride() override {}
};

class QuietDependencyBody : public KoDbAssocDependencyBody
{
public:
    void evaluateOverride() override {}
};

// Opens erased objects too (the third argument), because the refused body must also be asked for
// its owner. A failed open returns a null id as well, but the expectation has then already
// reported it.
KoDbObjectId ownerOf(KoDbObjectId id)
{
    KoDbObjectPointer<KoDbObject> object(id, KoDb::kForRead, true);
    EXPECT_EQ(object.status(), Tarn::eOk);
    return object.status() == Tarn::eOk ? object->ownerId() : KoDbObjectId();
}

// One row per kind of owner. The set and body functions cast the owner and use the result
// unchecked, so makeOwner must create the class that they cast to.
struct BodyCase
{
    const char* what;
    std::function<KoDbObject*()> makeOwner;
    std::function<KoDbObject*()> makeBody;
    std::function<Tarn::ErrorStatus(KoDbObject&, KoDbObjectId)> set;
    std::function<KoDbObjectId(const KoDbObject&)> body;
};

// A body that does not open (here an erased one) is refused: the owner keeps its body, and the body its owner. A
// body that opens takes the owner, and the one it replaces is let go.
TEST(AssocBodies, ANewBodyThatDoesNotOpenLeavesTheOldOneOwned)
{
    // Declared ahead of the drawings, so the evaluation allower stays in place until each of them
    // is gone.
    kodb::test::AssocHost host;
    const BodyCase cases[] = {
        {"action", [] { return new KoDbAssocAction; }, [] { return new QuietActionBody; },
         [](KoDbObject& owner, KoDbObjectId id) { return KoDbAssocAction::cast(&owner)->setActionBody(id); },
         [](const KoDbObject& owner) { return KoDbAssocAction::cast(&owner)->actionBody(); }},
        {"dependency", [] { return new KoDbAssocDependency; }, [] { return new QuietDependencyBody; },
         [](KoDbObject& owner, KoDbObjectId id) { return KoDbAssocDependency::cast(&owner)->setDependencyBody(id); },
         [](const KoDbObject& owner) { return KoDbAssocDependency::cast(&owner)->dependencyBody(); }},
    };
    for (const BodyCase& c : cases) {
        SCOPED_TRACE(c.what);
        KoDbDatabase drawing;
        // Closes the object once the drawing has it, so that later steps can open it again by id.
        const auto add = [&](KoDbObject* object) {
            KoDbObjectId id;
            EXPECT_EQ(drawing.addKoDbObject(id, object), Tarn::eOk);
            (void)object->close();
            return id;
        };
        const KoDbObjectId owner = add(c.makeOwner());
        const KoDbObjectId first = add(c.makeBody());
        const KoDbObjectId erased = add(c.makeBody());
        const KoDbObjectId second = add(c.makeBody());
        {
            // Erased before it is offered, and closed by the braces, so the refusal comes from the
            // erasure and not from an object still open for write.
            KoDbObjectPointer<KoDbObject> gone(erased, KoDb::kForWrite);
            ASSERT_EQ(gone->erase(), Tarn::eOk);
        }
        {
            KoDbObjectPointer<KoDbObject> opened(owner, KoDb::kForWrite);
            ASSERT_EQ(c.set(*opened, first), Tarn::eOk);
        }
        EXPECT_EQ(ownerOf(first), owner);

        {
            KoDbObjectPointer<KoDbObject> opened(owner, KoDb::kForWrite);
            // The owner is asked within the same open: the refusal must leave its body id at
            // first, not null or erased.
            EXPECT_EQ(c.set(*opened, erased), Tarn::eWasErased);
            EXPECT_EQ(c.body(*opened), first);
        }
        EXPECT_EQ(ownerOf(first), owner);
        // The refused body must not have picked up an owner on the way.
        EXPECT_TRUE(ownerOf(erased).isNull());

        {
            KoDbObjectPointer<KoDbObject> opened(owner, KoDb::kForWrite);
            ASSERT_EQ(c.set(*opened, second), Tarn::eOk);
            EXPECT_EQ(c.body(*opened), second);
        }
        // Shows only that the replaced body has lost its owner; as ownerOf also opens erased
        // objects, it doesn't tell whether that body was erased.
        EXPECT_TRUE(ownerOf(first).isNull());
        EXPECT_EQ(ownerOf(second), owner);
    }
}

} // namespace
