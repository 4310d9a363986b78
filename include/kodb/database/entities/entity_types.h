#pragma once

#include <cstdint>

namespace KoDb {

/// The drawing units of a drawing or a block (INSUNITS and the block's insert units).
enum UnitsValue : std::int32_t {
    kUnitsUndefined = 0,
    kUnitsInches = 1,
    kUnitsFeet = 2,
    kUnitsMiles = 3,
    kUnitsMillimeters = 4,
    kUnitsCentimeters = 5,
    kUnitsMeters = 6,
    kUnitsKilometers = 7,
    kUnitsMicroinches = 8,
    kUnitsMils = 9,
    kUnitsYards = 10,
    kUnitsAngstroms = 11,
    kUnitsNanometers = 12,
    kUnitsMicrons = 13,
    kUnitsDecimeters = 14,
    kUnitsDekameters = 15,
    kUnitsHectometers = 16,
    kUnitsGigameters = 17,
    kUnitsAstronomical = 18,
    kUnitsLightYears = 19,
    kUnitsParsecs = 20,
    kUnitsMax = kUnitsParsecs,
};

/// Whether an entity is drawn.
enum Visibility : std::int32_t {
    kVisible = 0,
    kInvisible = 1,
};

/// Line weights in hundredths of a millimetre, and the three weights that name no width.
enum LineWeight : std::int32_t {
    kLnWt000 = 0,
    kLnWt005 = 5,
    kLnWt009 = 9,
    kLnWt013 = 13,
    kLnWt015 = 15,
    kLnWt018 = 18,
    kLnWt020 = 20,
    kLnWt025 = 25,
    kLnWt030 = 30,
    kLnWt035 = 35,
    kLnWt040 = 40,
    kLnWt050 = 50,
    kLnWt053 = 53,
    kLnWt060 = 60,
    kLnWt070 = 70,
    kLnWt080 = 80,
    kLnWt090 = 90,
    kLnWt100 = 100,
    kLnWt106 = 106,
    kLnWt120 = 120,
    kLnWt140 = 140,
    kLnWt158 = 158,
    kLnWt200 = 200,
    kLnWt211 = 211,
    kLnWtByLayer = -1,
    kLnWtByBlock = -2,
    kLnWtByLwDefault = -3,
};

/// How an entity names its plot style.
enum PlotStyleNameType : std::int32_t {
    kPlotStyleNameByLayer = 0,
    kPlotStyleNameByBlock = 1,
    kPlotStyleNameIsDictDefault = 2,
    kPlotStyleNameById = 3,
};

/// Which operands of an intersection count as extended: an entity that hands the question on to the other one
/// exchanges 1 and 2.
enum Intersect : std::int32_t {
    kOnBothOperands = 0,
    kExtendThis = 1,
    kExtendArg = 2,
    kExtendBoth = 3,
};

/// The object snaps that entities answer in getOsnapPoints.
enum OsnapMode : std::int32_t {
    kOsModeEnd = 1,
    kOsModeMid = 2,
    kOsModeCen = 3,
    kOsModeNode = 4,
    kOsModeQuad = 5,
    kOsModeIns = 7,
    kOsModePerp = 8,  // from the last point
    kOsModeTan = 9,   // from the last point
    kOsModeNear = 10, // seen along the view direction
};

/// A set of object snaps as a host keeps it for an input point, one bit for each mode it has turned on; 0 for none.
using OsnapMask = std::uint32_t;

/// What a set of points or an entity spans.
enum Planarity : std::int32_t {
    kNonPlanar = 0,
    kPlanar = 1,
    kLinear = 2,
};

} // namespace KoDb
