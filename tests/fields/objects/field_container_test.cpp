// Where a field lives: the object, block reference and block around it, found by kind.

#include "support/drawing_helpers.h"
#include "support/test_host.h"

#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/fields/objects/field.h>
#include <kodb/fields/objects/field_container.h>
#include <kodb/fields/objects/field_engine.h>
#include <kodb/fields/values/value.h>
#include <kodb/text/attributes/attribute.h>
#include <kodb/text/entities/text.h>

#include <gtest/gtest.h>

#include <string>

namespace {

/// Knows "Answer", so that no evaluator module is looked for: whether modules may be loaded is decided once.
class AnswerLoader : public KoFdFieldEvaluatorLoader
{
public:
    // The comparison is exact, case included, so any id but "Answer" gets null. The evaluator
    // returned is a member of the loader, so the pointer is good only while the loader lives.
    KoFdFieldEvaluator* getEvaluator(const char16_t* id) override
    {
        return std::u16string(id) == u"Answer" ? &evaluator : nullptr;
    }
    KoFdFieldEvaluator evaluator;
};

class FieldContainer : public testing::Test
{
protected:
    // The engine keeps the bare address of the loader, so TearDown must take it off again before
    // the fixture is destroyed. A failed ASSERT here makes GoogleTest skip the test body.
    void SetUp() override { ASSERT_EQ(kodbGetFieldEngine()->registerEvaluatorLoader(&loader), Tarn::eOk); }
    void TearDown() override { (void)kodbGetFieldEngine()->unregisterEvaluatorLoader(&loader); }

    /// A text with a field in the block; the text's id, and its field's.
    KoDbObjectId addText(KoDbObjectId block, KoDbObjectId& fieldId)
    {
        const KoDbObjectId id = kodb::test::appendToBlock(block, new KoDbText);
        KoDbText* text = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(text, id, KoDb::kForWrite), Tarn::eOk);
        // Setting a string that holds a field code is what creates the field; getField then hands
        // out its id under the key "TEXT". This changes the text, hence the open for write above.
        EXPECT_EQ(text->setTextString(u"%<\\Answer>%"), Tarn::eOk);
        EXPECT_EQ(text->getField(u"TEXT", fieldId), Tarn::eOk);
        EXPECT_EQ(text->close(), Tarn::eOk);
        return id;
    }
    /// The id of the container of that kind, null when there is none.
    KoDbObjectId containerOf(KoDbObjectId id, std::uint32_t mask, Tarn::ErrorStatus expected = Tarn::eOk)
    {
        KoDbObject* object = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead), Tarn::eOk);
        // Starts as null and stays null for a kind that is not found, in which case the null id in
        // found is the answer. A container that is found comes back open and must be closed here,
        // or a later open for write could fail.
        KoDbObject* container = nullptr;
        EXPECT_EQ(kodbGetContainer(object, container, KoDb::kForRead, mask), expected) << "mask " << mask;
        KoDbObjectId found;
        if (container) {
            found = container->objectId();
            EXPECT_EQ(container->close(), Tarn::eOk);
        }
        EXPECT_EQ(object->close(), Tarn::eOk);
        return found;
    }

    // Members are destroyed in reverse order, so the drawing goes first, while the host and the
    // loader still exist. Keep the drawing declared last.
    kodb::test::TestHost host;
    AnswerLoader loader;
    KoDbDatabase drawing{true, true};
};

} // namespace

TEST_F(FieldContainer, AFieldFindsTheObjectAndBlockItLivesIn)
{
    using namespace KoFdImp;
    KoDbObjectId fieldId;
    const KoDbObjectId space = drawing.currentSpaceId();
    const KoDbObjectId text = addText(space, fieldId);
    const KoDbObjectId anonymous = kodb::test::addBlock(drawing, u"*U");
    KoDbObjectId inBlockField;
    addText(anonymous, inBlockField);

    struct Case
    {
        KoDbObjectId field;
        std::uint32_t mask;
        KoDbObjectId container; // null: eKeyNotFound
    };
    // The current space answers to three kinds at once: block, layout and named block. In a
    // combined mask one matching kind is enough: kOwnerAnonymousBlock | kOwnerObject finds no
    // anonymous block around the first field and so yields its text, while kOwnerLayout |
    // kOwnerAnonymousBlock yields the "*U" block for the second.
    const Case cases[] = {
        {fieldId, kOwnerObject, text},
        {fieldId, kOwnerBlock, space},
        {fieldId, kOwnerLayout, space},
        {fieldId, kOwnerNamedBlock, space},
        {fieldId, kOwnerAnonymousBlock, {}},
        {fieldId, kOwnerXrefLayout, {}},
        {fieldId, kOwnerBlockReference, {}},
        {fieldId, kOwnerTable, {}},
        {fieldId, kOwnerAnonymousBlock | kOwnerObject, text},
        {inBlockField, kOwnerAnonymousBlock, anonymous},
        {inBlockField, kOwnerNamedBlock, {}},
        {inBlockField, kOwnerLayout | kOwnerAnonymousBlock, anonymous},
    };
    // A null container in the table stands for two expectations: the status eKeyNotFound and a
    // null id from containerOf.
    for (const Case& c : cases)
        EXPECT_EQ(containerOf(c.field, c.mask, c.container.isNull() ? Tarn::eKeyNotFound : Tarn::eOk), c.container)
            << "mask " << c.mask;

    KoDbObject* none = nullptr;
    // Without a starting object the call is refused as invalid input, not reported as "not found",
    // whichever of these kinds is asked for.
    for (std::uint32_t mask : {kOwnerObject, kOwnerTable, kOwnerBlock, kOwnerBlockReference})
        EXPECT_EQ(kodbGetContainer(nullptr, none, KoDb::kForRead, mask), Tarn::eInvalidInput);

    KoDbField* field = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(field, fieldId, KoDb::kForRead), Tarn::eOk);
    KoArray<KoDbObjectId> ids;
    // The list is seeded with the space, so that collecting shows two things: ids are appended
    // after what is there, and an id already present is not added twice. One seeded id plus the
    // text gives length 2, with the text at index 1.
    ids.append(space);
    EXPECT_EQ(collectFieldContainerIds(field, ids), Tarn::eOk);
    ASSERT_EQ(ids.length(), 2) << "the block was listed already";
    EXPECT_EQ(ids[1], text);
    EXPECT_EQ(field->close(), Tarn::eOk);
}

TEST_F(FieldContainer, AnAttributeFieldFindsItsBlockReference)
{
    const KoDbObjectId block = kodb::test::addBlock(drawing, u"TAG");
    const KoDbObjectId reference = kodb::test::appendToBlock(drawing.currentSpaceId(), new KoDbBlockReference);
    KoDbBlockReference* open = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(open, reference, KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(open->setBlockTableRecord(block), Tarn::eOk);
    auto* attribute = new KoDbAttribute;
    KoDbObjectId attributeId;
    // From here on the attribute is reached through its open pointer and ended with close, not
    // delete. It gets its text after it has joined the reference.
    ASSERT_EQ(open->appendAttribute(attributeId, attribute), Tarn::eOk);
    ASSERT_EQ(attribute->setTextString(u"%<\\Answer>%"), Tarn::eOk);
    KoDbObjectId fieldId;
    ASSERT_EQ(attribute->getField(u"TEXT", fieldId), Tarn::eOk);
    ASSERT_EQ(attribute->close(), Tarn::eOk);
    ASSERT_EQ(open->close(), Tarn::eOk);

    EXPECT_EQ(containerOf(fieldId, KoFdImp::kOwnerBlockReference), reference);
    // The path runs from the field to the attribute, on to the block reference, and from there to
    // the space that holds the reference. The result is thus not "TAG", the block that the
    // reference shows.
    EXPECT_EQ(containerOf(fieldId, KoFdImp::kOwnerBlock), drawing.currentSpaceId()) << "through the reference";

    // A field outside the drawing names them by its data.
    KoDbField outside;
    // This field is a local object with no owner to climb from. Its data gives the attribute's id,
    // and the search goes on from the attribute to the reference.
    KoValue attributeValue(attributeId);
    ASSERT_EQ(outside.setData(u"_OwnerObjectId", &attributeValue), Tarn::eOk);
    KoDbObject* found = nullptr;
    ASSERT_EQ(kodbGetContainer(&outside, found, KoDb::kForRead, KoFdImp::kOwnerBlockReference), Tarn::eOk);
    EXPECT_EQ(found->objectId(), reference);
    EXPECT_EQ(found->close(), Tarn::eOk);
    KoDbField byReference;
    KoValue referenceValue(reference);
    ASSERT_EQ(byReference.setData(u"_OwnerBlockRefId", &referenceValue), Tarn::eOk);
    ASSERT_EQ(kodbGetContainer(&byReference, found, KoDb::kForRead, KoFdImp::kOwnerBlockReference), Tarn::eOk);
    EXPECT_EQ(found->objectId(), reference);
    EXPECT_EQ(found->close(), Tarn::eOk);
    // The data under "_OwnerBlockRefId" answers for the block reference but not for the owner
    // object. The variable found still holds the pointer from the call before, so the null checked
    // next shows that a failed search clears its output.
    EXPECT_EQ(kodbGetContainer(&byReference, found, KoDb::kForRead, KoFdImp::kOwnerObject), Tarn::eKeyNotFound);
    EXPECT_EQ(found, nullptr);
}
