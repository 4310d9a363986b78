// The training run of the profile-guided release build (cmake/profile_guided.cmake): over the copy of the library
// whose dimension and text rooms count what they run, it rebuilds the blocks of dimensions of every kind, rotated
// ones most, and lays out texts, as a drawing's edits do. The release build compiles what this ran for the roads it
// took, and what it never reached as without a profile. It reads no clock and draws nothing at random, so that the
// same sources give the same counts and so the same library; it takes a few seconds.

#include "drawing_support.h"

#include <kodb/annotation/dimensions/aligned_dimension.h>
#include <kodb/annotation/dimensions/angular_dimension.h>
#include <kodb/annotation/dimensions/arc_dimension.h>
#include <kodb/annotation/dimensions/ordinate_dimension.h>
#include <kodb/annotation/dimensions/radial_dimension.h>
#include <kodb/database/objects/open.h>
#include <kodb/text/entities/mtext.h>

#include <string>
#include <vector>

// A step that fails stops the run, and the build with it: the profile would be taken on an error road.

namespace {

using namespace kodbbench;

constexpr int kRotated = 20000; // the rotated dimensions, each rebuilt twice
constexpr int kEachKind = 300;  // the dimensions of each other kind, with texts of their own
constexpr int kTexts = 500;     // the MTexts laid out

KoDbObjectId append(KoDbBlockTableRecord* space, KoDbEntity* entity)
{
    KoDbObjectId id;
    check(space->appendKoDbEntity(id, entity) == Tarn::eOk);
    check(entity->close() == Tarn::eOk);
    return id;
}

void rebuild(const std::vector<KoDbObjectId>& ids, int times)
{
    for (int round = 0; round < times; ++round) {
        for (const KoDbObjectId id : ids) {
            KoDbDimension* dimension = nullptr;
            check(kodbOpenKoDbObject(dimension, id, KoDb::kForWrite) == Tarn::eOk);
            check(dimension->recomputeDimBlock(true) == Tarn::eOk);
            check(dimension->close() == Tarn::eOk);
        }
    }
}

/// The texts a dimension may be given: none (the measurement), the measurement within words, format codes.
const char16_t* dimensionText(int i)
{
    static const char16_t* const texts[] = {nullptr, u"<> mm", u"%%c<>", u"{\\H0.7x;<>}\\PTYP.", u"\\A1;<>"};
    return texts[i % 5];
}

/// Rotated dimensions as the benchmark's rows rebuild them, in a drawing that records no undo.
void rotatedDimensions(KoDbDatabase& drawing)
{
    drawing.disableUndoRecording(true);
    KoDbBlockTableRecord* space = openModelSpace(drawing, KoDb::kForWrite);
    std::vector<KoDbObjectId> ids;
    for (int i = 0; i < kRotated; ++i) {
        const double y = 10.0 * i;
        ids.push_back(append(space, new KoDbRotatedDimension(0.0, KoGePoint3d(0, y, 0), KoGePoint3d(10.0 + i % 7, y, 0),
                                                             KoGePoint3d(5, y + 3, 0))));
    }
    check(space->close() == Tarn::eOk);
    rebuild(ids, 2);
    drawing.disableUndoRecording(false);
}

/// Every other kind, with texts, in a drawing that records undo.
void otherDimensions(KoDbDatabase& drawing)
{
    KoDbBlockTableRecord* space = openModelSpace(drawing, KoDb::kForWrite);
    std::vector<KoDbObjectId> ids;
    for (int i = 0; i < kEachKind; ++i) {
        const double x = 100.0 * i;
        const double r = 5.0 + i % 11;
        const char16_t* text = dimensionText(i);
        ids.push_back(append(space, new KoDbRotatedDimension(0.3 * (i % 4), KoGePoint3d(x, 0, 0),
                                                             KoGePoint3d(x + r, 2, 0), KoGePoint3d(x, 8, 0), text)));
        ids.push_back(append(space, new KoDbAlignedDimension(KoGePoint3d(x, 20, 0), KoGePoint3d(x + r, 20 + r, 0),
                                                             KoGePoint3d(x - 3, 26, 0), text)));
        ids.push_back(append(space, new KoDb3PointAngularDimension(KoGePoint3d(x, 40, 0), KoGePoint3d(x + r, 40, 0),
                                                                   KoGePoint3d(x, 40 + r, 0),
                                                                   KoGePoint3d(x + r, 40 + r, 0), text)));
        ids.push_back(append(space, new KoDb2LineAngularDimension(KoGePoint3d(x, 60, 0), KoGePoint3d(x + r, 60, 0),
                                                                  KoGePoint3d(x, 60, 0), KoGePoint3d(x + r, 60 + r, 0),
                                                                  KoGePoint3d(x + r, 62 + r, 0), text)));
        ids.push_back(append(
            space, new KoDbRadialDimension(KoGePoint3d(x, 80, 0), KoGePoint3d(x + r, 80, 0), 2.0 + i % 3, text)));
        ids.push_back(append(
            space, new KoDbDiametricDimension(KoGePoint3d(x - r, 100, 0), KoGePoint3d(x + r, 100, 0), 2.0, text)));
        ids.push_back(append(
            space, new KoDbOrdinateDimension(i % 2, KoGePoint3d(x, 120 + r, 0), KoGePoint3d(x + 4, 126 + r, 0), text)));
        ids.push_back(
            append(space, new KoDbArcDimension(KoGePoint3d(x, 140, 0), KoGePoint3d(x + r, 140, 0),
                                               KoGePoint3d(x, 140 + r, 0), KoGePoint3d(x + r, 140 + r, 0), text)));
    }
    check(space->close() == Tarn::eOk);
    rebuild(ids, 2);
}

/// MTexts of a few paragraphs with format changes, wrapped to their width.
void texts(KoDbDatabase& drawing)
{
    KoDbBlockTableRecord* space = openModelSpace(drawing, KoDb::kForWrite);
    for (int i = 0; i < kTexts; ++i) {
        auto* text = new KoDbMText();
        const std::u16string number(std::u16string(1, static_cast<char16_t>(u'0' + i % 10)));
        const std::u16string contents = u"Part " + number + u" of the {\\C1;frame} and its cover\\P" +
                                        u"{\\H1.5x;Note}: " + number + u" holes, \\Ldrilled\\l and deburred";
        (void)text->setContents(contents.c_str());
        check(text->setLocation(KoGePoint3d(0, -20.0 * i, 0)) == Tarn::eOk);
        check(text->setTextHeight(2.5) == Tarn::eOk);
        check(text->setWidth(20.0 + i % 30) == Tarn::eOk);
        const KoDbObjectId id = append(space, text);
        KoDbMText* laid = nullptr;
        check(kodbOpenKoDbObject(laid, id, KoDb::kForRead) == Tarn::eOk);
        check(laid->actualHeight() > 0);
        check(laid->close() == Tarn::eOk);
    }
    check(space->close() == Tarn::eOk);
}

} // namespace

int main()
{
    Host host;
    {
        KoDbDatabase drawing;
        host.setWorkingDatabase(&drawing);
        rotatedDimensions(drawing);
        otherDimensions(drawing);
        texts(drawing);
        host.setWorkingDatabase(nullptr);
    }
    return 0;
}
