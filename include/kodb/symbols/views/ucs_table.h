#pragma once

#include <kodb/database/ids/open_mode.h>
#include <kodb/symbols/tables/symbol_table.h>
#include <kodb/symbols/tables/symbol_table_record.h>
#include <kodb/symbols/views/ucs_plane.h>

/// A named user coordinate system: a plane under a name, and the origins that its orthographic views use while
/// it is the base UCS of a space (at most one for each of the six views).
class KoDbAuditInfo;
class KODB_API KoDbUCSTableRecord : public KoDbSymbolTableRecord
{
    KORX_DECLARE_MEMBERS(KoDbUCSTableRecord);

public:
    KoDbUCSTableRecord();
    ~KoDbUCSTableRecord() override;

    KoGePoint3d origin() const;
    KoGeVector3d xAxis() const;
    KoGeVector3d yAxis() const;
    /// The plane's setters: eBadUCS, changing nothing, for an axis of zero length.
    Tarn::ErrorStatus setOrigin(const KoGePoint3d& origin);
    Tarn::ErrorStatus setXAxis(const KoGeVector3d& axis);
    Tarn::ErrorStatus setYAxis(const KoGeVector3d& axis);
    const KoDbUcsPlane& plane() const;
    /// Replaces the whole plane.
    void setPlane(const KoDbUcsPlane& plane);

    /// The base origin stored for an orthographic view; (0,0,0) when it has none.
    KoGePoint3d ucsBaseOrigin(KoDb::OrthographicView view) const;
    /// Replaces the view's base origin or adds one. eInvalidInput for a view outside 1 to 6.
    Tarn::ErrorStatus setUcsBaseOrigin(const KoGePoint3d& origin, KoDb::OrthographicView view);
    std::int32_t baseOriginCount() const;

    Tarn::ErrorStatus getClassID(kodb::platform::Guid* classId) const override;
    /// Files of version 22 and later carry the base origins; more than six, or a view outside 1 to 6, is a
    /// filer error.
    /// Before a save in an older format, parks what the format cannot hold in round-trip sections; the record
    /// itself is saved.
    KoDbObject* decomposeForSave(KoDb::KoDbZsfVersion version, KoDbObjectId& replaceId, bool& exchangeXData) override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    /// An xref-dependent record is not written to an exchange file: eXRefDependent. Reading checks the axes
    /// (eBadUCS when they are not unit and perpendicular within 1e-6).
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
    /// The record's audit, then its plane's.
    Tarn::ErrorStatus audit(KoDbAuditInfo* auditInfo) override;
};

class KoDbUCSTableIterator;

/// The named user coordinate systems of a database; names are unique.
class KODB_API KoDbUCSTable : public KoDbSymbolTable
{
    KORX_DECLARE_MEMBERS(KoDbUCSTable);

public:
    KoDbUCSTable();
    ~KoDbUCSTable() override;

    static KoDbObjectId tableIdIn(const KoDbDatabase& database);

    using KoDbSymbolTable::add;
    using KoDbSymbolTable::getAt;
    Tarn::ErrorStatus getAt(const char16_t* name, KoDbUCSTableRecord*& record, KoDb::OpenMode mode,
                            bool openErased = false) const;
    using KoDbSymbolTable::newIterator;
    Tarn::ErrorStatus newIterator(KoDbUCSTableIterator*& iterator, bool atBeginning = true,
                                  bool skipDeleted = true) const;
    Tarn::ErrorStatus getClassID(kodb::platform::Guid* classId) const override;
};

class KODB_API KoDbUCSTableIterator : public KoDbSymbolTableIterator
{
public:
    Tarn::ErrorStatus getRecord(KoDbUCSTableRecord*& record, KoDb::OpenMode mode, bool openErased = false) const;
    using KoDbSymbolTableIterator::seek;
    Tarn::ErrorStatus seek(const KoDbUCSTableRecord* record);

private:
    friend class KoDbUCSTable;
    KoDbUCSTableIterator() = default;
};
