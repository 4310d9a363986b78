// The measured size of an MText, for callers that make the same text again and again and keep its size between.

#include "text/entities/mtext_size.h"

#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/text_styles/text_style_table.h>
#include <kodb/text/entities/mtext.h>
#include <kodb/text/entities/mtext_context_data.h>

#include "fonts/font_state.h"
#include "text/entities/mtext_context_data_imp.h"
#include "text/entities/mtext_fields.h"
#include "text/entities/mtext_imp.h"

namespace kodb {

bool MTextSizeKey::operator==(const MTextSizeKey& other) const
{
    return contents == other.contents && database == other.database && productCode == other.productCode &&
           textHeight == other.textHeight && lineSpacingFactor == other.lineSpacingFactor &&
           lineSpacingStyle == other.lineSpacingStyle && flowDirection == other.flowDirection &&
           normal[0] == other.normal[0] && normal[1] == other.normal[1] && normal[2] == other.normal[2] &&
           textStyle == other.textStyle && styleName == other.styleName && typeface == other.typeface &&
           bold == other.bold && italic == other.italic && charset == other.charset &&
           pitchAndFamily == other.pitchAndFamily && fileName == other.fileName &&
           bigFontFileName == other.bigFontFileName && styleTextSize == other.styleTextSize &&
           widthFactor == other.widthFactor && obliqueAngle == other.obliqueAngle && vertical == other.vertical &&
           annotativeStyle == other.annotativeStyle && fontState == other.fontState;
}

std::optional<MTextSizeKey> mtextSizeKey(const KoDbMText& mtext)
{
    const auto& m = *static_cast<const KoDbImpMText*>(mtext.imp());
    const KoDbMTextObjectContextData* data = m.currentData();
    if (!data || data->definedWidth() != 0.0 || data->definedHeight() != 0.0 ||
        data->columnType() != KoDbMText::kNoColumns || m.textStyle.isNull())
        return std::nullopt;
    MTextSizeKey key;
    // The fonts first: a change while the key is being made shows as a change of the key.
    key.fontState = fontStateGeneration();
    // A field that gives the text its contents gives them now, as it does for a layout.
    key.contents = contentsFromField(mtext);
    key.database = mtext.database();
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    if (!key.database && host)
        key.database = host->workingDatabase();
    key.productCode = host ? host->prodcode() : -1;
    const double height = m.heightAt(data);
    key.textHeight = height > 0.0 ? height : 0.2;
    key.lineSpacingFactor = m.lineSpacingFactor;
    key.lineSpacingStyle = m.lineSpacingStyle;
    key.flowDirection = m.flowDirection;
    const KoGeVector3d& along = m.drawNormal ? *m.drawNormal : m.normal;
    key.normal[0] = along.x;
    key.normal[1] = along.y;
    key.normal[2] = along.z;
    key.textStyle = m.textStyle;
    KoDbObjectPointer<KoDbTextStyleTableRecord> style(m.textStyle, KoDb::kForRead);
    if (style.status() != Tarn::eOk)
        return std::nullopt;
    const char16_t* name = nullptr;
    if (style->getName(name) == Tarn::eOk && name)
        key.styleName = name;
    char16_t* typeface = nullptr;
    if (style->font(typeface, key.bold, key.italic, key.charset, key.pitchAndFamily) == Tarn::eOk && typeface)
        key.typeface = typeface;
    if (void* buffer = typeface)
        koutDelBuffer(buffer);
    const char16_t* file = nullptr;
    if (style->fileName(file) == Tarn::eOk && file)
        key.fileName = file;
    const char16_t* bigFont = nullptr;
    if (style->bigFontFileName(bigFont) == Tarn::eOk && bigFont)
        key.bigFontFileName = bigFont;
    key.styleTextSize = style->textSize();
    key.widthFactor = style->xScale();
    key.obliqueAngle = style->obliquingAngle();
    key.vertical = style->isVertical();
    const KoDbAnnotativeObjectPE* annotative = KoDbAnnotativeObjectPE::of(style.object());
    key.annotativeStyle = annotative && annotative->annotative(const_cast<KoDbTextStyleTableRecord*>(style.object()));
    return key;
}

void adoptMTextSize(KoDbMText& mtext, double width, double height)
{
    auto& m = *static_cast<KoDbImpMText*>(mtext.imp());
    if (KoDbMTextObjectContextData* data = m.currentData()) {
        data->mtextImp()->values.actualWidth = width;
        data->mtextImp()->values.actualHeight = height;
    }
}

} // namespace kodb
