// Where classification data live: the schema and class dictionaries, the schema's file name, extended data kept on
// an object or on its extension dictionary, and the tag record of older releases.

#include <kodb/database/core/database.h>
#include <kodb/database/objects/app_registration.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/curves/line.h>
#include <kodb/objects/classification/classification_data.h>
#include <kodb/objects/classification/classification_storage.h>
#include <kodb/objects/dictionaries/dictionary.h>

#include "objects/classification/property_record.h"
#include "support/drawing_helpers.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Oc = KoDbOcImpDefaultStorageUtil;

namespace {

// Gives each test a new drawing with one line, and helpers that fill extended data and read the
// tag pairs back. The line helpers go through lineId, so a test can point that at another line and
// keep using them.
class ClassificationStorage : public testing::Test
{
protected:
    // Declared before the database: members are built in this order and destroyed in reverse, so
    // the host is there for the whole life of the drawing.
    kodb::test::TestHost host;
    KoDbDatabase database;
    // The initializer uses database and therefore has to stay below it.
    KoDbObjectId lineId =
        kodb::test::appendToBlock(database.currentSpaceId(), new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0)));

    // Fills the line's extended data with another application's texts until fewer than `left` bytes are free.
    void crowdLine(std::int32_t left) { crowd(lineId, left); }

    // The same for any object.
    void crowd(KoDbObjectId id, std::int32_t left)
    {
        ASSERT_TRUE(registerAppID(&database, u"FILLER"));
        // Opened as the base class, because the same helper fills lines and extension
        // dictionaries.
        KoDbObjectPointer<KoDbObject> line(id, KoDb::kForWrite);
        resbuf* chain = koutNewRb(1001);
        (void)koutNewString(u"FILLER", chain->resval.rstring);
        resbuf* tail = chain;
        // The start value merely lets the loop begin. After the first stored text it is replaced
        // by what getXDataRoom measures.
        std::int32_t room = 16383;
        std::size_t length = 200;
        // Adds texts to one growing chain until the room falls below the limit. It also ends when
        // even the shortest text was refused, and the count of 400 bounds it in any case.
        for (int i = 0; i < 400 && room >= left && length > 0; ++i) {
            resbuf* added = koutNewRb(1000);
            (void)koutNewString(std::u16string(length, u'x').c_str(), added->resval.rstring);
            tail->rbnext = added;
            // Sets the whole chain again each time, so the FILLER record is replaced by one that
            // is longer by a single text.
            if (line->setXData(chain) != Tarn::eOk) {
                // Too long for what is left: a shorter text next time.
                tail->rbnext = nullptr;
                (void)koutRelRb(added);
                // Integer division takes the length from 200 through 100, 50, 25, 12, 6, 3 and 1
                // to 0, which ends the loop. The shorter texts fill the rest ever more closely.
                length /= 2;
                continue;
            }
            tail = added;
            // getXDataRoom takes an id and not the open object, so the write open is given up for
            // the measurement and taken again afterwards.
            ASSERT_EQ(line.close(), Tarn::eOk);
            ASSERT_TRUE(Oc::getXDataRoom(id, room));
            ASSERT_EQ(line.open(id, KoDb::kForWrite), Tarn::eOk);
        }
        (void)koutRelRb(chain);
        // Makes sure the object really is as full as asked. A failed ASSERT leaves this helper and
        // not the test that called it.
        ASSERT_LT(room, left);
    }

    // Copies the pairs into strings that compare easily and frees the buffers, so callers own
    // nothing. A record without pairs gives an empty list, which is why the result of getXDataTags
    // is passed over.
    std::vector<std::pair<std::u16string, std::u16string>> tagsOn(const resbuf* record)
    {
        KoArray<char16_t*> keys, values;
        (void)Oc::getXDataTags(record, keys, values);
        std::vector<std::pair<std::u16string, std::u16string>> tags;
        for (int i = 0; i < keys.length(); ++i) {
            tags.emplace_back(keys[i], values[i]);
            // getXDataTags hands out one buffer per key and per value, and the caller frees them.
            // The strings above are copies by now.
            koutDelBuffer(reinterpret_cast<void*&>(keys[i]));
            koutDelBuffer(reinterpret_cast<void*&>(values[i]));
        }
        return tags;
    }

    // Reads through Oc::getXData, which finds the record on the line or on its extension
    // dictionary. A test can therefore compare tags without knowing where they are kept.
    std::vector<std::pair<std::u16string, std::u16string>> tagsOfLine()
    {
        KoDbObjectPointer<KoDbLine> line(lineId, KoDb::kForRead);
        const resbufPointer record(Oc::getXData(u"TARN_OC", line.object()));
        return tagsOn(record.get());
    }
};

using Tags = std::vector<std::pair<std::u16string, std::u16string>>;

} // namespace

TEST_F(ClassificationStorage, TheSchemaAndItsClassDictionariesAreFoundOrMadeOnce)
{
    KoDbObjectId schema, again, classDictionary;
    EXPECT_EQ(Oc::getOCSchemaDictionaryId(&database, schema, false), Tarn::eKeyNotFound);
    // The class dictionaries live inside the schema, so without a schema this lookup fails as
    // well, and it must not make one on the way.
    EXPECT_EQ(Oc::getOCClassDictionaryId(&database, u"Door", classDictionary, false), Tarn::eKeyNotFound);
    EXPECT_EQ(Oc::getOCSchemaDictionaryId(&database, schema, false), Tarn::eKeyNotFound) << "nothing was made";
    EXPECT_EQ(Oc::getOCSchemaDictionaryId(nullptr, schema, true), Tarn::eInvalidInput);

    ASSERT_EQ(Oc::getOCSchemaDictionaryId(&database, schema, true), Tarn::eOk);
    ASSERT_EQ(Oc::getOCSchemaDictionaryId(&database, again, true), Tarn::eOk);
    EXPECT_EQ(schema, again);
    ASSERT_EQ(Oc::getOCClassDictionaryId(&database, u"Door", classDictionary, true), Tarn::eOk);
    // Class names match whatever their case: DOOR finds the dictionary made as Door, even with
    // creating switched off.
    EXPECT_EQ(Oc::getOCClassDictionaryId(&database, u"DOOR", again, false), Tarn::eOk);
    EXPECT_EQ(again, classDictionary);
    EXPECT_FALSE(Oc::hasOCTable(classDictionary, u"Fire"));
    {
        // The schema is an entry of the named objects dictionary. The block closes both
        // dictionaries before the calls below switch their flags.
        KoDbObjectPointer<KoDbDictionary> named(database.namedObjectsDictionaryId(), KoDb::kForRead);
        KoDbObjectId found;
        ASSERT_EQ(named->getAt(u"TARN_OC", found), Tarn::eOk);
        EXPECT_EQ(found, schema);
        KoDbObjectPointer<KoDbDictionary> made(classDictionary, KoDb::kForRead);
        EXPECT_FALSE(made->isTreatElementsAsHard());
    }
    // A schema that holds its elements hard, as a file may have it, is switched to soft by the next lookup; a
    // whole-drawing copy switches both levels for its time.
    ASSERT_EQ(Oc::setOCTreatElementsAsHard(&database, true), Tarn::eOk);
    // Each dictionary is closed at the end of its pass, so the schema is not held open when the
    // next lookup has to change it.
    for (const KoDbObjectId id : {schema, classDictionary}) {
        KoDbObjectPointer<KoDbDictionary> dictionary(id, KoDb::kForRead);
        EXPECT_TRUE(dictionary->isTreatElementsAsHard());
    }
    ASSERT_EQ(Oc::getOCSchemaDictionaryId(&database, again, false), Tarn::eOk);
    KoDbObjectPointer<KoDbDictionary> soft(schema, KoDb::kForRead);
    EXPECT_FALSE(soft->isTreatElementsAsHard());
    EXPECT_EQ(Oc::setOCTreatElementsAsHard(nullptr, true), Tarn::eNoDatabase);
}

TEST_F(ClassificationStorage, TheSchemaKeepsItsFileName)
{
    char16_t* name = nullptr;
    // No schema at all is an error, while a schema without a file name, further down, is eOk with
    // nothing written. A caller tells the two eOk cases apart by what it put into the output
    // beforehand.
    EXPECT_EQ(Oc::getSchemaFilename(&database, name), Tarn::eKeyNotFound);
    KoDbObjectId schema;
    ASSERT_EQ(Oc::getOCSchemaDictionaryId(&database, schema, true), Tarn::eOk);
    // A local array whose address shows whether the output pointer was written at all.
    char16_t marker[] = u"untouched";
    name = marker;
    EXPECT_EQ(Oc::getSchemaFilename(&database, name), Tarn::eOk);
    EXPECT_EQ(name, marker) << "a schema without the record leaves the output as it was";
    ASSERT_EQ(Oc::setSchemaFilename(&database, u"C:\\schemas\\doors.xml"), Tarn::eOk);
    // Drops the address of the local array, so that the pointer freed at the end can only be a
    // buffer handed out by the call.
    name = nullptr;
    ASSERT_EQ(Oc::getSchemaFilename(&database, name), Tarn::eOk);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::u16string(name), u"C:\\schemas\\doors.xml");
    koutDelBuffer(reinterpret_cast<void*&>(name));
}

// The tag record keeps one pair per tag: the same pair twice is refused, a second value of one key is a second
// tag and gets its own pair, and pairs are read by position.
TEST_F(ClassificationStorage, TheTagRecordKeepsOnePairPerTag)
{
    {
        // The block ends the write open before tagsOfLine opens the same line for reading.
        KoDbObjectPointer<KoDbLine> line(lineId, KoDb::kForWrite);
        EXPECT_TRUE(Oc::addXDataTag(line.object(), u"Door", u"Fire"));
        // A pair that differs in nothing but case counts as the same pair, in the key and in the
        // value.
        EXPECT_FALSE(Oc::addXDataTag(line.object(), u"DOOR", u"fire"));
        EXPECT_TRUE(Oc::addXDataTag(line.object(), u"Door", u"Smoke"));
        // Key and value are not interchangeable: the same two words the other way round make a tag
        // of their own.
        EXPECT_TRUE(Oc::addXDataTag(line.object(), u"Smoke", u"Door"));
        EXPECT_FALSE(Oc::addXDataTag(nullptr, u"Door", u"Fire"));
    }
    EXPECT_EQ(tagsOfLine(), (Tags{{u"Door", u"Fire"}, {u"Door", u"Smoke"}, {u"Smoke", u"Door"}}));

    // An odd last text and groups of other codes make no pair.
    resbuf* record = koutBuildList(1001, u"TARN_OC", 1070, 0, 1000, u"a", 1000, u"b", 1000, u"c", 0);
    EXPECT_EQ(tagsOn(record), (Tags{{u"a", u"b"}}));
    (void)koutRelRb(record);
    // The first 0 is the value of group 1070 and the second ends the argument list of
    // koutBuildList.
    record = koutBuildList(1001, u"TARN_OC", 1070, 0, 0);
    EXPECT_TRUE(tagsOn(record).empty());
    (void)koutRelRb(record);
}

// An object without room keeps the records on its extension dictionary, and the object's own record of that
// application goes; what cannot be stored anywhere is reported, not taken as stored.
TEST_F(ClassificationStorage, RecordsMoveToTheExtensionDictionaryWhenTheObjectIsFull)
{
    {
        // The first tag is set while the line still has room, so there is a record on the object
        // that has to move later.
        KoDbObjectPointer<KoDbLine> line(lineId, KoDb::kForWrite);
        ASSERT_TRUE(Oc::addXDataTag(line.object(), u"Door", u"Fire"));
    }
    // Fewer than 40 bytes stay free, too few for the record once a value of 30 characters is
    // added.
    crowdLine(40);
    {
        KoDbObjectPointer<KoDbLine> line(lineId, KoDb::kForWrite);
        ASSERT_TRUE(Oc::addXDataTag(line.object(), u"Door", std::u16string(30, u's').c_str()));
        // xData may give null or a chain of the application name alone. Both mean that no record
        // is left, so the check looks at the node behind the head.
        const resbufPointer own(line->xData(u"TARN_OC"));
        EXPECT_EQ(own.get() ? own.get()->rbnext : nullptr, nullptr) << "the object's own record went";
        EXPECT_FALSE(line->extensionDictionary().isNull());
    }
    // The older pair moved along with the new one; neither was lost or left behind on the line.
    EXPECT_EQ(tagsOfLine(), (Tags{{u"Door", u"Fire"}, {u"Door", std::u16string(30, u's')}}));
    {
        KoDbObjectPointer<KoDbLine> line(lineId, KoDb::kForWrite);
        EXPECT_TRUE(Oc::addXDataTag(line.object(), u"Window", u"Glass")) << "the dictionary holds it now";
    }
    EXPECT_EQ(tagsOfLine().size(), 3u);

    // A property record that does not fit the object goes to the dictionary as well.
    const resbufPointer value(koutBuildList(1000, u"north", 0));
    {
        KoDbObjectPointer<KoDbLine> line(lineId, KoDb::kForWrite);
        EXPECT_EQ(kodb::classification::addPropertyToRecord(line.object(), u"Door", u"Fire", u"Names", u"Label", true,
                                                            value.get()),
                  Tarn::eOk);
        // The path of schema, class, category and name decides. The other read-only flag does not
        // make it a different property.
        EXPECT_EQ(kodb::classification::addPropertyToRecord(line.object(), u"Door", u"Fire", u"Names", u"Label", false,
                                                            value.get()),
                  Tarn::eDuplicateKey);
        // The same name in another category is a new property, so the record ends up with two.
        EXPECT_EQ(kodb::classification::addPropertyToRecord(line.object(), u"Door", u"Fire", u"Other", u"Label", false,
                                                            value.get()),
                  Tarn::eOk);
        const resbufPointer own(line->xData(u"TARN_OCP"));
        EXPECT_EQ(own.get() ? own.get()->rbnext : nullptr, nullptr);
        // Reads the record back from wherever it was stored, which here is the dictionary, as the
        // check above found none on the line.
        const resbufPointer found(Oc::getXData(u"TARN_OCP", line.object()));
        ASSERT_NE(found.get(), nullptr);
        EXPECT_EQ(KoDbOcDefaultStorageData(found.get()).propertyCount(), 2);
    }
}

// A tag that neither the object nor its extension dictionary has room for is not stored, and is reported so.
TEST_F(ClassificationStorage, ATagWithoutRoomAnywhereIsRefused)
{
    const std::u16string longValue(30, u's');
    crowdLine(40);
    {
        KoDbObjectPointer<KoDbLine> line(lineId, KoDb::kForWrite);
        // This tag does not fit the crowded line and brings the extension dictionary into being,
        // which is filled next.
        ASSERT_TRUE(Oc::addXDataTag(line.object(), u"Door", longValue.c_str()));
        ASSERT_FALSE(line->extensionDictionary().isNull());
    }
    KoDbObjectId dictionary;
    {
        KoDbObjectPointer<KoDbLine> line(lineId, KoDb::kForRead);
        dictionary = line->extensionDictionary();
    }
    // The moved record is extended data of the dictionary itself, so filling that leaves no room
    // for a second pair either.
    crowd(dictionary, 40);
    {
        KoDbObjectPointer<KoDbLine> line(lineId, KoDb::kForWrite);
        EXPECT_FALSE(Oc::addXDataTag(line.object(), u"Window", longValue.c_str()))
            << "the dictionary that holds the record is full";
    }
    // The refused tag did not damage the record: the earlier pair still reads back whole.
    EXPECT_EQ(tagsOfLine(), (Tags{{u"Door", longValue}}));

    // An object without a record whose dictionary is full.
    lineId =
        kodb::test::appendToBlock(database.currentSpaceId(), new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0)));
    // lineId now names the new line, which the helper crowds before any tag was set on it.
    crowdLine(40);
    {
        KoDbObjectPointer<KoDbLine> line(lineId, KoDb::kForWrite);
        KoDbDictionary* made = nullptr;
        // Makes the dictionary by hand, since no tag has done so yet, and returns it open for
        // write. It has to be closed again before crowd can open it.
        ASSERT_TRUE(Oc::openXDict(line.object(), KoDb::kForWrite, true, made));
        dictionary = made->objectId();
        ASSERT_EQ(made->close(), Tarn::eOk);
    }
    crowd(dictionary, 40);
    {
        KoDbObjectPointer<KoDbLine> line(lineId, KoDb::kForWrite);
        EXPECT_FALSE(Oc::addXDataTag(line.object(), u"Door", longValue.c_str()));
    }
    // The refusal left nothing in either place, not even part of a record.
    EXPECT_TRUE(tagsOfLine().empty());
}

TEST_F(ClassificationStorage, ARecordLargerThanTheObjectsRoomGoesToItsDictionary)
{
    ASSERT_TRUE(registerAppID(&database, u"BIG"));
    resbuf* chain = koutBuildList(1001, u"BIG", 0);
    resbuf* tail = chain;
    // Builds 70 texts of 200 characters, 14000 in all, which is more than the line or its
    // dictionary takes.
    for (int i = 0; i < 70; ++i) {
        tail = tail->rbnext = koutNewRb(1000);
        (void)koutNewString(std::u16string(200, u'y').c_str(), tail->resval.rstring);
    }
    // Owns the whole chain from here on. chain still points at its head, so the loop below
    // shortens the very record held here.
    const resbufPointer big(chain);
    {
        KoDbObjectPointer<KoDbLine> line(lineId, KoDb::kForWrite);
        EXPECT_EQ(Oc::setXData(line.object(), big.get()), Tarn::eInvalidInput) << "neither has room for it";
    }
    // Takes away 35 texts behind the head. The 7000 characters left fit the dictionary but not the
    // line once that has fewer than 8000 bytes free.
    for (int i = 0; i < 35; ++i) {
        resbuf* second = chain->rbnext;
        chain->rbnext = second->rbnext;
        // Cut from the rest first, because koutRelRb releases everything still linked behind the
        // node it is given.
        second->rbnext = nullptr;
        (void)koutRelRb(second);
    }
    crowdLine(8000);
    KoDbObjectPointer<KoDbLine> line(lineId, KoDb::kForWrite);
    ASSERT_EQ(Oc::setXData(line.object(), big.get()), Tarn::eOk);
    const resbufPointer own(line->xData(u"BIG"));
    EXPECT_EQ(own.get() ? own.get()->rbnext : nullptr, nullptr);
    const resbufPointer found(Oc::getXData(u"BIG", line.object()));
    // The application name and the 35 texts that were left.
    EXPECT_EQ(ResbufLen(found.get()), 36);
    EXPECT_EQ(Oc::setXData(nullptr, big.get()), Tarn::eInvalidInput);
}
