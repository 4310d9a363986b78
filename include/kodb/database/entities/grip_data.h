#pragma once

#include <kodb/database/entities/entity_types.h>
#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/platform/export.h>
#include <kodb/runtime/classes/rx_object.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class KoDbCustomOsnapMode;
class KoDbEntity;
class KoDbGripData;
class KoGeCurve3d;
class KoGiViewportDraw;

/// What a grip dimension callback is asked to make: the dimensions shown while a grip is hovered (mode 1) or
/// dragged (mode 0), appended to the caller's list of dimension data.
using KoDbGripDimensionFunc = void (*)(KoDbGripData* grip, const KoDbObjectId& entityId, double viewUnitSize,
                                       KoArray<void*>& dimensionData);

/// Draws a grip in a viewport in place of the host's grip square (an arrow, for example): the grip, the draw, the
/// entity whose grip it is (null for one the host made), how it is drawn (0 plain; the host's other kinds, such as
/// hovered, are its own), the grip point as the host shows it, and the grip size in pixels.
using KoDbGripViewportDrawFunc = void (*)(KoDbGripData* grip, KoGiViewportDraw* draw, const KoDbObjectId& entityId,
                                          std::int32_t drawType, const KoGePoint3d& imagePoint, std::int32_t gripSize);

/// The text the host shows while the cursor rests on a grip; null for none. The text stays valid until the library
/// shuts down.
using KoDbGripToolTipFunc = const char16_t* (*)(KoDbGripData* grip);

/// What the host calls when a grip becomes hot: the grip, the entity whose grip it is and the host's status bits.
/// eOk lets the drag go on; eAmbiguousInput says that the entity did the grip's work itself and no drag follows.
using KoDbGripOperationFunc = Tarn::ErrorStatus (*)(KoDbGripData* grip, const KoDbObjectId& entityId,
                                                    std::int32_t status);

/// One entry of the menu that a grip offers: the command it runs, its text, and whether it carries a check mark.
struct KoDbGripMenuItem
{
    std::int32_t commandId = 0;
    std::u16string text;
    bool checked = false;
};

/// Runs the command of a grip menu that the user chose.
using KoDbGripMenuCommandFunc = void (*)(std::int32_t commandId);

/// What the host calls when the user asks a grip for its menu: the grip fills the items and hands back the
/// command callback, which the host calls with the chosen item's command. eNotImplementedYet when no menu can be
/// made.
using KoDbGripRightClickFunc = Tarn::ErrorStatus (*)(KoDbGripData* grip, const KoDbObjectId& entityId,
                                                     std::vector<KoDbGripMenuItem>& menu,
                                                     KoDbGripMenuCommandFunc& command);

/// What the host knows of the point being input while a grip is dragged: its flags (0x80000 asks a grip that
/// aligns for the direction it found last), the points of the input, the object snaps in force and those that
/// override them, the entities under the cursor with the paths that lead to them through nested blocks and their
/// graphics markers, the curves of the snap points kept, and the point that the host computed.
struct KoDbGripInputPoint
{
    std::int32_t flags = 0;
    KoGePoint3d lastPoint;
    KoGePoint3d rawPoint;
    KoGePoint3d grippedPoint;
    KoGePoint3d snappedPoint;
    KoGePoint3d cartesianPoint;
    KoDb::OsnapMask osnapMask = 0;
    KoArray<KoDbCustomOsnapMode*> customOsnapModes;
    KoDb::OsnapMask osnapOverrides = 0;
    KoArray<KoDbCustomOsnapMode*> customOsnapOverrides;
    KoArray<KoDbObjectId> pickedEntities;
    KoArray<KoArray<KoDbObjectId>> nestedPickedEntities;
    KoArray<std::int64_t> markers;
    KoArray<KoGeCurve3d*> keyPointCurves;
    KoGePoint3d computedPoint;
};

/// What the host calls for each input point while a grip is dragged: the grip, an answer of whether the tool tip
/// changed, whether the host has a point for this input, and the input. 0 lets the host go on as usual; any other
/// answer says that the grip found nothing to go by.
using KoDbGripInputPointFunc = std::int32_t (*)(KoDbGripData* grip, bool& toolTipChanged, bool pointComputed,
                                                const KoDbGripInputPoint& input);

/// One grip that an entity hands out: its point, the application data that lets the entity know the grip again
/// when it is moved, and the host's flags. The entity owns the application data; the grip framework owns the
/// grip data and tells the entity through gripStatus when both may go.
class KODB_API KoDbGripData
{
public:
    KoDbGripData() = default;
    KoDbGripData(const KoGePoint3d& point, void* appData) : mPoint(point), mAppData(appData) {}

    const KoGePoint3d& gripPoint() const { return mPoint; }
    void setGripPoint(const KoGePoint3d& point) { mPoint = point; }
    /// A second point of the grip, owned by the grip data; null when there is none.
    const KoGePoint3d* alternateBasePoint() const { return mAlternate.get(); }
    void setAlternateBasePoint(const KoGePoint3d* point)
    {
        mAlternate = point ? std::make_unique<KoGePoint3d>(*point) : nullptr;
    }
    void* appData() const { return mAppData; }
    void setAppData(void* appData) { mAppData = appData; }

    KoDbGripDimensionFunc hoverDimensionFunc() const { return mHoverDimension; }
    void setHoverDimensionFunc(KoDbGripDimensionFunc func) { mHoverDimension = func; }
    KoDbGripDimensionFunc hotGripDimensionFunc() const { return mHotGripDimension; }
    void setHotGripDimensionFunc(KoDbGripDimensionFunc func) { mHotGripDimension = func; }

    /// How the grip draws itself; null for the host's own grip square.
    KoDbGripViewportDrawFunc viewportDraw() const { return mViewportDraw; }
    void setViewportDraw(KoDbGripViewportDrawFunc func) { mViewportDraw = func; }
    KoDbGripOperationFunc hotGripFunc() const { return mHotGrip; }
    void setHotGripFunc(KoDbGripOperationFunc func) { mHotGrip = func; }
    KoDbGripToolTipFunc toolTipFunc() const { return mToolTip; }
    void setToolTipFunc(KoDbGripToolTipFunc func) { mToolTip = func; }
    KoDbGripRightClickFunc rightClickFunc() const { return mRightClick; }
    void setRightClickFunc(KoDbGripRightClickFunc func) { mRightClick = func; }
    KoDbGripInputPointFunc inputPointFunc() const { return mInputPoint; }
    void setInputPointFunc(KoDbGripInputPointFunc func) { mInputPoint = func; }

    std::uint32_t flags() const { return mFlags; }
    void setFlags(std::uint32_t flags) { mFlags = flags; }
    /// Sets flag value 0x100, with which scale-dependent grips are marked; the argument is not used.
    void setFlagBit8(bool unused = true);
    /// Sets flag value 0x2, with which grips that offer a menu are marked; the argument is not used.
    void setFlagBit2(bool unused = true);

private:
    KoGePoint3d mPoint;
    std::unique_ptr<KoGePoint3d> mAlternate;
    void* mAppData = nullptr;
    KoDbGripDimensionFunc mHoverDimension = nullptr;
    KoDbGripDimensionFunc mHotGripDimension = nullptr;
    KoDbGripViewportDrawFunc mViewportDraw = nullptr;
    KoDbGripOperationFunc mHotGrip = nullptr;
    KoDbGripToolTipFunc mToolTip = nullptr;
    KoDbGripRightClickFunc mRightClick = nullptr;
    KoDbGripInputPointFunc mInputPoint = nullptr;
    std::uint32_t mFlags = 0;
};

using KoDbGripDataPtrArray = KoArray<KoDbGripData*>;

inline void KoDbGripData::setFlagBit8(bool)
{
    mFlags |= 0x100u;
}

inline void KoDbGripData::setFlagBit2(bool)
{
    mFlags |= 0x2u;
}

/// The base of the application data that curve entities attach to their grips: the grip's index, a second
/// integer, and the dimension data made for the grip, which it owns.
class KODB_API KoGripAppData
{
public:
    explicit KoGripAppData(std::int32_t index, std::int32_t second = 0) : mIndex(index), mSecond(second) {}
    virtual ~KoGripAppData();
    KoGripAppData(const KoGripAppData&) = delete;
    KoGripAppData& operator=(const KoGripAppData&) = delete;

    std::int32_t index() const { return mIndex; }
    std::int32_t second() const { return mSecond; }
    /// The dimension data of the grip; null until some are made.
    KoArray<void*>* dimensionData() const { return mDimensionData.get(); }
    KoArray<void*>& makeDimensionData();

private:
    std::int32_t mIndex;
    std::int32_t mSecond;
    std::unique_ptr<KoArray<void*>> mDimensionData;
};

/// The protocol through which a host selects grips of an entity; the library attaches one to entities and to
/// block references.
class KODB_API KoDbSelectGrip : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoDbSelectGrip);

public:
    KoDbSelectGrip();
    ~KoDbSelectGrip() override;

    /// Whether a grip of the entity, which carries the application data, may be selected in the viewport being
    /// drawn. The protocol of plain entities answers true.
    virtual bool SelectGrip(KoDbEntity* entity, KoGiViewportDraw* draw, void* appData) const;
};
