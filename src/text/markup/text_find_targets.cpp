/*
 * Sorts entities into the kinds of text a search can handle and moves their text in and out as
 * plain UTF-16 strings. A caller first asks for the kind, then passes that kind back to read or
 * store the text, so the class tests live in one place. Block references hold no text here: their
 * attribute ids are listed first, and each attribute is then opened by id. Nothing is kept between
 * calls, and failures come back as a status.
 */
#include "text/markup/text_find_targets.h"

#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/ids/object_iterator.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/text/attributes/attribute.h>
#include <kodb/text/entities/mtext.h>
#include <kodb/text/entities/text.h>
#include <kodb/text/markup/text_find.h>

#include <memory>

namespace kodb::textfind {

namespace {
// Counted in char16_t units, not characters: one outside the basic plane uses two.
constexpr std::size_t kMostMTextUnits = 32000;
} // namespace

TargetKind targetKindOf(const KoDbEntity& entity, std::uint8_t options)
{
    // Attributes and attribute definitions derive from the text and are found through their block references.
    if ((options & KoDbTextFindOption::kText) && entity.isA() == KoDbText::desc())
        return TargetKind::kText;
    // Unlike the exact class test above, this also accepts classes derived from MText.
    if ((options & KoDbTextFindOption::kText) && entity.isKindOf(KoDbMText::desc()))
        return TargetKind::kMText;
    if ((options & KoDbTextFindOption::kAttributes) && entity.isKindOf(KoDbBlockReference::desc()))
        return TargetKind::kBlockReference;
    if ((options & KoDbTextFindOption::kDimensionText) && isDimension(entity))
        return TargetKind::kDimension;
    return TargetKind::kNone;
}

Tarn::ErrorStatus targetText(const KoDbEntity& entity, TargetKind kind, std::u16string& text)
{
    // Cleared first, so a failed cast or an unsupported kind leaves an empty string and not the
    // previous entity's text.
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
        // The array belongs to the caller, so it is freed here, after the copy; null contents read
        // as empty text.
        delete[] contents;
        return Tarn::eOk;
    }
    case TargetKind::kDimension: return dimensionText(entity, text);
    // Block references end here too, since their text is reached only through their attributes.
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
    case TargetKind::kDimension: return setDimensionText(entity, text);
    default: return Tarn::eInvalidInput;
    }
}

Tarn::ErrorStatus attributesOf(const KoDbEntity& reference, std::vector<KoDbObjectId>& attributes)
{
    attributes.clear();
    const auto* blockReference = KoDbBlockReference::cast(&reference);
    if (!blockReference)
        return Tarn::eNotThatKindOfClass;
    const std::unique_ptr<KoDbObjectIterator> it(blockReference->attributeIterator());
    for (it->start(); !it->done(); it->step())
        if (!it->objectId().isErased())
            attributes.push_back(it->objectId());
    return Tarn::eOk;
}

Tarn::ErrorStatus attributeText(KoDbObjectId attribute, std::u16string& text)
{
    text.clear();
    KoDbObjectPointer<KoDbAttribute> opened(attribute, KoDb::kForRead);
    if (opened.status() != Tarn::eOk)
        return opened.status();
    const char16_t* value = opened->textStringConst();
    text = value ? value : u"";
    return Tarn::eOk;
}

Tarn::ErrorStatus setAttributeText(KoDbObjectId attribute, const std::u16string& text)
{
    // Opens the attribute itself, whereas setTargetText relies on the caller having the entity
    // open for write.
    KoDbObjectPointer<KoDbAttribute> opened(attribute, KoDb::kForWrite);
    if (opened.status() != Tarn::eOk)
        return opened.status();
    return opened->setTextString(text.c_str());
}

} // namespace kodb::textfind
