#pragma once

#include <kodb/platform/export.h>

#include <cstdint>

class KoDbDatabase;

/// Unit formats of fields and their values: the linear unit systems, the base unit of area and volume suffixes, and
/// digit grouping, as flags.
namespace KoFdImp {
enum UnitFormat : std::uint32_t {
    kUnitFormatNone = 0,
    kScientific = 1,
    kDecimal = 2,
    kEngineering = 4,
    kArchitectural = 8,
    kFractional = 16,
    kCurrent = 32,
    kInches = 64,
    kFeet = 128,
    kThousands = 256,
};
}

namespace kodb {

/// The formats of lengths, as LUNITS holds them.
enum LinearUnits : std::int16_t {
    kScientificUnits = 1,
    kDecimalUnits = 2,
    kEngineeringUnits = 3,   ///< feet and decimal inches
    kArchitecturalUnits = 4, ///< feet and fractional inches
    kFractionalUnits = 5,    ///< fractional inches
};

/// The formats of angles, as AUNITS holds them.
enum AngularUnits : std::int16_t {
    kDegreeUnits = 0,
    kDegreesMinutesSecondsUnits = 1,
    kGradUnits = 2,
    kRadianUnits = 3,
    kSurveyorUnits = 4, ///< bearings from north or south towards east or west
};

/// Kinds of value in the low byte of a units mode.
enum UnitsKind : std::int32_t {
    kDrawingDistance = 0, ///< a distance in the drawing's LUNITS and LUPREC
    kGlobalDistance = 1,  ///< a distance in the working globals' units
    kAbsoluteAngle = 2,   ///< an angle from ANGBASE in the sense of ANGDIR, in [0, 2π)
    kRelativeAngle = 3,   ///< an angle as it is, sign shown
    kPlainAngle = 4,      ///< kAbsoluteAngle without base, direction and wrap
    kPlainRelative = 5,   ///< kRelativeAngle without the wrap of a full turn
};

/// Option bits in the second byte of a units mode.
namespace units {
inline constexpr std::int32_t kNoZeroFeet = 0x0100;
inline constexpr std::int32_t kNoZeroInches = 0x0200;
inline constexpr std::int32_t kNoLeadingZero = 0x0400;
inline constexpr std::int32_t kNoTrailingZeros = 0x0800;
inline constexpr std::int32_t kIgnoreUnitMode = 0x1000;
inline constexpr std::int32_t kGlobalUnits = 0x2000;
inline constexpr std::int32_t kGlobalAsDecimal = 0x4000;
inline constexpr std::int32_t kStackedOrDegreeMark = 0x8000;
} // namespace units

/// The unit settings of a drawing that formatting and angle input read.
struct DrawingUnits
{
    std::int16_t lunits = kDecimalUnits; ///< a LinearUnits
    std::int16_t luprec = 4;
    std::int16_t aunits = kDegreeUnits; ///< an AngularUnits
    std::int16_t auprec = 0;
    double angbase = 0.0;
    bool angdir = false;       ///< angles run clockwise
    std::int16_t unitmode = 0; ///< bit 0: show units as they are typed
};

/// The unit settings of the working globals.
struct GlobalUnits
{
    std::int16_t lunits = kDecimalUnits; ///< a LinearUnits
    std::int16_t luprec = 4;
    double stackedHeight = 0.7;     ///< height factor of stacked fractions
    std::int32_t fractionStyle = 0; ///< above 0: diagonal fractions
};

/// The settings of `database`, or of the working database when it is null; a new drawing's when there is none.
KODB_API DrawingUnits drawingUnits(const KoDbDatabase* database);

/// The working globals' settings; the defaults when there is no document. Defined with the globals.
KODB_API GlobalUnits globalUnits();

/// `qformat` under given settings rather than those of the working drawing and globals.
KODB_API void qformatWith(const DrawingUnits& drawing, const GlobalUnits& globals, std::int32_t mode, char16_t* buffer,
                          std::int32_t size, double value, std::int32_t maxLength);

/// `calcup` under given settings.
KODB_API void calcupWith(const DrawingUnits& drawing, const GlobalUnits& globals, std::int32_t kind,
                         std::int32_t options, std::int32_t* unitsOut, std::int32_t* precisionOut);

/// `getang` under given settings.
KODB_API bool getangWith(const DrawingUnits& drawing, const char16_t* text, std::int32_t mode, double* normalized,
                         double* angle);

/// While true, an angle that formats as a whole turn shows as 360 degrees instead of 0. False by default; listings
/// set it around angles that may be a whole turn and clear it afterwards.
// Thread rule: the process's, unlocked; only the thread that formats the listing sets and clears it, while no
// other thread formats angles.
KODB_API extern bool angleFormatterFullTurn;

/// The compass letters and degree mark that formatting and angle input use.
KODB_API const char16_t* compassLetter(char16_t direction); ///< 'E', 'N', 'W' or 'S'
KODB_API const char16_t* degreeMark();

} // namespace kodb

/// Formats `*value` as the units mode says (kind in the low byte, kodb::units options in the second) into
/// `buffer` of `size` characters, always terminated. `maxLength` is the longest text wanted: a distance text that
/// comes out longer goes to scientific notation. `flag` has no effect.
KODB_API void qformat(std::int32_t mode, char16_t* buffer, std::int32_t size, const double* value, std::int32_t flag,
                      std::int32_t maxLength);

/// The units and precision that apply to a kind of value under the option bits (the second byte, shifted down).
KODB_API void calcup(std::int32_t kind, std::int32_t options, std::int32_t* unitsOut, std::int32_t* precisionOut);

/// Reads a distance in any of the linear forms that qformat writes and users type: scientific (1.55E+01),
/// decimal (15.5), engineering (1'-3.5"), architectural (1'-3 1/2"), fractional (15 1/2 or 15-1/2), and feet or
/// inches alone (2', 6", 3'6, 3' 6 1/2"), with one leading sign for the whole and blanks around it. A foot is 12
/// units. False, leaving `value` alone, for any other text.
namespace kodb {
KODB_API bool readDistance(const char16_t* text, double* value);
}

/// Reads an angle in any of the forms qformat writes. `mode` 0 and 1 measure from ANGBASE in the sense of ANGDIR,
/// 2 reads degrees, 3 takes the angle as it is; each leading "<" raises the mode. Returns false for a malformed
/// text, changing neither output; else the angle in radians and its normalization into [0, 2π).
KODB_API bool getang(const char16_t* text, std::int32_t mode, double* normalized, double* angle,
                     const KoDbDatabase* database);
