#pragma once

#include <kodb/database/objects/object.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/platform/export.h>
#include <kodb/runtime/classes/rx_object.h>

#include <cstdint>
#include <memory>

struct resbuf;

/// A persistent list of typed values for an application: the group-code and value pairs of a result-buffer chain,
/// kept packed in one buffer. Values may name other objects; ownership ids make the xrecord their owner.
class KoDbIdMapping;
class KoDbIdRefQueue;

class KODB_API KoDbXrecord : public KoDbObject
{
    KORX_DECLARE_MEMBERS(KoDbXrecord);

public:
    KoDbXrecord();
    ~KoDbXrecord() override;

    /// A new chain of the data, which the caller releases; references become entity names of the ids in the
    /// xrecord's database (or the given one when the xrecord has none).
    Tarn::ErrorStatus rbChain(resbuf** chain, KoDbDatabase* database = nullptr) const;
    /// Replaces the data by the chain, adopting the objects named by ownership ids. The first item that cannot be
    /// stored ends the change with its status; the items before it stay.
    Tarn::ErrorStatus setFromRbChain(const resbuf& chain, KoDbDatabase* database = nullptr);
    /// The same without making the xrecord the owner of the objects it owns by id.
    Tarn::ErrorStatus setFromRbChainWithoutSettingOwnedObjectOwnerIds(const resbuf& chain,
                                                                      KoDbDatabase* database = nullptr);

    bool isXlateReferences() const;
    void setXlateReferences(bool translate);
    virtual KoDb::DuplicateRecordCloning mergeStyle() const;
    virtual void setMergeStyle(KoDb::DuplicateRecordCloning style);

    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
    Tarn::ErrorStatus getClassID(kodb::platform::Guid* classId) const override;
    KoDbObject* decomposeForSave(KoDb::KoDbZsfVersion version, KoDbObjectId& replaceId, bool& exchangeXData) override;
    /// Data that do not end with a whole item count as one error; a fixing audit cuts them back to the last
    /// whole item.
    Tarn::ErrorStatus audit(KoDbAuditInfo* auditInfo) override;

    /// The packed data, for the library's filing and audit.
    std::uint32_t dataLength() const;

    /// Queues the objects that the reference items name, each with its item's kind: handles the database does
    /// not know, the null handle and erased objects are passed over. eInvalidZtxCode for an item of unknown type.
    Tarn::ErrorStatus collectReferences(KoDbIdRefQueue& queue) const;
    /// After a clone: every reference item names the handle of its object's translation through the map, or the
    /// null handle when the map has none. Nothing changes when translation is switched off, for an xrecord in no
    /// database, or when the map has no source database; eInvalidZtxCode for an item of unknown type.
    Tarn::ErrorStatus xlateReferences(const KoDbIdMapping& idMap);

protected:
    /// While the database tracks referenced objects, a new or changed xrecord marks the block records that its
    /// hard references name as referenced (kodbSetReferenced).
    Tarn::ErrorStatus subClose() override;
};

/// A walk over the items of an xrecord; the caller keeps the xrecord open and unchanged meanwhile.
class KODB_API KoDbXrecordIterator : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoDbXrecordIterator);

public:
    explicit KoDbXrecordIterator(const KoDbXrecord* xrecord = nullptr);
    ~KoDbXrecordIterator() override;

    void start();
    bool done() const;
    /// eIteratorDone at the end, eInvalidInput or eInvalidZtxCode for damaged data.
    Tarn::ErrorStatus next();
    /// The group code of the current item: -1 when done.
    std::int32_t curRestype() const;
    /// Decodes the current item into the caller's node; the caller frees what it holds.
    Tarn::ErrorStatus getCurResbuf(resbuf& item, KoDbDatabase* database = nullptr) const;

private:
    const KoDbXrecord* mXrecord;
    std::uint32_t mOffset = 0;
};

/// A new, empty xrecord.
KODB_API KoDbXrecord* newKoDbXrecord();

/// Sets or clears the mark that leads the data of a dictionary's extension record: set puts a group 290 item of
/// true in front of the data; clear takes the first item off when it is that group 290 item (a record left with
/// no items has no data). The record is upgraded to write first; when that, or reading its data, fails nothing changes.
KODB_API void setXrecordLeadingFlag(KoDbXrecord* record, bool flag);
