// Gradient fills: the library's own table of gradient functions, the colour at a point, the settings of a gradient
// hatch and the self-contained block through which a gradient passes formats that have no gradient fields.
//
// A gradient function takes a point of the fill's box, turned by the gradient angle about the box's centre and
// brought to (u, v) in [0, 1] x [0, 1], and gives t in [0, 1]: t = 0 is the first stop's colour, t = 1 the last's.
// docs/hatches.md lists the formulas.

#include <kodb/entities/hatches/hatch.h>
#include <kodb/foundation/colors/color.h>
#include <kodb/foundation/colors/color_conversions.h>
#include <kodb/foundation/colors/entity_color.h>

#include "entities/hatches/hatch_imp.h"
#include "foundation/strings/ascii_case.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

namespace {

// Evaluates gradient fills and keeps and transports their settings. To colour a point,
// gradientParameterAt turns it into unit coordinates of the box, a GradientFunctionRef made from
// the table gives t, and colorAtParameter mixes the two end colours. The KoDbHatch setters check
// their arguments and write to the HatchGradient of the implementation object, which the
// evaluation reads afresh. The two serialising functions carry the same settings through a byte
// block, and their fields must stay in the same order on both sides.
constexpr std::size_t kLongestGradientName = 32;
// The limit for a name read from a block; setGradient has the tighter limit of 32, counted with
// the suffix.
constexpr std::size_t kLongestStoredName = 34;
// The kind picks the parts of a block: 2 holds numbers then name, 3 the numbers alone, 4 the name
// alone. For another kind the writer gives a bare header, and the reader takes nothing from the
// body.
constexpr std::uint32_t kBlockNumbersAndName = 2;
constexpr std::uint32_t kBlockNumbers = 3;
constexpr std::uint32_t kBlockName = 4;
// Two 32-bit values: the size of the whole block, header included, then the kind.
constexpr std::uint32_t kHeaderSize = 8;
// The shifted forms move what lies at the middle of the box to a quarter of it.
constexpr double kShiftedCentre = 0.25;

using GradientFunction = double (*)(double u, double v);

double linear(double u, double)
{
    return u;
}

// A parabola across u: 0 at both sides, 1 in the middle, and 0.75 at u = 0.25, where w is -0.5.
double cylinder(double u, double)
{
    const double w = 2.0 * u - 1.0;
    return 1.0 - w * w;
}

// The distance from the centre is measured against that of a corner, so t is 1 at the centre and 0
// at the corners. The middle of a side, such as (0.5, 0), still has about 0.29.
double spherical(double u, double v)
{
    const double r = std::hypot(u - 0.5, v - 0.5) / std::hypot(0.5, 0.5);
    return 1.0 - std::min(r, 1.0);
}

// The centre lies at the middle of the side v = 0, and the two far corners are the most distant
// points, giving 0. At (0.5, 1) about 0.11 is left.
double hemispherical(double u, double v)
{
    const double r = std::hypot(u - 0.5, v) / std::hypot(0.5, 1.0);
    return 1.0 - std::min(r, 1.0);
}

// Rises with v alone, quickly at first: 0 at v = 0, 0.75 at v = 0.5 and 1 at v = 1.
double curved(double, double v)
{
    const double w = 1.0 - v;
    return 1.0 - w * w;
}

// An inverted entry shares the function of its plain form and has t replaced by 1 - t after the
// call. The radial flag does not affect t; it is only reported through gradientIsRadial.
struct GradientEntry
{
    std::u16string_view name;
    GradientFunction function;
    bool inverted;
    bool radial;
};

// The named gradients; each also answers its name followed by "SHIFTED".
constexpr GradientEntry kGradients[] = {
    {u"LINEAR", linear, false, false},
    {u"CYLINDER", cylinder, false, false},
    {u"INVCYLINDER", cylinder, true, false},
    {u"SPHERICAL", spherical, false, true},
    {u"INVSPHERICAL", spherical, true, true},
    {u"HEMISPHERICAL", hemispherical, false, true},
    {u"INVHEMISPHERICAL", hemispherical, true, true},
    {u"CURVED", curved, false, false},
    {u"INVCURVED", curved, true, false},
};

// The comparison is exact, so the name must be in capitals and without the "SHIFTED" suffix, as
// setGradient stores it. The pointer returned is into the static table and stays valid.
const GradientEntry* gradientNamed(std::u16string_view name)
{
    for (const GradientEntry& entry : kGradients)
        if (entry.name == name)
            return &entry;
    return nullptr;
}

double shiftedCoordinate(double x)
{
    return x < kShiftedCentre ? 0.5 * x / kShiftedCentre : 0.5 + 0.5 * (x - kShiftedCentre) / (1.0 - kShiftedCentre);
}

// The colour of each stop as red, green and blue.
void rgbOf(const KoCmColor& color, double rgb[3])
{
    const KoCmEntityColor resolved = resolveColor(color.entityColor());
    rgb[0] = resolved.red();
    rgb[1] = resolved.green();
    rgb[2] = resolved.blue();
}

// Bounded little-endian reading of a block.
class BlockReader
{
public:
    BlockReader(const unsigned char* bytes, std::uint32_t size) : mBytes(bytes), mSize(size) {}
    template <typename T>
    bool read(T& value)
    {
        // A failed read changes neither the value nor the position. The subtraction is unsigned
        // and would wrap if the position were past the end, which the second test catches.
        if (mSize - mAt < sizeof(T) || mAt > mSize)
            return false;
        // Copying bytes lets a value lie at any offset, without regard to alignment. The byte
        // order is not changed, so it is the machine's own.
        std::memcpy(&value, mBytes + mAt, sizeof(T));
        mAt += sizeof(T);
        return true;
    }
    bool skip(std::uint32_t count)
    {
        // The count is held against what is left, not added to the position, because a huge count
        // from the block could make that sum wrap.
        if (count > mSize - mAt)
            return false;
        mAt += count;
        return true;
    }
    std::uint32_t left() const { return mSize - mAt; }
    const unsigned char* here() const { return mBytes + mAt; }

private:
    const unsigned char* mBytes;
    std::uint32_t mSize;
    std::uint32_t mAt = 0;
};

// Without a buffer it only counts, so one run of the same code measures a block and a second one
// writes it. It knows no end of the buffer: the caller must provide the size that the measuring
// run gave.
class BlockWriter
{
public:
    explicit BlockWriter(unsigned char* bytes) : mBytes(bytes) {}
    template <typename T>
    void write(const T& value)
    {
        if (mBytes)
            std::memcpy(mBytes + mAt, &value, sizeof(T));
        mAt += sizeof(T);
    }
    void writeBytes(const void* data, std::uint32_t count)
    {
        if (mBytes && count > 0)
            std::memcpy(mBytes + mAt, data, count);
        mAt += count;
    }
    unsigned char* here() { return mBytes ? mBytes + mAt : nullptr; }
    void advance(std::uint32_t count) { mAt += count; }
    std::uint32_t at() const { return mAt; }

private:
    unsigned char* mBytes;
    std::uint32_t mAt = 0;
};

} // namespace

namespace kodb {

// The shift bends the coordinates before the function, the inversion acts on its result, and the
// clamp comes last. Cylinder at u = 0.25 gives 0.75, or 0.25 when inverted; with the shift, u
// becomes 0.5 and the two results are 1 and 0. Without a function every point gets 0.5, the middle
// between the end colours.
double GradientFunctionRef::operator()(double u, double v) const
{
    if (!function)
        return 0.5;
    if (shifted) {
        u = shiftedCoordinate(u);
        v = shiftedCoordinate(v);
    }
    const double t = function(u, v);
    return std::clamp(inverted ? 1.0 - t : t, 0.0, 1.0);
}

GradientFunctionRef gradientFunction(std::u16string_view name, bool shifted)
{
    const GradientEntry* entry = gradientNamed(name);
    if (!entry)
        return {};
    return {entry->function, entry->inverted, shifted};
}

bool gradientIsRadial(std::u16string_view name)
{
    const GradientEntry* entry = gradientNamed(name);
    return entry && entry->radial;
}

} // namespace kodb

// The stored shift acts as a switch: 0.3 bends the coordinates just as much as 1.
kodb::GradientFunctionRef KoDbImpHatch::gradientFunction() const
{
    return kodb::gradientFunction(gradient.name, gradient.shift != 0.0f);
}

// Only the first two stops count. With fewer than two, as after reading a block without stops, the
// gradient runs from blue to white.
void KoDbImpHatch::interpolationColors(KoCmColor& start, KoCmColor& end) const
{
    if (gradient.colors.size() >= 2) {
        start = gradient.colors[0];
        end = gradient.colors[1];
        return;
    }
    (void)start.setRGB(0, 0, 255);
    (void)end.setRGB(255, 255, 255);
}

// A t that is not a number is taken as 0, since a clamp would let it through and its conversion to
// a byte would be undefined.
KoCmColor KoDbImpHatch::colorAtParameter(double t, const KoCmColor& start, const KoCmColor& end)
{
    double from[3], to[3];
    rgbOf(start, from);
    rgbOf(end, to);
    std::uint8_t rgb[3];
    // A value outside 0 to 1, which a caller may give, stays with the nearer end colour.
    const double at = std::isnan(t) ? 0.0 : std::clamp(t, 0.0, 1.0);
    // Each channel is mixed on its own and cut off, not rounded: halfway from 0 to 255 gives 127.
    // At t = 1 the end colour comes out exactly.
    for (int k = 0; k < 3; ++k)
        rgb[k] = static_cast<std::uint8_t>(std::trunc(from[k] + (to[k] - from[k]) * at));
    KoCmColor result;
    (void)result.setRGB(rgb[0], rgb[1], rgb[2]);
    return result;
}

// The turn is made in unit coordinates about (0.5, 0.5), so the angle is relative to a square and
// not to the box's true proportions. For a box from (0, 0) to (10, 5) the point (10, 2.5) becomes
// (1, 0.5); an angle of 0 leaves it there, and a quarter turn takes it to (0.5, 0).
double kodb::gradientParameterAt(const GradientFunctionRef& function, double x, double y, const KoGePoint2d& boxMin,
                                 const KoGePoint2d& boxMax, float cosine, float sine)
{
    const double w = boxMax.x - boxMin.x;
    const double h = boxMax.y - boxMin.y;
    // A box without width or height puts every point at the middle of that axis and avoids a
    // division by zero.
    const float u = w != 0.0 ? static_cast<float>(x / w - boxMin.x / w) : 0.5f;
    const float v = h != 0.0 ? static_cast<float>(y / h - boxMin.y / h) : 0.5f;
    const float du = u - 0.5f;
    const float dv = v - 0.5f;
    // A turn can carry a corner out of the unit square, which the clamp undoes: at 45 degrees the
    // corner (1, 1) would reach about 1.21.
    const float ru = std::clamp(cosine * du + sine * dv + 0.5f, 0.0f, 1.0f);
    const float rv = std::clamp(-sine * du + cosine * dv + 0.5f, 0.0f, 1.0f);
    return function(ru, rv);
}

KoCmColor KoDbImpHatch::gradientColorAt(const KoGePoint2d& point, const KoGePoint2d& boxMin,
                                        const KoGePoint2d& boxMax) const
{
    KoCmColor start, end;
    interpolationColors(start, end);
    const auto angle = static_cast<float>(gradient.angle);
    const double t = kodb::gradientParameterAt(gradientFunction(), point.x, point.y, boxMin, boxMax, std::cos(angle),
                                               std::sin(angle));
    return colorAtParameter(t, start, end);
}

// The settings

KoDbHatch::GradientPatternType KoDbHatch::gradientType() const
{
    return hatchImp()->gradient.type;
}

// The pointer leads into the hatch's own string and must not be kept across a change of the name.
const char16_t* KoDbHatch::gradientName() const
{
    return hatchImp()->gradient.name.c_str();
}

// Accepts names in either case and stores them in capitals without the suffix, the form the table
// lookup needs. The suffix is dropped without touching the stored shift, which setGradientShift
// alone sets among the setters here. On failure the old gradient stays.
Tarn::ErrorStatus KoDbHatch::setGradient(GradientPatternType type, const char16_t* name)
{
    assertWriteEnabled();
    if (type == kUserDefinedGradient)
        return Tarn::eNotImplementedYet;
    if (type != kPreDefinedGradient || !name)
        return Tarn::eInvalidInput;
    const std::u16string upper = kodb::asciiUppercase(name);
    if (upper.empty() || upper.size() > kLongestGradientName)
        return Tarn::eInvalidInput;
    std::u16string_view base = upper;
    // "LINEARSHIFTED" becomes "LINEAR"; the bare word "SHIFTED" is left whole and then fails the
    // lookup.
    if (base.size() > 7 && base.substr(base.size() - 7) == u"SHIFTED")
        base.remove_suffix(7);
    // Only names of the table are taken: a name from a file never selects anything else.
    if (!gradientNamed(base))
        return Tarn::eNullHandle;
    hatchImp()->gradient.type = type;
    hatchImp()->gradient.name = std::u16string(base);
    return Tarn::eOk;
}

double KoDbHatch::gradientAngle() const
{
    return hatchImp()->gradient.angle;
}

Tarn::ErrorStatus KoDbHatch::setGradientAngle(double angle)
{
    assertWriteEnabled();
    hatchImp()->gradient.angle = angle;
    return Tarn::eOk;
}

double KoDbHatch::gradientShift() const
{
    return hatchImp()->gradient.shift;
}

Tarn::ErrorStatus KoDbHatch::setGradientShift(float shift)
{
    assertWriteEnabled();
    // Written as a negated range so that a value that is not a number is refused too, as every
    // comparison with it is false. The tint setters do the same.
    if (!(shift >= 0.0f && shift <= 1.0f))
        return Tarn::eInvalidInput;
    hatchImp()->gradient.shift = shift;
    return Tarn::eOk;
}

float KoDbHatch::getShadeTintValue() const
{
    return hatchImp()->gradient.shadeTint;
}

Tarn::ErrorStatus KoDbHatch::setShadeTintValue(float value)
{
    if (!(value >= 0.0f && value <= 1.0f))
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    hatchImp()->gradient.shadeTint = value;
    return Tarn::eOk;
}

// A one-colour gradient runs from its colour to the same hue and saturation at the lightness of the tint.
Tarn::ErrorStatus KoDbHatch::setShadeTintValueAndColor2(float value)
{
    kodb::HatchGradient& g = hatchImp()->gradient;
    // There must be a second colour to overwrite, and the mode must be on; a refused call leaves
    // tint and colours alone.
    if (!g.oneColorMode || g.colors.size() < 2)
        return Tarn::eInvalidContext;
    if (!(value >= 0.0f && value <= 1.0f))
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    g.shadeTint = value;
    std::int32_t hue = 0, saturation = 0, lightness = 0, red = 0, green = 0, blue = 0;
    RGBToHSL(g.colors[0].red(), g.colors[0].green(), g.colors[0].blue(), hue, saturation, lightness);
    // Lightness is passed in hundredths, so a tint of 0.5 becomes 50; the fraction is cut off. The
    // first colour is the source and stays unchanged.
    HSLToRGB(hue, saturation, static_cast<std::int32_t>(value * 100.0f), red, green, blue);
    (void)g.colors[1].setRGB(static_cast<std::uint8_t>(red), static_cast<std::uint8_t>(green),
                             static_cast<std::uint8_t>(blue));
    return Tarn::eOk;
}

bool KoDbHatch::getGradientOneColorMode() const
{
    return hatchImp()->gradient.oneColorMode;
}

Tarn::ErrorStatus KoDbHatch::setGradientOneColorMode(bool oneColor)
{
    assertWriteEnabled();
    hatchImp()->gradient.oneColorMode = oneColor;
    return Tarn::eOk;
}

// Hands out pointers into the hatch's own arrays, null when they are empty. They hold only until
// the colours are next set or read from a block.
Tarn::ErrorStatus KoDbHatch::getGradientColors(std::uint32_t& count, const KoCmColor*& colors,
                                               const float*& values) const
{
    const kodb::HatchGradient& g = hatchImp()->gradient;
    count = static_cast<std::uint32_t>(g.colors.size());
    colors = g.colors.empty() ? nullptr : g.colors.data();
    values = g.values.empty() ? nullptr : g.values.data();
    return Tarn::eOk;
}

// Two stops at 0 and 1, each by true colour or by colour index; an indexed colour is kept as its true colour.
Tarn::ErrorStatus KoDbHatch::setGradientColors(std::uint32_t count, const KoCmColor* colors, const float* values)
{
    assertWriteEnabled();
    if (count < 2)
        return Tarn::eInvalidInput;
    if (count > 2)
        return Tarn::eNotImplementedYet;
    if (!colors || !values || !(values[0] == 0.0f) || !(values[1] == 1.0f))
        return Tarn::eInvalidInput;
    // The stops are gathered aside, so a bad second colour leaves the hatch with its old ones.
    std::vector<KoCmColor> stops;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (!colors[i].isByColor() && !colors[i].isByTCI())
            return Tarn::eBadColor;
        KoCmColor stop = colors[i];
        if (stop.isByTCI()) {
            // Index 7 is fixed as white here and does not go through the lookup; the other indexes
            // take their colour from it. The three bytes are then red, green and blue from the top
            // down.
            const std::uint16_t index = stop.colorIndex();
            const std::uint32_t rgb =
                index == 7 ? 0xFFFFFFu : KoCmEntityColor::lookUpRGB(static_cast<std::uint8_t>(index));
            (void)stop.setRGB(static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                              static_cast<std::uint8_t>(rgb));
        }
        stops.push_back(stop);
    }
    kodb::HatchGradient& g = hatchImp()->gradient;
    g.colors = std::move(stops);
    g.values.assign(values, values + count);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbHatch::evaluateGradientColorAt(const KoGePoint3d& point, KoCmColor& color) const
{
    KoGePoint2d min, max;
    if (!hatchImp()->extents2d(min, max))
        return Tarn::eInvalidInput;
    // The point is brought into the hatch's plane first, because the box is two-dimensional and
    // lies in that plane.
    color = hatchImp()->gradientColorAt(hatchImp()->toPlane(point), min, max);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbHatch::evaluateGradientColorAt(float value, KoCmColor& color) const
{
    KoCmColor start, end;
    hatchImp()->interpolationColors(start, end);
    color = KoDbImpHatch::colorAtParameter(value, start, end);
    return Tarn::eOk;
}

// The block

Tarn::ErrorStatus kodbSerializeOutGradient(const KoDbHatch* hatch, void* buffer, std::uint32_t& size,
                                           std::uint32_t kind, int version)
{
    if (!hatch)
        return Tarn::eNullObjectPointer;
    const kodb::HatchGradient& g = hatch->hatchImp()->gradient;
    BlockWriter out(static_cast<unsigned char*>(buffer));
    // The header is left open and filled in last, when the total size is known.
    out.advance(kHeaderSize);
    if (kind == kBlockNumbersAndName || kind == kBlockNumbers) {
        out.write(static_cast<std::uint32_t>(hatch->hatchObjectType()));
        out.write(static_cast<std::uint32_t>(g.type));
        out.write(g.angle);
        out.write(static_cast<double>(g.shift));
        out.write(static_cast<std::uint32_t>(g.oneColorMode ? 1 : 0));
        out.write(static_cast<double>(g.shadeTint));
        out.write(static_cast<std::uint32_t>(g.colors.size()));
        for (std::size_t i = 0; i < g.colors.size(); ++i) {
            // A stop without a stored value is written with 0, which keeps the number of values
            // equal to the count written before.
            out.write(static_cast<double>(i < g.values.size() ? g.values[i] : 0.0f));
            std::uint32_t length = 0;
            // The colour reports its own length, and the position moves on by that. If it fails,
            // the function returns with the header unwritten and the size unchanged, so a buffer
            // may be partly filled.
            if (const Tarn::ErrorStatus status = g.colors[i].serializeOut(out.here(), &length, version);
                status != Tarn::eOk)
                return status;
            out.advance(length);
        }
    }
    if (kind == kBlockNumbersAndName || kind == kBlockName) {
        std::string ansi;
        // One byte a character; anything beyond ASCII becomes a question mark.
        for (const char16_t c : g.name)
            ansi.push_back(c < 128 ? static_cast<char>(c) : '?');
        // The length counts the closing zero, so "LINEAR" is stored as 7 and its bytes; an empty
        // name is a 0 with no bytes after it.
        const std::uint32_t length = ansi.empty() ? 0 : static_cast<std::uint32_t>(ansi.size() + 1);
        out.write(length);
        out.writeBytes(ansi.c_str(), length);
    }
    size = out.at();
    if (buffer) {
        std::memcpy(buffer, &size, sizeof size);
        std::memcpy(static_cast<unsigned char*>(buffer) + 4, &kind, sizeof kind);
    }
    return Tarn::eOk;
}

// Every count and length is held against the bytes given; the hatch changes only when the whole block was read.
Tarn::ErrorStatus kodbSerializeInGradient(KoDbHatch* hatch, const void* buffer, std::uint32_t& size)
{
    if (!hatch || !buffer)
        return Tarn::eInvalidInput;
    BlockReader in(static_cast<const unsigned char*>(buffer), size);
    std::uint32_t total = 0, kind = 0;
    // The size the block claims must cover its header and fit into the bytes given.
    if (!in.read(total) || !in.read(kind) || total > size || total < kHeaderSize)
        return Tarn::eInvalidInput;
    // A second reader ends at the block's own size, so data that follows it in a larger buffer is
    // never taken for part of it.
    BlockReader block(static_cast<const unsigned char*>(buffer), total);
    (void)block.skip(kHeaderSize);
    // Tells the caller how long the block is, and does so even when its contents are refused
    // further down.
    size = total;
    // Starting from the current settings means that a block with only a name keeps the numbers,
    // and one with only numbers keeps the name.
    kodb::HatchGradient read = hatch->hatchImp()->gradient;
    std::uint32_t objectType = hatch->hatchObjectType();
    bool numbers = false;
    if (kind == kBlockNumbersAndName || kind == kBlockNumbers) {
        std::uint32_t gradientType = 0, oneColor = 0, count = 0;
        double angle = 0.0, shift = 0.0, tint = 0.0;
        // The same order and widths as in kodbSerializeOutGradient: these fields take 40 bytes, so
        // the first stop begins at byte 48 of the block.
        if (!block.read(objectType) || !block.read(gradientType) || !block.read(angle) || !block.read(shift) ||
            !block.read(oneColor) || !block.read(tint) || !block.read(count))
            return Tarn::eInvalidInput;
        // Each stop takes at least its value and a colour's header.
        if (objectType > KoDbHatch::kGradientObject || gradientType > KoDbHatch::kUserDefinedGradient ||
            count > block.left() / 12)
            return Tarn::eInvalidInput;
        read.type = static_cast<KoDbHatch::GradientPatternType>(gradientType);
        read.angle = angle;
        read.shift = static_cast<float>(shift);
        read.oneColorMode = oneColor != 0;
        read.shadeTint = static_cast<float>(tint);
        // A block without stops leaves the hatch none.
        read.colors.clear();
        read.values.clear();
        if (count > 0) {
            // The count was bounded by the bytes left, 100 bytes allowing at most 8 stops, so a
            // false count cannot ask for a huge allocation.
            read.colors.assign(count, KoCmColor());
            read.values.assign(count, 0.0f);
            for (std::uint32_t i = 0; i < count; ++i) {
                double value = 0.0;
                std::uint32_t declared = 0;
                if (!block.read(value) || block.left() < 4)
                    return Tarn::eInvalidInput;
                // Looks at the colour's leading length without moving on. serializeIn is given no
                // limit, so that length is checked against the rest of the block before the call,
                // and the length it reports is checked again by the skip.
                std::memcpy(&declared, block.here(), sizeof declared);
                std::uint32_t length = 0;
                if (declared > block.left() || read.colors[i].serializeIn(block.here(), &length) != Tarn::eOk ||
                    !block.skip(length))
                    return Tarn::eInvalidInput;
                read.values[i] = static_cast<float>(value);
            }
        }
        numbers = true;
    }
    if (kind == kBlockNumbersAndName || kind == kBlockName) {
        std::uint32_t length = 0;
        if (!block.read(length) || length > block.left())
            return Tarn::eInvalidInput;
        std::u16string name;
        // The name ends at the first zero byte or at the given length, so a missing closing zero
        // does no harm.
        for (std::uint32_t i = 0; i < length; ++i) {
            const unsigned char c = block.here()[i];
            if (c == 0)
                break;
            name.push_back(static_cast<char16_t>(c));
        }
        // An empty name keeps the present one. The name is not looked up here; one that the table
        // lacks is stored and evaluates to 0.5 everywhere.
        if (!name.empty())
            read.name = name.substr(0, kLongestStoredName);
    }
    hatch->assertWriteEnabled();
    KoDbImpHatch& h = *hatch->hatchImp();
    // The type changes only when the block held numbers. The gradient is stored after this call,
    // so the settings read from the block are the ones that remain.
    if (numbers && objectType != static_cast<std::uint32_t>(h.objectType))
        (void)hatch->setHatchObjectType(static_cast<KoDbHatch::HatchObjectType>(objectType));
    h.gradient = std::move(read);
    return Tarn::eOk;
}
