#pragma once

class KoDbAuditInfo;

namespace kodb {

/// Marks that the host has printed the report of an audit context, so that the audit does not print it again;
/// nothing for a null context. Defined with the audit context in the database folder.
void markAuditReportPrinted(KoDbAuditInfo* info);

} // namespace kodb
