// The audit of a block reference: its attribute list, the entity's checks, its placements per scale, normal and
// scale in the first pass, and its attributes' sequence end and the block that it shows in the second.

#include <kodb/blocks/records/block_content.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/blocks/references/block_reference_context.h>
#include <kodb/database/audit/audit_checks.h>
#include <kodb/database/audit/audit_info.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/geometry/linear/vector3d.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/objects/scales/context_data_iterators.h>
#include <kodb/objects/scales/object_context_pe.h>

#include "blocks/records/entity_lists/complex_header.h"
#include "blocks/references/block_reference_imp.h"

namespace {

constexpr const char16_t* kAnnotationScales = u"KODB_ANNOTATIONSCALES";

struct Findings
{
    int errors = 0;
    bool changed = false;
    bool blockFailed = false;
};

// Each placement that the reference keeps per annotation scale checks itself against the reference. A reference
// without scales has none: the walk is not started, since it would make the default data.
void auditScalePlacements(KoDbBlockReference& reference, KoDbAuditInfo& info, Findings& findings)
{
    const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(&reference);
    if (!pe || pe->numContexts(&reference, kAnnotationScales) == 0)
        return;
    for (KoDbObjectContextDataIterNoLock walk(&reference, KoString(kAnnotationScales)); !walk.done();)
        if (auto* placement = KoDbBlkRefObjectContextData::cast(walk.next()))
            (void)placement->audit(&info, &reference, findings.errors, findings.changed);
}

// The normal must be of unit length.
void auditNormal(KoDbBlockReference& reference, KoDbAuditInfo& info, Findings& findings)
{
    KoGeVector3d normal = reference.referenceImp()->normal();
    if (!auditUnitVector(&info, normal, reference.database()))
        return;
    findings.changed = true;
    if (info.fixErrors()) {
        reference.assertWriteEnabled();
        reference.referenceImp()->storeNormal(normal);
    }
}

// An annotative block is meant to be scaled alike in every direction; another scale is pointed out, not counted.
void noteUnevenAnnotativeScale(const KoDbBlockReference& reference, KoDbAuditInfo& info)
{
    // A dynamic block reference is judged by its original block, not its anonymous one.
    KoDbObjectPointer<KoDbBlockTableRecord> block(kodbiDynamicBlockOf(&reference), KoDb::kForRead);
    if (block.status() != Tarn::eOk)
        return;
    const KoDbAnnotativeObjectPE* pe = KoDbAnnotativeObjectPE::of(block.object());
    if (pe && pe->annotative(block.object()) && !reference.scaleFactors().isProportional())
        info.printError(u"scale", u"invalid", u"uniform", u"");
}

// A block that the recover replaced is taken in its place; a block that does not open is a finding.
void auditBlock(KoDbBlockReference& reference, KoDbAuditInfo& info, Findings& findings)
{
    const KoDbObjectId block = reference.blockTableRecord();
    KoDbObjectId settled;
    if (info.fetchObject(block, settled, KoDbBlockTableRecord::desc(), false, info.fixErrors()) == Tarn::eOk &&
        settled != block && !settled.isNull() && info.fixErrors()) {
        reference.assertWriteEnabled();
        (void)reference.setBlockTableRecord(settled);
    }
    KoDbBlockTableRecord* record = nullptr;
    if (kodbOpenKoDbObject(record, reference.blockTableRecord(), KoDb::kForRead) == Tarn::eOk) {
        (void)record->close();
        return;
    }
    // A reference to a block that is not there draws nothing and cannot be written: the database's audit erases
    // it when it fixes errors.
    info.errorsFound(1);
    info.printError(&reference, u"BTR Id", u"invalid", u"");
    findings.blockFailed = true;
}

bool isAuditAnswer(Tarn::ErrorStatus status)
{
    return status == Tarn::eOk || status == Tarn::eFixedAllErrors || status == Tarn::eLeftErrorsUnfixed;
}

} // namespace

Tarn::ErrorStatus KoDbBlockReference::audit(KoDbAuditInfo* auditInfo)
{
    KoDbImpBlockReference* imp = referenceImp();
    Tarn::ErrorStatus result = kodb::auditSubEntities(*imp, *this, auditInfo, KoDbEntity::audit(auditInfo));
    if (!auditInfo || !database() || result == Tarn::eUnrecoverableErrors)
        return result;
    Findings findings;
    if (auditInfo->auditPass() == KoDbAuditInfo::PASS1) {
        auditScalePlacements(*this, *auditInfo, findings);
        auditNormal(*this, *auditInfo, findings);
        noteUnevenAnnotativeScale(*this, *auditInfo);
    } else {
        if (imp->hasAttributes()) {
            imp->subEntities().compact();
            const Tarn::ErrorStatus ends = kodb::auditSequenceEnd(*imp, *this, *auditInfo, 0);
            if (!isAuditAnswer(ends))
                return ends;
            if (result == Tarn::eOk)
                result = ends;
        }
        auditBlock(*this, *auditInfo, findings);
    }
    // The checks counted their findings in the audit already.
    if (findings.errors == 0 && !findings.changed && !findings.blockFailed)
        return result;
    if (!auditInfo->fixErrors() || findings.blockFailed || result == Tarn::eLeftErrorsUnfixed)
        return Tarn::eLeftErrorsUnfixed;
    return Tarn::eFixedAllErrors;
}
