#pragma once

#include <cstdint>

/// The kinds of the records of recorded graphics. Their values are stored in drawing files.
///
/// A record is a 32-bit size (of the whole record, its 8-byte head included), a 32-bit opcode and a payload laid
/// out per opcode, all little-endian. Points and vectors are three doubles, 2D points two, matrices sixteen
/// doubles row by row. Strings end with their terminator and are padded with zero bytes to a multiple of four.
enum KoGiRecordOpcode : std::uint32_t {
    kKoGiRecordExtents = 1,              ///< two points
    kKoGiRecordCircle = 2,               ///< centre, radius, normal
    kKoGiRecordCircleThroughPoints = 3,  ///< three points
    kKoGiRecordArc = 4,                  ///< centre, radius, normal, start vector, sweep, 32-bit arc type
    kKoGiRecordArcThroughPoints = 5,     ///< three points, 32-bit arc type
    kKoGiRecordPolyline = 6,             ///< 32-bit count n, n points
    kKoGiRecordPolygon = 7,              ///< 32-bit count n, n points
    kKoGiRecordMesh = 8,                 ///< rows, columns, rows × columns points, edge, face and vertex blocks
    kKoGiRecordShell = 9,                ///< vertex count, points, face-list size, face list, the three blocks
    kKoGiRecordTextMultibyte = 10,       ///< position, normal, direction, height, width, oblique, code-page text
    kKoGiRecordStyledTextMultibyte = 11, ///< text with style, code-page strings
    kKoGiRecordXline = 12,               ///< two points
    kKoGiRecordRay = 13,                 ///< two points
    kKoGiRecordColor = 14,               ///< 32 bits, the colour index in the low 16
    kKoGiRecordLayerName = 15,           ///< the layer's name, UTF-16
    kKoGiRecordLayerIndex = 16,          ///< the layer's index in the layer table
    kKoGiRecordLinetypeName = 17,        ///< the linetype's name, UTF-16
    kKoGiRecordLinetypeIndex = 18,       ///< the linetype's index in the linetype table
    kKoGiRecordSelectionMarker = 19,     ///< signed 32 bits
    kKoGiRecordFillType = 20,            ///< 32 bits
    kKoGiRecordBoundingBoxSave = 21,     ///< nothing: the recording stands for a bounding box only
    kKoGiRecordTrueColor = 22,           ///< the packed 32-bit entity colour
    kKoGiRecordLineWeight = 23,          ///< 32 bits
    kKoGiRecordLinetypeScale = 24,       ///< double
    kKoGiRecordThickness = 25,           ///< double
    kKoGiRecordPlotStyleName = 26,       ///< 32-bit name type, a 32-bit field that is written 0 and not read
    kKoGiRecordPushClipBoundary = 27,    ///< the fields of a KoGiClipBoundary
    kKoGiRecordPopClipBoundary = 28,     ///< nothing
    kKoGiRecordPushMatrix = 29,          ///< matrix
    kKoGiRecordPushNormal = 30,          ///< normal, then 104 zero bytes
    kKoGiRecordPopTransform = 31,        ///< nothing
    kKoGiRecordPolylineWithNormal = 32,  ///< 32-bit count n, n points, normal
    kKoGiRecordLightweightPolyline = 33, ///< 32-bit byte count L, L bytes of the polyline's binary filing, 3 zero bytes
    kKoGiRecordMaterial = 34,            ///< the material's 64-bit handle
    kKoGiRecordMapper = 35,              ///< no-mapper flag byte, 7 zero bytes, the 144-byte mapper
    kKoGiRecordText = 36,                ///< as 10, with UTF-16 text
    kKoGiRecordStyledTextWide = 37,      ///< text with style, UTF-16 strings, font file names only
    kKoGiRecordStyledText = 38,          ///< text with style, UTF-16 strings, with bold, italic and typeface
    kKoGiRecordPushPosition = 39,        ///< 32-bit behaviour, 2D offset
    kKoGiRecordPushScale = 40,           ///< 32-bit behaviour, 2D extents
    kKoGiRecordPushOrientation = 41,     ///< 32-bit behaviour
    kKoGiRecordImage = 42,               ///< columns c, rows r, c × r pixels, origin, u, v, 32-bit mode
    kKoGiRecordRowOfDots = 43,           ///< 32-bit count, first point, step vector
    kKoGiRecordEllipticalArc = 44,       ///< centre, normal, five doubles, 32-bit arc type
    kKoGiRecordPolyPolygon = 45,         ///< polygon count, 32-bit n, n points, outline count, point count
};

/// The first and the last opcode, and the last that has a filer form (39 to 45 exist only in memory and in the
/// packed block).
inline constexpr std::uint32_t kKoGiFirstRecordOpcode = 1;
inline constexpr std::uint32_t kKoGiLastRecordOpcode = 45;
inline constexpr std::uint32_t kKoGiLastFiledRecordOpcode = 38;

/// The flags word of the edge, face and vertex blocks of mesh and shell records. The arrays follow the flags word
/// in the order of the enumerators; every array of 16-bit values is padded to a multiple of four bytes.
enum KoGiRecordBlockFlags : std::uint32_t {
    kKoGiBlockColors = 0x1,          ///< edges, faces: colour indices, 16 bits each
    kKoGiBlockLayerIndices = 0x2,    ///< edges, faces: layer table indices, 16 bits each
    kKoGiBlockLinetypeIndices = 0x4, ///< edges: linetype table indices, 16 bits each
    kKoGiBlockLayerIds = 0x100,      ///< in memory only: layer ids kept by the buffer, in place of 0x2
    kKoGiBlockLinetypeIds = 0x200,   ///< in memory only: linetype ids kept by the buffer, in place of 0x4
    kKoGiBlockMarkers = 0x20,        ///< edges, faces: selection markers, low 32 bits each
    kKoGiBlockNormals = 0x80,        ///< faces, vertices: one vector each
    kKoGiBlockVisibility = 0x40,     ///< edges, faces: visibility, one byte widened to 32 bits each
    kKoGiBlockOrientation = 0x400,   ///< vertices: the orientation flag, one 32-bit value
};
