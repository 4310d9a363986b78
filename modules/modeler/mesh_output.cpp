// Bodies as triangles: the STL file of a body.

#include "objects.h"

#include <BRepBndLib.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <Bnd_Box.hxx>
#include <StlAPI_Writer.hxx>

#include <cmath>
#include <string>

class KoDbDatabase;

namespace modeler {
namespace {

// The chord deviation of the triangles: a thousandth of the body's size.
constexpr double kRelativeDeflection = 1e-3;

std::string narrowPath(const char16_t* text)
{
    std::string out;
    for (; *text; ++text) {
        const std::uint32_t c = *text;
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | c >> 6));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | c >> 12));
            out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

} // namespace
} // namespace modeler

using namespace modeler;

// Writes the triangles of a solid's faces to a file, as text or in the binary form.
MODELER_EXPORT Tarn::ErrorStatus modelerStlOut(const char16_t* fileName, std::int32_t asText, BODY* body, KoDbDatabase*)
{
    Body* object = asBody(body);
    if (!fileName || !*fileName || !object || object->form != BodyForm::solid)
        return Tarn::eGeneralModelingFailure;
    return guarded([&] {
        Bnd_Box bounds;
        BRepBndLib::Add(object->shape, bounds);
        if (bounds.IsVoid())
            return Tarn::eGeneralModelingFailure;
        const double size = std::sqrt(bounds.SquareExtent());
        BRepMesh_IncrementalMesh mesh(object->shape, size * kRelativeDeflection, false, 0.5, false);
        if (!mesh.IsDone())
            return Tarn::eGeneralModelingFailure;
        StlAPI_Writer writer;
        writer.ASCIIMode() = asText != 0;
        return writer.Write(object->shape, narrowPath(fileName).c_str()) ? Tarn::eOk : Tarn::eGeneralModelingFailure;
    });
}
