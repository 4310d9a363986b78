#pragma once

#include <kodb/foundation/basics/error_status.h>

#include <string>

class KoDbMText;

namespace kodb {

// The contents of an MText whose "TEXT" field gives them: the stored contents are the cache of the field's text.

/// The contents, brought up to date from the field first when they are empty or still hold field codes.
const std::u16string& contentsFromField(const KoDbMText& mtext);
/// After new contents were stored: a field present takes them as its code (a field left without child fields is
/// dissolved into its text), contents with a field code become a new field, others lose the field. The status of
/// the field's update, else eOk.
Tarn::ErrorStatus contentsToField(KoDbMText& mtext);
/// The contents become the field's text read for the contents (or for converting); with `removeChildless`, a
/// field without child fields is then removed. eKeyNotFound without the field.
Tarn::ErrorStatus updateContentsFromField(KoDbMText& mtext, bool converting, bool removeChildless);

} // namespace kodb
