/*
 * Checks how merging a source database's scale list into a destination treats a scale in use: it
 * is either mapped to an existing match or cloned under a free name. Each case shapes the
 * destination through editScale and addScale, runs the merge, then reads the outcome from the id
 * mapping and the destination's list. A match needs the same units and either the same name or a
 * numbered form of it.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/scales/annotation_scales.h>
#include <kodb/objects/scales/scale.h>

#include "note.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

using kodb::test::scaleNamed;

struct Scale
{
    KoString name;
    double paper;
    double drawing;
    bool unit;
};

// Copies the values out of the list, so the result stays usable after the scales are closed.
// Entries that cannot be opened are left out.
std::vector<Scale> scalesOf(KoDbDatabase& database)
{
    std::vector<Scale> result;
    KoDbObjectPointer<KoDbDictionary> list(kodb::scaleListId(&database), KoDb::kForRead);
    std::unique_ptr<KoDbDictionaryIterator> entries(list->newIterator());
    for (; !entries->done(); entries->next()) {
        KoDbObjectPointer<KoDbScale> scale(entries->objectId(), KoDb::kForRead);
        if (scale.status() == Tarn::eOk)
            result.push_back({scale->scaleName(), scale->paperUnits(), scale->drawingUnits(), scale->isUnitScale()});
    }
    return result;
}

// The edit runs while the scale is open for write, and the pointer closes it on leaving the
// function. If no scale of that name opens, the test fails and the edit is skipped.
void editScale(KoDbDatabase& database, const char16_t* name, const std::function<void(KoDbScale&)>& edit)
{
    KoDbObjectPointer<KoDbScale> scale(scaleNamed(database, name), KoDb::kForWrite);
    ASSERT_EQ(scale.status(), Tarn::eOk);
    edit(*scale.object());
}

void addScale(KoDbDatabase& database, const char16_t* name, double paper, double drawing)
{
    KoDbObjectPointer<KoDbDictionary> list(kodb::scaleListId(&database), KoDb::kForWrite);
    auto* scale = new KoDbScale;
    ASSERT_EQ(scale->setScaleName(name), Tarn::eOk);
    ASSERT_EQ(scale->setPaperUnits(paper), Tarn::eOk);
    ASSERT_EQ(scale->setDrawingUnits(drawing), Tarn::eOk);
    KoDbObjectId id;
    // The key passed is "*", not the scale's name; the name used for lookups is the one set on the
    // scale itself.
    ASSERT_EQ(list->setAt(u"*", scale, id), Tarn::eOk);
    ASSERT_EQ(scale->close(), Tarn::eOk);
}

// The source uses only its unit scale "1:1"; the destination's list is shaped per case before the merge.
TEST(ScaleListMerge, UsedScalesMeetTheirMatchOrComeInUnderAFreeName)
{
    struct Case
    {
        const char* what;
        std::function<void(KoDbDatabase&)> shape;
        // Exactly one of the two names is set in each case, and it decides which checks run after
        // the merge.
        const char16_t* mappedTo; // null: the scale is cloned
        const char16_t* cloneName;
    };
    const Case cases[] = {
        {"same name and units", [](KoDbDatabase&) {}, u"1:1", nullptr},
        {"a numbered name of the same units",
         [](KoDbDatabase& d) {
             // The destination's "1:1" now means 1 to 4, so the source's scale can only match the
             // added "1:1_1", which is 1 to 1.
             editScale(d, u"1:1", [](KoDbScale& s) { (void)s.setDrawingUnits(4.0); });
             addScale(d, u"1:1_1", 1.0, 1.0);
         },
         u"1:1_1", nullptr},
        {"the name taken by other units",
         [](KoDbDatabase& d) { editScale(d, u"1:1", [](KoDbScale& s) { (void)s.setDrawingUnits(4.0); }); }, nullptr,
         u"1:1_1"},
        // The destination is not the working database: its own list decides which number is free.
        {"the name and its first number taken by other units",
         [](KoDbDatabase& d) {
             // Both "1:1" (now 1 to 4) and "1:1_1" (1 to 8) differ from the source's 1 to 1, so
             // the first free number is 2.
             editScale(d, u"1:1", [](KoDbScale& s) { (void)s.setDrawingUnits(4.0); });
             addScale(d, u"1:1_1", 1.0, 8.0);
         },
         nullptr, u"1:1_2"},
        {"a name the destination lacks",
         [](KoDbDatabase& d) { editScale(d, u"1:1", [](KoDbScale& s) { (void)s.setScaleName(u"One"); }); }, nullptr,
         u"1:1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both databases are new for each case, so one case's shaping cannot reach the next.
        KoDbDatabase source{true, true};
        KoDbDatabase destination{true, true};
        c.shape(destination);
        const KoDbObjectId used = scaleNamed(source, u"1:1");
        ASSERT_FALSE(used.isNull());
        // Looked up before the merge, so the mapping is compared with a scale that was already
        // there.
        const KoDbObjectId expected = c.mappedTo ? scaleNamed(destination, c.mappedTo) : KoDbObjectId::kNull;
        const std::size_t before = scalesOf(destination).size();
        KoDbIdMapping map;
        ASSERT_EQ(map.setDestDb(&destination), Tarn::eOk);
        KoDbObject* object = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(object, kodb::scaleListId(&destination), KoDb::kForRead), Tarn::eOk);
        EXPECT_EQ(mergeScaleListOnInsert(&destination, KoDbDictionary::cast(object), map, &source), Tarn::eOk);
        // The merge must leave the list open just as it received it, for read and not for write.
        EXPECT_TRUE(object->isReadEnabled() && !object->isWriteEnabled());
        ASSERT_EQ(object->close(), Tarn::eOk);
        // Only the key is filled in; compute supplies the value and the cloned flag from the
        // mapping.
        KoDbIdPair pair(used, KoDbObjectId::kNull, false, false, false);
        ASSERT_TRUE(map.compute(pair));
        const std::vector<Scale> after = scalesOf(destination);
        if (c.mappedTo) {
            EXPECT_EQ(pair.value(), expected);
            EXPECT_FALSE(pair.isCloned());
            EXPECT_EQ(after.size(), before);
            continue;
        }
        // Exactly one scale is added, however many the source's list holds, because only the used
        // one comes across.
        ASSERT_EQ(after.size(), before + 1);
        KoDbObjectPointer<KoDbScale> clone(pair.value(), KoDb::kForRead);
        ASSERT_EQ(clone.status(), Tarn::eOk);
        EXPECT_EQ(clone->database(), &destination);
        EXPECT_EQ(clone->scaleName().compare(c.cloneName), 0);
        // The clone keeps the source's units, not the 4.0 of the scale that holds its name, and
        // does not carry over the unit scale mark.
        EXPECT_EQ(clone->drawingUnits(), 1.0);
        EXPECT_FALSE(clone->isUnitScale());
    }
}

} // namespace
