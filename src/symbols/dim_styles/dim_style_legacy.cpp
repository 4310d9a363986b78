// Dimension styles in the forms of older releases: the old-release record, the round trip of the variables that
// release-14 formats lack, and the newer variables that formats before version 26 carry in extended data.

#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/storage/container/format_versions.h>
#include <kodb/symbols/dim_styles/dim_component.h>
#include <kodb/symbols/dim_styles/dim_overrides.h>
#include <kodb/symbols/dim_styles/dim_style_table.h>
#include <kodb/symbols/dim_styles/dim_util.h>
#include <kodb/symbols/dim_styles/legacy_dim_style.h>

#include "symbols/dim_styles/chain_builder.h"
#include "symbols/dim_styles/dim_style_imp.h"

#include <cstring>

using kodb::HeaderKey;
using kodb::HeaderValue;

namespace {

KoDbDatabase* workingDatabase()
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    return host ? host->workingDatabase() : nullptr;
}

// Copies a text into a fixed field, cut to fit with its terminator.
template <std::size_t N>
void copyBounded(char16_t (&field)[N], const char16_t* text)
{
    std::size_t length = 0;
    if (text)
        while (text[length] && length + 1 < N)
            ++length;
    if (length)
        std::memcpy(field, text, length * sizeof(char16_t));
    field[length] = 0;
}

template <std::size_t N>
std::u16string fieldText(const char16_t (&field)[N])
{
    std::size_t length = 0;
    while (length < N && field[length])
        ++length;
    return std::u16string(field, length);
}

} // namespace

// The old-release record

Tarn::ErrorStatus KoDmDimstyleData::copyToR12Record(dv_ent& record) const
{
    record.dimscale = dimscale();
    record.dimasz = dimasz();
    record.dimexo = dimexo();
    record.dimdli = dimdli();
    record.dimexe = dimexe();
    record.dimrnd = dimrnd();
    record.dimdle = dimdle();
    record.dimtp = dimtp();
    record.dimtm = dimtm();
    record.dimtxt = dimtxt();
    record.dimcen = dimcen();
    record.dimtsz = dimtsz();
    record.dimaltf = dimaltf();
    record.dimlfac = dimlfac();
    record.dimtvp = dimtvp();
    auto byte = [](std::int32_t value) { return static_cast<std::uint8_t>(value); };
    record.dimtol = byte(dimtol());
    record.dimlim = byte(dimlim());
    record.dimtih = byte(dimtih());
    record.dimtoh = byte(dimtoh());
    record.dimse1 = byte(dimse1());
    record.dimse2 = byte(dimse2());
    record.dimtad = byte(dimtad());
    record.dimzin = byte(dimzin());
    record.dimalt = byte(dimalt());
    record.dimaltd = byte(dimaltd());
    record.dimtofl = byte(dimtofl());
    record.dimsah = byte(dimsah());
    record.dimtix = byte(dimtix());
    record.dimsoxd = byte(dimsoxd());
    copyBounded(record.dimpost, dimpost());
    copyBounded(record.dimapost, dimapost());
    copyBounded(record.dimblk, KoDmUtil::globalArrowName(dimblk()));
    copyBounded(record.dimblk1, KoDmUtil::globalArrowName(dimblk1()));
    copyBounded(record.dimblk2, KoDmUtil::globalArrowName(dimblk2()));
    record.dimclrd = static_cast<std::int16_t>(dimclrd().colorIndex());
    record.dimclre = static_cast<std::int16_t>(dimclre().colorIndex());
    record.dimclrt = static_cast<std::int16_t>(dimclrt().colorIndex());
    record.dimtfac = dimtfac();
    record.dimgap = dimgap();
    record.dimjust = byte(dimjust());
    record.dimfit = byte(KoDmUtil::dimfit(dimatfit(), dimtmove()));
    record.dimsd1 = byte(dimsd1());
    record.dimsd2 = byte(dimsd2());
    record.dimtolj = byte(dimtolj());
    record.dimtzin = byte(dimtzin());
    record.dimaltz = byte(dimaltz());
    record.dimalttz = byte(dimalttz());
    record.dimupt = byte(dimupt());
    record.dimunit = static_cast<std::int16_t>(KoDmUtil::dimunit(dimlunit(), dimfrac()));
    record.dimaunit = static_cast<std::int16_t>(dimaunit());
    record.dimdec = static_cast<std::int16_t>(dimdec());
    record.dimtdec = static_cast<std::int16_t>(dimtdec());
    record.dimaltu = static_cast<std::int16_t>(dimaltu());
    record.dimalttd = static_cast<std::int16_t>(dimalttd());
    record.textStyleIndex = 65535;
    KoDbSymbolTableRecord* style = nullptr;
    if (kodbOpenKoDbObject(style, dimtxsty(), KoDb::kForRead) == Tarn::eOk) {
        if (style->isKindOf(KoDbSymbolTableRecord::desc()))
            record.textStyleIndex = static_cast<std::uint16_t>(style->recordImp()->index());
        const Tarn::ErrorStatus closed = style->close();
        if (closed != Tarn::eOk)
            KODB_FATAL(u"a text style record did not close");
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDmDimstyleData::copyFromR12Record(KoDbDatabase*, const dv_ent& record)
{
    // Every value passes its check; a refused one leaves the variable as it was.
    (void)setDimalt(record.dimalt != 0);
    (void)setDimaltd(record.dimaltd);
    (void)setDimaltf(record.dimaltf);
    (void)setDimapost(fieldText(record.dimapost).c_str());
    (void)setDimasz(record.dimasz);
    (void)setDimcen(record.dimcen);
    (void)setDimdle(record.dimdle);
    (void)setDimdli(record.dimdli);
    (void)setDimexe(record.dimexe);
    (void)setDimexo(record.dimexo);
    (void)setDimgap(record.dimgap);
    (void)setDimlfac(record.dimlfac);
    (void)setDimlim(record.dimlim != 0);
    (void)setDimpost(fieldText(record.dimpost).c_str());
    (void)setDimrnd(record.dimrnd);
    (void)setDimsah(record.dimsah != 0);
    (void)setDimscale(record.dimscale);
    (void)setDimse1(record.dimse1 != 0);
    (void)setDimse2(record.dimse2 != 0);
    (void)setDimsoxd(record.dimsoxd != 0);
    (void)setDimtad(record.dimtad);
    (void)setDimtfac(record.dimtfac);
    (void)setDimtih(record.dimtih != 0);
    (void)setDimtix(record.dimtix != 0);
    (void)setDimtm(record.dimtm);
    (void)setDimtoh(record.dimtoh != 0);
    (void)setDimtofl(record.dimtofl != 0);
    (void)setDimtol(record.dimtol != 0);
    (void)setDimtp(record.dimtp);
    (void)setDimtsz(record.dimtsz);
    (void)setDimtvp(record.dimtvp);
    (void)setDimtxt(record.dimtxt);
    (void)setDimzin(record.dimzin);
    (void)setDimclrd(KoDmColor(record.dimclrd));
    (void)setDimclre(KoDmColor(record.dimclre));
    (void)setDimclrt(KoDmColor(record.dimclrt));
    return Tarn::eOk;
}

// The round trip through release-14 formats

resbuf* KoDmDimstyleData::r14RoundTripResbuf() const
{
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
    if (!chain)
        return Tarn::eOk;
    // What the older file says: a fit or unit changed there wins over the values restored.
    const std::int32_t oldFit = KoDmUtil::dimfit(dimatfit(), dimtmove());
    const std::int32_t oldUnit = KoDmUtil::dimunit(dimlunit(), dimfrac());
    for (const HeaderKey key : {HeaderKey::kDimatfit, HeaderKey::kDimtmove, HeaderKey::kDimlunit, HeaderKey::kDimfrac})
        storeValue(key, kodb::initialHeaderValue(key));
    KoDmPropertyBaseSet restored;
    kodb::readOverrideChain(chain, restored, mDatabase);
    Tarn::ErrorStatus last = Tarn::eOk;
    for (const auto& [code, held] : restored.values())
        last = set(code, held);
    if (KoDmUtil::dimfit(dimatfit(), dimtmove()) != oldFit) {
        (void)setDimatfit(KoDmUtil::dimatfit(oldFit));
        (void)setDimtmove(KoDmUtil::dimtmove(oldFit));
    }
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

Tarn::ErrorStatus KoDbDimStyleTableRecord::copyFromR12Record(const dv_ent& record)
{
    assertWriteEnabled();
    (void)recordImp()->setFromLegacyRecord(record.header);
    (void)data().copyFromR12Record(database(), record);
    if (KoDbDatabase* working = workingDatabase())
        setR13DataFromHeader(working);
    return Tarn::eOk;
}

Tarn::ErrorStatus kodbDimStyleFromLegacyEntry(KoDbDatabase* database, dv_ent& entry, KoDbDimStyleTableRecord*& record)
{
    if (!record) {
        record = new (std::nothrow) KoDbDimStyleTableRecord;
        if (!record)
            return Tarn::eOutOfMemory;
    }
    entry.textStyleIndex = 65535;
    (void)record->copyFromR12Record(entry);
    const std::u16string names[] = {fieldText(entry.dimblk), fieldText(entry.dimblk1), fieldText(entry.dimblk2)};
    for (int i = 0; i < 3; ++i) {
        const std::u16string& name = names[i];
        if (name.empty())
            continue;
        KoDbObjectId id;
        if (KoDmUtil::findArrowId(name.c_str(), id, database) != Tarn::eOk)
            continue;
        if (i == 0)
            (void)record->setDimblk(id);
        else if (i == 1)
            (void)record->setDimblk1(id);
        else
            (void)record->setDimblk2(id);
    }
    const KoDbObjectId first = record->dimblk1();
    (void)record->setDimldrblk(record->dimsah() && first.isValid() ? first : record->dimblk());
    record->setR13DataFromHeader(database);
    return Tarn::eOk;
}

// The newer variables in the extended data of formats before version 26

KoDbObject* KoDbDimStyleTableRecord::decomposeForSave(KoDb::KoDbZsfVersion version, KoDbObjectId& replaceId,
                                                      bool& exchangeXData)
{
    KoDbObject* replacement = KoDbSymbolTableRecord::decomposeForSave(version, replaceId, exchangeXData);
    exchangeXData = true;
    if (version < KoDb::kZsfR13 || version > KoDb::kZsf2007)
        return replacement;
    const KoDmDimstyleData& values = dimstyleData();
    const auto notDefault = [&values](HeaderKey key) { return !values.isDefault(key); };
    if (notDefault(HeaderKey::kDimarcsym))
        (void)kodbSetArcLengthSymbolPlacement(this, values.dimarcsym(), false);
    if (notDefault(HeaderKey::kDimfxlon))
        (void)kodbSetFixedLengthExtLineEnabled(this, values.dimfxlenOn() ? 1 : 0, false);
    if (notDefault(HeaderKey::kDimfxl))
        (void)kodbSetDimExtensionLength(this, values.dimfxlen(), false);
    if (notDefault(HeaderKey::kDimjogang))
        (void)kodbSetLargeRadDimJogAngle(this, values.dimjogang(), false);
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

void KoDbDimStyleTableRecord::restoreNewerFromXData(bool alsoHeader)
{
    KoDbDatabase* database = alsoHeader ? this->database() : nullptr;
    auto clear = [this](const char16_t* app) {
        kodb::ChainBuilder chain;
        chain.text(1001, app);
        kodb::ChainGuard built{chain.take()};
        if (built.chain)
            (void)setXData(built.chain);
    };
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
