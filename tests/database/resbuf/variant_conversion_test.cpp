/*
 * Converts automation arrays to resbuf chains and back, and checks which inputs are refused. A
 * chain is built from two parallel arrays, where the group code at one position says how the value
 * at the same position is stored. Entity references need more than the arrays: a number is looked
 * up through the database passed in, and an automation object is resolved by the current host. A
 * chain that was built is released with koutRelRb by the test that asked for it.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/objects/object.h>
#include <kodb/database/resbuf/entity_name.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/database/resbuf/variant_conversion.h>
#include <kodb/platform/interop/variant.h>

#include "support/bare_database.h"

#include <gtest/gtest.h>

#include <string>

using kodb::platform::Variant;
using kodb::platform::VariantType;

namespace {

class Plain : public KoDbObject
{};

// Makes the int16 array of group codes; its length and order must match the values it is passed
// with.
Variant codesOf(std::initializer_list<std::int16_t> codes)
{
    Variant array = Variant::arrayOf(VariantType::int16, 0);
    for (std::int16_t code : codes)
        array.elements.push_back(Variant::ofInt16(code));
    return array;
}

} // namespace

TEST(VariantConversion, BuildsChainsFromAutomationArraysAndBack)
{
    kodb::test::TestHost host;
    Variant values = Variant::arrayOf(VariantType::variant, 0);
    values.elements.push_back(Variant::ofText(u"APP"));
    values.elements.push_back(Variant::ofText(u"text"));
    values.elements.push_back(Variant::ofInt32(3));
    // The point has only two coordinates. The chain stores three, with 0.0 for the missing z, so
    // the way back yields three elements rather than two.
    Variant point = Variant::arrayOf(VariantType::real64, 2);
    point.elements[0].real = 1.5;
    point.elements[1].real = 2.5;
    values.elements.push_back(point);
    resbuf* chain = nullptr;
    ASSERT_EQ(VariantToResbuf(codesOf({1001, 1000, 1070, 10}), values, chain), kHresultOk);
    ASSERT_EQ(ResbufLen(chain), 4);
    EXPECT_EQ(std::u16string(chain->resval.rstring), u"APP");
    EXPECT_EQ(chain->rbnext->rbnext->resval.rint, 3);
    EXPECT_EQ(chain->rbnext->rbnext->rbnext->resval.rpoint[2], 0.0);

    Variant types;
    Variant back;
    ASSERT_EQ(ResbufToVariant(chain, &types, back), kHresultOk);
    ASSERT_EQ(back.elements.size(), 4u);
    EXPECT_EQ(back.elements[1].text, u"text");
    EXPECT_EQ(types.elements[2].integer, 1070);
    EXPECT_EQ(back.elements[3].elements.size(), 3u);
    koutRelRb(chain);
}

TEST(VariantConversion, EntityNamesTravelAsObjectNumbersNotAsHalvesOfAnAddress)
{
    kodb::test::TestHost host;
    KoDbDatabase database(false, true);
    auto* object = new Plain;
    KoDbObjectId id;
    ASSERT_EQ(database.addKoDbObject(id, object), Tarn::eOk);
    ASSERT_EQ(object->close(), Tarn::eOk);

    Variant pair = Variant::arrayOf(VariantType::int32, 2);
    // Only the first element is set: it carries the object's whole 32-bit number, and the second
    // is left as arrayOf made it.
    pair.elements[0].integer = koutGetObjectId32(id);
    Variant values = Variant::arrayOf(VariantType::variant, 0);
    values.elements.push_back(pair);
    resbuf* chain = nullptr;
    ASSERT_EQ(VariantToResbuf(codesOf({330}), values, chain, &database), kHresultOk);
    KoDbObjectId back;
    ASSERT_EQ(kodbGetObjectId(back, chain->resval.rlname), Tarn::eOk);
    EXPECT_EQ(back, id);
    koutRelRb(chain);

    pair.elements[0].integer = 0x7FFFFFF0; // a number never handed out
    values.elements[0] = pair;
    // The old chain has been released, so the pointer is cleared first; the check after the call
    // then shows that a refused conversion hands back no partial chain.
    chain = nullptr;
    EXPECT_EQ(VariantToResbuf(codesOf({330}), values, chain, &database), kHresultInvalidArgument);
    EXPECT_EQ(chain, nullptr);
    values.elements[0] = Variant::ofInt32(5); // a lone integer
    EXPECT_EQ(VariantToResbuf(codesOf({330}), values, chain, &database), kHresultInvalidArgument);
}

namespace {

KoDbObjectId addTo(KoDbDatabase& database)
{
    return kodb::test::addObject(database, new Plain);
}

// A host whose automation objects carry the object's 32-bit number in their integer field.
class AutomationHost : public kodb::test::TestHost
{
public:
    // The number is turned into an id first, and a result that is a marker is refused, so the
    // conversion fails instead of storing it.
    Tarn::ErrorStatus automationObjectId(const Variant& object, KoDbObjectId& id) override
    {
        id = koutGetObjectId64(static_cast<std::int32_t>(object.integer));
        return id.isMarker() ? Tarn::eInvalidInput : Tarn::eOk;
    }
};

} // namespace

TEST(VariantConversion, AutomationObjectsGiveTheirIdsThroughTheHost)
{
    Variant object;
    object.type = static_cast<std::uint16_t>(VariantType::dispatch);
    Variant values = Variant::arrayOf(VariantType::variant, 0);
    values.elements.push_back(object);
    resbuf* chain = nullptr;
    {
        // The number belongs to a real object here, so the refusal comes from the host alone. The
        // block ends this host and its database before the second host is made.
        kodb::test::TestHost plain; // no automation objects
        KoDbDatabase database(false, true);
        values.elements[0].integer = koutGetObjectId32(addTo(database));
        EXPECT_EQ(VariantToResbuf(codesOf({330}), values, chain, &database), kHresultInvalidArgument);
    }
    AutomationHost host;
    KoDbDatabase database(false, true);
    const KoDbObjectId id = addTo(database);
    values.elements[0].integer = koutGetObjectId32(id);
    ASSERT_EQ(VariantToResbuf(codesOf({330}), values, chain, &database), kHresultOk);
    KoDbObjectId back;
    ASSERT_EQ(kodbGetObjectId(back, chain->resval.rlname), Tarn::eOk);
    EXPECT_EQ(back, id);
    koutRelRb(chain);
}

TEST(VariantConversion, FixesEvaluatorTypeCodes)
{
    // A point code is rewritten in place to 11, while a code that is refused leaves the variable
    // as it was.
    std::int32_t type = RT3DPOINT;
    ASSERT_EQ(kodbFixKoDbEvalVariantType(type), Tarn::eOk);
    EXPECT_EQ(type, 11);
    type = RTANG;
    EXPECT_EQ(kodbFixKoDbEvalVariantType(type), Tarn::eInvalidInput);
    EXPECT_EQ(type, RTANG);
    Variant out;
    EXPECT_EQ(ValidateInputVariant(static_cast<std::uint16_t>(VariantType::real64), Variant::ofReal(1.0), out),
              kHresultInvalidArgument);
}
