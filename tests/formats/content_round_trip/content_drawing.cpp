/*
 * Builds a drawing from random values drawn inside allowed ranges, and flattens a database into a
 * map from property names to text. The constructor appends a line, then runs the add methods in a
 * fixed order: the styles come first because texts, attributes, dimensions and the table style
 * refer to them by id, and the line comes before the dimension that follows it. All steps draw
 * from one random engine, so a draw added in one step shifts the values of the steps after it. New
 * objects are handed to the database and closed, and later work reopens them by id. valuesOf goes
 * the other way: it walks model space, the block Tag, the style Plan and the table style Schedule,
 * and writes what it reads through a Collector.
 */
#include "content_drawing.h"

#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/objects/scales/annotation_scale.h>
#include <kodb/runtime/classes/rx_class.h>

#include <cmath>
#include <initializer_list>

namespace kodb::test::content {

namespace {

// What a dimension variable's check allows, read from the variables' own table below.
struct Check
{
    // Only kIntRange uses low and high. The other kinds carry no bounds, and randomize picks a
    // fixed range for them.
    enum Kind { kNone, kIntRange, kAtLeast, kAbove, kNonZero, kColor, kId, kLineWeight } kind = kNone;
    int low = 0;
    int high = 0;
};
// This function and the ones after it are called by the table's rows: the check column is a C++
// expression, which the macros in randomize evaluate here. Names and parameters must therefore
// match what the table writes. The status argument is accepted and ignored.
Check noCheck()
{
    return {};
}
// Both ends are kept, since intFor draws from exactly this range. A check of intRange(0, 3, ...)
// gives 0, 1, 2 or 3.
Check intRange(int low, int high, Tarn::ErrorStatus)
{
    return {Check::kIntRange, low, high};
}
// The bound itself is dropped. realFor draws from 0.05 to 2.0 for this kind, which suits bounds of
// 0.05 or less; a variable with a higher bound would need a range of its own.
Check realAtLeast(double, Tarn::ErrorStatus)
{
    return {Check::kAtLeast};
}
// Handled like kAtLeast: the range starts at 0.05 rather than 0, so a value that must be strictly
// above zero also passes.
Check realAbove(double, Tarn::ErrorStatus)
{
    return {Check::kAbove};
}
Check realNonZero(Tarn::ErrorStatus)
{
    return {Check::kNonZero};
}
// The argument is dropped because colour rows take their value from color(), whatever the check
// says.
Check colorIndex(int, Tarn::ErrorStatus)
{
    return {Check::kColor};
}
// The result is evaluated and discarded: id rows draw nothing, and randomize sets a chosen few ids
// by hand after the table.
Check validId(Tarn::ErrorStatus)
{
    return {Check::kId};
}
// weightFor ignores the check and picks from kWeights, so that list must hold only weights that
// the setters accept.
Check lineWeight(Tarn::ErrorStatus)
{
    return {Check::kLineWeight};
}

// The order and the count both matter. weightFor draws an index from 0 to 8, which covers the nine
// entries, and addTableStyle draws from 3 to 8 to leave out -3, -1 and 0. An entry added or moved
// changes both.
constexpr std::int32_t kWeights[] = {-3, -1, 0, 5, 13, 25, 50, 100, 211};

// Fifteen significant digits hide noise in the last bits of a double: 0.1 + 0.2 and 0.3 both print
// as 0.3. The longest result, such as -1.23456789012345e-308, has 22 characters, so the buffer is
// large enough.
std::string number(double value)
{
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.15g", value);
    return buffer;
}

std::string point(const KoGePoint3d& p)
{
    return number(p.x) + "," + number(p.y) + "," + number(p.z);
}

std::string vector(const KoGeVector3d& v)
{
    return number(v.x) + "," + number(v.y) + "," + number(v.z);
}

// The colour goes into the map as one packed integer in decimal, so a single key covers the whole
// colour.
std::string colorText(const KoCmColor& color)
{
    return std::to_string(color.color());
}

// The markup that an MText's contents can hold, a piece to each kind: paragraphs and line breaks, fonts with their
// flags, colours by index and by value, height, width, obliquing and tracking, under-, over- and strike-through
// lines, alignment, the three kinds of stack, paragraph indents and tabs, non-breaking spaces, escaped braces and
// backslashes, the special characters and a column break.
const char16_t* const kMarkups[] = {
    u"Plain\\Psecond paragraph\\Pthird",
    u"{\\fSerif|b1|i1|c0|p34;Bold italic} and {\\C1;red} {\\c16711680;true colour}",
    u"\\H2x;Big\\H0.5;small \\W0.8;narrow \\Q15;slanted \\T1.5;tracked",
    u"\\LUnder\\l \\OOver\\o \\KStruck\\k",
    u"\\A1;\\S1/2; \\S3^4; \\S5#6;",
    u"\\pxi-1,l2,t3;Indented\\Pnext\\~joined \\\\ back \\{ brace \\}",
    u"%%d degree %%p plus %%c diameter",
    u"First column\\Nsecond column",
};

} // namespace

// Characters below 128 are copied, and others become a backslash, a u and four hex digits, so the
// result is plain ASCII. A character outside the basic plane takes two escapes, one for each
// surrogate. Null gives an empty string, just as empty text does.
std::string narrow(const char16_t* text)
{
    std::string result;
    for (; text && *text; ++text) {
        if (*text < 128) {
            result.push_back(static_cast<char>(*text));
        } else {
            // An escape takes six characters and a terminator, since a char16_t has at most four
            // hex digits.
            char buffer[12];
            std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(*text));
            result += buffer;
        }
    }
    return result;
}

// Objects are named by handle, so references and map keys read the same wherever the handles are
// the same. A null id becomes the word null, which keeps it apart from a handle's digits.
std::string handleOf(KoDbObjectId id)
{
    if (id.isNull())
        return "null";
    // Zeroed first, so narrow finds a terminator after whatever digits are written.
    char16_t buffer[20] = {};
    id.handle().getIntoAsciiBuffer(buffer);
    return narrow(buffer);
}

// The order of the calls is a dependency. addStyles fills notes and plan, which the later steps
// use, and line must be set before addDimensions builds a path to it.
ContentDrawing::ContentDrawing(std::uint32_t seed) : random(seed)
{
    // Closed explicitly below, because the pointer would otherwise hold the block table open until
    // the constructor ends, while addBlockAndReference needs to open it for write.
    KoDbObjectPointer<KoDbBlockTable> blocks(database->blockTableId(), KoDb::kForRead);
    EXPECT_EQ(blocks->getAt(u"*Model_Space", modelSpace), Tarn::eOk);
    EXPECT_EQ(blocks.close(), Tarn::eOk);
    // The end lies at least 3 across and 2 up from the start, so the line is about 3.6 long or
    // more and its two ends are distinct points for the dimension that follows it.
    auto* drawn = new KoDbLine({0, 0, 0}, {real(3, 6), real(2, 4), 0});
    line = append(drawn);
    addStyles();
    addMTexts();
    addTexts();
    addBlockAndReference();
    addDimensions();
    addTableStyle();
}

// The range is half open: low can be drawn, high cannot. The standard leaves the algorithm to the
// library, so the numbers that follow from a seed can differ between standard libraries.
double ContentDrawing::real(double low, double high)
{
    return std::uniform_real_distribution<double>(low, high)(random);
}

// Both ends can be drawn, unlike in real. That is why an index into nine entries is written
// integer(0, 8).
int ContentDrawing::integer(int low, int high)
{
    return std::uniform_int_distribution<int>(low, high)(random);
}

// Takes an index from 1 to 255 or three components from 0 to 255, so both ways of storing a colour
// turn up. The two branches use a different number of draws.
KoCmColor ContentDrawing::color()
{
    KoCmColor color;
    if (chance())
        EXPECT_EQ(color.setColorIndex(static_cast<std::uint16_t>(integer(1, 255))), Tarn::eOk);
    else
        EXPECT_EQ(color.setRGB(static_cast<std::uint8_t>(integer(0, 255)), static_cast<std::uint8_t>(integer(0, 255)),
                               static_cast<std::uint8_t>(integer(0, 255))),
                  Tarn::eOk);
    return color;
}

// Hands the entity over to the database and closes it. The caller must not go on using its
// pointer, but reopen the entity by the returned id, as addMTexts does for its fields.
KoDbObjectId ContentDrawing::append(KoDbEntity* entity)
{
    // Model space is opened for write on each call and released on return, so a caller must not
    // hold it open itself.
    KoDbObjectPointer<KoDbBlockTableRecord> space(modelSpace, KoDb::kForWrite);
    EXPECT_EQ(space.status(), Tarn::eOk);
    entity->setDatabaseDefaults(database.get());
    KoDbObjectId id;
    EXPECT_EQ(space->appendKoDbEntity(id, entity), Tarn::eOk);
    EXPECT_EQ(entity->close(), Tarn::eOk);
    return id;
}

// Every dimension variable gets a value that its check allows, away from its default; the ids name the drawing's
// own text style, linetype and arrowheads.
void ContentDrawing::randomize(KoDbDimStyleTableRecord& record, bool withIds)
{
    // The ranges stay clear of the limits that the checks name: 0.05 to 2.0 for a lower bound, 0.5
    // to 3.0 where zero is refused, and -1.0 to 1.0 for a real with no such check.
    const auto realFor = [&](const Check& check) {
        switch (check.kind) {
        case Check::kAtLeast:
        case Check::kAbove: return real(0.05, 2.0);
        case Check::kNonZero: return real(0.5, 3.0);
        default: return real(-1.0, 1.0);
        }
    };
    // An integer without a range gets 0 or 1. Its low and high are both zero, so using them would
    // give 0 each time.
    const auto intFor = [&](const Check& check) {
        return check.kind == Check::kIntRange ? integer(check.low, check.high) : integer(0, 1);
    };
    // This and the next two take a check they don't use, so that the setter macros can all have
    // the same form.
    const auto weightFor = [&](const Check&) { return kWeights[integer(0, 8)]; };
    const auto charFor = [&](const Check&) { return chance() ? u',' : u'.'; };
    const auto boolFor = [&](const Check&) { return chance(); };
    // clang-format off
#define KODB_SET_Bool(setter, check) EXPECT_EQ(record.setter(boolFor(check)), Tarn::eOk) << #setter;
// The setter's name is added to the message, because a failure inside the included table would not
// otherwise show which variable refused its value.
#define KODB_SET_Byte(setter, check) EXPECT_EQ(record.setter(intFor(check)), Tarn::eOk) << #setter;
#define KODB_SET_Int(setter, check) EXPECT_EQ(record.setter(intFor(check)), Tarn::eOk) << #setter;
#define KODB_SET_Char16(setter, check) EXPECT_EQ(record.setter(charFor(check)), Tarn::eOk) << #setter;
#define KODB_SET_LineWeight(setter, check) EXPECT_EQ(record.setter(weightFor(check)), Tarn::eOk) << #setter;
#define KODB_SET_Real(setter, check) EXPECT_EQ(record.setter(realFor(check)), Tarn::eOk) << #setter;
// The check is evaluated only to count as used. The value comes from color().
#define KODB_SET_Color(setter, check) (void)(check); EXPECT_EQ(record.setter(color()), Tarn::eOk) << #setter;
// Id and string rows draw nothing, since a random id or string would name no object. They still
// evaluate the check, so that the check functions are used.
#define KODB_SET_Id(setter, check) (void)(check);
#define KODB_SET_String(setter, check) (void)(check);
// The table's type column is pasted into a macro name: a row of type Real becomes KODB_SET_Real,
// which calls the row's setter with realFor of its check. A type without such a macro doesn't
// compile, so a new type needs one here and one in Collector::variables.
#define KODB_HEADER_VARIABLE(key, name, getter, setter, type, code, initial, check, flags) KODB_SET_##type(setter, check)
#include <kodb/database/header/dimension_variables.inc>
#undef KODB_HEADER_VARIABLE
    // clang-format on
    EXPECT_EQ(record.setDimpost(chance() ? u"<> mm" : u"about <>"), Tarn::eOk);
    EXPECT_EQ(record.setDimapost(u"[] in"), Tarn::eOk);
    if (!withIds)
        return;
    // addDimensions passes false and stops before this point, so its override records keep the ids
    // that getDimstyleData put in them. When this part runs, notes must already be set, which
    // addStyles sees to by making the text style first.
    EXPECT_EQ(record.setDimtxsty(notes), Tarn::eOk);
    EXPECT_EQ(record.setDimltype(database->continuousLinetype()), Tarn::eOk);
    EXPECT_EQ(record.setDimltex1(database->continuousLinetype()), Tarn::eOk);
    EXPECT_EQ(record.setDimblk(u"_DOT"), Tarn::eOk);
    EXPECT_EQ(record.setDimblk1(u"_OPEN"), Tarn::eOk);
    EXPECT_EQ(record.setDimblk2(u"_CLOSED"), Tarn::eOk);
    EXPECT_EQ(record.setDimldrblk(u"_OPEN30"), Tarn::eOk);
}

// Fills notes, then plan. The text style must come first, because randomize stores its id in the
// dimension style.
void ContentDrawing::addStyles()
{
    KoDbObjectPointer<KoDbTextStyleTable> styles(database->textStyleTableId(), KoDb::kForWrite);
    auto* style = new KoDbTextStyleTableRecord;
    EXPECT_EQ(style->setName(u"Notes"), Tarn::eOk);
    // The style has no size of its own. addMTexts and addTexts draw a height for each text they
    // make.
    EXPECT_EQ(style->setTextSize(0.0), Tarn::eOk);
    EXPECT_EQ(style->setXScale(real(0.6, 1.4)), Tarn::eOk);
    EXPECT_EQ(style->setObliquingAngle(real(0.0, 0.3)), Tarn::eOk);
    // The table takes over the record and notes receives its id. The record is still open
    // afterwards and has to be closed here.
    EXPECT_EQ(styles->add(notes, style), Tarn::eOk);
    EXPECT_EQ(style->close(), Tarn::eOk);
    EXPECT_EQ(styles.close(), Tarn::eOk);

    KoDbObjectPointer<KoDbDimStyleTable> dimStyles(database->dimStyleTableId(), KoDb::kForWrite);
    auto* record = new KoDbDimStyleTableRecord;
    EXPECT_EQ(record->setName(u"Plan"), Tarn::eOk);
    // The record joins the table before it is randomized, so ids and arrowhead names are set on a
    // record that already belongs to the drawing.
    EXPECT_EQ(dimStyles->add(plan, record), Tarn::eOk);
    randomize(*record);
    EXPECT_EQ(record->close(), Tarn::eOk);
    EXPECT_EQ(dimStyles.close(), Tarn::eOk);
}

// The entity must be closed when this is called, because it is opened for write here. A failed
// ASSERT leaves only this function, and the caller carries on.
void ContentDrawing::addScale(KoDbObjectId id, const char16_t* scale)
{
    KoDbObjectPointer<KoDbEntity> opened(id, KoDb::kForWrite);
    ASSERT_EQ(opened.status(), Tarn::eOk);
    // The first scale also makes the object annotative. A second call for the same object, such as
    // 1:4 after 1:2, skips this and only adds the scale.
    if (!kodbAnnotative(opened.object())) {
        EXPECT_EQ(kodbSetAnnotative(opened.object(), true, kodbAnnotativeApplication, database.get()), Tarn::eOk);
    }
    // The context that getContext returns belongs to the caller, so the unique_ptr releases it
    // after addContext has used it. The scale must be in the drawing's own list, or the result is
    // null and the assertion below stops the function.
    std::unique_ptr<KoDbObjectContext> context(
        database->objectContextManager()->contextCollection(u"KODB_ANNOTATIONSCALES")->getContext(scale));
    ASSERT_NE(context, nullptr) << narrow(scale);
    EXPECT_EQ(KoDbObjectContextPE::getObjectContextPE(opened.object())->addContext(opened.object(), *context),
              Tarn::eOk);
}

// An MText of each markup, with columns of each kind, a background mask, line spacing, an attachment, a flow
// direction and a direction drawn for it; one shows an evaluated field, one a field never evaluated.
void ContentDrawing::addMTexts()
{
    // The index decides more than the order: it selects the kind of columns, the direction, the
    // first text's scale and the two fields. Reordering kMarkups changes which markup meets which
    // of these.
    int index = 0;
    for (const char16_t* markup : kMarkups) {
        auto* text = new KoDbMText;
        text->setDatabaseDefaults(database.get());
        EXPECT_EQ(text->setTextStyle(notes), Tarn::eOk);
        (void)text->setContents(markup);
        EXPECT_EQ(text->setLocation({real(-50, 50), real(-50, 50), 0}), Tarn::eOk);
        EXPECT_EQ(text->setTextHeight(real(0.1, 2.0)), Tarn::eOk);
        EXPECT_EQ(text->setWidth(real(5, 20)), Tarn::eOk);
        EXPECT_EQ(text->setAttachment(static_cast<KoDbMText::AttachmentPoint>(integer(1, 9))), Tarn::eOk);
        static constexpr KoDbMText::FlowDirection kFlows[] = {KoDbMText::kLtoR, KoDbMText::kTtoB, KoDbMText::kByStyle};
        EXPECT_EQ(text->setFlowDirection(kFlows[integer(0, 2)]), Tarn::eOk);
        // A unit vector turned 0.4 radians further for each text. The eighth, at 2.8 radians, is
        // still short of half a turn, so no two texts share a direction.
        EXPECT_EQ(text->setDirection({std::cos(index * 0.4), std::sin(index * 0.4), 0}), Tarn::eOk);
        EXPECT_EQ(text->setLineSpacingStyle(chance() ? KoDb::kExactly : KoDb::kAtLeast), Tarn::eOk);
        EXPECT_EQ(text->setLineSpacingFactor(real(0.25, 4.0)), Tarn::eOk);
        // The mask's properties are drawn only when there is a mask, so the number of draws for a
        // text varies.
        if (chance()) {
            EXPECT_EQ(text->setBackgroundFill(true), Tarn::eOk);
            EXPECT_EQ(text->setUseBackgroundColor(chance()), Tarn::eOk);
            EXPECT_EQ(text->setBackgroundFillColor(color()), Tarn::eOk);
            EXPECT_EQ(text->setBackgroundScaleFactor(real(1.0, 5.0)), Tarn::eOk);
            EXPECT_EQ(text->setBackgroundTransparency(KoCmTransparency(static_cast<std::uint8_t>(integer(0, 255)))),
                      Tarn::eOk);
        }
        // Of the eight texts, 0, 3 and 6 have no columns, 1, 4 and 7 have static ones, and 2 and 5
        // have dynamic ones.
        switch (index % 3) {
        case 1:
            EXPECT_EQ(text->setStaticColumns(real(2, 6), real(0.1, 1), integer(2, 4)), Tarn::eOk);
            EXPECT_EQ(text->setColumnFlowReversed(chance()), Tarn::eOk);
            break;
        case 2:
            EXPECT_EQ(text->setDynamicColumns(real(2, 6), real(0.1, 1), false), Tarn::eOk);
            // The count is set before the heights, so that columns 0 to 2 exist when they are
            // given one.
            EXPECT_EQ(text->setColumnCount(3), Tarn::eOk);
            EXPECT_EQ(text->setColumnHeight(0, real(1, 3)), Tarn::eOk);
            EXPECT_EQ(text->setColumnHeight(1, real(1, 3)), Tarn::eOk);
            EXPECT_EQ(text->setColumnHeight(2, real(1, 3)), Tarn::eOk);
            break;
        default: break;
        }
        const KoDbObjectId id = append(text);
        if (index == 0)
            addScale(id, u"1:2");
        // Text 0 has its field evaluated and text 1 doesn't, so both states of a field are in the
        // drawing. The text is reopened by id because append has closed it.
        if (index < 2) {
            KoDbObjectPointer<KoDbMText> holder(id, KoDb::kForWrite);
            auto* field = new KoDbField(u"Area %<\\Answer>% of %<\\Other>%", true);
            KoDbObjectId fieldId;
            // The field is attached before it is evaluated, so evaluation runs on a field that has
            // an owner in the drawing.
            EXPECT_EQ(holder->setField(u"TEXT", field, fieldId), Tarn::eOk);
            if (index == 0)
                (void)field->evaluate(KoDbField::kDemand, database.get());
            EXPECT_EQ(field->close(), Tarn::eOk);
        }
        ++index;
    }
}

// A text of every justification, with an obliquing angle, a width factor, a thickness and mirroring drawn for it.
void ContentDrawing::addTexts()
{
    struct Justification
    {
        KoDb::TextHorzMode horizontal;
        KoDb::TextVertMode vertical;
    };
    // Four vertical modes with three horizontal ones make twelve, and the three modes below add
    // one each on the baseline: fifteen texts in all.
    std::vector<Justification> justifications;
    for (const KoDb::TextVertMode vertical : {KoDb::kTextBase, KoDb::kTextBottom, KoDb::kTextVertMid, KoDb::kTextTop})
        for (const KoDb::TextHorzMode horizontal : {KoDb::kTextLeft, KoDb::kTextCenter, KoDb::kTextRight})
            justifications.push_back({horizontal, vertical});
    for (const KoDb::TextHorzMode horizontal : {KoDb::kTextAlign, KoDb::kTextMid, KoDb::kTextFit})
        justifications.push_back({horizontal, KoDb::kTextBase});
    int index = 0;
    for (const Justification& justification : justifications) {
        // The accented letter makes the text go beyond ASCII. narrow shows it as an escape, so a
        // change in that character shows in the map.
        auto* text = new KoDbText({real(-30, 30), real(-30, 30), 0}, u"Label \u00e9", notes, real(0.1, 1.5));
        EXPECT_EQ(text->setHorizontalMode(justification.horizontal), Tarn::eOk);
        EXPECT_EQ(text->setVerticalMode(justification.vertical), Tarn::eOk);
        // A left, baseline text is placed by its position alone. The other fourteen are placed by
        // an alignment point, which is set after the modes that call for it.
        if (justification.horizontal != KoDb::kTextLeft || justification.vertical != KoDb::kTextBase) {
            EXPECT_EQ(text->setAlignmentPoint({real(-30, 30), real(-30, 30), 0}), Tarn::eOk);
        }
        EXPECT_EQ(text->setRotation(real(0, 6)), Tarn::eOk);
        EXPECT_EQ(text->setOblique(real(-1.0, 1.0)), Tarn::eOk);
        EXPECT_EQ(text->setWidthFactor(real(0.3, 3.0)), Tarn::eOk);
        EXPECT_EQ(text->setThickness(real(0, 2)), Tarn::eOk);
        EXPECT_EQ(text->mirrorInX(chance()), Tarn::eOk);
        EXPECT_EQ(text->mirrorInY(chance()), Tarn::eOk);
        const KoDbObjectId id = append(text);
        // The first text is the left, baseline one. Having two scales, it gives the drawing a text
        // with more than one annotation context.
        if (index == 0) {
            addScale(id, u"1:2");
            addScale(id, u"1:4");
        }
        ++index;
    }
}

// A block of attribute definitions (constant, preset, locked, verifiable, invisible, multi-line) and a reference
// to it with the attributes of those that are not constant; one attribute shows a field.
void ContentDrawing::addBlockAndReference()
{
    struct Definition
    {
        const char16_t* tag;
        bool constant, preset, locked, verifiable, invisible, multiline;
    };
    static const Definition kDefinitions[] = {
        {u"NUMBER", false, false, true, false, false, false},  {u"MAKER", true, false, false, false, false, false},
        {u"GRADE", false, true, false, true, false, false},    {u"HIDDEN", false, false, false, false, true, false},
        {u"NOTE", false, false, chance(), false, false, true},
    };
    KoDbObjectPointer<KoDbBlockTable> blocks(database->blockTableId(), KoDb::kForWrite);
    auto* block = new KoDbBlockTableRecord;
    EXPECT_EQ(block->setName(u"Tag"), Tarn::eOk);
    // tag receives the block's id here, and both the reference and the walk over the definitions
    // below use it.
    EXPECT_EQ(blocks->add(tag, block), Tarn::eOk);
    // The definitions go down one unit at a time, from y = 0 to y = -4, so that their positions
    // differ.
    double y = 0.0;
    for (const Definition& definition : kDefinitions) {
        auto* made = new KoDbAttributeDefinition({0, y, 0}, u"value", definition.tag, u"Which?", notes);
        made->setDatabaseDefaults(database.get());
        EXPECT_EQ(made->setConstant(definition.constant), Tarn::eOk);
        EXPECT_EQ(made->setPreset(definition.preset), Tarn::eOk);
        EXPECT_EQ(made->setLockPositionInBlock(definition.locked), Tarn::eOk);
        EXPECT_EQ(made->setVerifiable(definition.verifiable), Tarn::eOk);
        EXPECT_EQ(made->setInvisible(definition.invisible), Tarn::eOk);
        EXPECT_EQ(made->setFieldLength(static_cast<std::uint16_t>(integer(1, 40))), Tarn::eOk);
        EXPECT_EQ(made->setOblique(real(0, 0.5)), Tarn::eOk);
        EXPECT_EQ(made->setWidthFactor(real(0.5, 2)), Tarn::eOk);
        // The conversion comes last, once the single-line properties above have been set on the
        // definition.
        if (definition.multiline) {
            EXPECT_EQ(made->convertIntoMTextAttributeDefinition(true), Tarn::eOk);
        }
        EXPECT_EQ(block->appendKoDbEntity(made), Tarn::eOk);
        EXPECT_EQ(made->close(), Tarn::eOk);
        y -= 1.0;
    }
    // The block has to be closed before it is opened for read below, as an object open for write
    // can't be opened again for reading.
    EXPECT_EQ(block->close(), Tarn::eOk);
    EXPECT_EQ(blocks.close(), Tarn::eOk);

    auto* reference = new KoDbBlockReference({real(10, 20), real(10, 20), 0}, tag);
    EXPECT_EQ(reference->setRotation(real(0, 3)), Tarn::eOk);
    const KoDbObjectId referenceId = append(reference);
    // append closed the reference, so it is reopened for write to take its attributes.
    KoDbObjectPointer<KoDbBlockReference> holder(referenceId, KoDb::kForWrite);
    KoDbObjectPointer<KoDbBlockTableRecord> definitions(tag, KoDb::kForRead);
    KoDbBlockTableRecordIterator* raw = nullptr;
    ASSERT_EQ(definitions->newIterator(raw), Tarn::eOk);
    // newIterator hands the iterator to the caller, and the unique_ptr frees it even when an
    // assertion leaves the function early.
    std::unique_ptr<KoDbBlockTableRecordIterator> walk(raw);
    int index = 0;
    for (; !walk->done(); walk->step()) {
        KoDbEntity* entity = nullptr;
        ASSERT_EQ(walk->getEntity(entity, KoDb::kForRead), Tarn::eOk);
        auto* definition = KoDbAttributeDefinition::cast(entity);
        // A constant definition shows its own text and has no attribute in a reference. MAKER is
        // therefore passed over, and four attributes are made from the five definitions.
        if (definition && !definition->isConstant()) {
            auto* attribute = new KoDbAttribute;
            attribute->setDatabaseDefaults(database.get());
            // The block's transform carries the place in the definition over to the moved and
            // rotated reference.
            EXPECT_EQ(attribute->setAttributeFromBlock(definition, holder->blockTransform()), Tarn::eOk);
            // Set after the copy from the definition, which could otherwise replace it. The
            // multi-line attribute gets two paragraphs, so its MText holds more than a single line
            // could.
            EXPECT_EQ(attribute->setTextString(definition->isMTextAttributeDefinition() ? u"first\\Psecond" : u"A-17"),
                      Tarn::eOk);
            KoDbObjectId attributeId;
            EXPECT_EQ(holder->appendAttribute(attributeId, attribute), Tarn::eOk);
            // The index counts attributes made, not entities walked, so the field goes to the
            // first definition that isn't constant.
            if (index++ == 0) {
                auto* field = new KoDbField(u"No. %<\\Answer>%", true);
                KoDbObjectId fieldId;
                EXPECT_EQ(attribute->setField(u"TEXT", field, fieldId), Tarn::eOk);
                (void)field->evaluate(KoDbField::kDemand, database.get());
                EXPECT_EQ(field->close(), Tarn::eOk);
            }
            EXPECT_EQ(attribute->close(), Tarn::eOk);
        }
        // getEntity returns a plain pointer to an open entity, so it must be closed by hand on
        // each pass, whether or not an attribute was made from it.
        EXPECT_EQ(entity->close(), Tarn::eOk);
    }
}

// One dimension of each kind in the style of many values, each with overrides of many variables, a user text
// (some), tolerances and alternate units; the first follows the line, the second is annotative at two scales.
void ContentDrawing::addDimensions()
{
    // The list's order matters: the first entry is tied to the line and the second becomes
    // annotative. The dimensions start ten units apart along x to keep them from overlapping. The
    // database takes them over as append adds them.
    const std::initializer_list<KoDbDimension*> kinds = {
        new KoDbAlignedDimension({0, 0, 0}, {4, 3, 0}, {0, 5, 0}),
        new KoDbRotatedDimension(0.5, {20, 0, 0}, {24, 0, 0}, {22, 3, 0}),
        new KoDb3PointAngularDimension({30, 0, 0}, {34, 0, 0}, {30, 4, 0}, {33, 3, 0}),
        new KoDb2LineAngularDimension({40, 0, 0}, {44, 0, 0}, {40, 0, 0}, {43, 3, 0}, {43, 1, 0}),
        new KoDbArcDimension({50, 0, 0}, {54, 0, 0}, {50, 4, 0}, {53, 3, 0}),
        new KoDbRadialDimension({60, 0, 0}, {63, 3, 0}, 1.0),
        new KoDbDiametricDimension({70, 0, 0}, {76, 0, 0}, 1.0),
        new KoDbOrdinateDimension(1, {80, 2, 0}, {82, 5, 0}),
        new KoDbRadialDimensionLarge({90, 0, 0}, {93, 3, 0}, {95, -5, 0}, {94, 0, 0}, 0.9),
    };
    int index = 0;
    for (KoDbDimension* dimension : kinds) {
        dimension->setDatabaseDefaults(database.get());
        EXPECT_EQ(dimension->setDimensionStyle(plan), Tarn::eOk);
        const KoDbObjectId id = append(dimension);
        dimensions.push_back(id);
        {
            // The inner block closes the dimension before the steps below, which work on it by id
            // and open it again through addScale.
            KoDbObjectPointer<KoDbDimension> opened(id, KoDb::kForWrite);
            // A record outside the database, owned here. It is filled from the dimension,
            // randomized and handed back, so the values that differ become the dimension's
            // overrides while Plan stays as it was.
            auto overrides = std::make_unique<KoDbDimStyleTableRecord>();
            KoDbDimStyleTableRecord* record = overrides.get();
            EXPECT_EQ(opened->getDimstyleData(record), Tarn::eOk);
            randomize(*record, false);
            // These three must follow randomize, which draws the same variables. Tolerances and
            // alternate units are forced on for all the dimensions, with limits off, since limits
            // are the other way of showing a tolerance.
            EXPECT_EQ(record->setDimtol(true), Tarn::eOk);
            EXPECT_EQ(record->setDimalt(true), Tarn::eOk);
            EXPECT_EQ(record->setDimlim(false), Tarn::eOk);
            EXPECT_EQ(opened->setDimstyleData(record), Tarn::eOk);
            // The angle brackets stand for the measured value, so the text still follows the
            // measurement.
            if (chance()) {
                EXPECT_EQ(opened->setDimensionText(u"<> about"), Tarn::eOk);
            }
            EXPECT_EQ(opened->setTextRotation(real(0, 1)), Tarn::eOk);
            EXPECT_EQ(opened->setTextLineSpacingFactor(real(0.5, 2)), Tarn::eOk);
            EXPECT_EQ(opened->setTextLineSpacingStyle(chance() ? 1 : 2), Tarn::eOk);
            EXPECT_EQ(opened->setTextAttachment(integer(1, 9)), Tarn::eOk);
            // The block that draws the dimension is rebuilt last, when all the properties it
            // depends on are set.
            EXPECT_EQ(opened->recomputeDimBlock(), Tarn::eOk);
        }
        if (index == 0) {
            auto* assoc = new KoDbDimAssoc;
            EXPECT_EQ(assoc->setDimObjId(id), Tarn::eOk);
            // The path leads to the line as a whole, with no subentity. Reference 0 snaps to its
            // start and reference 1 to its end.
            const KoDbFullSubentPath path(line, KoDb::kSubentNone, 0);
            EXPECT_EQ(assoc->setPointRef(0, new KoDbOsnapPointRef(KoDbPointRef::kSnapStart, &path, nullptr, nullptr)),
                      Tarn::eOk);
            EXPECT_EQ(assoc->setPointRef(1, new KoDbOsnapPointRef(KoDbPointRef::kSnapEnd, &path, nullptr, nullptr)),
                      Tarn::eOk);
            KoDbObjectId association;
            EXPECT_EQ(kodbPostDimAssoc(id, assoc, association), Tarn::eOk);
        }
        // The scales are added after the first rebuild of the block, so the block is rebuilt once
        // more. The dimension is opened only after the two addScale calls, which each open it
        // themselves.
        if (index == 1) {
            addScale(id, u"1:2");
            addScale(id, u"1:4");
            KoDbObjectPointer<KoDbDimension> opened(id, KoDb::kForWrite);
            EXPECT_EQ(opened->recomputeDimBlock(), Tarn::eOk);
        }
        ++index;
    }
}

// A table style of its own cell margins, flow, flags and cell styles' texts, colours and grid lines.
void ContentDrawing::addTableStyle()
{
    auto* style = new KoDbTableStyle;
    // The style is posted to the database first, so the text style's id is set on an object that
    // already belongs to the drawing.
    EXPECT_EQ(style->postTableStyleToDb(database.get(), u"Schedule", schedule), Tarn::eOk);
    EXPECT_EQ(style->setDescription(u"Door schedule"), Tarn::eOk);
    EXPECT_EQ(style->setFlowDirection(integer(0, 1)), Tarn::eOk);
    EXPECT_EQ(style->setBitFlags(static_cast<std::uint32_t>(integer(0, 1))), Tarn::eOk);
    EXPECT_EQ(style->setHorzCellMargin(real(0.01, 1)), Tarn::eOk);
    EXPECT_EQ(style->setVertCellMargin(real(0.01, 1)), Tarn::eOk);
    for (const std::int32_t rows : {1, 2, 4}) {
        EXPECT_EQ(style->setTextStyle(notes, rows), Tarn::eOk);
        EXPECT_EQ(style->setTextHeight(real(0.1, 1), rows), Tarn::eOk);
        EXPECT_EQ(style->setAlignment(integer(1, 9), rows), Tarn::eOk);
        EXPECT_EQ(style->setColor(color(), rows), Tarn::eOk);
        EXPECT_EQ(style->setBackgroundColor(color(), rows), Tarn::eOk);
        // Comes after the background colour, so that the colour just set stays in use.
        EXPECT_EQ(style->setBackgroundColorNone(false, rows), Tarn::eOk);
        // Starting at index 3 draws one of the weights from 5 to 211.
        EXPECT_EQ(style->setGridLineWeight(kWeights[integer(3, 8)], 1, rows), Tarn::eOk);
        EXPECT_EQ(style->setGridColor(color(), 2, rows), Tarn::eOk);
        EXPECT_EQ(style->setGridVisibility(chance(), 4, rows), Tarn::eOk);
    }
    EXPECT_EQ(style->close(), Tarn::eOk);
}

} // namespace kodb::test::content

namespace kodb::test::content {

namespace {

// Turns typed properties into text under one prefix. It refers to the caller's map without owning
// it, so it must not outlive that map.
struct Collector
{
    Values& values;
    std::string prefix;

    // A name put twice under the same prefix keeps the last value. For a multi-line attribute,
    // mtext runs before text, so names they share, such as style and normal, end up with the
    // single-line part's value.
    void put(const std::string& name, const std::string& value) { values[prefix + name] = value; }
    void put(const std::string& name, double value) { put(name, number(value)); }
    // A plain string literal passed to put would land here, because a pointer converts to bool in
    // preference to std::string. Literals must be wrapped in std::string, as here and in field.
    void put(const std::string& name, bool value) { put(name, std::string(value ? "1" : "0")); }
    // Callers cast enums and other integers to int. An unsigned 32-bit value, for one, would fit
    // the int, double and bool overloads equally well and not compile.
    void put(const std::string& name, int value) { put(name, std::to_string(value)); }
    void put(const std::string& name, const KoGePoint3d& value) { put(name, point(value)); }
    void put(const std::string& name, const KoGeVector3d& value) { put(name, vector(value)); }
    void put(const std::string& name, const KoCmColor& value) { put(name, colorText(value)); }
    void put(const std::string& name, KoDbObjectId value) { put(name, handleOf(value)); }
    void put(const std::string& name, const char16_t* value) { put(name, narrow(value)); }

    // Every dimension variable of a record.
    void variables(const std::string& head, const KoDbDimStyleTableRecord& record)
    {
        // clang-format off
#define KODB_GET_Bool(getter) put(head + #getter, record.getter());
// The counterparts of the setter macros in randomize. Bytes, characters and line weights are
// written as integers, so a comma used as a separator shows as 44.
#define KODB_GET_Byte(getter) put(head + #getter, static_cast<int>(record.getter()));
#define KODB_GET_Int(getter) put(head + #getter, static_cast<int>(record.getter()));
#define KODB_GET_Char16(getter) put(head + #getter, static_cast<int>(record.getter()));
#define KODB_GET_LineWeight(getter) put(head + #getter, static_cast<int>(record.getter()));
#define KODB_GET_Real(getter) put(head + #getter, record.getter());
#define KODB_GET_Color(getter) put(head + #getter, record.getter());
#define KODB_GET_Id(getter) put(head + #getter, record.getter());
#define KODB_GET_String(getter) put(head + #getter, record.getter());
// The columns after the type aren't needed for reading, so the ellipsis takes them. Unlike
// randomize, this also covers id and string rows, so variables that were left at their defaults
// are recorded too.
#define KODB_HEADER_VARIABLE(key, name, getter, setter, type, ...) KODB_GET_##type(getter)
#include <kodb/database/header/dimension_variables.inc>
#undef KODB_HEADER_VARIABLE
        // clang-format on
    }

    void field(const KoDbObject& holder)
    {
        KoDbObjectId id;
        // An object without a field adds no key, which is different from a field that exists but
        // can't be opened: that one is recorded as unreadable.
        if (holder.getField(u"TEXT", id) != Tarn::eOk)
            return;
        KoDbObjectPointer<KoDbField> field(id, KoDb::kForRead);
        if (field.status() != Tarn::eOk) {
            put("field", std::string("unreadable"));
            return;
        }
        put("field.code", field->getFieldCode(0));
        put("field.status", static_cast<int>(field->evaluationStatus()));
        put("field.state", static_cast<int>(field->state()));
        put("field.children", static_cast<int>(field->childCount()));
    }

    // The single-line part of a multi-line attribute is named with "multiline.": a read makes it again from the
    // attribute's MText.
    void text(const KoDbText& text, const std::string& tag)
    {
        // tag is empty for an ordinary text. Only the names built with it are set apart for a
        // multi-line attribute; the rest keep their plain names in both cases.
        put("text", text.textStringConst());
        put(tag + "position", text.position());
        put(tag + "alignmentPoint", text.alignmentPoint());
        put("rotation", text.rotation());
        put("horizontalMode", static_cast<int>(text.horizontalMode()));
        put(tag + "verticalMode", static_cast<int>(text.verticalMode()));
        put("height", text.height());
        put(tag + "oblique", text.oblique());
        put(tag + "widthFactor", text.widthFactor());
        put("mirroredX", text.isMirroredInX());
        put("mirroredY", text.isMirroredInY());
        put("style", text.textStyle());
        put("normal", text.normal());
        put("thickness", text.thickness());
    }

    // The place, size and contents of an MText of columns are named with its kind of columns: "dynamicColumns."
    // (the laid-out text decides their count and width), "verticalColumns." (static columns of text that flows
    // down) or "columns.".
    void mtext(const KoDbMText& text)
    {
        // Dynamic columns take their count and width from the laid-out text: lay it out first.
        (void)text.actualWidth();
        // The type stays at no columns if the call fails, and the text is then recorded as one
        // without columns.
        KoDbMText::ColumnType type = KoDbMText::kNoColumns;
        (void)text.getColumnType(type);
        // Dynamic columns are tested first, so their tag doesn't depend on the flow direction. The
        // direction only divides the static ones.
        const std::string tag = type == KoDbMText::kDynamicColumns         ? "dynamicColumns."
                                : type == KoDbMText::kNoColumns            ? ""
                                : text.flowDirection() == KoDbMText::kTtoB ? "verticalColumns."
                                                                           : "columns.";
        // contents() returns an array that the caller must free. put copies it into the map first.
        char16_t* contents = text.contents();
        put(tag + "contents", contents);
        delete[] contents;
        put(tag + "location", text.location());
        put("direction", text.direction());
        put("normal", text.normal());
        put("attachment", static_cast<int>(text.attachment()));
        put("flowDirection", static_cast<int>(text.flowDirection()));
        put("lineSpacingStyle", static_cast<int>(text.lineSpacingStyle()));
        put("lineSpacingFactor", text.lineSpacingFactor());
        put("textHeight", text.textHeight());
        put(tag + "width", text.width());
        put(tag + "height", text.height());
        put("style", text.textStyle());
        put("backgroundFill", text.backgroundFillOn());
        put("useBackgroundColor", text.useBackgroundColorOn());
        KoCmColor fill;
        // Here and below, a property is recorded only when its getter succeeds. One that isn't
        // available shows as a missing key rather than as a made-up value.
        if (text.getBackgroundFillColor(fill) == Tarn::eOk)
            put("backgroundColor", fill);
        KoCmTransparency transparency;
        if (text.getBackgroundTransparency(transparency) == Tarn::eOk)
            put("backgroundTransparency", static_cast<int>(transparency.serializeOut()));
        double factor = 0;
        if (text.getBackgroundScaleFactor(factor) == Tarn::eOk)
            put("backgroundScale", factor);
        put("columnType", static_cast<int>(type));
        if (type == KoDbMText::kNoColumns)
            return;
        std::int32_t count = 0;
        double width = 0, gutter = 0;
        bool autoHeight = false, reversed = false;
        if (text.getColumnCount(count) == Tarn::eOk)
            put(tag + "columnCount", static_cast<int>(count));
        if (text.getColumnWidth(width) == Tarn::eOk)
            put("columnWidth", width);
        if (text.getColumnGutterWidth(gutter) == Tarn::eOk)
            put("columnGutter", gutter);
        if (text.getColumnAutoHeight(autoHeight) == Tarn::eOk)
            put("columnAutoHeight", autoHeight);
        if (text.getColumnFlowReversed(reversed) == Tarn::eOk)
            put("columnFlowReversed", reversed);
        // Heights are read only for dynamic columns whose height isn't automatic. If the count
        // couldn't be read it is still zero, and the loop doesn't run.
        for (std::int32_t column = 0; type == KoDbMText::kDynamicColumns && !autoHeight && column < count; ++column) {
            double height = 0;
            if (text.getColumnHeight(column, height) == Tarn::eOk)
                put(tag + "columnHeight" + std::to_string(column), height);
        }
    }

    void dimension(const KoDbDimension& dimension)
    {
        put("textPosition", dimension.textPosition());
        put("dimensionText", narrow(dimension.dimensionText().c_str()));
        put("textRotation", dimension.textRotation());
        put("horizontalRotation", dimension.horizontalRotation());
        put("textAttachment", static_cast<int>(dimension.textAttachment()));
        put("textLineSpacingStyle", static_cast<int>(dimension.textLineSpacingStyle()));
        put("textLineSpacingFactor", dimension.textLineSpacingFactor());
        put("normal", dimension.normal());
        put("style", dimension.dimensionStyle());
        put("annotative", kodbAnnotative(&dimension));
        // The variables are read through the dimension, into a scratch record freed on return, and
        // not from the style's own record. This is how the overrides made in addDimensions come to
        // be compared.
        auto record = std::make_unique<KoDbDimStyleTableRecord>();
        KoDbDimStyleTableRecord* data = record.get();
        if (dimension.getDimstyleData(data) == Tarn::eOk)
            variables("var.", *data);
    }

    void scales(const KoDbObject& object)
    {
        const KoDbObjectContextPE* extension = KoDbObjectContextPE::getObjectContextPE(&object);
        if (!extension)
            return;
        // Only the number of scales is recorded, not which ones they are.
        put("scales", extension->numContexts(&object, u"KODB_ANNOTATIONSCALES"));
    }
};

} // namespace

// A key is made of the place, the handle, the class name and the property. An attribute with
// handle 2F has keys that start with "attribute 2F ", and entities in the block Tag start with
// "block ". Objects are opened for read, so none of them may still be open for write when this is
// called.
Values valuesOf(KoDbDatabase& database)
{
    Values values;
    const auto collect = [&](KoDbEntity* entity, const std::string& where) {
        Collector out{values, where + handleOf(entity->objectId()) + " " + narrow(entity->isA()->name()) + "."};
        out.field(*entity);
        out.put("layer", entity->layerId());
        out.put("color", entity->color());
        // The casts below overlap: attributes and their definitions are texts as well, so one
        // entity can pass through its own branch and the text branch, adding to the same prefix.
        if (auto* definition = KoDbAttributeDefinition::cast(entity)) {
            out.put("tag", definition->tagConst());
            out.put("prompt", definition->promptConst());
            out.put("constant", definition->isConstant());
            out.put("preset", definition->isPreset());
            out.put("verifiable", definition->isVerifiable());
            out.put("invisible", definition->isInvisible());
            out.put("locked", definition->lockPositionInBlock());
            out.put("fieldLength", static_cast<int>(definition->fieldLength()));
            out.put("multiline", definition->isMTextAttributeDefinition());
            if (const KoDbMText* inner = definition->getMTextAttributeDefinitionConst())
                out.mtext(*inner);
        }
        if (auto* attribute = KoDbAttribute::cast(entity)) {
            out.put("tag", attribute->tagConst());
            out.put("constant", attribute->isConstant());
            out.put("preset", attribute->isPreset());
            out.put("verifiable", attribute->isVerifiable());
            out.put("invisible", attribute->isInvisible());
            out.put("locked", attribute->lockPositionInBlock());
            out.put("fieldLength", static_cast<int>(attribute->fieldLength()));
            out.put("multiline", attribute->isMTextAttribute());
            if (const KoDbMText* inner = attribute->getMTextAttributeConst())
                out.mtext(*inner);
        }
        if (auto* text = KoDbText::cast(entity)) {
            const auto* definition = KoDbAttributeDefinition::cast(entity);
            const auto* attribute = KoDbAttribute::cast(entity);
            // The text branch must know whether an attribute is multi-line, so that the properties
            // of its single-line part get names of their own.
            const bool multiline = (definition && definition->isMTextAttributeDefinition()) ||
                                   (attribute && attribute->isMTextAttribute());
            out.text(*text, multiline ? "multiline." : "");
            out.scales(*text);
        }
        if (auto* text = KoDbMText::cast(entity)) {
            out.mtext(*text);
            out.scales(*text);
        }
        if (auto* dimension = KoDbDimension::cast(entity)) {
            out.dimension(*dimension);
            out.scales(*dimension);
        }
    };
    // A block that can't be opened adds nothing. This covers a null id, which is what a drawing
    // without the block Tag passes in.
    const auto walkBlock = [&](KoDbObjectId blockId, const std::string& where) {
        KoDbObjectPointer<KoDbBlockTableRecord> block(blockId, KoDb::kForRead);
        if (block.status() != Tarn::eOk)
            return;
        KoDbBlockTableRecordIterator* raw = nullptr;
        if (block->newIterator(raw) != Tarn::eOk)
            return;
        std::unique_ptr<KoDbBlockTableRecordIterator> walk(raw);
        for (; !walk->done(); walk->step()) {
            KoDbEntity* entity = nullptr;
            if (walk->getEntity(entity, KoDb::kForRead) != Tarn::eOk)
                continue;
            collect(entity, where);
            // Attributes belong to the reference and aren't met by the walk over the block, so
            // they are visited from here, while the reference is still open.
            if (auto* reference = KoDbBlockReference::cast(entity)) {
                std::unique_ptr<KoDbObjectIterator> attributes(reference->attributeIterator());
                for (; attributes && !attributes->done(); attributes->step()) {
                    KoDbObjectPointer<KoDbEntity> attribute(attributes->objectId(), KoDb::kForRead);
                    if (attribute.status() == Tarn::eOk)
                        collect(attribute.object(), where + "attribute ");
                }
            }
            EXPECT_EQ(entity->close(), Tarn::eOk);
        }
    };
    KoDbObjectPointer<KoDbBlockTable> blocks(database.blockTableId(), KoDb::kForRead);
    // Model space must exist, but Tag may not. Its result is ignored, and the id then stays null
    // for walkBlock to pass over.
    KoDbObjectId model, tag;
    EXPECT_EQ(blocks->getAt(u"*Model_Space", model), Tarn::eOk);
    (void)blocks->getAt(u"Tag", tag);
    EXPECT_EQ(blocks.close(), Tarn::eOk);
    walkBlock(model, "");
    walkBlock(tag, "block ");

    KoDbObjectPointer<KoDbDimStyleTable> dimStyles(database.dimStyleTableId(), KoDb::kForRead);
    KoDbObjectId planId;
    // A drawing without the style Plan simply has no keys for it, and the same holds for Schedule
    // below.
    if (dimStyles->getAt(u"Plan", planId) == Tarn::eOk) {
        KoDbObjectPointer<KoDbDimStyleTableRecord> plan(planId, KoDb::kForRead);
        // The head is empty because the prefix already names the style. For a dimension, the head
        // "var." keeps the variables apart from its other properties.
        Collector{values, "style Plan."}.variables("", *plan.object());
    }
    EXPECT_EQ(dimStyles.close(), Tarn::eOk);

    KoDbObjectPointer<KoDbDictionary> tableStyles(database.tableStyleDictionaryId(), KoDb::kForRead);
    KoDbObjectId scheduleId;
    // The dictionary's status is tested first, because getAt may only be called through a pointer
    // that has opened.
    if (tableStyles.status() == Tarn::eOk && tableStyles->getAt(u"Schedule", scheduleId) == Tarn::eOk) {
        KoDbObjectPointer<KoDbTableStyle> style(scheduleId, KoDb::kForRead);
        Collector out{values, "tablestyle Schedule."};
        out.put("description", style->description());
        out.put("flowDirection", static_cast<int>(style->flowDirection()));
        out.put("bitFlags", static_cast<int>(style->bitFlags()));
        out.put("horzCellMargin", style->horzCellMargin());
        out.put("vertCellMargin", style->vertCellMargin());
        for (const std::int32_t rows : {1, 2, 4}) {
            const std::string row = std::to_string(rows) + ".";
            out.put(row + "textStyle", style->textStyle(rows));
            out.put(row + "textHeight", style->textHeight(rows));
            out.put(row + "alignment", static_cast<int>(style->alignment(rows)));
            out.put(row + "color", style->color(rows));
            out.put(row + "backgroundColor", style->backgroundColor(rows));
            out.put(row + "backgroundNone", style->isBackgroundColorNone(rows));
            out.put(row + "gridLineWeight", static_cast<int>(style->gridLineWeight(1, rows)));
            out.put(row + "gridColor", style->gridColor(2, rows));
            out.put(row + "gridVisibility", style->gridVisibility(4, rows));
        }
    }
    return values;
}

} // namespace kodb::test::content
