#include <kodb/database/audit/audit_info.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/symbols/text_styles/text_style_table.h>
#include <kodb/tables/styles/table_style.h>

#include "database/audit/audit_result.h"
#include "tables/styles/table_style_imp.h"

#include <string>

namespace {

// The text style a bad one is repaired with: the "Standard" record of the style's own database, else its
// current text style.
KoDbObjectId standardTextStyle(KoDbDatabase* database)
{
    if (!database)
        return KoDbObjectId::kNull;
    KoDbTextStyleTable* styles = nullptr;
    KoDbObjectId id;
    if (database->getSymbolTable(styles, KoDb::kForRead) == Tarn::eOk) {
        (void)styles->getAt(u"Standard", id);
        (void)styles->close();
    }
    return id.isNull() ? database->textstyle() : id;
}

bool opensAsTextStyle(KoDbObjectId id)
{
    KoDbObjectPointer<KoDbTextStyleTableRecord> record(id, KoDb::kForRead);
    return record.status() == Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus KoDbTableStyle::audit(KoDbAuditInfo* info)
{
    const bool fix = info && info->fixErrors();
    if (fix)
        assertWriteEnabled();
    const Tarn::ErrorStatus base = KoDbObject::audit(info);
    if (!info)
        return base;
    const kodb::AuditCounts counts(info);
    KoDbImpTableStyle* imp = KoDbImpTableStyle::of(this);
    // One finding: reported, counted, and repaired when fixing.
    auto finding = [&](const char16_t* value, const char16_t* validation, const char16_t* repaired, auto repair) {
        info->printError(this, value, validation, repaired);
        info->errorsFound(1);
        if (fix) {
            repair();
            info->errorsFixed(1);
        }
    };
    // The flow direction is a switch of the table's cell style and cannot hold another value than 0 or 1.
    if (horzCellMargin() < 0.0)
        finding(u"Horizontal cell margin", u"Negative", u"0.06", [&] { (void)setHorzCellMargin(0.06); });
    if (vertCellMargin() < 0.0)
        finding(u"Vertical cell margin", u"Negative", u"0.06", [&] { (void)setVertCellMargin(0.06); });
    for (const std::int32_t id : {3, 1, 2}) {
        KoCellStyle* cell = imp->byId(id);
        if (!cell)
            continue;
        // Repairs store directly: what a file brought in may be what the setters refuse.
        const KoContentFormat& content = cell->dataOrDefault().content;
        if (content.textHeight <= 0.0)
            finding(u"Text height", u"Not positive", u"0.18", [&] { cell->formatData().content.textHeight = 0.18; });
        if (!opensAsTextStyle(content.textStyle))
            finding(u"Text style", u"Invalid", u"Standard",
                    [&] { cell->formatData().content.textStyle = standardTextStyle(database()); });
        if (content.alignment < 1 || content.alignment > 9)
            finding(u"Alignment", u"Out of range", u"5", [&] { cell->formatData().content.alignment = 5; });
    }
    return counts.newErrors(info) == 0 ? base : counts.result(info);
}
