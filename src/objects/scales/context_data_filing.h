#pragma once

#include <kodb/foundation/basics/error_status.h>

class KoDbObject;
class KoDbZsfFiler;

namespace kodb {

/// Whether a class's binary record can be read back when its class carries no object-context protocol extension.
enum class ContextExtension {
    kOptional, // the writer then filed no context data, and the reader reads none
    kRequired  // the record is not the class's without them
};

/// Files the data that `object` keeps per context in its binary record, through its object-context protocol
/// extension; nothing for a class without one. An annotative entity files them right after its common fields:
/// `common` is what filing those answered, and the context data are written only when it is eOk. Answers the first
/// status that is not eOk.
Tarn::ErrorStatus zsfOutContextData(const KoDbObject* object, KoDbZsfFiler* filer,
                                    Tarn::ErrorStatus common = Tarn::eOk);

/// Reads what zsfOutContextData wrote, once `common` (what reading the fields before them answered) is eOk. A
/// failed read of the context data fails the object's read: its status is answered, and the caller reads nothing
/// more. Without an extension, a `kRequired` class answers eZsfObjectImproperlyRead and a `kOptional` one reads
/// nothing.
Tarn::ErrorStatus zsfInContextData(KoDbObject* object, KoDbZsfFiler* filer, ContextExtension extension,
                                   Tarn::ErrorStatus common = Tarn::eOk);

} // namespace kodb
