// The audits of the meshes and their vertices: flag and type bits that no mesh has, sizes and counts below zero,
// coordinates that are not numbers, and entries that do not belong in a polygon mesh's list.

#include <kodb/database/audit/audit_info.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/meshes/polyface_mesh.h>
#include <kodb/entities/meshes/polygon_mesh.h>

#include "entities/meshes/polygon_mesh_imp.h"
#include "entities/polylines/old_style/polyline2d_imp.h"
#include "entities/polylines/old_style/vertex_list.h"

#include <cstdlib>
#include <vector>

Tarn::ErrorStatus KoDbPolygonMeshVertex::audit(KoDbAuditInfo* auditInfo)
{
    return kodb::polylines::auditPointVertex(*this, auditInfo, KoDbVertex::audit(auditInfo));
}

Tarn::ErrorStatus KoDbPolyFaceMeshVertex::audit(KoDbAuditInfo* auditInfo)
{
    return kodb::polylines::auditPointVertex(*this, auditInfo, KoDbVertex::audit(auditInfo));
}

// The fields in the first pass; in the second the list and its end, and entries of other classes leave the list.
Tarn::ErrorStatus KoDbPolygonMesh::audit(KoDbAuditInfo* auditInfo)
{
    const Tarn::ErrorStatus base = KoDbEntity::audit(auditInfo);
    if (!auditInfo || !objectId())
        return base;
    KoDbImpPolygonMesh* p = meshImp();
    const bool fix = auditInfo->fixErrors();
    if (auditInfo->auditPass() == KoDbAuditInfo::PASS1) {
        std::int32_t found = 0;
        auto report = [&](const char16_t* name, const char16_t* validation, const char16_t* replacement) {
            auditInfo->printError(this, name, validation, replacement);
            ++found;
            if (fix)
                assertWriteEnabled();
        };
        if (p->flags & ~static_cast<std::uint16_t>(KoDbImpPolygonMesh::kValidFlags)) {
            report(u"Poly flags", u"Unexpected bits", u"Cleared");
            if (fix)
                p->flags &= KoDbImpPolygonMesh::kValidFlags;
        }
        if (p->meshType & ~0xF) {
            report(u"Mesh type", u"Unexpected bits", u"Cleared");
            if (fix)
                p->meshType &= 0xF;
        }
        if (p->mSize < 0) {
            report(u"MSize", u"< 0", u"1");
            if (fix)
                p->mSize = 1;
        }
        if (p->nSize < 0) {
            report(u"NSize", u"< 0", u"1");
            if (fix)
                p->nSize = 1;
        }
        for (const auto& [density, name] : {std::pair{&p->mDensity, u"UFitSize"}, std::pair{&p->nDensity, u"VFitSize"}})
            if (*density < 0) {
                report(name, u"< 0", u"0");
                if (fix) {
                    p->flags &= static_cast<std::uint16_t>(~KoDbImpPolygonMesh::kFitted);
                    p->mDensity = 0;
                    p->nDensity = 0;
                }
            }
        return kodb::polylines::auditAnswer(auditInfo, found, base);
    }
    const std::int64_t expected = std::abs(static_cast<std::int64_t>(p->mSize) * p->nSize +
                                           (p->fitted() ? static_cast<std::int64_t>(p->mDensity) * p->nDensity : 0));
    const Tarn::ErrorStatus listed = kodb::polylines::auditOwnedList(*p, *this, auditInfo, expected, base);
    // Entries that are no vertices of this mesh are reported and, when fixing, leave the list.
    return kodb::auditSubEntities(*p, *this, auditInfo, listed);
}
