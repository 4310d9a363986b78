// The status lines of an audit, kept in the current document's globals.

#include <kodb/database/core/globals.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/operations/cloning/cloning.h>
#include <kodb/runtime/host/host_services.h>

#include "operations/cloning/messages.h"

#include <string>

namespace {

// Builds the two status lines of an audit and stores them in the current document's globals. The
// mode given to ausethd picks the message of the first line, modes 6 and 7 also insert the
// caller's text, and both lines are cut to kLineLength before they are stored.
constexpr std::size_t kLineLength = 132;

std::u16string cut(std::u16string line)
{
    if (line.size() > kLineLength)
        line.resize(kLineLength);
    return line;
}

} // namespace

void ausethd(std::int16_t mode, const char16_t* text)
{
    using kodb::messageText;
    namespace msg = kodb::msg;
    KoDbGlobals* globals = kodbCurrentGlobals(kodbHostApplicationServices());
    if (!globals)
        return;
    std::u16string first;
    // Indexed by mode, so the order matters and the range test below must match the six entries:
    // mode 1 gives auditStatusTables.
    static const kodb::MessageId kStages[] = {msg::auditStatusStarting, msg::auditStatusTables,
                                              msg::auditStatusEntities, msg::auditStatusEntitiesAgain,
                                              msg::auditStatusBlocks,   msg::auditStatusDone};
    if (mode >= 0 && mode <= 5) {
        first = messageText(kStages[mode]);
    } else if (mode == 6 || mode == 7) {
        // Mode 6 falls back to the message of mode 7 when its own is absent or empty.
        const char16_t* format = messageText(mode == 6 ? msg::auditStatusObject : msg::auditStatusOther);
        if (mode == 6 && (!format || !*format))
            format = messageText(msg::auditStatusOther);
        std::u16string shown = text ? text : u"";
        const std::size_t formatLength = std::u16string_view(format ? format : u"").size();
        // A text too long for the line is cut so that the sentence still fits.
        if (shown.size() + formatLength + 1 >= kLineLength + 1 && formatLength < kLineLength + 2)
            shown.resize(kLineLength + 2 - formatLength);
        KoString line;
        line.format(format ? format : u"%s", shown.c_str());
        first = line.kwszPtr() ? line.kwszPtr() : u"";
    } else {
        // A mode outside 0 to 7 leaves both stored lines as they were.
        return;
    }
    globals->setAuditStatusLine(0, cut(std::move(first)));
    globals->setAuditStatusLine(1, cut(messageText(msg::auditStatusSecond)));
}
