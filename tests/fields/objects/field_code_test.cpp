#include "support/bare_database.h"
#include "support/thread_clock.h"

#include <kodb/database/resbuf/resbuf.h>
#include <kodb/fields/objects/field_code.h>
#include <kodb/objects/dictionaries/xrecord.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace {

std::u16string text(const KoString& s)
{
    return s.kwszPtr();
}

std::u16string made(const char16_t* body, const char16_t* id, const char16_t* format = nullptr,
                    const KoHyperlink* link = nullptr)
{
    char16_t* code = nullptr;
    EXPECT_EQ(kodbMakeFieldCode(body, code, id, format, link), Tarn::eOk);
    std::u16string out = code ? code : u"";
    void* buffer = code;
    koutDelBuffer(buffer);
    return out;
}

} // namespace

TEST(FieldCode, FindsFieldsByTheirDepth)
{
    struct Case
    {
        const char16_t* text;
        std::int32_t start;
        std::int32_t begin;
        std::int32_t end;
    };
    for (const Case& c : {Case{u"a %<\\X>% b %<\\Y>%", 0, 2, 7}, Case{u"a %<\\X>% b %<\\Y>%", 8, 11, 16},
                          Case{u"%<\\A %<\\B>% x>%", 0, 0, 14}, Case{u"%<\\A %<\\B>%", 0, 5, 10},
                          Case{u"no field >% %<", 0, -1, -1}, Case{u"%<\\X>%", -1, -1, -1}}) {
        std::int32_t begin = 0;
        std::int32_t end = 0;
        EXPECT_EQ(kodbFindField(c.text, c.start, begin, end), c.begin >= 0) << c.start;
        EXPECT_EQ(begin, c.begin);
        EXPECT_EQ(end, c.end);
    }
    std::int32_t begin = 0;
    std::int32_t end = 0;
    EXPECT_FALSE(kodbFindField(nullptr, 0, begin, end));
    // Modes pass over references.
    const char16_t* mixed = u"%<\\_ObjId 5>% %<\\_FldIdx 0>% %<\\Date>%";
    ASSERT_TRUE(kodbFindField(mixed, 0, begin, end, KoFdImp::kSkipObjectReferences));
    EXPECT_EQ(begin, 14);
    ASSERT_TRUE(kodbFindField(mixed, 0, begin, end, KoFdImp::kSkipObjectReferences | KoFdImp::kSkipChildReferences));
    EXPECT_EQ(begin, 29);
    EXPECT_TRUE(kodbHasFields(u"x %< y >% z"));
    EXPECT_FALSE(kodbHasFields(u"x >% y %< z"));
    EXPECT_FALSE(kodbHasFields(u"%<\\_ObjId 1>%", KoFdImp::kSkipObjectReferences));
    EXPECT_FALSE(kodbHasFields(nullptr));
}

TEST(FieldCode, ParsesOptionsEvaluatorAndReferences)
{
    for (const char16_t* code :
         {u"%<\\Date \\f M/d/yyyy \\href x#y#z#1>%", u"%<\\Date \\f \"M/d/yyyy\" \\href \"x#y#z#1\">%"}) {
        KoFdParsedFieldCode p;
        ASSERT_TRUE(kodbParseFieldCode(code, p));
        EXPECT_EQ(text(p.evaluatorId), u"Date");
        EXPECT_EQ(text(p.format), u"M/d/yyyy");
        EXPECT_EQ(text(p.hyperlink.name), u"x");
        EXPECT_EQ(text(p.hyperlink.subLocation), u"y");
        EXPECT_EQ(text(p.hyperlink.description), u"z");
        EXPECT_EQ(p.hyperlink.flags, 1);
        EXPECT_TRUE(p.rest.isEmpty());
        EXPECT_FALSE(p.isReference);
    }
    KoFdParsedFieldCode p;
    // A format with blanks in quotes; the evaluator's own words stay; a nested field's options are its own;
    // escapes and doubled backslashes are no options; an option without argument stays.
    ASSERT_TRUE(kodbParseFieldCode(u"\\AcVar Date \\F \"d MMM\" \\own x %<\\Inner \\f y>% \\\\z \\U+0041 \\href", p));
    EXPECT_EQ(text(p.evaluatorId), u"AcVar");
    EXPECT_EQ(text(p.format), u"d MMM");
    EXPECT_EQ(text(p.rest), u"Date  \\own x %<\\Inner \\f y>% \\\\z \\U+0041 \\href");
    ASSERT_TRUE(kodbParseFieldCode(u"%<\\X \\HREF onlyname>%", p));
    EXPECT_EQ(text(p.hyperlink.name), u"onlyname");
    EXPECT_TRUE(p.hyperlink.subLocation.isEmpty());
    EXPECT_FALSE(kodbParseFieldCode(nullptr, p));

    struct Reference
    {
        const char16_t* code;
        std::int32_t kind;
        std::int64_t value;
    };
    for (const Reference& r :
         {Reference{u"%<\\_FldId 123>%", KoFdImp::kFieldId, 123},
          Reference{u"%<\\_FldPtr 0>%", KoFdImp::kNoReference, 0},
          Reference{u"%<\\_FldIdx -1>%", KoFdImp::kNoReference, -1},
          Reference{u"%<\\_fldidx 2>%", KoFdImp::kFieldIndex, 2}, Reference{u"%<\\_ObjId -1>%", KoFdImp::kObjectId, -1},
          Reference{u"%<\\_ObjIdx 3>%", KoFdImp::kObjectIndex, 3}}) {
        ASSERT_TRUE(kodbParseFieldCode(r.code, p));
        EXPECT_TRUE(p.isReference);
        EXPECT_EQ(p.referenceKind, r.kind);
        EXPECT_EQ(p.referenceValue, r.value);
        std::int32_t kind = 9;
        std::int64_t value = 9;
        EXPECT_EQ(kodbIsReferenceField(r.code, &kind, &value), r.kind != 0);
        EXPECT_EQ(kind, r.kind);
    }
    EXPECT_FALSE(kodbIsReferenceField(u"%<\\Date>%"));
}

class FieldReferences : public kodb::test::BareDatabaseTest
{};

TEST_F(FieldReferences, ResolveOnlyToLiveObjects)
{
    const KoDbObjectId live = add(new KoDbXrecord);
    const std::u16string number = [&] {
        const std::string n = std::to_string(static_cast<std::int64_t>(live.asValue()));
        return std::u16string(n.begin(), n.end());
    }();
    KoDbObjectId id;
    EXPECT_EQ(kodbGetObjectIdFromFieldReference((u"%<\\_ObjId " + number + u">%").c_str(), id), Tarn::eOk);
    EXPECT_EQ(id, live);
    // A number that names no live object, and a field pointer, are never taken as ids.
    for (const char16_t* code : {u"%<\\_ObjId -1>%", u"%<\\_ObjId 4096>%", u"%<\\_FldPtr 77>%", u"%<\\Date>%"}) {
        id = live;
        EXPECT_EQ(kodbGetObjectIdFromFieldReference(code, id), Tarn::eInvalidInput);
        EXPECT_TRUE(id.isNull());
    }
    EXPECT_EQ(kodbGetObjectIdFromFieldReference(u"%<\\_ObjId 0>%", id), Tarn::eOk);
    EXPECT_TRUE(id.isNull());
    EXPECT_EQ(kodbGetObjectIdFromFieldReference(nullptr, id), Tarn::eInvalidInput);

    KoString formula = (u"Object(" + number + u").Area + Object(123).Area + Table(" + number + u", 2)").c_str();
    ASSERT_EQ(kodbConvertFieldReferences(formula, KoFdImp::kFunctionsToReferences), Tarn::eOk);
    // A number becomes a reference whether or not it names a live object: it is checked where it is followed.
    EXPECT_EQ(text(formula), u"Object(%<\\_ObjId " + number +
                                 u">%).Area + Object(%<\\_ObjId 123>%).Area + Table(%<\\_ObjId " + number + u">%, 2)");
    ASSERT_EQ(kodbConvertFieldReferences(formula, KoFdImp::kObjectIdsToNumbers), Tarn::eOk);
    EXPECT_EQ(text(formula), u"Object(" + number + u").Area + Object(123).Area + Table(" + number + u", 2)");
    // Brackets inside quotes are no brackets: a function named in a quoted text is left as it is.
    KoString quoted = u"Object(\"Object(1)\") + Object('(')";
    ASSERT_EQ(kodbConvertFieldReferences(quoted, KoFdImp::kFunctionsToReferences), Tarn::eOk);
    EXPECT_EQ(text(quoted), u"Object(\"Object(1)\") + Object('(')");
    KoString unmatched = u"Table(1";
    EXPECT_EQ(kodbConvertFieldReferences(unmatched, KoFdImp::kFunctionsToReferences), Tarn::eInvalidInput);
    EXPECT_EQ(text(unmatched), u"Table(1");
    EXPECT_EQ(kodbConvertFieldReferences(unmatched, 3), Tarn::eInvalidInput);
}

// Functions nested deep cost work in step with the length of the text: eight times as deep takes about eight times
// as long, not sixty-four, each size timed at its best of five runs taken in turns.
TEST(FieldCode, NestedFunctionsConvertInTimeLinearInTheirDepth)
{
    const auto nested = [](std::size_t depth) {
        std::u16string t;
        for (std::size_t i = 0; i < depth; ++i)
            t += u"Object(";
        t += u"7";
        t.append(depth, u')');
        return t;
    };
    // One conversion, timed by the processor time of this thread, so that other work on the machine does not
    // stretch it.
    const auto timed = [](const std::u16string& source) {
        KoString t = source.c_str();
        const double start = kodb::test::threadSeconds();
        EXPECT_EQ(kodbConvertFieldReferences(t, KoFdImp::kFunctionsToReferences), Tarn::eOk);
        const double seconds = kodb::test::threadSeconds() - start;
        EXPECT_NE(text(t).find(u"(%<\\_ObjId 7>%)"), std::u16string::npos);
        return seconds;
    };
    // The two sizes take turns, so that both meet the same moments of a shared machine.
    const std::u16string shallow = nested(4000);
    const std::u16string deep = nested(32000);
    double small = 1e300;
    double large = 1e300;
    for (int round = 0; round < 5; ++round) {
        small = std::min(small, timed(shallow));
        large = std::min(large, timed(deep));
    }
    EXPECT_LT(large, 32.0 * std::max(small, 1e-5)) << small << " s against " << large << " s";
}

TEST(FieldCode, MakesCodesThatParseBack)
{
    EXPECT_EQ(made(u"", u"Foo"), u"%<\\Foo>%");
    KoHyperlink link;
    link.name = u"http://x";
    link.description = u"d";
    link.flags = 2;
    const std::u16string code = made(u"Date", u"AcVar", u"d MMM", &link);
    EXPECT_EQ(code, u"%<\\AcVar Date \\f \"d MMM\" \\href \"http://x##d#2\">%");
    KoFdParsedFieldCode p;
    ASSERT_TRUE(kodbParseFieldCode(code.c_str(), p));
    EXPECT_EQ(text(p.evaluatorId), u"AcVar");
    EXPECT_EQ(text(p.format), u"d MMM");
    EXPECT_EQ(text(p.hyperlink.name), u"http://x");
    EXPECT_EQ(text(p.hyperlink.description), u"d");
    EXPECT_EQ(p.hyperlink.flags, 2);
    EXPECT_EQ(text(p.rest), u"Date");
    char16_t* none = reinterpret_cast<char16_t*>(1);
    EXPECT_EQ(kodbMakeFieldCode(nullptr, none, u"X"), Tarn::eInvalidInput);
    EXPECT_EQ(none, nullptr);
}

TEST(FieldCode, BackslashesFunctionsAndScanningHelpers)
{
    KoString t = u"a\\b %<\\X \\\\y>% c";
    ASSERT_EQ(kodbConvertBackslashesInFields(t, false), Tarn::eOk);
    EXPECT_EQ(text(t), u"a\\b %<\\X \\y>% c");
    ASSERT_EQ(kodbConvertBackslashesInFields(t, true), Tarn::eOk);
    EXPECT_EQ(text(t), u"a\\b %<\\\\X \\\\y>% c");

    KoString name;
    KoString arguments;
    KoArray<KoString> list;
    ASSERT_TRUE(kodbParseFunction(u" Sum ( A1 , \"x, y\" ) ", &name, &arguments, &list, true));
    EXPECT_EQ(text(name), u"Sum");
    EXPECT_EQ(text(arguments), u"A1 , \"x, y\"");
    ASSERT_EQ(list.length(), 2);
    EXPECT_EQ(text(list[0]), u"A1");
    EXPECT_EQ(text(list[1]), u"x, y");
    ASSERT_TRUE(kodbParseFunction(u"Now()", &name, &arguments, &list, true));
    EXPECT_EQ(text(name), u"Now");
    EXPECT_TRUE(list.isEmpty());
    EXPECT_FALSE(kodbParseFunction(u"", &name, nullptr, nullptr, true));

    EXPECT_TRUE(kodbIsFieldStart(u"a%<", 1));
    EXPECT_TRUE(kodbIsFieldEnd(u">%", 0));
    EXPECT_TRUE(kodbIsCharacterCode(u"\\U+00e9"));
    EXPECT_TRUE(kodbIsCharacterCode(u"\\m+1A0B1"));
    EXPECT_FALSE(kodbIsCharacterCode(u"\\U+00g9"));
    // A text that ends at the backslash, or right after the letter, is read no further than its end.
    for (const std::u16string cut : {u"\\", u"\\U", u"\\M+12"}) {
        // On the heap at its own size, so that a read past the end is seen.
        auto exact = std::make_unique<char16_t[]>(cut.size() + 1);
        std::copy(cut.begin(), cut.end(), exact.get());
        EXPECT_FALSE(kodbIsCharacterCode(exact.get()));
    }
    std::int32_t first = 0;
    std::int32_t last = 0;
    ASSERT_TRUE(kodbFindFieldOption(u"%<\\In>% a\\b \\\\c \\U+0041 \\Out x", 0, first, last));
    EXPECT_EQ(first, 24);
    EXPECT_EQ(last, 27);
    std::int64_t n = 0;
    EXPECT_TRUE(kodbFieldCodeInteger(u"-12", n));
    EXPECT_EQ(n, -12);
    EXPECT_FALSE(kodbFieldCodeInteger(u"a12", n));
    EXPECT_EQ(n, 0);
    EXPECT_TRUE(kodbFieldCodeInteger(u"", n));
}
