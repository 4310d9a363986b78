// What a drawing's table record has no room for travels beside it: a copy of the whole content and the break data
// with the fragments, kept in the table's extension dictionary before a save and taken back after a read.

#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/xrecord.h>
#include <kodb/tables/data/table_content.h>
#include <kodb/tables/entity/table.h>

#include "tables/data/table_data/table_content_imp.h"
#include "tables/entity/table_imp.h"

#include <memory>

namespace {

// Both keys name entries in the table's own extension dictionary. Saving writes under them and
// restoring removes by them, so a changed string would leave data already kept under the old one
// unfound.
constexpr const char16_t* kEntityKey = u"TARN_ROUNDTRIP_2008_TABLE_ENTITY";
constexpr const char16_t* kContentKey = u"TARN_ROUNDTRIP_2008_TABLE_CONTENT";
constexpr std::uint32_t kWholeCopy = 0x28000001;

// Whether the table holds what the older record loses: breaks, several contents in a cell, a cell style of a cell.
bool needsRoundTrip(const KoDbImpTable& t)
{
    if (t.breaks)
        return true;
    for (std::int32_t row = 0; row < t.rows(); ++row)
        for (std::int32_t column = 0; column < t.columns(); ++column) {
            if (t.content()->numContents(row, column) > 1)
                return true;
            // The returned style id is dropped. What decides is the level the call writes out, and
            // it starts at 0 so that a call that sets nothing does not count as a cell's own
            // style.
            std::int32_t level = 0;
            (void)t.contentImp()->cellStyleIdAt(row, column, false, &level);
            if (level == 8)
                return true;
        }
    return false;
}

// The order of the items is the format, and readBreakItems takes them back in the same order, so
// the two must change together. With breaks, two fragment settings and two fragments the chain has
// 20 items: the kind, six for the break data with its count, three for each setting, the fragment
// count, and three for each fragment. The caller releases the chain.
resbuf* breakItems(const KoDbImpTable& t)
{
    // A list head on the stack lets the first item be linked like the later ones. The function
    // returns head.rbnext, so the head itself does not reach koutRelRb.
    resbuf head{};
    resbuf* tail = &head;
    auto add = [&](resbuf* item) {
        tail->rbnext = item;
        tail = item;
        return item;
    };
    auto integer = [&](std::int32_t value) { add(koutNewRb(90))->resval.rlong = value; };
    auto real = [&](double value) { add(koutNewRb(40))->resval.rreal = value; };
    auto vector = [&](const KoGeVector3d& v) {
        resbuf* item = add(koutNewRb(10));
        item->resval.rpoint[0] = v.x;
        item->resval.rpoint[1] = v.y;
        item->resval.rpoint[2] = v.z;
    };
    // 1 announces that break data follows, 2 that the fragment count comes next. The reader
    // compares with 1 and takes any other value as no breaks.
    add(koutNewRb(70))->resval.rint = t.breaks ? 1 : 2;
    if (t.breaks) {
        const KoTableBreakData& b = *t.breaks;
        integer(static_cast<std::int32_t>(b.options));
        integer(b.flowDirection);
        real(b.spacing);
        integer(b.topLabelRows);
        integer(b.bottomLabelRows);
        integer(static_cast<std::int32_t>(b.fragmentSettings.size()));
        for (const KoTableBreakSettings& s : b.fragmentSettings) {
            vector(s.offset);
            real(s.height);
            integer(static_cast<std::int32_t>(s.flags));
        }
    }
    integer(static_cast<std::int32_t>(t.fragments.size()));
    for (const KoTableFragment& f : t.fragments) {
        vector(f.offset);
        integer(f.firstRow);
        integer(f.lastRow);
    }
    return head.rbnext;
}

// The items read back in their order; a chain that ends early or has another item leaves what it gave.
void readBreakItems(KoDbImpTable& t, const resbuf* item)
{
    // The cursor moves on only when the item has the expected type. At a wrong item it stays put
    // and the read gives null, which the callers below turn into an early return.
    auto next = [&](std::int16_t type) -> const resbuf* {
        if (!item || item->restype != type)
            return nullptr;
        const resbuf* at = item;
        item = item->rbnext;
        return at;
    };
    auto integer = [&](std::int32_t& value) {
        const resbuf* at = next(90);
        value = at ? at->resval.rlong : 0;
        return at != nullptr;
    };
    auto vector = [&](KoGeVector3d& value) {
        const resbuf* at = next(10);
        if (at)
            value = KoGeVector3d(at->resval.rpoint[0], at->resval.rpoint[1], at->resval.rpoint[2]);
        return at != nullptr;
    };
    const resbuf* kind = next(70);
    if (!kind)
        return;
    // The old breaks go as soon as a kind is found, and new ones are attached once their whole
    // block has been read. A chain that stops inside that block therefore leaves the table without
    // breaks and with its fragments as they were.
    t.breaks.reset();
    if (kind->resval.rint == 1) {
        auto b = std::make_unique<KoTableBreakData>();
        std::int32_t options = 0;
        std::int32_t count = 0;
        const resbuf* spacing = nullptr;
        // The operands run left to right and each takes one item off the chain, so their order has
        // to match the order in which breakItems added them.
        if (!integer(options) || !integer(b->flowDirection) || !(spacing = next(40)) || !integer(b->topLabelRows) ||
            !integer(b->bottomLabelRows) || !integer(count))
            return;
        b->options = static_cast<std::uint32_t>(options);
        b->spacing = spacing->resval.rreal;
        for (std::int32_t i = 0; i < count; ++i) {
            KoTableBreakSettings s;
            std::int32_t flags = 0;
            const resbuf* height = nullptr;
            if (!vector(s.offset) || !(height = next(40)) || !integer(flags))
                return;
            s.height = height->resval.rreal;
            s.flags = static_cast<std::uint32_t>(flags);
            b->fragmentSettings.push_back(s);
        }
        t.breaks = std::move(b);
    }
    std::int32_t count = 0;
    if (!integer(count))
        return;
    // The old fragments are dropped only after a count has been read. New ones are added one at a
    // time, so a chain ending inside the third fragment leaves the first two. A count of zero or
    // less leaves the list empty.
    t.fragments.clear();
    for (std::int32_t i = 0; i < count; ++i) {
        KoTableFragment f;
        if (!vector(f.offset) || !integer(f.firstRow) || !integer(f.lastRow))
            return;
        t.fragments.push_back(f);
    }
}

} // namespace

// Answers eNotApplicable, with nothing opened or written, when needsRoundTrip finds nothing the
// older record would lose. Otherwise the content copy is stored first and the break record second,
// each reusing the entry that is already under its key.
Tarn::ErrorStatus kodbKeepTableRoundTrip(KoDbTable* table)
{
    if (!table || !table->database())
        return Tarn::eNoDatabase;
    KoDbImpTable& t = *KoDbImpTable::of(table);
    if (!needsRoundTrip(t))
        return Tarn::eNotApplicable;
    // eWasOpenForWrite means the table can be written already, so it passes as success. In the
    // same way eAlreadyInDb below means the extension dictionary exists.
    if (const Tarn::ErrorStatus status = table->upgradeOpen(); status != Tarn::eOk && status != Tarn::eWasOpenForWrite)
        return status;
    if (const Tarn::ErrorStatus status = table->createExtensionDictionary();
        status != Tarn::eOk && status != Tarn::eAlreadyInDb)
        return status;
    KoDbObjectPointer<KoDbDictionary> dictionary(table->extensionDictionary(), KoDb::kForWrite);
    if (dictionary.status() != Tarn::eOk)
        return dictionary.status();
    // A table kept already in this save keeps one copy, brought up to date.
    KoDbObjectId copyId;
    if (dictionary->getAt(kContentKey, copyId) == Tarn::eOk) {
        KoDbObjectPointer<KoDbTableContent> copy(copyId, KoDb::kForWrite);
        if (copy.status() != Tarn::eOk)
            return copy.status();
        (void)copy->copyFrom(t.content(), static_cast<KoDb::TableCopyOption>(kWholeCopy));
    } else {
        // The unique_ptr owns the new copy until setAt has taken it, so a failure on the way
        // deletes it. After that the dictionary's database holds the object, and it must be
        // closed, not deleted.
        auto copy = std::make_unique<KoDbTableContent>();
        if (copy->copyFrom(t.content(), static_cast<KoDb::TableCopyOption>(kWholeCopy)) != Tarn::eOk ||
            dictionary->setAt(kContentKey, copy.get(), copyId) != Tarn::eOk)
            return Tarn::eKeyNotFound;
        (void)copy.release()->close();
    }
    KoDbObjectId recordId;
    KoDbXrecord* record = nullptr;
    // Holds a new record until the dictionary has accepted it. Both branches end with a plain
    // pointer to a record open for write, which the single close below serves.
    std::unique_ptr<KoDbXrecord> made;
    if (dictionary->getAt(kEntityKey, recordId) == Tarn::eOk) {
        KoDbObject* opened = nullptr;
        if (kodbOpenKoDbObject(opened, recordId, KoDb::kForWrite, KoDbXrecord::desc()) != Tarn::eOk)
            return Tarn::eKeyNotFound;
        record = static_cast<KoDbXrecord*>(opened);
    } else {
        made = std::make_unique<KoDbXrecord>();
        if (dictionary->setAt(kEntityKey, made.get(), recordId) != Tarn::eOk)
            return Tarn::eKeyNotFound;
        record = made.release();
    }
    resbuf* items = breakItems(t);
    const Tarn::ErrorStatus status = items ? record->setFromRbChain(*items) : Tarn::eOk;
    koutRelRb(items);
    (void)record->close();
    t.olderReleaseCopyId = copyId;
    return status == Tarn::eOk ? Tarn::eOk : Tarn::eKeyNotFound;
}

// Takes the kept entries out of the dictionary, applies them and erases their objects. A table
// without an extension dictionary or without either entry is a success and is not opened for
// write.
Tarn::ErrorStatus kodbRestoreTableRoundTrip(KoDbTable* table)
{
    if (!table || !table->database())
        return Tarn::eNoDatabase;
    if (table->extensionDictionary().isNull())
        return Tarn::eOk;
    KoDbObjectPointer<KoDbDictionary> dictionary(table->extensionDictionary(), KoDb::kForWrite);
    if (dictionary.status() != Tarn::eOk)
        return dictionary.status();
    KoDbObjectId copyId;
    KoDbObjectId recordId;
    (void)dictionary->remove(kContentKey, copyId);
    (void)dictionary->remove(kEntityKey, recordId);
    // The results of the two removals are ignored because the ids tell enough: they start null,
    // and one that is still null means there was no such entry.
    if (copyId.isNull() && recordId.isNull())
        return Tarn::eOk;
    if (const Tarn::ErrorStatus status = table->upgradeOpen(); status != Tarn::eOk && status != Tarn::eWasOpenForWrite)
        return status;
    KoDbImpTable& t = *KoDbImpTable::of(table);
    if (!copyId.isNull()) {
        KoDbObjectPointer<KoDbTableContent> copy(copyId, KoDb::kForWrite);
        if (copy.status() != Tarn::eOk)
            return copy.status();
        (void)t.content()->copyFrom(copy.object(), static_cast<KoDb::TableCopyOption>(0x28000009));
        (void)copy->erase();
    }
    if (!recordId.isNull()) {
        // A record that cannot be opened is passed over and the restore goes on, while a content
        // copy that cannot be opened ends it with that status.
        KoDbObjectPointer<KoDbXrecord> record(recordId, KoDb::kForWrite);
        if (record.status() == Tarn::eOk) {
            resbuf* items = nullptr;
            if (record->rbChain(&items) == Tarn::eOk && items)
                readBreakItems(t, items);
            koutRelRb(items);
            (void)record->erase();
        }
    }
    t.olderReleaseCopyId = KoDbObjectId::kNull;
    t.markAllCellsChanged();
    t.markChanged();
    return Tarn::eOk;
}
