#pragma once

#include <kodb/foundation/basics/error_status.h>

#include <cstdint>

class KoDbAuditInfo;
class KoDbCurve;
class KoDbEllipse;
class KoDbImpEntity;
class KoDbImpLinearCurve;
class KoGePoint3d;

/// The audit that every curve entity begins with.
struct KoDbImpCurve
{
    /// The object's base audit, then the entity's common values and, on the second pass, its common references;
    /// each error counted found and, when fixing, fixed. Answers the base audit's status when nothing was found,
    /// eLeftErrorsUnfixed when not fixing, else the base status or eFixedAllErrors for eOk.
    static Tarn::ErrorStatus auditCurve(KoDbImpEntity& curve, KoDbAuditInfo* info);
};

namespace kodb {

/// The answer of a class's own checks after the curve's: the count is added to the errors found, and to those
/// fixed when fixing; other findings counted themselves.
Tarn::ErrorStatus settleAudit(KoDbAuditInfo* info, Tarn::ErrorStatus base, std::int32_t count, bool otherFindings);
/// Each bad coordinate is reported by its letter and, when fixing, made 0. True when any was bad.
bool auditPointCoordinates(KoDbAuditInfo* info, KoGePoint3d& point);

/// A radius ratio outside its tolerance to 1.0 is reported as "Radius Ratio" and counted; with `fix` it is set to
/// the bound it crossed and counted fixed. True when it reported.
bool auditEllipseRatio(KoDbEllipse* ellipse, KoDbAuditInfo* info, double& ratio, bool fix);

/// The audit of a ray or a construction line: the curve's, then its direction. The construction line reports and
/// counts its findings; the ray only repairs them.
Tarn::ErrorStatus auditLinearCurve(KoDbCurve* curve, KoDbImpLinearCurve& imp, KoDbAuditInfo* info);

} // namespace kodb
