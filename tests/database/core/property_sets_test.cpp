/*
 * These tests drive property sets at two levels. The first is a set held as plain text: it starts
 * from emptyPropertySet, is edited in place by setPropertySetProperty, and is read back with the
 * same id it was made with. The second is sets stored in a KoDbDatabase, where the ids of the
 * owning and contributing applications and the summary texts are kept too. A property is addressed
 * by number or by name. Refusals come back as false, so most checks pair a call that must succeed
 * with one that must not.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/core/property_sets.h>
#include <kodb/database/core/summary_info.h>
#include <kodb/formats/zsf/save.h>

#include "support/test_host.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

using kodb::platform::Guid;

namespace {

// The opening tag spells this id as text, so the bytes 1 to 8 appear there as 0102-030405060708.
const Guid kSet{0x11223344, 0x5566, 0x7788, {1, 2, 3, 4, 5, 6, 7, 8}};

// Turns the outcome of a lookup into a text that one EXPECT_EQ can compare. A property that cannot
// be read gives "(none)", and one of another type gives "(kind N)" with the last decimal digit of
// its type, so a wrong type shows in the failure message instead of passing for an empty text.
std::u16string read(const std::u16string& text, const KoDbPropSpec& spec)
{
    KoDbPropVariant value;
    if (!kodb::readPropertySetProperty(kSet, text, spec, value))
        return u"(none)";
    return value.type == KoDbPropVariant::kString ? value.text
                                                  : u"(kind " + std::u16string(1, u'0' + value.type % 10) + u")";
}

} // namespace

TEST(PropertySets, PropertiesAreSetReplacedAndReadBackByNumberAndName)
{
    std::u16string text = kodb::emptyPropertySet(kSet);
    EXPECT_EQ(text, u"<prop_set fmt_id=\"{11223344-5566-7788-0102-030405060708}\"></prop_set>");
    ASSERT_TRUE(kodb::setPropertySetProperty(text, KoDbPropSpec::number(2), KoDbPropVariant::ofString(u"first")));
    // The quotes in the name and the closing tag in the value would end an attribute or an element
    // early if they went into the text unescaped.
    ASSERT_TRUE(kodb::setPropertySetProperty(text, KoDbPropSpec::named(u"a \"b\""),
                                             KoDbPropVariant::ofString(u"x</string><int>1</int>")));
    // Number 2 is set again after the named property was added. The list below must still hold two
    // specs with number 2 first, so a replacement neither adds an entry nor moves the old one.
    ASSERT_TRUE(kodb::setPropertySetProperty(text, KoDbPropSpec::number(2), KoDbPropVariant::ofString(u"second")));
    EXPECT_EQ(read(text, KoDbPropSpec::number(2)), u"second") << "replaced in place";
    EXPECT_EQ(read(text, KoDbPropSpec::named(u"a \"b\"")), u"x</string><int>1</int>") << "markup in a text stays text";

    std::vector<KoDbPropSpec> specs;
    ASSERT_TRUE(kodb::listPropertySpecs(kSet, text, specs));
    ASSERT_EQ(specs.size(), 2u);
    EXPECT_EQ(specs[0].kind, KoDbPropSpec::kNumber);
    EXPECT_EQ(specs[0].id, 2u);
    EXPECT_EQ(specs[1].name, u"a \"b\"");

    // The set text carries its own id, and a listing under another id fails without touching the
    // output list.
    const Guid other{1, 2, 3, {}};
    EXPECT_FALSE(kodb::listPropertySpecs(other, text, specs));
    EXPECT_EQ(specs.size(), 2u) << "a set of another id leaves the list";
    // This number was not set, and it has the top bit on; the removal test below expects the same
    // number to be refused.
    EXPECT_EQ(read(text, KoDbPropSpec::number(0x80000000u)), u"(none)");
    EXPECT_FALSE(kodb::setPropertySetProperty(text, KoDbPropSpec::named(u""), KoDbPropVariant::ofBool(true)));
    // A default-constructed variant holds no value, so there is nothing to write for it, just as
    // an empty name above gives nothing to find it by.
    KoDbPropVariant unknown;
    EXPECT_FALSE(kodb::setPropertySetProperty(text, KoDbPropSpec::number(5), unknown)) << "an empty value";
}

TEST(PropertySets, ValuesOfEveryKind)
{
    struct Case
    {
        // The element is the markup of a single value. The type is compared only when the element
        // is expected to read, so for the refused cases kEmpty is just a filler.
        const char16_t* element;
        bool reads;
        KoDbPropVariant::Type type;
    };
    // The refused cases each fail for a different reason: a date in 1899, a month 13, an element
    // name that is not known, an element that is not closed, and a text with no markup at all. The
    // leap day of 2024 must read.
    for (const Case& c :
         {Case{u"<double>2.500000</double>", true, KoDbPropVariant::kDouble},
          Case{u"<int>-7</int>", true, KoDbPropVariant::kInt}, Case{u"<uint>7</uint>", true, KoDbPropVariant::kUInt},
          Case{u"<boolval>true</boolval>", true, KoDbPropVariant::kBool},
          Case{u"<datetime>2024-02-29T23:59:59</datetime>", true, KoDbPropVariant::kFileTime},
          Case{u"<datetime>1899-12-31T00:00:00</datetime>", false, KoDbPropVariant::kEmpty},
          Case{u"<datetime>2024-13-01T00:00:00</datetime>", false, KoDbPropVariant::kEmpty},
          Case{u"<float>1</float>", false, KoDbPropVariant::kEmpty}, Case{u"<int>1", false, KoDbPropVariant::kEmpty},
          Case{u"int", false, KoDbPropVariant::kEmpty}}) {
        KoDbPropVariant value;
        EXPECT_EQ(kodb::parsePropertyValue(c.element, value), c.reads) << std::string(c.element, c.element + 5);
        if (c.reads) {
            EXPECT_EQ(value.type, c.type);
        }
    }
    KoDbPropVariant flag;
    // Upper case is no parse error: the call succeeds and the value is false.
    ASSERT_TRUE(kodb::parsePropertyValue(u"<boolval>TRUE</boolval>", flag));
    EXPECT_FALSE(flag.boolean) << "only the lower-case word is true";

    // A time comes back as it was written, in universal time.
    std::u16string text = kodb::emptyPropertySet(kSet);
    // Counted in 100-nanosecond steps from 1601, this is 2024-01-17T21:20:00 in universal time. It
    // falls on a whole second, so a text that stops at seconds, like the datetime elements above,
    // can give it back exactly.
    const std::uint64_t time = 133500000000000000ull; // a day in 2024
    ASSERT_TRUE(kodb::setPropertySetProperty(text, KoDbPropSpec::number(12), KoDbPropVariant::ofFileTime(time)));
    KoDbPropVariant back;
    ASSERT_TRUE(kodb::readPropertySetProperty(kSet, text, KoDbPropSpec::number(12), back));
    EXPECT_EQ(back.fileTime, time);
}

TEST(PropertySets, TheApplicationsThatMadeAndChangedADrawing)
{
    kodb::test::TestHost host;
    KoDbDatabase database{true, false};
    Guid owner{0xAABBCCDD, 1, 2, {9, 9, 9, 9, 9, 9, 9, 9}};
    // Starts as a non-null id, so the check below proves that the getter overwrites it with null
    // when no owner is set.
    Guid found{1, 1, 1, {}};
    kodbGetOwnerAppGuid(&database, found);
    EXPECT_TRUE(found.isNull());
    std::vector<Guid> applications;
    EXPECT_FALSE(kodbGetContributingApps(&database, applications));

    // Setting the owner also enters it among the contributing applications: the list read below is
    // owner, then helper, although only helper was added to it by name.
    kodbSetOwnerAppGuid(&database, owner);
    kodbGetOwnerAppGuid(&database, found);
    EXPECT_EQ(found, owner);
    const Guid helper{5, 5, 5, {}};
    ASSERT_TRUE(kodbSetContributingApp(&database, helper));
    ASSERT_TRUE(kodbGetContributingApps(&database, applications));
    EXPECT_EQ(applications, (std::vector<Guid>{owner, helper}));
    ASSERT_TRUE(kodbRemoveContributingApp(&database, owner));
    EXPECT_FALSE(kodbRemoveContributingApp(&database, owner)) << "gone already";
    ASSERT_TRUE(kodbGetContributingApps(&database, applications));
    EXPECT_EQ(applications, (std::vector<Guid>{helper}));

    // A set the drawing does not hold yet starts with the one property.
    std::vector<KoDbPropSpec> specs;
    EXPECT_FALSE(kodbGetPropertySetPropspecs(&database, kSet, specs));
    // There is no separate call to create the set: this first write makes it, and the listing that
    // failed just above now succeeds.
    ASSERT_TRUE(
        kodbSetPropertySetProperty(&database, kSet, KoDbPropSpec::named(u"k"), KoDbPropVariant::ofString(u"v")));
    ASSERT_TRUE(kodbGetPropertySetPropspecs(&database, kSet, specs));
    ASSERT_EQ(specs.size(), 1u);
    EXPECT_EQ(specs[0].name, u"k");
    std::vector<KoDbPropVariant> values;
    // The specs listed above go in as the request, and values[i] answers specs[i].
    ASSERT_TRUE(kodbGetPropertySetProperties(&database, kSet, specs, values));
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].text, u"v");
}

TEST(PropertySets, TheSummaryAndTheHeaderKeepTheirTextsInTheSummarySetThroughAFile)
{
    kodb::test::TestHost host;
    // The process id in the name keeps test runs that go on at the same time from writing the same
    // file.
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("kodb-property-sets-" + std::to_string(::getpid()) + ".zsf");
    {
        KoDbDatabase database{true, false};
        KoDbDatabaseSummaryInfo* info = nullptr;
        ASSERT_EQ(kodbGetSummaryInfo(&database, info), Tarn::eOk);
        // The getter hands over an object that the caller must delete.
        std::unique_ptr<KoDbDatabaseSummaryInfo> owned(info);
        ASSERT_EQ(info->setTitle(u"Plan"), Tarn::eOk);
        ASSERT_EQ(kodbPutSummaryInfo(info, &database), Tarn::eOk);
        // The hyperlink base is a property of the database itself, yet it must show at once as
        // number 257 of the summary set, without a put in between.
        ASSERT_EQ(database.setHyperlinkBase(u"http://example.invalid/"), Tarn::eOk);
        KoDbPropVariant value;
        ASSERT_TRUE(
            kodbGetPropertySetProperty(&database, kodb::summaryPropertySetId(), KoDbPropSpec::number(257), value));
        EXPECT_EQ(value.text, u"http://example.invalid/");
        // Each byte becomes one char16_t, which gives the right path as long as it is plain ASCII.
        const std::string name = file.string();
        ASSERT_EQ(database.saveAs(std::u16string(name.begin(), name.end()).c_str()), Tarn::eOk);
    }
    // The first database is gone by now, so the title, number 2 of the summary set, can only come
    // from the file.
    KoDbDatabase back{false, true};
    const std::string name = file.string();
    ASSERT_EQ(back.readZsfFile(std::u16string(name.begin(), name.end()).c_str()), Tarn::eOk);
    KoDbPropVariant title;
    EXPECT_TRUE(kodbGetPropertySetProperty(&back, kodb::summaryPropertySetId(), KoDbPropSpec::number(2), title));
    EXPECT_EQ(title.text, u"Plan");
    std::filesystem::remove(file);
}

TEST(PropertySets, RemovingAPropertyFromADrawingsSetLeavesTheOthers)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    EXPECT_FALSE(kodbRemovePropertySetProperty(&database, kSet, KoDbPropSpec::number(1))) << "no set yet";
    for (const std::uint32_t number : {1u, 2u})
        ASSERT_TRUE(kodbSetPropertySetProperty(&database, kSet, KoDbPropSpec::number(number),
                                               KoDbPropVariant::ofString(number == 1 ? u"one" : u"two")));
    // Three refusals that must leave the set alone: a number with the top bit on, an empty name,
    // and a number the set does not hold.
    EXPECT_FALSE(kodbRemovePropertySetProperty(&database, kSet, KoDbPropSpec::number(0x80000000u)));
    EXPECT_FALSE(kodbRemovePropertySetProperty(&database, kSet, KoDbPropSpec::named(u"")));
    EXPECT_FALSE(kodbRemovePropertySetProperty(&database, kSet, KoDbPropSpec::number(3)));
    ASSERT_TRUE(kodbRemovePropertySetProperty(&database, kSet, KoDbPropSpec::number(2)));
    std::vector<KoDbPropSpec> specs;
    std::vector<KoDbPropVariant> values;
    // The list of specs goes in empty, which asks for the whole set: the call fills in both the
    // specs and their values.
    ASSERT_TRUE(kodbGetPropertySetProperties(&database, kSet, specs, values));
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(specs[0].id, 1u);
    EXPECT_EQ(values[0].text, u"one");
}
