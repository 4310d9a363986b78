#pragma once

class KoDbAnnotativeObjectPE;
class KoDbObject;

namespace kodb {

/// The annotative state of an entity that is no table, block reference or attribute, as the extension answers it.
/// The entities' own extension answers it from the entity's extended data, which is read here without the questions
/// that tell those kinds apart; any other extension in its place is asked.
bool plainEntityAnnotative(const KoDbAnnotativeObjectPE& extension, KoDbObject* entity);

} // namespace kodb
