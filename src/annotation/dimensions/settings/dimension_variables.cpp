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
#include "database/header/dimension_variable_codes.h"

using kodb::HeaderValue;

namespace {

// The override of the code, else the style's value, else the default; a value that cannot be read stays the
// default.
HeaderValue variable(const KoDbDimension& d, std::int16_t code)
{
    // The getters built on this return a bare value and have no channel for an error, so the
    // status is dropped. Each reader below then takes the one member of the value that fits its
    // variable's type; pairing a code with the wrong reader would still compile.
    HeaderValue value;
    (void)kodb::getOverride(&d, code, value, true);
    return value;
}

// Nonzero of either sign counts as on: a stored 2 or -1 reads as true, although flagValue writes
// just 0 or 1.
bool flagOf(const HeaderValue& value)
{
    return value.integer != 0;
}

// The cast keeps the low 16 bits: 46 gives a full stop, and so would 65582, which is 65536 + 46.
// Nothing here reports the loss.
char16_t characterOf(const HeaderValue& value)
{
    return static_cast<char16_t>(value.integer);
}

std::int32_t integerOf(const HeaderValue& value)
{
    return value.integer;
}

// The integer is cast without a range check, so a caller that switches on the result needs a
// branch for numbers that match no named line weight.
KoDb::LineWeight lineWeightOf(const HeaderValue& value)
{
    return static_cast<KoDb::LineWeight>(value.integer);
}

// A single real sits in the first element of the value's array, the same element that
// becomeAnnotative reads when it scales the sizes.
double realOf(const HeaderValue& value)
{
    return value.real[0];
}

// The colour is returned by value because the argument is the temporary that variable() hands
// back; a reference into it would dangle once the getter returned.
KoCmColor colorOf(const HeaderValue& value)
{
    return value.color;
}

KoDbObjectId idOf(const HeaderValue& value)
{
    return value.id;
}

HeaderValue flagValue(bool value)
{
    return HeaderValue::ofInt(value ? 1 : 0);
}

// char16_t is unsigned, so the widened integer lies between 0 and 65535 and characterOf gets the
// same character back.
HeaderValue characterValue(char16_t value)
{
    return HeaderValue::ofInt(static_cast<std::int32_t>(value));
}

HeaderValue lineWeightValue(KoDb::LineWeight value)
{
    return HeaderValue::ofInt(static_cast<std::int32_t>(value));
}

// Serves the setters that take an arrowhead by name. What gets stored is the id of a block, as
// with the setters that take an id, so dimblk() and its siblings read both kinds alike.
Tarn::ErrorStatus setArrowhead(KoDbDimension& d, std::int16_t code, const char16_t* name)
{
    KoDbObjectId block;
    // The name is looked up in the dimension's own database, and before anything is written: a
    // failed lookup returns its status and leaves the override as it was.
    if (const Tarn::ErrorStatus found = KoDmUtil::getArrowId(name, block, d.database()); found != Tarn::eOk)
        return found;
    return kodb::setOverride(&d, code, HeaderValue::ofId(block));
}

// The dimension's linetype of one line, else its style record's.
KoDbObjectId lineLinetype(const KoDbDimension& d, KoDbObjectId own,
                          KoDbObjectId (KoDbDimStyleTableRecord::*ofStyle)() const)
{
    // An id of the dimension's own settles the matter without opening the style.
    if (!own.isNull())
        return own;
    KoDbDimStyleTableRecord* style = nullptr;
    // A style that cannot be opened gives a null id, which the caller cannot tell from a style
    // that names no linetype.
    if (kodbOpenKoDbObject(style, d.dimensionStyle(), KoDb::kForRead) != Tarn::eOk)
        return KoDbObjectId();
    // The id is copied out before the record is closed, since the pointer must not be used after
    // close().
    const KoDbObjectId linetype = (style->*ofStyle)();
    (void)style->close();
    return linetype;
}

} // namespace

// A variable's getter, which reads it with READ, and its setter, which writes it as an override made by MAKE; KEY
// names the variable's row in the table of dimension variables, which gives its group code. The variables follow,
// one a line, by their type.
#define KODB_DIMENSION_VARIABLE(TYPE, PARAMETER, GETTER, SETTER, KEY, READ, MAKE) \
    TYPE KoDbDimension::GETTER() const                                            \
    {                                                                             \
        return READ(variable(*this, kodb::dimvar::KEY));                          \
    }                                                                             \
    Tarn::ErrorStatus KoDbDimension::SETTER(PARAMETER value)                      \
    {                                                                             \
        return kodb::setOverride(this, kodb::dimvar::KEY, MAKE(value));           \
    }
// These wrappers fix the type, reader and maker for one kind of variable, so that getter and
// setter use the same member of the value. Each use expands to two whole function definitions and
// therefore takes no semicolon.
#define KODB_DIMENSION_FLAG(GETTER, SETTER, KEY) \
    KODB_DIMENSION_VARIABLE(bool, bool, GETTER, SETTER, KEY, flagOf, flagValue)
#define KODB_DIMENSION_CHARACTER(GETTER, SETTER, KEY) \
    KODB_DIMENSION_VARIABLE(char16_t, char16_t, GETTER, SETTER, KEY, characterOf, characterValue)
#define KODB_DIMENSION_INTEGER(GETTER, SETTER, KEY) \
    KODB_DIMENSION_VARIABLE(std::int32_t, std::int32_t, GETTER, SETTER, KEY, integerOf, HeaderValue::ofInt)
#define KODB_DIMENSION_LINE_WEIGHT(GETTER, SETTER, KEY) \
    KODB_DIMENSION_VARIABLE(KoDb::LineWeight, KoDb::LineWeight, GETTER, SETTER, KEY, lineWeightOf, lineWeightValue)
#define KODB_DIMENSION_REAL(GETTER, SETTER, KEY) \
    KODB_DIMENSION_VARIABLE(double, double, GETTER, SETTER, KEY, realOf, HeaderValue::ofReal)
// Here the getter's type and the setter's parameter differ: the colour is returned by value but
// passed in by const reference.
#define KODB_DIMENSION_COLOR(GETTER, SETTER, KEY) \
    KODB_DIMENSION_VARIABLE(KoCmColor, const KoCmColor&, GETTER, SETTER, KEY, colorOf, HeaderValue::ofColor)
#define KODB_DIMENSION_ID(GETTER, SETTER, KEY) \
    KODB_DIMENSION_VARIABLE(KoDbObjectId, KoDbObjectId, GETTER, SETTER, KEY, idOf, HeaderValue::ofId)

// This line defines dimalt(), which returns flagOf(variable(*this, kDimalt)), and setDimalt(),
// which stores flagValue(value). The fit settings dimtofl, dimsoxd, dimtix, dimatfit and dimtmove
// are absent because they ask the current annotation scale first and have their own definitions; a
// row for them here would define them twice. Method and key names may differ, as in dimfxlenon
// with kDimfxlon and dimfxlen with kDimfxl.
KODB_DIMENSION_FLAG(dimalt, setDimalt, kDimalt)
KODB_DIMENSION_FLAG(dimsah, setDimsah, kDimsah)
KODB_DIMENSION_FLAG(dimsd1, setDimsd1, kDimsd1)
KODB_DIMENSION_FLAG(dimsd2, setDimsd2, kDimsd2)
KODB_DIMENSION_FLAG(dimse1, setDimse1, kDimse1)
KODB_DIMENSION_FLAG(dimse2, setDimse2, kDimse2)
KODB_DIMENSION_FLAG(dimtih, setDimtih, kDimtih)
KODB_DIMENSION_FLAG(dimtoh, setDimtoh, kDimtoh)
KODB_DIMENSION_FLAG(dimtol, setDimtol, kDimtol)
KODB_DIMENSION_FLAG(dimlim, setDimlim, kDimlim)
KODB_DIMENSION_FLAG(dimupt, setDimupt, kDimupt)
KODB_DIMENSION_FLAG(dimfxlenon, setDimfxlenon, kDimfxlon)
KODB_DIMENSION_CHARACTER(dimdsep, setDimdsep, kDimdsep)
KODB_DIMENSION_INTEGER(dimfrac, setDimfrac, kDimfrac)
KODB_DIMENSION_INTEGER(dimtolj, setDimtolj, kDimtolj)
KODB_DIMENSION_INTEGER(dimtfill, setDimtfill, kDimtfill)
KODB_DIMENSION_INTEGER(dimarcsym, setDimarcsym, kDimarcsym)
KODB_DIMENSION_INTEGER(dimtad, setDimtad, kDimtad)
KODB_DIMENSION_INTEGER(dimaunit, setDimaunit, kDimaunit)
KODB_DIMENSION_INTEGER(dimjust, setDimjust, kDimjust)
KODB_DIMENSION_INTEGER(dimadec, setDimadec, kDimadec)
KODB_DIMENSION_INTEGER(dimaltd, setDimaltd, kDimaltd)
KODB_DIMENSION_INTEGER(dimalttd, setDimalttd, kDimalttd)
KODB_DIMENSION_INTEGER(dimdec, setDimdec, kDimdec)
KODB_DIMENSION_INTEGER(dimtdec, setDimtdec, kDimtdec)
KODB_DIMENSION_INTEGER(dimaltu, setDimaltu, kDimaltu)
KODB_DIMENSION_INTEGER(dimlunit, setDimlunit, kDimlunit)
KODB_DIMENSION_INTEGER(dimzin, setDimzin, kDimzin)
KODB_DIMENSION_INTEGER(dimazin, setDimazin, kDimazin)
KODB_DIMENSION_INTEGER(dimtzin, setDimtzin, kDimtzin)
KODB_DIMENSION_INTEGER(dimaltz, setDimaltz, kDimaltz)
KODB_DIMENSION_INTEGER(dimalttz, setDimalttz, kDimalttz)
KODB_DIMENSION_LINE_WEIGHT(dimlwd, setDimlwd, kDimlwd)
KODB_DIMENSION_LINE_WEIGHT(dimlwe, setDimlwe, kDimlwe)
KODB_DIMENSION_REAL(dimtxt, setDimtxt, kDimtxt)
KODB_DIMENSION_REAL(dimaltf, setDimaltf, kDimaltf)
KODB_DIMENSION_REAL(dimtfac, setDimtfac, kDimtfac)
KODB_DIMENSION_REAL(dimasz, setDimasz, kDimasz)
KODB_DIMENSION_REAL(dimexo, setDimexo, kDimexo)
KODB_DIMENSION_REAL(dimdli, setDimdli, kDimdli)
KODB_DIMENSION_REAL(dimexe, setDimexe, kDimexe)
KODB_DIMENSION_REAL(dimrnd, setDimrnd, kDimrnd)
KODB_DIMENSION_REAL(dimdle, setDimdle, kDimdle)
KODB_DIMENSION_REAL(dimtsz, setDimtsz, kDimtsz)
KODB_DIMENSION_REAL(dimaltrnd, setDimaltrnd, kDimaltrnd)
KODB_DIMENSION_REAL(dimlfac, setDimlfac, kDimlfac)
KODB_DIMENSION_REAL(dimtp, setDimtp, kDimtp)
KODB_DIMENSION_REAL(dimtm, setDimtm, kDimtm)
KODB_DIMENSION_REAL(dimfxlen, setDimfxlen, kDimfxl)
KODB_DIMENSION_REAL(dimjogang, setDimjogang, kDimjogang)
KODB_DIMENSION_REAL(dimcen, setDimcen, kDimcen)
KODB_DIMENSION_REAL(dimtvp, setDimtvp, kDimtvp)
KODB_DIMENSION_REAL(dimgap, setDimgap, kDimgap)
KODB_DIMENSION_COLOR(dimclrd, setDimclrd, kDimclrd)
KODB_DIMENSION_COLOR(dimclre, setDimclre, kDimclre)
KODB_DIMENSION_COLOR(dimclrt, setDimclrt, kDimclrt)
KODB_DIMENSION_COLOR(dimtfillclr, setDimtfillclr, kDimtfillclr)
KODB_DIMENSION_ID(dimtxsty, setDimtxsty, kDimtxsty)
KODB_DIMENSION_ID(dimldrblk, setDimldrblk, kDimldrblk)
KODB_DIMENSION_ID(dimblk, setDimblk, kDimblk)
KODB_DIMENSION_ID(dimblk1, setDimblk1, kDimblk1)
KODB_DIMENSION_ID(dimblk2, setDimblk2, kDimblk2)
KODB_DIMENSION_ID(dimltype, setDimltype, kDimltype)
KODB_DIMENSION_ID(dimltex1, setDimltex1, kDimltex1)
KODB_DIMENSION_ID(dimltex2, setDimltex2, kDimltex2)
#undef KODB_DIMENSION_FLAG
#undef KODB_DIMENSION_CHARACTER
#undef KODB_DIMENSION_INTEGER
#undef KODB_DIMENSION_LINE_WEIGHT
#undef KODB_DIMENSION_REAL
#undef KODB_DIMENSION_COLOR
#undef KODB_DIMENSION_ID
#undef KODB_DIMENSION_VARIABLE

double KoDbDimension::dimscale() const
{
    // A zero is returned as it is. Code that needs a usable factor, such as becomeAnnotative,
    // replaces it through calcZeroDimScale.
    return realOf(variable(*this, kodb::dimvar::kDimscale));
}

const char16_t* KoDbDimension::dimpost() const
{
    // The text is parked in the implementation object because the value from variable() dies at
    // the end of this statement. The next call of dimpost() on the same dimension assigns the
    // string again, so a caller that needs the text longer must copy it.
    dimensionImp()->postText = variable(*this, kodb::dimvar::kDimpost).text;
    return dimensionImp()->postText.c_str();
}

const char16_t* KoDbDimension::dimapost() const
{
    // A separate member from postText, so that the results of dimpost() and dimapost() can be held
    // side by side.
    dimensionImp()->altPostText = variable(*this, kodb::dimvar::kDimapost).text;
    return dimensionImp()->altPostText.c_str();
}

Tarn::ErrorStatus KoDbDimension::setDimpost(const char16_t* value)
{
    // A null pointer is not refused, as setInspectionLabel refuses it; a literal takes its place,
    // so ofText is not handed a null.
    return kodb::setOverride(this, kodb::dimvar::kDimpost, kodb::HeaderValue::ofText(value ? value : u""));
}

Tarn::ErrorStatus KoDbDimension::setDimapost(const char16_t* value)
{
    return kodb::setOverride(this, kodb::dimvar::kDimapost, kodb::HeaderValue::ofText(value ? value : u""));
}

Tarn::ErrorStatus KoDbDimension::setDimscale(double value)
{
    const KoDbAnnotativeObjectPE* pe = KoDbAnnotativeObjectPE::of(this);
    // An annotative dimension accepts just 0.0, the value dimensionTakesAnnotativeState passes:
    // 2.0 is refused for it but stored for a dimension that is not annotative. The test for a
    // missing extension comes first because the second half calls through it. leaveAnnotative
    // writes its scale with setOverride directly and so does not meet this check.
    if (!pe || (pe->annotative(this) && value != 0.0))
        return Tarn::eInvalidInput;
    return kodb::setOverride(this, kodb::dimvar::kDimscale, kodb::HeaderValue::ofReal(value));
}

Tarn::ErrorStatus KoDbDimension::setDimblk(const char16_t* name)
{
    // This overload takes a name; the one from the table above takes a block id and does no
    // lookup.
    return setArrowhead(*this, kodb::dimvar::kDimblk, name);
}

Tarn::ErrorStatus KoDbDimension::setDimblk1(const char16_t* name)
{
    return setArrowhead(*this, kodb::dimvar::kDimblk1, name);
}

Tarn::ErrorStatus KoDbDimension::setDimblk2(const char16_t* name)
{
    return setArrowhead(*this, kodb::dimvar::kDimblk2, name);
}

Tarn::ErrorStatus KoDbDimension::setDimldrblk(const char16_t* name)
{
    return setArrowhead(*this, kodb::dimvar::kDimldrblk, name);
}

KoDbObjectId KoDbDimension::dimLineLinetype() const
{
    // dimltype() supplies the first choice, and the member pointer names the style's getter for
    // the same line. The two must be changed together, or the fallback would answer for another
    // line.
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
