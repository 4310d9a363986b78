#pragma once

#include <kodb/attachments/underlays/dgn_file.h>
#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/colors/entity_color.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/geometry/linear/vector3d.h>

#include <cstdint>
#include <memory>

class KoDbDatabase;
class KoDbEntity;
class KoGiDrawableTraits;

/// The underlay item of one model of a design file. On first need it converts the model into a drawing of its own
/// through the reader module; units and extents come from the reader until then, and from that drawing after.
/// It draws the drawing's model space under a reference's draw context, with its colours adjusted for contrast,
/// fade, monochrome and background, and its layers shown on two hidden placeholder layers of the drawing that
/// shows it.
class KODB_API KoDbDgnItem : public KoDbUnderlayItem
{
public:
    /// Scan flags of the reader: the item can be shown; only a part of its content is used.
    static constexpr std::int32_t kUsable = 2;
    static constexpr std::int32_t kPartialContent = 1;

    /// Takes over an open item handle of the reader (0 for none). The name is read from the reader; "Model" when
    /// it cannot be.
    KoDbDgnItem(std::uint64_t handle, std::int32_t scanFlags, bool useMasterUnits, std::int32_t xrefDepth,
                bool showRasterRef, bool forDocuments, const KoString& fileName, const KoString& password,
                std::int32_t readerIndex, const KoDbDgnIO* io);
    /// Closes the item handle and deletes the converted drawing.
    ~KoDbDgnItem() override;

    KoString getName() const override;
    Tarn::ErrorStatus getThumbnail(const void*& bitmap) const override;
    Tarn::ErrorStatus getExtents(KoGePoint2d& min, KoGePoint2d& max) const override;
    KoDb::UnitsValue getUnits() const override;
    bool usingPartialContent() const override;
    /// The drawing's model space, twice on the first draw (to measure its average colour first); nothing while
    /// dragging. The viewport draw is not used.
    Tarn::ErrorStatus draw(KoGiWorldDraw* worldDraw, KoGiViewportDraw* viewportDraw,
                           const KoDbUnderlayDrawContext& context) const override;
    /// The move that brings the content's extents to the origin.
    KoGeMatrix3d modelTransform() const override;
    Tarn::ErrorStatus getOsnapPoints(const KoGeMatrix3d& model, std::int32_t osnapMode, std::int64_t gsMarker,
                                     const KoGePoint3d& pickPoint, const KoGePoint3d& lastPoint,
                                     const KoGeMatrix3d& viewTransform, KoGePoint3dArray& points,
                                     KoArray<std::int32_t>& geometryIds) const override;
    Tarn::ErrorStatus intersectWith(const KoGeMatrix3d& model, const KoDbEntity* other, KoDb::Intersect type,
                                    const KoGePlane* projectionPlane, KoGePoint3dArray& points, std::int64_t thisMarker,
                                    std::int64_t otherMarker) const override;
    std::uint32_t underlayLayerCount() const override;
    Tarn::ErrorStatus getUnderlayLayer(int index, KoUnderlayLayer& layer) const override;
    bool useMasterUnits() const override;
    /// A change drops the converted drawing and the extents; the next need converts again from the file.
    void setUseMasterUnits(bool use) override;
    bool showRasterRef() const override;
    /// Takes effect at the next conversion.
    void setShowRasterRef(bool show) override;

    /// Converts the model into the item's drawing once: eInvalidInput without a file name to open again, the
    /// file's open errors, eFilerError when the reader gives no item, eOutOfMemory, eLockConflict or the lock's
    /// refusal for an item of a document, or the reader's failure.
    Tarn::ErrorStatus convert() const;
    /// The converted drawing, or null.
    KoDbDatabase* convertedDatabase() const { return mDatabase.get(); }

    /// The traits of an entity of the converted drawing while the item draws it: what is by layer comes from its
    /// layer, by block becomes white, weight 0 and no material; colours are adjusted (or, on the measuring pass,
    /// added up); the layer becomes a placeholder layer of `drawing`.
    void resolveEntityTraits(KoDbEntity* entity, KoGiDrawableTraits* traits, KoDbDatabase* drawing) const;
    void resolveSubEntityColor(KoCmEntityColor& color) const;
    void resolveSubEntityLineWeight(KoDb::LineWeight& lineWeight) const;
    void resolveSubEntityMaterial(KoDbObjectId& material) const;
    /// The placeholder layer of `database` that shows a layer of the converted drawing: the frozen one for a
    /// layer that the reference's layer list (or, without one, the layer itself) keeps off.
    KoDbObjectId resolveLayer(KoDbDatabase* database, const KoDbObjectId& layerId) const;

private:
    std::uint64_t handleOrReopen() const;
    void adjust(KoCmEntityColor& color) const;
    Tarn::ErrorStatus computeExtents() const;

    const KoDbDgnIO* mIo;
    mutable std::uint64_t mHandle;
    mutable std::unique_ptr<KoDbDatabase> mDatabase;
    mutable KoCmEntityColor mResolvedColor;
    mutable bool mAveragingPending = true;
    mutable KoGeVector3d mAverage;
    mutable std::uint32_t mColorCount = 0;
    mutable KoGeVector3d mBackground;
    mutable KoGePoint2d mMin;
    mutable KoGePoint2d mMax;
    mutable KoGeVector3d mOffset;
    mutable bool mExtentsValid = false;
    mutable const KoDbUnderlayDrawContext* mContext = nullptr;
    std::int32_t mScanFlags;
    bool mUseMasterUnits;
    std::int32_t mXrefDepth;
    bool mShowRasterRef;
    bool mForDocuments;
    mutable KoDbObjectId mFrozenLayer;
    mutable KoDbObjectId mNormalLayer;
    mutable KoDbDatabase* mPlaceholderDatabase = nullptr;
    mutable KoDbObjectId mCurrentLayer;
    KoString mName;
    KoString mFileName;
    KoString mPassword;
    std::int32_t mReaderIndex;
};

/// Holds the host's lock of a database's document while a design model is converted into it.
class KODB_API DgnDbDocLock
{
public:
    DgnDbDocLock() = default;
    DgnDbDocLock(const DgnDbDocLock&) = delete;
    DgnDbDocLock& operator=(const DgnDbDocLock&) = delete;
    ~DgnDbDocLock();
    /// eLockConflict without the host's documents or a document of the database, else the host's answer.
    Tarn::ErrorStatus setLock(KoDbDatabase* database);

private:
    void* mDocument = nullptr;
};

/// The two hidden layers that show the layers of design content, made in the database when missing and kept out of
/// its saves; with `notify`, a host with internal services is told as after objects came into its drawing.
KODB_API void ensureDgnPlaceholderLayers(KoDbDatabase* database, bool notify);
/// One of them by name ("DgnUnderlayNormalLayer", "DgnUnderlayFrozenLayer"), made hidden (and frozen) when missing.
KODB_API Tarn::ErrorStatus findOrCreateDgnPlaceholderLayer(KoDbDatabase* database, const char16_t* name, bool frozen,
                                                           KoDbObjectId& id);
