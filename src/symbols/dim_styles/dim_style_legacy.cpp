// Dimension styles in the forms of older releases: the old-release record, the round trip of the variables that
// release-14 formats lack, and the newer variables that formats before version 26 carry in extended data.

#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/dim_styles/dim_component.h>
#include <kodb/symbols/dim_styles/dim_overrides.h>
#include <kodb/symbols/dim_styles/dim_style_table.h>
#include <kodb/symbols/dim_styles/dim_util.h>
#include <kodb/symbols/dim_styles/legacy_dim_style.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "symbols/dim_styles/chain_builder.h"
#include "symbols/dim_styles/dim_style_imp.h"

#include <cstring>

using kodb::HeaderKey;
using kodb::HeaderValue;

namespace {

// Null when there is no host or the host has no working database; copyFromR12Record then skips the
// header step.
KoDbDatabase* workingDatabase()
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    return host ? host->workingDatabase() : nullptr;
}

// Copies a text into a fixed field, cut to fit with its terminator.
template <std::size_t N>
void copyBounded(char16_t (&field)[N], const char16_t* text)
{
    // Stops one short of the field size to leave room for the terminator: a field of 4 takes ABC
    // out of ABCDE. A null text gives an empty field.
    std::size_t length = 0;
    if (text)
        while (text[length] && length + 1 < N)
            ++length;
    if (length)
        std::memcpy(field, text, length * sizeof(char16_t));
    field[length] = 0;
}

// A field filled to its last character has no terminator, so the size bounds the scan as well.
template <std::size_t N>
std::u16string fieldText(const char16_t (&field)[N])
{
    std::size_t length = 0;
    while (length < N && field[length])
        ++length;
    return std::u16string(field, length);
}

// A number of the old-release record beside the variable that holds it. The variables of release 12 go both
// ways; those that came later only go out (readBack false).
template <class Stored, class Value>
struct RecordField
{
    // Pointers to members let one loop per table move every field, in place of a line per variable
    // and direction. The setter is the checked one, so a number from an old record can still be
    // refused.
    Stored dv_ent::*field;
    Value (KoDmDimstyleData::*get)() const;
    Tarn::ErrorStatus (KoDmDimstyleData::*set)(Value);
    bool readBack = true;
};

using D = KoDmDimstyleData;

constexpr RecordField<double, double> kRealFields[] = {
    {&dv_ent::dimscale, &D::dimscale, &D::setDimscale}, {&dv_ent::dimasz, &D::dimasz, &D::setDimasz},
    {&dv_ent::dimexo, &D::dimexo, &D::setDimexo},       {&dv_ent::dimdli, &D::dimdli, &D::setDimdli},
    {&dv_ent::dimexe, &D::dimexe, &D::setDimexe},       {&dv_ent::dimrnd, &D::dimrnd, &D::setDimrnd},
    {&dv_ent::dimdle, &D::dimdle, &D::setDimdle},       {&dv_ent::dimtp, &D::dimtp, &D::setDimtp},
    {&dv_ent::dimtm, &D::dimtm, &D::setDimtm},          {&dv_ent::dimtxt, &D::dimtxt, &D::setDimtxt},
    {&dv_ent::dimcen, &D::dimcen, &D::setDimcen},       {&dv_ent::dimtsz, &D::dimtsz, &D::setDimtsz},
    {&dv_ent::dimaltf, &D::dimaltf, &D::setDimaltf},    {&dv_ent::dimlfac, &D::dimlfac, &D::setDimlfac},
    {&dv_ent::dimtvp, &D::dimtvp, &D::setDimtvp},       {&dv_ent::dimtfac, &D::dimtfac, &D::setDimtfac},
    {&dv_ent::dimgap, &D::dimgap, &D::setDimgap},
};

// The record keeps switches as bytes: going out they become 0 or 1, and coming back any number but
// 0 means on.
constexpr RecordField<std::uint8_t, bool> kSwitchFields[] = {
    {&dv_ent::dimtol, &D::dimtol, &D::setDimtol},        {&dv_ent::dimlim, &D::dimlim, &D::setDimlim},
    {&dv_ent::dimtih, &D::dimtih, &D::setDimtih},        {&dv_ent::dimtoh, &D::dimtoh, &D::setDimtoh},
    {&dv_ent::dimse1, &D::dimse1, &D::setDimse1},        {&dv_ent::dimse2, &D::dimse2, &D::setDimse2},
    {&dv_ent::dimalt, &D::dimalt, &D::setDimalt},        {&dv_ent::dimtofl, &D::dimtofl, &D::setDimtofl},
    {&dv_ent::dimsah, &D::dimsah, &D::setDimsah},        {&dv_ent::dimtix, &D::dimtix, &D::setDimtix},
    {&dv_ent::dimsoxd, &D::dimsoxd, &D::setDimsoxd},     {&dv_ent::dimsd1, &D::dimsd1, &D::setDimsd1, false},
    {&dv_ent::dimsd2, &D::dimsd2, &D::setDimsd2, false}, {&dv_ent::dimupt, &D::dimupt, &D::setDimupt, false},
};

// These are integers in the data set and are cut to 8 bits in the record. A trailing false marks a
// field that copyFromR12Record passes over.
constexpr RecordField<std::uint8_t, std::int32_t> kByteFields[] = {
    {&dv_ent::dimtad, &D::dimtad, &D::setDimtad},           {&dv_ent::dimzin, &D::dimzin, &D::setDimzin},
    {&dv_ent::dimaltd, &D::dimaltd, &D::setDimaltd},        {&dv_ent::dimjust, &D::dimjust, &D::setDimjust, false},
    {&dv_ent::dimtolj, &D::dimtolj, &D::setDimtolj, false}, {&dv_ent::dimtzin, &D::dimtzin, &D::setDimtzin, false},
    {&dv_ent::dimaltz, &D::dimaltz, &D::setDimaltz, false}, {&dv_ent::dimalttz, &D::dimalttz, &D::setDimalttz, false},
};

} // namespace

// The old-release record

Tarn::ErrorStatus KoDmDimstyleData::copyToR12Record(dv_ent& record) const
{
    // These loops ignore readBack: every listed field goes out, including the ones that are not
    // read back.
    for (const auto& f : kRealFields)
        record.*f.field = (this->*f.get)();
    for (const auto& f : kSwitchFields)
        record.*f.field = static_cast<std::uint8_t>((this->*f.get)());
    for (const auto& f : kByteFields)
        record.*f.field = static_cast<std::uint8_t>((this->*f.get)());
    copyBounded(record.dimpost, dimpost());
    copyBounded(record.dimapost, dimapost());
    // The record holds arrows by name, not by id. The way back therefore needs a lookup, which
    // kodbDimStyleFromLegacyEntry does.
    copyBounded(record.dimblk, KoDmUtil::globalArrowName(dimblk()));
    copyBounded(record.dimblk1, KoDmUtil::globalArrowName(dimblk1()));
    copyBounded(record.dimblk2, KoDmUtil::globalArrowName(dimblk2()));
    // Only the index of a colour fits the record, and copyFromR12Record builds the colour from
    // that index alone.
    record.dimclrd = static_cast<std::int16_t>(dimclrd().colorIndex());
    record.dimclre = static_cast<std::int16_t>(dimclre().colorIndex());
    record.dimclrt = static_cast<std::int16_t>(dimclrt().colorIndex());
    // One old number stands for two newer variables here and in the next line: DIMATFIT and
    // DIMTMOVE are folded into the fit, DIMLUNIT and DIMFRAC into the unit.
    record.dimfit = static_cast<std::uint8_t>(KoDmUtil::dimfit(dimatfit(), dimtmove()));
    record.dimunit = static_cast<std::int16_t>(KoDmUtil::dimunit(dimlunit(), dimfrac()));
    record.dimaunit = static_cast<std::int16_t>(dimaunit());
    record.dimdec = static_cast<std::int16_t>(dimdec());
    record.dimtdec = static_cast<std::int16_t>(dimtdec());
    record.dimaltu = static_cast<std::int16_t>(dimaltu());
    record.dimalttd = static_cast<std::int16_t>(dimalttd());
    // The mark for no text style. It remains when the style cannot be opened or is not a symbol
    // table record; otherwise the record's index in its table replaces it.
    record.textStyleIndex = 65535;
    KoDbSymbolTableRecord* style = nullptr;
    if (kodbOpenKoDbObject(style, dimtxsty(), KoDb::kForRead) == Tarn::eOk) {
        if (style->isKindOf(KoDbSymbolTableRecord::desc()))
            record.textStyleIndex = static_cast<std::uint16_t>(style->recordImp()->index());
        const Tarn::ErrorStatus closed = style->close();
        // The object was opened just above, so a close that fails is treated as a broken state and
        // not reported to the caller.
        if (closed != Tarn::eOk)
            KODB_FATAL(closed);
    }
    return Tarn::eOk;
}

// Reads back only the variables of release 12. Arrow names, the text style index, the fit and the
// unit in the record are not looked at here, and the database argument is not used.
Tarn::ErrorStatus KoDmDimstyleData::copyFromR12Record(KoDbDatabase*, const dv_ent& record)
{
    // Every value passes its check; a refused one leaves the variable as it was.
    for (const auto& f : kRealFields)
        (void)(this->*f.set)(record.*f.field);
    for (const auto& f : kSwitchFields)
        if (f.readBack)
            (void)(this->*f.set)(record.*f.field != 0);
    // A byte widens to an integer without loss; whether it is in range for the variable is left to
    // the setter.
    for (const auto& f : kByteFields)
        if (f.readBack)
            (void)(this->*f.set)(record.*f.field);
    (void)setDimapost(fieldText(record.dimapost).c_str());
    (void)setDimpost(fieldText(record.dimpost).c_str());
    (void)setDimclrd(KoDmColor(record.dimclrd));
    (void)setDimclre(KoDmColor(record.dimclre));
    (void)setDimclrt(KoDmColor(record.dimclrt));
    return Tarn::eOk;
}

// The round trip through release-14 formats

resbuf* KoDmDimstyleData::r14RoundTripResbuf() const
{
    // Gathers the variables that release-14 formats lack, but only those away from their initial
    // value. A variable missing from the chain therefore means initial, and
    // restoreFromR14RoundTripResbuf depends on that.
    KoDmPropertyBaseSet set;
    for (const std::int16_t* code = kodb::r14RoundTripVars(); *code; ++code) {
        const auto key = kodb::dimVarOfCode(*code);
        if (key && !isDefault(*key))
            (void)set.put(*code, value(*key));
    }
    return kodb::overrideChain(set, false);
}

Tarn::ErrorStatus KoDmDimstyleData::restoreFromR14RoundTripResbuf(const resbuf* chain)
{
    // Without a chain there is nothing to restore, and the values read from the file stand.
    if (!chain)
        return Tarn::eOk;
    // What the older file says: a fit or unit changed there wins over the values restored.
    const std::int32_t oldFit = KoDmUtil::dimfit(dimatfit(), dimtmove());
    // Both old numbers must be worked out before the four variables are reset below, since they
    // are computed from those variables.
    const std::int32_t oldUnit = KoDmUtil::dimunit(dimlunit(), dimfrac());
    // The chain leaves out variables at their initial value, so the four must return to it first.
    // Otherwise a value merely derived from the old fit or unit would survive for a variable that
    // was initial when saved.
    for (const HeaderKey key : {HeaderKey::kDimatfit, HeaderKey::kDimtmove, HeaderKey::kDimlunit, HeaderKey::kDimfrac})
        storeValue(key, kodb::initialHeaderValue(key));
    KoDmPropertyBaseSet restored;
    kodb::readOverrideChain(chain, restored, mDatabase);
    Tarn::ErrorStatus last = Tarn::eOk;
    // Each value passes the check in set, and a refused one does not stop those after it.
    for (const auto& [code, held] : restored.values())
        last = set(code, held);
    // The restored pair is kept only if it folds back to the fit in the file. If the file says 3
    // and the pair gives 3, the finer values stay; if the file says 5, the style was changed in
    // the older release and both variables are derived from 5.
    if (KoDmUtil::dimfit(dimatfit(), dimtmove()) != oldFit) {
        (void)setDimatfit(KoDmUtil::dimatfit(oldFit));
        (void)setDimtmove(KoDmUtil::dimtmove(oldFit));
    }
    // The same rule for the unit: a pair that no longer matches the file gives way to the values
    // derived from the old unit.
    if (KoDmUtil::dimunit(dimlunit(), dimfrac()) != oldUnit) {
        (void)setDimlunit(KoDmUtil::dimlunit(oldUnit));
        (void)setDimfrac(KoDmUtil::dimfrac(oldUnit));
    }
    return last;
}

// The record's old-release forms

Tarn::ErrorStatus KoDbDimStyleTableRecord::copyToR12Record(dv_ent& record) const
{
    (void)recordImp()->getLegacyRecord(record.header);
    // A style that names a text style can be copied as it stands, without the cost of a temporary
    // data set.
    if (!dimstyleData().dimtxsty().isNull())
        return dimstyleData().copyToR12Record(record);
    // Old releases name a text style for every dimension style: the first of the table stands in.
    const KoDbObjectId first = kodb::firstTextStyleOf(database());
    if (first.isNull())
        KODB_FATAL(u"the text style table has no first record");
    KoDmDimstyleData values = dimstyleData();
    values.storeValue(HeaderKey::kDimtxsty, HeaderValue::ofId(first));
    return values.copyToR12Record(record);
}

// Fills the record from an old one and needs it open for writing. Values that are refused do not
// make the call fail; it answers eOk in any case.
Tarn::ErrorStatus KoDbDimStyleTableRecord::copyFromR12Record(const dv_ent& record)
{
    assertWriteEnabled();
    (void)recordImp()->setFromLegacyRecord(record.header);
    (void)data().copyFromR12Record(database(), record);
    // This runs after the old values are in, and only if the host has a working database.
    if (KoDbDatabase* working = workingDatabase())
        setR13DataFromHeader(working);
    return Tarn::eOk;
}

// Fills a record from an old-release entry.
Tarn::ErrorStatus kodbDimStyleFromLegacyEntry(KoDbDatabase* database, dv_ent& entry, KoDbDimStyleTableRecord*& record)
{
    // A null record is replaced by a new one, which the caller then owns through the reference. A
    // record passed in is filled in place.
    if (!record) {
        record = new (std::nothrow) KoDbDimStyleTableRecord;
        if (!record)
            return Tarn::eOutOfMemory;
    }
    // This changes the caller's entry: its text style index becomes the mark for no text style.
    entry.textStyleIndex = 65535;
    (void)record->copyFromR12Record(entry);
    // Arrows are handled here because copyFromR12Record leaves them out; they need a lookup in the
    // given database.
    const std::u16string names[] = {fieldText(entry.dimblk), fieldText(entry.dimblk1), fieldText(entry.dimblk2)};
    for (int i = 0; i < 3; ++i) {
        const std::u16string& name = names[i];
        if (name.empty())
            continue;
        KoDbObjectId id;
        // An arrow that the database does not know is skipped, and its variable keeps the value it
        // had.
        if (KoDmUtil::findArrowId(name.c_str(), id, database) != Tarn::eOk)
            continue;
        if (i == 0)
            (void)record->setDimblk(id);
        else if (i == 1)
            (void)record->setDimblk1(id);
        else
            (void)record->setDimblk2(id);
    }
    // Old records have no leader arrow, so it follows the rule of deriveLeaderArrow. DIMSAH and
    // the arrows must already be set, which is why this comes after the loop.
    const KoDbObjectId first = record->dimblk1();
    (void)record->setDimldrblk(record->dimsah() && first.isValid() ? first : record->dimblk());
    // copyFromR12Record has already done this step with the working database; here it is done with
    // the database the entry belongs to, so that one comes last.
    record->setR13DataFromHeader(database);
    return Tarn::eOk;
}

// The newer variables in the extended data of formats before version 26

KoDbObject* KoDbDimStyleTableRecord::decomposeForSave(KoDb::KoDbZsfVersion version, KoDbObjectId& replaceId,
                                                      bool& exchangeXData)
{
    KoDbObject* replacement = KoDbSymbolTableRecord::decomposeForSave(version, replaceId, exchangeXData);
    // Set for every version, also for those that return just below without writing any extended
    // data.
    exchangeXData = true;
    // From R13 up to and including 2007 the record itself has no place for these variables, so
    // they go into extended data. Later formats file them with the others in fileDimValues.
    if (version < KoDb::kZsfR13 || version > KoDb::kZsf2007)
        return replacement;
    const KoDmDimstyleData& values = dimstyleData();
    // Only values away from their initial one are written, and restoreNewerFromXData leaves a
    // variable without data as it is, so a plain style carries no extra data.
    const auto notDefault = [&values](HeaderKey key) { return !values.isDefault(key); };
    if (notDefault(HeaderKey::kDimarcsym))
        (void)kodbSetArcLengthSymbolPlacement(this, values.dimarcsym(), false);
    if (notDefault(HeaderKey::kDimfxlon))
        (void)kodbSetFixedLengthExtLineEnabled(this, values.dimfxlenOn() ? 1 : 0, false);
    if (notDefault(HeaderKey::kDimfxl))
        (void)kodbSetDimExtensionLength(this, values.dimfxlen(), false);
    if (notDefault(HeaderKey::kDimjogang))
        (void)kodbSetLargeRadDimJogAngle(this, values.dimjogang(), false);
    // The fill mode and its colour share one entry, so if either is off its initial value both are
    // written.
    if (notDefault(HeaderKey::kDimtfill) || notDefault(HeaderKey::kDimtfillclr)) {
        const KoCmColor fill = values.dimtfillclr();
        (void)kodbSetDimTextBackground(this, values.dimtfill(), &fill, false);
    }
    if (notDefault(HeaderKey::kDimltype))
        (void)kodbSetDimLineLinetype(this, values.dimltype(), false);
    if (notDefault(HeaderKey::kDimltex1))
        (void)kodbSetDimExt1Linetype(this, values.dimltex1(), false);
    if (notDefault(HeaderKey::kDimltex2))
        (void)kodbSetDimExt2Linetype(this, values.dimltex2(), false);
    return replacement;
}

// The way back from decomposeForSave. Each variable found in extended data is set on the record,
// also on the database header if asked, and its data is then cleared so that the value is held in
// one place only. A variable without data is left alone.
void KoDbDimStyleTableRecord::restoreNewerFromXData(bool alsoHeader)
{
    // Null when the header is not wanted or the record is in no database; the header steps below
    // are skipped in both cases.
    KoDbDatabase* database = alsoHeader ? this->database() : nullptr;
    // A chain with just the application name and no values after it empties the data of that
    // application and leaves that of others alone.
    auto clear = [this](const char16_t* app) {
        kodb::ChainBuilder chain;
        chain.text(kodb::ztx::kXDataAppName, app);
        kodb::ChainGuard built{chain.take()};
        if (built.chain)
            (void)setXData(built.chain);
    };
    // These three are reused by the blocks below; each is read only after its getter has reported
    // success.
    std::int32_t integer = 0;
    double real = 0.0;
    KoDbObjectId id;
    if (kodbGetArcLengthSymbolPlacement(this, integer)) {
        (void)setDimarcsym(integer);
        if (database)
            (void)database->setDimarcsym(integer);
        clear(u"TARN_DSTYLE_DIMARC_LENGTH_SYMBOL");
    }
    if (kodbGetFixedLengthExtLineEnabled(this, integer)) {
        (void)setDimfxlenOn(integer != 0);
        if (database)
            (void)database->setDimfxlenOn(integer != 0);
        clear(u"TARN_DSTYLE_DIMEXT_ENABLED");
    }
    if (kodbGetDimExtensionLength(this, real)) {
        (void)setDimfxlen(real);
        if (database)
            (void)database->setDimfxlen(real);
        clear(u"TARN_DSTYLE_DIMEXT_LENGTH");
    }
    if (kodbGetLargeRadDimJogAngle(this, real)) {
        (void)setDimjogang(real);
        if (database)
            (void)database->setDimjogang(real);
        clear(u"TARN_DSTYLE_DIMJOGGED_JOGANGLE_SYMBOL");
    }
    // Starts from the current colour, so a fill entry that brings no colour of its own would leave
    // the colour unchanged.
    KoCmColor fill = dimtfillclr();
    if (kodbGetDimTextBackground(this, integer, fill)) {
        (void)setDimtfill(integer);
        (void)setDimtfillclr(fill);
        if (database) {
            (void)database->setDimtfill(integer);
            (void)database->setDimtfillclr(fill);
        }
        clear(u"TARN_DSTYLE_DIMTEXT_FILL");
    }
    if (kodbGetDimLineLinetype(this, id)) {
        (void)setDimltype(id);
        if (database)
            (void)database->setDimltype(id);
        clear(u"TARN_DSTYLE_DIM_LINETYPE");
    }
    if (kodbGetDimExt1Linetype(this, id)) {
        (void)setDimltex1(id);
        if (database)
            (void)database->setDimltex1(id);
        clear(u"TARN_DSTYLE_DIM_EXT1_LINETYPE");
    }
    if (kodbGetDimExt2Linetype(this, id)) {
        (void)setDimltex2(id);
        if (database)
            (void)database->setDimltex2(id);
        clear(u"TARN_DSTYLE_DIM_EXT2_LINETYPE");
    }
}
