/*
 * Generates a getter and a setter of the database for each header variable in the two included
 * lists, and adds by hand the accessors that combine several variables. Getters go through stored,
 * which reads the current value from the header; setters wrap their argument in a HeaderValue and
 * pass it to change, whose status they return. The database itself keeps none of these values
 * here: the header does. The accessors written out below cover time zones, orthographic origins,
 * whole coordinate systems, the plot style name and local dates, and are mostly built on the
 * generated ones.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/header/header.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/strings/ko_string.h>

#include "database/header/unit_tables.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <utility>

using kodb::HeaderKey;
using kodb::HeaderValue;

namespace {

// The value a getter reads, without copying it where it is the stored one.
const HeaderValue& stored(const KoDbDatabase* database, HeaderKey key, std::optional<HeaderValue>& scratch)
{
    // The result may refer into scratch, so scratch must live as long as the reference is used.
    // The getters therefore declare it themselves and return a copy.
    return kodb::headerOf(database).current(key, scratch);
}

Tarn::ErrorStatus change(const KoDbDatabase* database, HeaderKey key, const HeaderValue& value)
{
    return kodb::headerOf(database).setValue(key, value);
}

Tarn::ErrorStatus copyOut(const HeaderValue& value, char16_t*& out)
{
    return koutNewString(value.text.c_str(), out);
}

} // namespace

// clang-format off
#define KODB_HEADER_DEFINE(type, getter, setter, key, read, make) \
    type KoDbDatabase::getter() const { std::optional<HeaderValue> scratch; const HeaderValue& v = stored(this, HeaderKey::key, scratch); return read; } \
    Tarn::ErrorStatus KoDbDatabase::setter(type value) { return change(this, HeaderKey::key, make); }
// As above, but the setter takes a const reference, for the larger types. In both macros the read
// expression must use the name v and the make expression the name value, since they are pasted
// into bodies that declare those names.
#define KODB_HEADER_DEFINE_REF(type, getter, setter, key, read, make) \
    type KoDbDatabase::getter() const { std::optional<HeaderValue> scratch; const HeaderValue& v = stored(this, HeaderKey::key, scratch); return read; } \
    Tarn::ErrorStatus KoDbDatabase::setter(const type& value) { return change(this, HeaderKey::key, make); }
#define KODB_HEADER_DEFINE_Bool(g, s, k) KODB_HEADER_DEFINE(bool, g, s, k, v.integer != 0, HeaderValue::ofInt(value ? 1 : 0))
#define KODB_HEADER_DEFINE_Byte(g, s, k) KODB_HEADER_DEFINE(std::uint8_t, g, s, k, static_cast<std::uint8_t>(v.integer), HeaderValue::ofInt(value))
#define KODB_HEADER_DEFINE_Short(g, s, k) KODB_HEADER_DEFINE(std::int16_t, g, s, k, static_cast<std::int16_t>(v.integer), HeaderValue::ofInt(value))
#define KODB_HEADER_DEFINE_ShortInRegister(g, s, k) KODB_HEADER_DEFINE(std::int16_t, g, s, k, static_cast<std::int16_t>(v.integer), HeaderValue::ofInt(value))
#define KODB_HEADER_DEFINE_Int(g, s, k) KODB_HEADER_DEFINE(std::int32_t, g, s, k, v.integer, HeaderValue::ofInt(value))
#define KODB_HEADER_DEFINE_Char16(g, s, k) KODB_HEADER_DEFINE(char16_t, g, s, k, static_cast<char16_t>(v.integer), HeaderValue::ofInt(value))
#define KODB_HEADER_DEFINE_LineWeight(g, s, k) KODB_HEADER_DEFINE(std::int32_t, g, s, k, v.integer, HeaderValue::ofInt(value))
#define KODB_HEADER_DEFINE_Real(g, s, k) KODB_HEADER_DEFINE(double, g, s, k, v.real[0], HeaderValue::ofReal(value))
#define KODB_HEADER_DEFINE_Id(g, s, k) KODB_HEADER_DEFINE(KoDbObjectId, g, s, k, v.id, HeaderValue::ofId(value))
#define KODB_HEADER_DEFINE_Point2d(g, s, k) KODB_HEADER_DEFINE_REF(KoGePoint2d, g, s, k, v.point2d(), HeaderValue::ofPoint(value.x, value.y))
#define KODB_HEADER_DEFINE_Point3d(g, s, k) KODB_HEADER_DEFINE_REF(KoGePoint3d, g, s, k, v.point3d(), HeaderValue::ofPoint(value.x, value.y, value.z))
#define KODB_HEADER_DEFINE_Vector3d(g, s, k) KODB_HEADER_DEFINE_REF(KoGeVector3d, g, s, k, v.vector3d(), HeaderValue::ofPoint(value.x, value.y, value.z))
#define KODB_HEADER_DEFINE_Color(g, s, k) KODB_HEADER_DEFINE_REF(KoCmColor, g, s, k, v.color, HeaderValue::ofColor(value))
#define KODB_HEADER_DEFINE_Date(g, s, k) KODB_HEADER_DEFINE_REF(KoDbDate, g, s, k, v.date(), HeaderValue::ofDate(value))
// Text cannot be returned by value like the others: the getter gives a new string through its
// argument and returns the status of making it.
#define KODB_HEADER_DEFINE_String(g, s, k) \
    Tarn::ErrorStatus KoDbDatabase::g(char16_t*& value) const { std::optional<HeaderValue> scratch; return copyOut(stored(this, HeaderKey::k, scratch), value); } \
    Tarn::ErrorStatus KoDbDatabase::s(const char16_t* value) { return change(this, HeaderKey::k, HeaderValue::ofText(value)); }
// The type column of a row picks the macro by token pasting: a row of type Real expands
// KODB_HEADER_DEFINE_Real. A new type in the lists needs a macro of that name above; further
// columns are dropped here.
#define KODB_HEADER_VARIABLE(key, name, getter, setter, type, ...) KODB_HEADER_DEFINE_##type(getter, setter, key)
#include <kodb/database/header/header_variables.inc>
#include <kodb/database/header/dimension_variables.inc>
#undef KODB_HEADER_VARIABLE
// clang-format on

bool KoDbDatabase::isValidLineWeight(std::int32_t weight)
{
    // 255 is the index that stands for a weight outside the table.
    return kodb::lineWeightIndex(weight) != 255;
}

std::int32_t KoDbDatabase::getNearestLineWeight(std::int32_t weight)
{
    return kodb::nearestLineWeight(weight);
}

Tarn::ErrorStatus KoDbDatabase::setTimeZoneAsUtcOffset(double hours)
{
    std::int32_t code = 0;
    // The offset is turned into a time zone code first; an offset without one changes nothing.
    if (!kodb::timeZoneOfOffset(hours, &code))
        return Tarn::eInvalidInput;
    return setTimeZone(code);
}

Tarn::ErrorStatus KoDbDatabase::getTimeZoneInfo(std::int32_t code, double& hours, KoString& description) const
{
    if (!kodb::findTimeZone(code, &hours))
        return Tarn::eInvalidInput;
    const double whole = std::trunc(std::fabs(hours));
    // Sign, hours and minutes are split from the absolute value, so that a negative offset does
    // not give negative minutes. The added 0.5 rounds to the nearest minute: -3.5 gives whole 3
    // and minutes 30, hence "UTC-03:30".
    const int minutes = static_cast<int>((std::fabs(hours) - whole) * 60.0 + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "UTC%c%02d:%02d", hours < 0 ? '-' : '+', static_cast<int>(whole), minutes);
    description = KoString(text);
    return Tarn::eOk;
}

namespace {

// The orthographic views in the order that callers number them: top, bottom, front, back, left, right.
HeaderKey orthographicOrigin(std::int16_t view, bool paper)
{
    constexpr HeaderKey kModel[] = {HeaderKey::kUcsorgtop,  HeaderKey::kUcsorgbottom, HeaderKey::kUcsorgfront,
                                    HeaderKey::kUcsorgback, HeaderKey::kUcsorgleft,   HeaderKey::kUcsorgright};
    constexpr HeaderKey kPaper[] = {HeaderKey::kPucsorgtop,  HeaderKey::kPucsorgbottom, HeaderKey::kPucsorgfront,
                                    HeaderKey::kPucsorgback, HeaderKey::kPucsorgleft,   HeaderKey::kPucsorgright};
    // kCount serves as "no such view"; callers must not use it as a key.
    if (view < 1 || view > 6)
        return HeaderKey::kCount;
    // Views count from 1, the arrays from 0: view 3 in paper space is kPaper[2], the front origin.
    return (paper ? kPaper : kModel)[view - 1];
}

// A view that is none of the six reads as the right view.
KoGePoint3d originOf(const KoDbDatabase* database, std::int16_t view, bool paper)
{
    constexpr std::int16_t kRightView = 6;
    // The number is brought into range before the lookup, so kCount cannot come back: view 0 and
    // view 9 both become 6, the right view.
    const HeaderKey key = orthographicOrigin(view < 1 || view > 5 ? kRightView : view, paper);
    std::optional<HeaderValue> scratch;
    return stored(database, key, scratch).point3d();
}

void setOriginOf(const KoDbDatabase* database, const KoGePoint3d& origin, std::int16_t view, bool paper)
{
    const HeaderKey key = orthographicOrigin(view, paper);
    // Unlike reading, writing to a view outside 1 to 6 does nothing; it must not fall on the right
    // view and overwrite its origin.
    if (key != HeaderKey::kCount)
        kodb::headerOf(database).storeValue(key, HeaderValue::ofPoint(origin.x, origin.y, origin.z));
}

} // namespace

namespace {

// The values that make up the coordinate system of one space.
struct UcsKeys
{
    HeaderKey origin, xAxis, yAxis, name, orthoRef, orthoView;
};

constexpr UcsKeys kModelUcs{HeaderKey::kUcsorg,  HeaderKey::kUcsxdir,     HeaderKey::kUcsydir,
                            HeaderKey::kUcsname, HeaderKey::kUcsorthoref, HeaderKey::kUcsorthoview};
constexpr UcsKeys kPaperUcs{HeaderKey::kPucsorg,  HeaderKey::kPucsxdir,     HeaderKey::kPucsydir,
                            HeaderKey::kPucsname, HeaderKey::kPucsorthoref, HeaderKey::kPucsorthoview};

// A free system from its three parts. The origin goes first: a drawing that may not be written refuses it before
// anything changed.
Tarn::ErrorStatus setWholeUcs(const KoDbDatabase* database, const UcsKeys& keys, const KoGePoint3d& origin,
                              const KoGeVector3d& xAxis, const KoGeVector3d& yAxis)
{
    const KoGeVector3d x = xAxis.normal();
    const KoGeVector3d y = yAxis.normal();
    // The axes may come in any length but must be at right angles: (2,0,0) and (0,3,0) are stored
    // as (1,0,0) and (0,1,0), while (1,0,0) with (1,1,0) gives eBadUCS. The length test refuses an
    // axis that normal() could not bring to unit length. Nothing has been stored yet at this
    // point.
    if (!x.isUnitLength() || !y.isUnitLength() || !x.isPerpendicularTo(y))
        return Tarn::eBadUCS;
    // Name and orthographic reference are cleared and the view set to 0, because a system given by
    // its axes is neither a named nor an orthographic one. Afterwards isUcsOrthographic, or
    // isPucsOrthographic for paper space, answers false.
    const std::pair<HeaderKey, HeaderValue> parts[] = {
        {keys.origin, HeaderValue::ofPoint(origin.x, origin.y, origin.z)},
        {keys.xAxis, HeaderValue::ofPoint(x.x, x.y, x.z)},
        {keys.yAxis, HeaderValue::ofPoint(y.x, y.y, y.z)},
        {keys.name, HeaderValue::ofId(KoDbObjectId())},
        {keys.orthoRef, HeaderValue::ofId(KoDbObjectId())},
        {keys.orthoView, HeaderValue::ofInt(0)},
    };
    for (const auto& [key, value] : parts)
        if (const Tarn::ErrorStatus status = change(database, key, value); status != Tarn::eOk)
            return status;
    return Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus KoDbDatabase::setUcs(const KoGePoint3d& origin, const KoGeVector3d& xAxis, const KoGeVector3d& yAxis)
{
    return setWholeUcs(this, kModelUcs, origin, xAxis, yAxis);
}

Tarn::ErrorStatus KoDbDatabase::setPucs(const KoGePoint3d& origin, const KoGeVector3d& xAxis, const KoGeVector3d& yAxis)
{
    return setWholeUcs(this, kPaperUcs, origin, xAxis, yAxis);
}

KoGePoint3d KoDbDatabase::worldUcsBaseOrigin(std::int16_t view) const
{
    return originOf(this, view, false);
}

void KoDbDatabase::setWorldUcsBaseOrigin(const KoGePoint3d& origin, std::int16_t view)
{
    setOriginOf(this, origin, view, false);
}

KoGePoint3d KoDbDatabase::worldPucsBaseOrigin(std::int16_t view) const
{
    return originOf(this, view, true);
}

void KoDbDatabase::setWorldPucsBaseOrigin(const KoGePoint3d& origin, std::int16_t view)
{
    setOriginOf(this, origin, view, true);
}

bool KoDbDatabase::isUcsOrthographic(std::int16_t& view) const
{
    // The argument is written in either case; 0 means that the system is not orthographic.
    view = ucsOrthoView();
    return view != 0;
}

bool KoDbDatabase::isPucsOrthographic(std::int16_t& view) const
{
    view = pucsOrthoView();
    return view != 0;
}

Tarn::ErrorStatus KoDbDatabase::setCePlotStyleName(std::int32_t type, KoDbObjectId id)
{
    constexpr std::int32_t kByObjectId = 3;
    // Type 3 names the plot style by its id and so needs one that is not null; for types 0 to 2
    // the id is ignored.
    if (type < 0 || type > kByObjectId || (type == kByObjectId && id.isNull()))
        return Tarn::eInvalidInput;
    if (const Tarn::ErrorStatus status = setCePlotStyleNameType(type); status != Tarn::eOk)
        return status;
    // For the other types a null id is stored, so that no id of an earlier style stays behind the
    // new type.
    return setCePlotStyleNameId(type == kByObjectId ? id : KoDbObjectId());
}

std::int32_t KoDbDatabase::getCePlotStyleNameId(KoDbObjectId& id) const
{
    // Two values come back: the id through the argument and the type as the result. The id has a
    // meaning of its own only for type 3.
    id = cePlotStyleNameId();
    return getCePlotStyleNameType();
}

KoDbDate KoDbDatabase::tdcreate() const
{
    // The local time is computed on each call from the universal one, on a copy, so the stored
    // date does not change.
    KoDbDate local = tducreate();
    local.universalToLocal();
    return local;
}

KoDbDate KoDbDatabase::tdupdate() const
{
    KoDbDate local = tduupdate();
    local.universalToLocal();
    return local;
}
