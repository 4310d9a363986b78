#include "plan.h"

#include "host.h"

#include <kodb/annotation/dimensions/aligned_dimension.h>
#include <kodb/annotation/dimensions/angular_dimension.h>
#include <kodb/annotation/dimensions/arc_dimension.h>
#include <kodb/annotation/dimensions/ordinate_dimension.h>
#include <kodb/annotation/dimensions/radial_dimension.h>
#include <kodb/annotation/leaders/mleader.h>
#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/hatches/hatch.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/entities/splines/spline.h>
#include <kodb/fields/objects/field.h>
#include <kodb/fields/objects/field_evaluation.h>
#include <kodb/foundation/colors/color.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/geometry/linear/vector3d.h>
#include <kodb/operations/xrefs/xrefs.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/linetypes/linetype_table.h>
#include <kodb/symbols/text_styles/text_style_table.h>
#include <kodb/tables/entity/table.h>
#include <kodb/text/entities/mtext.h>

#include <cmath>
#include <fstream>
#include <initializer_list>
#include <numbers>
#include <string>
#include <utility>

namespace floorplan {

Failure::Failure(const std::string& what, Tarn::ErrorStatus status)
    : std::runtime_error(what + ": " + narrow(tarnErrorStatusText(status))), mStatus(status)
{}

void check(Tarn::ErrorStatus status, const char* step)
{
    if (status != Tarn::eOk)
        throw Failure(step, status);
}

namespace {

constexpr double kPi = std::numbers::pi;

// Patterns in metres: dashes positive, gaps negative.
constexpr const char* kLinetypes = "*HIDDEN,Hidden __ __ __\n"
                                   "A,.25,-.125\n"
                                   "*CENTER,Center ____ _ ____ _\n"
                                   "A,1.25,-.25,.25,-.25\n";

KoDbObjectId linetypeNamed(KoDbDatabase& database, const char16_t* name)
{
    KoDbLinetypeTable* table = nullptr;
    check(database.getSymbolTable(table, KoDb::kForRead), "open the linetype table");
    KoDbObjectId id;
    const Tarn::ErrorStatus status = table->getAt(name, id);
    check(table->close(), "close the linetype table");
    check(status, "find a loaded linetype");
    return id;
}

KoDbObjectId addLayer(KoDbDatabase& database, const char16_t* name, std::int16_t color, KoDbObjectId linetype)
{
    auto* layer = new KoDbLayerTableRecord;
    KoCmColor own;
    if (layer->setName(name) != Tarn::eOk || own.setColorIndex(static_cast<std::uint16_t>(color)) != Tarn::eOk) {
        delete layer;
        throw Failure("name a layer", Tarn::eInvalidInput);
    }
    layer->setColor(own);
    // A layer always names a linetype: solid lines are the drawing's "Continuous".
    (void)layer->setLinetypeObjectId(linetype.isNull() ? database.continuousLinetype() : linetype);
    KoDbLayerTable* table = nullptr;
    check(database.getSymbolTable(table, KoDb::kForWrite), "open the layer table");
    KoDbObjectId id;
    const Tarn::ErrorStatus added = table->add(id, layer);
    check(table->close(), "close the layer table");
    if (added != Tarn::eOk)
        delete layer;
    check(added, "add a layer");
    check(layer->close(), "close a layer");
    return id;
}

// A polyline vertex and the bulge of the segment that starts there.
struct Vertex
{
    double x, y, bulge = 0;
};

// Appends entities to one block and puts each on a layer.
class Space
{
public:
    Space(KoDbBlockTableRecord& block, KoDbObjectId layer) : mBlock(block), mLayer(layer) {}
    void onLayer(KoDbObjectId layer) { mLayer = layer; }

    KoDbObjectId add(KoDbEntity* entity)
    {
        KoDbObjectId id;
        Tarn::ErrorStatus status = entity->setLayer(mLayer);
        if (status == Tarn::eOk)
            status = mBlock.appendKoDbEntity(id, entity);
        if (status != Tarn::eOk) {
            delete entity;
            check(status, "append an entity");
        }
        check(entity->close(), "close an entity");
        ++mCount;
        return id;
    }
    void line(double x0, double y0, double x1, double y1)
    {
        add(new KoDbLine(KoGePoint3d(x0, y0, 0), KoGePoint3d(x1, y1, 0)));
    }
    KoDbObjectId polyline(std::initializer_list<Vertex> vertices, bool closed)
    {
        auto* pline = new KoDbPolyline(static_cast<unsigned int>(vertices.size()));
        unsigned int at = 0;
        for (const Vertex& v : vertices)
            if (pline->addVertexAt(at++, KoGePoint2d(v.x, v.y), v.bulge) != Tarn::eOk) {
                delete pline;
                throw Failure("add a polyline vertex", Tarn::eInvalidInput);
            }
        pline->setClosed(closed);
        return add(pline);
    }
    // A door of the given width hinged at (x, y): the leaf standing open and its swing, starting at the angle.
    void door(double x, double y, double width, double angle)
    {
        add(new KoDbLine(KoGePoint3d(x, y, 0),
                         KoGePoint3d(x + width * std::cos(angle + kPi / 2), y + width * std::sin(angle + kPi / 2), 0)));
        add(new KoDbArc(KoGePoint3d(x, y, 0), width, angle, angle + kPi / 2));
    }
    // A closed polyline loop of a hatch, from the same vertices as a polyline.
    static void loop(KoDbHatch& hatch, std::int32_t type, std::initializer_list<Vertex> vertices)
    {
        KoGePoint2dArray points;
        KoGeDoubleArray bulges;
        for (const Vertex& v : vertices) {
            points.append(KoGePoint2d(v.x, v.y));
            bulges.append(v.bulge);
        }
        // The first vertex again closes the loop.
        points.append(KoGePoint2d(points[0]));
        bulges.append(0.0);
        check(hatch.appendLoop(type | KoDbHatch::kPolyline, points, bulges), "add a hatch loop");
    }
    // A paragraph of MText centred on the point.
    void label(double x, double y, const char16_t* contents, double height)
    {
        auto* text = new KoDbMText;
        check(text->setLocation(KoGePoint3d(x, y, 0)), "place a room's name");
        check(text->setTextHeight(height), "size a room's name");
        check(text->setAttachment(KoDbMText::kMiddleCenter), "centre a room's name");
        (void)text->setContents(contents);
        add(text);
    }
    int count() const { return mCount; }

private:
    KoDbBlockTableRecord& mBlock;
    KoDbObjectId mLayer;
    int mCount = 0;
};

// A chair, seen from above, with its origin at the middle of its front edge; its lines take the colour of each
// reference.
KoDbObjectId defineChair(KoDbDatabase& database, KoDbObjectId layer)
{
    auto* chair = new KoDbBlockTableRecord;
    if (chair->setName(u"CHAIR") != Tarn::eOk) {
        delete chair;
        throw Failure("name the chair block", Tarn::eInvalidInput);
    }
    KoDbBlockTable* blocks = nullptr;
    check(database.getSymbolTable(blocks, KoDb::kForWrite), "open the block table");
    const Tarn::ErrorStatus added = blocks->add(chair);
    check(blocks->close(), "close the block table");
    if (added != Tarn::eOk)
        delete chair;
    check(added, "add the chair block");
    Space inside(*chair, layer);
    const KoDbObjectId seat = inside.polyline({{-0.22, 0, 0}, {0.22, 0}, {0.22, 0.4}, {-0.22, 0.4}}, true);
    const KoDbObjectId back = inside.polyline({{-0.22, 0.4, -0.3}, {0.22, 0.4}}, false);
    for (const KoDbObjectId part : {seat, back}) {
        KoDbObjectPointer<KoDbEntity> entity(part, KoDb::kForWrite);
        check(entity.status(), "open a part of the chair");
        check(entity->setColorIndex(KoCmEntityColor::kACIbyBlock), "give the chair's colour to its references");
    }
    const KoDbObjectId id = chair->objectId();
    check(chair->close(), "close the chair block");
    return id;
}

// Writes the drawing's title block as a drawing of its own: a frame of three fields with the title, the scale
// and who drew it, its origin at the frame's lower left corner.
void writeTitleBlock(const std::filesystem::path& file)
{
    KoDbDatabase title;
    KoDbHostApplicationServices* services = kodbHostApplicationServices();
    KoDbDatabase* working = services->workingDatabase();
    services->setWorkingDatabase(&title);
    {
        KoDbObjectPointer<KoDbBlockTableRecord> model(title.currentSpaceId(), KoDb::kForWrite);
        check(model.status(), "open the title block's model space");
        Space block(*model, title.layerZero());
        block.polyline({{0, 0, 0}, {6, 0}, {6, 1.6}, {0, 1.6}}, true);
        block.line(0, 0.8, 6, 0.8);
        block.line(3, 0, 3, 0.8);
        block.label(3, 1.2, u"Flat, ground floor", 0.3);
        block.label(1.5, 0.4, u"Scale 1:100", 0.2);
        block.label(4.5, 0.4, u"Drawn with KoDb", 0.2);
    }
    const Tarn::ErrorStatus saved = title.saveAs(widen(file.string()).c_str());
    services->setWorkingDatabase(working);
    check(saved, "save the title block");
}

} // namespace

FloorPlan buildFloorPlan(KoDbDatabase& database, const std::filesystem::path& folder)
{
    const std::filesystem::path linetypes = folder / "floor_plan.lin";
    std::ofstream(linetypes, std::ios::binary) << kLinetypes;
    check(database.loadLineTypeFile(u"*", widen(linetypes.string()).c_str()), "load the linetype file");
    const KoDbObjectId hidden = linetypeNamed(database, u"HIDDEN");
    const KoDbObjectId center = linetypeNamed(database, u"CENTER");

    const KoDbObjectId walls = addLayer(database, u"Walls", 7, {});
    const KoDbObjectId doors = addLayer(database, u"Doors", 30, {});
    const KoDbObjectId windows = addLayer(database, u"Windows", 4, {});
    const KoDbObjectId furniture = addLayer(database, u"Furniture", 5, {});
    const KoDbObjectId beams = addLayer(database, u"Beams", 8, hidden);
    const KoDbObjectId axes = addLayer(database, u"Axes", 1, center);
    const KoDbObjectId sizes = addLayer(database, u"Dimensions", 3, {});
    // The dimensions' text is measured in an outline font that the system has.
    {
        KoDbTextStyleTable* styles = nullptr;
        check(database.getSymbolTable(styles, KoDb::kForRead), "open the text style table");
        KoDbTextStyleTableRecord* standard = nullptr;
        const Tarn::ErrorStatus found = styles->getAt(u"Standard", standard, KoDb::kForWrite);
        check(styles->close(), "close the text style table");
        check(found, "open the standard text style");
        const Tarn::ErrorStatus set = standard->setFont(u"DejaVu Sans", 0, 0, 0, 0);
        check(standard->close(), "close the standard text style");
        check(set, "give the standard text style a font");
    }
    const KoDbObjectId chair = defineChair(database, furniture);

    KoDbBlockTable* blocks = nullptr;
    check(database.getSymbolTable(blocks, KoDb::kForRead), "open the block table");
    KoDbBlockTableRecord* model = nullptr;
    const Tarn::ErrorStatus opened = blocks->getAt(u"*Model_Space", model, KoDb::kForWrite);
    check(blocks->close(), "close the block table");
    check(opened, "open model space");
    KoDbObjectPointer<KoDbBlockTableRecord> held;
    check(held.acquire(model), "hold model space");
    Space plan(*held, walls);

    // Outer walls, 10 by 7 metres, with a bay window bulging out of the south-east room; inner walls.
    plan.polyline({{0, 0, 0}, {6.5, 0, 0.5}, {9, 0}, {10, 0}, {10, 7}, {0, 7}}, true);
    plan.polyline({{0.2, 0.2, 0}, {6.5, 0.2, 0.5}, {9, 0.2}, {9.8, 0.2}, {9.8, 6.8}, {0.2, 6.8}}, true);
    plan.line(6, 0.2, 6, 3.2);
    plan.line(6.2, 0.2, 6.2, 3.2);
    plan.line(6, 4.2, 6, 6.8);
    plan.line(6.2, 4.2, 6.2, 6.8);
    plan.line(6.2, 3.6, 9.8, 3.6);
    plan.line(6.2, 3.8, 9.8, 3.8);
    {
        // The walls' section: lines at 45 degrees between the outer and inner outlines, the inner one an island.
        auto* section = new KoDbHatch;
        check(section->setPatternAngle(kPi / 4), "turn the walls' hatch");
        check(section->setPatternSpace(0.08), "space the walls' hatch");
        check(section->setPattern(KoDbHatch::kUserDefined, u"_U"), "pattern the walls' hatch");
        Space::loop(*section, KoDbHatch::kExternal, {{0, 0, 0}, {6.5, 0, 0.5}, {9, 0}, {10, 0}, {10, 7}, {0, 7}});
        Space::loop(*section, KoDbHatch::kDefault,
                    {{0.2, 0.2, 0}, {6.5, 0.2, 0.5}, {9, 0.2}, {9.8, 0.2}, {9.8, 6.8}, {0.2, 6.8}});
        check(section->evaluateHatch(), "lay out the walls' hatch");
        plan.add(section);
    }

    plan.onLayer(windows);
    plan.line(1.5, 0.1, 4.5, 0.1);
    plan.line(0.1, 2, 0.1, 5);
    plan.polyline({{6.5, 0.1, 0.5}, {9, 0.1}}, false);

    plan.onLayer(doors);
    plan.door(6.1, 3.2, 0.9, kPi / 2);
    plan.door(8.5, 3.7, 0.8, 0);
    plan.door(3, 6.9, 1.0, kPi);

    plan.onLayer(furniture);
    FloorPlan made;
    made.table = plan.add(new KoDbCircle(KoGePoint3d(3, 3.5, 0), KoGeVector3d(0, 0, 1), 0.6));
    // Four chairs around the table, their backs away from it, in two colours.
    for (int k = 0; k < 4; ++k) {
        const double angle = kPi / 4 + k * kPi / 2;
        const KoGePoint3d at(3 + 0.68 * std::cos(angle), 3.5 + 0.68 * std::sin(angle), 0);
        auto* seat = new KoDbBlockReference(at, chair);
        check(seat->setRotation(angle - kPi / 2), "turn a chair");
        check(seat->setColorIndex(k % 2 ? 140 : 200), "colour a chair");
        plan.add(seat);
    }
    plan.polyline({{6.8, 4.4, 0}, {8.8, 4.4}, {8.8, 6.4}, {6.8, 6.4}}, true); // bed
    plan.polyline({{6.8, 5.9, 0}, {8.8, 5.9}}, false);
    {
        // The bed's cover, shaded from blue at its foot to white at the pillow.
        auto* cover = new KoDbHatch;
        check(cover->setHatchObjectType(KoDbHatch::kGradientObject), "make the cover a gradient");
        check(cover->setGradient(KoDbHatch::kPreDefinedGradient, u"LINEAR"), "shade the cover");
        check(cover->setGradientAngle(kPi / 2), "turn the cover's shade");
        Space::loop(*cover, KoDbHatch::kExternal, {{6.8, 4.4, 0}, {8.8, 4.4}, {8.8, 5.9}, {6.8, 5.9}});
        plan.add(cover);
    }
    plan.polyline({{2.2, 0.7, 0}, {3.8, 0.7, 1}, {3.8, 1.5}, {2.2, 1.5, 1}}, true); // sofa with round ends
    // A rug of free form in the bedroom, a closed spline through six points.
    KoGePoint3dArray rug;
    for (const KoGePoint3d& p :
         {KoGePoint3d(7.0, 4.0, 0), KoGePoint3d(8.0, 3.95, 0), KoGePoint3d(9.2, 4.1, 0), KoGePoint3d(9.4, 5.2, 0),
          KoGePoint3d(8.2, 5.0, 0), KoGePoint3d(6.9, 5.3, 0), KoGePoint3d(7.0, 4.0, 0)})
        rug.append(p);
    plan.add(new KoDbSpline(rug));

    plan.onLayer(beams);
    plan.line(0.2, 2.2, 6, 2.2);
    plan.onLayer(axes);
    plan.line(-0.5, 3.5, 10.5, 3.5);
    plan.line(6.1, -0.5, 6.1, 7.5);

    // The outer sizes, below and beside the walls; each dimension draws through a block of its own. The drawing
    // is the host's working one while they are laid out, so that their text finds its style.
    KoDbHostApplicationServices* services = kodbHostApplicationServices();
    KoDbDatabase* working = services->workingDatabase();
    services->setWorkingDatabase(&database);
    plan.onLayer(sizes);
    plan.add(new KoDbRotatedDimension(0.0, KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(5, -1, 0)));
    plan.add(new KoDbAlignedDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(0, 7, 0), KoGePoint3d(-1, 3.5, 0)));
    // The north-east corner from the origin, the table's and the sofa end's sizes, the swing of two doors and the
    // length of a third's, the angle of the axes, and the bay window's radius, whose centre lies inside the room.
    plan.add(new KoDbOrdinateDimension(1, KoGePoint3d(10, 7, 0), KoGePoint3d(10.6, 7.8, 0)));
    plan.add(new KoDbDiametricDimension(KoGePoint3d(3 + 0.6 * std::cos(kPi / 6), 3.5 + 0.6 * std::sin(kPi / 6), 0),
                                        KoGePoint3d(3 - 0.6 * std::cos(kPi / 6), 3.5 - 0.6 * std::sin(kPi / 6), 0),
                                        0.0));
    plan.add(new KoDbRadialDimension(KoGePoint3d(3.8, 1.1, 0), KoGePoint3d(4.2, 1.1, 0), 0.5));
    plan.add(new KoDb3PointAngularDimension(KoGePoint3d(8.5, 3.7, 0), KoGePoint3d(9.3, 3.7, 0),
                                            KoGePoint3d(8.5, 4.5, 0),
                                            KoGePoint3d(8.5 + std::cos(kPi / 4), 3.7 + std::sin(kPi / 4), 0)));
    plan.add(
        new KoDbArcDimension(KoGePoint3d(6.1, 3.2, 0), KoGePoint3d(6.1, 4.1, 0), KoGePoint3d(5.2, 3.2, 0),
                             KoGePoint3d(6.1 + 1.2 * std::cos(3 * kPi / 4), 3.2 + 1.2 * std::sin(3 * kPi / 4), 0)));
    plan.add(new KoDb2LineAngularDimension(KoGePoint3d(-0.5, 3.5, 0), KoGePoint3d(10.5, 3.5, 0),
                                           KoGePoint3d(6.1, -0.5, 0), KoGePoint3d(6.1, 7.5, 0),
                                           KoGePoint3d(4.8, 2.2, 0)));
    {
        // Bulge 0.5 over 2.5: radius 1.5625 about (7.75, 0.9375). The jog is drawn in the chord point's own axes,
        // x pointing away from the centre: the override centre 0.72 back and 0.36 aside, the jog halfway.
        const KoGePoint3d centre(7.75, 0.9375, 0);
        const double out = -kPi / 2 + 0.35;
        const KoGePoint3d chord(centre.x + 1.5625 * std::cos(out), centre.y + 1.5625 * std::sin(out), 0);
        const auto local = [&](double x, double y) {
            return KoGePoint3d(chord.x + x * std::cos(out) - y * std::sin(out),
                               chord.y + x * std::sin(out) + y * std::cos(out), 0);
        };
        auto* jogged = new KoDbRadialDimensionLarge(centre, chord, local(-0.72, 0.36), KoGePoint3d(), 0.0);
        check(jogged->setJogPoint(local(-0.48, 0.18)), "place the jog");
        plan.add(jogged);
    }

    // The rooms' names, and a note on the west window.
    plan.onLayer(walls);
    plan.label(3.1, 5.6, u"Living room\\P{\\H0.7x;24 m\\U+00B2}", 0.3);
    plan.label(8.0, 2.2, u"Study\\P{\\H0.7x;11 m\\U+00B2}", 0.3);
    plan.label(8.0, 6.55, u"Bedroom", 0.25);
    plan.onLayer(windows);
    {
        auto* note = new KoDbMLeader;
        note->setDatabaseDefaults(&database);
        int leader = -1, line = -1;
        check(note->addLeader(leader), "add the note's leader");
        check(note->addLeaderLine(leader, line), "add the note's leader line");
        check(note->addFirstVertex(line, KoGePoint3d(-3.6, 7.9, 0)), "land the note");
        check(note->addFirstVertex(line, KoGePoint3d(0.1, 4.4, 0)), "point the note at the window");
        KoDbMText text;
        (void)text.setTextHeight(0.25);
        (void)text.setContents(u"Window\\P3.0 m, double glazed");
        check(note->setMText(&text), "give the note its text");
        plan.add(note);
    }
    services->setWorkingDatabase(working);

    // The door schedule: the number of doors is a field that the door count evaluator computes from the drawing
    // once model space is closed.
    KoDbObjectId countId, scheduleId;
    {
        auto* count = new KoDbField;
        check(count->setEvaluatorId(u"ExDoorCount"), "name the door count's evaluator");
        check(count->setEvaluationOption(KoDbField::kDemand), "have the door count evaluated on demand");
        const Tarn::ErrorStatus added = database.addKoDbObject(countId, count);
        if (added != Tarn::eOk)
            delete count;
        check(added, "add the door count");
        check(count->close(), "close the door count");
        auto* schedule = new KoDbTable;
        schedule->setDatabaseDefaults(&database);
        check(schedule->setSize(2, 2), "size the door schedule");
        check(schedule->setRowHeight(0.45), "set the door schedule's rows");
        check(schedule->setColumnWidth(1.4), "set the door schedule's columns");
        check(schedule->setPosition(KoGePoint3d(11.4, 7, 0)), "place the door schedule");
        check(schedule->setTextString(0, 0, u"Door schedule"), "title the door schedule");
        check(schedule->setTextString(1, 0, u"Doors"), "label the door count");
        plan.onLayer(doors);
        scheduleId = plan.add(schedule);
    }

    // The title block is a drawing of its own, attached under the plan as an external reference by its path.
    writeTitleBlock(folder / "title_block.zsf");
    KoDbObjectId titleBlock;
    check(kodbAttachXref(&database, widen((folder / "title_block.zsf").string()).c_str(), u"TITLE", titleBlock),
          "attach the title block");
    plan.onLayer(database.layerZero());
    plan.add(new KoDbBlockReference(KoGePoint3d(4, -3.4, 0), titleBlock));

    made.entities = plan.count();
    check(held.close(), "close model space");
    {
        KoDbObjectPointer<KoDbField> counted(countId, KoDb::kForWrite);
        check(counted.status(), "open the door count");
        check(counted->initialize(), "prepare the door count");
        check(counted->compile(&database), "compile the door count");
        check(counted->evaluate(KoDbField::kDemand, &database), "count the doors");
    }
    {
        KoDbObjectPointer<KoDbTable> placed(scheduleId, KoDb::kForWrite);
        check(placed.status(), "open the door schedule");
        check(placed->setFieldId(1, 1, countId), "put the door count into the schedule");
    }
    return made;
}

} // namespace floorplan
