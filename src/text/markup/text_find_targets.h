#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/error_status.h>

#include <string>
#include <vector>

class KoDbEntity;

/// What the find service needs of each kind of entity with text: which kind an entity is, and its text to read
/// and write. Each kind's folder answers for its own classes here.
namespace kodb::textfind {

enum class TargetKind {
    kNone,
    kText,          ///< single-line text that is neither an attribute nor an attribute definition
    kMText,         ///< MText contents, searched through their markup
    kDimension,     ///< a dimension's text, searched through its markup like MText
    kBlockReference ///< the values of its attributes
};

/// The kind that a search with `options` takes an entity as; kNone when the options leave it out or its class has
/// no text of its own.
TargetKind targetKindOf(const KoDbEntity& entity, std::uint8_t options);

/// The text of a text, MText or dimension.
Tarn::ErrorStatus targetText(const KoDbEntity& entity, TargetKind kind, std::u16string& text);
/// Stores the text of an entity open for write.
Tarn::ErrorStatus setTargetText(KoDbEntity& entity, TargetKind kind, const std::u16string& text);

/// The attributes of a block reference, in order.
Tarn::ErrorStatus attributesOf(const KoDbEntity& reference, std::vector<KoDbObjectId>& attributes);
/// The value of an attribute, and a new one for it.
Tarn::ErrorStatus attributeText(KoDbObjectId attribute, std::u16string& text);
Tarn::ErrorStatus setAttributeText(KoDbObjectId attribute, const std::u16string& text);

/// Whether the entity is a dimension. Defined by the dimensions.
bool isDimension(const KoDbEntity& entity);
/// A dimension's user text (its override of the measured value); eNotThatKindOfClass for another entity. Defined
/// by the dimensions.
Tarn::ErrorStatus dimensionText(const KoDbEntity& dimension, std::u16string& text);
/// Stores the user text of a dimension open for write. Defined by the dimensions.
Tarn::ErrorStatus setDimensionText(KoDbEntity& dimension, const std::u16string& text);

} // namespace kodb::textfind
