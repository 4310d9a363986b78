// The viewport: construction, its values and its identity.

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/entities/annotation_scale_reactor.h>
#include <kodb/database/entities/extents.h>
#include <kodb/database/entities/subent_path.h>
#include <kodb/database/header/header.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/entity_name.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/viewports/viewport.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/geometry/linear/angle.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/layouts/layout.h>
#include <kodb/objects/scales/annotation_scale.h>
#include <kodb/objects/visual_styles/render_modes.h>
#include <kodb/objects/visual_styles/visual_style.h>
#include <kodb/platform/interop/guid.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/views/vx_table.h>

#include "database/core/database_imp.h"
#include "entities/viewports/viewport_imp.h"
#include "objects/layouts/layout_manager_imp.h"
#include "objects/scales/scale_imp.h"
#include "symbols/views/side_records.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <numbers>
#include <vector>

KORX_CONS_DEFINE_MEMBERS(KoDbViewport, KoDbEntity, .drawingVersion = KoDb::kZsfR12, .ztxName = u"VIEWPORT",
                         .appName = u"Plexibase Classes")

namespace {

// The smallest width, height and view height the setters accept. Their negated comparisons refuse
// zero, negative values and also NaN, for which every comparison is false.
constexpr double kSmallest = 1e-50;

// The ambient light a new viewport starts with, a dark grey at one fifth of full strength: 51 of
// 255 in each channel.
KoCmColor defaultAmbient()
{
    KoCmColor color;
    (void)color.setRGB(51, 51, 51);
    return color;
}

} // namespace

KoDbImpViewport::KoDbImpViewport(KoDbViewport* owner) : KoDbImpEntity(owner), ambientColor(defaultAmbient()) {}

std::int16_t KoDbImpViewport::tcode() const
{
    // isA gives the exact class, so an object of a class derived from the viewport gets 26 and not
    // 24.
    return viewport()->isA() == KoDbViewport::desc() ? 24 : 26;
}

KoDbViewport::KoDbViewport() : KoDbEntity(new KoDbImpViewport(this)) {}

KoDbViewport::~KoDbViewport() = default;

// The static cast holds because the constructor hands the base class a KoDbImpViewport.
KoDbImpViewport* KoDbViewport::viewportImp() const
{
    return static_cast<KoDbImpViewport*>(imp());
}

Tarn::ErrorStatus KoDbViewport::getClassID(kodb::platform::Guid* classId) const
{
    static constexpr kodb::platform::Guid kViewport{
        0x8B6C2A51, 0x3E0D, 0x4C77, {0x9A, 0x12, 0x5D, 0x61, 0x0E, 0x3B, 0x77, 0x4C}};
    if (!classId)
        return Tarn::eNullPtr;
    *classId = kViewport;
    return Tarn::eOk;
}

namespace {

// A view setting: read from the window that shows the viewport, else from the field; written into both, the
// window through the host's view history.
template <typename T>
T viewValue(const KoDbImpViewport& v, T KoViewport::*member, const T& stored)
{
    const KoViewport* window = v.getWindowData();
    return window ? window->*member : stored;
}

template <typename T>
Tarn::ErrorStatus setViewValue(KoDbViewport& viewport, T KoViewport::*member, T& stored, const T& value)
{
    // Write access is taken before anything changes, so that undo can record the old state. The
    // field is written with or without a window, so the value is still there once no window shows
    // the viewport; the view is marked changed only when a window was written.
    viewport.assertWriteEnabled();
    KoDbImpViewport& v = *viewport.viewportImp();
    if (KoViewport* window = v.getWindowData()) {
        v.writeWindowView(*window, member, value);
        v.setStatus(kodb::kVpViewChanged, true);
    }
    stored = value;
    return Tarn::eOk;
}

// A drawing aid: the window's member is written after the host was told its old value.
template <typename T>
Tarn::ErrorStatus setAidValue(KoDbViewport& viewport, T KoViewport::*member, const T& windowValue,
                              std::uint32_t changeBit, bool changesKind)
{
    // Writes the window only and does nothing without one. Callers take write access beforehand
    // and store the field themselves afterwards, so a new caller must do both. A changeBit of 0
    // raises no mark in the status word, and changesKind also notes the change in the window's
    // pending view.
    KoDbImpViewport& v = *viewport.viewportImp();
    if (KoViewport* window = v.getWindowData()) {
        v.writeWindowAid(*window, member, windowValue);
        if (changesKind)
            v.pendingViewOf(*window).changeKind = 1;
        v.setStatus(changeBit, changeBit != 0);
    }
    return Tarn::eOk;
}

} // namespace

// Makes a getter and a setter that follow viewValue and setViewValue. The window's member and the
// field may differ in name, as frontClip and frontClipDistance do, but must have the same type,
// since the templates deduce one T from both.
#define KODB_VIEWPORT_VALUE(type, getter, setter, field, member)                      \
    type KoDbViewport::getter() const                                                 \
    {                                                                                 \
        return viewValue(*viewportImp(), &KoViewport::member, viewportImp()->field);  \
    }                                                                                 \
    Tarn::ErrorStatus KoDbViewport::setter(type value)                                \
    {                                                                                 \
        return setViewValue(*this, &KoViewport::member, viewportImp()->field, value); \
    }

KODB_VIEWPORT_VALUE(double, twistAngle, setTwistAngle, twistAngle, twistAngle)
KODB_VIEWPORT_VALUE(double, lensLength, setLensLength, lensLength, lensLength)
KODB_VIEWPORT_VALUE(double, frontClipDistance, setFrontClipDistance, frontClip, frontClipDistance)
KODB_VIEWPORT_VALUE(double, backClipDistance, setBackClipDistance, backClip, backClipDistance)
#undef KODB_VIEWPORT_VALUE

KoGePoint3d KoDbViewport::centerPoint() const
{
    return viewportImp()->center;
}

// The frame's place and size on the sheet are kept in the fields alone. No window is written here,
// so the sheet is marked as changed and not the view; setWidth and setHeight work the same way.
Tarn::ErrorStatus KoDbViewport::setCenterPoint(const KoGePoint3d& center)
{
    assertWriteEnabled();
    viewportImp()->center = center;
    viewportImp()->setStatus(kodb::kVpSheetChanged, true);
    return Tarn::eOk;
}

double KoDbViewport::width() const
{
    return viewportImp()->width;
}

Tarn::ErrorStatus KoDbViewport::setWidth(double width)
{
    // Tested before write access is taken, so a refused value leaves the viewport untouched.
    if (!(width >= kSmallest))
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    viewportImp()->width = width;
    viewportImp()->setStatus(kodb::kVpSheetChanged, true);
    return Tarn::eOk;
}

double KoDbViewport::height() const
{
    return viewportImp()->height;
}

Tarn::ErrorStatus KoDbViewport::setHeight(double height)
{
    if (!(height >= kSmallest))
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    viewportImp()->height = height;
    viewportImp()->setStatus(kodb::kVpSheetChanged, true);
    return Tarn::eOk;
}

KoGePoint3d KoDbViewport::viewTarget() const
{
    return viewValue(*viewportImp(), &KoViewport::viewTarget, viewportImp()->viewTarget);
}

Tarn::ErrorStatus KoDbViewport::setViewTarget(const KoGePoint3d& target)
{
    return setViewValue(*this, &KoViewport::viewTarget, viewportImp()->viewTarget, target);
}

KoGeVector3d KoDbViewport::viewDirection() const
{
    return viewValue(*viewportImp(), &KoViewport::viewDirection, viewportImp()->viewDirection);
}

Tarn::ErrorStatus KoDbViewport::setViewDirection(const KoGeVector3d& direction)
{
    return setViewValue(*this, &KoViewport::viewDirection, viewportImp()->viewDirection, direction);
}

Tarn::ErrorStatus KoDbViewport::setViewDirection(KoDb::OrthographicView view)
{
    // The plane only serves to turn the named view into a direction, its z axis. The viewport's
    // own coordinate system is not changed, and the direction then goes through the ordinary
    // setter.
    KoDbUcsPlane plane;
    if (const Tarn::ErrorStatus built = plane.setOrthographic(viewportImp()->isPaperSpaceViewport(), view);
        built != Tarn::eOk)
        return built;
    return setViewDirection(plane.zAxis());
}

// The caller's view is written in both cases and holds kNonOrthoView when the answer is no.
bool KoDbViewport::isViewOrthographic(KoDb::OrthographicView& view) const
{
    view = kodb::orthographicViewAlong(viewportImp()->isPaperSpaceViewport(), viewDirection());
    return view != KoDb::kNonOrthoView;
}

double KoDbViewport::viewHeight() const
{
    return viewValue(*viewportImp(), &KoViewport::viewHeight, viewportImp()->viewHeight);
}

Tarn::ErrorStatus KoDbViewport::setViewHeight(double height)
{
    if (!(height >= kSmallest))
        return Tarn::eInvalidInput;
    return setViewValue(*this, &KoViewport::viewHeight, viewportImp()->viewHeight, height);
}

KoGePoint2d KoDbViewport::viewCenter() const
{
    return viewValue(*viewportImp(), &KoViewport::viewCenter, viewportImp()->viewCenter);
}

Tarn::ErrorStatus KoDbViewport::setViewCenter(const KoGePoint2d& center)
{
    return setViewValue(*this, &KoViewport::viewCenter, viewportImp()->viewCenter, center);
}

namespace {

// Which word of the window holds a switch of the status word, and at which bit.
struct WindowSwitch
{
    // Null means that the window has no place for the switch, so the status word alone holds it.
    std::int16_t KoViewport::*word = nullptr;
    std::int16_t bit = 0;
    // The mark raised in the status word when the window is written; 0 raises none.
    std::uint32_t changeBit = 0;
    // True sends the change through writeWindowView, false through setAidValue.
    bool view = false;
    bool changesKind = false;
};

// Several switches share one word of the window, each with its own bit: a viewMode of 5 is 1 plus
// 4, so perspective and back clipping are on and front clipping is off. A status bit that is not
// listed, such as the one for locking, gets an entry with a null word.
WindowSwitch windowSwitchOf(std::uint32_t statusBit)
{
    switch (statusBit) {
    case kodb::kVpPerspective: return {&KoViewport::viewMode, 1, kodb::kVpViewChanged, true};
    case kodb::kVpFrontClip: return {&KoViewport::viewMode, 2, kodb::kVpViewChanged, true};
    case kodb::kVpBackClip: return {&KoViewport::viewMode, 4, kodb::kVpViewChanged, true};
    case kodb::kVpUcsFollow: return {&KoViewport::viewMode, 8, kodb::kVpViewChanged, true};
    case kodb::kVpFrontClipNotAtEye: return {&KoViewport::viewMode, 16, kodb::kVpViewChanged, true};
    case kodb::kVpUcsIconVisible: return {&KoViewport::ucsIconFlags, 1, kodb::kVpAidsChanged};
    case kodb::kVpUcsIconAtOrigin: return {&KoViewport::ucsIconFlags, 2, kodb::kVpAidsChanged};
    case kodb::kVpSnap: return {&KoViewport::snapOn, 1, 0};
    case kodb::kVpGrid: return {&KoViewport::gridOn, 1, kodb::kVpAidsChanged};
    case kodb::kVpIsometricSnap: return {&KoViewport::snapStyle, 1, kodb::kVpAidsChanged, false, true};
    default: return {};
    }
}

bool switchOf(const KoDbImpViewport& v, std::uint32_t statusBit)
{
    // The window answers when it exists and has a place for the switch; in both other cases the
    // status word does.
    const WindowSwitch place = windowSwitchOf(statusBit);
    if (place.word)
        if (const KoViewport* window = v.getWindowData())
            return (window->*place.word & place.bit) != 0;
    return v.hasStatus(statusBit);
}

// Sets a switch: nothing when field and window hold it already; else the window (through the host) and the field.
Tarn::ErrorStatus setSwitch(KoDbViewport& viewport, std::uint32_t statusBit, bool on)
{
    KoDbImpViewport& v = *viewport.viewportImp();
    const WindowSwitch place = windowSwitchOf(statusBit);
    KoViewport* window = place.word ? v.getWindowData() : nullptr;
    // Without a window this is true, so the field alone decides whether there is anything to do.
    // When field and window disagree, the switch is written even though one of them already has
    // the wanted value.
    const bool windowHolds = !window || ((window->*place.word & place.bit) != 0) == on;
    if (v.hasStatus(statusBit) == on && windowHolds)
        return Tarn::eOk;
    viewport.assertWriteEnabled();
    if (window) {
        // Only the one bit changes and its neighbours in the word stay: a viewMode of 5 becomes 7
        // when front clipping goes on and 4 when perspective goes off.
        const std::int16_t word =
            static_cast<std::int16_t>(on ? (window->*place.word | place.bit) : (window->*place.word & ~place.bit));
        if (place.view) {
            v.writeWindowView(*window, place.word, word);
            v.setStatus(place.changeBit, true);
        } else {
            (void)setAidValue(viewport, place.word, word, place.changeBit, place.changesKind);
        }
    }
    // The status word takes the switch as well, so that the value is there when no window shows
    // the viewport.
    v.setStatus(statusBit, on);
    return Tarn::eOk;
}

} // namespace

// Switches of the status word.
#define KODB_VIEWPORT_SWITCH(getter, onSetter, offSetter, bit, inverted) \
    bool KoDbViewport::getter() const                                    \
    {                                                                    \
        return switchOf(*viewportImp(), bit) != (inverted);              \
    }                                                                    \
    Tarn::ErrorStatus KoDbViewport::onSetter()                           \
    {                                                                    \
        return setSwitch(*this, bit, !(inverted));                       \
    }                                                                    \
    Tarn::ErrorStatus KoDbViewport::offSetter()                          \
    {                                                                    \
        return setSwitch(*this, bit, inverted);                          \
    }

// The last argument says whether the bit means the opposite of the getter. kVpFrontClipNotAtEye
// does: while it is set isFrontClipAtEyeOn is false, and setFrontClipAtEyeOn clears it. Both
// setters go through setSwitch, so a call that changes nothing takes no write access.
KODB_VIEWPORT_SWITCH(isPerspectiveOn, setPerspectiveOn, setPerspectiveOff, kodb::kVpPerspective, false)
KODB_VIEWPORT_SWITCH(isFrontClipOn, setFrontClipOn, setFrontClipOff, kodb::kVpFrontClip, false)
KODB_VIEWPORT_SWITCH(isBackClipOn, setBackClipOn, setBackClipOff, kodb::kVpBackClip, false)
KODB_VIEWPORT_SWITCH(isFrontClipAtEyeOn, setFrontClipAtEyeOn, setFrontClipAtEyeOff, kodb::kVpFrontClipNotAtEye, true)
KODB_VIEWPORT_SWITCH(isUcsFollowModeOn, setUcsFollowModeOn, setUcsFollowModeOff, kodb::kVpUcsFollow, false)
KODB_VIEWPORT_SWITCH(isUcsIconVisible, setUcsIconVisible, setUcsIconInvisible, kodb::kVpUcsIconVisible, false)
KODB_VIEWPORT_SWITCH(isUcsIconAtOrigin, setUcsIconAtOrigin, setUcsIconAtCorner, kodb::kVpUcsIconAtOrigin, false)
KODB_VIEWPORT_SWITCH(isSnapIsometric, setSnapIsometric, setSnapStandard, kodb::kVpIsometricSnap, false)
KODB_VIEWPORT_SWITCH(isLocked, setLocked, setUnlocked, kodb::kVpLocked, false)
#undef KODB_VIEWPORT_SWITCH

namespace {

// The grid display bits of the status word are bits 0 to 3 of the window's grid display word.
constexpr int kGridDisplayShift = 18;

// Shifting right by 18 turns a status bit into the window's bit for the same setting: status bit
// 19 is tested as 2 in the window's word.
bool gridFlagOf(const KoDbImpViewport& v, std::uint32_t statusBit)
{
    if (const KoViewport* window = v.getWindowData())
        return (window->gridDisplay & static_cast<std::int16_t>(statusBit >> kGridDisplayShift)) != 0;
    return v.hasStatus(statusBit);
}

Tarn::ErrorStatus setGridFlag(KoDbViewport& viewport, std::uint32_t statusBit, bool on)
{
    // Unlike setSwitch, this does not compare first, so each call takes write access and writes
    // both copies.
    viewport.assertWriteEnabled();
    KoDbImpViewport& v = *viewport.viewportImp();
    if (KoViewport* window = v.getWindowData()) {
        const auto bit = static_cast<std::int16_t>(statusBit >> kGridDisplayShift);
        const auto word = static_cast<std::int16_t>(on ? (window->gridDisplay | bit) : (window->gridDisplay & ~bit));
        (void)setAidValue(viewport, &KoViewport::gridDisplay, word, kodb::kVpViewChanged, false);
    }
    v.setStatus(statusBit, on);
    return Tarn::eOk;
}

} // namespace

std::uint16_t KoDbViewport::gridDisplay() const
{
    if (const KoViewport* window = viewportImp()->getWindowData())
        return static_cast<std::uint16_t>(window->gridDisplay & 0xF);
    return static_cast<std::uint16_t>((viewportImp()->status >> kGridDisplayShift) & 0xF);
}

Tarn::ErrorStatus KoDbViewport::setGridDisplay(std::uint16_t flags)
{
    if (flags > 15)
        return Tarn::eInvalidInput;
    KoDbImpViewport& v = *viewportImp();
    // Field and window are both compared, so a call that changes neither takes no write access and
    // raises no mark.
    const auto stored = static_cast<std::uint16_t>((v.status >> kGridDisplayShift) & 0xF);
    const KoViewport* window = v.getWindowData();
    if (stored == flags && (!window || window->gridDisplay == static_cast<std::int16_t>(flags)))
        return Tarn::eOk;
    assertWriteEnabled();
    (void)setAidValue(*this, &KoViewport::gridDisplay, static_cast<std::int16_t>(flags), kodb::kVpAidsChanged, false);
    // The four bits are cleared before the new ones go in, and the rest of the status word stays.
    // Flags of 5 clear bits 18 to 21 and then set bits 18 and 20.
    v.status = (v.status & ~(0xFu << kGridDisplayShift)) | (static_cast<std::uint32_t>(flags) << kGridDisplayShift);
    return Tarn::eOk;
}

#define KODB_VIEWPORT_FLAG(getter, setter, bit, inverted)     \
    bool KoDbViewport::getter() const                         \
    {                                                         \
        return gridFlagOf(*viewportImp(), bit) != (inverted); \
    }                                                         \
    Tarn::ErrorStatus KoDbViewport::setter(bool on)           \
    {                                                         \
        return setGridFlag(*this, bit, on != (inverted));     \
    }

// For the two inverted bits the setter stores the opposite of its argument:
// setGridBoundToLimits(true) clears kVpGridNotBound.
KODB_VIEWPORT_FLAG(isGridBoundToLimits, setGridBoundToLimits, kodb::kVpGridNotBound, true)
KODB_VIEWPORT_FLAG(isGridAdaptive, setGridAdaptive, kodb::kVpGridAdaptive, false)
KODB_VIEWPORT_FLAG(isGridSubdivisionRestricted, setGridSubdivisionRestricted, kodb::kVpGridSubdivisionFree, true)
KODB_VIEWPORT_FLAG(isGridFollow, setGridFollow, kodb::kVpGridFollow, false)
#undef KODB_VIEWPORT_FLAG

bool KoDbViewport::isTransparent() const
{
    return viewportImp()->hasStatus(kodb::kVpTransparent);
}

// Snap and grid

bool KoDbViewport::isSnapOn() const
{
    return switchOf(*viewportImp(), kodb::kVpSnap);
}

Tarn::ErrorStatus KoDbViewport::setSnapOn()
{
    // Without an increment of its own the viewport takes the window's.
    KoGeVector2d increment = viewportImp()->snapIncrement;
    // The increment is only looked at, not stored: a window's increment lets the snap go on while
    // the field keeps its own. Snap needs a step greater than zero in both directions, and without
    // one the call ends with eInvalidContext.
    if (!(increment.x > 0.0) || !(increment.y > 0.0))
        if (const KoViewport* window = viewportImp()->getWindowData())
            increment = window->snapIncrement;
    if (!(increment.x > 0.0) || !(increment.y > 0.0))
        return Tarn::eInvalidContext;
    return setSwitch(*this, kodb::kVpSnap, true);
}

Tarn::ErrorStatus KoDbViewport::setSnapOff()
{
    return setSwitch(*this, kodb::kVpSnap, false);
}

double KoDbViewport::snapAngle() const
{
    return viewValue(*viewportImp(), &KoViewport::snapAngle, viewportImp()->snapAngle);
}

Tarn::ErrorStatus KoDbViewport::setSnapAngle(double angle)
{
    constexpr double kHalfPi = std::numbers::pi / 2.0;
    // Snap directions repeat after half a turn, so an angle outside plus or minus 90 degrees is
    // folded back by 180 degrees: 120 degrees becomes -60. An angle within the range is kept
    // exactly as given.
    if (angle > kHalfPi || angle < -kHalfPi) {
        angle = kodb::normalizedAngle(angle);
        while (angle > kHalfPi)
            angle -= std::numbers::pi;
    }
    assertWriteEnabled();
    (void)setAidValue(*this, &KoViewport::snapAngle, angle, kodb::kVpAidsChanged, true);
    viewportImp()->snapAngle = angle;
    return Tarn::eOk;
}

KoGePoint2d KoDbViewport::snapBasePoint() const
{
    return viewValue(*viewportImp(), &KoViewport::snapBase, viewportImp()->snapBase);
}

Tarn::ErrorStatus KoDbViewport::setSnapBasePoint(const KoGePoint2d& base)
{
    assertWriteEnabled();
    (void)setAidValue(*this, &KoViewport::snapBase, base, kodb::kVpAidsChanged, false);
    viewportImp()->snapBase = base;
    return Tarn::eOk;
}

KoGeVector2d KoDbViewport::snapIncrement() const
{
    return viewValue(*viewportImp(), &KoViewport::snapIncrement, viewportImp()->snapIncrement);
}

Tarn::ErrorStatus KoDbViewport::setSnapIncrement(const KoGeVector2d& increment)
{
    // Both steps must be greater than zero; setGridIncrement, in contrast, also takes zero.
    if (!(increment.x > 0.0) || !(increment.y > 0.0))
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    (void)setAidValue(*this, &KoViewport::snapIncrement, increment, kodb::kVpAidsChanged, false);
    viewportImp()->snapIncrement = increment;
    return Tarn::eOk;
}

std::int16_t KoDbViewport::snapIsoPair() const
{
    if (const KoViewport* window = viewportImp()->getWindowData())
        return window->isometricPlane;
    // Without a window the plane is read from its bits in the status word, where it is kept packed
    // instead of in a field of its own.
    return static_cast<std::int16_t>((viewportImp()->status & kodb::kVpIsoPairMask) >> kodb::kVpIsoPairShift);
}

Tarn::ErrorStatus KoDbViewport::setSnapIsoPair(std::int16_t plane)
{
    if (plane < 0 || plane > 2)
        return Tarn::eInvalidInput;
    KoDbImpViewport* v = viewportImp();
    const auto stored = static_cast<std::int16_t>((v->status & kodb::kVpIsoPairMask) >> kodb::kVpIsoPairShift);
    const KoViewport* window = v->getWindowData();
    if (stored == plane && (!window || window->isometricPlane == plane))
        return Tarn::eOk;
    assertWriteEnabled();
    (void)setAidValue(*this, &KoViewport::isometricPlane, plane, kodb::kVpAidsChanged, true);
    // The old plane is cleared before the new one goes in; otherwise plane 2 over plane 1 would
    // give 3, which is outside the range of 0 to 2.
    v->status = (v->status & ~kodb::kVpIsoPairMask) | (static_cast<std::uint32_t>(plane) << kodb::kVpIsoPairShift);
    return Tarn::eOk;
}

bool KoDbViewport::isGridOn() const
{
    return switchOf(*viewportImp(), kodb::kVpGrid);
}

Tarn::ErrorStatus KoDbViewport::setGridOn()
{
    KoGeVector2d increment = viewportImp()->gridIncrement;
    // Only a negative increment sends the question to the window; zero is accepted. When the
    // window's increment is negative too, or there is no window, the grid is not turned on.
    if (increment.x < 0.0 || increment.y < 0.0)
        if (const KoViewport* window = viewportImp()->getWindowData())
            increment = window->gridIncrement;
    if (increment.x < 0.0 || increment.y < 0.0)
        return Tarn::eInvalidContext;
    return setSwitch(*this, kodb::kVpGrid, true);
}

Tarn::ErrorStatus KoDbViewport::setGridOff()
{
    return setSwitch(*this, kodb::kVpGrid, false);
}

KoGeVector2d KoDbViewport::gridIncrement() const
{
    return viewValue(*viewportImp(), &KoViewport::gridIncrement, viewportImp()->gridIncrement);
}

Tarn::ErrorStatus KoDbViewport::setGridIncrement(const KoGeVector2d& increment)
{
    if (increment.x < 0.0 || increment.y < 0.0)
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    (void)setAidValue(*this, &KoViewport::gridIncrement, increment, kodb::kVpAidsChanged, false);
    viewportImp()->gridIncrement = increment;
    return Tarn::eOk;
}

std::uint16_t KoDbViewport::gridMajor() const
{
    if (const KoViewport* window = viewportImp()->getWindowData())
        return static_cast<std::uint16_t>(window->gridMajor);
    return viewportImp()->gridMajor;
}

Tarn::ErrorStatus KoDbViewport::setGridMajor(std::uint16_t lines)
{
    if (lines < 1 || lines > 100)
        return Tarn::eInvalidInput;
    const KoViewport* window = viewportImp()->getWindowData();
    // The field and the window's copy must both hold the value before the call may end early.
    if (viewportImp()->gridMajor == lines && (!window || window->gridMajor == lines))
        return Tarn::eOk;
    assertWriteEnabled();
    (void)setAidValue(*this, &KoViewport::gridMajor, static_cast<std::int16_t>(lines), kodb::kVpAidsChanged, false);
    viewportImp()->gridMajor = lines;
    return Tarn::eOk;
}

std::uint16_t KoDbViewport::circleSides() const
{
    if (const KoViewport* window = viewportImp()->getWindowData())
        return static_cast<std::uint16_t>(window->circleSides);
    return viewportImp()->circleSides;
}

Tarn::ErrorStatus KoDbViewport::setCircleSides(std::uint16_t sides)
{
    // The upper limit also keeps the value within the 16-bit signed number the window uses, so the
    // cast below loses nothing. When a window is written, the change is marked as needing a
    // regeneration.
    if (sides < 1 || sides > 20000)
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    (void)setAidValue(*this, &KoViewport::circleSides, static_cast<std::int16_t>(sides), kodb::kVpRegenNeeded, false);
    viewportImp()->circleSides = sides;
    return Tarn::eOk;
}

// The coordinate system

Tarn::ErrorStatus KoDbViewport::setUcs(const KoGePoint3d& origin, const KoGeVector3d& xAxis, const KoGeVector3d& yAxis)
{
    // The new system is tried on a copy, which replaces the viewport's own only after it was
    // accepted. A refusal therefore changes nothing and takes no write access. The other two
    // setUcs methods, by id and by orthographic view, keep to the same order.
    KoDbUcsPlane plane = viewportImp()->ucs;
    const Tarn::ErrorStatus status = plane.setUcs(origin, xAxis, yAxis);
    if (status != Tarn::eOk)
        return status;
    assertWriteEnabled();
    viewportImp()->ucs = plane;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbViewport::getUcs(KoGePoint3d& origin, KoGeVector3d& xAxis, KoGeVector3d& yAxis) const
{
    (void)viewportImp()->ucs.getUcs(origin, xAxis, yAxis);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbViewport::setUcs(KoDbObjectId ucsId)
{
    KoDbUcsPlane plane = viewportImp()->ucs;
    if (const Tarn::ErrorStatus status = plane.setUcs(ucsId); status != Tarn::eOk)
        return status;
    assertWriteEnabled();
    viewportImp()->ucs = plane;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbViewport::setUcs(KoDb::OrthographicView view)
{
    KoDbUcsPlane plane = viewportImp()->ucs;
    if (const Tarn::ErrorStatus status = plane.setOrthographic(viewportImp()->isPaperSpaceViewport(), view);
        status != Tarn::eOk)
        return status;
    assertWriteEnabled();
    viewportImp()->ucs = plane;
    return Tarn::eOk;
}

KoDbObjectId KoDbViewport::ucsName() const
{
    // The plane returns the id of its named system as the result of getUcs; the origin and the
    // axes are needed only as places for it to write to.
    KoGePoint3d origin;
    KoGeVector3d xAxis;
    KoGeVector3d yAxis;
    return viewportImp()->ucs.getUcs(origin, xAxis, yAxis);
}

bool KoDbViewport::isUcsOrthographic(KoDb::OrthographicView& view) const
{
    return viewportImp()->ucs.isOrthographic(viewportImp()->isPaperSpaceViewport(), view);
}

Tarn::ErrorStatus KoDbViewport::setUcsToWorld()
{
    // Like every other change of the viewport, a reset is recorded for undo and marks the viewport changed.
    assertWriteEnabled();
    viewportImp()->ucs.setIdentity();
    viewportImp()->ucs.setElevation(0.0);
    return Tarn::eOk;
}

double KoDbViewport::elevation() const
{
    return viewportImp()->ucs.elevation();
}

Tarn::ErrorStatus KoDbViewport::setElevation(double elevation)
{
    assertWriteEnabled();
    viewportImp()->ucs.setElevation(elevation);
    return Tarn::eOk;
}

bool KoDbViewport::isUcsSavedWithViewport() const
{
    return viewportImp()->ucsSavedWithViewport;
}

Tarn::ErrorStatus KoDbViewport::setUcsPerViewport(bool on)
{
    assertWriteEnabled();
    viewportImp()->ucsSavedWithViewport = on;
    return Tarn::eOk;
}

// Shading, plotting and lighting

KoDbObjectId KoDbViewport::visualStyle() const
{
    KoDbImpViewport* v = viewportImp();
    // A null field stands for the drawing's 2dWireframe style. Without a database, a readable
    // dictionary or that entry the answer is null, and the next call searches again, because only
    // a style that was found is kept.
    if (!v->visualStyle.isNull())
        return v->visualStyle;
    KoDbDatabase* db = database();
    if (!db)
        return KoDbObjectId::kNull;
    KoDbObjectPointer<KoDbDictionary> styles(db->visualStyleDictionaryId(), KoDb::kForRead);
    KoDbObjectId found;
    if (styles.status() != Tarn::eOk || styles->getAt(u"2dWireframe", found) != Tarn::eOk)
        return KoDbObjectId::kNull;
    // Looked up once: the viewport keeps the style it found.
    v->visualStyle = found;
    return found;
}

Tarn::ErrorStatus KoDbViewport::setVisualStyle(KoDbObjectId visualStyle)
{
    // The id is checked before anything takes it.
    if (!visualStyle.isNull()) {
        if (!visualStyle.isValid() || visualStyle.isErased())
            return Tarn::eInvalidInput;
        // A viewport that is not in a drawing yet has nothing to compare with, so this test is
        // left out for it.
        if (database() && visualStyle.database() != database())
            return Tarn::eWrongDatabase;
        KoDbObjectPointer<KoDbVisualStyle> style(visualStyle, KoDb::kForRead);
        if (style.status() != Tarn::eOk)
            return style.status();
    }
    // A window that shows the viewport takes the style once it is known to be good.
    if (KoViewport* window = viewportImp()->getWindowData())
        window->visualStyleId = visualStyle;
    // The window was written before this test because it may hold another style than the field.
    // Only a change of the field needs write access.
    if (viewportImp()->visualStyle == visualStyle)
        return Tarn::eOk;
    assertWriteEnabled();
    viewportImp()->visualStyle = visualStyle;
    return Tarn::eOk;
}

std::int16_t KoDbViewport::shadePlot() const
{
    return viewportImp()->shadePlot;
}

KoDbObjectId KoDbViewport::shadePlotId() const
{
    return viewportImp()->shadePlotId;
}

Tarn::ErrorStatus KoDbViewport::setShadePlot(std::int16_t kind, KoDbObjectId id)
{
    if (!id.isNull() && (!id.isValid() || id.isErased()))
        return Tarn::eInvalidInput;
    // Kinds 4 and 5 refer to an object and need its id. Kinds 0 to 3 need none, and an id given
    // with them is dropped further down.
    if ((kind == 4 || kind == 5) && id.isNull())
        return Tarn::eInvalidInput;
    if (kind < 0 || kind > 5)
        return Tarn::eInvalidInput;
    // For kind 4 the object must open as a visual style; for kind 5 the id is not opened here.
    if (kind == 4) {
        KoDbObjectPointer<KoDbVisualStyle> style(id, KoDb::kForRead);
        if (style.status() != Tarn::eOk)
            return Tarn::eInvalidInput;
    }
    assertWriteEnabled();
    KoDbImpViewport* v = viewportImp();
    const KoDbObjectId kept = kind == 4 || kind == 5 ? id : KoDbObjectId::kNull;
    KoViewport* window = v->getWindowData();
    // Kind 2 removes hidden lines in any case. For kind 4 the visual style decides, but it is
    // asked only when there is a database and a window; without them the plot counts as not
    // hidden.
    const bool hidden = kind == 2 || (kind == 4 && database() && window &&
                                      ShareDB::plotHidden(4, id, KoDbObjectId::kNull, database(), window));
    if (window) {
        v->writeWindowAid(*window, &KoViewport::shadePlot, kind);
        v->writeWindowAid(*window, &KoViewport::shadePlotId, kept);
        v->writeWindowAid(*window, &KoViewport::hiddenPlot, static_cast<std::int16_t>(hidden ? 1 : 0));
    }
    v->shadePlot = kind;
    v->shadePlotId = kept;
    v->setStatus(kodb::kVpHiddenPlot, hidden);
    return Tarn::eOk;
}

// The host's window keeps no raster flag of its own here, so the visual style decides as for a viewport that is
// not rendered.
bool KoDbViewport::plotAsRaster() const
{
    return ShareDB::plotAsRaster(shadePlot(), false, shadePlotId(), visualStyle());
}

bool KoDbViewport::plotWireframe() const
{
    // Wireframe is what remains when the plot is neither a raster nor one with hidden lines
    // removed.
    return !plotAsRaster() && !hiddenLinesRemoved();
}

bool KoDbViewport::hiddenLinesRemoved() const
{
    if (const KoViewport* window = viewportImp()->getWindowData())
        return window->hiddenPlot != 0;
    return viewportImp()->hasStatus(kodb::kVpHiddenPlot);
}

namespace {

Tarn::ErrorStatus setHiddenLines(KoDbViewport& viewport, bool hidden)
{
    KoDbImpViewport* v = viewport.viewportImp();
    KoViewport* window = v->getWindowData();
    // A viewport that already plots as wanted is left alone together with its shade plot kind:
    // showHiddenLines on a viewport of kind 0 that removes no hidden lines keeps kind 0 instead of
    // changing it to 1.
    if (v->hasStatus(kodb::kVpHiddenPlot) == hidden && (!window || (window->hiddenPlot != 0) == hidden))
        return Tarn::eOk;
    viewport.assertWriteEnabled();
    // The switch is translated into a shade plot kind, 2 for removed and 1 for shown, and the
    // shade plot id is dropped. Window and fields take all three values together, so that they
    // agree.
    const std::int16_t kind = hidden ? 2 : 1;
    if (window) {
        v->writeWindowAid(*window, &KoViewport::hiddenPlot, static_cast<std::int16_t>(hidden ? 1 : 0));
        v->writeWindowAid(*window, &KoViewport::shadePlot, kind);
        v->writeWindowAid(*window, &KoViewport::shadePlotId, KoDbObjectId::kNull);
    }
    v->setStatus(kodb::kVpHiddenPlot, hidden);
    v->shadePlot = kind;
    v->shadePlotId = KoDbObjectId::kNull;
    return Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus KoDbViewport::removeHiddenLines()
{
    return setHiddenLines(*this, true);
}

Tarn::ErrorStatus KoDbViewport::showHiddenLines()
{
    return setHiddenLines(*this, false);
}

bool KoDbViewport::isDefaultLightingOn() const
{
    if (const KoViewport* window = viewportImp()->getWindowData())
        return window->defaultLightingOn != 0;
    return viewportImp()->defaultLightingOn;
}

Tarn::ErrorStatus KoDbViewport::setDefaultLightingOn(bool on)
{
    // The lighting setters pass 0 as the change mark, so the window takes the value but no mark is
    // raised in the status word.
    assertWriteEnabled();
    (void)setAidValue(*this, &KoViewport::defaultLightingOn, static_cast<std::uint8_t>(on ? 1 : 0), 0, false);
    viewportImp()->defaultLightingOn = on;
    return Tarn::eOk;
}

std::int32_t KoDbViewport::defaultLightingType() const
{
    return viewValue(*viewportImp(), &KoViewport::defaultLightingType, viewportImp()->defaultLightingType);
}

Tarn::ErrorStatus KoDbViewport::setDefaultLightingType(std::int32_t type)
{
    assertWriteEnabled();
    (void)setAidValue(*this, &KoViewport::defaultLightingType, type, 0, false);
    viewportImp()->defaultLightingType = type;
    return Tarn::eOk;
}

double KoDbViewport::brightness() const
{
    return viewportImp()->brightness;
}

Tarn::ErrorStatus KoDbViewport::setBrightness(double brightness)
{
    // The range is tested in a form that NaN fails as well. Brightness, contrast and ambient
    // colour are read from and written to the fields alone; these methods do not touch the window.
    if (!(brightness >= -10.0 && brightness <= 10.0))
        return Tarn::eOutOfRange;
    assertWriteEnabled();
    viewportImp()->brightness = brightness;
    return Tarn::eOk;
}

double KoDbViewport::contrast() const
{
    return viewportImp()->contrast;
}

Tarn::ErrorStatus KoDbViewport::setContrast(double contrast)
{
    if (!(contrast >= -10.0 && contrast <= 10.0))
        return Tarn::eOutOfRange;
    assertWriteEnabled();
    viewportImp()->contrast = contrast;
    return Tarn::eOk;
}

KoCmColor KoDbViewport::ambientLightColor() const
{
    return viewportImp()->ambientColor;
}

Tarn::ErrorStatus KoDbViewport::setAmbientLightColor(const KoCmColor& color)
{
    assertWriteEnabled();
    viewportImp()->ambientColor = color;
    return Tarn::eOk;
}

const char16_t* KoDbViewport::plotStyleSheet() const
{
    // The pointer leads into the viewport's own text and is valid only until the sheet is set
    // again. Null means that the viewport has no sheet.
    const auto& name = viewportImp()->plotStyleSheet;
    return name ? name->c_str() : nullptr;
}

Tarn::ErrorStatus KoDbViewport::setPlotStyleSheet(const char16_t* name)
{
    assertWriteEnabled();
    // A null name and an empty one both mean no sheet, so the getter returns null for either and
    // not an empty text.
    if (!name || name[0] == 0)
        viewportImp()->plotStyleSheet.reset();
    else
        viewportImp()->plotStyleSheet = std::u16string(name);
    return Tarn::eOk;
}

double KoDbViewport::customScale() const
{
    // The scale is the height on paper divided by the height of the view: a viewport 5 high that
    // shows 100 units has the scale 0.05. A view height of zero gives 0 instead of a division by
    // zero.
    const double view = viewHeight();
    return view != 0.0 ? height() / view : 0.0;
}

Tarn::ErrorStatus KoDbViewport::setCustomScale(double scale)
{
    // The frame stays as it is and the view height follows: a height of 5 at the scale 0.05 gives
    // a view height of 100.
    if (scale > 0.0)
        return setViewHeight(height() / scale);
    // A negative value no further from zero than 1e-6 counts as zero, the request to fit, and is
    // not refused.
    if (scale < -1e-6)
        return Tarn::eInvalidInput;
    // Fitting the model needs the window that shows the viewport; without one nothing changes.
    return Tarn::eOk;
}

std::int32_t KoDbViewport::number() const
{
    // Only a window of the host that shows the viewport has a number.
    const KoViewport* window = viewportImp()->getWindowData();
    return window ? window->number : -1;
}

// Clipping by another entity

KoDbObjectId KoDbViewport::nonRectClipEntityId() const
{
    return viewportImp()->clipEntity;
}

namespace {

// Makes the viewport a persistent reactor of its clip entity, or takes it away.
Tarn::ErrorStatus linkClipEntity(KoDbObjectId clipEntity, KoDbObjectId viewport, bool attach)
{
    // A clip "entity" of another class is refused as input.
    KoDbEntity* entity = nullptr;
    if (const Tarn::ErrorStatus status = kodbOpenKoDbObject(entity, clipEntity, KoDb::kForRead); status != Tarn::eOk)
        return status == Tarn::eNotThatKindOfClass ? Tarn::eInvalidInput : status;
    // When write access is refused the reactor list stays as it was, the entity is still closed,
    // and the refusal goes back to the caller.
    Tarn::ErrorStatus status = entity->upgradeOpen();
    if (status == Tarn::eOk) {
        if (attach) {
            // Closed before a refusal for want of memory goes on.
            try {
                entity->addPersistentReactor(viewport);
            } catch (...) {
                (void)entity->close();
                throw;
            }
        } else {
            (void)entity->removePersistentReactor(viewport);
        }
    }
    if (entity->close() != Tarn::eOk)
        KODB_FATAL(u"a clip entity does not close");
    return status;
}

} // namespace

void KoDbImpViewport::registerClip()
{
    // Registration needs both the database and the viewport's id, so before the viewport is in a
    // drawing nothing happens. A null clip entity is passed on as it is, the same value
    // setNonRectClipOff uses to withdraw the entry.
    KoDbDatabase* database = viewport()->database();
    if (!database || viewport()->objectId().isNull())
        return;
    kodb::registerViewportClip(*database, viewport()->objectId(), clipEntity, static_cast<std::int16_t>(vxIndex()));
}

// Sets the entity and the switch without write access, without checking the id and without making
// the viewport a reactor of the entity. Whoever calls this has to see to them.
void KoDbImpViewport::directlySetNonRectClipping(KoDbObjectId id, bool on)
{
    clipEntity = id;
    setStatus(kodb::kVpNonRectClip, on);
    registerClip();
}

bool KoDbViewport::isNonRectClipOn() const
{
    return viewportImp()->hasStatus(kodb::kVpNonRectClip);
}

Tarn::ErrorStatus KoDbViewport::setNonRectClipOn()
{
    assertWriteEnabled();
    // Clipping can only go on after setNonRectClipEntityId has given the viewport an entity.
    if (viewportImp()->clipEntity.isNull())
        return Tarn::eInvalidInput;
    viewportImp()->setStatus(kodb::kVpNonRectClip, true);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbViewport::setNonRectClipOff()
{
    assertWriteEnabled();
    KoDbImpViewport& v = *viewportImp();
    // Only the switch and the registration are withdrawn. The clip entity stays in its field, and
    // the viewport remains its reactor.
    v.setStatus(kodb::kVpNonRectClip, false);
    if (database() && !objectId().isNull())
        kodb::registerViewportClip(*database(), objectId(), KoDbObjectId::kNull, 0);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbViewport::setNonRectClipEntityId(KoDbObjectId clipEntityId)
{
    if (!clipEntityId.isNull() && (!clipEntityId.isValid() || clipEntityId.isErased()))
        return Tarn::eInvalidInput;
    // The clip entity hears of the viewport as a reactor: it must be of the viewport's own drawing.
    if (database() && !clipEntityId.isNull() && clipEntityId.database() != database())
        return Tarn::eWrongDatabase;
    assertWriteEnabled();
    KoDbImpViewport& v = *viewportImp();
    if (clipEntityId == v.clipEntity)
        return Tarn::eOk;
    // A reactor is recorded by object id, so a viewport without an id or a database cannot be
    // linked; it then only keeps the entity in its field.
    const bool linked = database() && !objectId().isNull();
    // The former entity is let go before the new one is taken: its reactor is removed, the switch
    // goes off and the registration is cleared. A null id therefore leaves the viewport unclipped.
    // The switch is not turned on here for a new entity; setNonRectClipOn does that.
    if (!v.clipEntity.isNull()) {
        if (linked)
            (void)linkClipEntity(v.clipEntity, objectId(), false);
        (void)setNonRectClipOff();
    }
    v.clipEntity = clipEntityId;
    v.registerClip();
    if (linked && !clipEntityId.isNull())
        if (const Tarn::ErrorStatus status = linkClipEntity(clipEntityId, objectId(), true); status != Tarn::eOk) {
            // When the new entity cannot take the reactor, the viewport is left with no clip
            // entity at all; the former one is not put back.
            v.clipEntity = KoDbObjectId::kNull;
            v.registerClip();
            return status;
        }
    return Tarn::eOk;
}

void KoDbViewport::copied(const KoDbObject* object, const KoDbObject* newObject)
{
    KoDbEntity::copied(object, newObject);
    if (!object || !newObject || object->objectId() != viewportImp()->clipEntity)
        return;
    // The copy of a clip entity clips nothing.
    auto* copy = const_cast<KoDbObject*>(newObject);
    bool wasWritable = false;
    // The copy may be open only for notification, so it is raised to write access for the removal
    // and set back afterwards. The link is taken off because changes to the copy should not reach
    // this viewport.
    if (copy->isWriteEnabled() || copy->upgradeFromNotify(wasWritable) == Tarn::eOk) {
        (void)copy->removePersistentReactor(objectId());
        if (!copy->isWriteEnabled() || copy->isNotifyEnabled())
            (void)copy->downgradeToNotify(wasWritable);
    }
}

void KoDbViewport::erased(const KoDbObject* object, bool erasing)
{
    KoDbEntity::erased(object, erasing);
    KoDbImpViewport& v = *viewportImp();
    if (!object)
        return;
    // The viewport also hears of objects that do not clip it. Their erasure is passed on, since
    // one of them may be associated with its view.
    if (object->objectId() != v.clipEntity || v.clipEntity.isNull()) {
        kodb::followViewAssociationErased(*this, *object, erasing);
        return;
    }
    // When the clip entity comes back, only the registration is renewed here; the viewport itself
    // is not brought back by this method.
    if (!erasing) {
        v.registerClip();
        return;
    }
    // A viewport clipped by an entity goes with it.
    bool wasWritable = false;
    if (upgradeFromNotify(wasWritable) != Tarn::eOk && !isWriteEnabled())
        return;
    // The viewport may already have been erased together with its clip entity, and it is not
    // erased a second time.
    if (!isErased())
        (void)erase(true);
    if (database())
        kodb::registerViewportClip(*database(), objectId(), KoDbObjectId::kNull, 0);
    (void)downgradeToNotify(wasWritable);
}

void KoDbViewport::modified(const KoDbObject* object)
{
    KoDbEntity::modified(object);
    KoDbImpViewport& v = *viewportImp();
    if (!object || object->objectId() != v.clipEntity || v.clipEntity.isNull() || object->isErased() || isErased())
        return;
    // The registration is renewed even when the fitting below is left out, because the outline may
    // have changed while the extents did not.
    v.registerClip();
    const auto* entity = KoDbEntity::cast(object);
    // During undo the frame is not fitted again, as the viewport's own recorded changes are taken
    // back by undo too.
    if (!entity || object->isUndoing())
        return;
    KoDbExtents extents;
    if (entity->getGeomExtents(extents) != Tarn::eOk)
        return;
    fitToClip(extents);
}

void KoDbViewport::subObjModified(const KoDbObject* object, const KoDbObject* subObject)
{
    KoDbEntity::subObjModified(object, subObject);
    // A vertex of a clip polyline moves the outline.
    if (subObject && KoDbEntity::cast(subObject))
        modified(object);
}

void KoDbViewport::fitToClip(const KoDbExtents& extents)
{
    // Fits the frame to the clip entity's extents and keeps the scale. Take height 4, view height
    // 40 and centre (5,5): for extents with centre (6,5) and height 8 the factor is 10, the view
    // centre moves by 10 in x, and the view height becomes 80. The scale stays 0.1, as 4/40 and as
    // 8/80.
    KoDbImpViewport& v = *viewportImp();
    const KoGePoint3d low = extents.minPoint();
    const KoGePoint3d high = extents.maxPoint();
    const KoGePoint3d centre((low.x + high.x) / 2.0, (low.y + high.y) / 2.0, v.center.z);
    // A flat clip entity, such as a horizontal line, would give a height of zero, which setHeight
    // refuses; 0.1 is the least size used.
    const double width = std::max(high.x - low.x, 0.1);
    const double height = std::max(high.y - low.y, 0.1);
    // Differences below 1e-6 count as none, so a notification that moves nothing takes no write
    // access.
    if (std::abs(centre.x - v.center.x) < 1e-6 && std::abs(centre.y - v.center.y) < 1e-6 &&
        std::abs(width - v.width) < 1e-6 && std::abs(height - v.height) < 1e-6)
        return;
    bool wasWritable = false;
    // Called from a notification, the viewport may be open only for notify. This remembers that
    // the method raised the access itself and must lower it again at the end.
    const bool notifying = isNotifyEnabled() && !isWriteEnabled();
    if (notifying && upgradeFromNotify(wasWritable) != Tarn::eOk)
        return;
    if (!isWriteEnabled())
        return;
    // The ratio and the shift of the view centre need the old centre and height, so they are
    // worked out before the setters below overwrite them. A perspective view keeps its centre.
    const double ratio = v.height > 0.0 ? v.viewHeight / v.height : 0.0;
    if (!v.hasStatus(kodb::kVpPerspective) && v.height > 0.0) {
        const double scale = v.viewHeight / v.height;
        v.viewCenter.x += (centre.x - v.center.x) * scale;
        v.viewCenter.y += (centre.y - v.center.y) * scale;
    }
    (void)setCenterPoint(centre);
    if (width != 0.0 && height != 0.0) {
        (void)setWidth(width);
        (void)setHeight(height);
        if (ratio > 0.0)
            v.viewHeight = ratio * height;
    }
    if (notifying)
        (void)downgradeToNotify(wasWritable);
}

// Layers frozen in this viewport

bool KoDbViewport::isLayerFrozenInViewport(KoDbObjectId layerId) const
{
    return viewportImp()->frozenLayers.count(layerId) != 0;
}

Tarn::ErrorStatus KoDbViewport::freezeLayersInViewport(const KoArray<KoDbObjectId>& layerIds)
{
    assertWriteEnabled();
    // A layer that is frozen already counts as done. Any other refusal, such as a null id, stops
    // the loop, and the layers before it stay frozen.
    for (int at = 0; at < layerIds.length(); ++at)
        if (const Tarn::ErrorStatus status = viewportImp()->addLayerToFreezeList(layerIds[at]);
            status != Tarn::eOk && status != Tarn::eDuplicateKey)
            return status;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbViewport::thawLayersInViewport(const KoArray<KoDbObjectId>& layerIds)
{
    assertWriteEnabled();
    // The counterpart of freezing: a layer that is not in the list counts as done, and another
    // refusal stops the loop with the earlier layers thawed.
    for (int at = 0; at < layerIds.length(); ++at)
        if (const Tarn::ErrorStatus status = viewportImp()->removeLayerFromFreezeList(layerIds[at]);
            status != Tarn::eOk && status != Tarn::eKeyNotFound)
            return status;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbViewport::thawAllLayersInViewport()
{
    return viewportImp()->removeAllLayersFromFreezeList();
}

Tarn::ErrorStatus KoDbViewport::getFrozenLayerList(KoArray<KoDbObjectId>& layerIds) const
{
    // Ids are added after those the array already holds, and erased layers are left out. When
    // memory runs out the array is cut back to this length, so the caller does not get half a
    // list.
    const int before = layerIds.length();
    for (const KoDbObjectId id : viewportImp()->frozenLayers)
        if (!id.isNull() && !id.isErased() && layerIds.append(id) < 0) {
            layerIds.setLogicalLength(before);
            return Tarn::eOutOfMemory;
        }
    return Tarn::eOk;
}

namespace {

constexpr const char16_t* kAnnotationScaleKey = u"QSDK_XREC_ANNOTATION_SCALE_INFO";

// The groups of the viewport's scale record: the form's number, then the scale.
enum ScaleGroup : std::int16_t {
    kScaleForm = 90,
    kScaleId = 340,
};

// The scale of the viewport's record: the current form holds 90 with 1 and then 340, the older one 340 alone.
KoDbObjectId scaleOfRecord(const KoDbViewport& viewport)
{
    resbuf* chain = nullptr;
    if (!viewport.database() || kodb::readSideRecord(viewport, kAnnotationScaleKey, chain) != Tarn::eOk)
        return KoDbObjectId::kNull;
    resbufPointer owned(chain);
    const resbuf* item = chain;
    // Only a 90 with the value 1 is stepped over. A 90 with another value stays the current item,
    // fails the test for 340 below and gives a null id.
    if (item && item->restype == kScaleForm && item->resval.rlong == 1)
        item = item->rbnext;
    KoDbObjectId id;
    if (!item || item->restype != kScaleId || kodbGetObjectId(id, item->resval.rlname) != Tarn::eOk)
        return KoDbObjectId::kNull;
    return id;
}

} // namespace

KoDbObjectId KoDbViewport::annotationScale() const
{
    KoDbImpViewport& v = *viewportImp();
    // Drawing files keep the scale in the viewport's record only.
    if (v.annotationScale.isNull())
        v.annotationScale = scaleOfRecord(*this);
    return v.annotationScale;
}

Tarn::ErrorStatus KoDbImpViewport::writeAnnotationScaleRecord()
{
    resbuf* head = koutNewRb(kScaleForm);
    resbuf* id = koutNewRb(kScaleId);
    // Either node may be the one that is missing, so both are released before the shortage is
    // reported.
    if (!head || !id) {
        (void)koutRelRb(head);
        (void)koutRelRb(id);
        return Tarn::eOutOfMemory;
    }
    head->resval.rlong = 1;
    // From here the second node belongs to the chain, and the single release at the end frees
    // both.
    head->rbnext = id;
    (void)kodbGetKdsName(id->resval.rlname, annotationScale);
    const Tarn::ErrorStatus written = kodb::writeSideRecord(*viewport(), kAnnotationScaleKey, *head);
    (void)koutRelRb(head);
    return written;
}

void KoDbImpViewport::keepNewAnnotationScale()
{
    // A scale set before the viewport had a database went into the field alone, because the record
    // needs a drawing. For a new viewport that now has one and is open for write, the record is
    // made up for here.
    if (!isNewObject() || annotationScale.isNull() || !viewport()->database() || !viewport()->isWriteEnabled())
        return;
    if (scaleOfRecord(*viewport()) != annotationScale)
        (void)writeAnnotationScaleRecord();
}

namespace {

void tellScaleReactors(const KoDbViewport& viewport, KoDbObjectId scaleId, bool initializing)
{
    // The reactors get a temporary scale object that carries just the id. It is gone when the call
    // returns, so none of them may keep its address.
    KoDbAnnotationScale scale;
    scale.imp()->setScaleId(scaleId);
    notifyAnnotationScaleChanged(viewport.database(), &viewport, &scale, initializing);
}

} // namespace

void KoDbImpViewport::announceAnnotationScale()
{
    // After an undo the window, or without a window the reactors, must learn of the scale the
    // field now holds. setAnnotationScale does not run in that case, so its flags cannot be relied
    // on.
    if (isUndoing() && annotationScale.isValid()) {
        KoViewport* window = getWindowData();
        if (window) {
            if (window->annotationScaleId != annotationScale)
                window->annotationScaleId = annotationScale;
        } else {
            tellScaleReactors(*viewport(), annotationScale, false);
        }
    }
    // setAnnotationScale only raises the two flags, and the reactors are told here, once, before
    // both are cleared. A scale that was set but did not replace a recorded one is announced as
    // initializing.
    if (annotationScaleSet) {
        tellScaleReactors(*viewport(), annotationScale, !annotationScaleChanged);
        annotationScaleSet = false;
        annotationScaleChanged = false;
    }
}

Tarn::ErrorStatus KoDbViewport::setAnnotationScale(KoDbObjectId scale)
{
    if (scale.isNull())
        return Tarn::eNullObjectId;
    if (!scale.isValid() || (database() && scale.database() != database()))
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    KoDbImpViewport& v = *viewportImp();
    // Stays true when the viewport has no record yet or is not in a drawing; the announcement then
    // counts as the first one.
    bool newRecord = true;
    KoDbObjectId before = v.annotationScale;
    if (database()) {
        resbuf* chain = nullptr;
        const Tarn::ErrorStatus read = kodb::readSideRecord(*this, kAnnotationScaleKey, chain);
        resbufPointer owned(chain);
        if (read == Tarn::eOk) {
            // The record holds 90 (0 or 1) and then 340, or in its older form 340 alone.
            newRecord = false;
            // A record that exists must have a known form before it is replaced. Otherwise it is
            // refused and left as it is, as overwriting would lose what it holds.
            if (!chain || (chain->restype != kScaleForm && chain->restype != kScaleId))
                return Tarn::eInvalidResBuf;
            if (chain->restype == kScaleForm && chain->resval.rlong != 0 && chain->resval.rlong != 1)
                return Tarn::eInvalidZsfVersion;
            if (chain->restype == kScaleForm && chain->resval.rlong == 1 && !chain->rbnext)
                return Tarn::eInvalidResBuf;
            // The former scale may be in the record only, so it has to be read before the record
            // is overwritten; without it setting the same scale again would look like a change.
            if (before.isNull())
                before = scaleOfRecord(*this);
        } else if (read != Tarn::eNullObjectId && read != Tarn::eKeyNotFound) {
            return read;
        }
        // writeAnnotationScaleRecord takes the scale from the field, so the field is set first and
        // gets its former value back when writing fails.
        const KoDbObjectId kept = v.annotationScale;
        v.annotationScale = scale;
        if (const Tarn::ErrorStatus written = v.writeAnnotationScaleRecord(); written != Tarn::eOk) {
            v.annotationScale = kept;
            return written;
        }
    }
    v.annotationScale = scale;
    if (KoViewport* window = v.getWindowData()) {
        // The window takes the scale only when the scale belongs to the drawing the host is
        // working in.
        const KoDbHostApplicationServices* host = kodbHostApplicationServices();
        if (host && scale.database() == host->workingDatabase())
            window->annotationScaleId = scale;
    }
    // Setting the same scale over an existing record raises no flag, so nobody is told. A first
    // record raises one flag, and a real change of a recorded scale raises both.
    if (scale != before || newRecord) {
        v.annotationScaleSet = true;
        if (!newRecord)
            v.annotationScaleChanged = true;
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbViewport::copyFrom(const KoRxObject* other)
{
    const Tarn::ErrorStatus copied = KoDbEntity::copyFrom(other);
    const auto* source = KoDbViewport::cast(other);
    if (!source)
        return Tarn::eWrongObjectType;
    // The scale goes through its setter, so that a copy in a drawing gets a record of its own. A
    // failure there is not reported; the result is that of the base class.
    if (const KoDbObjectId scale = source->annotationScale(); !scale.isNull() && isWriteEnabled())
        (void)setAnnotationScale(scale);
    return copied;
}

bool kodbPSLayoutAnnoAllVisible(const KoDbViewport* viewport)
{
    if (!viewport)
        return false;
    // The way leads from the viewport to the block that owns it and on to that block's layout.
    // When a step does not open, the answer is no.
    KoDbObjectPointer<KoDbBlockTableRecord> block(viewport->ownerId(), KoDb::kForRead);
    if (block.status() != Tarn::eOk)
        return false;
    KoDbObjectPointer<KoDbLayout> layout(block->getLayoutId(), KoDb::kForRead);
    return layout.status() == Tarn::eOk && layout->annoAllVisible();
}

bool kodbPSLayoutAnnoAllVisible(KoDbObjectId viewportId)
{
    if (viewportId.isNull())
        return false;
    KoDbObjectPointer<KoDbViewport> viewport(viewportId, KoDb::kForRead);
    return viewport.status() == Tarn::eOk && kodbPSLayoutAnnoAllVisible(viewport.object());
}

bool kodbIsTransSpatial(const KoDbFullSubentPath& path)
{
    const KoArray<KoDbObjectId>& ids = path.objectIds();
    if (ids.length() == 0)
        return false;
    // An object that opens but is no viewport fails the typed open as well.
    KoDbObjectPointer<KoDbViewport> first(ids[0], KoDb::kForRead);
    // The path must go through the viewport to something behind it, so a path that holds the
    // viewport alone gives no.
    return first.status() == Tarn::eOk && ids.length() >= 2;
}

// Run-time state and the frozen-layer set

void KoDbImpViewport::setPaperSpace(bool on)
{
    viewport()->assertWriteEnabled();
    setStatus(kodb::kVpPaperSpace, on);
}

void KoDbImpViewport::setUcsIconLockOn()
{
    viewport()->assertWriteEnabled();
    // The field holds the opposite of the lock, so locking clears it.
    ucsIconUnlocked = false;
}

Tarn::ErrorStatus KoDbImpViewport::addLayerToFreezeList(KoDbObjectId layerId)
{
    viewport()->assertWriteEnabled();
    if (layerId.isNull())
        return Tarn::eNullObjectId;
    // insert tells whether the layer was new. A layer already in the set gives eDuplicateKey,
    // which freezeLayersInViewport takes as success.
    return frozenLayers.insert(layerId).second ? Tarn::eOk : Tarn::eDuplicateKey;
}

Tarn::ErrorStatus KoDbImpViewport::removeLayerFromFreezeList(KoDbObjectId layerId)
{
    viewport()->assertWriteEnabled();
    if (layerId.isNull())
        return Tarn::eNullObjectId;
    return frozenLayers.erase(layerId) != 0 ? Tarn::eOk : Tarn::eKeyNotFound;
}

Tarn::ErrorStatus KoDbImpViewport::removeAllLayersFromFreezeList()
{
    viewport()->assertWriteEnabled();
    frozenLayers.clear();
    return Tarn::eOk;
}

std::int16_t KoDbImpViewport::getVportGroup68Value() const
{
    KoDbDatabase* database = viewport()->database();
    // The result is 0 for a viewport without a record or with one that is off, -1 for one that is
    // on but is not reached in the chain, and otherwise its place counted from the top: with
    // records A, B and C from the top down, C gives 3.
    if (!database || vxRecord.isNull() || !vxRecord.isValid())
        return 0;
    {
        KoDbObjectPointer<KoDbVXTableRecord> own(vxRecord, KoDb::kForRead);
        if (own.status() != Tarn::eOk || !own->isOn())
            return 0;
    }
    // Walk the stacking chain from the record of the top viewport.
    KoDbObjectId at = database->imp()->header().filedObject(KoDbHeader::FiledObject::kTopViewport);
    // The limit ends the walk even if the chain runs in a circle, and it keeps the count within 16
    // bits.
    for (std::int16_t count = 1; !at.isNull() && count < 32767; ++count) {
        if (at == vxRecord)
            return count;
        KoDbObjectPointer<KoDbVXTableRecord> record(at, KoDb::kForRead);
        if (record.status() != Tarn::eOk)
            return -1;
        at = record->prevVXId();
    }
    return -1;
}

Tarn::ErrorStatus KoDbImpViewport::copyLayerOverrides(KoDbObjectId sourceViewport)
{
    // The viewport's layer overrides are replaced by those of the source. Both viewports need an
    // id in the same drawing, because a layer keeps its overrides by viewport id.
    const KoDbObjectId self = viewport()->objectId();
    if (sourceViewport.isNull() || self.isNull())
        return Tarn::eNullObjectId;
    KoDbDatabase* database = viewport()->database();
    if (!database)
        return Tarn::eNoDatabase;
    if (sourceViewport.database() != database)
        return Tarn::eWrongDatabase;
    KoDbLayerTable* opened = nullptr;
    if (database->getSymbolTable(opened, KoDb::kForRead) != Tarn::eOk || !opened)
        return Tarn::eMissingSymbolTable;
    // The table and the iterator go however the copy ends, a thrown shortage among the ways.
    KoDbObjectPointer<KoDbLayerTable> table;
    (void)table.acquire(opened);
    KoDbLayerTableIterator* made = nullptr;
    const Tarn::ErrorStatus started = table->newIterator(made);
    const std::unique_ptr<KoDbLayerTableIterator> iterator(made);
    if (started != Tarn::eOk || !iterator)
        return Tarn::eOutOfMemory;
    // An override that finds no room is a shortage of the copy, not an override left out.
    Tarn::ErrorStatus result = Tarn::eOk;
    // Only a shortage of memory ends the loop. Any other refusal of a single property is passed
    // over, and the copy goes on.
    const auto copied = [&](Tarn::ErrorStatus status) {
        if (status == Tarn::eOutOfMemory)
            result = status;
    };
    for (; result == Tarn::eOk && !iterator->done(); iterator->step()) {
        KoDbObjectId layerId;
        if (iterator->getRecordId(layerId) != Tarn::eOk)
            continue;
        // Each layer is opened for write even when the source overrides nothing on it, because
        // this viewport's own overrides have to go first.
        KoDbObjectPointer<KoDbLayerTableRecord> layer(layerId, KoDb::kForWrite);
        if (layer.status() != Tarn::eOk)
            continue;
        copied(layer->removeViewportOverrides(self));
        if (!layer->hasOverrides(sourceViewport))
            continue;
        // Set anew by each query below. A property is copied only when the source really overrides
        // it, so the others go on following the layer itself.
        bool overridden = false;
        const KoCmColor color = layer->color(sourceViewport, overridden);
        if (overridden)
            copied(layer->setColor(color, self));
        const KoDbObjectId linetype = layer->linetypeObjectId(sourceViewport, overridden);
        if (overridden && linetype.isValid())
            copied(layer->setLinetypeObjectId(linetype, self));
        const KoDb::LineWeight weight = layer->lineWeight(sourceViewport, overridden);
        if (overridden)
            copied(layer->setLineWeight(weight, self));
        const KoDbObjectId plotStyle = layer->plotStyleNameId(sourceViewport, overridden);
        if (overridden && plotStyle.isValid())
            copied(layer->setPlotStyleName(plotStyle, self));
    }
    return result;
}

// Standard scales

namespace {

// The scales of the standard scale numbers 2 to 33, paper units per model unit.
constexpr double kStandardScales[] = {
    1.0,      1.0 / 2,  1.0 / 4,  1.0 / 8,  1.0 / 10, 1.0 / 16,   1.0 / 20,  1.0 / 30,  1.0 / 40,  1.0 / 50,  1.0 / 100,
    2.0,      4.0,      8.0,      10.0,     100.0,    1.0 / 1536, 1.0 / 768, 1.0 / 384, 1.0 / 192, 1.0 / 128, 1.0 / 96,
    1.0 / 64, 1.0 / 48, 1.0 / 32, 1.0 / 24, 1.0 / 16, 1.0 / 12,   1.0 / 8,   1.0 / 4,   1.0 / 2,   1.0,
};

} // namespace

std::int32_t KoDbViewport::standardScale() const
{
    const double scale = customScale();
    // Architectural and engineering units read one to one as a foot to a foot.
    const bool imperial = database() && (database()->lunits() == 3 || database()->lunits() == 4);
    // The scale 1 is in the table twice, first as number 2 and last as number 33. The search below
    // would stop at the first, so the units decide here.
    if (scale == 1.0)
        return imperial ? 33 : 2;
    // The tolerance is relative to the scale, and the first match wins. 1/16 is at index 5 and
    // again at index 26, so a scale set as number 28 reads back as 7. Anything not in the table
    // gives 1.
    for (std::int32_t at = 0; at < static_cast<std::int32_t>(std::size(kStandardScales)); ++at)
        if (std::fabs(kStandardScales[at] - scale) <= 1e-10 * scale)
            return at + 2;
    return 1;
}

Tarn::ErrorStatus KoDbViewport::setStandardScale(std::int32_t scale)
{
    // 0 asks for fitting. The number 1, which standardScale returns for a scale outside the table,
    // names no scale and is refused here.
    if (scale == 0)
        return setCustomScale(0.0);
    if (scale < 2 || scale > 33)
        return Tarn::eInvalidInput;
    // Numbers start at 2 and the table at 0: number 8 takes index 6, which is 1/20.
    return setCustomScale(kStandardScales[scale - 2]);
}

Tarn::ErrorStatus kodbEffectivePlotStyleSheet(KoDbViewport* viewport, const char16_t*& name,
                                              const char16_t* overrideName)
{
    if (!viewport)
        return Tarn::eNullObjectPointer;
    if (overrideName) {
        // An override is handed back as the caller's own pointer; neither the layout nor the
        // viewport is asked.
        name = overrideName;
        return Tarn::eOk;
    }
    KoDbObjectPointer<KoDbBlockTableRecord> block(viewport->ownerId(), KoDb::kForRead);
    if (block.status() != Tarn::eOk)
        return block.status();
    KoDbObjectPointer<KoDbPlotSettings> layout(block->getLayoutId(), KoDb::kForRead);
    if (layout.status() != Tarn::eOk)
        return layout.status();
    const char16_t* sheet = layout->getCurrentStyleSheet();
    // The layout is closed when this function returns, so its name is copied into the viewport.
    // The pointer handed out holds until the next such call for the same viewport, or as long as
    // the viewport lives. No sheet gives an empty text, not null.
    auto& kept = viewport->viewportImp()->effectivePlotStyleSheet;
    kept = std::u16string(sheet ? sheet : u"");
    name = kept->c_str();
    return Tarn::eOk;
}
