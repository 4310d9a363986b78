#pragma once

#include <kodb/database/header/header_variable.h>
#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/date.h>
#include <kodb/foundation/colors/color.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>

#include <cstdint>
#include <string>

namespace kodb {

/// The value of one header variable. The variable's type says which members hold it: integer for switches,
/// codes, integers, line weights and characters; real for reals, points and vectors; id, text and color for
/// their kinds; integer (the Julian day) and milliseconds for a date.
struct KODB_API HeaderValue
{
    std::int32_t integer = 0;
    std::int32_t milliseconds = 0;
    double real[3] = {0.0, 0.0, 0.0};
    KoDbObjectId id;
    std::u16string text;
    KoCmColor color;

    static HeaderValue ofInt(std::int32_t value);
    static HeaderValue ofReal(double value);
    static HeaderValue ofPoint(double x, double y, double z = 0.0);
    static HeaderValue ofId(KoDbObjectId value);
    static HeaderValue ofText(const char16_t* value);
    static HeaderValue ofColor(const KoCmColor& value);
    static HeaderValue ofDate(const KoDbDate& value);

    KoGePoint2d point2d() const { return {real[0], real[1]}; }
    KoGePoint3d point3d() const { return {real[0], real[1], real[2]}; }
    KoGeVector3d vector3d() const { return {real[0], real[1], real[2]}; }
    KoDbDate date() const;

    /// Whether the members that a value of the type uses are equal.
    bool equals(const HeaderValue& other, HeaderType type) const;
};

/// The value a variable has in a new header.
KODB_API HeaderValue initialHeaderValue(HeaderKey key);

/// Whether the variable accepts the value: eOk, or the status of its check.
KODB_API Tarn::ErrorStatus checkHeaderValue(HeaderKey key, const HeaderValue& value);

} // namespace kodb
