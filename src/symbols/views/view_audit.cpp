// The audits of views, tiled viewports, UCS records, viewport-entity records and UCS planes.

#include <kodb/database/audit/audit_info.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/foundation/strings/name_collation.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/symbols/views/abstract_view_record.h>
#include <kodb/symbols/views/ucs_plane.h>
#include <kodb/symbols/views/ucs_table.h>
#include <kodb/symbols/views/viewport_table.h>
#include <kodb/symbols/views/vx_table.h>

#include <memory>

#include "database/audit/audit_result.h"
#include "symbols/tables/symbol_table_imp.h"
#include "symbols/views/view_checks.h"
#include "symbols/views/view_records_imp.h"

namespace {

// The findings of the checks become report lines of the object.
struct Findings
{
    // The checks hand results back through a plain function pointer and a `void*`, so the address
    // of this struct travels as the context and must outlive the call.
    KoDbAuditInfo* info;
    const KoDbObject* object;

    // Matches `ViewFindingReport`. The context is cast back without a test, so whoever passes this
    // function must pass a `Findings` of this file with it, not the struct of the same name in the
    // checks. It prints a line but counts nothing; `count` does that afterwards.
    static void report(void* context, const char16_t* name, const char16_t* fault, const char16_t* repair)
    {
        auto* self = static_cast<Findings*>(context);
        self->info->printError(self->object, name, fault, repair);
    }

    // With fixing on, all findings count as fixed, because the checks set a default or mark the
    // record for erasure wherever they find a fault. That holds only while the check got the same
    // `fixErrors()` value that is read here.
    void count(std::int32_t found)
    {
        info->errorsFound(found);
        if (info->fixErrors())
            info->errorsFixed(found);
    }
};

// Whether another record of the viewport table has this record's name: then it is one of a configuration.
bool hasNamesake(const KoDbViewportTableRecord& record)
{
    // A table that cannot be opened answers false, and the viewport is then treated as standing
    // alone.
    KoDbObjectPointer<KoDbSymbolTable> table(record.ownerId(), KoDb::kForRead);
    if (table.status() != Tarn::eOk)
        return false;
    const char16_t* name = record.recordImp()->name();
    for (KoDbObjectId id : table->tableImp()->records()) {
        // Empty slots and the record itself are passed over; without the second test each viewport
        // would be its own namesake.
        if (id.isNull() || id == record.objectId())
            continue;
        KoDbSymbolTableRecord* named = nullptr;
        if (kodbOpenKoDbObject(named, id, KoDb::kForRead) != Tarn::eOk)
            continue;
        // The comparison is made before the close, while the record that owns the name is still
        // open.
        const bool same = named && kodb::compareNames(named->recordImp()->name(), name) == 0;
        (void)named->close();
        if (same)
            return true;
    }
    return false;
}

// A viewport shows a background object of one of the four kinds, or none: another object, or an id that leads
// nowhere, is dropped.
void auditBackground(KoDbImpViewportTableRecord& state, KoDbAuditInfo& info, const KoDbObject& record)
{
    const KoDbObjectId background = state.view.background;
    if (background.isNull())
        return;
    const char16_t* fault = nullptr;
    // The id is tested before the object is opened, so an erased background and one that fails to
    // open give the same finding.
    if (!background.isValid() || background.isErased()) {
        fault = u"Not Valid";
    } else {
        KoDbObjectPointer<KoDbObject> object(background, KoDb::kForRead);
        if (object.status() != Tarn::eOk) {
            fault = u"Not Valid";
        } else {
            const std::int32_t kind = object->drawableType();
            if (kind != 5 && kind != 6 && kind != 7 && kind != 11)
                fault = u"Wrong Type";
        }
    }
    if (!fault)
        return;
    info.printError(&record, u"Background Id", fault, u"Remove it");
    info.errorsFound(1);
    if (info.fixErrors()) {
        // The id is dropped as it stands: an object that is no background does not become a previous one.
        state.view.background = KoDbObjectId::kNull;
        info.errorsFixed(1);
    }
}

} // namespace

// Checks the axes and reports them under `owner`, the object that holds the plane. The status
// tells the caller whether the plane was altered: `eFixedAllErrors` comes back only when faults
// were found with fixing on, and the UCS record relies on that to decide whether to store its
// copy.
Tarn::ErrorStatus KoDbUcsPlane::audit(KoDbAuditInfo* info, KoDbObject* owner)
{
    if (!info)
        return Tarn::eOk;
    Findings findings{info, owner};
    const std::int32_t found = checkAxes(info->fixErrors(), &Findings::report, &findings);
    findings.count(found);
    if (found == 0)
        return Tarn::eOk;
    return info->fixErrors() ? Tarn::eFixedAllErrors : Tarn::eLeftErrorsUnfixed;
}

// Audits the symbol record first, then the shared view values. `checkViewDefinition` writes
// straight into the state and not through setters, hence the write assertion before it when
// fixing.
Tarn::ErrorStatus KoDbAbstractViewTableRecord::audit(KoDbAuditInfo* auditInfo)
{
    // Taken before the base audit, so that the result also covers what the base class found.
    const kodb::AuditCounts before(auditInfo);
    const Tarn::ErrorStatus base = KoDbSymbolTableRecord::audit(auditInfo);
    if (!auditInfo || base == Tarn::eUnrecoverableErrors)
        return base;
    if (auditInfo->fixErrors())
        assertWriteEnabled();
    Findings findings{auditInfo, this};
    findings.count(kodb::checkViewDefinition(viewImp()->view, auditInfo->fixErrors(), &Findings::report, &findings));
    return before.result(auditInfo);
}

// Builds on the audit of the abstract view, which also makes the write assertion for this record.
// The viewport's own fields follow, and then either the erasure or the remaining checks of plane
// and background.
Tarn::ErrorStatus KoDbViewportTableRecord::audit(KoDbAuditInfo* auditInfo)
{
    const kodb::AuditCounts before(auditInfo);
    const Tarn::ErrorStatus base = KoDbAbstractViewTableRecord::audit(auditInfo);
    if (!auditInfo || base == Tarn::eUnrecoverableErrors)
        return base;
    auto& state = *static_cast<KoDbImpViewportTableRecord*>(recordImp());
    Findings findings{auditInfo, this};
    bool erase = false;
    findings.count(kodb::checkViewportFields(state, hasNamesake(*this), auditInfo->fixErrors(), erase,
                                             &Findings::report, &findings));
    // `erase` is set only while fixing. A record that goes away needs no repair of its plane or
    // background, so those are skipped.
    if (erase) {
        (void)this->erase(true);
    } else {
        (void)state.ucs.audit(auditInfo, this);
        auditBackground(state, *auditInfo, *this);
    }
    // Compares with the snapshot taken on entry, so errors that earlier objects added to the same
    // audit do not cause a regeneration.
    if (before.newErrors(auditInfo) > 0)
        auditInfo->requestRegen();
    return before.result(auditInfo);
}

Tarn::ErrorStatus KoDbUCSTableRecord::audit(KoDbAuditInfo* auditInfo)
{
    const kodb::AuditCounts before(auditInfo);
    const Tarn::ErrorStatus base = KoDbSymbolTableRecord::audit(auditInfo);
    if (!auditInfo || base == Tarn::eUnrecoverableErrors)
        return base;
    if (auditInfo->fixErrors())
        assertWriteEnabled();
    // The audit works on a copy of the plane, and `setPlane` stores it only if something was
    // corrected; a sound plane leaves the record unmodified.
    KoDbUcsPlane checked = plane();
    if (checked.audit(auditInfo, this) == Tarn::eFixedAllErrors)
        setPlane(checked);
    return before.result(auditInfo);
}

// Checks that the record still leads to a viewport entity. Such a record has no default to fall
// back on, so the repair is to erase it.
Tarn::ErrorStatus KoDbVXTableRecord::audit(KoDbAuditInfo* auditInfo)
{
    const kodb::AuditCounts before(auditInfo);
    const Tarn::ErrorStatus base = KoDbSymbolTableRecord::audit(auditInfo);
    if (!auditInfo || base == Tarn::eUnrecoverableErrors)
        return base;
    if (auditInfo->fixErrors())
        assertWriteEnabled();
    // Erased records and the one at index 0 are not tested against an entity.
    if (isErased() || recordImp()->index() == 0)
        return before.result(auditInfo);
    KoDbObject* viewport = nullptr;
    // The viewport entity is a class of a higher folder: it is found by its name.
    // Thread rule: a class slot's (rx_registration.h).
    static KoRxClass* viewportSlot = nullptr;
    KoRxClass* viewportClass = kodb::keptClass(viewportSlot, u"KoDbViewport");
    const Tarn::ErrorStatus status = viewportClass
                                         ? kodbOpenKoDbObject(viewport, viewportId(), KoDb::kForRead, viewportClass)
                                         : Tarn::eNotThatKindOfClass;
    // Opening with the class given is the whole test: a missing entity and one of another class
    // both fail here, and the status text becomes the fault in the report.
    if (status == Tarn::eOk) {
        (void)viewport->close();
        return before.result(auditInfo);
    }
    auditInfo->printError(u"Viewport Table Record", u"Entity id", tarnErrorStatusText(status), u"Erased");
    auditInfo->errorsFound(1);
    // Counted as fixed only when the erasure succeeded.
    if (auditInfo->fixErrors() && erase(true) == Tarn::eOk)
        auditInfo->errorsFixed(1);
    return before.result(auditInfo);
}
