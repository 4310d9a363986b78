// A copy of an object takes the contents of its source's extension dictionary into a dictionary of its own.
#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/xrecord.h>

#include "database/objects/proxy_services.h"
#include "objects/dictionaries/extension_xrecords.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// An xrecord under the key of a dictionary, holding one text.
KoDbObjectId addRecord(KoDbDictionary& dictionary, const char16_t* key, const char16_t* text)
{
    auto* record = new KoDbXrecord;
    resbuf* chain = koutBuildList(1, text, 0);
    EXPECT_EQ(record->setFromRbChain(*chain), Tarn::eOk);
    koutRelRb(chain);
    KoDbObjectId id;
    EXPECT_EQ(dictionary.setAt(key, record, id), Tarn::eOk);
    EXPECT_EQ(record->close(), Tarn::eOk);
    return id;
}

std::u16string textOf(KoDbObjectId id)
{
    KoDbObjectPointer<KoDbXrecord> record(id, KoDb::kForRead);
    if (record.status() != Tarn::eOk)
        return u"(no record)";
    resbuf* chain = nullptr;
    if (record->rbChain(&chain) != Tarn::eOk || !chain || chain->restype != 1)
        return u"(no text)";
    std::u16string text = chain->resval.rstring;
    koutRelRb(chain);
    return text;
}

KoDbObjectId entryOf(KoDbObjectId dictionaryId, const char16_t* key)
{
    KoDbObjectPointer<KoDbDictionary> dictionary(dictionaryId, KoDb::kForRead);
    KoDbObjectId id;
    if (dictionary.status() == Tarn::eOk)
        (void)dictionary->getAt(key, id);
    return id;
}

KoDbObjectId ownerOf(KoDbObjectId id)
{
    KoDbObjectPointer<KoDbObject> object(id, KoDb::kForRead, true);
    return object.status() == Tarn::eOk ? object->ownerId() : KoDbObjectId();
}

bool isErased(KoDbObjectId id)
{
    KoDbObjectPointer<KoDbObject> object(id, KoDb::kForRead, true);
    return object.status() == Tarn::eOk && object->isErased();
}

KoDbObjectId extensionDictionaryOf(KoDbObjectId id)
{
    KoDbObjectPointer<KoDbObject> object(id, KoDb::kForRead);
    return object.status() == Tarn::eOk ? object->extensionDictionary() : KoDbObjectId();
}

// A copy's dictionary holds copies of the source's entries, nested ones included, each owned where it lies.
void expectCopiedContents(KoDbObjectId copyId, KoDbObjectId sourceId)
{
    const KoDbObjectId sourceDictionary = extensionDictionaryOf(sourceId);
    const KoDbObjectId copied = extensionDictionaryOf(copyId);
    ASSERT_FALSE(copied.isNull());
    EXPECT_NE(copied, sourceDictionary);
    EXPECT_EQ(ownerOf(copied), copyId);
    EXPECT_EQ(ownerOf(sourceDictionary), sourceId);

    const KoDbObjectId data = entryOf(copied, u"DATA");
    EXPECT_NE(data, entryOf(sourceDictionary, u"DATA"));
    EXPECT_EQ(ownerOf(data), copied);
    EXPECT_EQ(textOf(data), u"kept");
    const KoDbObjectId inner = entryOf(copied, u"INNER");
    ASSERT_FALSE(inner.isNull());
    EXPECT_NE(inner, entryOf(sourceDictionary, u"INNER"));
    EXPECT_EQ(ownerOf(inner), copied);
    const KoDbObjectId deep = entryOf(inner, u"DEEP");
    EXPECT_NE(deep, entryOf(entryOf(sourceDictionary, u"INNER"), u"DEEP"));
    EXPECT_EQ(ownerOf(deep), inner);
    EXPECT_EQ(textOf(deep), u"deeper");
}

class ExtensionCopy : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KoDbObjectPointer<KoDbDictionary> named(database.namedObjectsDictionaryId(), KoDb::kForWrite);
        ASSERT_EQ(named.status(), Tarn::eOk);
        sourceId = addRecord(*named, u"SOURCE", u"source");
        targetId = addRecord(*named, u"TARGET", u"target");
        ASSERT_EQ(named.close(), Tarn::eOk);

        KoDbObjectPointer<KoDbXrecord> source(sourceId, KoDb::kForWrite);
        ASSERT_EQ(source->createExtensionDictionary(), Tarn::eOk);
        KoDbObjectPointer<KoDbDictionary> dictionary(source->extensionDictionary(), KoDb::kForWrite);
        addRecord(*dictionary, u"DATA", u"kept");
        auto* inner = new KoDbDictionary;
        KoDbObjectId innerId;
        ASSERT_EQ(dictionary->setAt(u"INNER", inner, innerId), Tarn::eOk);
        addRecord(*inner, u"DEEP", u"deeper");
        ASSERT_EQ(inner->close(), Tarn::eOk);
    }

    kodb::test::TestHost host;
    KoDbDatabase database{true, true};
    KoDbObjectId sourceId;
    KoDbObjectId targetId;
};

} // namespace

// A copy in the drawing gets its own dictionary: two owners of one would save it twice and erase it with either.
// What the copy held before goes, as the rest of its data does.
TEST_F(ExtensionCopy, ACopyInTheDrawingOwnsACopyOfTheSourcesDictionary)
{
    KoDbObjectId former;
    {
        KoDbObjectPointer<KoDbXrecord> target(targetId, KoDb::kForWrite);
        ASSERT_EQ(target->createExtensionDictionary(), Tarn::eOk);
        former = target->extensionDictionary();
        KoDbObjectPointer<KoDbDictionary> dictionary(former, KoDb::kForWrite);
        addRecord(*dictionary, u"OLD", u"old");
        ASSERT_EQ(dictionary.close(), Tarn::eOk);
        KoDbObjectPointer<KoDbXrecord> source(sourceId, KoDb::kForRead);
        ASSERT_EQ(target->copyFrom(source.object()), Tarn::eOk);
    }
    expectCopiedContents(targetId, sourceId);
    EXPECT_TRUE(isErased(former));
    EXPECT_TRUE(entryOf(extensionDictionaryOf(targetId), u"OLD").isNull());

    // Erasing the copy leaves the source's dictionary alone.
    const KoDbObjectId sourceDictionary = extensionDictionaryOf(sourceId);
    {
        KoDbObjectPointer<KoDbXrecord> target(targetId, KoDb::kForWrite);
        ASSERT_EQ(target->erase(), Tarn::eOk);
    }
    EXPECT_FALSE(isErased(sourceDictionary));
    EXPECT_EQ(textOf(entryOf(sourceDictionary, u"DATA")), u"kept");

    // A source without a dictionary leaves the copy without one.
    KoDbObjectPointer<KoDbXrecord> source(sourceId, KoDb::kForWrite);
    KoDbXrecord bare;
    const KoDbObjectId copied = source->extensionDictionary();
    ASSERT_EQ(source->copyFrom(&bare), Tarn::eOk);
    EXPECT_TRUE(source->extensionDictionary().isNull());
    ASSERT_EQ(source.close(), Tarn::eOk);
    EXPECT_TRUE(isErased(copied));
}

// A copy outside the drawing reads its source's entries, and gets copies of its own when it joins the drawing.
TEST_F(ExtensionCopy, ACopyOutsideTheDrawingGetsItsOwnWhenItJoins)
{
    std::unique_ptr<KoDbXrecord> copy;
    {
        KoDbObjectPointer<KoDbXrecord> source(sourceId, KoDb::kForRead);
        copy.reset(KoDbXrecord::cast(source->clone()));
    }
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(textOf(entryOf(copy->extensionDictionary(), u"DATA")), u"kept");

    KoDbObjectPointer<KoDbDictionary> named(database.namedObjectsDictionaryId(), KoDb::kForWrite);
    KoDbObjectId copyId;
    ASSERT_EQ(named->setAt(u"COPY", copy.get(), copyId), Tarn::eOk);
    ASSERT_EQ(named.close(), Tarn::eOk);
    ASSERT_EQ(copy.release()->close(), Tarn::eOk);
    expectCopiedContents(copyId, sourceId);
}

// What a copy outside the drawing reads is its source's: changing it through the copy is refused.
TEST_F(ExtensionCopy, ACopyOutsideTheDrawingCannotChangeItsSourcesEntries)
{
    std::unique_ptr<KoDbXrecord> copy;
    {
        KoDbObjectPointer<KoDbXrecord> source(sourceId, KoDb::kForRead);
        copy.reset(KoDbXrecord::cast(source->clone()));
    }
    ASSERT_NE(copy, nullptr);
    resbuf* chain = koutBuildList(1, u"changed", 0);
    EXPECT_EQ(kodb::writeExtensionXrecord(*copy, u"DATA", *chain, true), Tarn::eNoDatabase);
    EXPECT_EQ(kodb::writeExtensionXrecord(*copy, u"MORE", *chain, true), Tarn::eNoDatabase);
    koutRelRb(chain);
    KoDbObject* entry = nullptr;
    EXPECT_EQ(kodb::openExtensionEntry(*copy, u"DATA", KoDb::kForWrite, entry, nullptr), Tarn::eNoDatabase);
    EXPECT_EQ(entry, nullptr);

    const KoDbObjectId sourceDictionary = extensionDictionaryOf(sourceId);
    EXPECT_EQ(textOf(entryOf(sourceDictionary, u"DATA")), u"kept");
    EXPECT_TRUE(entryOf(sourceDictionary, u"MORE").isNull());
}

// An object that takes back the contents of a copy made of it outside the drawing keeps its dictionary.
TEST_F(ExtensionCopy, TakingBackACopyOfItselfKeepsTheDictionary)
{
    KoDbObjectPointer<KoDbXrecord> source(sourceId, KoDb::kForWrite);
    const KoDbObjectId dictionary = source->extensionDictionary();
    std::unique_ptr<KoRxObject> copy(source->clone());
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(source->copyFrom(copy.get()), Tarn::eOk);
    EXPECT_EQ(source->extensionDictionary(), dictionary);
    ASSERT_EQ(source.close(), Tarn::eOk);
    EXPECT_FALSE(isErased(dictionary));
    EXPECT_EQ(ownerOf(dictionary), sourceId);
    EXPECT_EQ(textOf(entryOf(dictionary, u"DATA")), u"kept");
}

// A copy outside the drawing that lets go of the dictionary it reads leaves it to its source.
TEST_F(ExtensionCopy, ACopyOutsideTheDrawingLetsGoWithoutErasingTheSourcesDictionary)
{
    KoDbObjectId empty;
    std::unique_ptr<KoDbXrecord> copy;
    std::unique_ptr<KoDbXrecord> full;
    {
        KoDbObjectPointer<KoDbXrecord> target(targetId, KoDb::kForWrite);
        ASSERT_EQ(target->createExtensionDictionary(), Tarn::eOk);
        empty = target->extensionDictionary();
        copy.reset(KoDbXrecord::cast(target->clone()));
        KoDbObjectPointer<KoDbXrecord> source(sourceId, KoDb::kForRead);
        full.reset(KoDbXrecord::cast(source->clone()));
    }
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->releaseExtensionDictionary(), Tarn::eContainerNotEmpty);
    ASSERT_EQ(copy->releaseExtensionDictionary(), Tarn::eOk);
    EXPECT_TRUE(copy->extensionDictionary().isNull());
    EXPECT_FALSE(isErased(empty));
    EXPECT_EQ(extensionDictionaryOf(targetId), empty);
}
