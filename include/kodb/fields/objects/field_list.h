#pragma once

#include <kodb/database/ids/id_set.h>
#include <kodb/platform/export.h>

/// The ids of all field objects of a database, the entry "TARN_FIELDLIST" of its named-objects dictionary. A field
/// enters or leaves it whenever it is closed. Lists that older drawings and every exchange file bring are not
/// trusted: they carry the rebuild flag, and the database rebuilds them from its field objects.
class KODB_API KoDbFieldList : public KoDbIdSet
{
    KORX_DECLARE_MEMBERS(KoDbFieldList);

public:
    /// A new list, flagged for rebuild.
    KoDbFieldList();
    ~KoDbFieldList() override;

    /// Whether the list must be made again from the database's fields before it is used.
    bool needsRebuild() const;
    void setNeedsRebuild(bool rebuild);

    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

private:
    bool mRebuild = true;
};

/// The field list of a database opened in `mode`; with `create` it is made (flagged for rebuild) when missing.
/// eKeyNotFound when there is none, eWrongObjectType when the entry is no field list.
KODB_API Tarn::ErrorStatus kodbGetFieldList(KoDbDatabase* database, KoDbFieldList*& list, KoDb::OpenMode mode,
                                            bool create);
/// Brings a flagged list up to date from the field objects of the database; with `create` a database with fields
/// gets one. eKeyNotFound when there is no list (and none is made).
KODB_API Tarn::ErrorStatus kodbUpdateFieldList(KoDbDatabase* database, bool create);
/// Whether the database has no field list, or one that holds no field and is not flagged for rebuild. False when
/// the list cannot be opened for another reason.
KODB_API bool kodbHasEmptyOrNoFieldList(KoDbDatabase* database);
