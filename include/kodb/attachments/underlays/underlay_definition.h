#pragma once

#include <kodb/database/entities/entity_types.h>
#include <kodb/database/objects/object.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/geometry/linear/arrays.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/geometry/linear/vector3d.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/host/process_settings.h>

#include <cstdint>

class KoDbEntity;
class KoDbUnderlayFile;
class KoGePlane;
class KoDbUnderlayItem;
class KoGiViewportDraw;
class KoGiWorldDraw;

/// A layer of an underlay's content: its name and whether it is shown.
class KODB_API KoUnderlayLayer
{
public:
    enum State : std::int32_t {
        kOff = 0,
        kOn = 1,
    };
    KoUnderlayLayer() = default;
    KoUnderlayLayer(const KoString& name, State state) : mName(name), mState(state) {}
    const KoString& name() const { return mName; }
    void setName(const KoString& name) { mName = name; }
    State state() const { return mState; }
    void setState(State state) { mState = state; }

private:
    KoString mName;
    State mState = kOn;
};

/// What a reference hands its definition's item to draw with: its display settings and the states of the
/// content's layers (a list ended by a null pointer, or null). The item deletes each layer object it is given and
/// clears its slot; the reference frees the list.
struct KoDbUnderlayDrawContext
{
    std::uint8_t contrast = 75;
    std::uint8_t fade = 25;
    bool monochrome = false;
    bool adjustedForBackground = true;
    KoUnderlayLayer** layers = nullptr;
};

/// The item of an underlay file that a definition shows (a DGN model, a ZPF sheet, a PDF page). Items come from
/// the host's underlay readers; the definition that holds one owns it.
class KODB_API KoDbUnderlayItem
{
public:
    virtual ~KoDbUnderlayItem();
    virtual KoString getName() const = 0;
    /// A preview of the content as a device-independent bitmap (header, then pixels) that the item keeps;
    /// eNoThumbnailBitmap by default.
    virtual Tarn::ErrorStatus getThumbnail(const void*& bitmap) const;
    /// The content's extents in its own 2D units.
    virtual Tarn::ErrorStatus getExtents(KoGePoint2d& min, KoGePoint2d& max) const = 0;
    /// The units of the content; kUnitsUndefined when they are not known, as by default.
    virtual KoDb::UnitsValue getUnits() const;
    /// Whether only a part of the item's content is shown; false by default.
    virtual bool usingPartialContent() const;
    virtual Tarn::ErrorStatus draw(KoGiWorldDraw* worldDraw, KoGiViewportDraw* viewportDraw,
                                   const KoDbUnderlayDrawContext& context) const = 0;
    /// The transform of the content inside the item; the identity by default.
    virtual KoGeMatrix3d modelTransform() const;
    virtual std::uint32_t underlayLayerCount() const;
    /// eInvalidIndex for an index outside 0 to underlayLayerCount() - 1.
    virtual Tarn::ErrorStatus getUnderlayLayer(int index, KoUnderlayLayer& layer) const;
    /// Whether a design item reads its master units (else its sub-units) and shows its raster references; items
    /// of other kinds answer true and ignore the setters.
    virtual bool useMasterUnits() const;
    virtual void setUseMasterUnits(bool use);
    virtual bool showRasterRef() const;
    virtual void setShowRasterRef(bool show);
    /// The snap points of the content placed by the model transform; none by default.
    virtual Tarn::ErrorStatus getOsnapPoints(const KoGeMatrix3d& model, std::int32_t osnapMode, std::int64_t gsMarker,
                                             const KoGePoint3d& pickPoint, const KoGePoint3d& lastPoint,
                                             const KoGeMatrix3d& viewTransform, KoGePoint3dArray& points,
                                             KoArray<std::int32_t>& geometryIds) const;
    /// Where the content placed by the model transform meets an entity (seen along the plane's normal when one is
    /// given); none by default.
    virtual Tarn::ErrorStatus intersectWith(const KoGeMatrix3d& model, const KoDbEntity* other, KoDb::Intersect type,
                                            const KoGePlane* projectionPlane, KoGePoint3dArray& points,
                                            std::int64_t thisMarker, std::int64_t otherMarker) const;
    /// A new entity that stands for the content piece of the marker, which the caller owns; null by default.
    virtual KoDbEntity* getSubEntityAtGsMarker(const KoGeMatrix3d& model, std::int64_t gsMarker) const;
    std::int32_t version() const { return 1; }
};

/// An open underlay file, through which a definition finds its item.
class KODB_API KoDbUnderlayFile
{
public:
    virtual ~KoDbUnderlayFile();
    virtual int getItemCount() const = 0;
    /// A new item that the caller owns; it may outlive the file.
    virtual Tarn::ErrorStatus getItem(const char16_t* name, KoDbUnderlayItem*& item) const = 0;
    virtual Tarn::ErrorStatus getItem(int index, KoDbUnderlayItem*& item) const = 0;
};

/// What opens underlay files of one kind: the host's reader of that format.
class KODB_API KoDbUnderlayHost
{
public:
    /// A new open file that the caller owns.
    virtual Tarn::ErrorStatus getFile(const char16_t* fileName, const char16_t* password,
                                      KoDbUnderlayFile*& file) const = 0;
    /// The colour an item draws a content colour with: faded towards the background, its lightness pulled by the
    /// contrast, grey when monochrome. Colours are red, green and blue triples in 0 to 1.
    static void getAdjustedColor(KoGeVector3d& result, const KoGeVector3d& color, const KoGeVector3d& background,
                                 const KoGeVector3d& contrastReference, const KoDbUnderlayDrawContext& context);

protected:
    virtual ~KoDbUnderlayHost();
};

/// The document that underlay references of one kind show: its source file and the item of it, and while it is
/// loaded the item itself. The definition reads no file: it asks the current host of its kind to open the file.
/// A definition is loaded lazily on the first question for its item; unload() keeps it unloaded ("NOLOAD" in its
/// extended data) until an explicit load().
class KODB_API KoDbUnderlayDefinition : public KoDbObject
{
    KORX_DECLARE_MEMBERS(KoDbUnderlayDefinition);

public:
    ~KoDbUnderlayDefinition() override;

    /// A name equal but for case changes nothing; another drops the item (it loads again on demand).
    Tarn::ErrorStatus setSourceFileName(const char16_t* name);
    const char16_t* getSourceFileName() const;
    /// The path the host's file search found for the source file; eNoKoDbHostApplication without a host.
    Tarn::ErrorStatus getActiveFileName(const char16_t*& name) const;
    Tarn::ErrorStatus getActiveFileName(KoString& name) const;
    Tarn::ErrorStatus setItemName(const char16_t* name);
    const char16_t* getItemName() const;
    /// Takes an item opened elsewhere, which the definition owns from then on; eInvalidInput for none.
    Tarn::ErrorStatus setUnderlayItem(const char16_t* sourceFileName, const char16_t* activeFileName,
                                      KoDbUnderlayItem* item);
    /// The item, loading first when it was not tried yet; null when there is none.
    const KoDbUnderlayItem* getUnderlayItem() const;
    /// Loads at once, an unload's mark removed first: eNoUnderlayHost without a host for the kind,
    /// eNullObjectPointer when the host gives no file or the file no item, or the host's error.
    Tarn::ErrorStatus load(const char16_t* password);
    /// Drops the item and keeps the definition unloaded.
    void unload();
    bool isLoaded() const;
    /// The result of the last load: eOk when loaded, eUnloadedOnRequest while kept unloaded, else the load's
    /// failure.
    std::int32_t loadStatus() const;

    /// "TARN_%sS" with the exchange-format record name of the class.
    static KoString dictionaryKey(const KoRxClass* definitionClass);

    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
    /// Written out or bound into another drawing, the definition goes into the kind's dictionary there under its
    /// entry name, renamed or mapped onto a definition of that name as the clone's rule for duplicate names says.
    Tarn::ErrorStatus wblockClone(KoRxObject* owner, KoDbObject*& clone, KoDbIdMapping& idMap,
                                  bool isPrimary) const override;

protected:
    friend class KoDbImpUnderlayDefinition;
    explicit KoDbUnderlayDefinition(KoDbImpObject* imp);
    /// The current host of the kind.
    virtual KoDbUnderlayHost* host() const = 0;
};

class KODB_API KoDbDgnDefinition : public KoDbUnderlayDefinition
{
    KORX_DECLARE_MEMBERS(KoDbDgnDefinition);

public:
    /// Registers the class as rxInit() does, with the callback that names its application.
    static void rxInit(KoRxAppNameCallback callback);
    KoDbDgnDefinition();
    ~KoDbDgnDefinition() override;

    /// True unless raster references are hidden ("HIDE_RASTER" in the extended data).
    bool showRasterRef() const;
    void setShowRasterRef(bool show);
    /// True unless the sub-units are read ("USE_SUB"); a change redraws the definition's references.
    bool useMasterUnits() const;
    void setUseMasterUnits(bool use);
    /// The levels of referenced design files to follow; -1 when none is kept.
    std::int32_t xrefDepth() const;
    /// -1 removes the depth.
    void setXrefDepth(std::int32_t depth);

protected:
    KoDbUnderlayHost* host() const override;
};

class KODB_API KoDbZpfDefinition : public KoDbUnderlayDefinition
{
    KORX_DECLARE_MEMBERS(KoDbZpfDefinition);

public:
    /// Registers the class as rxInit() does, with the callback that names its application.
    static void rxInit(KoRxAppNameCallback callback);
    KoDbZpfDefinition();
    ~KoDbZpfDefinition() override;
    /// 1 once the source file name had the "ZPFx" extension.
    std::int32_t isZPFx() const;

protected:
    KoDbUnderlayHost* host() const override;
};

class KODB_API KoDbPdfDefinition : public KoDbUnderlayDefinition
{
    KORX_DECLARE_MEMBERS(KoDbPdfDefinition);

public:
    /// Registers the class as rxInit() does, with the callback that names its application.
    static void rxInit(KoRxAppNameCallback callback);
    KoDbPdfDefinition();
    ~KoDbPdfDefinition() override;

protected:
    KoDbUnderlayHost* host() const override;
};

// The current hosts of the kinds, one slot each (the ZPF kind's with the process settings); the slots do not own
// their hosts. Each setter answers the host it replaces.
KODB_API KoDbUnderlayHost* kodbSetCurrentDgnHost(KoDbUnderlayHost* host);
KODB_API KoDbUnderlayHost* kodbGetCurrentDgnHost();
KODB_API KoDbUnderlayHost* kodbSetCurrentDgnDocHost(KoDbUnderlayHost* host);
KODB_API KoDbUnderlayHost* kodbGetCurrentDgnDocHost();
KODB_API KoDbUnderlayHost* kodbSetCurrentPdfHost(KoDbUnderlayHost* host);
KODB_API KoDbUnderlayHost* kodbGetCurrentPdfHost();
