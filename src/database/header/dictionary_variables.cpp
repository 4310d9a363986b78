#include <kodb/database/header/dictionary_variables.h>
#include <kodb/database/header/header.h>

#include <cstdio>

using kodb::HeaderKey;

namespace kodb {

namespace {

template <typename... Args>
std::u16string formatted(const char* format, Args... args)
{
    const int size = std::snprintf(nullptr, 0, format, args...);
    if (size <= 0)
        return {};
    std::string bytes(static_cast<std::size_t>(size) + 1, '\0');
    std::snprintf(bytes.data(), bytes.size(), format, args...);
    bytes.resize(static_cast<std::size_t>(size));
    return std::u16string(bytes.begin(), bytes.end());
}

enum class Shape { kInt, kReal, kPoint, kText };

// A row of the copy: which header variable, how it is written and from which version on it no longer is.
struct Row
{
    HeaderKey key;
    Shape shape;
    bool makesDictionary;
    std::int32_t lastVersion; // written for target versions up to this one
};

constexpr std::int32_t kAll = 0x7FFFFFFF;

constexpr Row kRows[] = {
    {HeaderKey::kDrawordectl, Shape::kInt, true, kAll},
    {HeaderKey::kFieldeval, Shape::kInt, true, kAll},
    {HeaderKey::kUpdatethumbnail, Shape::kInt, true, kAll},
    {HeaderKey::kDefaultviewcategory, Shape::kText, false, kAll},
    {HeaderKey::kOleframe, Shape::kInt, false, kAll},
    {HeaderKey::kMsolescale, Shape::kReal, false, kAll},
    {HeaderKey::kHpinherit, Shape::kInt, false, kAll},
    {HeaderKey::kHporigin, Shape::kPoint, false, kAll},
    {HeaderKey::kMsltscale, Shape::kInt, false, kAll},
    {HeaderKey::kAnnoallvisible, Shape::kInt, false, kAll},
    {HeaderKey::kAnnotativezsf, Shape::kInt, false, kAll},
    {HeaderKey::kMleaderscale, Shape::kReal, false, kAll},
    {HeaderKey::kCdyndisplaymode, Shape::kInt, false, kAll},
    {HeaderKey::kGeomarkervisibility, Shape::kInt, false, kAll},
    {HeaderKey::kPreviewtype, Shape::kInt, false, kAll},
    {HeaderKey::kPdfframe, Shape::kInt, false, kAll},
    {HeaderKey::kLightingunits, Shape::kInt, false, kAll},
    {HeaderKey::kLightsinblocks, Shape::kInt, false, kAll},
    {HeaderKey::kLayereval, Shape::kInt, false, kAll},
    {HeaderKey::kLayernotify, Shape::kInt, false, kAll},
    {HeaderKey::kDxeval, Shape::kInt, false, kAll},
    {HeaderKey::kSortents, Shape::kInt, true, 23},
    {HeaderKey::kIndexctl, Shape::kInt, true, 23},
    {HeaderKey::kHidetext, Shape::kInt, true, 23},
    {HeaderKey::kXclipframe, Shape::kInt, true, 23},
    {HeaderKey::kHalogap, Shape::kInt, true, 23},
    {HeaderKey::kObscolor, Shape::kInt, true, 23},
    {HeaderKey::kObsltype, Shape::kInt, true, 23},
    {HeaderKey::kIntersectiondisplay, Shape::kInt, true, 23},
    {HeaderKey::kIntersectioncolor, Shape::kInt, true, 23},
    {HeaderKey::kDimassoc, Shape::kInt, false, 23},
    {HeaderKey::kProjectname, Shape::kText, true, 23},
    {HeaderKey::kStepspersec, Shape::kReal, true, 25},
    {HeaderKey::kStepsize, Shape::kReal, true, 25},
    {HeaderKey::kSolidhist, Shape::kInt, true, 25},
    {HeaderKey::kShowhist, Shape::kInt, true, 25},
    {HeaderKey::kCameradisplay, Shape::kInt, true, 25},
    {HeaderKey::kLenslength, Shape::kReal, true, 25},
    {HeaderKey::kCameraheight, Shape::kReal, true, 25},
    {HeaderKey::kZpfframe, Shape::kInt, true, 25},
    {HeaderKey::kDgnframe, Shape::kInt, true, 25},
    {HeaderKey::kPsolwidth, Shape::kReal, true, 25},
    {HeaderKey::kPsolheight, Shape::kReal, true, 25},
    {HeaderKey::kLoftang1, Shape::kReal, true, 25},
    {HeaderKey::kLoftang2, Shape::kReal, true, 25},
    {HeaderKey::kLoftmag1, Shape::kReal, true, 25},
    {HeaderKey::kLoftmag2, Shape::kReal, true, 25},
    {HeaderKey::kLoftparam, Shape::kInt, true, 25},
    {HeaderKey::kLoftnormals, Shape::kInt, true, 25},
    {HeaderKey::kLatitude, Shape::kReal, true, 25},
    {HeaderKey::kLongitude, Shape::kReal, true, 25},
    {HeaderKey::kNorthdirection, Shape::kReal, true, 25},
    {HeaderKey::kTimezone, Shape::kInt, true, 25},
    {HeaderKey::kLightglyphdisplay, Shape::kInt, true, 25},
    {HeaderKey::kCshadow, Shape::kInt, true, 25},
    {HeaderKey::kShadowplanelocation, Shape::kReal, true, 25},
};

// The default against which a value is compared, where it depends on the target.
HeaderValue defaultFor(HeaderKey key, std::int32_t version, std::int32_t maintenance)
{
    const bool layersEvaluatedByDefault = (version == 27 && maintenance >= 47) || version > 27;
    switch (key) {
    case HeaderKey::kMsltscale: return HeaderValue::ofInt(version >= 27 && maintenance >= 15 ? 1 : 0);
    case HeaderKey::kLightingunits:
        return HeaderValue::ofInt((version == 27 && maintenance >= 17) || version > 27 ? 2 : 0);
    case HeaderKey::kLayereval: return HeaderValue::ofInt(layersEvaluatedByDefault ? 0 : 1);
    case HeaderKey::kLayernotify: return HeaderValue::ofInt(layersEvaluatedByDefault ? 0 : 15);
    case HeaderKey::kHidetext: return HeaderValue::ofInt(0);
    case HeaderKey::kProjectname:
    case HeaderKey::kDefaultviewcategory: return HeaderValue::ofText(u"");
    default: return initialHeaderValue(key);
    }
}

std::u16string textOf(const HeaderValue& value, Shape shape)
{
    switch (shape) {
    case Shape::kInt: return dictionaryIntText(value.integer);
    case Shape::kReal: return dictionaryRealText(value.real[0]);
    case Shape::kPoint: return dictionaryPointText(value.point2d());
    default: return value.text;
    }
}

} // namespace

std::u16string dictionaryIntText(std::int32_t value)
{
    return formatted("%d", value);
}

std::u16string dictionaryRealText(double value)
{
    return formatted("%f", value);
}

std::u16string dictionaryPointText(const KoGePoint2d& point)
{
    return formatted("%f;%f", point.x, point.y);
}

std::vector<DictionaryVariableWrite> dictionaryVariableWrites(const KoDbHeader& header, std::int32_t version,
                                                              std::int32_t maintenance)
{
    std::vector<DictionaryVariableWrite> writes;
    for (const Row& row : kRows) {
        if (version > row.lastVersion)
            continue;
        const HeaderVariable& variable = headerVariable(row.key);
        const HeaderValue& value = header.value(row.key);
        bool create = !value.equals(defaultFor(row.key, version, maintenance), variable.type);
        switch (row.key) {
        case HeaderKey::kIndexctl:
        case HeaderKey::kDimassoc: create = true; break;
        case HeaderKey::kSortents: create = value.integer != 0; break;
        case HeaderKey::kDefaultviewcategory:
            // The header keeps no difference between a missing and an empty category: only a text is created.
            create = !value.text.empty();
            break;
        default: break;
        }
        writes.push_back({variable.name, textOf(value, row.shape), create, row.makesDictionary});
    }
    return writes;
}

} // namespace kodb

void KoDbHeader::writeDictionaryVariables(std::int32_t version, std::int32_t maintenance)
{
    const std::vector<kodb::DictionaryVariableWrite> writes =
        kodb::dictionaryVariableWrites(*this, version, maintenance);
    // TODO(objects/dictionaries): write the current table and multileader style names, then apply the writes to
    // the variable dictionary of the named-objects dictionary (rows that need it skipped while it is missing),
    // then the current annotation scale's name; a variable whose text is unchanged is not opened for write.
    (void)writes;
}
