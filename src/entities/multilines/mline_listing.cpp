// The listing and audit of a multiline.

#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/geometry/legacy/coordinate_systems.h>

#include "entities/multilines/messages.h"
#include "entities/multilines/mline_imp.h"

#include <string>

namespace {

// Long style names are cut where the listing line would overflow.
constexpr std::size_t kListedNameLength = 63;

kodb::MessageId justificationText(std::int8_t justification, bool& known)
{
    known = true;
    switch (justification) {
    case KoDbMline::kTop: return kodb::msg::mlineListTop;
    case KoDbMline::kZero: return kodb::msg::mlineListZero;
    case KoDbMline::kBottom: return kodb::msg::mlineListBottom;
    default: known = false; return kodb::msg::mlineListZero;
    }
}

} // namespace

void KoDbMline::list() const
{
    KoDbEntity::list();
    kodb::MlineStyleUse use;
    const KoDbImpMline* imp = mlineImp();
    std::u16string name = imp->styleRef.name();
    if (name.size() > kListedNameLength)
        name.resize(kListedNameLength);
    if (name.empty())
        name = kodb::messageText(kodb::msg::mlineListNoStyle);
    bool known = false;
    const kodb::MessageId justification = justificationText(imp->styleRef.justification, known);
    (void)aprintf(u"%s", kodb::messageText(kodb::msg::mlineListJustification));
    if (known)
        (void)aprintf(u"%s", kodb::messageText(justification));
    (void)aprintf(kodb::messageText(kodb::msg::mlineListScale), imp->styleRef.scale);
    (void)aprintf(u"%s\n", name.c_str());
    for (int i = 0; i < imp->numVertices(); ++i) {
        const KoGePoint3d& vertex = imp->vertices[i].point;
        double point[3] = {vertex.x, vertex.y, vertex.z};
        cvwtu(point, point);
        (void)aprintf(kodb::messageText(kodb::msg::mlineListVertex), i);
        (void)aprintf(u"X=%9.16q0  Y=%9.16q0", point[0], point[1]);
        (void)aprintf(u"  Z=%9.16q0\n", point[2]);
    }
}

Tarn::ErrorStatus KoDbMline::audit(KoDbAuditInfo* auditInfo)
{
    const Tarn::ErrorStatus base = KoDbEntity::audit(auditInfo);
    // TODO(operations/audit): in pass 2 report a style id that is null or not valid as "Invalid MLINESTYLE
    // Handle", "NULL", "STANDARD"; when fixing, write-enable and take the "Standard" style of the multiline's own
    // database (made when the drawing lacks it), count the fix and answer eFixedAllErrors, else
    // eLeftErrorsUnfixed.
    return base;
}
