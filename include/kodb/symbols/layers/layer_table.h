#pragma once

#include <kodb/database/entities/entity_types.h>
#include <kodb/database/ids/open_mode.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/colors/color.h>
#include <kodb/foundation/colors/transparency.h>
#include <kodb/symbols/tables/symbol_table.h>
#include <kodb/symbols/tables/symbol_table_record.h>

#include <cstdint>

/// A layer: the visibility and editing state that every entity on it shares, and the colour, linetype, line weight,
/// plot style and material that entities with by-layer properties take from it.
///
/// Layer "0" and "Defpoints" are special; the record remembers whether its own name is one of them.
class KODB_API KoDbLayerTableRecord : public KoDbSymbolTableRecord
{
    KORX_DECLARE_MEMBERS(KoDbLayerTableRecord);

public:
    KoDbLayerTableRecord();
    ~KoDbLayerTableRecord() override;

    bool isFrozen() const;
    /// eInvalidLayer for the current layer of the host's working database.
    Tarn::ErrorStatus setIsFrozen(bool frozen);
    bool isOff() const;
    void setIsOff(bool off);
    bool isLocked() const;
    void setIsLocked(bool locked);
    /// Frozen in viewports made from now on.
    bool VPDFLT() const;
    void setVPDFLT(bool frozen);
    bool isPlottable() const;
    /// eInvalidInput when making "Defpoints" plottable.
    Tarn::ErrorStatus setIsPlottable(bool plottable);
    /// A hidden layer's name begins with '*'.
    bool isHidden() const;
    static bool isHidden(KoDbObjectId layerId);
    /// Renames the record with or without the leading '*'. eInvalidInput for layer "0", "Defpoints", xref-dependent
    /// layers and a record without a name.
    Tarn::ErrorStatus setIsHidden(bool hidden);
    /// Set by the table's usage pass; the current layer of the database counts as used whatever the mark says.
    bool isInUse() const;
    /// Whether the layer is marked as reviewed (kept in its extension dictionary).
    bool isReconciled() const;
    static bool isReconciled(KoDbObjectId layerId);
    /// Writes or removes the mark; kReconcileFailed when that cannot be done.
    Tarn::ErrorStatus setIsReconciled(bool reconciled = true);
    bool isLayerZero() const;
    bool isDefpoints() const;

    KoCmColor color() const;
    KoCmEntityColor entityColor() const;
    /// A by-layer or by-block colour is refused and leaves the colour as it was.
    void setColor(const KoCmColor& color);
    KoDbObjectId linetypeObjectId() const;
    /// eWrongDatabase for a linetype of another database.
    Tarn::ErrorStatus setLinetypeObjectId(KoDbObjectId linetypeId);
    KoDb::LineWeight lineWeight() const;
    /// eInvalidInput for a weight that the line-weight table does not hold.
    Tarn::ErrorStatus setLineWeight(KoDb::LineWeight weight);
    KoDbObjectId plotStyleNameId() const;
    /// A new copy (delete[]): while plot styles are named by colour, the name of the layer's colour; else the
    /// name of its plot style in the plot-style name dictionary. Null without a database or a name.
    char16_t* plotStyleName() const;
    /// The plot style by the id of its place holder, the plot-style name dictionary's default for the null id;
    /// eNoDatabase outside a database, ePlotStyleInColorDependentMode while plot styles are named by colour,
    /// eWrongObjectType for anything but a place holder.
    Tarn::ErrorStatus setPlotStyleName(KoDbObjectId plotStyleId);
    /// The plot style by its name in the plot-style name dictionary (the local spelling of "Normal" too); the
    /// default for a null name. The refusals of the setter by id, and eKeyNotFound for a name the dictionary lacks.
    Tarn::ErrorStatus setPlotStyleName(const char16_t* name);
    KoDbObjectId materialId() const;
    /// eWrongDatabase for a material of another database.
    Tarn::ErrorStatus setMaterialId(KoDbObjectId materialId);

    /// Kept in the record's extended data; opaque without it.
    KoCmTransparency transparency() const;
    /// Registers the application that holds it when missing; eRegappIdNotFound when that cannot be done.
    Tarn::ErrorStatus setTransparency(const KoCmTransparency& transparency);
    /// A new copy the caller frees with delete[], or null without a description.
    char16_t* description() const;
    /// Null is stored as the empty text. The status of storing the extended data.
    Tarn::ErrorStatus setDescription(const char16_t* description);

    // Per-viewport overrides, kept in xrecords of the extension dictionary. The getters answer the layer's own
    // value, and leave isOverridden as it was, for a null or invalid viewport id; otherwise isOverridden tells
    // whether the viewport has its own value.
    KoCmColor color(KoDbObjectId viewportId, bool& isOverridden) const;
    KoDb::LineWeight lineWeight(KoDbObjectId viewportId, bool& isOverridden) const;
    KoDbObjectId linetypeObjectId(KoDbObjectId viewportId, bool& isOverridden) const;
    /// The null id, isOverridden untouched, while plot styles are named by colour (PSTYLEMODE).
    KoDbObjectId plotStyleNameId(KoDbObjectId viewportId, bool& isOverridden) const;
    bool hasOverrides(KoDbObjectId viewportId) const;
    bool hasAnyOverrides() const;
    /// The setters refuse a null viewport (eNullObjectId), an invalid one (eInvalidObjectId) and what the plain
    /// setter refuses; by-layer and by-block values are refused with eInvalidInput.
    Tarn::ErrorStatus setColor(const KoCmColor& color, KoDbObjectId viewportId);
    Tarn::ErrorStatus setLineWeight(KoDb::LineWeight weight, KoDbObjectId viewportId);
    Tarn::ErrorStatus setLinetypeObjectId(KoDbObjectId linetypeId, KoDbObjectId viewportId);
    /// The id must name a place holder of the plot-style name dictionary; ePlotStyleInColorDependentMode while
    /// plot styles are named by colour.
    Tarn::ErrorStatus setPlotStyleName(KoDbObjectId plotStyleId, KoDbObjectId viewportId);
    /// The same by the name of the plot style in the plot-style name dictionary.
    Tarn::ErrorStatus setPlotStyleName(const char16_t* name, KoDbObjectId viewportId);
    /// eOk also when the viewport had no such override.
    Tarn::ErrorStatus removeColorOverride(KoDbObjectId viewportId);
    Tarn::ErrorStatus removeLineWeightOverride(KoDbObjectId viewportId);
    Tarn::ErrorStatus removeLinetypeOverride(KoDbObjectId viewportId);
    Tarn::ErrorStatus removePlotStyleOverride(KoDbObjectId viewportId);
    /// Removes the four overrides of one viewport; the first failure stops.
    Tarn::ErrorStatus removeViewportOverrides(KoDbObjectId viewportId);
    /// Removes every override of every viewport with their xrecords.
    Tarn::ErrorStatus removeAllOverrides();
    /// Drops stored overrides of viewports, linetypes and plot styles that no longer exist and writes the cleaned
    /// xrecords back; the status of a read or write that failed.
    Tarn::ErrorStatus validateStoredOverrides();

    /// Sets the layer's state, its colour as a true colour, linetype, line weight and material on the traits;
    /// answers kKoGiDrawableIsInvisible, with kKoGiDrawableViewIndependentViewportDraw when a viewport overrides
    /// the linetype.
    std::uint32_t setAttributes(KoGiDrawableTraits* traits) override;
    /// False, asking for viewportDraw, when some viewport overrides the colour, line weight or linetype.
    bool worldDraw(KoGiWorldDraw* draw) override;
    /// Sets the colour, linetype and line weight that the drawn viewport gives the layer.
    void viewportDraw(KoGiViewportDraw* draw) override;
    /// The graphics system's cache node of the layer; not filed, not owned.
    KoGsNode* gsNode() const override;
    void setGsNode(KoGsNode* node) override;

    Tarn::ErrorStatus getClassID(kodb::platform::Guid* classId) const override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
    /// Parks what the older version lacks: plotting, line weight and plot-style name before version 22, a true
    /// colour before version 24, a material of its own before version 26. A read of such a file takes it back.
    Tarn::ErrorStatus zsfOutRoundTrip(KoDb::KoDbZsfVersion version) override;
    /// A file before version 26 knows no hidden layers: a hidden one is shown before such a save.
    KoDbObject* decomposeForSave(KoDb::KoDbZsfVersion version, KoDbObjectId& replaceId, bool& exchangeXData) override;
    /// Checks the colour, linetype, material and plot style, and sets the standard ones when fixing.
    Tarn::ErrorStatus audit(KoDbAuditInfo* auditInfo) override;

protected:
    /// Layer "0" cannot be erased by a caller.
    Tarn::ErrorStatus subErase(bool erasing) override;
    /// A layer changed in this opening reads its overrides anew at the next use: undo, cloning or a file read
    /// may have changed the xrecords. A layer closed from a write opening without a linetype takes
    /// "Continuous" (or the drawing's continuous linetype when the table lacks it), and one without a plot style
    /// takes "Normal" while plot styles are named.
    Tarn::ErrorStatus subClose() override;
};

/// The status of a reconciled mark that could not be written or removed.
inline constexpr Tarn::ErrorStatus kReconcileFailed = static_cast<Tarn::ErrorStatus>(581);

class KoDbLayerTableIterator;

/// The layer table of a database. Layer "0" stays at the first place.
class KODB_API KoDbLayerTable : public KoDbSymbolTable
{
    KORX_DECLARE_MEMBERS(KoDbLayerTable);

public:
    KoDbLayerTable();
    ~KoDbLayerTable() override;

    using KoDbSymbolTable::add;
    using KoDbSymbolTable::getAt;
    Tarn::ErrorStatus getAt(const char16_t* name, KoDbLayerTableRecord*& record, KoDb::OpenMode mode,
                            bool openErased = false) const;
    Tarn::ErrorStatus add(KoDbObjectId& id, KoDbLayerTableRecord* record);
    Tarn::ErrorStatus add(KoDbLayerTableRecord* record);
    using KoDbSymbolTable::newIterator;
    Tarn::ErrorStatus newIterator(KoDbLayerTableIterator*& iterator, bool atBeginning = true,
                                  bool skipDeleted = true) const;

    /// The layers that wait to be reviewed, in table order: neither "0", "Defpoints" nor marked reconciled, and
    /// not hidden.
    Tarn::ErrorStatus getUnreconciledLayers(KoArray<KoDbObjectId>& ids) const;
    bool hasUnreconciledLayers() const;
    /// Sets the in-use mark of every layer from the references the drawing makes to it.
    void generateUsageData();

    Tarn::ErrorStatus getClassID(kodb::platform::Guid* classId) const override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    /// Checks that layer "0" exists, is live and stands first, and that names are unique.
    Tarn::ErrorStatus audit(KoDbAuditInfo* auditInfo) override;

protected:
    /// An open for write or notify is one under which a look-up of a layer by reading the table fails, or after
    /// which it may find another: what others kept of the table no longer vouches for it.
    Tarn::ErrorStatus subOpen(KoDb::OpenMode mode) override;
};

class KODB_API KoDbLayerTableIterator : public KoDbSymbolTableIterator
{
public:
    Tarn::ErrorStatus getRecord(KoDbLayerTableRecord*& record, KoDb::OpenMode mode, bool openErased = false) const;
    using KoDbSymbolTableIterator::seek;
    Tarn::ErrorStatus seek(const KoDbLayerTableRecord* record);
    /// Hidden layers (names beginning with '*', all but the first record) are passed over unless this is off; it
    /// is on at first. The filters count from the next start or step.
    void setSkipHidden(bool skip);
    bool getSkipHidden() const;
    /// Passes over "0", "Defpoints" and the layers marked reconciled; off at first.
    void setSkipReconciled(bool skip);
    bool getSkipReconciled() const;

private:
    friend class KoDbLayerTable;
    KoDbLayerTableIterator() = default;
};

/// The database's layer "Defpoints", made when missing; the status of making it.
KODB_API Tarn::ErrorStatus ensureDefpointsLayer(KoDbDatabase* database, KoDbObjectId& id);

namespace kodb {

/// The layer table of a database, from its header; null when it has none.
KODB_API KoDbObjectId layerTableId(const KoDbDatabase* database);

} // namespace kodb

namespace ShareDB {

/// The database's current layer; the null id when that layer is off (a layer that cannot be opened counts as on)
/// and for a null database.
KODB_API KoDbObjectId getDbLayerId(const KoDbDatabase* database);

/// The layer "TarnTableStyleTmpPreviewLayer" on which previews of table styles are drawn; the null id when the
/// database has none, or for a null database.
KODB_API KoDbObjectId getPreviewLayerId(const KoDbDatabase* database);

/// Adds the preview layer, not off, to the database's layer table and gives its id. False, and the id untouched,
/// for a null database, a layer table that cannot be opened for write, a table that has the layer already, or a
/// layer that could not be added.
KODB_API bool createPreviewLayer(KoDbDatabase* database, KoDbObjectId& id);

} // namespace ShareDB
