/*
 * Copies matrix columns in and out and supplies small helpers for unit vectors, point arrays and
 * scale arithmetic. The functions share no state; both column accessors pass their index through
 * checkColumn before touching the matrix.
 */
#include <kodb/foundation/basics/fatal.h>
#include <kodb/geometry/legacy/matrix_columns.h>
#include <kodb/geometry/linear/matrix3d.h>

#include <cmath>
#include <cstdint>
#include <utility>

namespace {

void checkColumn(int k)
{
    if (k < 0 || k > 3)
        KODB_FATAL(u"a matrix has columns 0 to 3");
}

} // namespace

void getArMatrixVector(double v[3], const KoGeMatrix3d& m, int k)
{
    checkColumn(k);
    for (int row = 0; row < 3; ++row)
        v[row] = m.entry[row][k];
}

// Row 3 of the column keeps its old value.
void setArMatrixVector(KoGeMatrix3d& m, int k, const double v[3])
{
    checkColumn(k);
    for (int row = 0; row < 3; ++row)
        m.entry[row][k] = v[row];
}

void transformArMatrixByArMatrix(KoGeMatrix3d& m, const KoGeMatrix3d& t)
{
    m.preMultBy(t);
}

KoGeVector3d transformedUnitVector(const KoGeVector3d& vector, const KoGeMatrix3d& matrix)
{
    // When the product cannot be normalized, the input comes back as it was, not scaled to unit
    // length.
    KoGeVector3d result = matrix * vector;
    if (result.normalizeOrFail() != Tarn::eOk)
        return vector;
    return result;
}

bool findPointIndex(const KoGePoint3dArray& points, const KoGePoint3d& point, int& index)
{
    for (int i = 0; i < points.length(); ++i)
        if (points[i] == point) {
            index = i;
            return true;
        }
    return false;
}

void reversePoints2d(KoGePoint2dArray& points)
{
    for (int i = 0, j = points.length() - 1; i < j; ++i, --j)
        std::swap(points[i], points[j]);
}

double reciprocalSquareScale(double n, double x)
{
    return 1.0 / (n * x * n);
}

int halfUpTimes(int n, int m)
{
    // Widened first so that n + 1 cannot overflow. For n = -4, up is -3 and half goes from -1 to
    // -2.
    const std::int64_t up = static_cast<std::int64_t>(n) + 1;
    std::int64_t half = up / 2;
    if (up % 2 != 0 && up < 0)
        --half; // rounded down, not toward zero
    return static_cast<int>(half * m);
}

namespace kodb {

// Compares exactly; the first three entries of column 3, the translation, may hold anything.
bool isPureTranslation(const KoGeMatrix3d& m)
{
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 3; ++col)
            if (m.entry[row][col] != (row == col ? 1.0 : 0.0))
                return false;
    return m.entry[3][3] == 1.0;
}

} // namespace kodb
