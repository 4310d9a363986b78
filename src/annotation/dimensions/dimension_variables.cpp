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
    // Starts as a default-constructed value. The status of the read is dropped because the getters
    // built on this return plain values and have no way to report an error.
    HeaderValue value;
    (void)kodb::getOverride(&d, code, value, true);
    return value;
}

// A non-zero integer counts as true, so a stored 2 reads as true although flagValue writes nothing
// but 1 or 0.
bool flagOf(const HeaderValue& value)
{
    return value.integer != 0;
}

// Keeps the low 16 bits: 44 gives a comma, and so would 65580, which is 65536 + 44.
char16_t characterOf(const HeaderValue& value)
{
    return static_cast<char16_t>(value.integer);
}

// A plain pass-through, there so that KODB_DIMENSION_INTEGER can name a reader in the same way as
// the other types.
std::int32_t integerOf(const HeaderValue& value)
{
    return value.integer;
}

// The cast checks no range: an integer that matches no enumerator reaches the caller as it is.
KoDb::LineWeight lineWeightOf(const HeaderValue& value)
{
    return static_cast<KoDb::LineWeight>(value.integer);
}

// A scalar sits in the first element of the value's reals; the other elements are ignored here.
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

// The counterpart of flagOf, which normalises to 1 or 0 whatever the flag was read from.
HeaderValue flagValue(bool value)
{
    return HeaderValue::ofInt(value ? 1 : 0);
}

// A char16_t is unsigned, so widening it never gives a negative integer, and characterOf gets back
// the same character.
HeaderValue characterValue(char16_t value)
{
    return HeaderValue::ofInt(static_cast<std::int32_t>(value));
}

// The enumerator's own number is stored, and lineWeightOf casts it back to the same enumerator.
HeaderValue lineWeightValue(KoDb::LineWeight value)
{
    return HeaderValue::ofInt(static_cast<std::int32_t>(value));
}

// Sets an arrowhead variable by block name. What is stored is the block's id, just as the id
// overloads of the same setters store it, so the getters need not know which overload was used.
Tarn::ErrorStatus setArrowhead(KoDbDimension& d, std::int16_t code, const char16_t* name)
{
    KoDbObjectId block;
    // The lookup goes to the dimension's own database, where the id has to be valid. A failed
    // lookup returns before anything is written, so the override that was there stays in force.
    if (const Tarn::ErrorStatus found = KoDmUtil::getArrowId(name, block, d.database()); found != Tarn::eOk)
        return found;
    return kodb::setOverride(&d, code, HeaderValue::ofId(block));
}

// The dimension's linetype of one line, else its style record's.
KoDbObjectId lineLinetype(const KoDbDimension& d, KoDbObjectId own,
                          KoDbObjectId (KoDbDimStyleTableRecord::*ofStyle)() const)
{
    // The callers pass what a getter built on variable() returned, so the id has been through the
    // override and style lookup once already; the record is opened directly only when that gave
    // null.
    if (!own.isNull())
        return own;
    KoDbDimStyleTableRecord* style = nullptr;
    // A style that cannot be opened gives a null id and no status, so callers have to be ready for
    // null.
    if (kodbOpenKoDbObject(style, d.dimensionStyle(), KoDb::kForRead) != Tarn::eOk)
        return KoDbObjectId();
    // The member pointer picks which of the record's linetypes is read. The id is taken before the
    // close, after which the record must not be used.
    const KoDbObjectId linetype = (style->*ofStyle)();
    (void)style->close();
    return linetype;
}

} // namespace

// A variable's getter, which reads it with READ, and its setter, which writes it as an override made by MAKE; CODE
// is the variable's group code. The variables follow, one a line, by their type.
#define KODB_DIMENSION_VARIABLE(TYPE, PARAMETER, GETTER, SETTER, CODE, READ, MAKE) \
    TYPE KoDbDimension::GETTER() const                                             \
    {                                                                              \
        return READ(variable(*this, CODE));                                        \
    }                                                                              \
    Tarn::ErrorStatus KoDbDimension::SETTER(PARAMETER value)                       \
    {                                                                              \
        return kodb::setOverride(this, CODE, MAKE(value));                         \
    }
// Defines a bool pair: the line for dimalt, for instance, becomes dimalt() and setDimalt(bool),
// both working on code 170.
#define KODB_DIMENSION_FLAG(GETTER, SETTER, CODE) \
    KODB_DIMENSION_VARIABLE(bool, bool, GETTER, SETTER, CODE, flagOf, flagValue)
// The character is stored as its integer code, so it shares the integer member of the value with
// flags, integers and line weights.
#define KODB_DIMENSION_CHARACTER(GETTER, SETTER, CODE) \
    KODB_DIMENSION_VARIABLE(char16_t, char16_t, GETTER, SETTER, CODE, characterOf, characterValue)
// No range is checked in either direction; a variable that needs limits cannot use this macro as
// it stands.
#define KODB_DIMENSION_INTEGER(GETTER, SETTER, CODE) \
    KODB_DIMENSION_VARIABLE(std::int32_t, std::int32_t, GETTER, SETTER, CODE, integerOf, HeaderValue::ofInt)
#define KODB_DIMENSION_LINE_WEIGHT(GETTER, SETTER, CODE) \
    KODB_DIMENSION_VARIABLE(KoDb::LineWeight, KoDb::LineWeight, GETTER, SETTER, CODE, lineWeightOf, lineWeightValue)
// Values go through unscaled and unchecked, which is why dimscale, whose setter may refuse a
// value, is written out by hand below.
#define KODB_DIMENSION_REAL(GETTER, SETTER, CODE) \
    KODB_DIMENSION_VARIABLE(double, double, GETTER, SETTER, CODE, realOf, HeaderValue::ofReal)
// The setter takes its colour by const reference while the getter returns one by value, which is
// the case that needs TYPE and PARAMETER to be separate.
#define KODB_DIMENSION_COLOR(GETTER, SETTER, CODE) \
    KODB_DIMENSION_VARIABLE(KoCmColor, const KoCmColor&, GETTER, SETTER, CODE, colorOf, HeaderValue::ofColor)
// Makes the id overloads. The arrowhead variables among them also get overloads that take a block
// name, further down.
#define KODB_DIMENSION_ID(GETTER, SETTER, CODE) \
    KODB_DIMENSION_VARIABLE(KoDbObjectId, KoDbObjectId, GETTER, SETTER, CODE, idOf, HeaderValue::ofId)

// One line defines two members of KoDbDimension, so a new line also needs both declared in the
// class. The same code serves reading and writing: a wrong one would still round-trip through its
// own pair, but would overwrite the variable the code belongs to.
KODB_DIMENSION_FLAG(dimalt, setDimalt, 170)
KODB_DIMENSION_FLAG(dimsah, setDimsah, 173)
KODB_DIMENSION_FLAG(dimsd1, setDimsd1, 281)
KODB_DIMENSION_FLAG(dimsd2, setDimsd2, 282)
KODB_DIMENSION_FLAG(dimse1, setDimse1, 75)
KODB_DIMENSION_FLAG(dimse2, setDimse2, 76)
KODB_DIMENSION_FLAG(dimtih, setDimtih, 73)
KODB_DIMENSION_FLAG(dimtoh, setDimtoh, 74)
KODB_DIMENSION_FLAG(dimtol, setDimtol, 71)
KODB_DIMENSION_FLAG(dimlim, setDimlim, 72)
KODB_DIMENSION_FLAG(dimupt, setDimupt, 288)
KODB_DIMENSION_FLAG(dimfxlenon, setDimfxlenon, 290)
KODB_DIMENSION_CHARACTER(dimdsep, setDimdsep, 278)
KODB_DIMENSION_INTEGER(dimfrac, setDimfrac, 276)
KODB_DIMENSION_INTEGER(dimtolj, setDimtolj, 283)
KODB_DIMENSION_INTEGER(dimtfill, setDimtfill, 69)
KODB_DIMENSION_INTEGER(dimarcsym, setDimarcsym, 90)
KODB_DIMENSION_INTEGER(dimtad, setDimtad, 77)
KODB_DIMENSION_INTEGER(dimaunit, setDimaunit, 275)
KODB_DIMENSION_INTEGER(dimjust, setDimjust, 280)
KODB_DIMENSION_INTEGER(dimadec, setDimadec, 179)
KODB_DIMENSION_INTEGER(dimaltd, setDimaltd, 171)
KODB_DIMENSION_INTEGER(dimalttd, setDimalttd, 274)
KODB_DIMENSION_INTEGER(dimdec, setDimdec, 271)
KODB_DIMENSION_INTEGER(dimtdec, setDimtdec, 272)
KODB_DIMENSION_INTEGER(dimaltu, setDimaltu, 273)
KODB_DIMENSION_INTEGER(dimlunit, setDimlunit, 277)
KODB_DIMENSION_INTEGER(dimzin, setDimzin, 78)
KODB_DIMENSION_INTEGER(dimazin, setDimazin, 79)
KODB_DIMENSION_INTEGER(dimtzin, setDimtzin, 284)
KODB_DIMENSION_INTEGER(dimaltz, setDimaltz, 285)
KODB_DIMENSION_INTEGER(dimalttz, setDimalttz, 286)
KODB_DIMENSION_LINE_WEIGHT(dimlwd, setDimlwd, 371)
KODB_DIMENSION_LINE_WEIGHT(dimlwe, setDimlwe, 372)
KODB_DIMENSION_REAL(dimtxt, setDimtxt, 140)
KODB_DIMENSION_REAL(dimaltf, setDimaltf, 143)
KODB_DIMENSION_REAL(dimtfac, setDimtfac, 146)
KODB_DIMENSION_REAL(dimasz, setDimasz, 41)
KODB_DIMENSION_REAL(dimexo, setDimexo, 42)
KODB_DIMENSION_REAL(dimdli, setDimdli, 43)
KODB_DIMENSION_REAL(dimexe, setDimexe, 44)
KODB_DIMENSION_REAL(dimrnd, setDimrnd, 45)
KODB_DIMENSION_REAL(dimdle, setDimdle, 46)
KODB_DIMENSION_REAL(dimtsz, setDimtsz, 142)
KODB_DIMENSION_REAL(dimaltrnd, setDimaltrnd, 148)
KODB_DIMENSION_REAL(dimlfac, setDimlfac, 144)
KODB_DIMENSION_REAL(dimtp, setDimtp, 47)
KODB_DIMENSION_REAL(dimtm, setDimtm, 48)
KODB_DIMENSION_REAL(dimfxlen, setDimfxlen, 49)
KODB_DIMENSION_REAL(dimjogang, setDimjogang, 50)
KODB_DIMENSION_REAL(dimcen, setDimcen, 141)
KODB_DIMENSION_REAL(dimtvp, setDimtvp, 145)
KODB_DIMENSION_REAL(dimgap, setDimgap, 147)
KODB_DIMENSION_COLOR(dimclrd, setDimclrd, 176)
KODB_DIMENSION_COLOR(dimclre, setDimclre, 177)
KODB_DIMENSION_COLOR(dimclrt, setDimclrt, 178)
KODB_DIMENSION_COLOR(dimtfillclr, setDimtfillclr, 70)
KODB_DIMENSION_ID(dimtxsty, setDimtxsty, 340)
KODB_DIMENSION_ID(dimldrblk, setDimldrblk, 341)
KODB_DIMENSION_ID(dimblk, setDimblk, 342)
KODB_DIMENSION_ID(dimblk1, setDimblk1, 343)
KODB_DIMENSION_ID(dimblk2, setDimblk2, 344)
KODB_DIMENSION_ID(dimltype, setDimltype, 345)
KODB_DIMENSION_ID(dimltex1, setDimltex1, 346)
KODB_DIMENSION_ID(dimltex2, setDimltex2, 347)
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
    // Reads code 40 like the generated getters; it is its setter that keeps this variable out of
    // the list.
    return realOf(variable(*this, 40));
}

const char16_t* KoDbDimension::dimpost() const
{
    // The text is copied into the implementation object because the value returned by variable()
    // is gone at the end of the statement. The returned pointer therefore holds until the next
    // dimpost() call on this dimension, or until the dimension goes.
    dimensionImp()->postText = variable(*this, 3).text;
    return dimensionImp()->postText.c_str();
}

const char16_t* KoDbDimension::dimapost() const
{
    // Kept in a buffer apart from postText, so a pointer from dimpost() survives a call of
    // dimapost().
    dimensionImp()->altPostText = variable(*this, 4).text;
    return dimensionImp()->altPostText.c_str();
}

Tarn::ErrorStatus KoDbDimension::setDimpost(const char16_t* value)
{
    // Null is turned into an empty text, and an override is still written: passing null does not
    // remove the override.
    return kodb::setOverride(this, 3, kodb::HeaderValue::ofText(value ? value : u""));
}

Tarn::ErrorStatus KoDbDimension::setDimapost(const char16_t* value)
{
    // Treats null as setDimpost does.
    return kodb::setOverride(this, 4, kodb::HeaderValue::ofText(value ? value : u""));
}

Tarn::ErrorStatus KoDbDimension::setDimscale(double value)
{
    const KoDbAnnotativeObjectPE* pe = KoDbAnnotativeObjectPE::of(this);
    // An annotative dimension accepts no scale but 0: for it 1.0 is refused and 0.0 is stored,
    // while one that is not annotative may take either. Without the annotative extension the
    // question cannot be answered, and the value is refused too.
    if (!pe || (pe->annotative(this) && value != 0.0))
        return Tarn::eInvalidInput;
    return kodb::setOverride(this, 40, kodb::HeaderValue::ofReal(value));
}

Tarn::ErrorStatus KoDbDimension::setDimblk(const char16_t* name)
{
    // Must be the code that the id overload in the list uses for the same variable; the same holds
    // for the three setters that follow.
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
    // The getter and the record's member have to name the same variable, or the fallback would
    // answer with the linetype of another line.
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
