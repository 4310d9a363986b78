// The measured size of an MText, for callers that make the same text again and again and keep its size between.

#include "text/entities/mtext/mtext_size.h"

#include <kodb/database/objects/object_pointer.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/text_styles/text_style_table.h>
#include <kodb/text/entities/mtext.h>
#include <kodb/text/entities/mtext_context_data.h>

#include "fonts/font_state.h"
#include "foundation/basics/prefetch.h"
#include "symbols/text_styles/text_style_font.h"
#include "text/entities/mtext/mtext_context_data_imp.h"
#include "text/entities/mtext/mtext_fields.h"
#include "text/entities/mtext/mtext_imp.h"

#include <cstring>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <type_traits>

namespace kodb {

namespace {

// Keeps or compares the values of the text style that the key holds: its name, font, files, sizes and flags.
template <class Take>
bool walkStyleValues(const KoDbTextStyleTableRecord& style, MTextSizeKey& key, Take& take)
{
    const auto text = [](const char16_t* value) { return std::u16string_view(value ? value : u""); };
    const char16_t* name = nullptr;
    if (!take(key.styleName, text(style.getName(name) == Tarn::eOk ? name : nullptr)))
        return false;
    const TextStyleFont font = textStyleFont(style);
    if (!take(key.typeface, font.typeface) || !take(key.bold, font.bold) || !take(key.italic, font.italic) ||
        !take(key.charset, font.charset) || !take(key.pitchAndFamily, font.pitchAndFamily))
        return false;
    const char16_t* file = nullptr;
    const char16_t* bigFont = nullptr;
    return take(key.fileName, text(style.fileName(file) == Tarn::eOk ? file : nullptr)) &&
           take(key.bigFontFileName, text(style.bigFontFileName(bigFont) == Tarn::eOk ? bigFont : nullptr)) &&
           take(key.styleTextSize, style.textSize()) && take(key.widthFactor, style.xScale()) &&
           take(key.obliqueAngle, style.obliquingAngle()) && take(key.vertical, style.isVertical());
}

// Walks the key's values as the MText, its current data and its text style give them now, the fonts' state first,
// so that a change while the walk is under way shows as a change of the key. `take(stored, now)` keeps or compares
// one value of `key` and answers false to stop the walk. False also when the MText has no key. A comparison
// (`comparing`) passes over the style's values while the style gives the change stamp that the key holds: they are
// then the key's. Once they are found equal otherwise, the key takes the style's stamp.
template <class Take>
bool walkSizeKey(const KoDbMText& mtext, const KoDbMTextObjectContextData* data,
                 const KoDbTextStyleTableRecord* openStyle, MTextSizeKey& key, Take&& take, bool comparing)
{
    const auto& m = *static_cast<const KoDbImpMText*>(mtext.imp());
    if (!data || data->definedWidth() != 0.0 || data->definedHeight() != 0.0 ||
        data->columnType() != KoDbMText::kNoColumns || m.textStyle.isNull())
        return false;
    if (!take(key.fontState, fontStateGeneration()))
        return false;
    // A field that gives the text its contents gives them now, as it does for a layout.
    if (!take(key.contents, contentsFromField(mtext)))
        return false;
    KoDbDatabase* database = mtext.database();
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    if (!database && host)
        database = host->workingDatabase();
    const double height = m.heightAt(data);
    const KoGeVector3d& along = m.drawNormal ? *m.drawNormal : m.normal;
    if (!take(key.database, database) || !take(key.productCode, host ? host->prodcode() : -1) ||
        !take(key.textHeight, height > 0.0 ? height : 0.2) || !take(key.lineSpacingFactor, m.lineSpacingFactor) ||
        !take(key.lineSpacingStyle, m.lineSpacingStyle) || !take(key.flowDirection, m.flowDirection) ||
        !take(key.normal[0], along.x) || !take(key.normal[1], along.y) || !take(key.normal[2], along.z) ||
        !take(key.textStyle, m.textStyle))
        return false;
    // The style the caller holds open if it is the text's, else the text's opened for read here.
    std::optional<KoDbObjectPointer<KoDbTextStyleTableRecord>> opened;
    const KoDbTextStyleTableRecord* style = openStyle && openStyle->objectId() == m.textStyle ? openStyle : nullptr;
    if (!style) {
        opened.emplace(m.textStyle, KoDb::kForRead);
        if (opened->status() != Tarn::eOk)
            return false;
        style = opened->object();
    }
    const std::uint64_t stamp = textStyleChangeStamp(*style);
    if (!comparing || stamp == 0 || key.styleStamp != stamp) {
        if (!walkStyleValues(*style, key, take))
            return false;
        key.styleStamp = stamp;
    }
    const KoDbAnnotativeObjectPE* annotative = KoDbAnnotativeObjectPE::of(style);
    return take(key.annotativeStyle,
                annotative && annotative->annotative(const_cast<KoDbTextStyleTableRecord*>(style)));
}

// Whether two texts hold the same units. The library's comparison of strings of 16-bit units orders them unit by
// unit; equality needs only their bytes, which are compared many at a time.
bool sameText(std::u16string_view stored, std::u16string_view now)
{
    return stored.size() == now.size() &&
           (stored.empty() || std::memcmp(stored.data(), now.data(), stored.size() * sizeof(char16_t)) == 0);
}

} // namespace

std::optional<MTextSizeKey> mtextSizeKey(const KoDbMText& mtext, const KoDbTextStyleTableRecord* openStyle)
{
    MTextSizeKey key;
    const auto keep = [](auto& stored, const auto& now) {
        stored = now;
        return true;
    };
    const KoDbMTextObjectContextData* data = static_cast<const KoDbImpMText*>(mtext.imp())->currentData();
    if (!walkSizeKey(mtext, data, openStyle, key, keep, false))
        return std::nullopt;
    return key;
}

bool adoptMTextSizeIfSame(KoDbMText& mtext, MTextSizeKey& key, double width, double height,
                          const KoDbTextStyleTableRecord* openStyle)
{
    MTextCurrentData current(mtext);
    return adoptMTextSizeIfSame(mtext, current, key, width, height, openStyle);
}

bool adoptMTextSizeIfSame(KoDbMText& mtext, MTextCurrentData& current, MTextSizeKey& key, double width, double height,
                          const KoDbTextStyleTableRecord* openStyle)
{
    KoDbMTextObjectContextData* data = current.get();
    const auto same = [](const auto& stored, const auto& now) {
        if constexpr (std::is_convertible_v<decltype(now), std::u16string_view>)
            return sameText(stored, now);
        else
            return stored == now;
    };
    if (!walkSizeKey(mtext, data, openStyle, key, same, true))
        return false;
    data->mtextImp()->values.actualWidth = width;
    data->mtextImp()->values.actualHeight = height;
    return true;
}

std::size_t prefetchSizeKey(const MTextSizeKey& key)
{
    std::size_t lines = prefetchBytes(&key, sizeof key);
    for (const std::u16string* text :
         {&key.contents, &key.styleName, &key.typeface, &key.fileName, &key.bigFontFileName})
        lines += prefetchBytes(text->data(), (text->size() + 1) * sizeof(char16_t));
    return lines;
}

} // namespace kodb
