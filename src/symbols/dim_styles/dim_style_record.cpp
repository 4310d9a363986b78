/*
 * Implements the dimension style record: an implementation object holds the data set, and the
 * record wraps it with write access, erasing, audit and filing. Setters reach the set through
 * data(), which attaches the record's database when the set has none, while const methods read it
 * directly. A changed flag is cleared when the record opens for write and answers
 * isModifiedForRecompute. Filing runs the base class first, then the data set, then whatever the
 * filer type or format version adds. The binary reader must consume values in the order the writer
 * put them.
 */
#include <kodb/database/audit/audit_info.h>
#include <kodb/database/core/database.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/header/header.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/strings/string_buf.h>
#include <kodb/platform/interop/guid.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/dim_styles/dim_overrides.h>
#include <kodb/symbols/dim_styles/dim_style_table.h>
#include <kodb/symbols/dim_styles/dim_util.h>
#include <kodb/symbols/tables/symbol_names.h>

#include "database/core/database_imp.h"
#include "database/filers/exchange/shared_group_codes.h"
#include "database/filers/round_trip.h"
#include "symbols/dim_styles/dim_style_imp.h"
#include "symbols/dim_styles/dim_value_reads.h"
#include "symbols/dim_styles/messages.h"
#include "symbols/tables/symbol_table_imp.h"

#include <string>
#include <string_view>
#include <vector>

KORX_CONS_DEFINE_MEMBERS(KoDbDimStyleTableRecord, KoDbSymbolTableRecord, .drawingVersion = KoDb::kZsfR12,
                         .ztxName = u"DIMSTYLE", .appName = u"Plexibase Classes")

using kodb::HeaderKey;
using kodb::HeaderValue;

namespace {

// The same name has to be used for storing and for fetching the section, or the data kept by
// zsfOutRoundTrip is not found again.
constexpr const char16_t* kR14Section = u"TARNR14ROUNDTRIP";

KoDbDatabase* workingDatabase()
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    return host ? host->workingDatabase() : nullptr;
}

// The cast rests on the constructor, which gives the base class a KoDbImpDimStyleTableRecord. The
// reference is writable even for a const record, so const methods have to limit themselves to
// reading.
KoDbImpDimStyleTableRecord& styleState(const KoDbDimStyleTableRecord& record)
{
    return *static_cast<KoDbImpDimStyleTableRecord*>(record.imp());
}

bool endsWith(std::u16string_view text, std::u16string_view tail)
{
    // The length is tested first because the sizes are unsigned: with a shorter text the
    // subtraction would wrap around and substr would throw.
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

} // namespace

namespace kodb {

// Answers the null id for a null database, a missing table and a table that cannot be opened
// alike, so callers test one thing only.
KoDbObjectId firstTextStyleOf(const KoDbDatabase* database)
{
    if (!database)
        return KoDbObjectId::kNull;
    const KoDbObjectId tableId = headerOf(database).filedObject(KoDbHeader::FiledObject::kTextStyleTable);
    KoDbSymbolTable* object = nullptr;
    if (tableId.isNull() || kodbOpenKoDbObject(object, tableId, KoDb::kForRead) != Tarn::eOk)
        return KoDbObjectId::kNull;
    // The result is held in a variable so that the table is closed on both paths, whether or not
    // the object turns out to be a symbol table.
    KoDbObjectId first;
    if (object->isKindOf(KoDbSymbolTable::desc()))
        first = object->tableImp()->idAt(0);
    (void)object->close();
    return first;
}

} // namespace kodb

KoDbImpDimStyleTableRecord::KoDbImpDimStyleTableRecord(KoDbDimStyleTableRecord* owner) : KoDbImpSymbolTableRecord(owner)
{
    // A new record is in no database yet: its text style comes from the working database, when there is one.
    const KoDbObjectId textStyle = kodb::firstTextStyleOf(workingDatabase());
    // Without a text style to offer, the data set keeps the value it was constructed with.
    if (!textStyle.isNull())
        data.storeValue(HeaderKey::kDimtxsty, HeaderValue::ofId(textStyle));
}

// Returns the number of audit lines printed: those of the base class, plus one when the new name
// fails validation.
std::int32_t KoDbImpDimStyleTableRecord::reportNameChange(KoDbAuditInfo* audit, const char16_t* oldName,
                                                          const char16_t* newName) const
{
    std::int32_t lines = KoDbImpSymbolTableRecord::reportNameChange(audit, oldName, newName);
    if (kodb::validateSymbolName(newName, nameRules()) != Tarn::eOk) {
        std::u16string line = kodb::messageText(kodb::msg::dimStyleRenamed);
        // Replaces the three characters of the placeholder with the new name, or with nothing when
        // the name is null. A message without the placeholder is printed as it stands.
        if (const auto place = line.find(u"%ls"); place != std::u16string::npos)
            line.replace(place, 3, newName ? newName : u"");
        kodb::reportAuditLine(audit, line.c_str());
        ++lines;
    }
    return lines;
}

// The record

KoDbDimStyleTableRecord::KoDbDimStyleTableRecord() : KoDbSymbolTableRecord(new KoDbImpDimStyleTableRecord(this)) {}

KoDbDimStyleTableRecord::~KoDbDimStyleTableRecord() = default;

KoDmDimstyleData& KoDbDimStyleTableRecord::data()
{
    // A record added to a table by the table's own means learns its database here.
    KoDmDimstyleData& values = styleState(*this).data;
    // Fills in the database once and never replaces one that is already set. A record that is in
    // no database leaves the set without one.
    if (!values.database() && database())
        (void)values.setDatabase(database());
    return values;
}

// Unlike data(), this does not attach a database, so the set may still have none.
const KoDmDimstyleData& KoDbDimStyleTableRecord::dimstyleData() const
{
    return styleState(*this).data;
}

// Replaces the values as a whole and marks the set changed without first comparing it with the
// source.
Tarn::ErrorStatus KoDbDimStyleTableRecord::setDimstyleData(const KoDmDimstyleData& source)
{
    assertWriteEnabled();
    data().setChanged(true);
    return data().copyFrom(source);
}

Tarn::ErrorStatus KoDbDimStyleTableRecord::diffStyle(const KoDbDimStyleTableRecord& other,
                                                     KoDmPropertyBaseSet& out) const
{
    return dimstyleData().diff(other.dimstyleData(), out);
}

// The typed accessors: a getter reads the record's data set, a setter asks for write access first, so that each
// change is recorded for undo and marks the record modified, and hands the value to the data set. The record's data
// set is of the data class itself, never of a class derived from it, so a getter reads the stored value as the data
// set's own getter does, without its virtual call: a layout reads some fifty of them, each once. The getters are
// defined together, before all the setters, so that those fifty short routines lie side by side in a few lines of
// code rather than each in a line of its own between the setters.

// clang-format off
#define KODB_DIM_RECORD_GET(type, token, g, k) \
    type KoDbDimStyleTableRecord::g() const { return kodb::dimread::read##token(styleState(*this).data.value(HeaderKey::k)); }
// The type token of a row in the variable list is pasted onto the macro name and so selects the
// return type and the matching kodb::dimread function. A new token needs an entry here and one
// among the setters, or the expansion fails to compile.
#define KODB_DIM_RECORD_GET_Bool(g, k) KODB_DIM_RECORD_GET(bool, Bool, g, k)
#define KODB_DIM_RECORD_GET_Byte(g, k) KODB_DIM_RECORD_GET(std::int32_t, Byte, g, k)
#define KODB_DIM_RECORD_GET_Int(g, k) KODB_DIM_RECORD_GET(std::int32_t, Int, g, k)
#define KODB_DIM_RECORD_GET_Char16(g, k) KODB_DIM_RECORD_GET(char16_t, Char16, g, k)
#define KODB_DIM_RECORD_GET_LineWeight(g, k) KODB_DIM_RECORD_GET(std::int32_t, LineWeight, g, k)
#define KODB_DIM_RECORD_GET_Real(g, k) KODB_DIM_RECORD_GET(double, Real, g, k)
#define KODB_DIM_RECORD_GET_Id(g, k) KODB_DIM_RECORD_GET(KoDbObjectId, Id, g, k)
#define KODB_DIM_RECORD_GET_Color(g, k) KODB_DIM_RECORD_GET(KoCmColor, Color, g, k)
#define KODB_DIM_RECORD_GET_String(g, k) KODB_DIM_RECORD_GET(const char16_t*, String, g, k)
// Each row of the included list becomes one getter. A row with key kDimscale, getter dimscale and
// type Real gives a double KoDbDimStyleTableRecord::dimscale() const that reads
// HeaderKey::kDimscale through readReal.
#define KODB_HEADER_VARIABLE(key, name, getter, setter, type, ...) KODB_DIM_RECORD_GET_##type(getter, key)
#include <kodb/database/header/dimension_variables.inc>
#undef KODB_HEADER_VARIABLE

// Write access comes before data(), because data() may itself modify the set by attaching the
// database. The status is the data set's, so a refused value is reported to the caller.
#define KODB_DIM_RECORD_SET(type, s) \
    Tarn::ErrorStatus KoDbDimStyleTableRecord::s(type value) { assertWriteEnabled(); return data().s(value); }
#define KODB_DIM_RECORD_SET_Bool(s) KODB_DIM_RECORD_SET(bool, s)
#define KODB_DIM_RECORD_SET_Byte(s) KODB_DIM_RECORD_SET(std::int32_t, s)
#define KODB_DIM_RECORD_SET_Int(s) KODB_DIM_RECORD_SET(std::int32_t, s)
#define KODB_DIM_RECORD_SET_Char16(s) KODB_DIM_RECORD_SET(char16_t, s)
#define KODB_DIM_RECORD_SET_LineWeight(s) KODB_DIM_RECORD_SET(std::int32_t, s)
#define KODB_DIM_RECORD_SET_Real(s) KODB_DIM_RECORD_SET(double, s)
#define KODB_DIM_RECORD_SET_Id(s) KODB_DIM_RECORD_SET(KoDbObjectId, s)
#define KODB_DIM_RECORD_SET_Color(s) KODB_DIM_RECORD_SET(const KoCmColor&, s)
#define KODB_DIM_RECORD_SET_String(s) KODB_DIM_RECORD_SET(const char16_t*, s)
// The same list is included a second time with another meaning, which is why the macro is
// undefined after each pass. Getters and setters thus cannot drift apart.
#define KODB_HEADER_VARIABLE(key, name, getter, setter, type, ...) KODB_DIM_RECORD_SET_##type(setter)
#include <kodb/database/header/dimension_variables.inc>
#undef KODB_HEADER_VARIABLE
// clang-format on

Tarn::ErrorStatus KoDbDimStyleTableRecord::setDimblk(const char16_t* name)
{
    // The arrow variables hold ids, so a setter that takes a name leaves the translation to the
    // data set. The three setters below work the same way.
    assertWriteEnabled();
    return data().setDimblk(name);
}
Tarn::ErrorStatus KoDbDimStyleTableRecord::setDimblk1(const char16_t* name)
{
    assertWriteEnabled();
    return data().setDimblk1(name);
}
Tarn::ErrorStatus KoDbDimStyleTableRecord::setDimblk2(const char16_t* name)
{
    assertWriteEnabled();
    return data().setDimblk2(name);
}
Tarn::ErrorStatus KoDbDimStyleTableRecord::setDimldrblk(const char16_t* name)
{
    assertWriteEnabled();
    return data().setDimldrblk(name);
}

Tarn::ErrorStatus KoDbDimStyleTableRecord::getDimblk(char16_t*& name) const
{
    // The name is not stored in the record but worked out from the id on each call, then handed
    // out through koutNewString.
    return koutNewString(KoDmUtil::arrowName(dimblk()), name);
}
Tarn::ErrorStatus KoDbDimStyleTableRecord::getDimblk1(char16_t*& name) const
{
    return koutNewString(KoDmUtil::arrowName(dimblk1()), name);
}
Tarn::ErrorStatus KoDbDimStyleTableRecord::getDimblk2(char16_t*& name) const
{
    return koutNewString(KoDmUtil::arrowName(dimblk2()), name);
}
Tarn::ErrorStatus KoDbDimStyleTableRecord::getDimpost(char16_t*& text) const
{
    return koutNewString(dimpost(), text);
}
Tarn::ErrorStatus KoDbDimStyleTableRecord::getDimapost(char16_t*& text) const
{
    return koutNewString(dimapost(), text);
}

// With DIMSAH off, which has no effect and both ends use DIMBLK. With it on, 0 selects DIMBLK1 and
// any other number DIMBLK2.
KoDbObjectId KoDbDimStyleTableRecord::arrowId(std::int32_t which) const
{
    KoDbObjectId result;
    if (dimsah())
        result = which != 0 ? dimblk2() : dimblk1();
    // A separate arrowhead that is null falls back to the common one: with DIMSAH on and DIMBLK2
    // null, arrowId(1) returns DIMBLK. The result may still be null when DIMBLK is null too.
    if (result.isNull())
        result = dimblk();
    return result;
}

// There is no stored DIMUNIT: the legacy number is computed from its two successors, so it follows
// each change to either of them. The same goes for dimfit below.
std::int32_t KoDbDimStyleTableRecord::dimunit() const
{
    return KoDmUtil::dimunit(dimlunit(), dimfrac());
}

std::int32_t KoDbDimStyleTableRecord::dimfit() const
{
    return KoDmUtil::dimfit(dimatfit(), dimtmove());
}

Tarn::ErrorStatus KoDbDimStyleTableRecord::setDimunit(std::int32_t value)
{
    Tarn::ErrorStatus status = setDimlunit(KoDmUtil::dimlunit(value));
    // The fraction format is taken over only when the resulting DIMLUNIT is 4 or 5; for other
    // units DIMFRAC keeps its value. The older readers differ in that they set both variables for
    // each unit.
    if (status == Tarn::eOk && (dimlunit() == 4 || dimlunit() == 5))
        status = setDimfrac(KoDmUtil::dimfrac(value));
    return status;
}

Tarn::ErrorStatus KoDbDimStyleTableRecord::setDimfit(std::int32_t value)
{
    Tarn::ErrorStatus status = setDimatfit(KoDmUtil::dimatfit(value));
    // When DIMATFIT is refused, DIMTMOVE is left alone and the caller gets the first status.
    if (status == Tarn::eOk)
        status = setDimtmove(KoDmUtil::dimtmove(value));
    return status;
}

// Tells whether the set has been marked changed since the record was last opened for write, as
// subOpen clears the mark.
bool KoDbDimStyleTableRecord::isModifiedForRecompute() const
{
    return dimstyleData().changed();
}

// Derives the variables from the drawing's header. It writes to the data set directly and, unlike
// the typed setters, does not ask for write access itself. A null database leaves the record as it
// is.
void KoDbDimStyleTableRecord::setR13DataFromHeader(KoDbDatabase* database)
{
    if (!database)
        return;
    KoDmDimstyleData& values = data();
    // One header value serves three variables: DIMTZIN, DIMALTZ and DIMALTTZ all start out equal
    // to the drawing's DIMZIN. In the same way LUNITS feeds DIMLUNIT, DIMFRAC and DIMALTU, and
    // LUPREC feeds DIMDEC and DIMTDEC.
    const std::int32_t zin = database->dimzin();
    const std::int32_t lunits = database->lunits();
    (void)values.setDimtzin(zin);
    (void)values.setDimaltz(zin);
    (void)values.setDimalttz(zin);
    (void)values.setDimlunit(KoDmUtil::dimlunit(lunits));
    (void)values.setDimfrac(KoDmUtil::dimfrac(lunits));
    (void)values.setDimdec(database->luprec());
    (void)values.setDimtdec(database->luprec());
    (void)values.setDimaltu(lunits);
    (void)values.setDimalttd(database->dimaltd());
    (void)values.setDimtxsty(database->textstyle());
    (void)values.setDimaunit(database->aunits());
    (void)values.setDimatfit(KoDmUtil::dimatfit(5));
    (void)values.setDimtmove(KoDmUtil::dimtmove(5));
    (void)values.setDimupt(false);
    (void)values.setDimjust(0);
    (void)values.setDimsd1(false);
    (void)values.setDimsd2(false);
    (void)values.setDimtolj(1);
}

Tarn::ErrorStatus KoDbDimStyleTableRecord::getClassID(kodb::platform::Guid* classId) const
{
    // A null pointer is accepted and still answered with eOk.
    if (classId)
        *classId = kodb::platform::Guid{0x6A0C2E91, 0x3B57, 0x4D1E, {0x8C, 0x41, 0x2F, 0x90, 0x17, 0xD3, 0x5E, 0xA8}};
    return Tarn::eOk;
}

// Opening, closing and erasing

Tarn::ErrorStatus KoDbDimStyleTableRecord::subOpen(KoDb::OpenMode mode)
{
    // The mark covers one write session, so it starts out false for each; opening for read leaves
    // the last result in place.
    if (mode == KoDb::kForWrite)
        data().setChanged(false);
    return KoDbSymbolTableRecord::subOpen(mode);
}

Tarn::ErrorStatus KoDbDimStyleTableRecord::subClose()
{
    const Tarn::ErrorStatus status = KoDbSymbolTableRecord::subClose();
    // The repair of ids below changes the record, so it runs only when the base class succeeded
    // and the record is open for write, not erased and not in the middle of notifying.
    if (status != Tarn::eOk || !isWriteEnabled() || isErased() || isNotifying())
        return status;
    KoDbDatabase* database = objectId().database();
    if (!database)
        return Tarn::eNoDatabase;
    // Records of the working database skip the check of ids altogether.
    if (database == workingDatabase())
        return Tarn::eOk;
    // Ids of other databases would dangle here: the text style falls back to the drawing's current one, an
    // arrowhead or a linetype to the default. A copy that a clone has made still names the
    // records of the drawing it comes from until the clone ends and translates them: while a clone runs in
    // either drawing, those ids stay for the translation.
    const auto inClone = [](const KoDbDatabase* drawing) {
        // A database without an implementation object counts as not cloning.
        const KoDbImpDatabase* imp = KoDbImpDatabase::of(drawing);
        return imp && imp->inDeepClone();
    };
    if (inClone(database))
        return Tarn::eOk;
    KoDmDimstyleData& values = data();
    const KoDbObjectId textStyle = values.dimtxsty();
    // A style needs a text style, so a null id is replaced here as well, whereas the arrowheads
    // and linetypes below may stay null. An id of another drawing is kept only while that drawing
    // is being cloned.
    if (textStyle.isNull() || (textStyle.database() != database && !inClone(textStyle.database())))
        values.storeValue(HeaderKey::kDimtxsty, HeaderValue::ofId(database->textstyle()));
    for (const HeaderKey key : {HeaderKey::kDimblk, HeaderKey::kDimblk1, HeaderKey::kDimblk2, HeaderKey::kDimldrblk,
                                HeaderKey::kDimltype, HeaderKey::kDimltex1, HeaderKey::kDimltex2}) {
        const KoDbObjectId block = values.value(key).id;
        // For example, a DIMBLK that names a block of another drawing becomes null if no clone
        // runs there, and stays if one does.
        if (!block.isNull() && block.database() != database && !inClone(block.database()))
            values.storeValue(key, HeaderValue::ofId(KoDbObjectId::kNull));
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbDimStyleTableRecord::subErase(bool erasing)
{
    const Tarn::ErrorStatus status = KoDbSymbolTableRecord::subErase(erasing);
    // Restoring an erased record needs none of the checks below and ends here.
    if (status != Tarn::eOk || !erasing)
        return status;
    KoDbDatabase* database = this->database();
    if (!database)
        return Tarn::eOk;
    // The drawing's current dimension style cannot be erased, because the header would go on
    // naming it. Dependent records are exempt from this test.
    if (!isDependent() && database->dimstyle() == objectId())
        return Tarn::eCannotBeErasedByCaller;
    KoDbDimStyleTable* table = nullptr;
    // The table's list of recent styles must not keep an erased one. If the table cannot be
    // opened, the erase still succeeds.
    if (kodb::openDimStyleTable(database, table, KoDb::kForWrite) == Tarn::eOk) {
        (void)table->removeRecentStyle(objectId());
        (void)table->close();
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbDimStyleTableRecord::audit(KoDbAuditInfo* auditInfo)
{
    const Tarn::ErrorStatus base = KoDbSymbolTableRecord::audit(auditInfo);
    // Without an audit object there is nowhere to report to, and after unrecoverable errors in the
    // base class the variables are not examined.
    if (!auditInfo || base == Tarn::eUnrecoverableErrors)
        return base;
    const bool fix = auditInfo->fixErrors();
    // Write access is requested only when errors are to be fixed, so an audit that merely reports
    // works on a record open for read.
    if (fix)
        assertWriteEnabled();
    std::vector<kodb::DimVarAuditLine> lines;
    std::int32_t fixed = 0;
    // Taken from the state directly and not through data(), which could attach a database to the
    // set; the database is passed to auditDimVars as an argument instead.
    KoDmDimstyleData& values = styleState(*this).data;
    const std::int32_t found = kodb::auditDimVars(values, database(), fix, fixed, &lines);
    for (const kodb::DimVarAuditLine& line : lines)
        auditInfo->printError(line.name.c_str(), line.value.c_str(), u"invalid", line.replacement.c_str());
    auditInfo->errorsFound(found);
    auditInfo->errorsFixed(fixed);
    if (found == 0)
        return base;
    // With 3 errors found and 2 fixed the answer is eLeftErrorsUnfixed, whatever the base class
    // said.
    if (fixed != found)
        return Tarn::eLeftErrorsUnfixed;
    // Everything found here is fixed, but errors that the base class left open still decide the
    // answer.
    return base == Tarn::eLeftErrorsUnfixed ? base : Tarn::eFixedAllErrors;
}

// Binary filing

Tarn::ErrorStatus KoDbDimStyleTableRecord::zsfOutFields(KoDbZsfFiler* filer) const
{
    Tarn::ErrorStatus status = KoDbSymbolTableRecord::zsfOutFields(filer);
    if (status != Tarn::eOk)
        return filer->filerStatus();
    status = dimstyleData().zsfOut(filer);
    // The filer's own error takes precedence; the data set's status is the answer only when the
    // filer reports none.
    if (status != Tarn::eOk)
        return filer->filerStatus() != Tarn::eOk ? filer->filerStatus() : status;
    const KoDb::FilerType type = filer->filerType();
    if (type == KoDb::kPurgeFiler) {
        // A child style keeps its parent from being purged.
        const std::u16string_view name = recordImp()->name();
        const std::u16string_view digits = u"023467";
        // A child is recognized by its name: Standard$2 ends in a dollar sign and one of the
        // listed digits, so its parent is Standard. Standard$5 is no child, and neither is $2
        // alone, which would leave an empty parent name.
        if (name.size() > 2 && name[name.size() - 2] == u'$' && digits.find(name.back()) != std::u16string_view::npos) {
            const std::u16string parent(name.substr(0, name.size() - 2));
            KoDbDimStyleTable* table = nullptr;
            if (kodb::openDimStyleTable(database(), table, KoDb::kForRead) == Tarn::eOk) {
                KoDbObjectId parentId;
                // A parent that does not exist simply adds no pointer; it is not an error.
                if (table->getAt(parent.c_str(), parentId) == Tarn::eOk)
                    (void)filer->writeHardPointerId(KoDbHardPointerId(parentId));
                (void)table->close();
            }
        }
    }
    // The three linetype ids go only to filers of these kinds, and a drawing file gets none of
    // them at this point. zsfInFields has to consume them for the kinds it tests.
    if (type == KoDb::kIdXlateFiler || type == KoDb::kIdFiler || type == KoDb::kPurgeFiler ||
        type == KoDb::kWblockCloneFiler) {
        (void)filer->writeHardPointerId(KoDbHardPointerId(dimltype()));
        (void)filer->writeHardPointerId(KoDbHardPointerId(dimltex1()));
        (void)filer->writeHardPointerId(KoDbHardPointerId(dimltex2()));
    }
    (void)filer->writeBool(false);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbDimStyleTableRecord::zsfInFields(KoDbZsfFiler* filer)
{
    // Reading overwrites the record, so write access has to be in place before the base class
    // takes its fields.
    assertWriteEnabled();
    Tarn::ErrorStatus status = KoDbSymbolTableRecord::zsfInFields(filer);
    if (status != Tarn::eOk)
        return filer->filerStatus();
    KoDmDimstyleData& values = data();
    (void)values.setDatabase(database());
    // The name is available because the base class has already read its part. The database was set
    // before the values are read, since the older layout resolves arrow names in it.
    const std::u16string_view name = recordImp()->name();
    // Standard$2 counts as an angular child, and its DIMDEC then also supplies DIMADEC in the
    // older layout. A name that is just $2 does not count.
    const bool angularChild = name.size() > 2 && endsWith(name, u"$2");
    status = values.zsfIn(filer, angularChild);
    if (status != Tarn::eOk)
        return filer->filerStatus() != Tarn::eOk ? filer->filerStatus() : status;
    const KoDb::FilerType type = filer->filerType();
    if (type == KoDb::kIdXlateFiler || type == KoDb::kWblockCloneFiler) {
        // Takes the three linetype ids that zsfOutFields appended out of the stream. Leaving them
        // there would make the bool below read from the wrong place.
        for (int i = 0; i < 3; ++i) {
            KoDbHardPointerId dropped;
            (void)filer->readHardPointerId(&dropped);
        }
    }
    // Matches the bool that zsfOutFields writes last; its value is ignored, but it must be
    // consumed.
    bool unused = false;
    (void)filer->readBool(&unused);
    // Only a record read from a drawing file goes on to the round trip data; for other filers the
    // fields are already complete.
    if (filer->filerStatus() != Tarn::eOk || type != KoDb::kFileFiler)
        return filer->filerStatus();
    KoDb::KoDbZsfVersion version{};
    KoDb::MaintenanceReleaseVersion maintenance{};
    if (filer->zsfVersion(version, maintenance) != Tarn::eOk)
        return filer->filerStatus();
    // The two tests are not exclusive: a file older than kZsf2000 also lies below kZsf2010Beta, so
    // both restores run, this one first.
    if (version < KoDb::kZsf2000)
        restoreR14RoundTrip();
    if (version < KoDb::kZsf2010Beta)
        restoreNewerFromXData(true);
    return filer->filerStatus();
}

void KoDbDimStyleTableRecord::restoreR14RoundTrip()
{
    resbuf* chain = nullptr;
    if (KoXrecRoundTrip::yankSection(chain, this, kR14Section) == KoXrecRoundTrip::eOk && chain) {
        assertWriteEnabled();
        (void)data().restoreFromR14RoundTripResbuf(chain);
    }
    // The chain belongs to this method once it is yanked, and it is released whether or not its
    // values could be used.
    if (chain)
        (void)koutRelRb(chain);
}

Tarn::ErrorStatus KoDbDimStyleTableRecord::zsfOutRoundTrip(KoDb::KoDbZsfVersion version)
{
    // From kZsf2000 on there is nothing to set aside. Older files carry the extra values in a
    // section that restoreR14RoundTrip reads back.
    if (version >= KoDb::kZsf2000)
        return Tarn::eOk;
    resbuf* chain = dimstyleData().r14RoundTripResbuf();
    // No chain means there is nothing to keep, and no section is written. Otherwise the chain is
    // released here after it has been put into the section.
    if (chain) {
        (void)KoXrecRoundTrip::putSection(*chain, this, kR14Section);
        (void)koutRelRb(chain);
    }
    return Tarn::eOk;
}

// Exchange filing

Tarn::ErrorStatus KoDbDimStyleTableRecord::ztxOutFields(KoDbZtxFiler* filer) const
{
    // A dependent style is refused only when the target is a file; other exchange filers still
    // receive it.
    if (isDependent() && filer->filerType() == KoDb::kFileFiler)
        return Tarn::eXRefDependent;
    const Tarn::ErrorStatus status = KoDbSymbolTableRecord::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbDimStyleTableRecord");
    (void)filer->writeString(kodb::ztx::kSymbolName, recordImp()->name());
    (void)filer->writeInt16(kodb::ztx::kSymbolFlags, static_cast<std::int16_t>(recordImp()->legacyFlags()));
    // The flags must be written before the variables: ztxIn takes the first group with that code
    // as the flags and a later one as DIMTFILLCLR.
    if (filer->filerStatus() != Tarn::eOk)
        return filer->filerStatus();
    return dimstyleData().ztxOut(filer);
}

Tarn::ErrorStatus KoDbDimStyleTableRecord::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    const Tarn::ErrorStatus status = KoDbSymbolTableRecord::ztxInFields(filer);
    if (status != Tarn::eOk)
        return status;
    // When the data does not stand at this class's marker, the variables are left alone and the
    // filer's status is the answer.
    if (!filer->atSubclassData(u"KoDbDimStyleTableRecord"))
        return filer->filerStatus();
    bool named = false;
    bool flagged = false;
    std::u16string name;
    std::uint8_t flags = 0;
    (void)data().ztxIn(filer, named, name, flagged, flags);
    if (filer->filerStatus() != Tarn::eOk)
        return filer->filerStatus();
    // Name and flags are both required. They are tested in the order missing name, invalid name,
    // missing flags, so an object with several defects reports the first of these.
    if (!named) {
        filer->setError(Tarn::eMissingZtxField, kodb::messageText(kodb::msg::dimStyleWithoutName), isA()->name());
        return filer->filerStatus();
    }
    if (recordImp()->setName(name.c_str()) != Tarn::eOk) {
        filer->setError(Tarn::eInvalidSymbolTableName, kodb::messageText(kodb::msg::dimStyleBadName), name.c_str());
        return filer->filerStatus();
    }
    if (!flagged) {
        filer->setError(Tarn::eMissingZtxField, kodb::messageText(kodb::msg::dimStyleWithoutFlags), isA()->name());
        return filer->filerStatus();
    }
    // Bit 0x20 is cleared before the flags are stored and the others are kept: a filed 0x70 is
    // stored as 0x50.
    recordImp()->setLegacyFlags(static_cast<std::uint8_t>(flags & ~0x20));
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbDimStyleTableRecord::ztxInRoundTrip(KoDb::KoDbZsfVersion version)
{
    // Here the bound includes kZsf2007 itself, whereas the binary reader compares against
    // kZsf2010Beta.
    if (version <= KoDb::kZsf2007)
        restoreNewerFromXData(true);
    if (version < KoDb::kZsf2000) {
        resbuf* chain = nullptr;
        (void)KoXrecRoundTrip::yankSection(chain, this, kR14Section);
        if (chain)
            (void)koutRelRb(chain);
    }
    return Tarn::eOk;
}
