#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/colors/color.h>
#include <kodb/platform/export.h>

#include <cstdint>
#include <memory>

class KoDbEntity;
class KoDbUcsPlane;
struct resbuf;

/// The legacy entity record: one entity of an old-release drawing or exchange file, decoded into numbered slots
/// before it becomes a database entity (and an entity written back into that form). The common data comes first;
/// the slots of the kinds follow and are reached only through the accessors, which turn a slot number into an
/// address.
///
/// Several slots share storage, as the old layout did: er3dPoint(5) and erReal(19) are both the z of P1;
/// erReal(18) to erReal(21) are the z of P0 to P3; erReal(12) is the third double of Q6; P8 is Q4; erFloat(1),
/// erFloat(3) and erFloat(4) are erReal(14), erReal(15) and erReal(17), so that a vertex read after its polyline
/// finds the polyline's default widths as the defaults of its own; erInt(25) is the kind. erFloat(5) is one
/// scratch double shared by every record of the process. A slot number outside the ranges below is a fatal
/// misuse.
///
/// Frees a coordinate system that a legacy record carries; defined with the coordinate systems, which lie above
/// the records.
struct KODB_API KoDbUcsPlaneDeleter
{
    void operator()(KoDbUcsPlane* plane) const;
};

/// The record owns its strings (allocated with koutNewString), its extended data and its coordinate system, and
/// frees them when it ends or when a string is replaced.
struct KODB_API erstruc
{
    erstruc();
    ~erstruc();
    erstruc(const erstruc&) = delete;
    erstruc& operator=(const erstruc&) = delete;

    /// Coordinate i mod 3 of P(i div 3), i from 0 to 26.
    double* er3dPoint(int i);
    /// Coordinate i mod 2 of point i div 2, i from 0 to 23: points 0 to 3 are P0 to P3, 4 to 9 are Q4 to Q9,
    /// 10 and 11 are P6 and P7.
    double* erPoint(int i);
    double* erReal(int i);      // 0 to 27
    double* erFloat(int i);     // 0 to 5
    std::int16_t* erInt(int i); // 0 to 25
    char16_t** erString(int i); // 0 to 5
    std::int64_t* erLong();

    /// Replaces string slot i with a copy of text (null for none).
    void setString(int i, const char16_t* text);
    /// A new copy (koutNewString; the caller frees it with koutDelBuffer) of the text of string slot i, in text.
    /// For slot 0 of an entity whose text holds fields, the text that the fields evaluate to. False, with text
    /// null, only when the copy cannot be made.
    bool erFieldString(char16_t*& text, int i, const KoDbEntity* entity) const;
    /// Stores the colour index and gives it to the colour, whose names are cleared.
    void setColorIndex(std::uint16_t index);

    /// The kind of the old entity (1 line ... 24 viewport, 26 a newer object); it lives in erInt(25).
    std::int16_t kind() const { return mInts[25]; }
    void setKind(std::int16_t kind) { mInts[25] = kind; }

    // Common data.
    std::int16_t layerIndex = 0;
    std::int16_t linetypeIndex = 32767; // 32767 when absent
    std::uint16_t flags = 0;            // the kind's optional-field and type flags
    bool inPaperSpace = false;
    /// Attributes (of an insert) or vertices (of a polyline) follow the record.
    bool entitiesFollow = false;
    std::uint16_t colorIndex = 256;
    KoCmColor color;
    double elevation = 0.0;
    double thickness = 0.0;
    double linetypeScale = 1.0;
    std::uint8_t handle[8] = {}; // most significant byte first
    std::uint32_t jumpTarget = 0;
    double extrusion[3] = {0.0, 0.0, 1.0};
    std::int32_t plotStyleType = 0; // 0 by layer, 1 by block, 2 dictionary default, 3 by id
    KoDbObjectId plotStyleId;
    std::int32_t lineWeight = -1;
    bool invisible = false;
    KoDbObjectId materialId;
    KoDbObjectId objectId; // the coordinate system of a viewport, or the object of kind 26
    /// The entity's extended data, owned by the record.
    resbuf* xdata = nullptr;
    /// The coordinate system the record carries (KoDbUcsPlane::toE), or null when it carries none.
    std::unique_ptr<KoDbUcsPlane, KoDbUcsPlaneDeleter> ucsPlane;

private:
    double mReals[67] = {};
    std::int16_t mInts[26] = {};
    char16_t* mStrings[6] = {};
    std::int64_t mLong = 0;
};

/// Real extents: minimum x, y, z, maximum x, y, z.
struct xtstruc
{
    double values[6];
};

/// Integer extents of the old spatial grid, in the same order.
struct iestruc
{
    std::int32_t values[6];
};

/// The integer grid of the working globals.
struct KODB_API KoDbIntegerGrid
{
    double origin[3] = {0.0, 0.0, 0.0};
    double size[3] = {0.0, 0.0, 0.0};
    double scale[3] = {1.0, 1.0, 1.0};
};

/// Turns real extents into integer extents of a grid: (value - origin) x scale, truncated, when every value lies
/// within the grid; otherwise the whole grid (0, 0, 0 and -1, -1, -1), after the host's out-of-range notification
/// when it has one and the extents are not the empty extents.
KODB_API void cvextoi(const xtstruc& extents, iestruc& out, const KoDbIntegerGrid& grid);

/// One field of an old entity kind: whether it is present, how it is read and where it goes.
struct KoDbLegacyField
{
    /// 0 always present, 8 never present (nor any later optional field), any other value the next bit of the
    /// entity's optional-field flags.
    std::uint8_t presence;
    /// 1 a 2D point, 2 3 10 14 17 reals, 6 9 reals defaulting to 1.0, 4 18 16-bit integers, 7 8 bytes, 5 a
    /// string, 11 the 32-bit integer, 12 13 floats defaulting to their neighbour, 15 the extrusion, 16 a 3D
    /// point; 0 ends a list.
    std::uint8_t type;
    std::uint8_t slot;
    /// The message number of the field's name, 0 for unnamed fields.
    std::uint16_t nameMessage;
};

/// What an old entity kind holds: its name's message number and its fields, ended by a field of type 0.
struct KoDbLegacyRecordDescription
{
    std::uint16_t nameMessage;
    const KoDbLegacyField* fields;
};

/// The description of an old entity kind 0 to 26; null for any other kind.
KODB_API const KoDbLegacyRecordDescription* erdef(int kind);
/// Loads the names of the old entity kinds and of their fields in the current language, the first time only.
KODB_API void init_erstruc();
/// The loaded name of an old entity kind (0 to 26), or of a field of a description; empty for an unnamed field,
/// any other kind, or before the names are loaded.
KODB_API const char16_t* erKindName(int kind);
KODB_API const char16_t* erFieldName(const KoDbLegacyField& field);
