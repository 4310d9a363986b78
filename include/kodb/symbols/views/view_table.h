#pragma once

#include <kodb/symbols/views/abstract_view_record.h>

class KoDbAnnotationScale;

/// A named view: the view of its base class under a name, optionally with its own UCS, and the settings of a
/// view manager. Category, layer state, layout and the tie to a viewport live in the xrecord
/// "CRVX_XREC_VTRVIEWINFO" of the extension dictionary, the thumbnail in the binary data
/// "CRVX_XREC_VTRTHUMBNAIL".
class KODB_API KoDbViewTableRecord : public KoDbAbstractViewTableRecord
{
    KORX_DECLARE_MEMBERS(KoDbViewTableRecord);

public:
    KoDbViewTableRecord();
    ~KoDbViewTableRecord() override;

    bool isPaperspaceView() const;
    void setIsPaperspaceView(bool paperSpace);
    bool isCameraPlottable() const;
    Tarn::ErrorStatus setIsCameraPlottable(bool plottable);
    KoDbObjectId camera() const;
    Tarn::ErrorStatus setCamera(KoDbObjectId cameraId);
    KoDbObjectId liveSection() const;
    Tarn::ErrorStatus setLiveSection(KoDbObjectId sectionId);

    /// The view's UCS, meaningful while it is associated.
    bool isUcsAssociatedToView() const;
    Tarn::ErrorStatus disassociateUcsFromView();
    /// Copies the plane out; eBadUCS without an associated UCS.
    Tarn::ErrorStatus getUcsPlane(KoDbUcsPlane& plane) const;
    /// Stores the plane as the view's UCS and marks it associated.
    void setUcsPlane(const KoDbUcsPlane& plane);

    /// The category and the layer state: a new text that the caller frees with delete[], null without one.
    Tarn::ErrorStatus getCategoryName(char16_t*& name) const;
    Tarn::ErrorStatus setCategoryName(const char16_t* name);
    Tarn::ErrorStatus getLayerState(char16_t*& name) const;
    Tarn::ErrorStatus setLayerState(const char16_t* name);
    Tarn::ErrorStatus getLayout(KoDbObjectId& layoutId) const;
    Tarn::ErrorStatus setLayout(KoDbObjectId layoutId);
    bool isViewAssociatedToViewport() const;
    Tarn::ErrorStatus setViewAssociatedToViewport(bool associated);

    /// The thumbnail, a device-independent bitmap (header, colour table, rows padded to four bytes). A null
    /// bitmap removes it. getThumbnail hands out a copy that the caller frees with delete[].
    Tarn::ErrorStatus getThumbnail(char*& bitmap, std::int32_t& size) const;
    Tarn::ErrorStatus setThumbnail(const void* bitmap);

    /// The view's annotation scale id: its own, else the database's CANNOSCALE.
    Tarn::ErrorStatus annotationScaleId(KoDbObjectId& scaleId) const;
    /// Stores the scale's id with the view. eNullObjectId for a null id, eInvalidInput for one of another
    /// database.
    Tarn::ErrorStatus setAnnotationScaleId(KoDbObjectId scaleId);
    /// Copies the view of a paper-space viewport entity into the record: clipping, centre, height, width by the
    /// viewport's proportions, lens, direction, twist, render mode and UCS. eInvalidObjectId for an invalid id.
    Tarn::ErrorStatus setParametersFromViewport(KoDbObjectId viewportId);

    /// The view's annotation scale as a new object that the caller deletes; null when no scale can be found.
    KoDbAnnotationScale* annotationScale() const;
    /// Stores the scale that the object stands for; eInvalidInput for a null one.
    Tarn::ErrorStatus setAnnotationScale(const KoDbAnnotationScale* scale);

    /// Before a save in an older format, parks what the format cannot hold in round-trip sections; the record
    /// itself is saved.
    KoDbObject* decomposeForSave(KoDb::KoDbZsfVersion version, KoDbObjectId& replaceId, bool& exchangeXData) override;
    Tarn::ErrorStatus getClassID(kodb::platform::Guid* classId) const override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
};

class KoDbViewTableIterator;

/// The named views of a database; names are unique.
class KODB_API KoDbViewTable : public KoDbAbstractViewTable
{
    KORX_DECLARE_MEMBERS(KoDbViewTable);

public:
    KoDbViewTable();
    ~KoDbViewTable() override;

    static KoDbObjectId tableIdIn(const KoDbDatabase& database);

    using KoDbSymbolTable::getAt;
    Tarn::ErrorStatus getAt(const char16_t* name, KoDbViewTableRecord*& record, KoDb::OpenMode mode,
                            bool openErased = false) const;
    using KoDbSymbolTable::newIterator;
    Tarn::ErrorStatus newIterator(KoDbViewTableIterator*& iterator, bool atBeginning = true,
                                  bool skipDeleted = true) const;
    Tarn::ErrorStatus getClassID(kodb::platform::Guid* classId) const override;
};

class KODB_API KoDbViewTableIterator : public KoDbAbstractViewTableIterator
{
public:
    Tarn::ErrorStatus getRecord(KoDbViewTableRecord*& record, KoDb::OpenMode mode, bool openErased = false) const;

private:
    friend class KoDbViewTable;
    KoDbViewTableIterator() = default;
};

/// Adds a paper-space view that frames a viewport entity on its layout, named `name` or "name(2)" and on when the
/// name is taken, in the category given. `viewId` receives the new view.
KODB_API Tarn::ErrorStatus kodbCreateViewByViewport(KoDbDatabase* database, KoDbObjectId viewportId,
                                                    const char16_t* name, const char16_t* categoryName,
                                                    KoDbObjectId extraEntityId, KoDbObjectId& viewId);
