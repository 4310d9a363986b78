// The dimension variables of a dimension, one getter and one setter each: read from the dimension's overrides,
// else its style, and written as overrides in its extended data.

#include <kodb/annotation/dimensions/dimension.h>
#include <kodb/database/core/database.h>
#include <kodb/database/header/header_value.h>
#include <kodb/database/objects/open.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/symbols/dim_styles/dim_overrides.h>
#include <kodb/symbols/dim_styles/dim_style_table.h>
#include <kodb/symbols/dim_styles/dim_util.h>

#include "annotation/dimensions/dimension_imp.h"

using kodb::HeaderValue;

namespace {

// The override of the code, else the style's value, else the default; a value that cannot be read stays the
// default.
HeaderValue variable(const KoDbDimension& d, std::int16_t code)
{
    HeaderValue value;
    (void)kodb::getOverride(&d, code, value, true);
    return value;
}

bool flagOf(const HeaderValue& value)
{
    return value.integer != 0;
}

char16_t characterOf(const HeaderValue& value)
{
    return static_cast<char16_t>(value.integer);
}

std::int32_t integerOf(const HeaderValue& value)
{
    return value.integer;
}

KoDb::LineWeight lineWeightOf(const HeaderValue& value)
{
    return static_cast<KoDb::LineWeight>(value.integer);
}

double realOf(const HeaderValue& value)
{
    return value.real[0];
}

KoCmColor colorOf(const HeaderValue& value)
{
    return value.color;
}

KoDbObjectId idOf(const HeaderValue& value)
{
    return value.id;
}

Tarn::ErrorStatus setArrowhead(KoDbDimension& d, std::int16_t code, const char16_t* name)
{
    KoDbObjectId block;
    if (const Tarn::ErrorStatus found = KoDmUtil::getArrowId(name, block, d.database()); found != Tarn::eOk)
        return found;
    return kodb::setOverride(&d, code, HeaderValue::ofId(block));
}

// The dimension's linetype of one line, else its style record's.
KoDbObjectId lineLinetype(const KoDbDimension& d, KoDbObjectId own,
                          KoDbObjectId (KoDbDimStyleTableRecord::*ofStyle)() const)
{
    if (!own.isNull())
        return own;
    KoDbDimStyleTableRecord* style = nullptr;
    if (kodbOpenKoDbObject(style, d.dimensionStyle(), KoDb::kForRead) != Tarn::eOk)
        return KoDbObjectId();
    const KoDbObjectId linetype = (style->*ofStyle)();
    (void)style->close();
    return linetype;
}

} // namespace

bool KoDbDimension::dimalt() const
{
    return flagOf(variable(*this, 170));
}

bool KoDbDimension::dimsah() const
{
    return flagOf(variable(*this, 173));
}

bool KoDbDimension::dimsd1() const
{
    return flagOf(variable(*this, 281));
}

bool KoDbDimension::dimsd2() const
{
    return flagOf(variable(*this, 282));
}

bool KoDbDimension::dimse1() const
{
    return flagOf(variable(*this, 75));
}

bool KoDbDimension::dimse2() const
{
    return flagOf(variable(*this, 76));
}

bool KoDbDimension::dimtih() const
{
    return flagOf(variable(*this, 73));
}

bool KoDbDimension::dimtoh() const
{
    return flagOf(variable(*this, 74));
}

bool KoDbDimension::dimtol() const
{
    return flagOf(variable(*this, 71));
}

bool KoDbDimension::dimlim() const
{
    return flagOf(variable(*this, 72));
}

bool KoDbDimension::dimupt() const
{
    return flagOf(variable(*this, 288));
}

bool KoDbDimension::dimfxlenon() const
{
    return flagOf(variable(*this, 290));
}

char16_t KoDbDimension::dimdsep() const
{
    return characterOf(variable(*this, 278));
}

std::int32_t KoDbDimension::dimfrac() const
{
    return integerOf(variable(*this, 276));
}

std::int32_t KoDbDimension::dimtolj() const
{
    return integerOf(variable(*this, 283));
}

std::int32_t KoDbDimension::dimtfill() const
{
    return integerOf(variable(*this, 69));
}

std::int32_t KoDbDimension::dimarcsym() const
{
    return integerOf(variable(*this, 90));
}

std::int32_t KoDbDimension::dimtad() const
{
    return integerOf(variable(*this, 77));
}

std::int32_t KoDbDimension::dimaunit() const
{
    return integerOf(variable(*this, 275));
}

std::int32_t KoDbDimension::dimjust() const
{
    return integerOf(variable(*this, 280));
}

std::int32_t KoDbDimension::dimadec() const
{
    return integerOf(variable(*this, 179));
}

std::int32_t KoDbDimension::dimaltd() const
{
    return integerOf(variable(*this, 171));
}

std::int32_t KoDbDimension::dimalttd() const
{
    return integerOf(variable(*this, 274));
}

std::int32_t KoDbDimension::dimdec() const
{
    return integerOf(variable(*this, 271));
}

std::int32_t KoDbDimension::dimtdec() const
{
    return integerOf(variable(*this, 272));
}

std::int32_t KoDbDimension::dimaltu() const
{
    return integerOf(variable(*this, 273));
}

std::int32_t KoDbDimension::dimlunit() const
{
    return integerOf(variable(*this, 277));
}

std::int32_t KoDbDimension::dimzin() const
{
    return integerOf(variable(*this, 78));
}

std::int32_t KoDbDimension::dimazin() const
{
    return integerOf(variable(*this, 79));
}

std::int32_t KoDbDimension::dimtzin() const
{
    return integerOf(variable(*this, 284));
}

std::int32_t KoDbDimension::dimaltz() const
{
    return integerOf(variable(*this, 285));
}

std::int32_t KoDbDimension::dimalttz() const
{
    return integerOf(variable(*this, 286));
}

KoDb::LineWeight KoDbDimension::dimlwd() const
{
    return lineWeightOf(variable(*this, 371));
}

KoDb::LineWeight KoDbDimension::dimlwe() const
{
    return lineWeightOf(variable(*this, 372));
}

double KoDbDimension::dimtxt() const
{
    return realOf(variable(*this, 140));
}

double KoDbDimension::dimaltf() const
{
    return realOf(variable(*this, 143));
}

double KoDbDimension::dimtfac() const
{
    return realOf(variable(*this, 146));
}

double KoDbDimension::dimscale() const
{
    return realOf(variable(*this, 40));
}

double KoDbDimension::dimasz() const
{
    return realOf(variable(*this, 41));
}

double KoDbDimension::dimexo() const
{
    return realOf(variable(*this, 42));
}

double KoDbDimension::dimdli() const
{
    return realOf(variable(*this, 43));
}

double KoDbDimension::dimexe() const
{
    return realOf(variable(*this, 44));
}

double KoDbDimension::dimrnd() const
{
    return realOf(variable(*this, 45));
}

double KoDbDimension::dimdle() const
{
    return realOf(variable(*this, 46));
}

double KoDbDimension::dimtsz() const
{
    return realOf(variable(*this, 142));
}

double KoDbDimension::dimaltrnd() const
{
    return realOf(variable(*this, 148));
}

double KoDbDimension::dimlfac() const
{
    return realOf(variable(*this, 144));
}

double KoDbDimension::dimtp() const
{
    return realOf(variable(*this, 47));
}

double KoDbDimension::dimtm() const
{
    return realOf(variable(*this, 48));
}

double KoDbDimension::dimfxlen() const
{
    return realOf(variable(*this, 49));
}

double KoDbDimension::dimjogang() const
{
    return realOf(variable(*this, 50));
}

double KoDbDimension::dimcen() const
{
    return realOf(variable(*this, 141));
}

double KoDbDimension::dimtvp() const
{
    return realOf(variable(*this, 145));
}

double KoDbDimension::dimgap() const
{
    return realOf(variable(*this, 147));
}

KoCmColor KoDbDimension::dimclrd() const
{
    return colorOf(variable(*this, 176));
}

KoCmColor KoDbDimension::dimclre() const
{
    return colorOf(variable(*this, 177));
}

KoCmColor KoDbDimension::dimclrt() const
{
    return colorOf(variable(*this, 178));
}

KoCmColor KoDbDimension::dimtfillclr() const
{
    return colorOf(variable(*this, 70));
}

const char16_t* KoDbDimension::dimpost() const
{
    dimensionImp()->postText = variable(*this, 3).text;
    return dimensionImp()->postText.c_str();
}

const char16_t* KoDbDimension::dimapost() const
{
    dimensionImp()->altPostText = variable(*this, 4).text;
    return dimensionImp()->altPostText.c_str();
}

KoDbObjectId KoDbDimension::dimtxsty() const
{
    return idOf(variable(*this, 340));
}

KoDbObjectId KoDbDimension::dimldrblk() const
{
    return idOf(variable(*this, 341));
}

KoDbObjectId KoDbDimension::dimblk() const
{
    return idOf(variable(*this, 342));
}

KoDbObjectId KoDbDimension::dimblk1() const
{
    return idOf(variable(*this, 343));
}

KoDbObjectId KoDbDimension::dimblk2() const
{
    return idOf(variable(*this, 344));
}

KoDbObjectId KoDbDimension::dimltype() const
{
    return idOf(variable(*this, 345));
}

KoDbObjectId KoDbDimension::dimltex1() const
{
    return idOf(variable(*this, 346));
}

KoDbObjectId KoDbDimension::dimltex2() const
{
    return idOf(variable(*this, 347));
}

Tarn::ErrorStatus KoDbDimension::setDimalt(bool value)
{
    return kodb::setOverride(this, 170, kodb::HeaderValue::ofInt(value ? 1 : 0));
}

Tarn::ErrorStatus KoDbDimension::setDimsah(bool value)
{
    return kodb::setOverride(this, 173, kodb::HeaderValue::ofInt(value ? 1 : 0));
}

Tarn::ErrorStatus KoDbDimension::setDimsd1(bool value)
{
    return kodb::setOverride(this, 281, kodb::HeaderValue::ofInt(value ? 1 : 0));
}

Tarn::ErrorStatus KoDbDimension::setDimsd2(bool value)
{
    return kodb::setOverride(this, 282, kodb::HeaderValue::ofInt(value ? 1 : 0));
}

Tarn::ErrorStatus KoDbDimension::setDimse1(bool value)
{
    return kodb::setOverride(this, 75, kodb::HeaderValue::ofInt(value ? 1 : 0));
}

Tarn::ErrorStatus KoDbDimension::setDimse2(bool value)
{
    return kodb::setOverride(this, 76, kodb::HeaderValue::ofInt(value ? 1 : 0));
}

Tarn::ErrorStatus KoDbDimension::setDimtih(bool value)
{
    return kodb::setOverride(this, 73, kodb::HeaderValue::ofInt(value ? 1 : 0));
}

Tarn::ErrorStatus KoDbDimension::setDimtoh(bool value)
{
    return kodb::setOverride(this, 74, kodb::HeaderValue::ofInt(value ? 1 : 0));
}

Tarn::ErrorStatus KoDbDimension::setDimtol(bool value)
{
    return kodb::setOverride(this, 71, kodb::HeaderValue::ofInt(value ? 1 : 0));
}

Tarn::ErrorStatus KoDbDimension::setDimlim(bool value)
{
    return kodb::setOverride(this, 72, kodb::HeaderValue::ofInt(value ? 1 : 0));
}

Tarn::ErrorStatus KoDbDimension::setDimupt(bool value)
{
    return kodb::setOverride(this, 288, kodb::HeaderValue::ofInt(value ? 1 : 0));
}

Tarn::ErrorStatus KoDbDimension::setDimfxlenon(bool value)
{
    return kodb::setOverride(this, 290, kodb::HeaderValue::ofInt(value ? 1 : 0));
}

Tarn::ErrorStatus KoDbDimension::setDimdsep(char16_t value)
{
    return kodb::setOverride(this, 278, kodb::HeaderValue::ofInt(static_cast<std::int32_t>(value)));
}

Tarn::ErrorStatus KoDbDimension::setDimfrac(std::int32_t value)
{
    return kodb::setOverride(this, 276, kodb::HeaderValue::ofInt(value));
}

Tarn::ErrorStatus KoDbDimension::setDimtolj(std::int32_t value)
{
    return kodb::setOverride(this, 283, kodb::HeaderValue::ofInt(value));
}

Tarn::ErrorStatus KoDbDimension::setDimtfill(std::int32_t value)
{
    return kodb::setOverride(this, 69, kodb::HeaderValue::ofInt(value));
}

Tarn::ErrorStatus KoDbDimension::setDimarcsym(std::int32_t value)
{
    return kodb::setOverride(this, 90, kodb::HeaderValue::ofInt(value));
}

Tarn::ErrorStatus KoDbDimension::setDimtad(std::int32_t value)
{
    return kodb::setOverride(this, 77, kodb::HeaderValue::ofInt(value));
}

Tarn::ErrorStatus KoDbDimension::setDimaunit(std::int32_t value)
{
    return kodb::setOverride(this, 275, kodb::HeaderValue::ofInt(value));
}

Tarn::ErrorStatus KoDbDimension::setDimjust(std::int32_t value)
{
    return kodb::setOverride(this, 280, kodb::HeaderValue::ofInt(value));
}

Tarn::ErrorStatus KoDbDimension::setDimadec(std::int32_t value)
{
    return kodb::setOverride(this, 179, kodb::HeaderValue::ofInt(value));
}

Tarn::ErrorStatus KoDbDimension::setDimaltd(std::int32_t value)
{
    return kodb::setOverride(this, 171, kodb::HeaderValue::ofInt(value));
}

Tarn::ErrorStatus KoDbDimension::setDimalttd(std::int32_t value)
{
    return kodb::setOverride(this, 274, kodb::HeaderValue::ofInt(value));
}

Tarn::ErrorStatus KoDbDimension::setDimdec(std::int32_t value)
{
    return kodb::setOverride(this, 271, kodb::HeaderValue::ofInt(value));
}

Tarn::ErrorStatus KoDbDimension::setDimtdec(std::int32_t value)
{
    return kodb::setOverride(this, 272, kodb::HeaderValue::ofInt(value));
}

Tarn::ErrorStatus KoDbDimension::setDimaltu(std::int32_t value)
{
    return kodb::setOverride(this, 273, kodb::HeaderValue::ofInt(value));
}

Tarn::ErrorStatus KoDbDimension::setDimlunit(std::int32_t value)
{
    return kodb::setOverride(this, 277, kodb::HeaderValue::ofInt(value));
}

Tarn::ErrorStatus KoDbDimension::setDimzin(std::int32_t value)
{
    return kodb::setOverride(this, 78, kodb::HeaderValue::ofInt(value));
}

Tarn::ErrorStatus KoDbDimension::setDimazin(std::int32_t value)
{
    return kodb::setOverride(this, 79, kodb::HeaderValue::ofInt(value));
}

Tarn::ErrorStatus KoDbDimension::setDimtzin(std::int32_t value)
{
    return kodb::setOverride(this, 284, kodb::HeaderValue::ofInt(value));
}

Tarn::ErrorStatus KoDbDimension::setDimaltz(std::int32_t value)
{
    return kodb::setOverride(this, 285, kodb::HeaderValue::ofInt(value));
}

Tarn::ErrorStatus KoDbDimension::setDimalttz(std::int32_t value)
{
    return kodb::setOverride(this, 286, kodb::HeaderValue::ofInt(value));
}

Tarn::ErrorStatus KoDbDimension::setDimlwd(KoDb::LineWeight value)
{
    return kodb::setOverride(this, 371, kodb::HeaderValue::ofInt(static_cast<std::int32_t>(value)));
}

Tarn::ErrorStatus KoDbDimension::setDimlwe(KoDb::LineWeight value)
{
    return kodb::setOverride(this, 372, kodb::HeaderValue::ofInt(static_cast<std::int32_t>(value)));
}

Tarn::ErrorStatus KoDbDimension::setDimtxt(double value)
{
    return kodb::setOverride(this, 140, kodb::HeaderValue::ofReal(value));
}

Tarn::ErrorStatus KoDbDimension::setDimaltf(double value)
{
    return kodb::setOverride(this, 143, kodb::HeaderValue::ofReal(value));
}

Tarn::ErrorStatus KoDbDimension::setDimtfac(double value)
{
    return kodb::setOverride(this, 146, kodb::HeaderValue::ofReal(value));
}

Tarn::ErrorStatus KoDbDimension::setDimasz(double value)
{
    return kodb::setOverride(this, 41, kodb::HeaderValue::ofReal(value));
}

Tarn::ErrorStatus KoDbDimension::setDimexo(double value)
{
    return kodb::setOverride(this, 42, kodb::HeaderValue::ofReal(value));
}

Tarn::ErrorStatus KoDbDimension::setDimdli(double value)
{
    return kodb::setOverride(this, 43, kodb::HeaderValue::ofReal(value));
}

Tarn::ErrorStatus KoDbDimension::setDimexe(double value)
{
    return kodb::setOverride(this, 44, kodb::HeaderValue::ofReal(value));
}

Tarn::ErrorStatus KoDbDimension::setDimrnd(double value)
{
    return kodb::setOverride(this, 45, kodb::HeaderValue::ofReal(value));
}

Tarn::ErrorStatus KoDbDimension::setDimdle(double value)
{
    return kodb::setOverride(this, 46, kodb::HeaderValue::ofReal(value));
}

Tarn::ErrorStatus KoDbDimension::setDimtsz(double value)
{
    return kodb::setOverride(this, 142, kodb::HeaderValue::ofReal(value));
}

Tarn::ErrorStatus KoDbDimension::setDimaltrnd(double value)
{
    return kodb::setOverride(this, 148, kodb::HeaderValue::ofReal(value));
}

Tarn::ErrorStatus KoDbDimension::setDimlfac(double value)
{
    return kodb::setOverride(this, 144, kodb::HeaderValue::ofReal(value));
}

Tarn::ErrorStatus KoDbDimension::setDimtp(double value)
{
    return kodb::setOverride(this, 47, kodb::HeaderValue::ofReal(value));
}

Tarn::ErrorStatus KoDbDimension::setDimtm(double value)
{
    return kodb::setOverride(this, 48, kodb::HeaderValue::ofReal(value));
}

Tarn::ErrorStatus KoDbDimension::setDimfxlen(double value)
{
    return kodb::setOverride(this, 49, kodb::HeaderValue::ofReal(value));
}

Tarn::ErrorStatus KoDbDimension::setDimjogang(double value)
{
    return kodb::setOverride(this, 50, kodb::HeaderValue::ofReal(value));
}

Tarn::ErrorStatus KoDbDimension::setDimcen(double value)
{
    return kodb::setOverride(this, 141, kodb::HeaderValue::ofReal(value));
}

Tarn::ErrorStatus KoDbDimension::setDimtvp(double value)
{
    return kodb::setOverride(this, 145, kodb::HeaderValue::ofReal(value));
}

Tarn::ErrorStatus KoDbDimension::setDimgap(double value)
{
    return kodb::setOverride(this, 147, kodb::HeaderValue::ofReal(value));
}

Tarn::ErrorStatus KoDbDimension::setDimclrd(const KoCmColor& value)
{
    return kodb::setOverride(this, 176, kodb::HeaderValue::ofColor(value));
}

Tarn::ErrorStatus KoDbDimension::setDimclre(const KoCmColor& value)
{
    return kodb::setOverride(this, 177, kodb::HeaderValue::ofColor(value));
}

Tarn::ErrorStatus KoDbDimension::setDimclrt(const KoCmColor& value)
{
    return kodb::setOverride(this, 178, kodb::HeaderValue::ofColor(value));
}

Tarn::ErrorStatus KoDbDimension::setDimtfillclr(const KoCmColor& value)
{
    return kodb::setOverride(this, 70, kodb::HeaderValue::ofColor(value));
}

Tarn::ErrorStatus KoDbDimension::setDimpost(const char16_t* value)
{
    return kodb::setOverride(this, 3, kodb::HeaderValue::ofText(value ? value : u""));
}

Tarn::ErrorStatus KoDbDimension::setDimapost(const char16_t* value)
{
    return kodb::setOverride(this, 4, kodb::HeaderValue::ofText(value ? value : u""));
}

Tarn::ErrorStatus KoDbDimension::setDimtxsty(KoDbObjectId value)
{
    return kodb::setOverride(this, 340, kodb::HeaderValue::ofId(value));
}

Tarn::ErrorStatus KoDbDimension::setDimldrblk(KoDbObjectId value)
{
    return kodb::setOverride(this, 341, kodb::HeaderValue::ofId(value));
}

Tarn::ErrorStatus KoDbDimension::setDimblk(KoDbObjectId value)
{
    return kodb::setOverride(this, 342, kodb::HeaderValue::ofId(value));
}

Tarn::ErrorStatus KoDbDimension::setDimblk1(KoDbObjectId value)
{
    return kodb::setOverride(this, 343, kodb::HeaderValue::ofId(value));
}

Tarn::ErrorStatus KoDbDimension::setDimblk2(KoDbObjectId value)
{
    return kodb::setOverride(this, 344, kodb::HeaderValue::ofId(value));
}

Tarn::ErrorStatus KoDbDimension::setDimltype(KoDbObjectId value)
{
    return kodb::setOverride(this, 345, kodb::HeaderValue::ofId(value));
}

Tarn::ErrorStatus KoDbDimension::setDimltex1(KoDbObjectId value)
{
    return kodb::setOverride(this, 346, kodb::HeaderValue::ofId(value));
}

Tarn::ErrorStatus KoDbDimension::setDimltex2(KoDbObjectId value)
{
    return kodb::setOverride(this, 347, kodb::HeaderValue::ofId(value));
}

Tarn::ErrorStatus KoDbDimension::setDimscale(double value)
{
    const KoDbAnnotativeObjectPE* pe = KoDbAnnotativeObjectPE::of(this);
    if (!pe || (pe->annotative(this) && value != 0.0))
        return Tarn::eInvalidInput;
    return kodb::setOverride(this, 40, kodb::HeaderValue::ofReal(value));
}

Tarn::ErrorStatus KoDbDimension::setDimblk(const char16_t* name)
{
    return setArrowhead(*this, 342, name);
}

Tarn::ErrorStatus KoDbDimension::setDimblk1(const char16_t* name)
{
    return setArrowhead(*this, 343, name);
}

Tarn::ErrorStatus KoDbDimension::setDimblk2(const char16_t* name)
{
    return setArrowhead(*this, 344, name);
}

Tarn::ErrorStatus KoDbDimension::setDimldrblk(const char16_t* name)
{
    return setArrowhead(*this, 341, name);
}

KoDbObjectId KoDbDimension::dimLineLinetype() const
{
    return lineLinetype(*this, dimltype(), &KoDbDimStyleTableRecord::dimltype);
}

KoDbObjectId KoDbDimension::dimExt1Linetype() const
{
    return lineLinetype(*this, dimltex1(), &KoDbDimStyleTableRecord::dimltex1);
}

KoDbObjectId KoDbDimension::dimExt2Linetype() const
{
    return lineLinetype(*this, dimltex2(), &KoDbDimStyleTableRecord::dimltex2);
}
