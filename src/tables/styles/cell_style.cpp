/*
 * Sets up cell styles with the defaults that ids 1 to 3 carry, copies them, and works out which
 * text height applies when a text style may fix it.
 */
#include <kodb/database/objects/object_pointer.h>
#include <kodb/symbols/text_styles/text_style_table.h>
#include <kodb/tables/styles/table_format.h>

// The format kind of a cell style.
constexpr std::int32_t kCellStyleKind = 5;

KoCellStyle::KoCellStyle(std::int32_t id, const char16_t* name) : mId(id), mName(name ? name : u"")
{
    setFormatKind(kCellStyleKind);
    switch (id) {
    case 1:
        mCellClass = 1;
        (void)setTextHeight(0.25);
        (void)setAlignment(KoDb::kMiddleCenter);
        (void)enableMergeAll(true);
        break;
    case 2:
        mCellClass = 1;
        (void)setAlignment(KoDb::kMiddleCenter);
        break;
    case 3: (void)setAlignment(KoDb::kTopCenter); break;
    default: break;
    }
    // Runs last, so the defaults set above do not stay in the change mask.
    resetChangeMask();
}

KoCellStyle::KoCellStyle(const KoCellStyle& other)
    : KoTableFormat(), mId(other.mId), mCellClass(other.mCellClass), mName(other.mName)
{
    setFormatKind(other.formatKind());
    copyDataFrom(other);
}

KoCellStyle::~KoCellStyle() = default;

// Id and name stay the target's own, while the copy constructor carries them over. A source of
// another format class leaves mCellClass as it was.
Tarn::ErrorStatus KoCellStyle::copyFrom(const KoTableFormat* source, std::uint32_t options)
{
    const Tarn::ErrorStatus status = KoTableFormat::copyFrom(source, options);
    if (status != Tarn::eOk || (options & kCopySkip) != 0)
        return status;
    if (const auto* style = dynamic_cast<const KoCellStyle*>(source))
        mCellClass = style->mCellClass;
    return Tarn::eOk;
}

double KoCellStyle::ownTextHeight() const
{
    // A non-zero size in the text style wins: size 0.2 over height 0.18 gives 0.2, size 0 gives
    // 0.18.
    const KoTableFormatData& data = dataOrDefault();
    if (!data.content.textStyle.isNull()) {
        KoDbObjectPointer<KoDbTextStyleTableRecord> style(data.content.textStyle, KoDb::kForRead);
        if (style.status() == Tarn::eOk && style->textSize() != 0.0)
            return style->textSize();
    }
    return data.content.textHeight;
}
