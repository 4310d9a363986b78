#include "text/markup/text_find_targets.h"

#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/entities/entity.h>
#include <kodb/text/entities/mtext.h>
#include <kodb/text/entities/text.h>
#include <kodb/text/markup/text_find.h>

namespace kodb::textfind {

namespace {
constexpr std::size_t kMostMTextUnits = 32000;
} // namespace

TargetKind targetKindOf(const KoDbEntity& entity, std::uint8_t options)
{
    // Attributes and attribute definitions derive from the text and are found through their block references.
    if ((options & KoDbTextFindOption::kText) && entity.isA() == KoDbText::desc())
        return TargetKind::kText;
    if ((options & KoDbTextFindOption::kText) && entity.isKindOf(KoDbMText::desc()))
        return TargetKind::kMText;
    // TODO(annotation/dimensions): a dimension is kDimension when the options include kDimensionText.
    if ((options & KoDbTextFindOption::kAttributes) && entity.isKindOf(KoDbBlockReference::desc()))
        return TargetKind::kBlockReference;
    return TargetKind::kNone;
}

Tarn::ErrorStatus targetText(const KoDbEntity& entity, TargetKind kind, std::u16string& text)
{
    text.clear();
    switch (kind) {
    case TargetKind::kText: {
        const auto* single = KoDbText::cast(&entity);
        if (!single)
            return Tarn::eInvalidInput;
        text = single->textStringConst();
        return Tarn::eOk;
    }
    case TargetKind::kMText: {
        const auto* mtext = KoDbMText::cast(&entity);
        if (!mtext)
            return Tarn::eInvalidInput;
        char16_t* contents = mtext->contents();
        text = contents ? contents : u"";
        delete[] contents;
        return Tarn::eOk;
    }
    case TargetKind::kDimension:
        // TODO(annotation/dimensions): the dimension's text override.
        return Tarn::eNotImplementedYet;
    default: return Tarn::eInvalidInput;
    }
}

Tarn::ErrorStatus setTargetText(KoDbEntity& entity, TargetKind kind, const std::u16string& text)
{
    switch (kind) {
    case TargetKind::kText: {
        auto* single = KoDbText::cast(&entity);
        return single ? single->setTextString(text.c_str()) : Tarn::eInvalidInput;
    }
    case TargetKind::kMText: {
        auto* mtext = KoDbMText::cast(&entity);
        if (!mtext)
            return Tarn::eInvalidInput;
        // The MText would cut longer contents: the replacement is left out rather than the end of the text lost.
        if (text.size() > kMostMTextUnits)
            return Tarn::eStringTooLong;
        (void)mtext->setContents(text.c_str()); // answers 1 only for contents that it cut
        return Tarn::eOk;
    }
    case TargetKind::kDimension:
        // TODO(annotation/dimensions): set the dimension's text override.
        return Tarn::eNotImplementedYet;
    default: return Tarn::eInvalidInput;
    }
}

Tarn::ErrorStatus attributesOf(const KoDbEntity& /*reference*/, std::vector<KoDbObjectId>& attributes)
{
    attributes.clear();
    // TODO(text/attributes): the ids of the reference's attributes, through its attribute iterator.
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus attributeText(KoDbObjectId /*attribute*/, std::u16string& text)
{
    text.clear();
    // TODO(text/attributes): open the attribute for read and take its text string.
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus setAttributeText(KoDbObjectId /*attribute*/, const std::u16string& /*text*/)
{
    // TODO(text/attributes): open the attribute for write and set its text string.
    return Tarn::eNotImplementedYet;
}

} // namespace kodb::textfind
