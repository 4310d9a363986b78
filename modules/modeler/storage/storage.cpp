// The entries that save and restore lists of bodies: as a stream through the library's callbacks, and as the
// modeler's text file through the library's file routines.

#include "files.h"
#include "objects.h"
#include "stored_form.h"

#include <kodb/foundation/basics/darray.h>

#include <BRepBndLib.hxx>
#include <BRepGProp.hxx>
#include <BinTools.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <sstream>
#include <vector>

class KoDbDatabase;

namespace modeler {
namespace {

using StreamWrite = Tarn::ErrorStatus (*)(const void* bytes, std::uint32_t count);
using StreamRead = Tarn::ErrorStatus (*)(void* bytes, std::uint32_t count);
using StreamSeek = Tarn::ErrorStatus (*)(std::int64_t offset, std::int32_t method);
using StreamTell = std::int64_t (*)();

class CallbackSink : public ByteSink
{
public:
    explicit CallbackSink(StreamWrite write) : mWrite(write) {}
    bool put(const void* bytes, std::uint32_t count) override { return mWrite(bytes, count) == Tarn::eOk; }

private:
    StreamWrite mWrite;
};

class CallbackSource : public ByteSource
{
public:
    explicit CallbackSource(StreamRead read) : mRead(read) {}
    bool get(void* bytes, std::uint32_t count) override { return mRead(bytes, count) == Tarn::eOk; }

private:
    StreamRead mRead;
};

std::vector<ENTITY*> listed(Darray& entities)
{
    std::vector<ENTITY*> found;
    for (std::int32_t i = 0; i < entities.length(); ++i)
        found.push_back(static_cast<ENTITY*>(entities[i]));
    return found;
}

bool allBodies(const std::vector<ENTITY*>& entities)
{
    for (ENTITY* entity : entities)
        if (!asBody(entity))
            return false;
    return true;
}

// What the stored form takes: bodies and free curves.
bool allStorable(const std::vector<ENTITY*>& entities)
{
    for (ENTITY* entity : entities) {
        const ENTITY* object = checked(entity);
        if (!object || (object->kind != Kind::body && object->kind != Kind::curve))
            return false;
    }
    return true;
}

// Appends what a restore made to the caller's list. A list that cannot grow for want of memory keeps what it had
// and the entities made are deleted: eOutOfMemory, never a list short of an entity that nobody then holds.
Tarn::ErrorStatus handOut(std::vector<ENTITY*>& made, Darray& entities)
{
    const std::int32_t before = entities.length();
    for (ENTITY* entity : made) {
        const std::int32_t length = entities.length();
        (void)entities.add(entity);
        if (entities.length() == length) {
            while (entities.length() > before)
                entities.del(entities.length() - 1);
            for (ENTITY* each : made)
                delete each;
            made.clear();
            return Tarn::eOutOfMemory;
        }
    }
    made.clear();
    return Tarn::eOk;
}

Tarn::ErrorStatus restoreFromStream(StreamRead read, Darray& entities)
{
    if (!read)
        return Tarn::eGeneralModelingFailure;
    CallbackSource source(read);
    std::vector<ENTITY*> made;
    if (!readStream(source, made))
        return Tarn::eGeneralModelingFailure;
    return handOut(made, entities);
}

} // namespace
} // namespace modeler

using namespace modeler;

MODELER_EXPORT Tarn::ErrorStatus modelerSaveEntitiesToStream(StreamWrite write, std::int32_t, Darray& entities,
                                                             KoDbDatabase*)
{
    const std::vector<ENTITY*> list = listed(entities);
    if (!write || !allStorable(list))
        return Tarn::eGeneralModelingFailure;
    CallbackSink sink(write);
    return writeStream(sink, list) ? Tarn::eOk : Tarn::eGeneralModelingFailure;
}

// The stream delimits itself, so the reader never seeks.
MODELER_EXPORT Tarn::ErrorStatus modelerRestoreEntitiesFromStream(StreamRead read, StreamSeek, StreamTell, std::int32_t,
                                                                  Darray& entities)
{
    return restoreFromStream(read, entities);
}

MODELER_EXPORT Tarn::ErrorStatus modelerRestoreEntitiesFromPlainStream(StreamRead read, std::int32_t, Darray& entities)
{
    return restoreFromStream(read, entities);
}

MODELER_EXPORT Tarn::ErrorStatus modelerSaveEntitiesToFile(const char16_t* fileName, std::int32_t, Darray& entities,
                                                           std::int32_t, KoDbDatabase*)
{
    const std::vector<ENTITY*> list = listed(entities);
    if (!fileName || !allStorable(list))
        return Tarn::eGeneralModelingFailure;
    return guarded([&] {
        const std::string text = writeText(list);
        return writeWholeFile(fileName, text, false) ? Tarn::eOk : Tarn::eGeneralModelingFailure;
    });
}

MODELER_EXPORT Tarn::ErrorStatus modelerRestoreEntitiesFromFile(const char16_t* fileName, std::int32_t,
                                                                Darray& entities)
{
    if (!fileName)
        return Tarn::eGeneralModelingFailure;
    return guarded([&] {
        std::string text;
        if (!readWholeFile(fileName, text))
            return Tarn::eGeneralModelingFailure;
        std::vector<ENTITY*> made;
        if (!readText(text, made))
            return Tarn::eGeneralModelingFailure;
        return handOut(made, entities);
    });
}

// The yardstick of the benchmark: the seconds that the kernel's own binary format takes to write every body's
// shape into memory and to read it back, with nothing of ours around it.
MODELER_EXPORT Tarn::ErrorStatus modelerMeasureKernelStorage(Darray& bodies, double& writeSeconds, double& readSeconds)
{
    const std::vector<ENTITY*> list = listed(bodies);
    if (!allBodies(list))
        return Tarn::eGeneralModelingFailure;
    return guarded([&] {
        std::vector<std::string> stored(list.size());
        const auto start = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < list.size(); ++i) {
            std::ostringstream out(std::ios::binary);
            BinTools::Write(asBody(list[i])->shape, out, false, false, BinTools_FormatVersion_VERSION_3);
            stored[i] = out.str();
        }
        // The shapes read stay until the clock has stopped, as a drawing read holds all of its bodies at once.
        std::vector<TopoDS_Shape> shapes(stored.size());
        const auto written = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < stored.size(); ++i) {
            std::istringstream in(stored[i], std::ios::binary);
            BinTools::Read(shapes[i], in);
            if (shapes[i].IsNull())
                return Tarn::eGeneralModelingFailure;
        }
        const auto read = std::chrono::steady_clock::now();
        writeSeconds = std::chrono::duration<double>(written - start).count();
        readSeconds = std::chrono::duration<double>(read - written).count();
        return Tarn::eOk;
    });
}

namespace {

// Bodies of one form whose faces, edges and vertices are as many, and whose volume, area and box agree to a
// part in 1e7 of their size: the same solid built again, whose record may differ in the last bits of a tolerance.
bool sameGeometry(Body& one, Body& other)
{
    if (one.form != other.form || one.shape.IsNull() || other.shape.IsNull())
        return false;
    for (const Kind kind : {Kind::face, Kind::edge, Kind::vertex})
        if (one.map(kind).Extent() != other.map(kind).Extent())
            return false;
    GProp_GProps oneVolume;
    GProp_GProps otherVolume;
    GProp_GProps oneArea;
    GProp_GProps otherArea;
    BRepGProp::VolumeProperties(one.shape, oneVolume);
    BRepGProp::VolumeProperties(other.shape, otherVolume);
    BRepGProp::SurfaceProperties(one.shape, oneArea);
    BRepGProp::SurfaceProperties(other.shape, otherArea);
    Bnd_Box oneBox;
    Bnd_Box otherBox;
    BRepBndLib::Add(one.shape, oneBox, false);
    BRepBndLib::Add(other.shape, otherBox, false);
    const double size = std::max(1.0, std::sqrt(oneBox.SquareExtent()));
    const double tolerance = 1e-7;
    const auto near = [&](double a, double b, double scale) { return std::abs(a - b) <= tolerance * scale; };
    if (!near(oneVolume.Mass(), otherVolume.Mass(), size * size * size) ||
        !near(oneArea.Mass(), otherArea.Mass(), size * size) ||
        oneVolume.CentreOfMass().Distance(otherVolume.CentreOfMass()) > tolerance * size)
        return false;
    double a[6];
    double b[6];
    oneBox.Get(a[0], a[1], a[2], a[3], a[4], a[5]);
    otherBox.Get(b[0], b[1], b[2], b[3], b[4], b[5]);
    for (int i = 0; i < 6; ++i)
        if (!near(a[i], b[i], size))
            return false;
    return true;
}

} // namespace

// Two bodies are identical when their stored records are (the same shape, form and attributes), or when they are
// the same solid built again (above). Without the flag the persistent names do not count; with it the records
// must agree.
MODELER_EXPORT bool modelerAreBodiesIdentical(BODY* first, BODY* second, bool withNames)
{
    Body* one = asBody(first);
    Body* other = asBody(second);
    if (!one || !other)
        return false;
    if (one == other)
        return true;
    bool same = false;
    (void)guarded([&] {
        if (withNames) {
            same = encodeRecord(one) == encodeRecord(other);
            return Tarn::eOk;
        }
        const Names keptOne = one->names;
        const Names keptOther = other->names;
        one->names.Clear();
        other->names.Clear();
        same = encodeRecord(one) == encodeRecord(other);
        one->names = keptOne;
        other->names = keptOther;
        same = same || sameGeometry(*one, *other);
        return Tarn::eOk;
    });
    return same;
}
