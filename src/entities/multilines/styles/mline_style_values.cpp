// What the exchange record and the multiline style file of a style share.

#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/linetypes/linetype_filing.h>
#include <kodb/symbols/linetypes/linetype_record.h>
#include <kodb/symbols/linetypes/linetype_table.h>
#include <kodb/symbols/tables/symbol_utilities.h>

#include "entities/multilines/mline_style_imp.h"
#include "entities/multilines/mline_style_values.h"
#include "foundation/strings/ascii_case.h"

namespace kodb {
namespace {

// The flag bits as files carry them, beside the style's own.
constexpr struct
{
    std::uint16_t file;
    std::uint16_t style;
} kFileFlags[] = {
    {1, KoDbImpMlineStyle::kFilled},          {2, KoDbImpMlineStyle::kShowMiters},
    {16, KoDbImpMlineStyle::kStartSquareCap}, {32, KoDbImpMlineStyle::kStartInnerArcs},
    {64, KoDbImpMlineStyle::kStartRoundCap},  {256, KoDbImpMlineStyle::kEndSquareCap},
    {512, KoDbImpMlineStyle::kEndInnerArcs},  {1024, KoDbImpMlineStyle::kEndRoundCap},
};

} // namespace

std::uint16_t toFileFlags(std::uint16_t flags)
{
    std::uint16_t result = 0;
    for (const auto& bit : kFileFlags)
        if (flags & bit.style)
            result |= bit.file;
    return result;
}

std::uint16_t fromFileFlags(std::uint16_t fileFlags)
{
    std::uint16_t result = 0;
    for (const auto& bit : kFileFlags)
        if (fileFlags & bit.file)
            result |= bit.style;
    return result;
}

KoDbDatabase* styleDatabase(const KoDbMlineStyle& style, KoDbDatabase* fallback)
{
    if (KoDbDatabase* own = style.database())
        return own;
    if (fallback)
        return fallback;
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    return host ? host->workingDatabase() : nullptr;
}

namespace {

// The name of a linetype record; empty when it does not open as one.
std::u16string recordName(KoDbObjectId id)
{
    KoDbObject* object = nullptr;
    std::u16string name;
    if (!id.isNull() && kodbOpenKoDbObject(object, id, KoDb::kForRead) == Tarn::eOk) {
        if (auto* record = KoDbLinetypeTableRecord::cast(object)) {
            const char16_t* text = nullptr;
            if (record->getName(text) == Tarn::eOk && text)
                name = text;
        }
        (void)object->close();
    }
    return name;
}

} // namespace

// The name an element's linetype goes by in an exchange record: the reserved names for by-block and by-layer,
// and for a record that cannot be read the name of the drawing's continuous linetype.
std::u16string linetypeName(KoDbDatabase* database, KoDbObjectId id)
{
    const KoDbSymbolUtilities::InternalServices* names = KoDbSymbolUtilities::servicesPtr106();
    if (database && id == database->byBlockLinetype())
        return names->linetypeByBlockName();
    if (database && id == database->byLayerLinetype())
        return names->linetypeByLayerName();
    std::u16string name = recordName(id);
    if (name.empty() && database)
        name = recordName(database->continuousLinetype());
    return name.empty() ? std::u16string(names->linetypeContinuousName()) : name;
}

// The linetype of a name in the database, loaded from the host's linetype file when the drawing lacks it.
Tarn::ErrorStatus findLinetype(KoDbDatabase* database, const char16_t* name, KoDbObjectId& id)
{
    if (!database)
        return Tarn::eNoDatabase;
    const std::u16string upper = kodb::asciiUppercase(name ? name : u"");
    if (upper == u"BYLAYER") {
        id = database->byLayerLinetype();
        return Tarn::eOk;
    }
    if (upper == u"BYBLOCK") {
        id = database->byBlockLinetype();
        return Tarn::eOk;
    }
    // A linetype table id that names another class finds nothing, and the linetype comes from the file.
    KoDbLinetypeTable* table = nullptr;
    Tarn::ErrorStatus status = kodbOpenKoDbObject(table, database->linetypeTableId(), KoDb::kForRead);
    if (status != Tarn::eOk && status != Tarn::eNotThatKindOfClass)
        return status;
    if (table) {
        status = table->getAt(name, id);
        (void)table->close();
    }
    if (status == Tarn::eOk)
        return status;
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    const char16_t* program = host ? host->program() : nullptr;
    // A metric drawing takes its linetypes from the metric file of the program's name.
    KoString file;
    (void)file.format(database->measurement() == 1 ? u"%siso" : u"%s", program ? program : u"");
    return loadLinetype(name, file.kwszPtr(), id, database);
}

} // namespace kodb
