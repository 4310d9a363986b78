// The listing and audit of a multiline.

#include <kodb/database/audit/audit_info.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/geometry/legacy/coordinate_systems.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/runtime/host/host_services.h>

#include "database/core/database_imp.h"
#include "entities/multilines/messages.h"
#include "entities/multilines/mline_imp.h"

#include <string>

namespace {

// Long style names are cut where the listing line would overflow.
constexpr std::size_t kListedNameLength = 63;

// The known flag carries the real answer: a value outside the three cases still gets a message id,
// but with known false, and list() then prints the label with no value after it.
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
    // The limit counts UTF-16 units, so a name of 64 units loses its last one and a name of 63 is
    // printed whole.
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
        // Source and target are the same array, so the prints below show converted coordinates
        // while the stored vertex stays as it was.
        cvwtu(point, point);
        (void)aprintf(kodb::messageText(kodb::msg::mlineListVertex), i);
        (void)aprintf(u"X=%9.16q0  Y=%9.16q0", point[0], point[1]);
        (void)aprintf(u"  Z=%9.16q0\n", point[2]);
    }
}

namespace {

// The "Standard" style of the drawing, made when the drawing lacks it; the current style when it cannot be found
// even then.
KoDbObjectId standardStyleOf(KoDbDatabase& database)
{
    KoDbObject* object = nullptr;
    KoDbObjectId id;
    if (kodbOpenKoDbObject(object, database.mLStyleDictionaryId(), KoDb::kForRead, KoDbDictionary::desc()) ==
        Tarn::eOk) {
        // Resetting id after a failed lookup makes the null test below independent of what getAt
        // left in it. A dictionary that does not open leads to the same test with id still null.
        if (KoDbDictionary::cast(object)->getAt(u"Standard", id) != Tarn::eOk)
            id = KoDbObjectId::kNull;
        (void)object->close();
    }
    if (!id.isNull())
        return id;
    (void)database.imp()->createDefaultMlineTable();
    return database.cmlstyleID();
}

} // namespace

// A multiline without a style that opens takes the "Standard" style of its own drawing.
Tarn::ErrorStatus KoDbMline::audit(KoDbAuditInfo* auditInfo)
{
    // Write access is needed only when the audit may repair, so a check without fixing works on a
    // multiline open for read.
    if (auditInfo && auditInfo->fixErrors())
        assertWriteEnabled();
    const Tarn::ErrorStatus base = KoDbEntity::audit(auditInfo);
    // The style is examined in the second pass only; in other passes, or without audit info, the
    // base class result stands.
    if (!auditInfo || auditInfo->auditPass() != KoDbAuditInfo::PASS2)
        return base;
    KoDbImpMline* imp = mlineImp();
    const KoDbObjectId style = imp->styleRef.styleId;
    // The decision rests on the id alone: null, invalid and erased ids each count as an error, and
    // the style object is not opened.
    if (!style.isNull() && style.isValid() && !style.isErased())
        return base;
    auditInfo->errorsFound(1);
    auditInfo->printError(this, u"Invalid MLINESTYLE Handle", u"NULL", u"STANDARD");
    if (!auditInfo->fixErrors())
        return Tarn::eLeftErrorsUnfixed;
    // A multiline outside any drawing borrows the working one. With neither, there is no
    // dictionary to take a style from, so styleId is left alone and errorsFixed is not called.
    KoDbDatabase* own = database();
    if (!own) {
        KoDbHostApplicationServices* host = kodbHostApplicationServices();
        own = host ? host->workingDatabase() : nullptr;
    }
    if (!own)
        return base;
    imp->styleRef.styleId = standardStyleOf(*own);
    auditInfo->errorsFixed(1);
    return Tarn::eFixedAllErrors;
}
