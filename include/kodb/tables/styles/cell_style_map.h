#pragma once

#include <kodb/database/objects/object.h>
#include <kodb/platform/export.h>

class KoDbTableStyle;
class KoDbImpCellStyleMap;

/// Carries the cell styles of a table style through drawing files, whose table style record keeps only the three
/// standard rows: a save keeps a copy of the whole registry in one of these in the style's extension dictionary,
/// and a read moves it back.
class KODB_API KoDbCellStyleMap : public KoDbObject
{
    KORX_DECLARE_MEMBERS(KoDbCellStyleMap);

public:
    KoDbCellStyleMap();
    ~KoDbCellStyleMap() override;

    int numCellStyles() const;
    /// Replaces the map's contents by a copy of the style's registry; eInvalidInput for an empty one.
    Tarn::ErrorStatus copyFrom(const KoDbTableStyle* style);
    using KoDbObject::copyFrom;
    /// Moves the map's cell styles into the style's registry, each taking the place of the one with its id, and
    /// leaves the map empty.
    Tarn::ErrorStatus moveInto(KoDbTableStyle* style);

    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
};

/// Before a drawing file is written: keeps the style's cell styles in a cell style map of its extension
/// dictionary. eNoDatabase for a style outside a database.
KODB_API Tarn::ErrorStatus kodbKeepTableStyleCellStyles(KoDbTableStyle* style);
/// After a drawing file was read: takes the kept cell styles back out of the extension dictionary into the
/// style. eOk when there is nothing to take back.
KODB_API Tarn::ErrorStatus kodbRestoreTableStyleCellStyles(KoDbTableStyle* style);
