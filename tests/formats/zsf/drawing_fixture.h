/*
 * Builds a small drawing in memory for tests and reads parts of a drawing back. Constructing a
 * Drawing fills its database with dictionaries and xrecords and leaves their ids in members for a
 * test to compare with. chainOf and entryOf work on any database, one read from a file too: they
 * open an object for read, copy out what they need and close it before they return.
 */
#pragma once

#include <kodb/database/core/database.h>
#include <kodb/database/header/header.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/xrecord.h>

#include "database/core/database_imp.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace zsftest {

inline KoDb::KoDbZsfVersion version(int number)
{
    return static_cast<KoDb::KoDbZsfVersion>(number);
}

using Folder = kodb::test::TempFolder;
using kodb::test::bytesOf;
using kodb::test::writeBytes;

/// A small drawing: the named-objects dictionary with xrecords and a nested dictionary, and the header's links.
struct Drawing
{
    explicit Drawing(int xrecords = 1)
    {
        // The dictionary stays open from here to its close below, since the setAt calls go through
        // this pointer.
        auto* named = new KoDbDictionary;
        EXPECT_EQ(database.addKoDbObject(namedId, named), Tarn::eOk);
        KoDbImpDatabase* imp = database.imp();
        imp->setNamedObjectsDictionaryId(namedId);
        EXPECT_EQ(imp->header().setNamedObjectsDictionary(namedId), Tarn::eOk);
        KoDbObjectId regApps = imp->regAppTableId();
        EXPECT_EQ(imp->header().setRegAppTable(regApps), Tarn::eOk);
        // With xrecords = 3 the keys are NOTES, NOTE1 and NOTE2, and xrecordId keeps the first;
        // with 0 it stays as constructed.
        for (int i = 0; i < xrecords; ++i) {
            auto* xrecord = new KoDbXrecord;
            const std::string key = i == 0 ? "NOTES" : "NOTE" + std::to_string(i);
            KoDbObjectId id;
            EXPECT_EQ(named->setAt(kodb::test::widen(key).c_str(), xrecord, id), Tarn::eOk);
            resbuf text{};
            text.restype = 1;
            text.resval.rstring = const_cast<char16_t*>(u"kept through the file");
            resbuf number{};
            number.restype = 70;
            // The remainder keeps the value within 16 bits for any count: xrecord 100 holds 0
            // again.
            number.resval.rint = static_cast<std::int16_t>(i % 100);
            text.rbnext = &number;
            EXPECT_EQ(xrecord->setFromRbChain(text), Tarn::eOk);
            EXPECT_EQ(xrecord->close(), Tarn::eOk);
            if (i == 0)
                xrecordId = id;
        }
        auto* inner = new KoDbDictionary;
        EXPECT_EQ(named->setAt(u"INNER", inner, innerId), Tarn::eOk);
        EXPECT_EQ(inner->close(), Tarn::eOk);
        EXPECT_EQ(named->close(), Tarn::eOk);
        // The standard dictionaries, which a read makes sure of, are there from the start.
        EXPECT_EQ(imp->ensureDefaultDictionaries(), Tarn::eOk);
    }

    // Declared before the database, so that it is constructed first and destroyed last.
    kodb::test::TestHost host;
    KoDbDatabase database;
    KoDbObjectId namedId;
    KoDbObjectId xrecordId;
    KoDbObjectId innerId;
};

/// The items of an xrecord as (group code, text) pairs.
inline std::vector<std::pair<int, std::u16string>> chainOf(KoDbObjectId id)
{
    std::vector<std::pair<int, std::u16string>> result;
    KoDbObject* object = nullptr;
    if (kodbOpenKoDbObject(object, id, KoDb::kForRead) != Tarn::eOk)
        return result;
    // An object of another class casts to null and gives an empty result, as an unopenable one
    // does, but still has to be closed.
    auto* xrecord = KoDbXrecord::cast(object);
    resbuf* chain = nullptr;
    if (xrecord && xrecord->rbChain(&chain) == Tarn::eOk) {
        for (resbuf* item = chain; item; item = item->rbnext) {
            std::u16string value;
            // Group code 1 is read as a string and any other code as an integer, which suits the
            // chain that Drawing writes: 1 with text, then 70 with a number.
            if (item->restype == 1)
                value = item->resval.rstring;
            else
                value = kodb::test::widen(std::to_string(item->resval.rint));
            result.emplace_back(item->restype, value);
        }
        koutRelRb(chain);
    }
    EXPECT_EQ(object->close(), Tarn::eOk);
    return result;
}

/// The id under a key of the named-objects dictionary; null when it has none.
inline KoDbObjectId entryOf(KoDbDatabase& database, const char16_t* name)
{
    KoDbObject* object = nullptr;
    KoDbObjectId found;
    // A dictionary that cannot be opened gives the same null id as a missing key.
    if (kodbOpenKoDbObject(object, database.namedObjectsDictionaryId(), KoDb::kForRead) != Tarn::eOk)
        return found;
    (void)KoDbDictionary::cast(object)->getAt(name, found);
    EXPECT_EQ(object->close(), Tarn::eOk);
    return found;
}

} // namespace zsftest
