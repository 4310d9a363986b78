#pragma once

#include <kodb/platform/export.h>

#include <cstdint>

class KoGeMatrix3d;

/// The legacy layer's transform: a 3-by-4 matrix stored by rows (element i is row i / 4, column i % 4; columns 0
/// to 2 the linear part, column 3 the translation) and a word of flags that lets products and inverses skip what
/// is known to be trivial.
///
/// Flag bits 0 to 11: element i may differ from the identity's (1 on elements 0, 5 and 10, 0 elsewhere). A clear
/// bit guarantees the identity's value; a set bit may be stale after a product. Tests against zero ignore the
/// sign, tests against one are exact.
struct flagmat
{
    double m[12];
    std::uint16_t flags;
};

namespace kodb::flagbits {
inline constexpr std::uint16_t kElements = 0x0fff;
inline constexpr std::uint16_t kLinear = 0x0777;      ///< the linear part
inline constexpr std::uint16_t kTranslation = 0x0888; ///< the translation column
inline constexpr std::uint16_t kNotXYScale = 0x0fde;  ///< all but elements 0 and 5
inline constexpr std::uint16_t kNotScale = 0x0bde;    ///< all but elements 0, 5 and 10
inline constexpr std::uint16_t kNotPlanar = 0x0fcc;   ///< all but elements 0, 1, 4 and 5
inline constexpr std::uint16_t kThirdRowXY = 0x0b88;  ///< elements 3, 7, 8, 9 and 11
inline constexpr std::uint16_t kZCoupling = 0x0744;   ///< elements 2, 6, 8, 9 and 10
inline constexpr std::uint16_t kZCouplingOrMove = 0x0f44;
inline constexpr std::uint16_t kGeneralInverse = 0x2000; ///< the linear part may not be orthonormal
inline constexpr std::uint16_t kExtrasKnown = 0x4000;    ///< determinant and conformality computed
inline constexpr std::uint16_t kNotConformal = 0x8000;   ///< rows of unequal length or not orthogonal
} // namespace kodb::flagbits

/// How vecxmat treats its input.
enum VecUsageEnum : std::int32_t {
    kVecDirection = 0, ///< the linear part only; any value but kVecPoint means this
    kVecPoint = 1,     ///< the translation is added
};

/// Recomputes bits 0 to 11 from the elements and clears bits 12 to 15; returns the word.
KODB_API std::uint16_t setflags(flagmat* m);
/// The identity, flags 0.
KODB_API std::uint16_t unimat(flagmat* m);
/// Sets the translation column from a point, then setflags.
KODB_API std::uint16_t setpos(flagmat* m, const double origin[3]);
/// setflags, then the general-inverse bit.
KODB_API std::uint16_t setFlagsNonOrtho(flagmat* m);
/// Columns from three axis vectors and an origin (none: the zero point), then setflags.
KODB_API std::uint16_t mfv(flagmat* m, const double x[3], const double y[3], const double z[3], const double origin[3]);
/// mfv, then the general-inverse bit when the linear part is not exactly the identity.
KODB_API std::uint16_t mfvf(flagmat* m, const double x[3], const double y[3], const double z[3],
                            const double origin[3]);
/// The two rows (1, 0, 0) and (0, 1, 0).
KODB_API void unori(double axes[2][3]);
/// The images of the X and Y axes under the rotation with sine s and cosine w about the unit axis.
KODB_API void makerot(double axes[2][3], const double axis[3], double sine, double cosine);
/// The coordinate system of an origin (none: the zero point) and two axes (none: the world's).
KODB_API std::uint16_t makecs(flagmat* m, const double origin[3], const double axes[2][3]);
/// makecs, then an oblique angle (none when null) and scale factors (none when null) applied.
KODB_API std::uint16_t defmat(flagmat* m, const double origin[3], const double scale[3], const double axes[2][3],
                              const double* angle);
/// World to the arbitrary-axis system of the normal, and back.
KODB_API std::uint16_t wtat(flagmat* m, const double normal[3]);
KODB_API std::uint16_t atwt(flagmat* m, const double normal[3]);

/// result = b · a: a applied first. The result may be either operand. Returns the result's flags.
KODB_API std::uint16_t matxmat(flagmat* result, const flagmat* a, const flagmat* b);
/// The inverse. A singular matrix is not reported: the elimination stops at the first column without a
/// non-zero pivot and leaves what it reached. The result may be the operand.
KODB_API std::uint16_t invmat(flagmat* result, const flagmat* m);
/// Computes the determinant and the conformality bit once for the present contents.
KODB_API std::uint16_t extras(flagmat* m, double* determinant);
/// out = linear part × in, plus the translation for kVecPoint; out may be in.
KODB_API void vecxmat(double out[3], const double in[3], const flagmat* m, std::int32_t usage);
/// The same for count consecutive vectors; nothing when count is below 1.
KODB_API void vecxmata(double* out, const double* in, const flagmat* m, std::int32_t usage, std::int32_t count);

/// The first three rows of a 4-by-4 matrix; the general-inverse bit unless the 3-by-3 part is exactly the
/// identity (a NaN counts as different).
KODB_API flagmat* gematToFlagmat(flagmat* result, const KoGeMatrix3d& matrix);
/// The 4-by-4 matrix of the twelve elements, with the last row (0, 0, 0, 1).
KODB_API KoGeMatrix3d flagmatToGemat(const flagmat& m);
