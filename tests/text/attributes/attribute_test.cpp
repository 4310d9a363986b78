// Attribute definitions and attributes: their values, filing, drawing, and attributes made from definitions.

#include <kodb/blocks/indexes/spatial_index.h>
#include <kodb/blocks/references/block_explode.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/entities/grip_data.h>
#include <kodb/database/ids/object_iterator.h>
#include <kodb/database/legacy/legacy_record.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/curves/line.h>
#include <kodb/fields/objects/field.h>
#include <kodb/fields/objects/field_engine.h>
#include <kodb/fields/values/value.h>
#include <kodb/formats/ztx/ztx_file.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/xrecord.h>
#include <kodb/objects/scales/annotation_scale.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/objects/scales/context_collections.h>
#include <kodb/objects/scales/object_context_pe.h>
#include <kodb/objects/scales/paper_orientation.h>
#include <kodb/platform/files/file.h>
#include <kodb/runtime/host/host_preferences.h>
#include <kodb/runtime/host/internal_services.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/tables/reg_app_table.h>
#include <kodb/text/attributes/attribute.h>
#include <kodb/text/attributes/attribute_customization.h>
#include <kodb/text/editor/mtext_contents.h>
#include <kodb/text/entities/mtext_context_data.h>

#include "../entities/text_fixture.h"
#include "blocks/references/block_reference_imp.h"
#include "database/filers/binary/memory_filer.h"
#include "database/filers/exchange/bag_out_filer.h"
#include "database/filers/exchange/ztx_in_filer.h"
#include "database/objects/xdata.h"
#include "formats/ztx/ztx_out_filer.h"
#include "support/allocations/nothrow_sweep.h"
#include "support/recording_draw.h"
#include "support/viewport_sink.h"
#include "text/attributes/attribute_imp.h"
#include "text/entities/mtext/mtext_imp.h"
#include <kodb/operations/audit/audit_info.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <sstream>

namespace kodb::test {
namespace {

constexpr double kPi = std::numbers::pi;

using AttributeTest = TextTest;

std::unique_ptr<KoDbAttributeDefinition> fullDefinition(KoDbObjectId style)
{
    auto d = std::make_unique<KoDbAttributeDefinition>(KoGePoint3d(1.0, 2.0, 0.0), u"default", u"NAME", u"Your name?",
                                                       style);
    EXPECT_EQ(d->setHeight(2.5), Tarn::eOk);
    EXPECT_EQ(d->setRotation(kPi / 6), Tarn::eOk);
    EXPECT_EQ(d->setOblique(kPi / 12), Tarn::eOk);
    EXPECT_EQ(d->setWidthFactor(0.8), Tarn::eOk);
    EXPECT_EQ(d->setFieldLength(12), Tarn::eOk);
    EXPECT_EQ(d->setVerifiable(7), Tarn::eOk);
    EXPECT_EQ(d->setPreset(1), Tarn::eOk);
    EXPECT_EQ(d->setLockPositionInBlock(true), Tarn::eOk);
    return d;
}

struct AttributeState
{
    std::u16string tag, prompt, value;
    bool invisible, constant, verifiable, preset, locked;
    std::uint16_t fieldLength;
    KoDb::TextVertMode vertical;
    bool operator==(const AttributeState&) const = default;
};

AttributeState stateOf(const KoDbAttributeDefinition& d)
{
    return {d.tagConst() ? d.tagConst() : u"",
            d.promptConst() ? d.promptConst() : u"",
            d.textStringConst(),
            d.isInvisible(),
            d.isConstant(),
            d.isVerifiable(),
            d.isPreset(),
            d.lockPositionInBlock(),
            d.fieldLength(),
            d.verticalMode()};
}

TEST_F(AttributeTest, NewObjectsHaveNoTagAndFlagsAreBits)
{
    KoDbAttribute attribute;
    EXPECT_EQ(attribute.tagConst(), nullptr);
    EXPECT_EQ(attribute.tag(), nullptr);
    EXPECT_FALSE(attribute.isMTextAttribute());
    EXPECT_EQ(attribute.setInvisible(5), Tarn::eOk);
    EXPECT_TRUE(attribute.isInvisible());
    EXPECT_FALSE(attribute.isConstant());
    // Escapes in the tag become their characters.
    EXPECT_EQ(attribute.setTag(u"A\\U+00E9"), Tarn::eOk);
    EXPECT_EQ(std::u16string(attribute.tagConst()), u"A\u00E9");
    char16_t* copy = attribute.tag();
    EXPECT_EQ(std::u16string(copy), u"A\u00E9");
    delete[] copy;
    KoDbAttributeDefinition definition;
    EXPECT_EQ(definition.setConstant(2), Tarn::eOk);
    EXPECT_TRUE(definition.isConstant());
    EXPECT_FALSE(definition.isInvisible());
    EXPECT_FALSE(definition.isMTextAttributeDefinition());
}

TEST_F(AttributeTest, BinaryAndExchangeRecordsGiveTheDefinitionBack)
{
    const auto definition = fullDefinition(mStyle);
    const AttributeState state = stateOf(*definition);
    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsfR14, KoDb::kZsf2007, KoDb::kZsfCurrent}) {
        KoDbMemoryZsfFiler filer;
        filer.setAllowNoDatabase(true);
        filer.setVersion(version, KoDb::kMReleaseCurrent);
        ASSERT_EQ(definition->zsfOutFields(&filer), Tarn::eOk);
        ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
        KoDbAttributeDefinition read;
        ASSERT_EQ(read.zsfInFields(&filer), Tarn::eOk) << version;
        // Older drawing files keep the lock in extended data, which a definition in no database has not got.
        AttributeState expected = state;
        expected.locked = version >= KoDb::kZsf2010;
        EXPECT_EQ(stateOf(read), expected) << version;
        EXPECT_NEAR(read.height(), 2.5, 1e-12);
    }
    BagOutFiler out;
    ASSERT_EQ(definition->ztxOutFields(&out), Tarn::eOk);
    resbuf* chain = out.getResBufChain();

    BagInFiler in(chain->rbnext, &mDrawing);
    in.haltAtClassBoundries(true);
    KoDbAttributeDefinition read;
    EXPECT_EQ(read.ztxInFields(&in), Tarn::eOk);
    EXPECT_EQ(stateOf(read), state);
    EXPECT_NEAR(read.rotation(), kPi / 6, 1e-12);
    (void)koutRelRb(chain);

    erstruc record;
    ASSERT_EQ(definition->fillLegacyRecord(record), Tarn::eOk);
    EXPECT_EQ(record.kind(), 15);
    KoDbAttributeDefinition fromRecord;
    ASSERT_EQ(fromRecord.setFromLegacyRecord(record), Tarn::eOk);
    AttributeState expected = state;
    expected.locked = false;
    EXPECT_EQ(stateOf(fromRecord), expected);
}

TEST_F(AttributeTest, ExchangeRecordsWithoutARequiredGroupAreRefused)
{
    KoDbAttribute attribute(KoGePoint3d(), u"v", u"T", mStyle);
    for (const std::int16_t missing : {2, 70}) {
        BagOutFiler out;
        ASSERT_EQ(attribute.ztxOutFields(&out), Tarn::eOk);
        resbuf* chain = out.getResBufChain();
        bool inAttribute = false;
        for (resbuf* item = chain; item && item->rbnext; item = item->rbnext) {
            if (item->restype == 100 && item->resval.rstring &&
                std::u16string(item->resval.rstring) == u"KoDbAttribute")
                inAttribute = true;
            if (inAttribute && item->rbnext->restype == missing) {
                resbuf* gone = item->rbnext;
                item->rbnext = gone->rbnext;
                gone->rbnext = nullptr;
                (void)koutRelRb(gone);
                break;
            }
        }
        BagInFiler in(chain->rbnext, &mDrawing);
        in.haltAtClassBoundries(true);
        KoDbAttribute read;
        EXPECT_EQ(read.ztxInFields(&in), Tarn::eMissingZtxField) << missing;
        (void)koutRelRb(chain);
    }
}

// Flag bits 4 to 7 mean nothing: the audit finds them as one error and, fixing, keeps the low four.
TEST_F(AttributeTest, UnknownFlagBitsAuditAsOneError)
{
    auto* definition = new KoDbAttributeDefinition(KoGePoint3d(), u"v", u"T", u"P", mStyle);
    ASSERT_EQ(definition->setHeight(1.0), Tarn::eOk);
    const KoDbObjectId id = add(definition);
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForWrite), Tarn::eOk);
    auto* opened = KoDbAttributeDefinition::cast(object);
    opened->definitionImp()->flags = 0x13;
    for (const bool fix : {false, true}) {
        KoDbAuditInfo info;
        info.setFixErrors(fix);
        EXPECT_EQ(opened->audit(&info), fix ? Tarn::eFixedAllErrors : Tarn::eLeftErrorsUnfixed);
        EXPECT_EQ(info.numErrors(), 1);
    }
    EXPECT_EQ(opened->definitionImp()->flags, 3);
    EXPECT_TRUE(opened->isInvisible());
    EXPECT_TRUE(opened->isConstant());
    (void)object->close();
}

// The attribute lands where the definition stands in the transformed block, and looks as it does there.
TEST_F(AttributeTest, TheBlockTransformCarriesTheDefinitionsGeometry)
{
    const auto definition = fullDefinition(mStyle);
    {
        KoDbAttribute attribute;
        ASSERT_EQ(attribute.setAttributeFromBlock(definition.get(), KoGeMatrix3d()), Tarn::eOk);
        EXPECT_EQ(std::u16string(attribute.tagConst()), u"NAME");
        EXPECT_EQ(std::u16string(attribute.textStringConst()), u"default");
        // Of the flags only invisibility reaches the attribute; the others are the definition's business.
        EXPECT_FALSE(attribute.isVerifiable());
        EXPECT_FALSE(attribute.isInvisible());
        EXPECT_TRUE(attribute.lockPositionInBlock());
        EXPECT_EQ(attribute.fieldLength(), 12);
        EXPECT_NEAR(attribute.rotation(), kPi / 6, 1e-9);
        EXPECT_NEAR(attribute.oblique(), kPi / 12, 1e-9);
        EXPECT_NEAR(attribute.height(), 2.5, 1e-9);
        EXPECT_NEAR(attribute.widthFactor(), 0.8, 1e-9);
        EXPECT_TRUE(attribute.position().isEqualTo(definition->position()))
            << attribute.position().x << "," << attribute.position().y << "," << attribute.position().z;
        EXPECT_TRUE(attribute.normal().isEqualTo(KoGeVector3d::kZAxis))
            << attribute.normal().x << "," << attribute.normal().y << "," << attribute.normal().z;
    }
    {
        ASSERT_EQ(definition->setThickness(1.0), Tarn::eOk);
        KoDbAttribute attribute;
        ASSERT_EQ(attribute.setAttributeFromBlock(definition.get(), KoGeMatrix3d::scaling(2.0)), Tarn::eOk);
        EXPECT_NEAR(attribute.height(), 5.0, 1e-9);
        EXPECT_NEAR(attribute.thickness(), 2.0, 1e-9);
        EXPECT_NEAR(attribute.widthFactor(), 0.8, 1e-9);
        EXPECT_TRUE(attribute.position().isEqualTo(KoGePoint3d(2.0, 4.0, 0.0)));
    }
    {
        KoDbAttributeDefinition plain(KoGePoint3d(), u"v", u"T", u"P", mStyle);
        ASSERT_EQ(plain.setHeight(1.0), Tarn::eOk);
        KoGeMatrix3d stretch;
        stretch(0, 0) = 2.0;
        KoDbAttribute attribute;
        ASSERT_EQ(attribute.setAttributeFromBlock(&plain, stretch), Tarn::eOk);
        EXPECT_NEAR(attribute.widthFactor(), 2.0, 1e-9);
        EXPECT_NEAR(attribute.height(), 1.0, 1e-9);
        KoGeMatrix3d mirror;
        mirror(0, 0) = -1.0;
        KoDbAttribute mirrored;
        ASSERT_EQ(mirrored.setAttributeFromBlock(&plain, mirror), Tarn::eOk);
        EXPECT_TRUE(mirrored.normal().isEqualTo(-KoGeVector3d::kZAxis));
    }
}

// A block with definitions inserted with values: the reference carries its attributes, which follow ATTMODE.
TEST_F(AttributeTest, AReferenceCarriesTheAttributesOfItsBlock)
{
    const KoDbObjectId block = addBlock(mDrawing, u"TITLE");
    appendToBlock(block, fullDefinition(mStyle).release());
    auto* hidden = new KoDbAttributeDefinition(KoGePoint3d(0.0, -3.0, 0.0), u"secret", u"CODE", u"Code?", mStyle);
    ASSERT_EQ(hidden->setInvisible(1), Tarn::eOk);
    appendToBlock(block, hidden);

    auto* reference = new KoDbBlockReference(KoGePoint3d(10.0, 0.0, 0.0), block);
    const KoDbObjectId referenceId = add(reference);
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, referenceId, KoDb::kForWrite), Tarn::eOk);
    auto* opened = KoDbBlockReference::cast(object);
    KoDbObject* blockObject = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(blockObject, block, KoDb::kForRead), Tarn::eOk);
    std::unique_ptr<KoDbBlockTableRecordIterator> it;
    {
        KoDbBlockTableRecordIterator* raw = nullptr;
        ASSERT_EQ(KoDbBlockTableRecord::cast(blockObject)->newIterator(raw), Tarn::eOk);
        it.reset(raw);
    }
    int made = 0;
    for (; !it->done(); it->step()) {
        KoDbEntity* entity = nullptr;
        ASSERT_EQ(it->getEntity(entity, KoDb::kForRead), Tarn::eOk);
        if (const auto* definition = KoDbAttributeDefinition::cast(entity)) {
            auto* attribute = new KoDbAttribute;
            ASSERT_EQ(attribute->setAttributeFromBlock(definition, opened->blockTransform()), Tarn::eOk);
            if (!definition->isPreset()) {
                ASSERT_EQ(attribute->setTextString(u"value"), Tarn::eOk);
            }
            KoDbObjectId id;
            ASSERT_EQ(opened->appendAttribute(id, attribute), Tarn::eOk);
            EXPECT_FALSE(id.isNull());
            ASSERT_EQ(attribute->close(), Tarn::eOk);
            ++made;
        }
        (void)entity->close();
    }
    (void)blockObject->close();
    EXPECT_EQ(made, 2);
    EXPECT_TRUE(opened->hasAttributes());
    ASSERT_EQ(opened->close(), Tarn::eOk);

    ASSERT_EQ(kodbOpenKoDbObject(object, referenceId, KoDb::kForRead), Tarn::eOk);
    std::unique_ptr<KoDbObjectIterator> attributes(KoDbBlockReference::cast(object)->attributeIterator());
    std::vector<KoDbObjectId> ids;
    for (attributes->start(); !attributes->done(); attributes->step())
        ids.push_back(attributes->objectId());
    (void)object->close();
    ASSERT_EQ(ids.size(), 2u);
    KoDbObject* first = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(first, ids[0], KoDb::kForRead), Tarn::eOk);
    const auto* name = KoDbAttribute::cast(first);
    ASSERT_TRUE(name);
    EXPECT_EQ(std::u16string(name->tagConst()), u"NAME");
    EXPECT_EQ(std::u16string(name->textStringConst()), u"default");
    EXPECT_EQ(name->blockId(), mDrawing.currentSpaceId());
    EXPECT_TRUE(name->position().isEqualTo(KoGePoint3d(11.0, 2.0, 0.0))) << name->position().x;
    (void)first->close();
    ASSERT_EQ(kodbOpenKoDbObject(object, referenceId, KoDb::kForRead), Tarn::eOk);
    EXPECT_TRUE(hasLockedAttribute(KoDbBlockReference::cast(object)));
    (void)object->close();

    // Moved, the reference carries its attributes; a transformed copy holds moved copies of them.
    ASSERT_EQ(kodbOpenKoDbObject(object, referenceId, KoDb::kForWrite), Tarn::eOk);
    auto* moved = KoDbBlockReference::cast(object);
    ASSERT_EQ(moved->transformBy(KoGeMatrix3d::translation(KoGeVector3d(0.0, 5.0, 0.0))), Tarn::eOk);
    KoDbEntity* copy = nullptr;
    ASSERT_EQ(moved->getTransformedCopy(KoGeMatrix3d::translation(KoGeVector3d(1.0, 0.0, 0.0)), copy), Tarn::eOk);
    KoArray<KoDbEntity*> pieces;
    kodbExplodeBlock(moved, pieces, false);
    ASSERT_EQ(moved->close(), Tarn::eOk);
    std::unique_ptr<KoDbEntity> heldCopy(copy);
    std::unique_ptr<KoDbObjectIterator> copied(KoDbBlockReference::cast(copy)->attributeIterator());
    std::vector<KoGePoint3d> copiedAt;
    for (copied->start(); !copied->done(); copied->step())
        if (const auto* attribute = KoDbAttribute::cast(copied->entity()))
            copiedAt.push_back(attribute->position());
    ASSERT_EQ(copiedAt.size(), 2u);
    EXPECT_TRUE(copiedAt[0].isEqualTo(KoGePoint3d(12.0, 7.0, 0.0)));
    ASSERT_EQ(kodbOpenKoDbObject(first, ids[0], KoDb::kForRead), Tarn::eOk);
    EXPECT_TRUE(KoDbAttribute::cast(first)->position().isEqualTo(KoGePoint3d(11.0, 7.0, 0.0)));
    (void)first->close();

    // Exploded, the visible attribute becomes a text with its value; the invisible one and the definitions go.
    std::vector<std::u16string> texts;
    for (KoDbEntity* piece : pieces) {
        if (piece->isA() == KoDbText::desc())
            texts.push_back(KoDbText::cast(piece)->textStringConst());
        EXPECT_FALSE(KoDbAttributeDefinition::cast(piece));
        delete piece;
    }
    EXPECT_EQ(texts, std::vector<std::u16string>{u"default"});
}

// A damaged drawing can name as an attribute's owner a handle that holds no object: the attribute's changes then
// have nobody to tell, and closing it is no failure.
TEST_F(AttributeTest, AnAttributeWhoseOwnerIsGoneClosesAfterAChange)
{
    const KoDbObjectId block = addBlock(mDrawing, u"TITLE");
    auto* reference = new KoDbBlockReference(KoGePoint3d(10.0, 0.0, 0.0), block);
    const KoDbObjectId referenceId = add(reference);
    KoDbObjectPointer<KoDbBlockReference> opened(referenceId, KoDb::kForWrite);
    ASSERT_EQ(opened.status(), Tarn::eOk);
    auto* attribute = new KoDbAttribute(KoGePoint3d(0.0, 0.0, 0.0), u"value", u"NAME", mStyle);
    KoDbObjectId attributeId;
    ASSERT_EQ(opened->appendAttribute(attributeId, attribute), Tarn::eOk);
    ASSERT_EQ(attribute->close(), Tarn::eOk);
    ASSERT_EQ(opened.close(), Tarn::eOk);

    KoDbObjectId nothing;
    ASSERT_EQ(mDrawing.getKoDbObjectId(nothing, true, KoDbHandle(0xFFFFF)), Tarn::eOk);
    KoDbObjectPointer<KoDbAttribute> changed(attributeId, KoDb::kForWrite);
    ASSERT_EQ(changed.status(), Tarn::eOk);
    ASSERT_EQ(changed->setOwnerId(nothing), Tarn::eOk);
    ASSERT_EQ(changed->setTextString(u"changed"), Tarn::eOk);
    EXPECT_EQ(changed.close(), Tarn::eOk);
}

// A drawing's context, so that the attributes read its ATTMODE.
class DrawingContext : public KoGiContext
{
public:
    explicit DrawingContext(KoDbDatabase* database) : mDatabase(database) {}
    KoDbDatabase* database() const override { return mDatabase; }
    bool isPlotGeneration() const override { return false; }
    bool isPsOut() const override { return false; }
    bool isBoundaryClipping() const override { return false; }

private:
    KoDbDatabase* mDatabase;
};

class DrawingDraw : public RecordingDraw
{
public:
    explicit DrawingDraw(KoDbDatabase* database) : mContext(database) {}
    KoGiContext* context() override { return &mContext; }

private:
    DrawingContext mContext;
};

std::size_t textsDrawn(const RecordingDraw& draw)
{
    std::size_t count = 0;
    for (const std::string& line : draw.lines())
        count += line.rfind("styledText", 0) == 0 ? 1 : 0;
    return count;
}

TEST_F(AttributeTest, AttmodeDecidesWhichAttributesDraw)
{
    KoDbAttribute shown(KoGePoint3d(), u"A", u"T", mStyle);
    KoDbAttribute hidden(KoGePoint3d(), u"B", u"U", mStyle);
    ASSERT_EQ(hidden.setInvisible(1), Tarn::eOk);
    for (const auto& [mode, drawn] : {std::pair{0, 0u}, std::pair{1, 1u}, std::pair{2, 2u}}) {
        ASSERT_EQ(mDrawing.setAttmode(static_cast<std::int16_t>(mode)), Tarn::eOk);
        DrawingDraw draw(&mDrawing);
        (void)shown.worldDraw(&draw);
        (void)hidden.worldDraw(&draw);
        EXPECT_EQ(textsDrawn(draw), drawn) << mode;
    }
    // Without a drawing the invisible flag alone decides.
    RecordingDraw bare;
    (void)shown.worldDraw(&bare);
    (void)hidden.worldDraw(&bare);
    EXPECT_EQ(textsDrawn(bare), 1u);
}

} // namespace
} // namespace kodb::test

namespace kodb::test {
namespace {

// The sample for the host's property display: an attribute on a reference to a new anonymous block.
TEST_F(AttributeTest, AReferenceHandsAnAttributeThatDrawsPerViewportToTheGraphicsSystem)
{
    // The block is not annotative, so the reference draws in its world draw; one attribute of each form is.
    const KoDbObjectId block = addBlock(mDrawing, u"PLAIN");
    const KoDbObjectId referenceId = add(new KoDbBlockReference(KoGePoint3d(10.0, 0.0, 0.0), block));
    KoDbObjectPointer<KoDbBlockReference> opened(referenceId, KoDb::kForWrite);
    const auto attach = [&](const char16_t* tag, bool annotative, bool multiline) {
        auto* attribute = new KoDbAttribute(KoGePoint3d(12.0, 1.0, 0.0), u"x", tag, mStyle);
        ASSERT_EQ(opened->appendAttribute(attribute), Tarn::eOk);
        if (annotative) {
            ASSERT_EQ(kodbSetAnnotative(attribute, true), Tarn::eOk);
        }
        if (multiline) {
            ASSERT_EQ(attribute->convertIntoMTextAttribute(true), Tarn::eOk);
        }
        ASSERT_EQ(attribute->close(), Tarn::eOk);
    };
    attach(u"SHOWN", false, false);
    attach(u"SCALED", true, false);
    attach(u"SCALEDLINES", true, true);
    DrawingDraw draw(&mDrawing);
    EXPECT_TRUE(opened->worldDraw(&draw));
    // The plain one draws its text at once; the two annotative ones go to the graphics system as drawables.
    EXPECT_EQ(textsDrawn(draw), 1u);
    EXPECT_EQ(std::count(draw.lines().begin(), draw.lines().end(), "draw"), 2);
}

TEST_F(AttributeTest, TheSampleAttributeHangsOnAReferenceInModelSpace)
{
    KoDbAttribute probe;
    auto* pe = KoDbPropertyFilterCustomizationPE::cast(probe.queryX(KoDbPropertyFilterCustomizationPE::desc()));
    ASSERT_TRUE(pe);
    EXPECT_FALSE(pe->filteringSwitchedOff());
    KoDbObjectId sample;
    ASSERT_TRUE(pe->makeSampleObject(&mDrawing, KoDbAttribute::desc(), sample, nullptr));
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, sample, KoDb::kForRead), Tarn::eOk);
    ASSERT_TRUE(KoDbAttribute::cast(object));
    const KoDbObjectId owner = object->ownerId();
    (void)object->close();
    ASSERT_EQ(kodbOpenKoDbObject(object, owner, KoDb::kForRead), Tarn::eOk);
    ASSERT_TRUE(KoDbBlockReference::cast(object));
    EXPECT_EQ(object->ownerId(), mDrawing.currentSpaceId());
    (void)object->close();
}

} // namespace
} // namespace kodb::test

namespace kodb::test {
namespace {

// Saved and read back in every version, a reference keeps its attributes, and the lock survives formats that
// keep it as extended data.
TEST_F(AttributeTest, EveryDrawingFileGivesTheAttributesBack)
{
    const KoDbObjectId block = addBlock(mDrawing, u"TAG");
    auto* definition = new KoDbAttributeDefinition(KoGePoint3d(1.0, 1.0, 0.0), u"d", u"NAME", u"Name?", mStyle);
    ASSERT_EQ(definition->setHeight(1.0), Tarn::eOk);
    ASSERT_EQ(definition->setLockPositionInBlock(true), Tarn::eOk);
    ASSERT_EQ(definition->setFieldLength(9), Tarn::eOk);
    appendToBlock(block, definition);
    auto* reference = new KoDbBlockReference(KoGePoint3d(5.0, 0.0, 0.0), block);
    auto* attribute = new KoDbAttribute(KoGePoint3d(6.0, 1.0, 0.0), u"Ada", u"NAME", mStyle);
    ASSERT_EQ(attribute->setHeight(1.0), Tarn::eOk);
    ASSERT_EQ(attribute->setLockPositionInBlock(true), Tarn::eOk);
    ASSERT_EQ(attribute->setInvisible(1), Tarn::eOk);
    const KoDbObjectId referenceId = add(reference);
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, referenceId, KoDb::kForWrite), Tarn::eOk);
    KoDbObjectId attributeId;
    ASSERT_EQ(KoDbBlockReference::cast(object)->appendAttribute(attributeId, attribute), Tarn::eOk);
    ASSERT_EQ(attribute->close(), Tarn::eOk);
    ASSERT_EQ(object->close(), Tarn::eOk);

    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsfCurrent, KoDb::kZsf2007, KoDb::kZsf2004, KoDb::kZsfR14}) {
        SCOPED_TRACE(version);
        TempFolder folder;
        KoDbDatabase back(false, true);
        ASSERT_TRUE(saveAndReadBack(mDrawing, version, folder, back));
        KoDbObjectId id;
        ASSERT_EQ(back.getKoDbObjectId(id, false, attributeId.handle()), Tarn::eOk);
        ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead), Tarn::eOk);
        const auto* read = KoDbAttribute::cast(object);
        ASSERT_TRUE(read);
        EXPECT_EQ(std::u16string(read->tagConst()), u"NAME");
        EXPECT_EQ(std::u16string(read->textStringConst()), u"Ada");
        EXPECT_TRUE(read->isInvisible());
        EXPECT_TRUE(read->lockPositionInBlock());
        EXPECT_TRUE(read->position().isEqualTo(KoGePoint3d(6.0, 1.0, 0.0)));
        // The lock's extended data are taken back into the flag.
        resbuf* xdata = read->xData(u"KoDbAttr");
        EXPECT_TRUE(!xdata || !xdata->rbnext);
        (void)koutRelRb(xdata);
        const KoDbObjectId referenceBack = read->ownerId();
        (void)object->close();
        ASSERT_EQ(kodbOpenKoDbObject(object, referenceBack, KoDb::kForRead), Tarn::eOk);
        ASSERT_TRUE(KoDbBlockReference::cast(object));
        EXPECT_TRUE(KoDbBlockReference::cast(object)->hasAttributes());
        (void)object->close();
    }
}

} // namespace
} // namespace kodb::test

namespace kodb::test {
namespace {

// The grips of a reference go on with those of its attributes; an attribute's grip moves the attribute alone.
TEST_F(AttributeTest, AReferenceHandsOutTheGripsOfItsAttributes)
{
    const KoDbObjectId block = addBlock(mDrawing, u"G");
    auto* reference = new KoDbBlockReference(KoGePoint3d(), block);
    const KoDbObjectId referenceId = add(reference);
    KoDbObjectPointer<KoDbBlockReference> opened(referenceId, KoDb::kForWrite);
    ASSERT_EQ(opened.status(), Tarn::eOk);
    auto* attribute = new KoDbAttribute(KoGePoint3d(3.0, 0.0, 0.0), u"v", u"T", mStyle);
    KoDbObjectId attributeId;
    ASSERT_EQ(opened->appendAttribute(attributeId, attribute), Tarn::eOk);
    ASSERT_EQ(attribute->close(), Tarn::eOk);
    KoArray<KoDbGripData*> grips;
    ASSERT_EQ(opened->getGripPoints(grips, 1.0, 1, KoGeVector3d::kZAxis, 0), Tarn::eOk);
    ASSERT_EQ(grips.length(), 2);
    EXPECT_TRUE(grips[1]->gripPoint().isEqualTo(KoGePoint3d(3.0, 0.0, 0.0)));
    KoArray<void*> moved;
    moved.append(grips[1]->appData());
    ASSERT_EQ(opened->moveGripPointsAt(moved, KoGeVector3d(0.0, 2.0, 0.0), 0), Tarn::eOk);
    EXPECT_TRUE(opened->position().isEqualTo(KoGePoint3d()));
    for (KoDbGripData* grip : grips)
        delete grip;
    opened->gripStatus(1);
    // Drawn with the reference, the attribute carries its ordinal as its selection marker, which names it again.
    RecordingDraw draw;
    (void)opened->worldDraw(&draw);
    EXPECT_NE(std::find(draw.lines().begin(), draw.lines().end(), "marker 1"), draw.lines().end());
    KoArray<KoDbObjectId> path;
    path.append(referenceId);
    path.append(attributeId);
    KoArray<std::int64_t> markers;
    ASSERT_EQ(opened->getGsMarkersAtSubentPath(KoDbFullSubentPath(path, KoDbSubentId()), markers), Tarn::eOk);
    ASSERT_EQ(markers.length(), 1);
    EXPECT_EQ(markers[0], 1);
    ASSERT_EQ(opened.close(), Tarn::eOk);
    KoDbObjectPointer<KoDbAttribute> back(attributeId, KoDb::kForRead);
    ASSERT_EQ(back.status(), Tarn::eOk);
    EXPECT_TRUE(back->position().isEqualTo(KoGePoint3d(3.0, 2.0, 0.0)));
}

} // namespace
} // namespace kodb::test

namespace kodb::test {
namespace {

// A multi-line attribute lies in files as one attribute a line beside a record of the whole; reading puts it
// back together, in every version.
// The MText follows the width factor through a leading width code, and takes the strings set on the attribute.
TEST_F(AttributeTest, AMultiLineAttributeKeepsItsMTextInStepWithItsText)
{
    KoDbAttribute attribute(KoGePoint3d(1.0, 1.0, 0.0), u"ABC", u"NAME", mStyle);
    ASSERT_EQ(attribute.setHeight(2.0), Tarn::eOk);
    ASSERT_EQ(attribute.convertIntoMTextAttribute(true), Tarn::eOk);
    const auto contents = [&] {
        char16_t* text = attribute.getMTextAttributeConst()->contents();
        std::u16string kept(text ? text : u"");
        delete[] text;
        return kept;
    };
    EXPECT_EQ(contents(), u"ABC");
    EXPECT_EQ(std::u16string(attribute.textStringConst()), u"ABC");
    ASSERT_EQ(attribute.setWidthFactor(0.75), Tarn::eOk);
    ASSERT_EQ(attribute.updateMTextAttribute(), Tarn::eOk);
    EXPECT_EQ(contents(), u"\\W0.7500;ABC");
    ASSERT_EQ(attribute.setWidthFactor(0.5), Tarn::eOk);
    ASSERT_EQ(attribute.updateMTextAttribute(), Tarn::eOk);
    EXPECT_EQ(contents(), u"\\W0.5000;ABC") << "the code is replaced, not added";
    ASSERT_EQ(attribute.setWidthFactor(1.0), Tarn::eOk);
    ASSERT_EQ(attribute.updateMTextAttribute(), Tarn::eOk);
    EXPECT_EQ(contents(), u"ABC");
    EXPECT_EQ(kodb::attributes::withWidthCode(u"\\Wab", 1.0), u"\\Wab") << "too short to be a code";
    EXPECT_EQ(kodb::attributes::withWidthCode(u"\\Wabcdef", 1.0), u"\\Wabcdef") << "no end, no code";
    EXPECT_DOUBLE_EQ(attribute.getMTextAttributeConst()->textHeight(), 2.0);

    // A new string becomes the MText's contents; the single-line text is its plain text.
    ASSERT_EQ(attribute.setTextString(u"one\\Ptwo"), Tarn::eOk);
    EXPECT_EQ(contents(), u"one\\Ptwo");
    EXPECT_EQ(std::u16string(attribute.textStringConst()), u"one\r\ntwo");
    // A multi-line attribute that has lost its MText refuses a string.
    std::unique_ptr<KoDbMText> lost = std::move(attribute.attributeImp()->mtext);
    EXPECT_EQ(attribute.setTextString(u"x"), Tarn::eInvalidContext);
}

// A new justification keeps an attribute's MText where it stands and moves the alignment point with its location; a
// definition's MText keeps its location.
TEST_F(AttributeTest, ANewJustificationMovesTheLocationOfAnAttributesMTextOnly)
{
    KoDbAttribute attribute(KoGePoint3d(1.0, 1.0, 0.0), u"ABC", u"NAME", mStyle);
    KoDbAttributeDefinition definition(KoGePoint3d(1.0, 1.0, 0.0), u"ABC", u"NAME", u"?", mStyle);
    for (KoDbText* text : std::initializer_list<KoDbText*>{&attribute, &definition}) {
        SCOPED_TRACE(text == &definition ? "definition" : "attribute");
        ASSERT_EQ(text->setHeight(2.0), Tarn::eOk);
        KoDbImpAttribute& a = *kodb::attributes::implementationOf(text);
        ASSERT_EQ(kodbiConvertIntoMTextAttribute(text), Tarn::eOk);
        ASSERT_EQ(text->setHorizontalMode(KoDb::kTextCenter), Tarn::eOk);
        ASSERT_EQ(text->setVerticalMode(KoDb::kTextVertMid), Tarn::eOk);
        ASSERT_EQ(text->setAlignmentPoint(KoGePoint3d(1.0, 1.0, 0.0)), Tarn::eOk);
        a.alignMText();
        const KoDbMText& mtext = *a.mtext;
        EXPECT_EQ(mtext.attachment(), KoDbMText::kMiddleCenter);
        if (text == &definition) {
            EXPECT_TRUE(mtext.location().isEqualTo(KoGePoint3d(1.0, 1.0, 0.0)));
        } else {
            EXPECT_FALSE(mtext.location().isEqualTo(KoGePoint3d(1.0, 1.0, 0.0)));
        }
        EXPECT_TRUE(text->alignmentPoint().isEqualTo(mtext.location()));
    }
    // A text converted with that justification keeps its place.
    KoDbAttribute centred(KoGePoint3d(), u"ABC", u"NAME", mStyle);
    ASSERT_EQ(centred.setHorizontalMode(KoDb::kTextCenter), Tarn::eOk);
    ASSERT_EQ(centred.setVerticalMode(KoDb::kTextVertMid), Tarn::eOk);
    ASSERT_EQ(centred.setAlignmentPoint(KoGePoint3d(3.0, 3.0, 0.0)), Tarn::eOk);
    ASSERT_EQ(centred.convertIntoMTextAttribute(true), Tarn::eOk);
    EXPECT_TRUE(centred.alignmentPoint().isEqualTo(KoGePoint3d(3.0, 3.0, 0.0)));
    EXPECT_TRUE(centred.getMTextAttributeConst()->location().isEqualTo(KoGePoint3d(3.0, 3.0, 0.0)));
    // Outside a database an attribute's MText follows a new point at once; a definition's waits for the update.
    ASSERT_EQ(centred.setAlignmentPoint(KoGePoint3d(4.0, 3.0, 0.0)), Tarn::eOk);
    EXPECT_TRUE(centred.getMTextAttributeConst()->location().isEqualTo(KoGePoint3d(4.0, 3.0, 0.0)));
    // Drawing changes nothing of the attribute itself, whatever justification its MText had.
    (void)centred.attributeImp()->mtext->setAttachment(KoDbMText::kBottomRight);
    RecordingDraw draw;
    (void)centred.worldDraw(&draw);
    EXPECT_TRUE(centred.alignmentPoint().isEqualTo(KoGePoint3d(4.0, 3.0, 0.0)));
    // A grip of the MText of an attribute at the left of its baseline moves the attribute, and it stays moved.
    KoDbAttribute left(KoGePoint3d(1.0, 1.0, 0.0), u"ABC", u"NAME", mStyle);
    ASSERT_EQ(left.convertIntoMTextAttribute(true), Tarn::eOk);
    KoArray<std::int32_t> first;
    first.append(0);
    const KoGePoint3d before = left.getMTextAttributeConst()->location();
    ASSERT_EQ(left.moveGripPointsAt(first, KoGeVector3d(1.0, 0.0, 0.0)), Tarn::eOk);
    ASSERT_EQ(left.updateMTextAttribute(), Tarn::eOk);
    EXPECT_TRUE(left.getMTextAttributeConst()->location().isEqualTo(before + KoGeVector3d(1.0, 0.0, 0.0)));
    EXPECT_TRUE(left.position().isEqualTo(left.getMTextAttributeConst()->location()));
    const KoGePoint3d kept = definition.getMTextAttributeDefinitionConst()->location();
    ASSERT_EQ(definition.setAlignmentPoint(kept + KoGeVector3d(1.0, 0.0, 0.0)), Tarn::eOk);
    EXPECT_TRUE(definition.getMTextAttributeDefinitionConst()->location().isEqualTo(kept));
}

// Mirrored while MIRRTEXT is off, a multi-line attribute stays readable: its modes come from its MText's attachment
// again and its alignment point is the MText's location.
TEST_F(AttributeTest, AMirroredMultiLineAttributeTakesItsModesFromItsMText)
{
    ASSERT_EQ(mDrawing.setMirrtext(false), Tarn::eOk);
    const KoDbObjectId block = addBlock(mDrawing, u"MMI");
    const KoDbObjectId referenceId = add(new KoDbBlockReference(KoGePoint3d(), block));
    auto* attribute = new KoDbAttribute(KoGePoint3d(2.0, 1.0, 0.0), u"ABC", u"NAME", mStyle);
    ASSERT_EQ(attribute->setHorizontalMode(KoDb::kTextRight), Tarn::eOk);
    ASSERT_EQ(attribute->setVerticalMode(KoDb::kTextTop), Tarn::eOk);
    ASSERT_EQ(attribute->setAlignmentPoint(KoGePoint3d(2.0, 1.0, 0.0)), Tarn::eOk);
    ASSERT_EQ(attribute->convertIntoMTextAttribute(true), Tarn::eOk);
    {
        KoDbObjectPointer<KoDbBlockReference> opened(referenceId, KoDb::kForWrite);
        ASSERT_EQ(opened->appendAttribute(attribute), Tarn::eOk);
    }
    KoGeMatrix3d mirror;
    mirror(0, 0) = -1.0;
    ASSERT_EQ(attribute->transformBy(mirror), Tarn::eOk);
    const KoDbMText* mtext = attribute->getMTextAttributeConst();
    KoDb::TextHorzMode horizontal = KoDb::kTextLeft;
    KoDb::TextVertMode vertical = KoDb::kTextBase;
    kodbSplitCodeAndGroup(mtext->attachment(), horizontal, vertical);
    EXPECT_EQ(attribute->horizontalMode(), horizontal);
    EXPECT_EQ(attribute->verticalMode(), vertical);
    EXPECT_TRUE(attribute->alignmentPoint().isEqualTo(mtext->location()));
    EXPECT_LT(mtext->location().x, 0.0) << "mirrored about the YZ plane";
    ASSERT_EQ(attribute->close(), Tarn::eOk);
}

// The lines of a multi-line definition in a dynamic block's representation keep the tag of its element.
TEST_F(AttributeTest, TheLinesOfADefinitionKeepItsRepresentationTag)
{
    const KoDbObjectId block = addBlock(mDrawing, u"REP");
    auto* definition = new KoDbAttributeDefinition(KoGePoint3d(), u"x", u"TAG", u"?", mStyle);
    ASSERT_EQ(definition->setHeight(1.0), Tarn::eOk);
    ASSERT_EQ(definition->convertIntoMTextAttributeDefinition(true), Tarn::eOk);
    ASSERT_EQ(definition->setTextString(u"first\\Psecond"), Tarn::eOk);
    ASSERT_TRUE(kodb::registerApplication(&mDrawing, u"KoDbBlockRepETag"));
    resbuf* tag = koutBuildList(1001, u"KoDbBlockRepETag", 1070, 7, 0);
    ASSERT_EQ(definition->setXData(tag), Tarn::eOk);
    (void)koutRelRb(tag);
    KoDbObjectId definitionId;
    {
        KoDbObjectPointer<KoDbBlockTableRecord> owner(block, KoDb::kForWrite);
        ASSERT_EQ(owner->appendKoDbEntity(definitionId, definition), Tarn::eOk);
        ASSERT_EQ(definition->close(), Tarn::eOk);
    }
    {
        KoDbObjectPointer<KoDbAttributeDefinition> opened(definitionId, KoDb::kForWrite);
        ASSERT_EQ(kodb::attributes::decomposeForOlderFormat(*kodb::attributes::implementationOf(opened.object())),
                  Tarn::eOk);
    }
    KoDbObjectPointer<KoDbBlockTableRecord> owner(block, KoDb::kForRead);
    KoDbBlockTableRecordIterator* iterator = nullptr;
    ASSERT_EQ(owner->newIterator(iterator), Tarn::eOk);
    int lines = 0;
    for (; !iterator->done(); iterator->step()) {
        KoDbObjectId id;
        ASSERT_EQ(iterator->getEntityId(id), Tarn::eOk);
        KoDbObjectPointer<KoDbAttributeDefinition> line(id, KoDb::kForRead);
        if (line.status() != Tarn::eOk || std::u16string(line->tagConst()) != u"TAG_002")
            continue;
        ++lines;
        EXPECT_EQ(std::u16string(line->textStringConst()), u"second");
        resbuf* kept = line->xData(u"KoDbBlockRepETag");
        ASSERT_NE(kept, nullptr);
        ASSERT_NE(kept->rbnext, nullptr);
        EXPECT_EQ(kept->rbnext->resval.rint, 7);
        (void)koutRelRb(kept);
    }
    delete iterator;
    EXPECT_EQ(lines, 1);
}

// An attribute made from a definition of an annotative block shows at the current annotation scale.
TEST_F(AttributeTest, AnAttributeOfAnAnnotativeBlockTakesTheCurrentScale)
{
    const KoDbObjectId block = addBlock(mDrawing, u"ANNO");
    auto* definition = new KoDbAttributeDefinition(KoGePoint3d(1, 0, 0), u"v", u"TAG", u"?", mStyle);
    {
        KoDbObjectPointer<KoDbBlockTableRecord> owner(block, KoDb::kForWrite);
        ASSERT_EQ(KoDbAnnotativeObjectPE::of(owner.object())->setAnnotative(owner.object(), true), Tarn::eOk);
        ASSERT_EQ(owner->appendKoDbEntity(definition), Tarn::eOk);
    }
    const KoDbObjectId referenceId = add(new KoDbBlockReference(KoGePoint3d(), block));
    KoDbObjectPointer<KoDbBlockReference> reference(referenceId, KoDb::kForWrite);
    auto* attribute = new KoDbAttribute;
    ASSERT_EQ(reference->appendAttribute(attribute), Tarn::eOk);
    ASSERT_EQ(attribute->setAttributeFromBlock(definition, KoGeMatrix3d::kIdentity), Tarn::eOk);
    KoDbObjectContextPE* contexts = KoDbObjectContextPE::getObjectContextPE(attribute);
    ASSERT_NE(contexts, nullptr);
    EXPECT_EQ(contexts->numContexts(attribute, u"KODB_ANNOTATIONSCALES"), 1);
    EXPECT_EQ(std::u16string(attribute->textStringConst()), u"v");
    ASSERT_EQ(attribute->close(), Tarn::eOk);
    ASSERT_EQ(definition->close(), Tarn::eOk);
}

// A reference that draws as it is ("_DRAW_ANNO") is not annotative, nor are its attributes, whatever they say.
TEST_F(AttributeTest, TheAttributesOfAReferenceDrawnAsItIsAreNotAnnotative)
{
    const KoDbObjectId block = addBlock(mDrawing, u"ANNO");
    {
        KoDbObjectPointer<KoDbBlockTableRecord> owner(block, KoDb::kForWrite);
        ASSERT_EQ(KoDbAnnotativeObjectPE::of(owner.object())->setAnnotative(owner.object(), true), Tarn::eOk);
    }
    const KoDbObjectId referenceId = add(new KoDbBlockReference(KoGePoint3d(), block));
    KoDbObjectPointer<KoDbBlockReference> reference(referenceId, KoDb::kForWrite);
    auto* attribute = new KoDbAttribute(KoGePoint3d(1, 0, 0), u"v", u"TAG", mStyle);
    ASSERT_EQ(reference->appendAttribute(attribute), Tarn::eOk);
    ASSERT_EQ(kodbSetAnnotative(attribute, true), Tarn::eOk);
    const KoDbAnnotativeObjectPE* forAttribute = KoDbAnnotativeObjectPE::of(attribute);
    const KoDbAnnotativeObjectPE* forReference = KoDbAnnotativeObjectPE::of(reference.object());
    EXPECT_TRUE(forAttribute->annotative(attribute));
    EXPECT_TRUE(forReference->annotative(reference.object()));
    ASSERT_EQ(attribute->close(), Tarn::eOk);

    ASSERT_TRUE(kodb::registerApplication(&mDrawing, u"TARN"));
    resbuf* plain = koutBuildList(1001, u"TARN", 1000, u"_DRAW_ANNO", 0);
    ASSERT_EQ(reference->setXData(plain), Tarn::eOk);
    (void)koutRelRb(plain);
    ASSERT_EQ(reference->downgradeOpen(), Tarn::eOk);
    EXPECT_FALSE(forReference->annotative(reference.object()));
    const std::unique_ptr<KoDbObjectIterator> attributes(reference->attributeIterator());
    attributes->start();
    ASSERT_FALSE(attributes->done());
    KoDbObjectPointer<KoDbAttribute> held(attributes->objectId(), KoDb::kForRead);
    ASSERT_EQ(held.status(), Tarn::eOk);
    EXPECT_FALSE(forAttribute->annotative(held.object()));
}

// A multi-line attribute exploded when its list of pieces cannot grow: eOutOfMemory, or eOk with a piece for every
// line; before, a piece that found no room was dropped and leaked, and the explode answered eOk.
TEST_F(AttributeTest, AMultiLineExplodeWithoutRoomForAPieceFails)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    KoDbAttribute attribute(KoGePoint3d(), u"x", u"TAG", mStyle);
    ASSERT_EQ(attribute.setHeight(1.0), Tarn::eOk);
    ASSERT_EQ(attribute.convertIntoMTextAttribute(true), Tarn::eOk);
    ASSERT_EQ(attribute.setTextString(u"one\\Ptwo\\Pthree\\Pfour\\Pfive\\Psix\\Pseven\\Peight\\Pnine\\Pten"),
              Tarn::eOk);
    EXPECT_GT(kodb::test::sweepExplode(attribute), 0);
}

// A multi-line object comes apart into numbered single-line ones of its class; a single-line one does not.
TEST_F(AttributeTest, AMultiLineObjectExplodesIntoOneObjectALine)
{
    KoDbAttribute single(KoGePoint3d(), u"x", u"NAME", mStyle);
    KoArray<KoDbEntity*> none;
    EXPECT_EQ(single.explode(none), Tarn::eNotApplicable);
    EXPECT_EQ(none.length(), 0);

    KoDbAttribute attribute(KoGePoint3d(), u"x", u"A%B", mStyle);
    ASSERT_EQ(attribute.setHeight(1.0), Tarn::eOk);
    ASSERT_EQ(attribute.setInvisible(true), Tarn::eOk);
    ASSERT_EQ(attribute.setColorIndex(3), Tarn::eOk);
    ASSERT_EQ(attribute.convertIntoMTextAttribute(true), Tarn::eOk);
    ASSERT_EQ(attribute.setTextString(u"one\\Ptwo\\Pthree"), Tarn::eOk);
    KoDbAttributeDefinition definition(KoGePoint3d(), u"x", u"D", u"Say?", mStyle);
    ASSERT_EQ(definition.setHeight(1.0), Tarn::eOk);
    ASSERT_EQ(definition.setPreset(1), Tarn::eOk);
    ASSERT_EQ(definition.convertIntoMTextAttributeDefinition(true), Tarn::eOk);
    ASSERT_EQ(definition.setTextString(u"first\\Psecond"), Tarn::eOk);

    KoArray<KoDbEntity*> pieces;
    ASSERT_EQ(attribute.explode(pieces), Tarn::eOk);
    ASSERT_EQ(definition.explode(pieces), Tarn::eOk);
    ASSERT_EQ(pieces.length(), 5);
    const std::vector<std::u16string> tags{u"A%B_001", u"A%B_002", u"A%B_003"};
    const std::vector<std::u16string> texts{u"one", u"two", u"three"};
    for (int i = 0; i < 3; ++i) {
        const auto* line = KoDbAttribute::cast(pieces[i]);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(std::u16string(line->tagConst()), tags[i]);
        EXPECT_EQ(std::u16string(line->textStringConst()), texts[i]);
        EXPECT_TRUE(line->isInvisible());
        EXPECT_FALSE(line->isMTextAttribute());
        EXPECT_EQ(line->colorIndex(), 3);
    }
    const auto* second = KoDbAttributeDefinition::cast(pieces[4]);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(std::u16string(second->tagConst()), u"D_002");
    EXPECT_EQ(std::u16string(second->promptConst()), u"Say?");
    EXPECT_TRUE(second->isPreset());
    EXPECT_EQ(std::u16string(second->textStringConst()), u"second");
    for (int i = 0; i < pieces.length(); ++i)
        delete pieces[i];
}

// A line's text is single-line text: a stack gives its parts one after the other, and the lines over and under
// a run are switched in the text's own codes, the overline first.
TEST_F(AttributeTest, AnExplodedLineWritesItsStacksAndLinesAsSingleLineText)
{
    struct Case
    {
        const char16_t* contents;
        std::vector<std::u16string> lines;
    };
    const std::vector<Case> cases{
        {u"A \\O\\L\\S1^2;", {u"A %%O%%U12"}},
        {u"\\L\\S3/4;\\l b\\Pnext", {u"%%U34%%U b", u"next"}},
        {u"\\Oover\\o and 50%", {u"%%Oover%%O and 50%%%"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lines.front().begin(), c.lines.front().end()));
        KoDbAttribute attribute(KoGePoint3d(), u"x", u"T", mStyle);
        ASSERT_EQ(attribute.setHeight(1.0), Tarn::eOk);
        ASSERT_EQ(attribute.convertIntoMTextAttribute(true), Tarn::eOk);
        ASSERT_EQ(attribute.setTextString(c.contents), Tarn::eOk);
        KoArray<KoDbEntity*> pieces;
        ASSERT_EQ(attribute.explode(pieces), Tarn::eOk);
        std::vector<std::u16string> texts;
        for (int i = 0; i < pieces.length(); ++i) {
            texts.emplace_back(KoDbText::cast(pieces[i])->textStringConst());
            delete pieces[i];
        }
        EXPECT_EQ(texts, c.lines);
    }
}

// The MText of an attribute of a paper-oriented reference draws turned by the reference's rotation about its point.
TEST_F(AttributeTest, AMultiLineAttributeOfAPaperOrientedReferenceDrawsTurned)
{
    const KoDbObjectId block = addBlock(mDrawing, u"PAPER");
    {
        KoDbObjectPointer<KoDbBlockTableRecord> owner(block, KoDb::kForWrite);
        ASSERT_EQ(KoDbAnnotativeObjectPE::of(owner.object())->setAnnotative(owner.object(), true), Tarn::eOk);
    }
    auto* reference = new KoDbBlockReference(KoGePoint3d(5, 0, 0), block);
    ASSERT_EQ(reference->setRotation(kPi / 2), Tarn::eOk);
    const KoDbObjectId referenceId = add(reference);
    KoDbObjectPointer<KoDbBlockReference> opened(referenceId, KoDb::kForWrite);
    auto* attribute = new KoDbAttribute(KoGePoint3d(6, 0, 0), u"x", u"NAME", mStyle);
    ASSERT_EQ(attribute->setHeight(1.0), Tarn::eOk);
    ASSERT_EQ(opened->appendAttribute(attribute), Tarn::eOk);
    ASSERT_EQ(attribute->convertIntoMTextAttribute(true), Tarn::eOk);
    // The attribute is annotative with its block, and so is its MText: both draw per viewport, at the scales that
    // the attribute gives them.
    ASSERT_EQ(KoDbObjectContextPE::getObjectContextPE(attribute)->addCurrentContext(attribute, u"KODB_ANNOTATIONSCALES",
                                                                                    nullptr),
              Tarn::eOk);
    const KoGePoint3d location = attribute->getMTextAttributeConst()->location();
    ViewportSink plain;
    attribute->viewportDraw(&plain);
    {
        // A reference stays oriented to the paper when its block does.
        KoDbObjectPointer<KoDbBlockTableRecord> owner(block, KoDb::kForWrite);
        const KoDbPaperOrientationPE* orientation = KoDbPaperOrientationPE::of(owner.object());
        ASSERT_NE(orientation, nullptr);
        ASSERT_EQ(orientation->setPaperOrientation(owner.object(), true), Tarn::eOk);
    }
    ASSERT_TRUE(KoDbPaperOrientationPE::of(opened.object())->paperOrientation(opened.object()));
    ViewportSink turned;
    attribute->viewportDraw(&turned);
    // The text stood right of the insertion point; a quarter turn about it puts it above.
    ASSERT_EQ(plain.lines.texts.size(), 1U);
    ASSERT_EQ(turned.lines.texts.size(), 1U);
    EXPECT_GT(plain.lines.texts[0].x, 5.5);
    EXPECT_TRUE(turned.lines.texts[0].isEqualTo(KoGePoint3d(5, 0, 0)));
    EXPECT_TRUE(attribute->getMTextAttributeConst()->location().isEqualTo(location)) << "set back after the draw";
    ASSERT_EQ(attribute->close(), Tarn::eOk);
}

// A text takes the style, height and modes of an MText; the modes from its attachment.
TEST_F(AttributeTest, ATextTakesTheModesOfAnMText)
{
    KoDbMText mtext;
    ASSERT_EQ(mtext.setTextHeight(3.0), Tarn::eOk);
    ASSERT_EQ(mtext.setLocation(KoGePoint3d(2, 3, 0)), Tarn::eOk);
    struct Case
    {
        KoDbMText::AttachmentPoint attachment;
        KoDb::TextHorzMode horizontal;
        KoDb::TextVertMode vertical;
    };
    for (const Case& c : {Case{KoDbMText::kMiddleCenter, KoDb::kTextCenter, KoDb::kTextVertMid},
                          Case{KoDbMText::kBottomLeft, KoDb::kTextLeft, KoDb::kTextBottom}}) {
        ASSERT_EQ(mtext.setAttachment(c.attachment), Tarn::eOk);
        KoDbAttribute attribute(KoGePoint3d(), u"x", u"NAME", mStyle);
        kodbiSetTextPropsFromMTextForMATT(&attribute, &mtext);
        EXPECT_EQ(attribute.horizontalMode(), c.horizontal);
        EXPECT_EQ(attribute.verticalMode(), c.vertical);
        EXPECT_DOUBLE_EQ(attribute.height(), 3.0);
        EXPECT_TRUE(attribute.alignmentPoint().isEqualTo(KoGePoint3d(2, 3, 0)));
        // Modes that agree leave the alignment point where it is.
        ASSERT_EQ(mtext.setLocation(KoGePoint3d(9, 9, 0)), Tarn::eOk);
        kodbiSetTextPropsFromMTextForMATT(&attribute, &mtext);
        EXPECT_TRUE(attribute.alignmentPoint().isEqualTo(KoGePoint3d(2, 3, 0)));
        ASSERT_EQ(mtext.setLocation(KoGePoint3d(2, 3, 0)), Tarn::eOk);
    }
    kodbiSetTextPropsFromMTextForMATT(nullptr, &mtext);
}

TEST_F(AttributeTest, AMultiLineAttributeComesBackWholeFromEveryDrawingFile)
{
    const KoDbObjectId block = addBlock(mDrawing, u"ML");
    auto* reference = new KoDbBlockReference(KoGePoint3d(), block);
    const KoDbObjectId referenceId = add(reference);
    auto* attribute = new KoDbAttribute(KoGePoint3d(1.0, 1.0, 0.0), u"x", u"NAME", mStyle);
    ASSERT_EQ(attribute->setHeight(1.0), Tarn::eOk);
    ASSERT_EQ(attribute->convertIntoMTextAttribute(true), Tarn::eOk);
    ASSERT_TRUE(attribute->isMTextAttribute());
    auto* value = attribute->getMTextAttribute();
    ASSERT_TRUE(value);
    ASSERT_EQ(value->setContents(u"first\\Psecond\\Pthird"), 0);
    ASSERT_EQ(attribute->setMTextAttribute(value), Tarn::eOk);
    EXPECT_EQ(std::u16string(attribute->textStringConst()), u"first\r\nsecond\r\nthird");
    KoDbObjectId attributeId;
    {
        KoDbObjectPointer<KoDbBlockReference> opened(referenceId, KoDb::kForWrite);
        ASSERT_EQ(opened->appendAttribute(attributeId, attribute), Tarn::eOk);
        ASSERT_EQ(attribute->close(), Tarn::eOk);
    }
    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsfCurrent, KoDb::kZsf2007, KoDb::kZsf2004, KoDb::kZsfR14}) {
        SCOPED_TRACE(version);
        TempFolder folder;
        KoDbDatabase back(false, true);
        ASSERT_TRUE(saveAndReadBack(mDrawing, version, folder, back));
        KoDbObjectId id;
        ASSERT_EQ(back.getKoDbObjectId(id, false, attributeId.handle()), Tarn::eOk);
        KoDbObjectPointer<KoDbAttribute> read(id, KoDb::kForRead);
        ASSERT_EQ(read.status(), Tarn::eOk);
        ASSERT_TRUE(read->isMTextAttribute());
        EXPECT_EQ(std::u16string(read->tagConst()), u"NAME");
        char16_t* contents = read->getMTextAttributeConst()->contents();
        EXPECT_EQ(std::u16string(contents), u"first\\Psecond\\Pthird");
        delete[] contents;
        // The lines written beside it are gone again.
        KoDbObjectPointer<KoDbBlockReference> owner(read->ownerId(), KoDb::kForRead);
        ASSERT_EQ(owner.status(), Tarn::eOk);
        std::unique_ptr<KoDbObjectIterator> attributes(owner->attributeIterator());
        int count = 0;
        for (attributes->start(); !attributes->done(); attributes->step())
            ++count;
        EXPECT_EQ(count, 1);
    }
    // Decomposed by hand: the lines are NAME_001 to NAME_003; a line changed in the meantime is joined in, and the
    // whole follows a first line that was moved.
    KoGePoint3d location;
    {
        KoDbObjectPointer<KoDbAttribute> opened(attributeId, KoDb::kForWrite);
        location = opened->getMTextAttributeConst()->location();
        ASSERT_EQ(kodb::attributes::decomposeForOlderFormat(*opened->attributeImp()), Tarn::eOk);
        EXPECT_EQ(std::u16string(opened->tagConst()), u"NAME_001");
        EXPECT_EQ(std::u16string(opened->textStringConst()), u"first");
        EXPECT_FALSE(opened->isMTextAttribute());
        ASSERT_EQ(opened->transformBy(KoGeMatrix3d::translation(KoGeVector3d(5.0, 0.0, 0.0))), Tarn::eOk);
    }
    {
        KoDbObjectPointer<KoDbBlockReference> owner(referenceId, KoDb::kForRead);
        std::unique_ptr<KoDbObjectIterator> attributes(owner->attributeIterator());
        std::vector<std::u16string> tags;
        for (attributes->start(); !attributes->done(); attributes->step()) {
            KoDbObjectPointer<KoDbAttribute> line(attributes->objectId(), KoDb::kForWrite);
            tags.push_back(line->tagConst());
            if (tags.back() == u"NAME_002") {
                ASSERT_EQ(line->setTextString(u"changed"), Tarn::eOk);
            }
        }
        EXPECT_EQ(tags, (std::vector<std::u16string>{u"NAME_001", u"NAME_002", u"NAME_003"}));
    }
    // The sweep after a read puts it back together, as any attribute with such a record.
    EXPECT_EQ(kodbUpdateAttributeDataAfterRead(nullptr), Tarn::eNullObjectPointer);
    ASSERT_EQ(kodbUpdateAttributeDataAfterRead(&mDrawing), Tarn::eOk);
    {
        KoDbObjectPointer<KoDbAttribute> opened(attributeId, KoDb::kForRead);
        ASSERT_TRUE(opened->isMTextAttribute());
        char16_t* contents = opened->getMTextAttributeConst()->contents();
        EXPECT_EQ(std::u16string(contents), u"first\\Pchanged\\Pthird");
        delete[] contents;
        EXPECT_TRUE(opened->getMTextAttributeConst()->location().isEqualTo(location + KoGeVector3d(5.0, 0.0, 0.0)));
        EXPECT_TRUE(opened->alignmentPoint().isEqualTo(opened->getMTextAttributeConst()->location()));
    }
    // The drawing in memory is as it was before the saves.
    KoDbObjectPointer<KoDbAttribute> kept(attributeId, KoDb::kForRead);
    ASSERT_EQ(kept.status(), Tarn::eOk);
    EXPECT_TRUE(kept->isMTextAttribute());
    EXPECT_EQ(std::u16string(kept->tagConst()), u"NAME");
}

// A multi-line attribute carries its MText in its exchange record as an embedded object, whose location comes first
// (no base data, no subclass marker), in files as in entity lists; an entity list read back rebuilds the MText.
TEST_F(AttributeTest, AMultiLineAttributeEmbedsItsMTextInItsExchangeRecord)
{
    const KoDbObjectId block = addBlock(mDrawing, u"EMB");
    const KoDbObjectId referenceId = add(new KoDbBlockReference(KoGePoint3d(), block));
    auto* attribute = new KoDbAttribute(KoGePoint3d(1.0, 2.0, 0.0), u"x", u"NOTE", mStyle);
    ASSERT_EQ(attribute->convertIntoMTextAttribute(true), Tarn::eOk);
    ASSERT_EQ(attribute->setTextString(u"first\\Psecond"), Tarn::eOk);
    KoDbObjectId attributeId;
    {
        KoDbObjectPointer<KoDbBlockReference> opened(referenceId, KoDb::kForWrite);
        ASSERT_EQ(opened->appendAttribute(attributeId, attribute), Tarn::eOk);
        ASSERT_EQ(attribute->close(), Tarn::eOk);
    }
    KoDbObjectPointer<KoDbAttribute> opened(attributeId, KoDb::kForRead);
    ASSERT_EQ(opened.status(), Tarn::eOk);
    // An exchange file's filer includes no default values, and still carries the MText.
    TempFolder folder;
    {
        kodb::platform::File file;
        ASSERT_EQ(file.open(folder.file("embedded.ztx"), kodb::platform::FileAccess::write,
                            kodb::platform::FileShare::none, kodb::platform::FileDisposition::createAlways),
                  kodb::platform::SystemError::success);
        kodb::ztx::ZtxOutFiler filer(file, 6, KoDb::kZsfCurrent, KoDb::kMReleaseCurrent);
        ASSERT_FALSE(filer.includesDefaultValues());
        ASSERT_EQ(opened->ztxOutFields(&filer), Tarn::eOk);
        ASSERT_EQ(filer.writeEOF(), Tarn::eOk);
        ASSERT_TRUE(filer.port().flush());
        (void)file.close();
    }
    const std::vector<std::uint8_t> bytes = bytesOf(folder.path("embedded.ztx"));
    std::istringstream lines(std::string(bytes.begin(), bytes.end()));
    std::vector<std::string> groups;
    for (std::string line; std::getline(lines, line);) {
        while (!line.empty() && (line.back() == '\r' || line.front() == ' '))
            line = line.back() == '\r' ? line.substr(0, line.size() - 1) : line.substr(1);
        groups.push_back(line);
    }
    const auto embedded = std::find(groups.begin(), groups.end(), "Embedded Object");
    ASSERT_NE(embedded, groups.end()) << "the file carries no embedded MText";
    ASSERT_GE(std::distance(embedded, groups.end()), 2);
    EXPECT_EQ(*(embedded + 1), "10");

    BagOutFiler out;
    ASSERT_EQ(opened->ztxOutFields(&out), Tarn::eOk);
    resbuf* chain = out.getResBufChain();
    const resbuf* start = chain;
    while (start && start->restype != 101)
        start = start->rbnext;
    ASSERT_NE(start, nullptr);
    ASSERT_NE(start->rbnext, nullptr);
    EXPECT_EQ(start->rbnext->restype, 10);
    BagInFiler in(chain->rbnext, &mDrawing);
    in.haltAtClassBoundries(true);
    KoDbAttribute read;
    EXPECT_EQ(read.ztxInFields(&in), Tarn::eOk);
    (void)koutRelRb(chain);
    ASSERT_TRUE(read.isMTextAttribute());
    ASSERT_NE(read.getMTextAttributeConst(), nullptr);
    char16_t* contents = read.getMTextAttributeConst()->contents();
    EXPECT_EQ(std::u16string(contents ? contents : u""), u"first\\Psecond");
    delete[] contents;
}

// An exchange file keeps a multi-line attribute and definition whole, in the current version and an older one:
// the record of their lines holds the MText, which the read puts back together, an empty first line included.
TEST_F(AttributeTest, AMultiLineAttributeAndDefinitionComeBackWholeFromAnExchangeFile)
{
    const KoDbObjectId block = addBlock(mDrawing, u"ML");
    auto* definition = new KoDbAttributeDefinition(KoGePoint3d(), u"x", u"LABEL", u"Label?", mStyle);
    ASSERT_EQ(definition->convertIntoMTextAttributeDefinition(true), Tarn::eOk);
    ASSERT_EQ(definition->setTextString(u"one\\Ptwo"), Tarn::eOk);
    const KoDbHandle definitionHandle = appendToBlock(block, definition).handle();
    auto* reference = new KoDbBlockReference(KoGePoint3d(), block);
    const KoDbObjectId referenceId = add(reference);
    auto* attribute = new KoDbAttribute(KoGePoint3d(1.0, 1.0, 0.0), u"x", u"NOTE", mStyle);
    ASSERT_EQ(attribute->convertIntoMTextAttribute(true), Tarn::eOk);
    ASSERT_EQ(attribute->setTextString(u"\\Pmore\\Plast"), Tarn::eOk);
    KoDbObjectId attributeId;
    {
        KoDbObjectPointer<KoDbBlockReference> opened(referenceId, KoDb::kForWrite);
        ASSERT_EQ(opened->appendAttribute(attributeId, attribute), Tarn::eOk);
        ASSERT_EQ(attribute->close(), Tarn::eOk);
    }
    const auto contentsOf = [](const KoDbMText* mtext) {
        if (!mtext)
            return std::u16string(u"(no MText)");
        char16_t* contents = mtext->contents();
        std::u16string text = contents ? contents : u"";
        delete[] contents;
        return text;
    };
    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsfCurrent, KoDb::kZsf2004}) {
        SCOPED_TRACE(version);
        TempFolder folder;
        const std::u16string name = folder.file("drawing.ztx");
        ASSERT_EQ(kodbZtxOutAsVersion(&mDrawing, name.c_str(), 16, version,
                                      version == KoDb::kZsfCurrent ? KoDb::kMReleaseCurrent
                                                                   : static_cast<KoDb::MaintenanceReleaseVersion>(0)),
                  Tarn::eOk);
        KoDbDatabase back(false, true);
        ASSERT_EQ(back.ztxIn(name.c_str()), Tarn::eOk);
        KoDbObjectId id;
        ASSERT_EQ(back.getKoDbObjectId(id, false, attributeId.handle()), Tarn::eOk);
        KoDbObjectPointer<KoDbAttribute> read(id, KoDb::kForRead);
        ASSERT_EQ(read.status(), Tarn::eOk);
        EXPECT_TRUE(read->isMTextAttribute());
        EXPECT_EQ(std::u16string(read->tagConst()), u"NOTE");
        EXPECT_EQ(contentsOf(read->getMTextAttributeConst()), u"\\Pmore\\Plast");
        // The lines written beside it are gone again.
        KoDbObjectPointer<KoDbBlockReference> owner(read->ownerId(), KoDb::kForRead);
        ASSERT_EQ(owner.status(), Tarn::eOk);
        std::unique_ptr<KoDbObjectIterator> attributes(owner->attributeIterator());
        int count = 0;
        for (attributes->start(); !attributes->done(); attributes->step())
            ++count;
        EXPECT_EQ(count, 1);
        ASSERT_EQ(back.getKoDbObjectId(id, false, definitionHandle), Tarn::eOk);
        KoDbObjectPointer<KoDbAttributeDefinition> readDefinition(id, KoDb::kForRead);
        ASSERT_EQ(readDefinition.status(), Tarn::eOk);
        EXPECT_TRUE(readDefinition->isMTextAttributeDefinition());
        EXPECT_EQ(std::u16string(readDefinition->tagConst()), u"LABEL");
        EXPECT_EQ(contentsOf(readDefinition->getMTextAttributeDefinitionConst()), u"one\\Ptwo");
    }
}

namespace {

// The code of an object's field with its children written in, and the texts its children show; empty without it.
std::pair<std::u16string, std::vector<std::u16string>> fieldOf(const KoDbObject& object, const char16_t* name)
{
    KoDbField* field = nullptr;
    if (!object.hasFields() || object.getField(name, field, KoDb::kForRead) != Tarn::eOk || !field)
        return {};
    std::pair<std::u16string, std::vector<std::u16string>> found{
        field->getFieldCode(KoDbField::kFieldCode | KoDbField::kAddMarkers), {}};
    for (std::int32_t i = 0; i < field->childCount(); ++i) {
        KoDbField* child = nullptr;
        if (field->getChild(i, child, KoDb::kForRead) != Tarn::eOk)
            continue;
        found.second.emplace_back(child->getValue());
        if (!child->objectId().isNull())
            (void)child->close();
    }
    if (!field->objectId().isNull())
        (void)field->close();
    return found;
}

} // namespace

// A multi-line attribute's MText takes its text from its field; the attribute keeps a copy, a copy handed out
// carries one, and the field comes back with its value from every drawing file, where the attribute is stored as
// its lines.
TEST_F(AttributeTest, TheFieldOfAMultiLineAttributeTravelsWithIt)
{
    const KoDbObjectId block = addBlock(mDrawing, u"MLF");
    const KoDbObjectId referenceId = add(new KoDbBlockReference(KoGePoint3d(), block));
    auto* attribute = new KoDbAttribute(KoGePoint3d(1.0, 1.0, 0.0), u"x", u"NAME", mStyle);
    ASSERT_EQ(attribute->setHeight(1.0), Tarn::eOk);
    KoDbObjectId attributeId;
    {
        KoDbObjectPointer<KoDbBlockReference> opened(referenceId, KoDb::kForWrite);
        ASSERT_EQ(opened->appendAttribute(attributeId, attribute), Tarn::eOk);
    }
    ASSERT_EQ(attribute->setTextString(u"Value %<\\AcVar Name>%"), Tarn::eOk);
    {
        KoDbField* field = nullptr;
        ASSERT_EQ(attribute->getField(u"TEXT", field, KoDb::kForWrite), Tarn::eOk);
        ASSERT_EQ(field->childCount(), 1);
        KoDbField* child = nullptr;
        ASSERT_EQ(field->getChild(0, child, KoDb::kForWrite), Tarn::eOk);
        const KoValue value(u"42");
        ASSERT_EQ(child->setValue(&value), Tarn::eOk);
        ASSERT_EQ(child->setEvaluationStatus(KoDbField::kSuccess), Tarn::eOk);
        ASSERT_EQ(child->close(), Tarn::eOk);
        ASSERT_EQ(field->close(), Tarn::eOk);
    }
    const auto code = fieldOf(*attribute, u"TEXT").first;
    ASSERT_EQ(attribute->convertIntoMTextAttribute(true), Tarn::eOk);
    const KoDbMText* own = attribute->getMTextAttributeConst();
    ASSERT_NE(own, nullptr);
    const std::pair<std::u16string, std::vector<std::u16string>> expected{code, {u"42"}};
    EXPECT_EQ(fieldOf(*own, u"TEXT"), expected);
    char16_t* contents = own->contents();
    EXPECT_EQ(std::u16string(contents), u"Value 42");
    delete[] contents;
    std::unique_ptr<KoDbMText> handed(attribute->getMTextAttribute());
    ASSERT_TRUE(handed);
    EXPECT_EQ(fieldOf(*handed, u"TEXT"), expected);
    ASSERT_EQ(attribute->close(), Tarn::eOk);

    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsf2007, KoDb::kZsfR14}) {
        SCOPED_TRACE(version);
        TempFolder folder;
        KoDbDatabase back(false, true);
        ASSERT_TRUE(saveAndReadBack(mDrawing, version, folder, back));
        KoDbObjectId id;
        ASSERT_EQ(back.getKoDbObjectId(id, false, attributeId.handle()), Tarn::eOk);
        KoDbObjectPointer<KoDbAttribute> read(id, KoDb::kForRead);
        ASSERT_EQ(read.status(), Tarn::eOk);
        ASSERT_TRUE(read->isMTextAttribute());
        EXPECT_EQ(fieldOf(*read->getMTextAttributeConst(), u"TEXT"), expected);
        EXPECT_EQ(fieldOf(*read, u"TEXT"), expected);
        EXPECT_TRUE(fieldOf(*read, u"MATT_ATTR_FIELDS").first.empty());
        EXPECT_EQ(std::u16string(read->textStringConst()), u"Value 42");
    }
    // The drawing in memory keeps the field where it was.
    {
        KoDbObjectPointer<KoDbAttribute> kept(attributeId, KoDb::kForWrite);
        EXPECT_EQ(fieldOf(*kept, u"TEXT"), expected);
        EXPECT_TRUE(fieldOf(*kept, u"MATT_ATTR_FIELDS").first.empty());
        // An MText without a field takes the attribute's away.
        auto* plain = kept->getMTextAttribute();
        ASSERT_EQ(plain->removeField(u"TEXT"), Tarn::eOk);
        ASSERT_EQ(plain->setContents(u"plain"), 0);
        ASSERT_EQ(kept->setMTextAttribute(plain), Tarn::eOk);
        EXPECT_TRUE(fieldOf(*kept, u"TEXT").first.empty());
        EXPECT_EQ(std::u16string(kept->textStringConst()), u"plain");
    }
}

// An attribute of an annotative reference given a new scale stands there as at its default one, scaled about the
// reference's insertion point by the ratio of the scales; with a template it takes the template's place.
TEST_F(AttributeTest, AnAttributeGivenAScaleStandsScaledAboutItsReference)
{
    const KoDbObjectId block = addBlock(mDrawing, u"ANNO");
    {
        KoDbObjectPointer<KoDbBlockTableRecord> owner(block, KoDb::kForWrite);
        ASSERT_EQ(KoDbAnnotativeObjectPE::of(owner.object())->setAnnotative(owner.object(), true), Tarn::eOk);
    }
    const KoDbObjectId referenceId = add(new KoDbBlockReference(KoGePoint3d(10.0, 0.0, 0.0), block));
    auto* attribute = new KoDbAttribute(KoGePoint3d(12.0, 1.0, 0.0), u"x", u"NAME", mStyle);
    ASSERT_EQ(attribute->setHeight(1.0), Tarn::eOk);
    {
        KoDbObjectPointer<KoDbBlockReference> opened(referenceId, KoDb::kForWrite);
        ASSERT_EQ(opened->appendAttribute(attribute), Tarn::eOk);
    }
    KoDbObjectContextPE* contexts = KoDbObjectContextPE::getObjectContextPE(attribute);
    ASSERT_NE(contexts, nullptr);
    KoDbObjectContextCollection* scales = mDrawing.objectContextManager()->contextCollection(u"KODB_ANNOTATIONSCALES");
    std::unique_ptr<KoDbObjectContext> whole(scales->getContext(u"1:1"));
    std::unique_ptr<KoDbObjectContext> half(scales->getContext(u"1:2"));
    ASSERT_TRUE(whole && half);
    // The first scale is the default one: it keeps the attribute where it stands.
    ASSERT_EQ(contexts->addContext(attribute, *whole), Tarn::eOk);
    const KoGePoint2d before = getTextAnnoScaleDefaultContextData(attribute)->positionInEcs();
    ASSERT_EQ(contexts->addContext(attribute, *half), Tarn::eOk);
    const auto* added = KoDbTextObjectContextData::cast(contexts->getContextData(attribute, *half));
    ASSERT_NE(added, nullptr);
    double ratio = 0.0;
    ASSERT_EQ(KoDbAnnotationScale::cast(half.get())->getScale(ratio), Tarn::eOk);
    const KoGePoint2d expected(10.0 + (before.x - 10.0) / ratio, before.y / ratio);
    EXPECT_NEAR(added->positionInEcs().x, expected.x, 1e-9);
    EXPECT_NEAR(added->positionInEcs().y, expected.y, 1e-9);
    // Adding it again changes nothing.
    ASSERT_EQ(contexts->addContext(attribute, *half), Tarn::eOk);
    EXPECT_NEAR(KoDbTextObjectContextData::cast(contexts->getContextData(attribute, *half))->positionInEcs().x,
                expected.x, 1e-9);
    ASSERT_EQ(attribute->close(), Tarn::eOk);
}

// Taking one scale's placement over to the others places the attributes there too: as far from the insertion point
// as the ratio of the scales asks, not where they stand at the scale taken over.
TEST_F(AttributeTest, ASynchronizedReferencePlacesItsAttributesByTheRatioOfTheScales)
{
    const KoDbObjectId block = addBlock(mDrawing, u"ANNOS");
    {
        KoDbObjectPointer<KoDbBlockTableRecord> owner(block, KoDb::kForWrite);
        ASSERT_EQ(KoDbAnnotativeObjectPE::of(owner.object())->setAnnotative(owner.object(), true), Tarn::eOk);
    }
    const KoDbObjectId referenceId = add(new KoDbBlockReference(KoGePoint3d(10.0, 0.0, 0.0), block));
    auto* attribute = new KoDbAttribute(KoGePoint3d(12.0, 1.0, 0.0), u"x", u"NAME", mStyle);
    KoDbObjectId attributeId;
    {
        KoDbObjectPointer<KoDbBlockReference> opened(referenceId, KoDb::kForWrite);
        ASSERT_EQ(opened->appendAttribute(attributeId, attribute), Tarn::eOk);
    }
    ASSERT_EQ(attribute->close(), Tarn::eOk);
    KoDbObjectContextCollection* scales = mDrawing.objectContextManager()->contextCollection(u"KODB_ANNOTATIONSCALES");
    std::unique_ptr<KoDbObjectContext> whole(scales->getContext(u"1:1"));
    std::unique_ptr<KoDbObjectContext> half(scales->getContext(u"1:2"));
    ASSERT_TRUE(whole && half);
    {
        KoDbObjectPointer<KoDbBlockReference> opened(referenceId, KoDb::kForWrite);
        const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(opened.object());
        ASSERT_EQ(pe->addContext(opened.object(), *whole), Tarn::eOk);
        ASSERT_EQ(pe->addContext(opened.object(), *half), Tarn::eOk);
    }
    {
        KoDbObjectPointer<KoDbAttribute> moved(attributeId, KoDb::kForWrite);
        const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(moved.object());
        auto* atWhole = KoDbTextObjectContextData::cast(pe->getContextData(moved.object(), *whole));
        ASSERT_NE(atWhole, nullptr);
        ASSERT_EQ(atWhole->setPositionInEcs(KoGePoint2d(14.0, 2.0)), Tarn::eOk);
        ASSERT_EQ(atWhole->setAlignmentPointInEcs(KoGePoint2d(14.0, 2.0)), Tarn::eOk);
    }
    {
        KoDbObjectPointer<KoDbBlockReference> opened(referenceId, KoDb::kForWrite);
        const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(opened.object());
        ASSERT_EQ(pe->synchronizeContextData(opened.object(), *whole), Tarn::eOk);
    }
    KoDbObjectPointer<KoDbAttribute> read(attributeId, KoDb::kForRead);
    const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(read.object());
    const auto* atHalf = KoDbTextObjectContextData::cast(pe->getContextData(read.object(), *half));
    ASSERT_NE(atHalf, nullptr);
    double ratio = 0.0;
    ASSERT_EQ(KoDbAnnotationScale::cast(half.get())->getScale(ratio), Tarn::eOk);
    EXPECT_NEAR(atHalf->positionInEcs().x, 10.0 + 4.0 / ratio, 1e-9);
    EXPECT_NEAR(atHalf->positionInEcs().y, 2.0 / ratio, 1e-9);
}

// The scales of an annotative reference reach its attributes: added, made current and removed with it.
TEST_F(AttributeTest, TheAttributesOfAReferenceFollowItsScales)
{
    const KoDbObjectId block = addBlock(mDrawing, u"ANNOF");
    {
        KoDbObjectPointer<KoDbBlockTableRecord> owner(block, KoDb::kForWrite);
        ASSERT_EQ(KoDbAnnotativeObjectPE::of(owner.object())->setAnnotative(owner.object(), true), Tarn::eOk);
    }
    const KoDbObjectId referenceId = add(new KoDbBlockReference(KoGePoint3d(10.0, 0.0, 0.0), block));
    auto* attribute = new KoDbAttribute(KoGePoint3d(12.0, 1.0, 0.0), u"x", u"NAME", mStyle);
    KoDbObjectId attributeId;
    {
        KoDbObjectPointer<KoDbBlockReference> opened(referenceId, KoDb::kForWrite);
        ASSERT_EQ(opened->appendAttribute(attributeId, attribute), Tarn::eOk);
    }
    ASSERT_EQ(attribute->close(), Tarn::eOk);
    KoDbObjectContextCollection* scales = mDrawing.objectContextManager()->contextCollection(u"KODB_ANNOTATIONSCALES");
    std::unique_ptr<KoDbObjectContext> half(scales->getContext(u"1:2"));
    ASSERT_TRUE(half);
    const auto attributeHas = [&] {
        KoDbObjectPointer<KoDbAttribute> read(attributeId, KoDb::kForRead);
        return KoDbObjectContextPE::getObjectContextPE(read.object())->hasContext(read.object(), *half);
    };
    ASSERT_FALSE(attributeHas());
    {
        KoDbObjectPointer<KoDbBlockReference> opened(referenceId, KoDb::kForWrite);
        const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(opened.object());
        ASSERT_EQ(pe->addContext(opened.object(), *half), Tarn::eOk);
        EXPECT_TRUE(opened->isWriteEnabled()) << "the reference is open for write again";
    }
    EXPECT_TRUE(attributeHas());
    {
        KoDbObjectPointer<KoDbBlockReference> opened(referenceId, KoDb::kForWrite);
        const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(opened.object());
        ASSERT_EQ(pe->removeContext(opened.object(), *half), Tarn::eOk);
    }
    EXPECT_FALSE(attributeHas());
}

// The MText of a multi-line attribute has the attribute's scales: added, made the default and removed with them,
// placed at each as the attribute is there, and filed with the attribute in its copies.
TEST_F(AttributeTest, TheMTextOfAMultiLineAttributeHasItsScales)
{
    const KoDbObjectId block = addBlock(mDrawing, u"MSC");
    {
        KoDbObjectPointer<KoDbBlockTableRecord> owner(block, KoDb::kForWrite);
        ASSERT_EQ(KoDbAnnotativeObjectPE::of(owner.object())->setAnnotative(owner.object(), true), Tarn::eOk);
    }
    const KoDbObjectId referenceId = add(new KoDbBlockReference(KoGePoint3d(10.0, 0.0, 0.0), block));
    auto* attribute = new KoDbAttribute(KoGePoint3d(12.0, 1.0, 0.0), u"x", u"NAME", mStyle);
    ASSERT_EQ(attribute->convertIntoMTextAttribute(true), Tarn::eOk);
    KoDbObjectId attributeId;
    {
        KoDbObjectPointer<KoDbBlockReference> opened(referenceId, KoDb::kForWrite);
        ASSERT_EQ(opened->appendAttribute(attributeId, attribute), Tarn::eOk);
    }
    const KoString name(u"KODB_ANNOTATIONSCALES");
    KoDbObjectContextPE* contexts = KoDbObjectContextPE::getObjectContextPE(attribute);
    ASSERT_EQ(contexts->addCurrentContext(attribute, name, nullptr), Tarn::eOk);
    ASSERT_EQ(attribute->close(), Tarn::eOk);
    KoDbObjectContextCollection* scales = mDrawing.objectContextManager()->contextCollection(name);
    const std::unique_ptr<KoDbObjectContext> half(scales->getContext(u"1:2"));
    ASSERT_TRUE(half);
    {
        KoDbObjectPointer<KoDbBlockReference> opened(referenceId, KoDb::kForWrite);
        ASSERT_EQ(KoDbObjectContextPE::getObjectContextPE(opened.object())->addContext(opened.object(), *half),
                  Tarn::eOk);
    }
    {
        KoDbObjectPointer<KoDbAttribute> opened(attributeId, KoDb::kForWrite);
        const KoDbMText* mtext = opened->getMTextAttributeConst();
        const KoDbObjectContextPE* own = KoDbObjectContextPE::getObjectContextPE(mtext);
        EXPECT_TRUE(kodbAnnotative(mtext));
        EXPECT_EQ(own->numContexts(mtext, name), 2);
        ASSERT_TRUE(own->hasContext(mtext, *half));
        // At the new scale the MText stands where the attribute does, and the attribute keeps a copy of its data.
        const auto* record =
            KoDbMTextAttributeObjectContextData::cast(contexts->getContextData(opened.object(), *half));
        ASSERT_TRUE(record && record->getMTextObjectContextData());
        const auto* there = KoDbMTextObjectContextData::cast(own->getContextData(mtext, *half));
        ASSERT_TRUE(there);
        EXPECT_TRUE(
            there->location().isEqualTo(KoGePoint3d(record->positionInEcs().x, record->positionInEcs().y, 0.0)));
        EXPECT_FALSE(there->location().isEqualTo(KoGePoint3d(12.0, 1.0, 0.0))) << "placed about the insertion point";
        EXPECT_TRUE(record->getMTextObjectContextData()->location().isEqualTo(there->location()));

        ASSERT_EQ(contexts->setDefaultContext(opened.object(), *half), Tarn::eOk);
        const std::unique_ptr<KoDbObjectContext> byDefault(getMTextAnnoScaleDefaultContextData(mtext)->context());
        ASSERT_TRUE(byDefault);
        EXPECT_EQ(byDefault->uniqueIdentifier(), half->uniqueIdentifier());

        // A copy is filed with its MText, whose scales come along.
        const std::unique_ptr<KoDbAttribute> copy(KoDbAttribute::cast(opened->clone()));
        ASSERT_TRUE(copy && copy->getMTextAttributeConst());
        EXPECT_EQ(own->numContexts(copy->getMTextAttributeConst(), name), 2);
        EXPECT_TRUE(own->hasContext(copy->getMTextAttributeConst(), *half));
    }
    KoGePoint3d moved;
    {
        // Moved, the MText moves at every scale, and so do the copies of its data that drawing files keep.
        KoDbObjectPointer<KoDbAttribute> opened(attributeId, KoDb::kForWrite);
        ASSERT_EQ(opened->transformBy(KoGeMatrix3d::translation(KoGeVector3d(0.0, 5.0, 0.0))), Tarn::eOk);
        const KoDbMText* mtext = opened->getMTextAttributeConst();
        const auto* there = KoDbObjectContextPE::getObjectContextPE(mtext)->getContextData(mtext, *half);
        moved = KoDbMTextObjectContextData::cast(there)->location();
    }
    // Drawing files keep no scales of the MText: it takes them again from the attribute's data.
    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsfCurrent, KoDb::kZsfR14}) {
        SCOPED_TRACE(version);
        TempFolder folder;
        KoDbDatabase back(false, true);
        ASSERT_TRUE(saveAndReadBack(mDrawing, version, folder, back));
        KoDbObjectId id;
        ASSERT_EQ(back.getKoDbObjectId(id, false, attributeId.handle()), Tarn::eOk);
        KoDbObjectPointer<KoDbAttribute> read(id, KoDb::kForRead);
        ASSERT_EQ(read.status(), Tarn::eOk);
        const KoDbMText* mtext = read->getMTextAttributeConst();
        ASSERT_TRUE(mtext);
        EXPECT_TRUE(kodbAnnotative(mtext));
        const KoDbObjectContextPE* own = KoDbObjectContextPE::getObjectContextPE(mtext);
        EXPECT_EQ(own->numContexts(mtext, name), 2);
        const std::unique_ptr<KoDbObjectContext> readHalf(
            back.objectContextManager()->contextCollection(name)->getContext(u"1:2"));
        ASSERT_TRUE(readHalf && own->hasContext(mtext, *readHalf));
        const auto* there = KoDbMTextObjectContextData::cast(own->getContextData(mtext, *readHalf));
        ASSERT_TRUE(there);
        EXPECT_TRUE(there->location().isEqualTo(moved))
            << there->location().x << "," << there->location().y << " vs " << moved.x << "," << moved.y;
    }
    {
        KoDbObjectPointer<KoDbBlockReference> opened(referenceId, KoDb::kForWrite);
        ASSERT_EQ(KoDbObjectContextPE::getObjectContextPE(opened.object())->removeContext(opened.object(), *half),
                  Tarn::eOk);
    }
    KoDbObjectPointer<KoDbAttribute> opened(attributeId, KoDb::kForRead);
    const KoDbMText* mtext = opened->getMTextAttributeConst();
    EXPECT_FALSE(KoDbObjectContextPE::getObjectContextPE(mtext)->hasContext(mtext, *half));
    EXPECT_EQ(KoDbObjectContextPE::getObjectContextPE(mtext)->numContexts(mtext, name), 1);
}

// An annotative multi-line attribute is put back together at its default scale, whichever scale is current: its MText
// keeps its place at every scale.
TEST_F(AttributeTest, AMultiLineAttributeIsRecomposedAtItsDefaultScale)
{
    const KoDbObjectId block = addBlock(mDrawing, u"MRD");
    {
        KoDbObjectPointer<KoDbBlockTableRecord> owner(block, KoDb::kForWrite);
        ASSERT_EQ(KoDbAnnotativeObjectPE::of(owner.object())->setAnnotative(owner.object(), true), Tarn::eOk);
    }
    const KoDbObjectId referenceId = add(new KoDbBlockReference(KoGePoint3d(10.0, 0.0, 0.0), block));
    auto* attribute = new KoDbAttribute(KoGePoint3d(12.0, 1.0, 0.0), u"x", u"NAME", mStyle);
    ASSERT_EQ(attribute->convertIntoMTextAttribute(true), Tarn::eOk);
    ASSERT_EQ(attribute->setTextString(u"top\\Pbottom"), Tarn::eOk);
    KoDbObjectId attributeId;
    {
        KoDbObjectPointer<KoDbBlockReference> opened(referenceId, KoDb::kForWrite);
        ASSERT_EQ(opened->appendAttribute(attributeId, attribute), Tarn::eOk);
    }
    const KoString name(u"KODB_ANNOTATIONSCALES");
    KoDbObjectContextPE* contexts = KoDbObjectContextPE::getObjectContextPE(attribute);
    ASSERT_EQ(contexts->addCurrentContext(attribute, name, nullptr), Tarn::eOk);
    ASSERT_EQ(attribute->close(), Tarn::eOk);
    const std::unique_ptr<KoDbObjectContext> half(
        mDrawing.objectContextManager()->contextCollection(name)->getContext(u"1:2"));
    ASSERT_TRUE(half);
    {
        KoDbObjectPointer<KoDbBlockReference> opened(referenceId, KoDb::kForWrite);
        ASSERT_EQ(KoDbObjectContextPE::getObjectContextPE(opened.object())->addContext(opened.object(), *half),
                  Tarn::eOk);
    }
    {
        KoDbObjectPointer<KoDbAttribute> opened(attributeId, KoDb::kForWrite);
        ASSERT_EQ(contexts->setDefaultContext(opened.object(), *half), Tarn::eOk);
    }
    const auto locationAtHalf = [&] {
        KoDbObjectPointer<KoDbAttribute> opened(attributeId, KoDb::kForRead);
        const KoDbMText* mtext = opened->getMTextAttributeConst();
        const KoDbObjectContextPE* own = mtext ? KoDbObjectContextPE::getObjectContextPE(mtext) : nullptr;
        const auto* there = own && own->hasContext(mtext, *half)
                                ? KoDbMTextObjectContextData::cast(own->getContextData(mtext, *half))
                                : nullptr;
        return there ? there->location() : KoGePoint3d(-1e9, -1e9, -1e9);
    };
    const auto currentLocation = [&] {
        KoDbObjectPointer<KoDbAttribute> opened(attributeId, KoDb::kForRead);
        return opened->getMTextAttributeConst()->location();
    };
    const KoGePoint3d atHalf = locationAtHalf();
    const KoGePoint3d current = currentLocation();
    ASSERT_FALSE(atHalf.isEqualTo(current)) << "the scales place the attribute apart";
    {
        KoDbObjectPointer<KoDbAttribute> opened(attributeId, KoDb::kForWrite);
        ASSERT_EQ(kodb::attributes::decomposeForOlderFormat(*opened->attributeImp()), Tarn::eOk);
    }
    ASSERT_EQ(kodbUpdateAttributeDataAfterRead(&mDrawing), Tarn::eOk);
    {
        KoDbObjectPointer<KoDbAttribute> opened(attributeId, KoDb::kForRead);
        ASSERT_TRUE(opened->isMTextAttribute());
    }
    EXPECT_TRUE(locationAtHalf().isEqualTo(atHalf))
        << locationAtHalf().x << "," << locationAtHalf().y << " vs " << atHalf.x << "," << atHalf.y;
    EXPECT_TRUE(currentLocation().isEqualTo(current))
        << currentLocation().x << "," << currentLocation().y << " vs " << current.x << "," << current.y;
}

// Closed after a change, a multi-line attribute brings its MText along, and a definition's own copy of the field
// follows its MText's.
TEST_F(AttributeTest, ClosingAMultiLineObjectBringsItsMTextAlong)
{
    const KoDbObjectId block = addBlock(mDrawing, u"MCL");
    const KoDbObjectId referenceId = add(new KoDbBlockReference(KoGePoint3d(), block));
    auto* attribute = new KoDbAttribute(KoGePoint3d(1.0, 1.0, 0.0), u"x", u"NAME", mStyle);
    ASSERT_EQ(attribute->setHeight(1.0), Tarn::eOk);
    ASSERT_EQ(attribute->convertIntoMTextAttribute(true), Tarn::eOk);
    KoDbObjectId attributeId;
    {
        KoDbObjectPointer<KoDbBlockReference> opened(referenceId, KoDb::kForWrite);
        ASSERT_EQ(opened->appendAttribute(attributeId, attribute), Tarn::eOk);
    }
    ASSERT_EQ(attribute->close(), Tarn::eOk);
    {
        KoDbObjectPointer<KoDbAttribute> opened(attributeId, KoDb::kForWrite);
        ASSERT_EQ(opened->setHeight(3.0), Tarn::eOk);
        EXPECT_DOUBLE_EQ(opened->getMTextAttributeConst()->textHeight(), 1.0) << "not before the close";
    }
    {
        KoDbObjectPointer<KoDbAttribute> opened(attributeId, KoDb::kForRead);
        EXPECT_DOUBLE_EQ(opened->getMTextAttributeConst()->textHeight(), 3.0);
    }

    // Plain contents leave the MText without its field; the object's own copy goes with it at the close, unless its
    // extended data changed while it was open.
    const auto keepsFieldAfterClose = [&](KoDbObjectId id, bool changeXData) {
        {
            KoDbObjectPointer<KoDbText> opened(id, KoDb::kForWrite);
            if (opened.status() != Tarn::eOk) {
                ADD_FAILURE() << "not opened for write";
                return false;
            }
            EXPECT_EQ(opened->setTextString(u"Value %<\\AcVar Name>%"), Tarn::eOk);
            EXPECT_EQ(kodbiConvertIntoMTextAttribute(opened.object()), Tarn::eOk);
            const KoDbMText* mtext = kodb::attributes::implementationOf(opened.object())->mtext.get();
            EXPECT_FALSE(mtext && fieldOf(*mtext, u"TEXT").first.empty());
            EXPECT_FALSE(fieldOf(*opened.object(), u"TEXT").first.empty());
            EXPECT_EQ(opened->setTextString(u"plain"), Tarn::eOk);
            EXPECT_TRUE(mtext && fieldOf(*mtext, u"TEXT").first.empty());
            if (changeXData) {
                resbuf* chain = nullptr;
                EXPECT_EQ(kodb::attributes::buildLockPositionXData(&mDrawing, false, &chain), Tarn::eOk);
                EXPECT_EQ(opened->setXData(chain), Tarn::eOk);
                (void)koutRelRb(chain);
            }
        }
        KoDbObjectPointer<KoDbText> opened(id, KoDb::kForRead);
        return !fieldOf(*opened.object(), u"TEXT").first.empty();
    };
    const auto newAttribute = [&] {
        KoDbObjectPointer<KoDbBlockReference> opened(referenceId, KoDb::kForWrite);
        auto* made = new KoDbAttribute(KoGePoint3d(), u"x", u"FLD", mStyle);
        KoDbObjectId id;
        EXPECT_EQ(opened->appendAttribute(id, made), Tarn::eOk);
        EXPECT_EQ(made->close(), Tarn::eOk);
        return id;
    };
    const auto newDefinition = [&] {
        return appendToBlock(block, new KoDbAttributeDefinition(KoGePoint3d(), u"x", u"TAG", u"Prompt", mStyle));
    };
    EXPECT_FALSE(keepsFieldAfterClose(newAttribute(), false));
    EXPECT_FALSE(keepsFieldAfterClose(newDefinition(), false));
    EXPECT_TRUE(keepsFieldAfterClose(newAttribute(), true));
    EXPECT_TRUE(keepsFieldAfterClose(newDefinition(), true));
}

// The MText turns annotative and back with its attribute; not annotative, it keeps no scales.
TEST_F(AttributeTest, TheMTextOfAMultiLineAttributeIsAnnotativeWithIt)
{
    const KoDbObjectId block = addBlock(mDrawing, u"MAN");
    const KoDbObjectId referenceId = add(new KoDbBlockReference(KoGePoint3d(), block));
    auto* attribute = new KoDbAttribute(KoGePoint3d(1.0, 1.0, 0.0), u"x", u"NAME", mStyle);
    {
        KoDbObjectPointer<KoDbBlockReference> opened(referenceId, KoDb::kForWrite);
        ASSERT_EQ(opened->appendAttribute(attribute), Tarn::eOk);
    }
    ASSERT_EQ(attribute->convertIntoMTextAttribute(true), Tarn::eOk);
    const KoString name(u"KODB_ANNOTATIONSCALES");
    const auto mtextScales = [&] {
        const KoDbMText* mtext = attribute->getMTextAttributeConst();
        return KoDbObjectContextPE::getObjectContextPE(mtext)->numContexts(mtext, name);
    };
    EXPECT_FALSE(kodbAnnotative(attribute->getMTextAttributeConst()));
    const KoDbAnnotativeObjectPE* annotative = KoDbAnnotativeObjectPE::of(attribute);
    ASSERT_EQ(annotative->setAnnotative(attribute, true), Tarn::eOk);
    EXPECT_TRUE(kodbAnnotative(attribute->getMTextAttributeConst()));
    EXPECT_EQ(mtextScales(), 1);
    // A new MText of an annotative attribute takes its scales at once.
    auto* replacement = new KoDbMText;
    ASSERT_EQ(replacement->setContents(u"new"), Tarn::eOk);
    ASSERT_EQ(attribute->setMTextAttribute(replacement), Tarn::eOk);
    EXPECT_TRUE(kodbAnnotative(attribute->getMTextAttributeConst()));
    EXPECT_EQ(mtextScales(), 1);
    ASSERT_EQ(annotative->setAnnotative(attribute, false), Tarn::eOk);
    EXPECT_FALSE(kodbAnnotative(attribute->getMTextAttributeConst()));
    EXPECT_EQ(mtextScales(), 0);
    ASSERT_EQ(attribute->close(), Tarn::eOk);
}

// The lock of files before format 26 travels as extended data of an application that the drawing registers once.
TEST_F(AttributeTest, TheLegacyLockRecordRegistersItsApplication)
{
    const auto registered = [&] {
        KoDbObjectPointer<KoDbRegAppTable> table(mDrawing.regAppTableId(), KoDb::kForRead);
        return table.status() == Tarn::eOk && table->has(u"KoDbAttr");
    };
    ASSERT_FALSE(registered());
    EXPECT_EQ(kodb::attributes::buildLockPositionXData(&mDrawing, true, nullptr), Tarn::eNullObjectPointer);
    for (const bool locked : {true, false}) {
        resbuf* built = nullptr;
        EXPECT_EQ(kodb::attributes::buildLockPositionXData(&mDrawing, locked, &built), Tarn::eOk);
        resbufPointer chain(built);
        EXPECT_TRUE(registered());
        const resbuf* item = chain.get();
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->restype, 1001);
        EXPECT_EQ(std::u16string(item->resval.rstring), u"KoDbAttr");
        ASSERT_NE(item = item->rbnext, nullptr);
        EXPECT_EQ(item->restype, 1070);
        EXPECT_EQ(item->resval.rint, 0);
        ASSERT_NE(item = item->rbnext, nullptr);
        EXPECT_EQ(item->restype, 1070);
        EXPECT_EQ(item->resval.rint, locked ? 1 : 0);
        EXPECT_EQ(item->rbnext, nullptr);
    }
}

// Back to a single line, an object drops the record of its stored lines with its MText.
TEST_F(AttributeTest, BackToASingleLineTheRecordOfTheLinesGoes)
{
    const KoDbObjectId block = addBlock(mDrawing, u"MLR");
    const KoDbObjectId referenceId = add(new KoDbBlockReference(KoGePoint3d(), block));
    auto* attribute = new KoDbAttribute(KoGePoint3d(), u"x", u"NAME", mStyle);
    KoDbObjectId attributeId;
    {
        KoDbObjectPointer<KoDbBlockReference> opened(referenceId, KoDb::kForWrite);
        ASSERT_EQ(opened->appendAttribute(attributeId, attribute), Tarn::eOk);
    }
    ASSERT_EQ(attribute->convertIntoMTextAttribute(true), Tarn::eOk);
    ASSERT_EQ(attribute->createExtensionDictionary(), Tarn::eOk);
    KoDbObjectId recordId;
    {
        KoDbObjectPointer<KoDbDictionary> dictionary(attribute->extensionDictionary(), KoDb::kForWrite);
        auto* record = new KoDbXrecord;
        ASSERT_EQ(dictionary->setAt(u"TARN_MLATT", record, recordId), Tarn::eOk);
        ASSERT_EQ(record->close(), Tarn::eOk);
    }
    ASSERT_EQ(attribute->convertIntoMTextAttribute(false), Tarn::eOk);
    EXPECT_FALSE(attribute->isMTextAttribute());
    EXPECT_TRUE(recordId.isErased());
    ASSERT_EQ(attribute->close(), Tarn::eOk);
}

// A field that line ends cut is stored on the one line where it starts, and the read gives the whole object back.
TEST_F(AttributeTest, AFieldCutByLineEndsComesBackWhole)
{
    const KoDbObjectId block = addBlock(mDrawing, u"MLW");
    const KoDbObjectId referenceId = add(new KoDbBlockReference(KoGePoint3d(), block));
    auto* attribute = new KoDbAttribute(KoGePoint3d(1.0, 1.0, 0.0), u"x", u"NAME", mStyle);
    ASSERT_EQ(attribute->setHeight(1.0), Tarn::eOk);
    KoDbObjectId attributeId;
    {
        KoDbObjectPointer<KoDbBlockReference> opened(referenceId, KoDb::kForWrite);
        ASSERT_EQ(opened->appendAttribute(attributeId, attribute), Tarn::eOk);
    }
    ASSERT_EQ(attribute->convertIntoMTextAttribute(true), Tarn::eOk);
    auto* value = new KoDbMText;
    ASSERT_EQ(value->setWidth(12.0), Tarn::eOk);
    ASSERT_EQ(value->setContents(u"Value %<\\AcVar Name>% end"), 0);
    {
        KoDbField* field = nullptr;
        ASSERT_EQ(value->getField(u"TEXT", field, KoDb::kForWrite), Tarn::eOk);
        KoDbField* child = nullptr;
        ASSERT_EQ(field->getChild(0, child, KoDb::kForWrite), Tarn::eOk);
        const KoValue shown(u"a much longer value here");
        ASSERT_EQ(child->setValue(&shown), Tarn::eOk);
        ASSERT_EQ(child->setEvaluationStatus(KoDbField::kSuccess), Tarn::eOk);
    }
    ASSERT_EQ(attribute->setMTextAttribute(value), Tarn::eOk);
    const auto expected = fieldOf(*attribute->getMTextAttributeConst(), u"TEXT");
    ASSERT_EQ(expected.first, u"Value %<\\AcVar Name>% end");
    ASSERT_EQ(kodb::attributes::decomposeForOlderFormat(*attribute->attributeImp()), Tarn::eOk);
    EXPECT_EQ(fieldOf(*attribute, u"TEXT").first, expected.first) << "one line holds the whole field";
    ASSERT_EQ(attribute->close(), Tarn::eOk);
    const auto lines = [&] {
        KoDbObjectPointer<KoDbBlockReference> owner(referenceId, KoDb::kForRead);
        std::unique_ptr<KoDbObjectIterator> attributes(owner->attributeIterator());
        int count = 0;
        for (attributes->start(); !attributes->done(); attributes->step())
            count += attributes->objectId().isErased() ? 0 : 1;
        return count;
    };
    EXPECT_EQ(lines(), 1);

    ASSERT_EQ(kodbUpdateAttributeDataAfterRead(&mDrawing), Tarn::eOk);
    KoDbObjectPointer<KoDbAttribute> whole(attributeId, KoDb::kForRead);
    ASSERT_TRUE(whole->isMTextAttribute());
    EXPECT_EQ(std::u16string(whole->tagConst()), u"NAME");
    EXPECT_EQ(fieldOf(*whole->getMTextAttributeConst(), u"TEXT"), expected);
    EXPECT_DOUBLE_EQ(whole->getMTextAttributeConst()->width(), 12.0);
    EXPECT_TRUE(fieldOf(*whole, u"MATT_ATTR_FIELDS").first.empty());
    EXPECT_EQ(lines(), 1);
}

// The single-line text of a multi-line attribute whose value holds a field is the plain text that the value shows,
// made from its definition or given its value directly.
TEST_F(AttributeTest, TheTextOfAMultiLineAttributeWithAFieldIsPlain)
{
    const std::u16string value = u"{\\C1;A} %<\\AcVar Date>%\\PB";
    const KoDbObjectId block = addBlock(mDrawing, u"MLF");
    auto* definition = new KoDbAttributeDefinition(KoGePoint3d(1.0, 1.0, 0.0), u"x", u"TAG", u"Tag?", mStyle);
    ASSERT_EQ(definition->convertIntoMTextAttributeDefinition(true), Tarn::eOk);
    auto* mtext = new KoDbMText;
    ASSERT_EQ(mtext->setContents(value.c_str()), 0);
    ASSERT_EQ(definition->setMTextAttributeDefinition(mtext), Tarn::eOk);
    const KoDbObjectId definitionId = appendToBlock(block, definition);
    const KoDbObjectId referenceId = add(new KoDbBlockReference(KoGePoint3d(10.0, 0.0, 0.0), block));
    KoDbObjectPointer<KoDbBlockReference> reference(referenceId, KoDb::kForWrite);
    ASSERT_EQ(reference.status(), Tarn::eOk);
    KoDbObjectId fromBlock;
    {
        KoDbObjectPointer<KoDbAttributeDefinition> opened(definitionId, KoDb::kForRead);
        auto* attribute = new KoDbAttribute;
        ASSERT_EQ(attribute->setAttributeFromBlock(opened.object(), reference->blockTransform()), Tarn::eOk);
        ASSERT_EQ(reference->appendAttribute(fromBlock, attribute), Tarn::eOk);
        ASSERT_EQ(attribute->close(), Tarn::eOk);
    }
    KoDbObjectId given;
    {
        auto* attribute = new KoDbAttribute(KoGePoint3d(1.0, 1.0, 0.0), u"x", u"OWN", mStyle);
        ASSERT_EQ(reference->appendAttribute(given, attribute), Tarn::eOk);
        ASSERT_EQ(attribute->convertIntoMTextAttribute(true), Tarn::eOk);
        auto* own = new KoDbMText;
        ASSERT_EQ(own->setContents(value.c_str()), 0);
        ASSERT_EQ(attribute->setMTextAttribute(own), Tarn::eOk);
        ASSERT_EQ(attribute->close(), Tarn::eOk);
    }
    for (const KoDbObjectId id : {fromBlock, given}) {
        KoDbObjectPointer<KoDbAttribute> attribute(id, KoDb::kForRead);
        ASSERT_EQ(attribute.status(), Tarn::eOk);
        ASSERT_TRUE(attribute->isMTextAttribute());
        char16_t* contents = attribute->getMTextAttributeConst()->contents();
        EXPECT_EQ(std::u16string(attribute->textStringConst()), text::plainText(contents)) << narrow(contents);
        delete[] contents;
    }
}

// A multi-line definition whose value holds a field is read back from its record, not joined from its lines: its
// lines show the field's text only as the definition's template, which the line that the save made of it keeps.
TEST_F(AttributeTest, AMultiLineDefinitionWithAFieldComesBackAsItWasWritten)
{
    const std::vector<std::u16string> contents = {u"A\\{B\\}C %<\\AcVar Date>%", u"%<\\AcVar Date>%\\P\\}A",
                                                  u"\\N{\\C1;x}%<\\AcVar Date>%%%c", u"Sum %<\\AcVar Date>%\\PB"};
    std::vector<KoDbObjectId> ids;
    for (const std::u16string& text : contents) {
        auto definition = std::make_unique<KoDbAttributeDefinition>(KoGePoint3d(), u"x", u"TAG", u"Tag?", mStyle);
        ASSERT_EQ(definition->convertIntoMTextAttributeDefinition(true), Tarn::eOk);
        auto value = std::make_unique<KoDbMText>();
        ASSERT_EQ(value->setContents(text.c_str()), 0);
        ASSERT_EQ(value->setWidth(20.0), Tarn::eOk);
        ASSERT_EQ(definition->setMTextAttributeDefinition(value.release()), Tarn::eOk);
        ids.push_back(add(definition.release()));
    }
    const auto contentsOf = [](const KoDbAttributeDefinition& definition) {
        const KoDbMText* value = definition.getMTextAttributeDefinitionConst();
        char16_t* text = value ? value->contents() : nullptr;
        std::u16string kept = text ? text : u"(single-line)";
        delete[] text;
        return kept;
    };
    std::vector<std::u16string> before;
    for (const KoDbObjectId id : ids)
        before.push_back(contentsOf(*KoDbObjectPointer<KoDbAttributeDefinition>(id, KoDb::kForRead)));
    EXPECT_EQ(before[1], u"----\\P\\}A");
    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsfCurrent, KoDb::kZsf2004}) {
        SCOPED_TRACE(version);
        TempFolder folder;
        KoDbDatabase back(false, true);
        ASSERT_TRUE(saveAndReadBack(mDrawing, version, folder, back));
        for (std::size_t i = 0; i < ids.size(); ++i) {
            KoDbObjectId id;
            ASSERT_EQ(back.getKoDbObjectId(id, false, ids[i].handle()), Tarn::eOk);
            KoDbObjectPointer<KoDbAttributeDefinition> read(id, KoDb::kForRead);
            ASSERT_EQ(read.status(), Tarn::eOk);
            EXPECT_EQ(contentsOf(*read), before[i]);
        }
    }
}

// Lines that another program changed are joined back with the fields of the others: the child of the first line
// keeps its value, the changed line its new text.
TEST_F(AttributeTest, ChangedLinesAreJoinedWithTheFieldsOfTheirNeighbours)
{
    const KoDbObjectId block = addBlock(mDrawing, u"MLJ");
    const KoDbObjectId referenceId = add(new KoDbBlockReference(KoGePoint3d(), block));
    auto* attribute = new KoDbAttribute(KoGePoint3d(1.0, 1.0, 0.0), u"x", u"NAME", mStyle);
    ASSERT_EQ(attribute->setHeight(1.0), Tarn::eOk);
    KoDbObjectId attributeId;
    {
        KoDbObjectPointer<KoDbBlockReference> opened(referenceId, KoDb::kForWrite);
        ASSERT_EQ(opened->appendAttribute(attributeId, attribute), Tarn::eOk);
    }
    ASSERT_EQ(attribute->convertIntoMTextAttribute(true), Tarn::eOk);
    auto* value = attribute->getMTextAttribute();
    ASSERT_EQ(value->setContents(u"A %<\\AcVar Name>%\\Pplain\\Pthird"), 0);
    {
        KoDbField* field = nullptr;
        ASSERT_EQ(value->getField(u"TEXT", field, KoDb::kForWrite), Tarn::eOk);
        KoDbField* child = nullptr;
        ASSERT_EQ(field->getChild(0, child, KoDb::kForWrite), Tarn::eOk);
        const KoValue shown(u"42");
        ASSERT_EQ(child->setValue(&shown), Tarn::eOk);
        ASSERT_EQ(child->setEvaluationStatus(KoDbField::kSuccess), Tarn::eOk);
    }
    ASSERT_EQ(attribute->setMTextAttribute(value), Tarn::eOk);
    ASSERT_EQ(kodb::attributes::decomposeForOlderFormat(*attribute->attributeImp()), Tarn::eOk);
    EXPECT_EQ(fieldOf(*attribute, u"TEXT").second, std::vector<std::u16string>{u"42"}) << "the first line's share";
    ASSERT_EQ(attribute->close(), Tarn::eOk);
    {
        KoDbObjectPointer<KoDbBlockReference> owner(referenceId, KoDb::kForRead);
        std::unique_ptr<KoDbObjectIterator> attributes(owner->attributeIterator());
        for (attributes->start(); !attributes->done(); attributes->step()) {
            KoDbObjectPointer<KoDbAttribute> line(attributes->objectId(), KoDb::kForWrite);
            if (std::u16string(line->tagConst()) == u"NAME_003") {
                ASSERT_EQ(line->setTextString(u"changed"), Tarn::eOk);
            }
        }
    }
    ASSERT_EQ(kodbUpdateAttributeDataAfterRead(&mDrawing), Tarn::eOk);
    KoDbObjectPointer<KoDbAttribute> whole(attributeId, KoDb::kForRead);
    ASSERT_TRUE(whole->isMTextAttribute());
    char16_t* contents = whole->getMTextAttributeConst()->contents();
    EXPECT_EQ(std::u16string(contents), u"A 42\\Pplain\\Pchanged");
    delete[] contents;
    const std::pair<std::u16string, std::vector<std::u16string>> joined{u"A %<\\AcVar Name>%\\Pplain\\Pchanged",
                                                                        {u"42"}};
    EXPECT_EQ(fieldOf(*whole->getMTextAttributeConst(), u"TEXT"), joined);
    EXPECT_EQ(fieldOf(*whole, u"TEXT"), joined);
    EXPECT_TRUE(fieldOf(*whole, u"MATT_ATTR_FIELDS").first.empty());
}

// Exploded, each line that shows the field of a multi-line object gets a field of its own with its share of the
// code and the child's value; a definition's lines mark theirs as a definition's.
TEST_F(AttributeTest, TheLinesOfAnExplodedMultiLineObjectKeepTheirShareOfItsField)
{
    for (const bool definition : {false, true}) {
        SCOPED_TRACE(definition);
        std::unique_ptr<KoDbText> object;
        if (definition)
            object = std::make_unique<KoDbAttributeDefinition>(KoGePoint3d(), u"x", u"NAME", u"Say?", mStyle);
        else
            object = std::make_unique<KoDbAttribute>(KoGePoint3d(), u"x", u"NAME", mStyle);
        ASSERT_EQ(object->setHeight(1.0), Tarn::eOk);
        ASSERT_EQ(kodbiConvertIntoMTextAttribute(object.get()), Tarn::eOk);
        auto* value = new KoDbMText;
        ASSERT_EQ(value->setContents(u"plain\\PValue %<\\AcVar Name>%"), 0);
        KoDbField* field = nullptr;
        ASSERT_EQ(value->getField(u"TEXT", field, KoDb::kForWrite), Tarn::eOk);
        KoDbField* child = nullptr;
        ASSERT_EQ(field->getChild(0, child, KoDb::kForWrite), Tarn::eOk);
        const KoValue shown(u"42");
        ASSERT_EQ(child->setValue(&shown), Tarn::eOk);
        ASSERT_EQ(child->setEvaluationStatus(KoDbField::kSuccess), Tarn::eOk);
        const Tarn::ErrorStatus set =
            definition ? static_cast<KoDbAttributeDefinition*>(object.get())->setMTextAttributeDefinition(value)
                       : static_cast<KoDbAttribute*>(object.get())->setMTextAttribute(value);
        ASSERT_EQ(set, Tarn::eOk);
        KoArray<KoDbEntity*> pieces;
        ASSERT_EQ(object->explode(pieces), Tarn::eOk);
        ASSERT_EQ(pieces.length(), 2);
        EXPECT_TRUE(fieldOf(*pieces[0], u"TEXT").first.empty());
        EXPECT_EQ(std::u16string(KoDbText::cast(pieces[0])->textStringConst()), u"plain");
        const auto second = fieldOf(*pieces[1], u"TEXT");
        EXPECT_EQ(second.first, u"Value %<\\AcVar Name>%");
        EXPECT_EQ(second.second, std::vector<std::u16string>{u"42"});
        KoDbField* own = nullptr;
        ASSERT_EQ(pieces[1]->getField(u"TEXT", own, KoDb::kForRead), Tarn::eOk);
        KoValue mark;
        EXPECT_EQ(own->getData(u"KOFD_FIELDTEXT_ATTDEF", &mark) == Tarn::eOk, definition);
        for (int i = 0; i < pieces.length(); ++i)
            delete pieces[i];
    }
}

// The record of an annotative multi-line attribute holds its default scale, and the MText's height written at scale
// 1 is multiplied by it on reading: ours come back as they were, a record with another scale scales the height.
TEST_F(AttributeTest, TheRecordsScaleGivesTheMTextItsHeight)
{
    const KoDbObjectId block = addBlock(mDrawing, u"MLS");
    auto* reference = new KoDbBlockReference(KoGePoint3d(), block);
    const KoDbObjectId referenceId = add(reference);
    auto* attribute = new KoDbAttribute(KoGePoint3d(1.0, 1.0, 0.0), u"x", u"NAME", mStyle);
    ASSERT_EQ(attribute->setHeight(1.0), Tarn::eOk);
    ASSERT_EQ(attribute->convertIntoMTextAttribute(true), Tarn::eOk);
    ASSERT_EQ(attribute->setTextString(u"top\\Pbottom"), Tarn::eOk);
    KoDbObjectId attributeId;
    {
        KoDbObjectPointer<KoDbBlockReference> opened(referenceId, KoDb::kForWrite);
        ASSERT_EQ(opened->appendAttribute(attributeId, attribute), Tarn::eOk);
    }
    ASSERT_EQ(KoDbAnnotativeObjectPE::of(attribute)->setAnnotative(attribute, true), Tarn::eOk);
    KoDbObjectContextPE* contexts = KoDbObjectContextPE::getObjectContextPE(attribute);
    ASSERT_NE(contexts, nullptr);
    std::unique_ptr<KoDbObjectContext> half(
        mDrawing.objectContextManager()->contextCollection(u"KODB_ANNOTATIONSCALES")->getContext(u"1:2"));
    ASSERT_TRUE(half);
    if (!contexts->hasContext(attribute, *half)) {
        ASSERT_EQ(contexts->addContext(attribute, *half), Tarn::eOk);
    }
    ASSERT_EQ(contexts->setDefaultContext(attribute, *half), Tarn::eOk);
    double ratio = 0.0;
    ASSERT_EQ(KoDbAnnotationScale::cast(half.get())->getScale(ratio), Tarn::eOk);
    ASSERT_NE(ratio, 1.0);
    const double height = attribute->getMTextAttributeConst()->textHeight();
    ASSERT_EQ(attribute->close(), Tarn::eOk);

    const auto decomposedRecord = [&]() -> KoDbObjectId {
        KoDbObjectPointer<KoDbAttribute> opened(attributeId, KoDb::kForWrite);
        EXPECT_EQ(kodb::attributes::decomposeForOlderFormat(*opened->attributeImp()), Tarn::eOk);
        KoDbObjectPointer<KoDbDictionary> dictionary(opened->extensionDictionary(), KoDb::kForRead);
        KoDbObjectId id;
        EXPECT_EQ(dictionary.status(), Tarn::eOk);
        if (dictionary.status() == Tarn::eOk) {
            EXPECT_EQ(dictionary->getAt(u"TARN_MLATT", id), Tarn::eOk);
        }
        return id;
    };
    const auto scaleGroup = [](resbuf* chain) {
        for (resbuf* item = chain; item; item = item->rbnext)
            if (item->restype == 40)
                return item;
        return static_cast<resbuf*>(nullptr);
    };
    const auto recomposedHeight = [&]() {
        EXPECT_EQ(kodbUpdateAttributeDataAfterRead(&mDrawing), Tarn::eOk);
        KoDbObjectPointer<KoDbAttribute> opened(attributeId, KoDb::kForRead);
        EXPECT_TRUE(opened->isMTextAttribute());
        return opened->getMTextAttributeConst() ? opened->getMTextAttributeConst()->textHeight() : 0.0;
    };

    {
        const KoDbObjectId recordId = decomposedRecord();
        KoDbObjectPointer<KoDbXrecord> record(recordId, KoDb::kForRead);
        ASSERT_EQ(record.status(), Tarn::eOk);
        resbuf* chain = nullptr;
        ASSERT_EQ(record->rbChain(&chain, &mDrawing), Tarn::eOk);
        const resbuf* scale = scaleGroup(chain);
        ASSERT_TRUE(scale);
        EXPECT_DOUBLE_EQ(scale->resval.rreal, ratio);
        (void)koutRelRb(chain);
    }
    EXPECT_NEAR(recomposedHeight(), height, 1e-9);
    {
        // The MText is annotative again with the object's scales and default; the default scale's data carry its
        // placement there.
        KoDbObjectPointer<KoDbAttribute> opened(attributeId, KoDb::kForRead);
        const KoDbMText* mtext = opened->getMTextAttributeConst();
        const KoDbObjectContextPE* own = KoDbObjectContextPE::getObjectContextPE(mtext);
        EXPECT_TRUE(kodbAnnotative(mtext));
        EXPECT_EQ(own->numContexts(mtext, u"KODB_ANNOTATIONSCALES"), 2);
        EXPECT_TRUE(own->hasContext(mtext, *half));
        const auto* data = KoDbMTextAttributeObjectContextData::cast(opened->attributeImp()->defaultData());
        ASSERT_TRUE(data);
        ASSERT_TRUE(data->getMTextObjectContextData());
        const KoDbMTextObjectContextData* mtextDefault = getMTextAnnoScaleDefaultContextData(mtext);
        ASSERT_TRUE(mtextDefault);
        const std::unique_ptr<KoDbObjectContext> defaultScale(mtextDefault->context());
        ASSERT_TRUE(defaultScale);
        EXPECT_EQ(defaultScale->uniqueIdentifier(), half->uniqueIdentifier());
        EXPECT_TRUE(data->getMTextObjectContextData()->location().isEqualTo(mtextDefault->location()));
    }

    // A record written with three times that scale gives the MText three times the height as it is put back together;
    // the attribute's close then brings the MText to the attribute's own height again.
    {
        const KoDbObjectId recordId = decomposedRecord();
        KoDbObjectPointer<KoDbXrecord> record(recordId, KoDb::kForWrite);
        ASSERT_EQ(record.status(), Tarn::eOk);
        resbuf* chain = nullptr;
        ASSERT_EQ(record->rbChain(&chain, &mDrawing), Tarn::eOk);
        scaleGroup(chain)->resval.rreal = 3.0 * ratio;
        ASSERT_EQ(record->setFromRbChain(*chain, &mDrawing), Tarn::eOk);
        (void)koutRelRb(chain);
    }
    {
        KoDbObjectPointer<KoDbAttribute> opened(attributeId, KoDb::kForWrite);
        ASSERT_EQ(kodb::attributes::recomposeMTextAttribute(*opened->attributeImp()), Tarn::eOk);
        ASSERT_TRUE(opened->getMTextAttributeConst());
        EXPECT_NEAR(opened->getMTextAttributeConst()->textHeight(), 3.0 * height, 1e-9);
    }
    KoDbObjectPointer<KoDbAttribute> closed(attributeId, KoDb::kForRead);
    ASSERT_TRUE(closed->getMTextAttributeConst());
    EXPECT_NEAR(closed->getMTextAttributeConst()->textHeight(), height, 1e-9);
}

} // namespace
} // namespace kodb::test

namespace kodb::test {
namespace {

// What the host was asked to show.
class Highlighter : public TarnInternalServices
{
public:
    Tarn::ErrorStatus highlightEntity(bool, const KoDbObjectId& id, std::int64_t) override
    {
        entities.push_back(id);
        return Tarn::eOk;
    }
    Tarn::ErrorStatus highlightMarkers(bool, std::int32_t idCount, const KoDbObjectId* ids, std::int32_t markerCount,
                                       const std::int64_t* given, std::int64_t) override
    {
        path.assign(ids, ids + idCount);
        markers.assign(given, given + markerCount);
        return Tarn::eOk;
    }
    bool isHighlightActive() override { return true; }
    std::vector<KoDbObjectId> entities;
    std::vector<KoDbObjectId> path;
    std::vector<std::int64_t> markers;
};

// The index of a path of the reference alone names its n-th attribute, which is shown with the reference.
// A multi-line attribute lists the entity's data, the lines of its MText, then its value, tag and flags; an MText
// of its own ends with its contents.
TEST_F(AttributeTest, AMultiLineAttributeListsItsMTextAndItsOwnLines)
{
    KoDbAttribute attribute(KoGePoint3d(1.0, 2.0, 0.0), u"x", u"NAME", mStyle);
    ASSERT_EQ(attribute.setHeight(2.0), Tarn::eOk);
    ASSERT_EQ(attribute.setInvisible(true), Tarn::eOk);
    ASSERT_EQ(attribute.convertIntoMTextAttribute(true), Tarn::eOk);
    ASSERT_EQ(attribute.setTextString(u"one\\Ptwo"), Tarn::eOk);
    const auto listed = [&](const KoDbEntity& entity) {
        clearPrinted();
        mHost.clearOutput();
        entity.list();
        (void)printed(u"");
        return mHost.output();
    };
    const kodb::text::TextLayout* laid = attribute.getMTextAttributeConst()->mtextImp()->layout();
    ASSERT_TRUE(laid);
    const std::u16string own = listed(attribute);
    // The listing leaves the MText to be laid out anew, as a change of its contents does.
    EXPECT_NE(attribute.getMTextAttributeConst()->mtextImp()->layout(), laid);
    for (const char16_t* part :
         {u"Style:", u"\"Standard\"", u"Annotative: No", u"Location:", u"Width:", u"Text height:", u"Line spacing:",
          u"Attachment:", u"Top left", u"Flow direction:", u"By style", u"Value:", u"Tag:", u"NAME", u"invisible"})
        EXPECT_NE(own.find(part), std::u16string::npos) << std::string(own.begin(), own.end());
    EXPECT_EQ(own.find(u"Contents:"), std::u16string::npos);
    // The value is the contents as plain text.
    EXPECT_EQ(own.find(u"\\P"), std::u16string::npos) << std::string(own.begin(), own.end());
    const std::u16string mtext = listed(*attribute.getMTextAttributeConst());
    EXPECT_NE(mtext.find(u"Contents:"), std::u16string::npos);
    EXPECT_NE(mtext.find(u"Top left"), std::u16string::npos);
    EXPECT_EQ(mtext.find(u"Tag:"), std::u16string::npos);
}

// A listing names an attribute and a definition in the host's language, a text by its class.
TEST_F(AttributeTest, AListingNamesTheKindOfText)
{
    KoDbAttribute attribute(KoGePoint3d(), u"x", u"NAME", mStyle);
    KoDbAttributeDefinition definition(KoGePoint3d(), u"x", u"NAME", u"Name?", mStyle);
    KoDbText text(KoGePoint3d(), u"x", mStyle, 1.0, 0.0);
    const auto firstLine = [&](const KoDbEntity& entity) {
        clearPrinted();
        mHost.clearOutput();
        entity.list();
        (void)printed(u"");
        const std::u16string out = mHost.output();
        return out.substr(0, out.find(u'\n'));
    };
    EXPECT_EQ(firstLine(attribute), u"ATTRIBUTE");
    EXPECT_EQ(firstLine(definition), u"ATTRIBUTE DEFINITION");
    EXPECT_EQ(firstLine(text), u"KoDbText");
}

// The MText of an annotative multi-line attribute shows highlighted, at every scale, while the attribute does.
TEST_F(AttributeTest, TheMTextOfAMultiLineAttributeFollowsItsHighlight)
{
    const KoDbObjectId block = addBlock(mDrawing, u"HL");
    const KoDbObjectId referenceId = add(new KoDbBlockReference(KoGePoint3d(), block));
    auto* attribute = new KoDbAttribute(KoGePoint3d(1.0, 1.0, 0.0), u"x", u"NAME", mStyle);
    ASSERT_EQ(attribute->convertIntoMTextAttribute(true), Tarn::eOk);
    {
        KoDbObjectPointer<KoDbBlockReference> opened(referenceId, KoDb::kForWrite);
        KoDbObjectId id;
        ASSERT_EQ(opened->appendAttribute(id, attribute), Tarn::eOk);
    }
    ASSERT_EQ(KoDbAnnotativeObjectPE::of(attribute)->setAnnotative(attribute, true), Tarn::eOk);
    const auto highlighted = [&] { return attribute->getMTextAttributeConst()->mtextImp()->annoHighlighted; };
    EXPECT_FALSE(highlighted());
    // A host that shows nothing answers that it highlights nothing; the text is highlighted all the same.
    (void)attribute->highlight(KoDbFullSubentPath(), false);
    EXPECT_TRUE(highlighted());
    (void)attribute->unhighlight(KoDbFullSubentPath(), false);
    EXPECT_FALSE(highlighted());
    ASSERT_EQ(attribute->close(), Tarn::eOk);
}

TEST_F(AttributeTest, HighlightingAReferenceByIndexShowsItsAttribute)
{
    const KoDbObjectId block = addBlock(mDrawing, u"H");
    const KoDbObjectId referenceId = add(new KoDbBlockReference(KoGePoint3d(), block));
    KoDbObjectPointer<KoDbBlockReference> opened(referenceId, KoDb::kForWrite);
    ASSERT_EQ(opened.status(), Tarn::eOk);
    std::vector<KoDbObjectId> ids;
    for (const char16_t* tag : {u"A", u"B"}) {
        auto* attribute = new KoDbAttribute(KoGePoint3d(), u"v", tag, mStyle);
        KoDbObjectId id;
        ASSERT_EQ(opened->appendAttribute(id, attribute), Tarn::eOk);
        ASSERT_EQ(attribute->close(), Tarn::eOk);
        ids.push_back(id);
    }
    Highlighter shown;
    mHost.setInternalServices(&shown);
    KoArray<KoDbObjectId> alone;
    alone.append(referenceId);
    EXPECT_EQ(opened->highlight(KoDbFullSubentPath(alone, KoDbSubentId(KoDb::kSubentNone, 2))), Tarn::eOk);
    EXPECT_EQ(shown.path, (std::vector<KoDbObjectId>{referenceId, ids[1]}));
    EXPECT_EQ(shown.markers, std::vector<std::int64_t>{2});
    mHost.setInternalServices(nullptr);
    // A pick with the marker 2 gives the path to the second attribute.
    std::int32_t count = 0;
    KoDbFullSubentPath* paths = nullptr;
    ASSERT_EQ(opened->getSubentPathsAtGsMarker(KoDb::kSubentNone, 2, KoGePoint3d(), KoGeMatrix3d(), count, paths),
              Tarn::eOk);
    ASSERT_EQ(count, 1);
    const KoArray<KoDbObjectId>& path = paths[0].objectIds();
    ASSERT_EQ(path.length(), 2);
    EXPECT_EQ(path[0], referenceId);
    EXPECT_EQ(path[1], ids[1]);
    delete[] paths;
}

// A field that the lines' ends cut stays whole on the line where it starts: the lines it goes on over add no line
// of their own, and what follows it there joins its line when the text shows it after a line's start.
TEST_F(AttributeTest, AFieldCutByLineEndsStaysWholeOnItsFirstLine)
{
    struct Case
    {
        const char16_t* contents;
        std::vector<std::u16string> codes;
        std::vector<double> ys;
    };
    const std::vector<Case> cases{
        {u"Value %<\\AcVar Name>% end", {u"Value %<\\AcVar Name>% end"}, {0.0}},
        {u"Value %<\\AcVar Name>%\\Pnext", {u"Value %<\\AcVar Name>%", u""}, {0.0, 3.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.codes.front().begin(), c.codes.front().end()));
        KoDbAttribute attribute(KoGePoint3d(), u"x", u"NAME", mStyle);
        ASSERT_EQ(attribute.setHeight(1.0), Tarn::eOk);
        ASSERT_EQ(kodbiConvertIntoMTextAttribute(&attribute), Tarn::eOk);
        auto* value = new KoDbMText;
        ASSERT_EQ(value->setWidth(12.0), Tarn::eOk);
        ASSERT_EQ(value->setContents(c.contents), 0);
        KoDbField* field = nullptr;
        ASSERT_EQ(value->getField(u"TEXT", field, KoDb::kForWrite), Tarn::eOk);
        KoDbField* child = nullptr;
        ASSERT_EQ(field->getChild(0, child, KoDb::kForWrite), Tarn::eOk);
        const KoValue shown(u"a much longer value here");
        ASSERT_EQ(child->setValue(&shown), Tarn::eOk);
        ASSERT_EQ(child->setEvaluationStatus(KoDbField::kSuccess), Tarn::eOk);
        ASSERT_EQ(attribute.setMTextAttribute(value), Tarn::eOk);
        const kodb::text::TextLayout* laid = attribute.getMTextAttributeConst()->mtextImp()->layout();
        ASSERT_NE(laid, nullptr);
        ASSERT_GE(laid->lineCount(), 3); // the value runs over three lines

        KoArray<KoDbEntity*> pieces;
        ASSERT_EQ(attribute.explode(pieces), Tarn::eOk);
        std::vector<std::u16string> codes;
        std::vector<double> ys;
        for (int i = 0; i < pieces.length(); ++i) {
            codes.push_back(fieldOf(*pieces[i], u"TEXT").first);
            ys.push_back(KoDbText::cast(pieces[i])->position().y);
        }
        EXPECT_EQ(codes, c.codes);
        ASSERT_EQ(ys.size(), c.ys.size());
        for (std::size_t i = 0; i < ys.size(); ++i)
            EXPECT_NEAR(ys[i], laid->line(static_cast<std::int32_t>(c.ys[i])).baseline.y, 1e-9);
        if (pieces.length() == 2) {
            EXPECT_EQ(std::u16string(KoDbText::cast(pieces[1])->textStringConst()), u"next");
        }
        for (int i = 0; i < pieces.length(); ++i)
            delete pieces[i];
    }
}

// A field that a multi-line attribute of a drawing takes from its MText, and the copy that it hands out, are
// translated for that drawing by their evaluator.
TEST_F(AttributeTest, TheFieldOfAMultiLineAttributeIsTranslatedForItsDrawing)
{
    struct Translator : KoFdFieldEvaluator2
    {
        const char16_t* evaluatorId(KoDbField*) override { return u"AcVar"; }
        const char16_t* evaluatorId() override { return u"AcVar"; }
        Tarn::ErrorStatus translate(KoDbField*, void*, KoDbDatabase* database) override
        {
            drawings.push_back(database);
            return Tarn::eOk;
        }
        std::vector<KoDbDatabase*> drawings;
    };
    struct Loader : KoFdFieldEvaluatorLoader
    {
        KoFdFieldEvaluator* getEvaluator(const char16_t* id) override
        {
            return std::u16string(id) == u"AcVar" ? &translator : nullptr;
        }
        Translator translator;
    } loader;
    ASSERT_EQ(kodbGetFieldEngine()->registerEvaluatorLoader(&loader), Tarn::eOk);

    const KoDbObjectId block = addBlock(mDrawing, u"TRANSLATED");
    auto* reference = new KoDbBlockReference(KoGePoint3d(), block);
    const KoDbObjectId referenceId = add(reference);
    KoDbObjectPointer<KoDbBlockReference> opened(referenceId, KoDb::kForWrite);
    auto* attribute = new KoDbAttribute(KoGePoint3d(), u"x", u"NAME", mStyle);
    ASSERT_EQ(attribute->setHeight(1.0), Tarn::eOk);
    ASSERT_EQ(opened->appendAttribute(attribute), Tarn::eOk);
    ASSERT_EQ(attribute->convertIntoMTextAttribute(true), Tarn::eOk);
    auto* value = new KoDbMText;
    ASSERT_EQ(value->setContents(u"Value %<\\AcVar Name>%"), 0);
    loader.translator.drawings.clear();
    ASSERT_EQ(attribute->setMTextAttribute(value), Tarn::eOk);
    EXPECT_FALSE(loader.translator.drawings.empty());
    for (KoDbDatabase* drawing : loader.translator.drawings)
        EXPECT_EQ(drawing, &mDrawing);

    loader.translator.drawings.clear();
    std::unique_ptr<KoDbMText> handed(attribute->getMTextAttribute());
    ASSERT_TRUE(handed);
    EXPECT_FALSE(loader.translator.drawings.empty());
    for (KoDbDatabase* drawing : loader.translator.drawings)
        EXPECT_EQ(drawing, &mDrawing);
    ASSERT_EQ(attribute->close(), Tarn::eOk);
    EXPECT_EQ(kodbGetFieldEngine()->unregisterEvaluatorLoader(&loader), Tarn::eOk);
}

// A reference copied from another takes its placement, extended data and attributes: its own attributes are
// reused in order, those left over erased, and its sequence end and attribute list stay its own.
TEST_F(AttributeTest, ACopiedReferenceGetsAttributesOfItsOwn)
{
    const KoDbObjectId block = addBlock(mDrawing, u"TAGS");
    ASSERT_TRUE(kodb::registerApplication(&mDrawing, u"COPYAPP"));
    const auto withAttributes = [&](const KoGePoint3d& at, std::vector<const char16_t*> values) {
        const KoDbObjectId id = add(new KoDbBlockReference(at, block));
        KoDbObjectPointer<KoDbBlockReference> reference(id, KoDb::kForWrite);
        for (const char16_t* value : values) {
            auto* attribute = new KoDbAttribute(at, value, u"TAG", mStyle);
            KoDbObjectId attributeId;
            EXPECT_EQ(reference->appendAttribute(attributeId, attribute), Tarn::eOk);
            EXPECT_EQ(attribute->close(), Tarn::eOk);
        }
        return id;
    };
    const auto attributesOf = [](KoDbObjectId id) {
        KoDbObjectPointer<KoDbBlockReference> reference(id, KoDb::kForRead);
        std::vector<std::pair<KoDbObjectId, std::u16string>> found;
        std::unique_ptr<KoDbObjectIterator> it(reference->attributeIterator());
        for (it->start(); !it->done(); it->step()) {
            KoDbObjectPointer<KoDbAttribute> attribute(it->objectId(), KoDb::kForRead);
            EXPECT_EQ(attribute->ownerId(), id);
            found.emplace_back(it->objectId(), attribute->textStringConst());
        }
        return found;
    };
    const KoDbObjectId source = withAttributes(KoGePoint3d(1, 2, 0), {u"A", u"B", u"C"});
    const KoDbObjectId target = withAttributes(KoGePoint3d(9, 9, 0), {u"p", u"q", u"r", u"s", u"t"});
    {
        KoDbObjectPointer<KoDbBlockReference> reference(source, KoDb::kForWrite);
        ASSERT_EQ(reference->setRotation(0.5), Tarn::eOk);
        resbuf* data = koutBuildList(1001, u"COPYAPP", 1000, u"kept", RTNONE);
        ASSERT_EQ(reference->setXData(data), Tarn::eOk);
        (void)koutRelRb(data);
    }
    const auto before = attributesOf(target);
    KoDbObjectId sourceEnd, targetEnd;
    {
        KoDbObjectPointer<KoDbBlockReference> from(source, KoDb::kForRead);
        KoDbObjectPointer<KoDbBlockReference> to(target, KoDb::kForWrite);
        sourceEnd = from->referenceImp()->sequenceEndId();
        targetEnd = to->referenceImp()->sequenceEndId();
        ASSERT_EQ(to->copyFrom(from.object()), Tarn::eOk);
        EXPECT_TRUE(to->position().isEqualTo(KoGePoint3d(1, 2, 0)));
        EXPECT_NEAR(to->rotation(), 0.5, 1e-12);
        EXPECT_EQ(to->referenceImp()->sequenceEndId(), targetEnd);
        EXPECT_EQ(to->referenceImp()->mSourceReference, source);
        resbuf* data = to->xData(u"COPYAPP");
        ASSERT_NE(data, nullptr);
        ASSERT_NE(data->rbnext, nullptr);
        EXPECT_EQ(std::u16string(data->rbnext->resval.rstring), u"kept");
        (void)koutRelRb(data);
        KoDbText text;
        EXPECT_EQ(to->copyFrom(&text), Tarn::eInvalidInput);
    }
    EXPECT_NE(sourceEnd, targetEnd);
    const auto after = attributesOf(target);
    ASSERT_EQ(after.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(after[i].first, before[i].first);
        EXPECT_EQ(after[i].second, std::u16string(1, u"ABC"[i]));
    }
    for (std::size_t i = 3; i < 5; ++i) {
        KoDbObject* object = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(object, before[i].first, KoDb::kForRead, true), Tarn::eOk);
        EXPECT_TRUE(object->isErased());
        (void)object->close();
    }
    // The source keeps its own.
    EXPECT_EQ(attributesOf(source).size(), 3u);

    // A reference with fewer attributes gets new ones appended.
    const KoDbObjectId bare = withAttributes(KoGePoint3d(0, 0, 0), {u"x"});
    {
        KoDbObjectPointer<KoDbBlockReference> from(source, KoDb::kForRead);
        KoDbObjectPointer<KoDbBlockReference> to(bare, KoDb::kForWrite);
        ASSERT_EQ(to->copyFrom(from.object()), Tarn::eOk);
    }
    const auto grown = attributesOf(bare);
    ASSERT_EQ(grown.size(), 3u);
    EXPECT_EQ(grown[2].second, u"C");
}

// Under a clip the attributes are drawn inside it, carried back into the reference's space.
TEST_F(AttributeTest, TheAttributesOfAClippedReferenceAreClippedToo)
{
    const KoDbObjectId block = addBlock(mDrawing, u"CLIPPEDTAG");
    const KoDbObjectId id = add(new KoDbBlockReference(KoGePoint3d(5, 0, 0), block));
    KoDbObjectPointer<KoDbBlockReference> reference(id, KoDb::kForWrite);
    auto* attribute = new KoDbAttribute(KoGePoint3d(5, 0, 0), u"V", u"TAG", mStyle);
    KoDbObjectId attributeId;
    ASSERT_EQ(reference->appendAttribute(attributeId, attribute), Tarn::eOk);
    ASSERT_EQ(attribute->close(), Tarn::eOk);
    const auto drawn = [&] {
        RecordingDraw draw;
        draw.setClipsActive(true);
        (void)reference->worldDraw(&draw);
        return draw.lines();
    };
    const auto positionOf = [](const std::vector<std::string>& lines, const std::string& op, bool last) {
        std::ptrdiff_t found = -1;
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].rfind(op, 0) == 0 && (last || found < 0))
                found = static_cast<std::ptrdiff_t>(i);
        return found;
    };
    std::vector<std::string> lines = drawn();
    ASSERT_GE(positionOf(lines, "styledText", true), 0);
    ASSERT_EQ(KoDbIndexFilterManager::addFilter(reference.object(), new KoDbSpatialFilter), Tarn::eOk);
    lines = drawn();
    const std::ptrdiff_t text = positionOf(lines, "styledText", true);
    const std::ptrdiff_t clip = positionOf(lines, "pushClip", true);
    ASSERT_GE(clip, 0);
    EXPECT_GT(text, clip);
    EXPECT_GT(positionOf(lines, "popClip", true), text);
    // Every push has its pop.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("push", 0) == 0; }),
              std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("pop", 0) == 0; }));
}

// A reference moved to another layer takes its sequence end along, and its attributes when asked.
TEST_F(AttributeTest, TheLayerOfAReferenceReachesItsSequenceEndAndAttributes)
{
    KoDbObjectId walls;
    {
        KoDbLayerTable* table = nullptr;
        ASSERT_EQ(mDrawing.getSymbolTable(table, KoDb::kForWrite), Tarn::eOk);
        walls = addNamedRecord<KoDbLayerTableRecord>(*table, u"WALLS");
        ASSERT_EQ(table->close(), Tarn::eOk);
    }
    const KoDbObjectId block = addBlock(mDrawing, u"LAYERTAG");
    const KoDbObjectId id = add(new KoDbBlockReference(KoGePoint3d(0, 0, 0), block));
    KoDbObjectId attributeId;
    KoDbObjectId endId;
    {
        KoDbObjectPointer<KoDbBlockReference> reference(id, KoDb::kForWrite);
        auto* attribute = new KoDbAttribute(KoGePoint3d(0, 0, 0), u"V", u"TAG", mStyle);
        ASSERT_EQ(reference->appendAttribute(attributeId, attribute), Tarn::eOk);
        ASSERT_EQ(attribute->close(), Tarn::eOk);
    }
    const auto layerOf = [](KoDbObjectId entityId) {
        KoDbObjectPointer<KoDbEntity> entity(entityId, KoDb::kForRead);
        return entity->layerId();
    };
    {
        KoDbObjectPointer<KoDbBlockReference> reference(id, KoDb::kForWrite);
        endId = reference->referenceImp()->sequenceEndId();
        ASSERT_FALSE(endId.isNull());
        ASSERT_EQ(reference->setLayer(walls, false), Tarn::eOk);
    }
    EXPECT_EQ(layerOf(endId), walls);
    EXPECT_EQ(layerOf(attributeId), mDrawing.layerZero());
    {
        KoDbObjectPointer<KoDbBlockReference> reference(id, KoDb::kForWrite);
        ASSERT_EQ(reference->setLayer(mDrawing.layerZero(), false), Tarn::eOk);
        ASSERT_EQ(reference->setLayer(walls, true), Tarn::eOk);
    }
    EXPECT_EQ(layerOf(attributeId), walls);
    EXPECT_EQ(layerOf(endId), walls);
    // Only the reference's own attributes open through it.
    {
        KoDbObjectPointer<KoDbBlockReference> reference(id, KoDb::kForRead);
        KoDbAttribute* opened = nullptr;
        ASSERT_EQ(reference->openAttribute(opened, attributeId, KoDb::kForRead), Tarn::eOk);
        EXPECT_EQ(opened->objectId(), attributeId);
        EXPECT_EQ(opened->close(), Tarn::eOk);
        EXPECT_EQ(reference->openAttribute(opened, endId, KoDb::kForRead), Tarn::eNotThatKindOfClass);
        EXPECT_EQ(opened, nullptr);
        EXPECT_EQ(reference->openAttribute(opened, KoDbObjectId::kNull, KoDb::kForRead), Tarn::eNullObjectId);
    }
    // The plot style by block reaches the sequence end the same way, in a drawing of named plot styles.
    ASSERT_EQ(mDrawing.setPlotStyleMode(false), Tarn::eOk);
    {
        KoDbObjectPointer<KoDbBlockReference> reference(id, KoDb::kForWrite);
        ASSERT_EQ(reference->setPlotStyleName(KoDb::kPlotStyleNameByBlock, KoDbObjectId::kNull, false), Tarn::eOk);
    }
    KoDbObjectPointer<KoDbEntity> end(endId, KoDb::kForRead);
    KoDbObjectId style;
    EXPECT_EQ(end->getPlotStyleNameId(style), KoDb::kPlotStyleNameByBlock);
}

// Exploded, a multiple insert leaves the texts of its attributes in every cell, on the reference's layer when they
// were on layer "0".
TEST_F(AttributeTest, AnExplodedGridLeavesItsAttributesInEveryCell)
{
    KoDbObjectId walls;
    {
        KoDbLayerTable* table = nullptr;
        ASSERT_EQ(mDrawing.getSymbolTable(table, KoDb::kForWrite), Tarn::eOk);
        walls = addNamedRecord<KoDbLayerTableRecord>(*table, u"GRIDWALLS");
        ASSERT_EQ(table->close(), Tarn::eOk);
    }
    const KoDbObjectId block = addBlock(mDrawing, u"GRIDTAG");
    auto* grid = new KoDbMInsertBlock(KoGePoint3d(0, 0, 0), block, 2, 1, 10.0, 0.0);
    const KoDbObjectId id = add(grid);
    KoDbObjectPointer<KoDbMInsertBlock> reference(id, KoDb::kForWrite);
    ASSERT_EQ(reference->setLayer(walls, false), Tarn::eOk);
    auto* attribute = new KoDbAttribute(KoGePoint3d(1, 2, 0), u"V", u"TAG", mStyle);
    KoDbObjectId attributeId;
    ASSERT_EQ(reference->appendAttribute(attributeId, attribute), Tarn::eOk);
    ASSERT_EQ(attribute->setLayer(mDrawing.layerZero()), Tarn::eOk);
    ASSERT_EQ(attribute->close(), Tarn::eOk);
    KoArray<KoDbEntity*> pieces;
    kodbExplodeBlock(reference.object(), pieces, false);
    std::vector<double> xs;
    for (KoDbEntity* piece : pieces) {
        if (const auto* text = KoDbText::cast(piece)) {
            xs.push_back(text->position().x);
            EXPECT_EQ(text->layerId(), walls);
        }
        delete piece;
    }
    std::sort(xs.begin(), xs.end());
    ASSERT_EQ(xs.size(), 2u);
    EXPECT_NEAR(xs[0], 1.0, 1e-9);
    EXPECT_NEAR(xs[1], 11.0, 1e-9);
}

// The grips of a reference: its insertion point, the block's own grips while the host asks for them, then those of
// its attributes; an attribute's grip moves that attribute alone, the insertion point moves everything.
TEST_F(AttributeTest, AReferenceOffersTheGripsOfItsAttributes)
{
    const KoDbObjectId block = addBlock(mDrawing, u"GRIPTAG");
    appendToBlock(block, new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(4, 0, 0)));
    const KoDbObjectId id = add(new KoDbBlockReference(KoGePoint3d(10, 0, 0), block));
    KoDbObjectPointer<KoDbBlockReference> reference(id, KoDb::kForWrite);
    auto* attribute = new KoDbAttribute(KoGePoint3d(10, 5, 0), u"V", u"TAG", mStyle);
    KoDbObjectId attributeId;
    ASSERT_EQ(reference->appendAttribute(attributeId, attribute), Tarn::eOk);
    ASSERT_EQ(attribute->close(), Tarn::eOk);
    const auto attributeAt = [&] {
        KoDbObjectPointer<KoDbAttribute> opened(attributeId, KoDb::kForRead);
        return opened->position();
    };
    for (const bool withBlockGrips : {false, true}) {
        KoDbHostPreferences* preferences = getPrefsVariable();
        const std::int16_t kept = preferences->blockGripsInReferences;
        preferences->blockGripsInReferences = withBlockGrips ? 1 : 0;
        KoGePoint3dArray points;
        KoArray<std::int32_t> modes;
        KoArray<std::int32_t> ids;
        ASSERT_EQ(reference->getGripPoints(points, modes, ids), Tarn::eOk);
        ASSERT_GE(points.length(), 2);
        EXPECT_TRUE(points[0].isEqualTo(KoGePoint3d(10, 0, 0)));
        EXPECT_EQ(ids[0], -1);
        // The block's line shows its grips where the reference puts them, ahead of the attribute's.
        const bool lineShown = std::any_of(points.begin() + 1, points.end(),
                                           [](const KoGePoint3d& p) { return p.isEqualTo(KoGePoint3d(14, 0, 0)); });
        EXPECT_EQ(lineShown, withBlockGrips);
        const int attributeGrip = points.length() - 1;
        EXPECT_TRUE(points[attributeGrip].isEqualTo(attributeAt()));
        const KoGePoint3d before = attributeAt();
        KoArray<std::int32_t> pick;
        pick.append(attributeGrip);
        ASSERT_EQ(reference->moveGripPointsAt(pick, KoGeVector3d(0, 1, 0)), Tarn::eOk);
        EXPECT_TRUE(reference->position().isEqualTo(KoGePoint3d(10, 0, 0)));
        EXPECT_TRUE(attributeAt().isEqualTo(before + KoGeVector3d(0, 1, 0)));
        preferences->blockGripsInReferences = kept;
    }
    // The graphics see a compound object that has attributes.
    EXPECT_EQ(reference->setAttributes(nullptr),
              std::uint32_t{kKoGiDrawableIsAnEntity | kKoGiDrawableIsCompoundObject | kKoGiDrawableHasAttributes});
    KoArray<std::int32_t> insertion;
    insertion.append(0);
    const KoGePoint3d before = attributeAt();
    ASSERT_EQ(reference->moveGripPointsAt(insertion, KoGeVector3d(2, 0, 0)), Tarn::eOk);
    EXPECT_TRUE(reference->position().isEqualTo(KoGePoint3d(12, 0, 0)));
    EXPECT_TRUE(attributeAt().isEqualTo(before + KoGeVector3d(2, 0, 0)));
}

} // namespace
} // namespace kodb::test
