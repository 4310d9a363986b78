// The summary information of a drawing as formats before version 24 carry it: the xrecord "ZSFPROPS" of the
// named-objects dictionary.

#include <kodb/database/core/database.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/header/header.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/group_codes.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/xrecord.h>

#include "database/core/database_imp.h"
#include "database/core/properties/summary_info_imp.h"
#include "database/filers/exchange/shared_group_codes.h"
#include "objects/dictionaries/summary_record.h"

#include <memory>
#include <string>

namespace {

constexpr char16_t kEntry[] = u"ZSFPROPS";
// Goes first in the chain, under code 1. No entry of kTexts has that code and it lies below 300,
// so takeSummaryInfoRecord passes over it without checking it.
constexpr char16_t kCookie[] = u"ZSFPROPS COOKIE";
// The custom properties that have a code of their own; the others follow under the first code.
constexpr std::int32_t kNumberedProperties = 10;
// The numbered codes run from 300 to 309. The reader tests the same range, so a change here moves
// writer and reader together.
constexpr std::int16_t kFirstPropertyCode = 300;

// The texts of the record in their order, with their codes.
struct TextItem
{
    std::int16_t code;
    Tarn::ErrorStatus (KoDbDatabaseSummaryInfo::*get)(char16_t*&) const;
    Tarn::ErrorStatus (KoDbDatabaseSummaryInfo::*set)(const char16_t*);
};
// One table serves both directions: the writer calls the getters in this order, the reader finds
// the setter by code. A text added here is written and read back without further changes.
constexpr TextItem kTexts[] = {
    {2, &KoDbDatabaseSummaryInfo::getTitle, &KoDbDatabaseSummaryInfo::setTitle},
    {3, &KoDbDatabaseSummaryInfo::getSubject, &KoDbDatabaseSummaryInfo::setSubject},
    {4, &KoDbDatabaseSummaryInfo::getAuthor, &KoDbDatabaseSummaryInfo::setAuthor},
    {6, &KoDbDatabaseSummaryInfo::getComments, &KoDbDatabaseSummaryInfo::setComments},
    {7, &KoDbDatabaseSummaryInfo::getKeywords, &KoDbDatabaseSummaryInfo::setKeywords},
    {8, &KoDbDatabaseSummaryInfo::getLastSavedBy, &KoDbDatabaseSummaryInfo::setLastSavedBy},
    {9, &KoDbDatabaseSummaryInfo::getRevisionNumber, &KoDbDatabaseSummaryInfo::setRevisionNumber},
};

// Takes over a text that a getter allocated: copies it and releases the buffer, so the caller's
// pointer is stale afterwards. A null text becomes an empty string.
std::u16string taken(char16_t* text)
{
    std::u16string copy = text ? text : u"";
    void* buffer = text;
    koutDelBuffer(buffer);
    return copy;
}

// Builds the chain item by item; any failure to allocate leaves it marked as failed.
class Chain
{
public:
    ~Chain() { (void)koutRelRb(mHead); }
    void text(std::int16_t code, const std::u16string& value)
    {
        // The item is linked before its text is allocated. If that allocation fails, the mark
        // makes head() answer null, while the destructor still releases the item with the rest.
        resbuf* item = append(code);
        if (item && koutNewString(value.c_str(), item->resval.rstring) != Tarn::eOk)
            mFailed = true;
    }
    void real(std::int16_t code, double value)
    {
        if (resbuf* item = append(code))
            item->resval.rreal = value;
    }
    void integer(std::int16_t code, std::int32_t value)
    {
        if (resbuf* item = append(code))
            item->resval.rlong = value;
    }
    const resbuf* head() const { return mFailed ? nullptr : mHead; }

private:
    resbuf* append(std::int16_t code)
    {
        resbuf* item = koutNewRb(code);
        if (!item) {
            mFailed = true;
            return nullptr;
        }
        (mTail ? mTail->rbnext : mHead) = item;
        mTail = item;
        return item;
    }
    resbuf* mHead = nullptr;
    resbuf* mTail = nullptr;
    bool mFailed = false;
};

double dateAsReal(const KoDbHeader& header, kodb::HeaderKey key, bool local)
{
    KoDbDate date = header.value(key).date();
    if (local)
        date.universalToLocal();
    return date.julianFraction();
}

} // namespace

// The offset is noted before the base class writes, while the filer still stands ahead of the
// record's data; noted afterwards, it would give their end. A filer of another type, or a record
// without a database, skips the note.
Tarn::ErrorStatus MyKoDbXrecord::zsfOutFields(KoDbZsfFiler* filer) const
{
    if (filer->filerType() == KoDb::kFileFiler && database())
        kodb::noteDrawingPropertiesOffset(*database(), filer->tell());
    return KoDbXrecord::zsfOutFields(filer);
}

namespace kodb {

Tarn::ErrorStatus createSummaryInfoRecord(KoDbDatabase& database)
{
    KoDbImpDatabase* imp = KoDbImpDatabase::of(&database);
    const KoDbImpDatabaseSummaryInfo* info = imp ? imp->summaryInfo() : nullptr;
    if (!info)
        return Tarn::eOk;
    // The chain is complete before the dictionary is opened, so a failed allocation returns
    // eOutOfMemory with an earlier record still in place.
    Chain chain;
    chain.text(1, kCookie);
    for (const TextItem& item : kTexts) {
        char16_t* text = nullptr;
        (void)(info->*item.get)(text);
        chain.text(item.code, taken(text));
    }
    const std::int32_t count = info->customPropertyCount();
    auto pair = [info](std::int32_t index) {
        char16_t* key = nullptr;
        char16_t* value = nullptr;
        (void)info->getCustomProperty(index, key, value);
        return taken(key) + u"=" + taken(value);
    };
    // These ten codes are written whatever the count. With 3 properties, 300 to 302 carry pairs
    // and 303 to 309 a bare "="; with 12, the pairs 10 and 11 follow after code 90, both under
    // code 300.
    for (std::int32_t i = 0; i < kNumberedProperties; ++i)
        chain.text(static_cast<std::int16_t>(kFirstPropertyCode + i), i < count ? pair(i) : u"=");
    const KoDbHeader& header = imp->header();
    chain.real(40, header.value(HeaderKey::kTdinzsf).date().julianFraction());
    chain.real(41, dateAsReal(header, HeaderKey::kTducreate, true));
    chain.real(42, dateAsReal(header, HeaderKey::kTduupdate, true));
    char16_t* hyperlinkBase = nullptr;
    (void)database.getHyperlinkBase(hyperlinkBase);
    chain.text(1, taken(hyperlinkBase));
    chain.integer(90, count);
    for (std::int32_t i = kNumberedProperties; i < count; ++i)
        chain.text(kFirstPropertyCode, pair(i));
    if (!chain.head())
        return Tarn::eOutOfMemory;

    KoDbObjectPointer<KoDbDictionary> named(database.namedObjectsDictionaryId(), KoDb::kForWrite);
    if (named.status() != Tarn::eOk)
        return named.status();
    KoDbObjectId old;
    // Taking the entry out of the dictionary does not erase the object, so the former record is
    // erased as a second step.
    if (named->remove(kEntry, old) == Tarn::eOk) {
        KoDbObjectPointer<KoDbObject> gone(old, KoDb::kForWrite);
        if (gone.status() == Tarn::eOk)
            (void)gone->erase();
    }
    // A plain xrecord would hold the same items, but this class also notes its offset when a
    // drawing file is written.
    auto* xrecord = new MyKoDbXrecord;
    KoDbObjectId id;
    if (const Tarn::ErrorStatus status = named->setAt(kEntry, xrecord, id); status != Tarn::eOk) {
        // Until setAt succeeds the record belongs to this function and is deleted here; afterwards
        // it belongs to the database and is closed instead.
        delete xrecord;
        return status;
    }
    // The outcome is looked at after the close, so a failed fill does not leave the record open.
    const Tarn::ErrorStatus filled = xrecord->setFromRbChain(*chain.head());
    (void)xrecord->close();
    if (filled != Tarn::eOk)
        return filled;
    tellSummaryInfoChanged(&database, info);
    return Tarn::eOk;
}

// Moves the record's values into a new summary info and then removes the record. A drawing without
// the entry answers eOk and keeps the info it has.
Tarn::ErrorStatus takeSummaryInfoRecord(KoDbDatabase& database)
{
    KoDbImpDatabase* imp = KoDbImpDatabase::of(&database);
    if (!imp)
        return Tarn::eOk;
    KoDbObjectId id;
    {
        // Opened in a scope of its own, so that the dictionary is closed again before it is opened
        // for write at the end.
        KoDbObjectPointer<KoDbDictionary> named(database.namedObjectsDictionaryId(), KoDb::kForRead);
        if (named.status() != Tarn::eOk || named->getAt(kEntry, id) != Tarn::eOk)
            return Tarn::eOk;
    }
    resbuf* data = nullptr;
    {
        KoDbObjectPointer<KoDbXrecord> xrecord(id, KoDb::kForRead);
        if (xrecord.status() == Tarn::eNotThatKindOfClass)
            return Tarn::eWrongObjectType;
        if (xrecord.status() != Tarn::eOk)
            return xrecord.status();
        if (const Tarn::ErrorStatus status = xrecord->rbChain(&data); status != Tarn::eOk)
            return status;
    }
    resbufPointer chain(data);
    auto* info = new KoDbImpDatabaseSummaryInfo(&database);
    imp->setSummaryInfo(info);
    for (const resbuf* item = chain.get(); item; item = item->rbnext) {
        // The string pointer is read after the type test, because items of other types hold a
        // number or a reference in the same place.
        const char16_t* text =
            item->restype < kodb::ztx::kXDataString && kodbGroupCodeToType(item->restype) == kKoDbTypeText
                ? item->resval.rstring
                : nullptr;
        if (!text)
            continue;
        bool known = false;
        for (const TextItem& entry : kTexts)
            if (entry.code == item->restype) {
                (void)(info->*entry.set)(text);
                known = true;
            }
        if (known || item->restype < kFirstPropertyCode || item->restype >= kFirstPropertyCode + kNumberedProperties)
            continue;
        const std::u16string pair = text;
        const std::size_t equals = pair.find(u'=');
        // The first equals sign divides the pair: "Scale=1=2" gives the key "Scale" and the value
        // "1=2". Without one, the whole text is the key and the value is empty.
        const std::u16string key = pair.substr(0, equals);
        const std::u16string value = equals == std::u16string::npos ? u"" : pair.substr(equals + 1);
        // Drops the bare "=" that the writer puts under a numbered code without a property.
        if (key.empty() && value.empty())
            continue;
        (void)info->addCustomProperty(key.c_str(), value.c_str()); // a refused key is dropped
    }
    KoDbObjectPointer<KoDbDictionary> named(database.namedObjectsDictionaryId(), KoDb::kForWrite);
    if (named.status() != Tarn::eOk)
        return named.status();
    if (named->remove(id) == Tarn::eOk) {
        KoDbObjectPointer<KoDbObject> gone(id, KoDb::kForWrite);
        if (gone.status() == Tarn::eOk)
            (void)gone->erase();
    }
    return Tarn::eOk;
}

} // namespace kodb
