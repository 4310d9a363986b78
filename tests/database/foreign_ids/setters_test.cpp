// Every setter that takes an object id, given an id that does not belong where it is put: an id of another live
// drawing, of a drawing already destroyed, of an erased object, the null id, and an id of an object of the wrong
// class. Each answers its status, and the drawing stays sound: it names nothing of another drawing, saves and
// reads back, audits whole once fixed, and copies, after the other drawing is gone.

#include <kodb/annotation/dimensions/aligned_dimension.h>
#include <kodb/annotation/dimensions/dim_assoc.h>
#include <kodb/annotation/dimensions/point_ref.h>
#include <kodb/blocks/records/block_markers.h>
#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/sortents_table.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/header/header_variable.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/multilines/mline_style.h>
#include <kodb/entities/viewports/viewport.h>
#include <kodb/fields/objects/field.h>
#include <kodb/fields/values/field_codes.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/dictionary_with_default.h>
#include <kodb/objects/dictionaries/xrecord.h>
#include <kodb/objects/layouts/layout.h>
#include <kodb/objects/leader_styles/mleader_style.h>
#include <kodb/objects/materials/material.h>
#include <kodb/objects/scales/scale.h>
#include <kodb/objects/visual_styles/visual_style.h>
#include <kodb/symbols/dim_styles/dim_style_table.h>
#include <kodb/symbols/layer_states/layer_filter.h>
#include <kodb/symbols/layer_states/layer_state_manager.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/linetypes/linetype_table.h>
#include <kodb/symbols/text_styles/text_style_table.h>
#include <kodb/symbols/views/ucs_table.h>
#include <kodb/tables/styles/table_style.h>
#include <kodb/text/attributes/attribute.h>
#include <kodb/text/entities/mtext.h>
#include <kodb/text/entities/text.h>

#include "database/foreign_ids/foreign_support.h"

#include <array>
#include <functional>
#include <memory>
#include <string>

namespace {

using kodb::test::TwoDrawings;

// Makers of the objects that setters want, each a new one in the drawing given.

KoDbObjectId newLayer(KoDbDatabase& database)
{
    // Makers for other tables use the name "Given" too. A name has to be unique only within its
    // own table, so a layer and a text style of that name can stand in one drawing.
    KoDbObjectPointer<KoDbLayerTable> table(database.layerTableId(), KoDb::kForWrite);
    return kodb::test::addNamedRecord<KoDbLayerTableRecord>(*table, u"Given");
}

// Nothing but the name is set here: the rows need the id and the class of the record, not a usable
// dash pattern.
KoDbObjectId newLinetype(KoDbDatabase& database)
{
    KoDbObjectPointer<KoDbLinetypeTable> table(database.linetypeTableId(), KoDb::kForWrite);
    return kodb::test::addNamedRecord<KoDbLinetypeTableRecord>(*table, u"Given");
}

// Wanted by the text style setters, and also the wrong object in rows that already want or hold a
// layer, so that those rows do not add a second layer named "Given" to the same drawing.
KoDbObjectId newTextStyle(KoDbDatabase& database)
{
    KoDbObjectPointer<KoDbTextStyleTable> table(database.textStyleTableId(), KoDb::kForWrite);
    return kodb::test::addNamedRecord<KoDbTextStyleTableRecord>(*table, u"Given");
}

// Wanted by the dimension style setters, and the holder in the DimStyle rows, where the new style
// is itself the object being changed.
KoDbObjectId newDimStyle(KoDbDatabase& database)
{
    KoDbObjectPointer<KoDbDimStyleTable> table(database.dimStyleTableId(), KoDb::kForWrite);
    return kodb::test::addNamedRecord<KoDbDimStyleTableRecord>(*table, u"Given");
}

// Named apart from the "Held" block of newReference, so both can stand in one drawing, as they do
// in the erased case of the ReferenceBlock row.
KoDbObjectId newBlock(KoDbDatabase& database)
{
    return kodb::test::addBlock(database, u"Given");
}

/// Adds the object to the dictionary under the key, closes it and answers its id.
KoDbObjectId addEntry(KoDbObjectId dictionaryId, const char16_t* key, KoDbObject* object)
{
    // Stays open for write until the function returns. The id passed on by a maker belongs to the
    // drawing under test, to the other one or to one about to be destroyed.
    KoDbObjectPointer<KoDbDictionary> dictionary(dictionaryId, KoDb::kForWrite);
    EXPECT_EQ(dictionary.status(), Tarn::eOk);
    KoDbObjectId id;
    // setAt fills in the id and leaves the object open, so the close below is still needed. An
    // object left open for write could not be opened again by id, which eraseObject and onOpened
    // both do.
    EXPECT_EQ(dictionary->setAt(key, object, id), Tarn::eOk);
    EXPECT_EQ(object->close(), Tarn::eOk);
    return id;
}

// Carries its name in the object as well as in the dictionary key, and both read "Given".
KoDbObjectId newMaterial(KoDbDatabase& database)
{
    auto* material = new KoDbMaterial;
    EXPECT_EQ(material->setName(KoString(u"Given")), Tarn::eOk);
    return addEntry(database.materialDictionaryId(), u"Given", material);
}

// A placeholder is enough here: a plot style name is a dictionary key, and the entry exists to
// give that key an id.
KoDbObjectId newPlotStyle(KoDbDatabase& database)
{
    return addEntry(database.plotStyleNameDictionaryId(), u"Given", new KoDbPlaceHolder);
}

// Wanted by the viewport row and by the header rows for interference and drag styles; a style as
// constructed will do, since the rows look at its id and class.
KoDbObjectId newVisualStyle(KoDbDatabase& database)
{
    return addEntry(database.visualStyleDictionaryId(), u"Given", new KoDbVisualStyle);
}

// The style puts itself into the drawing's dictionary and answers the id, so addEntry is not used.
// It is still open afterwards and is closed here, as addEntry does for the others.
KoDbObjectId newMLeaderStyle(KoDbDatabase& database)
{
    auto* style = new KoDbMLeaderStyle;
    KoDbObjectId id;
    EXPECT_EQ(style->postMLeaderStyleToDb(&database, u"Given", id), Tarn::eOk);
    EXPECT_EQ(style->close(), Tarn::eOk);
    return id;
}

// Goes the same way as newMLeaderStyle: posted by its own method, then closed, so that the
// TableStyleTextStyle row can open it for write as its holder.
KoDbObjectId newTableStyle(KoDbDatabase& database)
{
    auto* style = new KoDbTableStyle;
    KoDbObjectId id;
    EXPECT_EQ(style->postTableStyleToDb(&database, u"Given", id), Tarn::eOk);
    EXPECT_EQ(style->close(), Tarn::eOk);
    return id;
}

KoDbObjectId newUcs(KoDbDatabase& database)
{
    KoDbObjectPointer<KoDbUCSTable> table(database.UCSTableId(), KoDb::kForWrite);
    return kodb::test::addNamedRecord<KoDbUCSTableRecord>(*table, u"Given");
}

// The style is initialised before it is named and stored. Its own name and its dictionary key are
// the same text, "GIVEN".
KoDbObjectId newMlineStyle(KoDbDatabase& database)
{
    auto* style = new KoDbMlineStyle;
    style->initMlineStyle();
    EXPECT_EQ(style->setName(u"GIVEN"), Tarn::eOk);
    return addEntry(database.mLStyleDictionaryId(), u"GIVEN", style);
}

// A scale of 1 paper unit to 4 drawing units. Its dictionary key, "A9", is separate from the scale
// name "Given" that the object itself carries.
KoDbObjectId newScale(KoDbDatabase& database)
{
    auto* scale = new KoDbScale;
    EXPECT_EQ(scale->setScaleName(KoString(u"Given")), Tarn::eOk);
    EXPECT_EQ(scale->setPaperUnits(1.0), Tarn::eOk);
    EXPECT_EQ(scale->setDrawingUnits(4.0), Tarn::eOk);
    return addEntry(database.scaleListDictionaryId(), u"A9", scale);
}

// Gives the static member the plain function form of the other makers, so that the table can name
// it in the same columns. onNewLine also uses it for the entity that receives the id.
KoDbObjectId newLine(KoDbDatabase& database)
{
    return TwoDrawings::addLine(database);
}

// Shares the named objects dictionary with the entries that rows add under "ENTRY" and "POINTS";
// the key "GIVEN" keeps this one clear of them.
KoDbObjectId newDictionary(KoDbDatabase& database)
{
    return addEntry(database.namedObjectsDictionaryId(), u"GIVEN", new KoDbDictionary);
}

// Where most holders are appended, and one of the two targets of the ForeignAppend test.
KoDbObjectId modelSpace(KoDbDatabase& database)
{
    return KoDbImpDatabase::of(&database)->modelSpaceId();
}

// The id is read from the open block table, which is closed again on return, so the caller can go
// on to open the paper space record itself.
KoDbObjectId paperSpace(KoDbDatabase& database)
{
    KoDbObjectPointer<KoDbBlockTable> table(database.blockTableId(), KoDb::kForRead);
    return table->paperSpaceId();
}

// Holders of the setters, each made in the drawing of the row.

KoDbObjectId newText(KoDbDatabase& database)
{
    // Takes its defaults from the drawing before it is appended, so the holder starts out with
    // settings of its own drawing and the setter under test is what brings in a doubtful id.
    auto* text = new KoDbText(KoGePoint3d(0, 0, 0), u"held");
    text->setDatabaseDefaults(&database);
    return kodb::test::appendToBlock(modelSpace(database), text);
}

// Also the host of the field rows, which attach a field to its contents, so it is given some text
// to begin with.
KoDbObjectId newMText(KoDbDatabase& database)
{
    auto* text = new KoDbMText;
    text->setDatabaseDefaults(&database);
    (void)text->setContents(u"held");
    return kodb::test::appendToBlock(modelSpace(database), text);
}

KoDbObjectId newDimension(KoDbDatabase& database)
{
    auto* dimension = new KoDbAlignedDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(4, 0, 0), KoGePoint3d(2, 2, 0));
    dimension->setDatabaseDefaults(&database);
    return kodb::test::appendToBlock(modelSpace(database), dimension);
}

// Needs a block to refer to from the start, so it makes "Held" in the same drawing. The
// ReferenceBlock setter then tries to replace that block with the given id.
KoDbObjectId newReference(KoDbDatabase& database)
{
    auto* reference = new KoDbBlockReference(KoGePoint3d(0, 0, 0), kodb::test::addBlock(database, u"Held"));
    reference->setDatabaseDefaults(&database);
    return kodb::test::appendToBlock(modelSpace(database), reference);
}

// Goes into paper space, unlike the other entity holders, and gets a real size of 4 by 4. The
// layer state rows use this maker for the wanted object instead of the holder.
KoDbObjectId newViewport(KoDbDatabase& database)
{
    auto* viewport = new KoDbViewport;
    viewport->setDatabaseDefaults(&database);
    EXPECT_EQ(viewport->setWidth(4.0), Tarn::eOk);
    EXPECT_EQ(viewport->setHeight(4.0), Tarn::eOk);
    return kodb::test::appendToBlock(paperSpace(database), viewport);
}

/// Opens the object as T for write and calls the setter on it; the open's status when it fails.
template <class T>
Tarn::ErrorStatus onOpened(KoDbObjectId id, const std::function<Tarn::ErrorStatus(T&)>& set)
{
    // The holder is closed when this goes out of scope, before the test compares the status and
    // before the drawing is saved, audited and copied.
    KoDbObjectPointer<T> opened(id, KoDb::kForWrite);
    // A failed open comes back as if it were the setter's answer, so the row fails on its status
    // comparison instead of reaching the dereference below.
    if (opened.status() != Tarn::eOk)
        return opened.status();
    return set(*opened);
}

/// How the id of a row is come by.
enum class Given { kOtherDrawing, kDestroyedDrawing, kErased, kNull, kWrongClass };
// Listed in the order of the enumerators, because the answers of a row are found by the
// enumerator's value: Given::kErased is 2 and picks the third entry. A new way of giving the id
// must be added at the same place in the enumeration, in this array and in the lists of each row.
constexpr std::array<Given, 5> kGivens = {Given::kOtherDrawing, Given::kDestroyedDrawing, Given::kErased, Given::kNull,
                                          Given::kWrongClass};

// Becomes the second half of a test's name, so each text is made of letters alone and differs from
// the others.
const char* nameOf(Given given)
{
    switch (given) {
    case Given::kOtherDrawing: return "OtherDrawing";
    case Given::kDestroyedDrawing: return "DestroyedDrawing";
    case Given::kErased: return "Erased";
    case Given::kNull: return "Null";
    case Given::kWrongClass: return "WrongClass";
    }
    // Reached for a value outside the enumeration. The switch has no default, which lets a
    // compiler warn when an enumerator has no case.
    return "?";
}

/// A setter: what it wants, an object of another class, and the call on the drawing with the id given.
struct Setter
{
    // First half of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* name;
    // Makes an object of the class that the setter accepts, in whichever drawing the case calls
    // for: the other one, one about to be destroyed, or the drawing itself when the object is to
    // be erased.
    std::function<KoDbObjectId(KoDbDatabase&)> wanted;
    // Makes an object that exists in the drawing itself, so that its class is what is wrong with
    // the id. Used in the wrong-class case alone.
    std::function<KoDbObjectId(KoDbDatabase&)> wrong;
    // Runs after the id has been made, and makes its own holder at that moment. Holder and given
    // object can therefore meet in one drawing, which is why their names or tables must differ.
    std::function<Tarn::ErrorStatus(KoDbDatabase&, KoDbObjectId)> set;
    /// What the setter answers for each way of giving the id, in the order of kGivens.
    std::array<Tarn::ErrorStatus, 5> expected;
    /// What the exchange writer answers, in the same order, for an id that it must refuse to write until the
    /// audit has mended it; eOk where it writes at once.
    std::array<Tarn::ErrorStatus, 5> exchangeRefusal{};
};

/// An entity setter on a new line of the drawing.
std::function<Tarn::ErrorStatus(KoDbDatabase&, KoDbObjectId)>
onNewLine(std::function<Tarn::ErrorStatus(KoDbEntity&, KoDbObjectId)> set)
{
    // Copies the setter into the returned function, which the table keeps long after this call has
    // ended. The inner lambda may capture by reference because onOpened runs it before returning.
    return [set](KoDbDatabase& database, KoDbObjectId id) {
        return onOpened<KoDbEntity>(newLine(database), [&](KoDbEntity& entity) { return set(entity, id); });
    };
}

/// A setter of T on a holder that `holder` makes.
template <class T>
std::function<Tarn::ErrorStatus(KoDbDatabase&, KoDbObjectId)> on(std::function<KoDbObjectId(KoDbDatabase&)> holder,
                                                                 std::function<Tarn::ErrorStatus(T&, KoDbObjectId)> set)
{
    // Both functions are captured by value for the same reason as in onNewLine. A new holder is
    // made on each call, so what one row does to its holder cannot reach another row.
    return [holder, set](KoDbDatabase& database, KoDbObjectId id) {
        return onOpened<T>(holder(database), [&](T& object) { return set(object, id); });
    };
}

/// A setter on a drawing that keeps its plot styles by name.
std::function<Tarn::ErrorStatus(KoDbDatabase&, KoDbObjectId)>
namedPlotStyles(std::function<Tarn::ErrorStatus(KoDbDatabase&, KoDbObjectId)> set)
{
    // The mode is switched on the drawing under test just before the setter runs. Without the
    // switch the answer is ePlotStyleInColorDependentMode for each of the five ids, as the
    // EntityPlotStyle and LayerPlotStyle rows show, and the id itself goes untested.
    return [set](KoDbDatabase& database, KoDbObjectId id) {
        EXPECT_EQ(database.setPlotStyleMode(false), Tarn::eOk);
        return set(database, id);
    };
}

/// A field code that names the object of the id.
std::u16string codeNaming(KoDbObjectId id)
{
    // Filled in by kodbMakeFieldCode with a buffer that the caller has to release.
    char16_t* reference = nullptr;
    EXPECT_EQ(kodbMakeFieldCode(id, reference), Tarn::eOk);
    // Copies the reference text into the string before the buffer is released. The text goes
    // between "Object(" and ")", and the code asks for the Handle property of the object it names.
    const std::u16string code = u"%<\\AcObjProp Object(" + std::u16string(reference) + u").Handle>%";
    void* buffer = reference;
    koutDelBuffer(buffer);
    return code;
}

/// A field on the contents of a new MText that names the object of the id.
Tarn::ErrorStatus fieldNaming(KoDbDatabase& database, KoDbObjectId id)
{
    // Built before the MText is made and opened, so making the reference text does not overlap
    // with an open holder.
    const std::u16string code = codeNaming(id);
    return onOpened<KoDbMText>(newMText(database), [&](KoDbMText& text) {
        auto* field = new KoDbField;
        // The code is set while the field is still outside any drawing. That is the difference
        // from fieldCodeNaming, where the field is already in the drawing when it gets the code.
        Tarn::ErrorStatus status = field->setFieldCode(code.c_str());
        KoDbObjectId fieldId;
        // Attaches the field to the text only if the code was accepted. A refusal from either call
        // becomes the answer of the row.
        if (status == Tarn::eOk)
            status = text.setField(u"TEXT", field, fieldId);
        // A null id together with a failure means the field did not get into the drawing, so it is
        // still owned here and is deleted. Once it has an id it belongs to the drawing and must be
        // closed, even if the status is an error.
        if (status != Tarn::eOk && fieldId.isNull())
            delete field;
        else
            EXPECT_EQ(field->close(), Tarn::eOk);
        return status;
    });
}

/// A layer state of the drawing saved under the name "Given", then the call on the drawing's manager.
std::function<Tarn::ErrorStatus(KoDbDatabase&, KoDbObjectId)>
onLayerState(std::function<Tarn::ErrorStatus(KoDbLayerStateManager&, KoDbObjectId)> call)
{
    // The state is saved before the call under test, because restoring, comparing and adding
    // layers all look up a state named "Given". It records the layers as they stand at that
    // moment, after the id of the row has been made.
    return [call](KoDbDatabase& database, KoDbObjectId id) {
        KoDbLayerStateManager* manager = kodbLayerStateManager(&database);
        EXPECT_EQ(manager->saveLayerState(u"Given", KoDbLayerStateManager::kAll), Tarn::eOk);
        return call(*manager, id);
    };
}

/// A field already on the contents of a new MText that is given a code naming the object of the id.
Tarn::ErrorStatus fieldCodeNaming(KoDbDatabase& database, KoDbObjectId id)
{
    // Filled in by setField inside the lambda and used after the MText is closed, to open the
    // field on its own.
    KoDbObjectId fieldId;
    EXPECT_EQ(onOpened<KoDbMText>(newMText(database),
                                  [&](KoDbMText& text) {
                                      // Starts with plain text that names no object, so attaching
                                      // it is expected to succeed and the later setFieldCode is
                                      // the one step that deals with the given id.
                                      auto* field = new KoDbField(u"plain", true);
                                      const Tarn::ErrorStatus set = text.setField(u"TEXT", field, fieldId);
                                      EXPECT_EQ(field->close(), Tarn::eOk);
                                      return set;
                                  }),
              Tarn::eOk);
    // The code string is a temporary, but it lives until the end of the full expression and so
    // outlasts the setFieldCode call that reads it.
    return onOpened<KoDbField>(fieldId, [&](KoDbField& field) { return field.setFieldCode(codeNaming(id).c_str()); });
}

/// A header setter of the drawing.
std::function<Tarn::ErrorStatus(KoDbDatabase&, KoDbObjectId)>
onHeader(Tarn::ErrorStatus (KoDbDatabase::*setter)(KoDbObjectId))
{
    // The drawing itself is the holder here, so nothing is made or opened; the member function is
    // called on whichever drawing the test passes in.
    return [setter](KoDbDatabase& database, KoDbObjectId id) { return (database.*setter)(id); };
}

// Lets the table write eOk unqualified next to the other statuses.
constexpr Tarn::ErrorStatus eOk = Tarn::eOk;
/// A way of giving the id that the setter does not yet survive: left out of the table.
constexpr auto kOpen = static_cast<Tarn::ErrorStatus>(-1);

// Each row lists its name, the maker of the wanted object, the maker of the wrong one, the call,
// and five answers: other drawing, destroyed drawing, erased, null, wrong class. EntityLayer
// answers eWrongDatabase, eInvalidInput, eWasErased, eNullObjectId and eNotThatKindOfClass in
// turn. A last list, where present, is for the exchange writer: MTextStyle accepts an erased style
// with eOk, but the writer then answers eWasErased until an audit has fixed the drawing. Rows
// without that list get zeros, which stand for eOk.
const Setter kSetters[] = {
    {"EntityLayer", newLayer, newTextStyle,
     onNewLine([](KoDbEntity& entity, KoDbObjectId id) { return entity.setLayer(id); }),
     {Tarn::eWrongDatabase, Tarn::eInvalidInput, Tarn::eWasErased, Tarn::eNullObjectId, Tarn::eNotThatKindOfClass}},
    {"EntityLinetype", newLinetype, newLayer,
     onNewLine([](KoDbEntity& entity, KoDbObjectId id) { return entity.setLinetype(id); }),
     {Tarn::eWrongDatabase, Tarn::eInvalidInput, Tarn::eWasErased, Tarn::eNullObjectId, Tarn::eNotThatKindOfClass}},
    {"EntityMaterial", newMaterial, newLayer,
     onNewLine([](KoDbEntity& entity, KoDbObjectId id) { return entity.setMaterial(id); }),
     {Tarn::eWrongDatabase, Tarn::eInvalidInput, Tarn::eWasErased, Tarn::eNullObjectId, Tarn::eNotThatKindOfClass}},
    {"EntityPlotStyle", newPlotStyle, newLayer, onNewLine([](KoDbEntity& entity, KoDbObjectId id) {
         // The drawing is left in its colour-dependent mode here, so the answer is the same
         // whatever the id. EntityPlotStyleByName makes the same call in the other mode.
         return entity.setPlotStyleName(KoDb::kPlotStyleNameById, id);
     }),
     {Tarn::ePlotStyleInColorDependentMode, Tarn::ePlotStyleInColorDependentMode, Tarn::ePlotStyleInColorDependentMode, Tarn::ePlotStyleInColorDependentMode, Tarn::ePlotStyleInColorDependentMode}},
    {"TextStyle", newTextStyle, newLayer,
     on<KoDbText>(newText, [](KoDbText& text, KoDbObjectId id) { return text.setTextStyle(id); }),
     {Tarn::eWrongDatabase, Tarn::eInvalidInput, Tarn::eWasErased, eOk, Tarn::eNotThatKindOfClass}},
    {"MTextStyle", newTextStyle, newLayer,
     on<KoDbMText>(newMText, [](KoDbMText& text, KoDbObjectId id) { return text.setTextStyle(id); }),
     {Tarn::eWrongDatabase, Tarn::eInvalidInput, eOk, eOk, eOk},
     {eOk, eOk, Tarn::eWasErased, eOk, Tarn::eNotThatKindOfClass}},
    {"DimensionStyle", newDimStyle, newLayer,
     on<KoDbDimension>(newDimension,
                       [](KoDbDimension& dimension, KoDbObjectId id) { return dimension.setDimensionStyle(id); }),
     {Tarn::eWrongDatabase, Tarn::eInvalidInput, eOk, eOk, eOk}},
    {"DimensionArrowBlock", newBlock, newDictionary,
     on<KoDbDimension>(newDimension, [](KoDbDimension& dimension, KoDbObjectId id) { return dimension.setDimblk(id); }),
     {Tarn::eWrongDatabase, Tarn::eInvalidBlockName, eOk, eOk, eOk},
     {eOk, eOk, Tarn::eWasErased, eOk, Tarn::eNotThatKindOfClass}},
    {"DimensionTextStyle", newTextStyle, newLayer,
     on<KoDbDimension>(newDimension,
                       [](KoDbDimension& dimension, KoDbObjectId id) { return dimension.setDimtxsty(id); }),
     {Tarn::eWrongDatabase, Tarn::eInvalidTextStyle, eOk, eOk, eOk},
     {eOk, eOk, Tarn::eWasErased, eOk, Tarn::eNotThatKindOfClass}},
    {"DimensionLinetype", newLinetype, newLayer,
     on<KoDbDimension>(newDimension,
                       [](KoDbDimension& dimension, KoDbObjectId id) { return dimension.setDimltype(id); }),
     {Tarn::eWrongDatabase, Tarn::eInvalidBlockName, eOk, eOk, eOk}},
    {"DimStyleTextStyle", newTextStyle, newLayer,
     on<KoDbDimStyleTableRecord>(newDimStyle,
                                 [](KoDbDimStyleTableRecord& style, KoDbObjectId id) { return style.setDimtxsty(id); }),
     {eOk, Tarn::eInvalidTextStyle, eOk, eOk, eOk}},
    {"DimStyleArrowBlock", newBlock, newDictionary,
     on<KoDbDimStyleTableRecord>(newDimStyle,
                                 [](KoDbDimStyleTableRecord& style, KoDbObjectId id) { return style.setDimblk(id); }),
     {eOk, Tarn::eInvalidBlockName, eOk, eOk, eOk}},
    {"DimStyleLinetype", newLinetype, newLayer,
     on<KoDbDimStyleTableRecord>(newDimStyle,
                                 [](KoDbDimStyleTableRecord& style, KoDbObjectId id) { return style.setDimltex1(id); }),
     {eOk, Tarn::eInvalidBlockName, eOk, eOk, eOk}},
    {"ReferenceBlock", newBlock, newDictionary,
     on<KoDbBlockReference>(
         newReference, [](KoDbBlockReference& reference, KoDbObjectId id) { return reference.setBlockTableRecord(id); }),
     {Tarn::eWrongDatabase, Tarn::eInvalidInput, eOk, Tarn::eNullObjectId, eOk},
     {eOk, eOk, Tarn::eWasErased, eOk, Tarn::eNotThatKindOfClass}},
    {"LayerLinetype", newLinetype, newTextStyle,
     on<KoDbLayerTableRecord>(newLayer,
                              [](KoDbLayerTableRecord& layer, KoDbObjectId id) { return layer.setLinetypeObjectId(id); }),
     {Tarn::eWrongDatabase, Tarn::eInvalidInput, Tarn::eWasErased, eOk, Tarn::eNotThatKindOfClass}},
    {"LayerMaterial", newMaterial, newTextStyle,
     on<KoDbLayerTableRecord>(newLayer,
                              [](KoDbLayerTableRecord& layer, KoDbObjectId id) { return layer.setMaterialId(id); }),
     {Tarn::eWrongDatabase, Tarn::eInvalidInput, Tarn::eWasErased, eOk, Tarn::eNotThatKindOfClass}},
    {"LayerPlotStyle", newPlotStyle, newTextStyle,
     on<KoDbLayerTableRecord>(newLayer,
                              [](KoDbLayerTableRecord& layer, KoDbObjectId id) { return layer.setPlotStyleName(id); }),
     {Tarn::ePlotStyleInColorDependentMode, Tarn::ePlotStyleInColorDependentMode, Tarn::ePlotStyleInColorDependentMode, Tarn::ePlotStyleInColorDependentMode, Tarn::ePlotStyleInColorDependentMode}},
    {"MLeaderStyleTextStyle", newTextStyle, newLayer,
     on<KoDbMLeaderStyle>(newMLeaderStyle,
                          [](KoDbMLeaderStyle& style, KoDbObjectId id) { return style.setTextStyleId(id); }),
     {Tarn::eWrongDatabase, Tarn::eInvalidInput, eOk, eOk, eOk}},
    {"MLeaderStyleArrow", newBlock, newDictionary,
     on<KoDbMLeaderStyle>(newMLeaderStyle,
                          [](KoDbMLeaderStyle& style, KoDbObjectId id) { return style.setArrowSymbolId(id); }),
     {Tarn::eWrongDatabase, Tarn::eInvalidInput, eOk, eOk, eOk}},
    {"MLeaderStyleBlock", newBlock, newDictionary,
     on<KoDbMLeaderStyle>(newMLeaderStyle, [](KoDbMLeaderStyle& style, KoDbObjectId id) { return style.setBlockId(id); }),
     {Tarn::eWrongDatabase, Tarn::eInvalidInput, eOk, eOk, eOk}},
    {"MLeaderStyleLinetype", newLinetype, newLayer,
     on<KoDbMLeaderStyle>(newMLeaderStyle,
                          [](KoDbMLeaderStyle& style, KoDbObjectId id) { return style.setLeaderLineTypeId(id); }),
     {Tarn::eWrongDatabase, Tarn::eInvalidInput, eOk, eOk, eOk}},
    {"TableStyleTextStyle", newTextStyle, newLayer,
     on<KoDbTableStyle>(newTableStyle, [](KoDbTableStyle& style, KoDbObjectId id) { return style.setTextStyle(id, 7); }),
     {Tarn::eWrongDatabase, Tarn::eInvalidInput, Tarn::eInvalidInput, Tarn::eInvalidInput, Tarn::eInvalidInput}},
    {"ViewportVisualStyle", newVisualStyle, newLayer,
     on<KoDbViewport>(newViewport, [](KoDbViewport& viewport, KoDbObjectId id) { return viewport.setVisualStyle(id); }),
     {Tarn::eWrongDatabase, Tarn::eInvalidInput, Tarn::eInvalidInput, eOk, Tarn::eNotThatKindOfClass}},
    {"ViewportClip", newLine, newLayer,
     on<KoDbViewport>(newViewport,
                      [](KoDbViewport& viewport, KoDbObjectId id) { return viewport.setNonRectClipEntityId(id); }),
     {Tarn::eWrongDatabase, Tarn::eInvalidInput, Tarn::eInvalidInput, eOk, Tarn::eInvalidInput}},
    {"LayoutBlock", newBlock, newDictionary,
     [](KoDbDatabase& database, KoDbObjectId id) {
         // No new layout is made: the one of paper space is used, found through the block record
         // that it belongs to.
         KoDbObjectId layout;
         {
             // The inner scope closes the paper space record before the layout is opened for
             // write.
             KoDbObjectPointer<KoDbBlockTableRecord> paper(paperSpace(database), KoDb::kForRead);
             layout = paper->getLayoutId();
         }
         return onOpened<KoDbLayout>(layout, [&](KoDbLayout& opened) { return opened.setBlockTableRecordId(id); });
     },
     {Tarn::eWrongDatabase, Tarn::eInvalidInput, eOk, eOk, eOk}},
    {"OwnerOfLine", newBlock, newLayer, onNewLine([](KoDbEntity& entity, KoDbObjectId id) {
         // The line is already in model space, so this tries to change an existing owner. A null
         // id and a layer are both accepted; with the layer as owner, the exchange writer answers
         // eInvalidOwnerObject until the audit has put the owner right.
         return entity.setOwnerId(id);
     }),
     {Tarn::eWrongDatabase, Tarn::eInvalidInput, Tarn::eWasErased, eOk, eOk},
     {eOk, eOk, eOk, eOk, Tarn::eInvalidOwnerObject}},
    // A block begin has a setter of its own, which checks before it hands on what it holds.
    {"OwnerOfBlockBegin", newBlock, newLayer,
     on<KoDbBlockTableRecord>(newBlock,
                              [](KoDbBlockTableRecord& block, KoDbObjectId id) {
                                  // Filled in by openBlockBegin. The block begin is opened through
                                  // its block record, which onOpened holds open for write during
                                  // the whole lambda.
                                  KoDbBlockBegin* begin = nullptr;
                                  // If the begin cannot be opened, the pointer must not be used,
                                  // so the open's status is returned and the row fails on it.
                                  if (const Tarn::ErrorStatus opened = block.openBlockBegin(begin, KoDb::kForWrite);
                                      opened != Tarn::eOk)
                                      return opened;
                                  // Keeps the answer under test before the owner is set back to
                                  // the block itself. The null id is accepted here, and without
                                  // that second call the begin would go into the save and audit
                                  // checks with no owner.
                                  const Tarn::ErrorStatus set = begin->setOwnerId(id);
                                  (void)begin->setOwnerId(block.objectId());
                                  (void)begin->close();
                                  return set;
                              }),
     {Tarn::eWrongDatabase, Tarn::eInvalidInput, Tarn::eWasErased, eOk, kOpen}},
    {"PersistentReactor", newDictionary, newLayer,
     onNewLine([](KoDbEntity& entity, KoDbObjectId id) {
         // Reports nothing back, so the answer is eOk in each of the five cases. What this row
         // tests is whether the drawing still passes the link, save, audit and copy checks with
         // such a reactor on the line.
         entity.addPersistentReactor(id);
         return Tarn::eOk;
     }),
     {eOk, eOk, eOk, eOk, eOk}},
    {"DictionaryEntry", newDictionary, newLine,
     [](KoDbDatabase& database, KoDbObjectId id) {
         // The dictionary takes an open object and not an id, so this row first has to turn the
         // given id into a pointer.
         KoDbObjectPointer<KoDbDictionary> named(database.namedObjectsDictionaryId(), KoDb::kForWrite);
         // Stays null for the null id and for one whose drawing is gone, and both cases then
         // answer eNullObjectPointer.
         KoDbObject* object = nullptr;
         if (!id.isNull() && id.isValid())
             (void)kodbOpenKoDbObject(object, id, KoDb::kForWrite, true);
         KoDbObjectId added;
         // An erased dictionary is opened too and is accepted under the new key, while a line is
         // refused with eWrongObjectType. An object of the other drawing opens normally, and it is
         // setAt that answers eWrongDatabase.
         const Tarn::ErrorStatus status = object ? named->setAt(u"ENTRY", object, added) : Tarn::eNullObjectPointer;
         if (object) {
             // Closed whether or not setAt accepted it, since it was opened here. An object of the
             // other drawing must be closed before the test destroys that drawing.
             EXPECT_EQ(object->close(), Tarn::eOk);
         }
         return status;
     },
     {Tarn::eWrongDatabase, Tarn::eNullObjectPointer, eOk, Tarn::eNullObjectPointer, Tarn::eWrongObjectType}},
    {"XrecordHardPointer", newLine, newLayer,
     [](KoDbDatabase& database, KoDbObjectId id) {
         // Becomes part of the drawing further down, whatever setFromRbChain answers, so it needs
         // no delete on a refusal.
         auto* record = new KoDbXrecord;
         // Zeroed, so its next pointer is null and the chain ends after this one node.
         resbuf item{};
         item.restype = 340;
         // The id travels as a plain 64-bit number, which says nothing about the drawing it comes
         // from.
         item.resval.rlname[0] = static_cast<std::int64_t>(id.asValue());
         // The status is kept before the record is stored, so the row judges the chain and not the
         // dictionary entry. eOk for an id of the other drawing does not mean that the link may
         // stay: expectSoundAlone still requires the drawing to name only its own objects.
         const Tarn::ErrorStatus status = record->setFromRbChain(item, &database);
         (void)addEntry(database.namedObjectsDictionaryId(), u"POINTS", record);
         return status;
     },
     {eOk, Tarn::eInvalidKdsName, eOk, eOk, eOk}},
    {"XrecordSoftPointer", newLine, newLayer,
     [](KoDbDatabase& database, KoDbObjectId id) {
         // Same steps as the row above, with a soft pointer code in place of the hard one. The
         // expected answers are the same for both kinds.
         auto* record = new KoDbXrecord;
         resbuf item{};
         item.restype = 330;
         item.resval.rlname[0] = static_cast<std::int64_t>(id.asValue());
         const Tarn::ErrorStatus status = record->setFromRbChain(item, &database);
         (void)addEntry(database.namedObjectsDictionaryId(), u"POINTS", record);
         return status;
     },
     {eOk, Tarn::eInvalidKdsName, eOk, eOk, eOk}},
    {"DimensionAssociation", newLine, newLayer,
     [](KoDbDatabase& database, KoDbObjectId id) {
         // The dimension belongs to the drawing in each case, so the entity that the point
         // reference names is the one doubtful id.
         const KoDbObjectId dimension = newDimension(database);
         auto* assoc = new KoDbDimAssoc;
         EXPECT_EQ(assoc->setDimObjId(dimension), Tarn::eOk);
         // Names the entity as a whole, with no subentity type and index 0.
         const KoDbFullSubentPath path(id, KoDb::kSubentNone, 0);
         // A reference the association refuses stays the caller's.
         auto* start = new KoDbOsnapPointRef(KoDbPointRef::kSnapStart, &path, nullptr, nullptr);
         // Attaches the reference as point 0 of the association. From here on an accepted
         // reference goes with the association, so the later failure path deletes the association
         // alone.
         Tarn::ErrorStatus status = assoc->setPointRef(0, start);
         if (status != Tarn::eOk)
             delete start;
         KoDbObjectId assocId;
         // Posts only an association whose reference was accepted. The null id and the destroyed
         // drawing both end in eInvalidInput, whichever of the two steps refuses them.
         if (status == Tarn::eOk)
             status = kodbPostDimAssoc(dimension, assoc, assocId);
         // An association that was not posted is still owned here.
         if (status != Tarn::eOk)
             delete assoc;
         return status;
     },
     {Tarn::eWrongDatabase, Tarn::eInvalidInput, eOk, Tarn::eInvalidInput, eOk}},
    {"SortentsOrder", newLine, newLayer,
     [](KoDbDatabase& database, KoDbObjectId id) {
         // A line that does belong to the model space comes first in the order, so a refusal can
         // be put down to the second id.
         const KoDbObjectId own = newLine(database);
         KoDbObjectPointer<KoDbBlockTableRecord> space(modelSpace(database), KoDb::kForWrite);
         KoDbSortentsTable* table = nullptr;
         // The table is reached through the open model space record and must be closed separately
         // below; closing the record does not stand in for that.
         EXPECT_EQ(space->getSortentsTable(table, KoDb::kForWrite, true), Tarn::eOk);
         KoArray<KoDbObjectId> order;
         order.append(own);
         order.append(id);
         // One bad entry refuses the call. Even the wrong-class case, a layer of the same drawing,
         // answers eInvalidInput, since a layer is not something that is drawn in the space.
         const Tarn::ErrorStatus status = table->setRelativeDrawOrder(order);
         EXPECT_EQ(table->close(), Tarn::eOk);
         return status;
     },
     {Tarn::eInvalidInput, Tarn::eInvalidInput, Tarn::eWasErased, Tarn::eInvalidInput, Tarn::eInvalidInput}},
    {"LayerGroupFilter", newLayer, newTextStyle,
     [](KoDbDatabase& database, KoDbObjectId id) {
         // The manager works on a tree handed out by getFilterTree: the row changes that tree and
         // then gives it back with setFilterTree.
         KoLyLayerFilterManager* manager = kolyGetLayerFilterManager(&database);
         KoLyLayerFilter* root = nullptr;
         KoLyLayerFilter* current = nullptr;
         EXPECT_EQ(manager->getFilterTree(root, current), Tarn::eOk);
         // The tree is the caller's to free. Holding the root here releases it on return, after
         // setFilterTree has read it.
         std::unique_ptr<KoLyLayerFilter> tree(root);
         auto* group = new KoLyLayerGroup;
         EXPECT_EQ(group->setName(u"Given"), Tarn::eOk);
         // From here the group hangs in the tree and is freed with it, so there is no delete for
         // it.
         EXPECT_EQ(root->addNested(group), Tarn::eOk);
         const Tarn::ErrorStatus added = group->addLayerId(id);
         // The tree is stored even if the layer was refused, so the drawing is saved and audited
         // with the new group in it either way.
         const Tarn::ErrorStatus stored = manager->setFilterTree(root, nullptr);
         // The refusal of the id comes first; the status of storing the tree shows only when
         // addLayerId answered eOk.
         return added != Tarn::eOk ? added : stored;
     },
     {eOk, Tarn::eInvalidKdsName, eOk, eOk, eOk}},
    {"HeaderLayer", newLayer, newTextStyle, onHeader(&KoDbDatabase::setClayer), {Tarn::eWrongDatabase, Tarn::eInvalidInput, eOk, eOk, eOk}},
    {"HeaderTextStyle", newTextStyle, newLayer, onHeader(&KoDbDatabase::setTextstyle), {Tarn::eWrongDatabase, Tarn::eInvalidInput, eOk, eOk, eOk}},
    {"HeaderDimStyle", newDimStyle, newLayer, onHeader(&KoDbDatabase::setDimstyle), {Tarn::eWrongDatabase, Tarn::eInvalidInput, eOk, eOk, eOk}},
    {"HeaderLinetype", newLinetype, newLayer, onHeader(&KoDbDatabase::setCeltype), {Tarn::eWrongDatabase, Tarn::eInvalidInput, eOk, eOk, eOk}},
    {"HeaderMaterial", newMaterial, newLayer, onHeader(&KoDbDatabase::setCmaterial), {Tarn::eWrongDatabase, Tarn::eInvalidInput, eOk, eOk, eOk}},
    {"HeaderMLeaderStyle", newMLeaderStyle, newLayer, onHeader(&KoDbDatabase::setMLeaderstyle),
     {Tarn::eWrongDatabase, Tarn::eInvalidInput, Tarn::eWasErased, eOk, Tarn::eNotThatKindOfClass}},
    {"HeaderTableStyle", newTableStyle, newLayer, onHeader(&KoDbDatabase::setTablestyle), {Tarn::eWrongDatabase, Tarn::eInvalidInput, Tarn::eWasErased, Tarn::eNullObjectId, Tarn::eNotThatKindOfClass}},
    {"HeaderDimArrowBlock", newBlock, newDictionary, onHeader(&KoDbDatabase::setDimblk), {Tarn::eWrongDatabase, Tarn::eInvalidBlockName, eOk, eOk, eOk}},
    {"HeaderDimTextStyle", newTextStyle, newLayer, onHeader(&KoDbDatabase::setDimtxsty), {Tarn::eWrongDatabase, Tarn::eInvalidTextStyle, eOk, eOk, eOk}},
    {"EntityPlotStyleByName", newPlotStyle, newLayer, namedPlotStyles(onNewLine([](KoDbEntity& entity, KoDbObjectId id) {
         // In by-name mode the id is really examined: the same call as in EntityPlotStyle now
         // tells the cases apart, and the null id is accepted.
         return entity.setPlotStyleName(KoDb::kPlotStyleNameById, id);
     })),
     {Tarn::eWrongDatabase, Tarn::eInvalidInput, Tarn::eWasErased, eOk, Tarn::eNotThatKindOfClass}},
    {"LayerPlotStyleByName", newPlotStyle, newTextStyle,
     namedPlotStyles(on<KoDbLayerTableRecord>(
         newLayer, [](KoDbLayerTableRecord& layer, KoDbObjectId id) { return layer.setPlotStyleName(id); })),
     {Tarn::eWrongDatabase, Tarn::eInvalidInput, Tarn::eWasErased, eOk, Tarn::eWrongObjectType}},
    {"HeaderPlotStyleByName", newPlotStyle, newLayer, namedPlotStyles(onHeader(&KoDbDatabase::setCePlotStyleNameId)),
     {Tarn::eInvalidInput, Tarn::eInvalidInput, Tarn::eWasErased, eOk, Tarn::eInvalidInput}},
    {"FieldCodeNamingObject", newLine, newLayer, fieldCodeNaming, {Tarn::eWrongDatabase, eOk, eOk, eOk, eOk}},
    {"FieldNamingObject", newLine, newLayer, fieldNaming, {Tarn::eWrongDatabase, eOk, eOk, eOk, eOk}},
    {"LayerStateLayers", newLayer, newTextStyle, onLayerState([](KoDbLayerStateManager& manager, KoDbObjectId id) {
         // The state stores what it is given and answers eOk in all five cases, so this row rests
         // on the later checks of the drawing.
         KoArray<KoDbObjectId> layers;
         layers.append(id);
         return manager.addLayerStateLayers(u"Given", layers);
     }),
     {eOk, eOk, eOk, eOk, eOk}},
    {"LayerStateViewportSaved", newViewport, newLayer,
     onLayerState([](KoDbLayerStateManager& manager, KoDbObjectId id) {
         // Saves a second state beside "Given", this time for a viewport. The null id means no
         // viewport and is accepted.
         return manager.saveLayerState(u"Viewport", KoDbLayerStateManager::kAll, id);
     }),
     {Tarn::eWrongDatabase, Tarn::eInvalidInput, Tarn::eWasErased, eOk, Tarn::eWrongObjectType}},
    {"LayerStateViewportRestored", newViewport, newLayer,
     onLayerState([](KoDbLayerStateManager& manager, KoDbObjectId id) {
         // Restores the state that onLayerState saved a moment before, so the layers have not
         // changed in between and only the viewport id can make it fail.
         return manager.restoreLayerState(u"Given", id);
     }),
     {Tarn::eWrongDatabase, Tarn::eInvalidInput, Tarn::eWasErased, eOk, Tarn::eWrongObjectType}},
    // A comparison answers only whether the layers stand as the state has them: false shows as eNotApplicable.
    {"LayerStateViewportCompared", newViewport, newLayer,
     onLayerState([](KoDbLayerStateManager& manager, KoDbObjectId id) {
         // With the null id the layers are compared with a state saved just before, so they match
         // and the answer is eOk. The four other ids give false.
         return manager.compareLayerStateToDb(u"Given", id) ? Tarn::eOk : Tarn::eNotApplicable;
     }),
     {Tarn::eNotApplicable, Tarn::eNotApplicable, Tarn::eNotApplicable, eOk, Tarn::eNotApplicable}},
    {"HeaderUcsBase", newUcs, newLayer, onHeader(&KoDbDatabase::setUcsBase), {Tarn::eWrongDatabase, Tarn::eInvalidInput, eOk, eOk, eOk}},
    {"HeaderUcsName", newUcs, newLayer, onHeader(&KoDbDatabase::setUcsname), {Tarn::eWrongDatabase, Tarn::eInvalidInput, eOk, eOk, eOk}},
    {"HeaderUcsOrthoRef", newUcs, newLayer, onHeader(&KoDbDatabase::setUcsOrthoRef), {Tarn::eWrongDatabase, Tarn::eInvalidInput, eOk, eOk, eOk}},
    {"HeaderPaperUcsBase", newUcs, newLayer, onHeader(&KoDbDatabase::setPucsBase), {Tarn::eWrongDatabase, Tarn::eInvalidInput, eOk, eOk, eOk}},
    {"HeaderPaperUcsName", newUcs, newLayer, onHeader(&KoDbDatabase::setPucsname), {Tarn::eWrongDatabase, Tarn::eInvalidInput, eOk, eOk, eOk}},
    {"HeaderPaperUcsOrthoRef", newUcs, newLayer, onHeader(&KoDbDatabase::setPucsOrthoRef), {Tarn::eWrongDatabase, Tarn::eInvalidInput, eOk, eOk, eOk}},
    {"HeaderMlineStyle", newMlineStyle, newLayer, onHeader(&KoDbDatabase::setCmlstyleID), {Tarn::eWrongDatabase, Tarn::eInvalidInput, eOk, eOk, eOk}},
    {"HeaderInterferenceObjectStyle", newVisualStyle, newLayer, onHeader(&KoDbDatabase::setInterfereObjVisStyle), {Tarn::eWrongDatabase, Tarn::eInvalidInput, eOk, Tarn::eNullObjectId, eOk}},
    {"HeaderInterferenceViewportStyle", newVisualStyle, newLayer, onHeader(&KoDbDatabase::setInterfereVpVisStyle), {Tarn::eWrongDatabase, Tarn::eInvalidInput, eOk, Tarn::eNullObjectId, eOk}},
    {"HeaderDragStyle", newVisualStyle, newLayer, onHeader(&KoDbDatabase::setDragVisStyle), {Tarn::eWrongDatabase, Tarn::eInvalidInput, eOk, eOk, eOk}},
    {"HeaderAnnotationScale", newScale, newLayer, onHeader(&KoDbDatabase::setCannoscaleId), {Tarn::eInvalidInput, Tarn::eInvalidInput, eOk, Tarn::eInvalidInput, eOk}},
    {"HeaderDimArrowBlock1", newBlock, newDictionary, onHeader(&KoDbDatabase::setDimblk1), {Tarn::eWrongDatabase, Tarn::eInvalidBlockName, eOk, eOk, eOk}},
    {"HeaderDimArrowBlock2", newBlock, newDictionary, onHeader(&KoDbDatabase::setDimblk2), {Tarn::eWrongDatabase, Tarn::eInvalidBlockName, eOk, eOk, eOk}},
    {"HeaderDimLeaderBlock", newBlock, newDictionary, onHeader(&KoDbDatabase::setDimldrblk), {Tarn::eWrongDatabase, Tarn::eInvalidBlockName, eOk, eOk, eOk}},
    {"HeaderDimLinetype", newLinetype, newLayer, onHeader(&KoDbDatabase::setDimltype), {Tarn::eWrongDatabase, Tarn::eInvalidBlockName, eOk, eOk, eOk}},
    {"HeaderDimExtensionLinetype1", newLinetype, newLayer, onHeader(&KoDbDatabase::setDimltex1), {Tarn::eWrongDatabase, Tarn::eInvalidBlockName, eOk, eOk, eOk}},
    {"HeaderDimExtensionLinetype2", newLinetype, newLayer, onHeader(&KoDbDatabase::setDimltex2), {Tarn::eWrongDatabase, Tarn::eInvalidBlockName, eOk, eOk, eOk}},
    {"HeaderDimStyleData", newDimStyle, newLayer, onHeader(&KoDbDatabase::setDimstyleData), {Tarn::eWrongDatabase, Tarn::eInvalidInput, Tarn::eWasErased, Tarn::eNullObjectId, Tarn::eNotThatKindOfClass}},
};

// One test case: a setter together with one way of giving the id.
struct Row
{
    // Points into kSetters, which lives as long as the program, so rows can be copied freely
    // without copying the functions of a setter.
    const Setter* setter;
    Given given;
};

// Found by GoogleTest through the type's namespace, so a failure names its row, as in
// "EntityLayer/Null", instead of printing the bytes of the struct.
void PrintTo(const Row& row, std::ostream* out)
{
    *out << row.setter->name << "/" << nameOf(row.given);
}

// Pairs each setter with each way of giving the id and drops the pairs marked kOpen. A full row
// gives five tests; OwnerOfBlockBegin, whose last answer is kOpen, gives four.
std::vector<Row> everyRow()
{
    std::vector<Row> rows;
    for (const Setter& setter : kSetters)
        for (const Given given : kGivens)
            if (setter.expected[static_cast<std::size_t>(given)] != kOpen)
                rows.push_back({&setter, given});
    return rows;
}

// Opens the object under its base class, so it works for whatever a row's maker returns. A failed
// open is reported and its status returned without touching the pointer. The id stays usable after
// the erase, which is how a setter can answer eWasErased for it.
Tarn::ErrorStatus eraseObject(KoDbObjectId id)
{
    KoDbObjectPointer<KoDbObject> object(id, KoDb::kForWrite);
    EXPECT_EQ(object.status(), Tarn::eOk);
    return object.status() == Tarn::eOk ? object->erase() : object.status();
}

// Holds no state: each case builds its own pair of drawings, so no case depends on another having
// run.
class GivenId : public testing::TestWithParam<Row>
{};

// Makes the id in the way the row asks for, hands it to the setter and compares the status. After
// that the other drawing is checked and destroyed, and the drawing under test has to stand on its
// own. A setter that answers correctly but leaves a link behind therefore still fails.
TEST_P(GivenId, AnswersItsStatusAndLeavesTheDrawingSound)
{
    const Setter& setter = *GetParam().setter;
    const Given given = GetParam().given;
    TwoDrawings drawings;
    KoDbObjectId id;
    switch (given) {
    case Given::kOtherDrawing: id = setter.wanted(*drawings.other); break;
    case Given::kDestroyedDrawing: {
        // Destroyed at the end of this case's braces, before the setter is called, so the id
        // outlives the drawing it came from.
        KoDbDatabase gone(true, true);
        id = setter.wanted(gone);
        break;
    }
    case Given::kErased:
        // Made in the drawing under test and erased there, so the drawing is right and being
        // erased is what is wrong with the id.
        id = setter.wanted(*drawings.own);
        EXPECT_EQ(eraseObject(id), Tarn::eOk);
        break;
    // A default-constructed id is already null.
    case Given::kNull: break;
    case Given::kWrongClass: id = setter.wrong(*drawings.own); break;
    }
    // Always called on the drawing under test, wherever the id was made.
    const Tarn::ErrorStatus status = setter.set(*drawings.own, id);
    EXPECT_EQ(status, setter.expected[static_cast<std::size_t>(given)]);
    // Has to come before the reset, while the other drawing can still be inspected: a refused
    // setter must not leave a tie in it either.
    kodb::test::expectOnlyOwnLinks(*drawings.other);
    // From here on a link left in the drawing under test would point to objects that no longer
    // exist. This happens in each case, including those that took nothing from the other drawing.
    drawings.other.reset();
    kodb::test::expectSoundAlone(*drawings.own, drawings.host, setter.exchangeRefusal[static_cast<std::size_t>(given)]);
}

// A list takes its header as owner of what it appends without the public setter's look-up; an entity of another
// drawing, or of one already gone, gets there only through the public appends, which refuse it and leave its owner.
TEST(ForeignAppend, AnEntityOfAnotherDrawingIsRefusedAndKeepsItsOwner)
{
    TwoDrawings drawings;
    // Read in a scope of its own, so the line is closed again before the loop opens it for write.
    KoDbObjectId otherOwner;
    {
        KoDbObjectPointer<KoDbEntity> line(drawings.otherLine, KoDb::kForRead);
        otherOwner = line->ownerId();
    }
    // Tries the model space and an ordinary block, so the refusal is shown for both kinds of
    // target.
    for (const KoDbObjectId target : {modelSpace(*drawings.own), newBlock(*drawings.own)}) {
        KoDbObjectPointer<KoDbBlockTableRecord> block(target, KoDb::kForWrite);
        // Closed at the end of each pass together with the block; otherwise the second pass could
        // not open the line for write again.
        KoDbObjectPointer<KoDbEntity> line(drawings.otherLine, KoDb::kForWrite);
        ASSERT_EQ(block.status(), Tarn::eOk);
        ASSERT_EQ(line.status(), Tarn::eOk);
        KoDbObjectId id;
        // Tests both overloads, with and without an id to fill in, and asks only for a refusal
        // without fixing which status it is.
        EXPECT_NE(block->appendKoDbEntity(id, line.object()), Tarn::eOk);
        EXPECT_NE(block->appendKoDbEntity(line.object()), Tarn::eOk);
        // Checked after both refusals: the line must still have the owner read at the start and
        // still belong to its own drawing.
        EXPECT_EQ(line->ownerId(), otherOwner);
        EXPECT_EQ(line->database(), drawings.other.get());
    }
    // Both drawings are still alive here, so the absence of ties can be checked from either side.
    kodb::test::expectOnlyOwnLinks(*drawings.own);
    kodb::test::expectOnlyOwnLinks(*drawings.other);
}

// Joins the two names with an underscore, as in "EntityLayer_WrongClass". GoogleTest accepts only
// letters, digits and underscores in such names and wants each to be unique, so two setters may
// not share a name.
INSTANTIATE_TEST_SUITE_P(Setters, GivenId, testing::ValuesIn(everyRow()), [](const testing::TestParamInfo<Row>& info) {
    return std::string(info.param.setter->name) + "_" + nameOf(info.param.given);
});

} // namespace
