// Moving the dependence of a linetype or text style from one reference block to another.

#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/operations/xrefs/xrefs.h>
#include <kodb/symbols/linetypes/linetype_record.h>
#include <kodb/symbols/text_styles/text_style_table.h>

#include "operations/xrefs/messages.h"
#include "operations/xrefs/xref_internal.h"
#include "symbols/tables/symbol_table_record_imp.h"

Tarn::ErrorStatus kodbMoveXrefDependency(KoDbObjectId recordId, KoDbObjectId blockId, bool report)
{
    using kodb::xrefs::formatMessage;
    KoDbObjectPointer<KoDbSymbolTableRecord> record(recordId, KoDb::kForRead);
    if (record.status() != Tarn::eOk)
        return record.status();
    if (record->database() != blockId.database())
        return Tarn::eWrongDatabase;
    if (!record->isDependent())
        return Tarn::eOk;
    auto* linetype = KoDbLinetypeTableRecord::cast(record.object());
    if (!linetype && !KoDbTextStyleTableRecord::cast(record.object()))
        return Tarn::eWrongObjectType;
    Tarn::ErrorStatus status = record.object()->upgradeOpen();
    if (status != Tarn::eOk)
        return status;
    KoDbImpSymbolTableRecord& state = *record->recordImp();
    if (!state.isResolved())
        state.setResolutionStatus(KoDbImpSymbolTableRecord::kResolved);
    else if (report)
        kodb::xrefs::tell(record->database(), formatMessage(kodb::messageText(kodb::msg::xrefAlreadyResolved),
                                                            kodb::messageText(linetype ? kodb::msg::xrefKindLinetype
                                                                                       : kodb::msg::xrefKindTextStyle),
                                                            state.name()));
    status = state.setXrefBlockId(blockId);
    if (status == Tarn::eOk && linetype)
        for (int i = 0; i < linetype->numDashes() && status == Tarn::eOk; ++i) {
            const KoDbObjectId style = linetype->shapeStyleAt(i);
            if (!style.isNull())
                status = kodbMoveXrefDependency(style, blockId, report);
        }
    return status;
}
