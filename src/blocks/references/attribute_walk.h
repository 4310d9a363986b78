#pragma once

#include <kodb/database/objects/object.h>

#include <cstdint>
#include <functional>

class KoDbBlockReference;
class KoDbEntity;

namespace kodb::references {

/// Hands each attribute of the reference that is not erased to the function, opened in the mode when the
/// reference is in a database (on locked layers too for write), as held otherwise. The walk stops at the first
/// status that is not eOk, which is answered; an attribute that cannot be opened is passed over.
Tarn::ErrorStatus forEachAttribute(const KoDbBlockReference& reference, KoDb::OpenMode mode,
                                   const std::function<Tarn::ErrorStatus(KoDbEntity&)>& visit);

/// Defined with the attributes: the attributes of the target become copies of the source's, paired in list
/// order. A pair reuses the target's attribute (un-erased when it was erased, opened past a locked layer), a
/// source attribute without a partner gets a new one appended, and the target's attributes left over are erased
/// (deleted outside a database). The first failure to open or append is answered.
Tarn::ErrorStatus copyAttributesFrom(KoDbBlockReference& target, const KoDbBlockReference& source);
/// Defined with the attributes: scales the attribute by the factor about the point it is placed by, its
/// alignment point or, on the left of its baseline, its position. eOk for any other entity.
Tarn::ErrorStatus scaleAttributeInPlace(KoDbEntity& attribute, double factor);
/// Defined with the attributes: the selection marker that the attribute draws with; the reference numbers its
/// attributes 1, 2, 3 ... in list order before it draws them. Ignored for any other entity.
void setAttributeSelectionMarker(KoDbEntity& attribute, std::int32_t marker);
/// Defined with the attributes: whether the attribute draws the representations of all its annotation scales, as
/// its highlighted reference does. Ignored for any other entity.
void setAttributeRegenQueued(KoDbEntity& attribute, bool queued);
/// Defined with the attributes: the marker the attribute was last drawn with; 0 for any other entity.
std::int32_t attributeSelectionMarker(const KoDbEntity& attribute);
/// Defined with the attributes: whether the entity is a constant attribute definition.
bool isConstantDefinition(const KoDbEntity& entity);
/// Defined with the attributes: whether the attribute shows, visible and not marked invisible.
bool isShownAttribute(const KoDbEntity& attribute);
/// Defined with the attributes: the text that a visible attribute explodes into (an MText for a multi-line
/// one), new and in no database; null for an attribute that does not show.
KoDbEntity* explodedAttribute(const KoDbEntity& attribute);
/// Defined with the attributes: the text that a constant attribute definition that shows leaves when its block
/// explodes; null for any other definition.
KoDbEntity* explodedConstantDefinition(const KoDbEntity& definition);

} // namespace kodb::references
