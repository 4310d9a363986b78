/*
 * Words a failed object read as two texts, one naming the object and one giving the error, and
 * passes both to the audit info in a single call.
 */
#include "database/objects/read_report.h"

#include <kodb/database/audit/audit_info.h>
#include <kodb/database/ids/handle.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/runtime/classes/rx_class.h>

#include "database/proxies/class_map.h"

#include <string>

void kodb::reportUnreadableObject(KoDbAuditInfo& info, Tarn::ErrorStatus status, const KoDbHandle& handle,
                                  std::int32_t type, const KoRxClassDictionary* classes, bool discarded)
{
    std::u16string handleText = u"??";
    if (!handle.isNull()) {
        char16_t text[KoDbHandle::kTextCapacity];
        handle.getIntoAsciiBuffer(text);
        handleText = text;
    }
    // Without a class table the lookup is skipped, so the type is reported by its number.
    const KoRxClass* registered = classes ? classes->classOf(type) : nullptr;
    KoString typeText;
    // Both forms start with the space that parts them from "object type" below: an unregistered
    // type 512 ends the text as "object type id 512".
    if (registered && registered->name())
        typeText.format(u" %s", registered->name());
    else
        typeText.format(u" id %d", type);
    KoString name;
    name.format(u"Reading handle %s object type", handleText.c_str());
    name += typeText;
    KoString value;
    value.format(u"Error %d (%s)", static_cast<std::int32_t>(status), tarnErrorStatusText(status));
    info.printError(name.kwszPtr(), value.kwszPtr(), nullptr, discarded ? u"Object discarded" : u"");
}
