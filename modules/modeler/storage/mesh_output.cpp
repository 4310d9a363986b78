// Bodies as triangles: the STL file of a body, made in memory from the kernel's triangulation of its faces and
// written through the library's file routines.

#include "files.h"
#include "objects.h"

#include <BRepBndLib.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <Poly_Triangulation.hxx>
#include <TopExp_Explorer.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <gp.hxx>
#include <gp_Vec.hxx>

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

class KoDbDatabase;

namespace modeler {
namespace {

// The chord deviation of the triangles: a thousandth of the body's size.
constexpr double kRelativeDeflection = 1e-3;

// The binary form opens with 80 bytes of free text; these words, padded with zeros, are what its files have
// always carried.
constexpr std::string_view kBinaryHeader = "STL Exported by OpenCASCADE [www.opencascade.com]";
constexpr std::size_t kBinaryHeaderSize = 80;

struct Facet
{
    gp_Pnt corners[3];
};

// Every face's triangles in the body's own place, turned so that their corners run counter-clockwise seen from
// outside. A face without triangles adds none.
std::vector<Facet> facetsOf(const TopoDS_Shape& shape)
{
    std::vector<Facet> facets;
    for (TopExp_Explorer faces(shape, TopAbs_FACE); faces.More(); faces.Next()) {
        const TopoDS_Face& face = TopoDS::Face(faces.Current());
        TopLoc_Location location;
        const Handle(Poly_Triangulation) mesh = BRep_Tool::Triangulation(face, location);
        if (mesh.IsNull())
            continue;
        const gp_Trsf place = location.Transformation();
        const bool reversed = face.Orientation() == TopAbs_REVERSED;
        for (Standard_Integer i = 1; i <= mesh->NbTriangles(); ++i) {
            Standard_Integer first = 0;
            Standard_Integer second = 0;
            Standard_Integer third = 0;
            mesh->Triangle(i).Get(first, second, third);
            if (reversed)
                std::swap(second, third);
            Facet facet{{mesh->Node(first), mesh->Node(second), mesh->Node(third)}};
            for (gp_Pnt& corner : facet.corners)
                corner.Transform(place);
            facets.push_back(facet);
        }
    }
    return facets;
}

// The unit normal of the corners' turn; zero for a triangle without area.
gp_Vec normalOf(const Facet& facet)
{
    gp_Vec normal = gp_Vec(facet.corners[0], facet.corners[1]).Crossed(gp_Vec(facet.corners[0], facet.corners[2]));
    if (normal.SquareMagnitude() > gp::Resolution())
        normal.Normalize();
    else
        normal.SetCoord(0.0, 0.0, 0.0);
    return normal;
}

// A coordinate of the text form: a space where a minus would stand, six decimals and a signed exponent of at least
// two digits, at least twelve characters wide. The decimal point is a point whatever the locale.
void appendNumber(std::string& out, double value)
{
    std::array<char, 32> digits{};
    char* end =
        std::to_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::scientific, 6).ptr;
    std::string number(digits.data(), end);
    if (number.front() != '-')
        number.insert(number.begin(), ' ');
    if (number.size() < 12)
        number.insert(number.begin(), 12 - number.size(), ' ');
    out += number;
}

void appendPoint(std::string& out, const char* lead, double x, double y, double z)
{
    out += lead;
    appendNumber(out, x);
    out += ' ';
    appendNumber(out, y);
    out += ' ';
    appendNumber(out, z);
    out += '\n';
}

std::string textForm(const std::vector<Facet>& facets)
{
    std::string out = "solid \n";
    for (const Facet& facet : facets) {
        const gp_Vec normal = normalOf(facet);
        appendPoint(out, " facet normal ", normal.X(), normal.Y(), normal.Z());
        out += "   outer loop\n";
        for (const gp_Pnt& corner : facet.corners)
            appendPoint(out, "     vertex ", corner.X(), corner.Y(), corner.Z());
        out += "   endloop\n endfacet\n";
    }
    out += "endsolid\n";
    return out;
}

void appendUInt32(std::string& out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>(value >> shift & 0xFF));
}

void appendFloats(std::string& out, double x, double y, double z)
{
    for (const double value : {x, y, z})
        appendUInt32(out, std::bit_cast<std::uint32_t>(static_cast<float>(value)));
}

// The header, the count of triangles, and for each its normal and corners as little-endian 32-bit floats and two
// bytes of attributes, left zero.
std::string binaryForm(const std::vector<Facet>& facets)
{
    std::string out(kBinaryHeader);
    out.resize(kBinaryHeaderSize, '\0');
    appendUInt32(out, static_cast<std::uint32_t>(facets.size()));
    for (const Facet& facet : facets) {
        const gp_Vec normal = normalOf(facet);
        appendFloats(out, normal.X(), normal.Y(), normal.Z());
        for (const gp_Pnt& corner : facet.corners)
            appendFloats(out, corner.X(), corner.Y(), corner.Z());
        out.append(2, '\0');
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
        const std::vector<Facet> facets = facetsOf(object->shape);
        if (facets.empty())
            return Tarn::eGeneralModelingFailure;
        const std::string bytes = asText != 0 ? textForm(facets) : binaryForm(facets);
        return writeWholeFile(fileName, bytes, true) ? Tarn::eOk : Tarn::eGeneralModelingFailure;
    });
}
