#include <kodb/database/legacy/legacy_record.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/runtime/host/host_callbacks.h>
#include <kodb/runtime/host/internal_services.h>

#include <array>
#include <string>

namespace kodb {
/// Defined with the fields: when the text holds field codes and is, case ignored, the code of the entity's "TEXT"
/// field with its markers, the field's evaluated text.
bool legacyFieldText(const KoDbEntity& entity, const char16_t* text, std::u16string& shown);
} // namespace kodb

namespace {

// Where each slot of the kinds lies in the record's one array of doubles. P0 to P8 come first (P8 is Q4), then
// Q5 to Q9, then the reals and floats that have storage of their own.
constexpr int kQ4 = 24;
constexpr int kOwnReals = 42;

constexpr std::array<int, 28> kRealOffsets = [] {
    std::array<int, 28> offsets{};
    int next = kOwnReals;
    for (int i = 0; i < 28; ++i) {
        if (i >= 18 && i <= 21)
            offsets[i] = (i - 18) * 3 + 2; // the z of P0 to P3
        else if (i == 12)
            offsets[i] = kQ4 + 2 * 3 + 2; // the third double of Q6
        else
            offsets[i] = next++;
    }
    return offsets;
}();
constexpr int kFloat0 = 65;
constexpr int kFloat2 = 66;
constexpr std::array<int, 5> kFloatOffsets = {kFloat0, kRealOffsets[14], kFloat2, kRealOffsets[15], kRealOffsets[17]};
static_assert(kRealOffsets[27] == 64, "the reals fill the array up to the floats");

// Thread rule: each thread's own sink for the float that records no longer keep.
thread_local double gScratchFloat = 0.0;

void requireSlot(int i, int count)
{
    if (i < 0 || i >= count)
        KODB_FATAL(u"a legacy record slot out of range");
}

} // namespace

erstruc::erstruc()
{
    (void)color.setColorIndex(colorIndex);
}

erstruc::~erstruc()
{
    for (int i = 0; i < 6; ++i)
        setString(i, nullptr);
    (void)koutRelRb(xdata);
}

double* erstruc::er3dPoint(int i)
{
    requireSlot(i, 27);
    return &mReals[i];
}

double* erstruc::erPoint(int i)
{
    requireSlot(i, 24);
    const int point = i / 2;
    int base = 0;
    if (point < 4)
        base = point * 3;
    else if (point < 10)
        base = kQ4 + (point - 4) * 3;
    else
        base = (point - 10 + 6) * 3; // P6 and P7
    return &mReals[base + i % 2];
}

double* erstruc::erReal(int i)
{
    requireSlot(i, 28);
    return &mReals[kRealOffsets[static_cast<std::size_t>(i)]];
}

double* erstruc::erFloat(int i)
{
    requireSlot(i, 6);
    if (i == 5)
        return &gScratchFloat;
    return &mReals[kFloatOffsets[static_cast<std::size_t>(i)]];
}

std::int16_t* erstruc::erInt(int i)
{
    requireSlot(i, 26);
    return &mInts[i];
}

char16_t** erstruc::erString(int i)
{
    requireSlot(i, 6);
    return &mStrings[i];
}

std::int64_t* erstruc::erLong()
{
    return &mLong;
}

void erstruc::setString(int i, const char16_t* text)
{
    char16_t** slot = erString(i);
    void* old = *slot;
    koutDelBuffer(old);
    *slot = nullptr;
    if (text)
        (void)koutNewString(text, *slot);
}

void erstruc::setColorIndex(std::uint16_t index)
{
    colorIndex = index;
    (void)color.setColorIndex(index);
    (void)color.setNames(nullptr, nullptr);
}

void cvextoi(const xtstruc& extents, iestruc& out, const KoDbIntegerGrid& grid)
{
    bool inside = true;
    for (int axis = 0; axis < 3; ++axis) {
        const double low = extents.values[axis] - grid.origin[axis];
        const double high = extents.values[axis + 3] - grid.origin[axis];
        if (!(low >= 0.0 && low <= grid.size[axis] && high >= 0.0 && high <= grid.size[axis]))
            inside = false;
    }
    if (inside) {
        for (int i = 0; i < 6; ++i) {
            const int axis = i % 3;
            out.values[i] = static_cast<std::int32_t>((extents.values[i] - grid.origin[axis]) * grid.scale[axis]);
        }
        return;
    }
    // Empty extents (minimum above maximum at their limits) are no news to the host.
    using OutOfRange = void (*)(const KoDbIntegerGrid*, const xtstruc*);
    if (TarnHostFunction notify = kodbHostCallback(KoDbHostCallback::kEntityOutOfRange))
        if (extents.values[0] < 1e20 && extents.values[3] > -1e20)
            reinterpret_cast<OutOfRange>(notify)(&grid, &extents);
    for (int i = 0; i < 3; ++i) {
        out.values[i] = 0;
        out.values[i + 3] = -1;
    }
}

bool erstruc::erFieldString(char16_t*& text, int i, const KoDbEntity* entity) const
{
    requireSlot(i, 6);
    text = nullptr;
    const char16_t* own = mStrings[i] ? mStrings[i] : u"";
    // A string that is the code of the entity's field reads as what the field shows.
    std::u16string shown;
    if (i == 0 && entity && kodb::legacyFieldText(*entity, own, shown))
        own = shown.c_str();
    return koutNewString(own, text) == Tarn::eOk && text;
}
