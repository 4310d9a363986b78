// What a database does with its dimension variables and its dimension style records.

#include <kodb/database/core/database.h>
#include <kodb/database/core/lock.h>
#include <kodb/database/header/header.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/symbols/dim_styles/dim_style_table.h>
#include <kodb/symbols/dim_styles/dim_util.h>

#include "database/header/dimension_filing.h"
#include "database/ids/reference_check.h"
#include "symbols/dim_styles/dim_style_imp.h"

#include <string>
#include <string_view>

using kodb::HeaderKey;
using kodb::HeaderValue;

namespace {

// Nothing is checked here: the record must have its implementation object, so callers test
// recordImp first or rely on a call that did.
KoDmDimstyleData& dataOf(KoDbDimStyleTableRecord& record)
{
    return static_cast<KoDbImpDimStyleTableRecord*>(record.recordImp())->data;
}

// The current variables as a data set.
KoDmDimstyleData currentData(const KoDbDatabase* database)
{
    const KoDbHeader& header = kodb::headerOf(database);
    KoDmDimstyleData data(header.database());
    for (std::size_t i = 0; i < kodb::kDimVarCount; ++i)
        data.storeValue(kodb::dimVarKey(i), header.value(kodb::dimVarKey(i)));
    return data;
}

// The header keeps an arrowhead as an id, so the name is resolved first. A name that gives no id
// leaves the variable as it was.
Tarn::ErrorStatus setArrowByName(KoDbDatabase* database, HeaderKey key, const char16_t* name)
{
    KoDbObjectId id;
    const Tarn::ErrorStatus status = KoDmUtil::getArrowId(name, id, database);
    if (status != Tarn::eOk)
        return status;
    return kodb::headerOf(database).setValue(key, HeaderValue::ofId(id));
}

// The suffix of the child style that a class of dimension uses: the first family the class belongs to.
const char16_t* childSuffixOf(const KoRxClass* dimensionClass)
{
    struct Family
    {
        const char16_t* classes[3];
        const char16_t* suffix;
    };
    static constexpr Family kFamilies[] = {
        {{u"KoDbRotatedDimension", u"KoDbAlignedDimension", nullptr}, u"$0"},
        {{u"KoDbArcDimension", u"KoDb2LineAngularDimension", u"KoDb3PointAngularDimension"}, u"$2"},
        {{u"KoDbDiametricDimension", nullptr, nullptr}, u"$3"},
        {{u"KoDbRadialDimension", u"KoDbRadialDimensionLarge", nullptr}, u"$4"},
        {{u"KoDbOrdinateDimension", nullptr, nullptr}, u"$6"},
        {{u"KoDbFcf", u"KoDbLeader", nullptr}, u"$7"},
    };
    // The class and then its ancestors are compared by name, so a class derived from
    // KoDbRotatedDimension also gets "$0". The null entries that pad a family are skipped by the
    // name test, and a null class matches nothing.
    for (const Family& family : kFamilies)
        for (const char16_t* name : family.classes)
            for (const KoRxClass* walk = dimensionClass; name && walk; walk = walk->parentClass())
                if (std::u16string_view(walk->name()) == name)
                    return family.suffix;
    return nullptr;
}

// The flag tells a style that could not be opened from one whose name is empty; the returned text
// is empty in both cases.
std::u16string styleName(KoDbObjectId id, bool& opened)
{
    opened = false;
    KoDbDimStyleTableRecord* object = nullptr;
    if (kodbOpenKoDbObject(object, id, KoDb::kForRead) != Tarn::eOk)
        return {};
    opened = true;
    const char16_t* name = nullptr;
    (void)object->getName(name);
    // The name is copied while the record is still open, so the result does not depend on the
    // record after close.
    std::u16string result = name ? name : u"";
    (void)object->close();
    return result;
}

// A table that cannot be opened and a name that is not in it both give a null id, which callers
// take as "no such style".
KoDbObjectId styleNamed(const KoDbDatabase* database, const std::u16string& name)
{
    KoDbDimStyleTable* table = nullptr;
    if (kodb::openDimStyleTable(database, table, KoDb::kForRead) != Tarn::eOk)
        return KoDbObjectId::kNull;
    KoDbObjectId id;
    if (table->getAt(name.c_str(), id) != Tarn::eOk)
        id.setNull();
    (void)table->close();
    return id;
}

} // namespace

namespace kodb {

void noteDimStyleUsed(KoDbDatabase* database, KoDbObjectId style)
{
    (void)markDimStyleUsed(database, style);
}

} // namespace kodb

Tarn::ErrorStatus KoDbDatabase::setDimblk(const char16_t* name)
{
    return setArrowByName(this, HeaderKey::kDimblk, name);
}
Tarn::ErrorStatus KoDbDatabase::setDimblk1(const char16_t* name)
{
    return setArrowByName(this, HeaderKey::kDimblk1, name);
}
Tarn::ErrorStatus KoDbDatabase::setDimblk2(const char16_t* name)
{
    return setArrowByName(this, HeaderKey::kDimblk2, name);
}
Tarn::ErrorStatus KoDbDatabase::setDimldrblk(const char16_t* name)
{
    return setArrowByName(this, HeaderKey::kDimldrblk, name);
}

// The units and fit of older releases are no variables of their own: they are worked out of their successors,
// and setting them sets the successors through their own setters, each checked, announced and recorded.
std::int32_t KoDbDatabase::dimunit() const
{
    return KoDmUtil::dimunit(dimlunit(), dimfrac());
}

std::int32_t KoDbDatabase::dimfit() const
{
    return KoDmUtil::dimfit(dimatfit(), dimtmove());
}

Tarn::ErrorStatus KoDbDatabase::setDimunit(std::int32_t unit)
{
    const std::int32_t lunit = KoDmUtil::dimlunit(unit);
    const Tarn::ErrorStatus status = setDimlunit(lunit);
    // Only linear units 4 and 5 go on to set DIMFRAC; with any other unit, or when DIMLUNIT is
    // refused, the fraction format keeps its value.
    if (status != Tarn::eOk || (lunit != 4 && lunit != 5))
        return status;
    return setDimfrac(KoDmUtil::dimfrac(unit));
}

Tarn::ErrorStatus KoDbDatabase::setDimfit(std::int32_t fit)
{
    // DIMATFIT goes first, and its refusal leaves DIMTMOVE alone. A refusal of DIMTMOVE does not
    // take back the DIMATFIT already set.
    const Tarn::ErrorStatus status = setDimatfit(KoDmUtil::dimatfit(fit));
    if (status != Tarn::eOk)
        return status;
    return setDimtmove(KoDmUtil::dimtmove(fit));
}

Tarn::ErrorStatus KoDbDatabase::getDimblk(char16_t*& name) const
{
    return koutNewString(KoDmUtil::arrowName(dimblk()), name);
}
Tarn::ErrorStatus KoDbDatabase::getDimblk1(char16_t*& name) const
{
    return koutNewString(KoDmUtil::arrowName(dimblk1()), name);
}
Tarn::ErrorStatus KoDbDatabase::getDimblk2(char16_t*& name) const
{
    return koutNewString(KoDmUtil::arrowName(dimblk2()), name);
}
Tarn::ErrorStatus KoDbDatabase::getDimpost(char16_t*& text) const
{
    return dimpost(text);
}
Tarn::ErrorStatus KoDbDatabase::getDimapost(char16_t*& text) const
{
    return dimapost(text);
}

Tarn::ErrorStatus KoDbDatabase::getDimstyleData(KoDbDimStyleTableRecord*& record) const
{
    // The record is filled, not created: although the pointer is passed by reference, the caller
    // must bring an existing record.
    if (!record || !record->recordImp())
        return Tarn::eNullObjectPointer;
    return dataOf(*record).copyFrom(currentData(this));
}

Tarn::ErrorStatus KoDbDatabase::setDimstyleData(KoDbDimStyleTableRecord* record)
{
    if (!KoDbImpLock::isMyLock(this))
        return Tarn::eLockViolation;
    if (!record || !record->recordImp())
        return Tarn::eNullObjectPointer;
    // Only variables that differ are set, so equal ones cause no notification and no undo record.
    KoDmPropertyBaseSet differences;
    if (const Tarn::ErrorStatus status = currentData(this).diff(record->dimstyleData(), differences);
        status != Tarn::eOk)
        return status;
    // Every differing variable is tried, each with its own notifications and undo record; the first refusal is
    // answered, so that an earlier failure is not hidden by a later success.
    KoDbHeader& header = kodb::headerOf(this);
    Tarn::ErrorStatus first = Tarn::eOk;
    for (const auto& [code, value] : differences.values()) {
        // A code that belongs to no variable counts as a failure with eInvalidInput, but the loop
        // still goes on to the remaining differences.
        const auto key = kodb::dimVarOfCode(code);
        const Tarn::ErrorStatus status = key ? header.setValue(*key, value) : Tarn::eInvalidInput;
        if (first == Tarn::eOk)
            first = status;
    }
    return first;
}

Tarn::ErrorStatus KoDbDatabase::setDimstyleData(KoDbObjectId styleId)
{
    // The lock is tested here as well as in the overload for records, so that a missing lock is
    // answered before any fault of the id.
    if (!KoDbImpLock::isMyLock(this))
        return Tarn::eLockViolation;
    // An id of a drawing already gone names no object that could be opened.
    if (const Tarn::ErrorStatus own = kodb::checkOwnReference(this, styleId); own != Tarn::eOk)
        return own;
    KoDbDimStyleTableRecord* object = nullptr;
    const Tarn::ErrorStatus opened = kodbOpenKoDbObject(object, styleId, KoDb::kForRead);
    if (opened != Tarn::eOk)
        return opened;
    // The result is kept so that the record is closed whether or not the variables were accepted.
    const Tarn::ErrorStatus status = setDimstyleData(object);
    (void)object->close();
    return status;
}

// Each way of not finding a child falls back to the parent: a class without a family, a parent
// that cannot be opened, or no record of the combined name. For a KoDbRadialDimension and a parent
// named "ISO", the record looked for is "ISO$4".
KoDbObjectId KoDbDatabase::getDimstyleChildId(const KoRxClass* dimensionClass, KoDbObjectId parentId) const
{
    const char16_t* suffix = childSuffixOf(dimensionClass);
    if (!suffix)
        return parentId;
    bool opened = false;
    const std::u16string parent = styleName(parentId, opened);
    if (!opened)
        return parentId;
    const KoDbObjectId child = styleNamed(this, parent + suffix);
    return child.isNull() ? parentId : child;
}

// Unlike getDimstyleChildId this starts from the current style, and a class without a family is an
// error that leaves both the record and childId untouched.
Tarn::ErrorStatus KoDbDatabase::getDimstyleChildData(const KoRxClass* dimensionClass, KoDbDimStyleTableRecord*& record,
                                                     KoDbObjectId& childId) const
{
    const char16_t* suffix = childSuffixOf(dimensionClass);
    if (!suffix)
        return Tarn::eWrongObjectType;
    const KoDbObjectId current = dimstyle();
    bool opened = false;
    const std::u16string name = styleName(current, opened);
    if (!opened)
        return Tarn::eInvalidInput;
    const KoDbObjectId child = styleNamed(this, name + suffix);
    // Set before any data is copied, so childId is already filled in when one of the later steps
    // fails.
    childId = child.isNull() ? current : child;
    // The record first receives the drawing's current variables. With no child style that is the
    // answer; this call has also checked the record that dataOf uses below.
    Tarn::ErrorStatus status = getDimstyleData(record);
    if (child.isNull() || status != Tarn::eOk)
        return status;
    KoDbDimStyleTableRecord* object = nullptr;
    status = kodbOpenKoDbObject(object, child, KoDb::kForRead);
    if (status != Tarn::eOk)
        return status;
    // The child's own values replace the current variables copied above, including any that the
    // drawing had changed from its style.
    status = dataOf(*record).copyFrom(object->dimstyleData());
    (void)object->close();
    return status;
}

KoDbObjectId KoDbDatabase::getDimstyleParentId(KoDbObjectId childId) const
{
    return kodb::dimStyleParentOf(const_cast<KoDbDatabase*>(this), childId);
}

Tarn::ErrorStatus KoDbDatabase::getDimRecentStyleList(KoArray<KoDbObjectId>& styles) const
{
    KoDbDimStyleTable* table = nullptr;
    const Tarn::ErrorStatus opened = kodb::openDimStyleTable(this, table, KoDb::kForRead);
    if (opened != Tarn::eOk)
        return opened;
    // Emptied only once the table is open, so a failed open leaves the caller's list as it was.
    styles.removeAll();
    for (const KoDbObjectId id : table->recentStyles())
        styles.append(id);
    return table->close();
}

// The variables that the dimensions of release 13 added take what the older header values meant: the drawing's
// units and precisions, its zero suppression and its current text style. A value that its setter refuses keeps
// its initial one.
void KoDbHeader::setR13DataFromHeader()
{
    // A header without a database is left alone, since the variables are set through the
    // database's own setters.
    KoDbDatabase* db = database();
    if (!db)
        return;
    // DIMZIN supplies the zero suppression of the tolerances, the alternate units and the
    // alternate tolerances, so one old value reaches three new variables.
    const std::int32_t zin = db->dimzin();
    // The linear units are used three times: split into DIMLUNIT and DIMFRAC, and taken unchanged
    // for DIMALTU.
    const std::int32_t lunits = db->lunits();
    const std::int32_t luprec = db->luprec();
    (void)db->setDimtzin(zin);
    (void)db->setDimaltz(zin);
    (void)db->setDimalttz(zin);
    (void)db->setDimlunit(KoDmUtil::dimlunit(lunits));
    (void)db->setDimfrac(KoDmUtil::dimfrac(lunits));
    (void)db->setDimdec(luprec);
    (void)db->setDimtdec(luprec);
    (void)db->setDimaltu(lunits);
    (void)db->setDimalttd(db->dimaltd());
    (void)db->setDimtxsty(db->textstyle());
    (void)db->setDimaunit(db->aunits());
    // Equal angular and linear precisions leave DIMADEC at the value it has. With a linear
    // precision of 4 and an angular one of 0, DIMADEC becomes 0.
    if (db->auprec() != luprec)
        (void)db->setDimadec(db->auprec());
    (void)db->setDimatfit(KoDmUtil::dimatfit(5));
    (void)db->setDimtmove(KoDmUtil::dimtmove(5));
    (void)db->setDimupt(false);
    (void)db->setDimjust(0);
    (void)db->setDimsd1(false);
    (void)db->setDimsd2(false);
    (void)db->setDimtolj(1);
}
