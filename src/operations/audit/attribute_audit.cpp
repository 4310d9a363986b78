// The audit of attributes and attribute definitions: the text's, then the flag bits they do not know.

#include <kodb/operations/audit/audit_info.h>
#include <kodb/text/attributes/attribute.h>

#include "text/attributes/attribute_imp.h"

namespace {

Tarn::ErrorStatus auditAttribute(KoDbText& self, KoDbImpAttribute& a, KoDbAuditInfo* info)
{
    // The qualified name calls the text's audit directly; a virtual call would come back to the
    // override that called this function and never end.
    const Tarn::ErrorStatus base = self.KoDbText::audit(info);
    if ((a.flags & ~KoDbImpAttribute::kKnownFlags) == 0)
        return base;
    info->printError(&self, u"flags", u"unexpected bits", u"cleared");
    info->errorsFound(1);
    // Returned whatever the text's audit said, since the bits are still there.
    if (!info->fixErrors())
        return Tarn::eLeftErrorsUnfixed;
    self.assertWriteEnabled();
    a.flags &= KoDbImpAttribute::kKnownFlags;
    info->errorsFixed(1);
    // A text result other than eOk wins over eFixedAllErrors, so a problem the text audit reported
    // is not hidden by this repair.
    return base == Tarn::eOk ? Tarn::eFixedAllErrors : base;
}

} // namespace

Tarn::ErrorStatus KoDbAttribute::audit(KoDbAuditInfo* auditInfo)
{
    return auditAttribute(*this, *attributeImp(), auditInfo);
}

Tarn::ErrorStatus KoDbAttributeDefinition::audit(KoDbAuditInfo* auditInfo)
{
    return auditAttribute(*this, *definitionImp(), auditInfo);
}
