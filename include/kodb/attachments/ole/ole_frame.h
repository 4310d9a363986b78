#pragma once

#include <kodb/database/entities/entity.h>
#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/point3d.h>

#include <cstdint>
#include <memory>
#include <vector>

class COleClientItem;
class KoDbDatabase;
class KoDbGlobals;
class KoDbOleClientItem;
class KoGePlane;

/// A rectangle in the item's pixel measure.
struct RECT
{
    std::int32_t left;
    std::int32_t top;
    std::int32_t right;
    std::int32_t bottom;
};

/// A frame's position rectangle: its four corners, in this order.
struct CRectangle3d
{
    KoGePoint3d upLeft;
    KoGePoint3d upRight;
    KoGePoint3d lowLeft;
    KoGePoint3d lowRight;

    bool isAllZero() const
    {
        for (const KoGePoint3d* corner : {&upLeft, &upRight, &lowLeft, &lowRight})
            if (corner->x != 0.0 || corner->y != 0.0 || corner->z != 0.0)
                return false;
        return true;
    }
};

/// The serialized bytes of an embedded item, kept exactly as they came, with the item's OLE version and the frame
/// that owns them. The frame that makes a record lists it with its document's globals; frames, their copies,
/// undo records and that list share the record, which goes with its last reference.
class CBlob
{
public:
    CBlob(std::vector<std::uint8_t> bytes, std::int32_t version, const KoDbObjectId& owner);
    virtual ~CBlob();

    const std::vector<std::uint8_t>& bytes() const { return mBytes; }
    std::uint32_t byteCount() const { return static_cast<std::uint32_t>(mBytes.size()); }
    std::int32_t version() const { return mVersion; }
    KoDbObjectId owner() const { return mOwner; }
    void setOwner(const KoDbObjectId& owner) { mOwner = owner; }

    std::uint32_t referenceCount() const { return mReferences; }
    void addReference() { ++mReferences; }
    /// Drops one reference; the record is deleted with the last one.
    void release();
    /// The document's list that holds a reference to the record, or null.
    KoDbGlobals* list() const { return mList; }
    void setList(KoDbGlobals* list) { mList = list; }

private:
    std::vector<std::uint8_t> mBytes;
    std::uint32_t mReferences = 0;
    KoDbGlobals* mList = nullptr;
    std::int32_t mVersion;
    KoDbObjectId mOwner;
};

/// A live embedded item as the frame sees it: the document of another program with its rectangle in the drawing.
/// Only a host with live embedding makes real ones; KoDbOleStandInItem is the library's own, which keeps the bytes
/// unchanged and the geometry that a frame gives it.
class KODB_API KoDbOleClientItem
{
public:
    virtual ~KoDbOleClientItem();

    virtual void getRectangle(CRectangle3d& rectangle) const = 0;
    virtual void setRectangle(const CRectangle3d& rectangle) = 0;
    /// The rectangle in pixels; an item without a pixel measure keeps the last one it was given.
    virtual void getRectangle(RECT& rectangle) const { rectangle = mPixels; }
    virtual void setRectangle(const RECT& rectangle) { mPixels = rectangle; }
    /// Told after each change of the rectangle; 1 after a change in drawing units, 0 after one in pixels.
    virtual void rectangleChanged(int inDrawingUnits = 1) { (void)inDrawingUnits; }
    /// 1 linked, 2 embedded, 3 static; 0 unknown.
    virtual std::int32_t itemType() const = 0;
    /// Copies the user type into the buffer, at most length - 1 characters and the terminator.
    virtual void getUserType(char16_t* buffer, int length) const = 0;
    virtual void getLinkName(char16_t* buffer, int length) const;
    virtual void getLinkPath(char16_t* buffer, int length) const;
    /// A state of the item that the exchange format keeps beside it (the answer to argument 1); its meaning lies
    /// with the host. 0 by default.
    virtual std::int16_t exchangeQuery(std::int32_t argument) const
    {
        (void)argument;
        return 0;
    }
    /// The item's bytes, as the drawing file keeps them.
    virtual std::vector<std::uint8_t> serialize() const = 0;
    virtual KoDbObjectId recordedObjectId() const { return mObjectId; }
    virtual void setRecordedObjectId(const KoDbObjectId& id) { mObjectId = id; }
    /// A new item of the same document; the caller owns it.
    virtual KoDbOleClientItem* clone() const = 0;
    /// Told before its frame is erased (true) or unerased (false). Nothing by default.
    virtual void frameErased(bool erasing) { (void)erasing; }
    /// Whether the item's document is up to date with its source; a frame whose item could not be bound to its
    /// document files it as unavailable only when it is not. True by default.
    virtual bool isUpToDate() const { return true; }
    /// Told once an item made from a file's bytes is complete. Nothing by default.
    virtual void loadingFinished() {}

private:
    KoDbObjectId mObjectId;
    RECT mPixels{0, 0, 0, 0};
};

/// The library's own item: the bytes of a document it cannot show, a user type, an item type and a rectangle.
class KODB_API KoDbOleStandInItem : public KoDbOleClientItem
{
public:
    KoDbOleStandInItem(std::vector<std::uint8_t> bytes, std::u16string userType, std::int32_t itemType = 2);

    void getRectangle(CRectangle3d& rectangle) const override;
    void setRectangle(const CRectangle3d& rectangle) override;
    std::int32_t itemType() const override;
    void getUserType(char16_t* buffer, int length) const override;
    std::vector<std::uint8_t> serialize() const override;
    KoDbOleClientItem* clone() const override;

private:
    std::vector<std::uint8_t> mBytes;
    std::u16string mUserType;
    std::int32_t mItemType;
    CRectangle3d mRectangle{};
};

/// A host that turns item bytes into live items and back. Without one, the frames keep the bytes they read and
/// write them back unchanged, and draw nothing of their content.
class KODB_API KoDbOleItemHost
{
public:
    virtual ~KoDbOleItemHost();
    /// An item made from bytes, or null when they cannot be read; the frame owns it.
    virtual KoDbOleClientItem* readItem(const KoDbObjectId& id, const std::vector<std::uint8_t>& bytes,
                                        std::int32_t version) = 0;
};

/// The process's item host; null clears it. The caller keeps it alive while it is set.
KODB_API void kodbSetOleItemHost(KoDbOleItemHost* host);
KODB_API KoDbOleItemHost* kodbOleItemHost();

/// The abstract base of frames.
class KODB_API KoDbFrame : public KoDbEntity
{
    KORX_DECLARE_MEMBERS(KoDbFrame);

public:
    ~KoDbFrame() override;

protected:
    explicit KoDbFrame(KoDbImpEntity* imp);
};

/// An entity that embeds a document of another program. The first kind keeps only the document's bytes and draws
/// nothing.
class KODB_API KoDbOleFrame : public KoDbFrame
{
    KORX_DECLARE_MEMBERS(KoDbOleFrame);

public:
    KoDbOleFrame();
    ~KoDbOleFrame() override;

    /// The bound data record, or null.
    CBlob* getOleObject() const;
    /// Binds a data record, taking a reference to it. A different record bound before leaves the document's list
    /// and loses this frame's reference.
    Tarn::ErrorStatus setOleObject(CBlob* record);

    static void setConvertOle1(std::int32_t value);
    static std::int32_t getConvertOle1();
    static void setAskConvertOle1(std::int32_t value);
    static std::int32_t getAskConvertOle1();

    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

protected:
    explicit KoDbOleFrame(KoDbImpEntity* imp);
    bool subWorldDraw(KoGiWorldDraw* draw) override;
    void subViewportDraw(KoGiViewportDraw* draw) override;
    Tarn::ErrorStatus subClose() override;
};

/// The second kind keeps a live item whose rectangle places the document in the drawing, with a rotation, an
/// output quality and the font of its selected text.
class KODB_API KoDbOle2Frame : public KoDbOleFrame
{
    KORX_DECLARE_MEMBERS(KoDbOle2Frame);

public:
    KoDbOle2Frame();
    ~KoDbOle2Frame() override;

    /// The bound item, or null.
    KoDbOleClientItem* getOleClientItem() const;
    /// The host's own item that a bound item of the utility module wraps; null for other items or none.
    COleClientItem* getOleClientItemOfHost() const;
    /// Binds a copy of the item to a frame that lies in a block of a database, on a layer, and has no item yet;
    /// else eInvalidInput.
    Tarn::ErrorStatus setOleClientItem(const KoDbOleClientItem* item);

    /// 1 once the frame has marked itself as an embedding frame of its database; 0 before, and for a frame in none.
    std::int32_t oleFlag() const;
    void setOleFlag();
    /// Copies the entity and the aspect lock of another frame of this kind; eInvalidInput for another class.
    Tarn::ErrorStatus copyFrom(const KoRxObject* other) override;

    std::uint8_t outputQuality() const;
    void setOutputQuality(std::uint8_t quality);
    int autoOutputQuality() const;
    /// 0 to 2 store that quality; 3 chooses it from the item's user type.
    void setAutoOutputQuality(std::uint8_t quality);
    int lockAspect() const;
    Tarn::ErrorStatus setLockAspect(int lock);

    void position(CRectangle3d& rectangle) const;
    void position(RECT& rectangle) const;
    Tarn::ErrorStatus setPosition(const CRectangle3d& rectangle);
    Tarn::ErrorStatus setPosition(const RECT& rectangle);
    Tarn::ErrorStatus getLocation(KoGePoint3d& point) const;
    Tarn::ErrorStatus setLocation(const KoGePoint3d& point);
    double wcsWidth() const;
    double wcsHeight() const;
    Tarn::ErrorStatus setWcsWidth(double width);
    Tarn::ErrorStatus setWcsHeight(double height);
    double scaleWidth() const;
    double scaleHeight() const;
    Tarn::ErrorStatus setScaleWidth(double scale);
    Tarn::ErrorStatus setScaleHeight(double scale);
    double rotation() const;
    Tarn::ErrorStatus setRotation(double rotation);
    std::int32_t getType() const;
    void getUserType(char16_t* buffer, int length) const;
    void getLinkName(char16_t* buffer, int length) const;
    void getLinkPath(char16_t* buffer, int length) const;

    Tarn::ErrorStatus transformBy(const KoGeMatrix3d& transform) override;
    /// Where the other entity meets the frame's closed outline.
    Tarn::ErrorStatus intersectWith(const KoDbEntity* other, KoDb::Intersect type, KoGePoint3dArray& points,
                                    std::int64_t thisMarker = 0, std::int64_t otherMarker = 0) const override;
    Tarn::ErrorStatus intersectWith(const KoDbEntity* other, KoDb::Intersect type, const KoGePlane& projectionPlane,
                                    KoGePoint3dArray& points, std::int64_t thisMarker = 0,
                                    std::int64_t otherMarker = 0) const override;
    /// The frame's outline as one open polyline of its four corners.
    void saveAs(KoGiWorldDraw* draw, KoDb::SaveType saveType) override;
    void list() const override;
    Tarn::ErrorStatus getGeomExtents(KoDbExtents& extents) const override;
    Tarn::ErrorStatus explode(KoArray<KoDbEntity*>& pieces) const override;
    /// The four corners, none while the drawing's OLEFRAME is 0.
    Tarn::ErrorStatus getGripPoints(KoGePoint3dArray& points, KoArray<std::int32_t>& snapModes,
                                    KoArray<std::int32_t>& geometryIds) const override;
    using KoDbEntity::moveGripPointsAt;
    /// Scales the frame about the opposite corner so that the moved corner follows the offset.
    Tarn::ErrorStatus moveGripPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset) override;
    /// Edges 0 to 3 and vertices 0 to 3 have the markers 1 to 4.
    Tarn::ErrorStatus getGsMarkersAtSubentPath(const KoDbFullSubentPath& path,
                                               KoArray<std::int64_t>& markers) const override;
    KoDbEntity* subentPtr(const KoDbFullSubentPath& path) const override;
    using KoDbEntity::getSubentPathsAtGsMarker;
    /// Marker m (1 to 4) names edge m - 1, and the vertices m - 1 and m mod 4.
    Tarn::ErrorStatus getSubentPathsAtGsMarker(KoDb::SubentType type, std::int64_t gsMarker,
                                               const KoGePoint3d& pickPoint, const KoGeMatrix3d& viewTransform,
                                               std::int32_t& pathCount, KoDbFullSubentPath*& paths,
                                               std::int32_t insertCount = 0,
                                               const KoDbObjectId* inserts = nullptr) const override;
    /// The snaps of the edge that the marker names (modes 1, 2, 3, 8 and 10) or the location (mode 7).
    Tarn::ErrorStatus getOsnapPoints(std::int32_t osnapMode, std::int64_t gsSelectionMark, const KoGePoint3d& pickPoint,
                                     const KoGePoint3d& lastPoint, const KoGeMatrix3d& viewTransform,
                                     KoGePoint3dArray& snapPoints, KoArray<std::int32_t>& geometryIds) const override;
    Tarn::ErrorStatus getClassID(kodb::platform::Guid* classId) const override;
    /// A save to a release before 2000 keeps an output quality other than 1 in the extended data.
    KoDbObject* decomposeForSave(KoDb::KoDbZsfVersion version, KoDbObjectId& replaceId, bool& exchangeXData) override;

    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

protected:
    bool subWorldDraw(KoGiWorldDraw* draw) override;
    void subViewportDraw(KoGiViewportDraw* draw) override;
    Tarn::ErrorStatus subClose() override;
    /// Tells the item first, then erases as every entity does.
    Tarn::ErrorStatus subErase(bool erasing) override;
};

/// The original size of the item in drawing units; eNullEntityPointer for a frame without its state.
KODB_API Tarn::ErrorStatus kodbOleGetOriginalWidthHeight(const KoDbOle2Frame* frame, double& width, double& height);
/// Both must be positive, else eInvalidInput.
KODB_API Tarn::ErrorStatus kodbOleSetOriginalWidthHeight(KoDbOle2Frame* frame, double width, double height);
/// Whether the point, seen along the view direction, lies on the frame's content: eOk inside, eOutOfRange outside,
/// eNotApplicable when the content was not drawn last or the drawing's OLEFRAME is 0.
KODB_API Tarn::ErrorStatus kodbOleHitTest(const KoDbOle2Frame* frame, const KoGePoint3d& point,
                                          const KoGeVector3d& viewDirection);
/// The rotation of the frame about its normal through its location.
KODB_API Tarn::ErrorStatus kodbOleGetRotationMatrix(const KoDbOle2Frame* frame, KoGeMatrix3d& matrix);

/// The font of the item's selected text and its size in drawing units, now and as first placed; each gives
/// eNullEntityPointer for a frame without its state. The name getters hand out the frame's own text.
KODB_API Tarn::ErrorStatus kodbOleGetSelectedFontName(const KoDbOle2Frame* frame, const char16_t*& name);
KODB_API Tarn::ErrorStatus kodbOleSetSelectedFontName(KoDbOle2Frame* frame, const char16_t* name);
KODB_API Tarn::ErrorStatus kodbOleGetSelectedFontPointSize(const KoDbOle2Frame* frame, std::int32_t& size);
KODB_API Tarn::ErrorStatus kodbOleSetSelectedFontPointSize(KoDbOle2Frame* frame, std::int32_t size);
KODB_API Tarn::ErrorStatus kodbOleGetSelectedTextSizeInTarnUnits(const KoDbOle2Frame* frame, double& size);
KODB_API Tarn::ErrorStatus kodbOleSetSelectedTextSizeInTarnUnits(KoDbOle2Frame* frame, double size);
KODB_API Tarn::ErrorStatus kodbOleGetOriginalSelectedFontName(const KoDbOle2Frame* frame, const char16_t*& name);
KODB_API Tarn::ErrorStatus kodbOleSetOriginalSelectedFontName(KoDbOle2Frame* frame, const char16_t* name);
KODB_API Tarn::ErrorStatus kodbOleGetOriginalSelectedFontPointSize(const KoDbOle2Frame* frame, std::int32_t& size);
KODB_API Tarn::ErrorStatus kodbOleSetOriginalSelectedFontPointSize(KoDbOle2Frame* frame, std::int32_t size);
KODB_API Tarn::ErrorStatus kodbOleGetOriginalSelectedTextSizeInTarnUnits(const KoDbOle2Frame* frame, double& size);
KODB_API Tarn::ErrorStatus kodbOleSetOriginalSelectedTextSizeInTarnUnits(KoDbOle2Frame* frame, double size);

/// A new frame of the second kind on the layer, appended to the owner block, that binds a copy of the item; on
/// failure the frame is erased again and `frame` is null. eInvalidInput for a null item, database, owner or layer.
KODB_API Tarn::ErrorStatus kodbiCreateOle2Object(const KoDbOleClientItem* item, KoDbDatabase* database,
                                                 KoDbObjectId owner, KoDbObjectId layerId, KoDbOle2Frame*& frame);
