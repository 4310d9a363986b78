// A first program: makes a drawing with a layer, lines, a text, an MText, two dimensions and a block with an
// attribute placed twice; saves it as first.zsf, reads it back, lists what model space holds and draws it into
// first.svg, all in the current folder. docs/first-program.md walks through it step by step.

#include "../floor_plan/svg_draw.h"

#include <kodb/annotation/dimensions/aligned_dimension.h>
#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/engine/setup.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/line.h>
#include <kodb/formats/zsf/read.h>
#include <kodb/foundation/colors/color.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/vector3d.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/text/attributes/attribute.h>
#include <kodb/text/entities/mtext.h>
#include <kodb/text/entities/text.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

namespace {

// The library speaks UTF-16; the terminal UTF-8.
std::string utf8(std::u16string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size())
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The base services serve a host without a user interface, and print nothing. This host prints what the library
// shows on the terminal, such as what an entity's list() tells, which comes as strings and single characters.
class Host : public KoDbHostApplicationServices
{
public:
    void displayString(const char16_t* text, std::int32_t count) override
    {
        std::fputs(utf8(std::u16string_view(text, static_cast<std::size_t>(count))).c_str(), stdout);
    }
    void displayChar(char16_t c) override { displayString(&c, 1); }
};

// Every call that can fail answers a status; this program stops at the first failure and says which step it was.
bool failed(Tarn::ErrorStatus status, const char* step)
{
    if (status == Tarn::eOk)
        return false;
    std::fprintf(stderr, "cannot %s: %s\n", step, utf8(tarnErrorStatusText(status)).c_str());
    return true;
}

// Appends an entity to a block (model space or a block definition) on a layer, and closes it. The block takes the
// entity over; if it refuses, the entity is deleted here.
bool append(KoDbBlockTableRecord& block, KoDbEntity* entity, KoDbObjectId layer)
{
    Tarn::ErrorStatus status = layer.isNull() ? Tarn::eOk : entity->setLayer(layer);
    if (status == Tarn::eOk)
        status = block.appendKoDbEntity(entity);
    if (status != Tarn::eOk) {
        delete entity;
        return !failed(status, "append an entity");
    }
    return !failed(entity->close(), "close an entity");
}

// A layer named "Notes" in green; answers its id, or null.
KoDbObjectId addLayer(KoDbDatabase& drawing)
{
    auto* layer = new KoDbLayerTableRecord;
    KoCmColor green;
    if (failed(layer->setName(u"Notes"), "name the layer") || failed(green.setColorIndex(3), "pick a colour")) {
        delete layer;
        return {};
    }
    layer->setColor(green);
    (void)layer->setLinetypeObjectId(drawing.continuousLinetype()); // a layer always names a linetype
    KoDbLayerTable* layers = nullptr;
    if (failed(drawing.getSymbolTable(layers, KoDb::kForWrite), "open the layer table")) {
        delete layer;
        return {};
    }
    KoDbObjectId id;
    const Tarn::ErrorStatus added = layers->add(id, layer);
    (void)layers->close();
    if (failed(added, "add the layer")) {
        delete layer; // the table did not take it
        return {};
    }
    (void)layer->close();
    return id;
}

// A block "ROOM": a circle, and an attribute definition with the tag "NAME" whose value each reference gives.
KoDbObjectId defineRoomBlock(KoDbDatabase& drawing)
{
    auto* block = new KoDbBlockTableRecord;
    if (failed(block->setName(u"ROOM"), "name the block")) {
        delete block;
        return {};
    }
    KoDbBlockTable* blocks = nullptr;
    if (failed(drawing.getSymbolTable(blocks, KoDb::kForWrite), "open the block table")) {
        delete block;
        return {};
    }
    KoDbObjectId id;
    const Tarn::ErrorStatus added = blocks->add(id, block);
    (void)blocks->close();
    if (failed(added, "add the block")) {
        delete block;
        return {};
    }
    auto* name = new KoDbAttributeDefinition(KoGePoint3d(-0.5, -0.12, 0), u"room", u"NAME", u"Name of the room");
    (void)name->setHeight(0.25);
    const bool made = append(*block, new KoDbCircle(KoGePoint3d(0, 0, 0), KoGeVector3d(0, 0, 1), 0.6), {}) &&
                      append(*block, name, {});
    (void)block->close();
    return made ? id : KoDbObjectId();
}

// Places the block at a point with the given value of its attribute "NAME".
bool placeRoom(KoDbBlockTableRecord& model, KoDbObjectId block, const KoGePoint3d& at, const char16_t* value)
{
    auto* reference = new KoDbBlockReference(at, block);
    if (failed(model.appendKoDbEntity(reference), "place the block")) {
        delete reference;
        return false;
    }
    // A reference starts without attributes: it gets one for each definition of its block.
    KoDbObjectPointer<KoDbBlockTableRecord> definition(block, KoDb::kForRead);
    if (failed(definition.status(), "open the block"))
        return false;
    KoDbBlockTableRecordIterator* raw = nullptr;
    if (failed(definition->newIterator(raw), "look into the block"))
        return false;
    std::unique_ptr<KoDbBlockTableRecordIterator> inside(raw);
    bool good = true;
    for (; good && !inside->done(); inside->step()) {
        KoDbEntity* entity = nullptr;
        if (failed(inside->getEntity(entity, KoDb::kForRead), "open an entity of the block"))
            return false;
        if (auto* definition = KoDbAttributeDefinition::cast(entity); definition && !definition->isConstant()) {
            auto* attribute = new KoDbAttribute;
            good = !failed(attribute->setAttributeFromBlock(definition, reference->blockTransform()),
                           "fill an attribute") &&
                   !failed(attribute->setTextString(value), "give the attribute its value") &&
                   !failed(reference->appendAttribute(attribute), "attach the attribute");
            if (!good)
                delete attribute;
            else
                (void)attribute->close();
        }
        (void)entity->close();
    }
    return !failed(reference->close(), "close the reference") && good;
}

bool makeDrawing(KoDbDatabase& drawing)
{
    const KoDbObjectId notes = addLayer(drawing);
    const KoDbObjectId room = defineRoomBlock(drawing);
    if (notes.isNull() || room.isNull())
        return false;

    KoDbObjectPointer<KoDbBlockTableRecord> model(drawing.currentSpaceId(), KoDb::kForWrite);
    if (failed(model.status(), "open model space"))
        return false;

    // Four walls of a room 8 by 5 on layer "0", the layer every drawing has.
    const KoGePoint3d corners[] = {{0, 0, 0}, {8, 0, 0}, {8, 5, 0}, {0, 5, 0}};
    for (int k = 0; k < 4; ++k)
        if (!append(*model, new KoDbLine(corners[k], corners[(k + 1) % 4]), {}))
            return false;

    // A single-line text, 0.4 high, and a paragraph of MText that wraps at a width of 3.5.
    if (!append(*model, new KoDbText(KoGePoint3d(0.5, 4.2, 0), u"First floor", KoDbObjectId(), 0.4), notes))
        return false;
    auto* mtext = new KoDbMText;
    (void)mtext->setLocation(KoGePoint3d(4.2, 4.6, 0));
    (void)mtext->setTextHeight(0.25);
    (void)mtext->setWidth(3.5);
    (void)mtext->setContents(u"Two rooms and a hall.\\P{\\LNot} to scale.");
    if (!append(*model, mtext, notes))
        return false;

    // The length of the south wall, measured along x and placed 1 below it, and the east wall's, along the wall.
    if (!append(*model,
                new KoDbRotatedDimension(0.0, KoGePoint3d(0, 0, 0), KoGePoint3d(8, 0, 0), KoGePoint3d(4, -1, 0)),
                notes) ||
        !append(*model, new KoDbAlignedDimension(KoGePoint3d(8, 0, 0), KoGePoint3d(8, 5, 0), KoGePoint3d(9, 2.5, 0)),
                notes))
        return false;

    // The block twice, each reference with its own name.
    return placeRoom(*model, room, KoGePoint3d(2, 2, 0), u"Kitchen") &&
           placeRoom(*model, room, KoGePoint3d(6, 2, 0), u"Hall");
}

// Lists every entity of model space on the terminal and draws each into an SVG file.
bool listAndDraw(KoDbDatabase& drawing, const char* svgFile)
{
    KoDbObjectPointer<KoDbBlockTableRecord> model(drawing.currentSpaceId(), KoDb::kForRead);
    if (failed(model.status(), "open model space"))
        return false;
    KoDbBlockTableRecordIterator* raw = nullptr;
    if (failed(model->newIterator(raw), "look into model space"))
        return false;
    std::unique_ptr<KoDbBlockTableRecordIterator> entities(raw);
    floorplan::SvgDraw draw(drawing);
    int listed = 0;
    for (; !entities->done(); entities->step()) {
        KoDbEntity* entity = nullptr;
        if (failed(entities->getEntity(entity, KoDb::kForRead), "open an entity"))
            return false;
        entity->list();
        (void)draw.drawEntity(*entity);
        (void)entity->close();
        ++listed;
    }
    std::ofstream(svgFile, std::ios::binary) << draw.svg("first");
    std::printf("listed %d entities and drew them as %zu paths into %s\n", listed, draw.pathCount(), svgFile);
    return true;
}

} // namespace

int main()
{
    Host host;
    if (failed(kodbSetHostApplicationServices(&host), "set the host") ||
        failed(kodbValidateSetup(1033), "start the library")) // 1033: messages in English
        return 1;

    {
        KoDbDatabase drawing; // a new drawing: layer "0", the standard styles, model space as the current space
        // Texts and dimensions find their style through the host's working drawing while they are made.
        host.setWorkingDatabase(&drawing);
        const bool made = makeDrawing(drawing);
        host.setWorkingDatabase(nullptr);
        if (!made || failed(drawing.saveAs(u"first.zsf"), "save first.zsf"))
            return 1;
        std::printf("saved first.zsf\n");
    }

    KoDbDatabase back(false, true); // empty, to be filled by a read
    if (failed(back.readZsfFile(u"first.zsf"), "read first.zsf")) {
        std::fprintf(stderr, "%s\n", utf8(kodbLastZsfReadMessage()).c_str()); // which part of the file, and why
        return 1;
    }
    std::printf("read first.zsf: %d objects\n", back.approxNumObjects());
    host.setWorkingDatabase(&back);
    const bool drawn = listAndDraw(back, "first.svg");
    host.setWorkingDatabase(nullptr);
    return drawn ? 0 : 1;
}
