/*
 * Checks the class map of a drawing, which ties class numbers to classes, and the iterator that
 * walks it. Classes are registered by number, names and flags, and are then looked up by number
 * and by class. A helper turns one walk into a list of names, so that selection and order are
 * compared together. The second test covers the ways in which a walk is refused.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/proxies/class_iterator.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/xrecord.h>

#include "database/proxies/class_map.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Lets unique_ptr hand the iterator to deleteIterator, the counterpart of newIterator, instead of
// calling delete on it.
struct IteratorDeleter
{
    void operator()(KoDbClassIterator* iterator) const { KoDbClassIterator::deleteIterator(iterator); }
};

std::vector<std::u16string> walk(KoDbDatabase& database, std::int32_t selection)
{
    std::vector<std::u16string> names;
    std::unique_ptr<KoDbClassIterator, IteratorDeleter> iterator(KoDbClassIterator::newIterator());
    // A refused start gives an empty list, so an empty result does not say whether the walk failed
    // or found nothing.
    if (iterator->start(&database, selection) != Tarn::eOk)
        return names;
    for (; !iterator->done(); iterator->next())
        names.emplace_back(iterator->className());
    return names;
}

} // namespace

TEST(ClassMap, FileClassesBindByNameOrStayPlaceholders)
{
    kodb::test::TestHost host;
    KoDbDatabase database(false, true);
    KoRxClassDictionary& classes = kodb::classMapOf(database);
    EXPECT_EQ(classes.getIDfor(KoDbXrecord::desc()), 79);
    EXPECT_EQ(classes.classOf(79), KoDbXrecord::desc());

    KoDbClassInfo* info = nullptr;
    ASSERT_EQ(classes.registerFileClass(500, u"KoDbNobodysClass", u"NOBODY", u"Nobody", false, true, 0x81, &info),
              Tarn::eOk);
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->isPlaceholder);
    EXPECT_TRUE(info->isEntity);
    EXPECT_EQ(info->proxyFlags, 0x81u);
    EXPECT_EQ(classes.classOf(500), nullptr);
    // The number alone makes the duplicate: all three names differ from those registered under
    // 500.
    EXPECT_EQ(classes.registerFileClass(500, u"KoDbOther", u"OTHER", u"Other", false, false, 0), Tarn::eDuplicateKey);
    // Without all three names nothing is recorded.
    EXPECT_EQ(classes.registerFileClass(501, u"KoDbOther", u"", u"Other", false, false, 0), Tarn::eOk);
    EXPECT_EQ(classes.classInfo(501), nullptr);

    ASSERT_EQ(classes.registerFileClass(502, u"KoDbDictionary", u"DICTIONARY", u"Somebody", false, false, 0, &info),
              Tarn::eOk);
    EXPECT_FALSE(info->isPlaceholder);
    EXPECT_EQ(classes.classOf(502), KoDbDictionary::desc());
    // A built-in class keeps its fixed number; the number the file gave it still leads to it.
    EXPECT_EQ(classes.getIDfor(KoDbDictionary::desc()), 42);

    // The custom walk gives 500 and 502 in that order, the missing one just the placeholder 500;
    // 501 was not recorded and shows in neither.
    EXPECT_EQ(walk(database, KoDbClassIterator::kCustom),
              (std::vector<std::u16string>{u"KoDbNobodysClass", u"KoDbDictionary"}));
    EXPECT_EQ(walk(database, KoDbClassIterator::kMissing), (std::vector<std::u16string>{u"KoDbNobodysClass"}));
}

TEST(ClassMap, TheIteratorRefusesWhatItCannotWalk)
{
    kodb::test::TestHost host;
    KoDbDatabase database(false, true);
    std::unique_ptr<KoDbClassIterator, IteratorDeleter> iterator(KoDbClassIterator::newIterator());
    EXPECT_EQ(iterator->start(nullptr, KoDbClassIterator::kAll), Tarn::eNullPtr);
    EXPECT_EQ(iterator->start(&database, 3), Tarn::eInvalidInput);
    // The selection is valid here, but a new drawing has no class that it would give.
    EXPECT_EQ(iterator->start(&database, KoDbClassIterator::kCustom), Tarn::eNoClassId);
    EXPECT_TRUE(iterator->done());
    EXPECT_EQ(iterator->className(), nullptr);
    EXPECT_FALSE(iterator->next());
}
