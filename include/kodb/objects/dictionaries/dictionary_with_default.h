#pragma once

#include <kodb/objects/dictionaries/dictionary.h>

/// A dictionary that names one of its entries as its default, such as the plot-style names of a drawing.
class KODB_API KoDbDictionaryWithDefault : public KoDbDictionary
{
    KORX_DECLARE_MEMBERS(KoDbDictionaryWithDefault);

public:
    KoDbDictionaryWithDefault();
    ~KoDbDictionaryWithDefault() override;

    /// The default entry; null when none was set. Removing the entry does not clear it.
    KoDbObjectId defaultId() const;
    /// eInvalidInput when no entry holds the id (the default stays as it was).
    Tarn::ErrorStatus setDefaultId(const KoDbObjectId& id);
    /// A second entry, kept in memory only.
    Tarn::ErrorStatus setSecondId(const KoDbObjectId& id);
    KoDbObjectId secondId() const;

    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
    /// A format older than the class files the object in the layout of the class's first version.
    Tarn::ErrorStatus getObjectSaveVersion(const KoDbZsfFiler* filer, KoDb::KoDbZsfVersion& version,
                                           KoDb::MaintenanceReleaseVersion& maintenance) const override;
};

/// An object with no data of its own that makes a name exist as a dictionary entry.
class KODB_API KoDbPlaceHolder : public KoDbObject
{
    KORX_DECLARE_MEMBERS(KoDbPlaceHolder);

public:
    KoDbPlaceHolder();
    ~KoDbPlaceHolder() override;

    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
    /// Plot-style names travel by name: binding or inserting a reference copies none, and a wblock of objects
    /// takes the destination's entry of the same name when there is one, else adds the copy under that name.
    Tarn::ErrorStatus wblockClone(KoRxObject* owner, KoDbObject*& clone, KoDbIdMapping& idMap,
                                  bool isPrimary = true) const override;
};

/// For copies between drawings: when the default plot-style name of `to` differs (ignoring case) from that of
/// `from`, the entry of `to` named like the default of `from`. False when there is none, or nothing differs.
KODB_API bool findMatchingDefault(KoDbDatabase* from, KoDbDatabase* to, KoDbObjectId& id);
