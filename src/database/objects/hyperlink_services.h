#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/error_status.h>

class KoDbEntity;
class KoDbHyperlinkCollection;
class KoDbObject;
class KoRxObject;

namespace kodb {

/// The block definition whose hyperlinks a block reference shows beside its own; the null id for any other
/// entity. Defined with the block references.
KoDbObjectId hyperlinkBlockDefinition(const KoDbEntity& entity);

/// The hyperlink protocol that the library attaches to every object.
KoRxObject* newEntityHyperlinkPE();

/// The hyperlinks of any object, read from its "PE_URL" data as those of entities are, into a new collection of the
/// caller's (empty when it has none). eBadZtxSequence for data that do not read as links, those before kept.
Tarn::ErrorStatus objectHyperlinks(const KoDbObject& object, KoDbHyperlinkCollection*& links);
/// Replaces the hyperlinks of any object, open for write, by those of the collection (null or empty: none).
Tarn::ErrorStatus replaceObjectHyperlinks(KoDbObject& object, const KoDbHyperlinkCollection* links);

} // namespace kodb
