#pragma once

// The filed forms of one loop and of a pattern, shared by the hatch and its per-scale and per-view data: the
// binary form of drawing files and memory records, and the groups of exchange files.

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/entities/hatches/hatch_loop.h>
#include <kodb/foundation/basics/error_status.h>

#include <cstdint>

class KoDbZtxFiler;
struct resbuf;

namespace kodb {

/// Closes a polyline as it was read: a closed one gets its first vertex (and bulge) again, and one of at least two
/// vertices whose last repeats its first drops that vertex (and the last bulge when there are more) and is closed.
void settleReadPolyline(KoHatchPolyline& polyline);
/// The geometry of a loop: the polyline form when the type has kPolyline, else the edge form.
void zsfOutLoopGeometry(KoDbZsfFiler* filer, const KoHatchBoundaryLoop& loop);
/// Reads the geometry for the type into the loop. A negative count, a count the record cannot hold, spline data
/// that do not fit together or an unknown edge kind end it with eZsfNeedsRecovery (the filer's status otherwise).
Tarn::ErrorStatus zsfInLoopGeometry(KoDbZsfFiler* filer, std::int32_t type, KoHatchBoundaryLoop& loop);
void zsfOutPattern(KoDbZsfFiler* filer, const KoHatchPattern& pattern);
Tarn::ErrorStatus zsfInPattern(KoDbZsfFiler* filer, KoHatchPattern& pattern);
/// Whether the rest of a drawing file's record can hold `count` more values; other filers hold what they were
/// given.
bool zsfRecordHolds(KoDbZsfFiler* filer, std::uint64_t count);
/// Takes one element read into its array; an array without room for it sets the filer's status to eOutOfMemory
/// and answers false, so that nothing read is taken as whole with elements missing.
template <class Array, class T>
bool appendOrFail(KoDbZsfFiler* filer, Array& array, const T& value)
{
    if (array.append(value) >= 0)
        return true;
    filer->setFilerStatus(Tarn::eOutOfMemory);
    return false;
}

/// Reads the exchange groups of a record in their fixed order: each next() takes the next group and checks its
/// code, refusing the record (eInvalidZtxCode, the group given back) when it is another.
class ZtxSequence
{
public:
    explicit ZtxSequence(KoDbZtxFiler* filer);
    ~ZtxSequence();
    ZtxSequence(const ZtxSequence&) = delete;
    ZtxSequence& operator=(const ZtxSequence&) = delete;

    /// Whether the next group has the code; when it has not, it is given back and nothing is refused.
    bool peek(std::int16_t code);
    bool next(std::int16_t code);
    std::int16_t int16() const;
    std::int32_t int32() const;
    double real() const;
    KoGePoint2d point2d() const;
    KoGePoint3d point3d() const;
    const char16_t* text() const;
    const resbuf& item() const;
    /// The first failure, eOk while all went well.
    Tarn::ErrorStatus status() const { return mStatus; }
    /// Refuses the record for a value out of range.
    bool refuse();
    /// Takes one value read into its array; an array without room for it ends the sequence with eOutOfMemory and
    /// answers false, so that nothing read is taken as whole with values missing.
    template <class Array, class T>
    bool take(Array& array, const T& value)
    {
        if (array.append(value) >= 0)
            return true;
        if (mStatus == Tarn::eOk)
            mStatus = Tarn::eOutOfMemory;
        return false;
    }
    KoDbZtxFiler* filer() const { return mFiler; }

private:
    KoDbZtxFiler* mFiler;
    resbuf* mItem;
    Tarn::ErrorStatus mStatus = Tarn::eOk;
};

void ztxOutLoopGeometry(KoDbZtxFiler* filer, const KoHatchBoundaryLoop& loop);
/// Reads the geometry groups for the type into the loop; false with the sequence refused.
bool ztxInLoopGeometry(ZtxSequence& in, std::int32_t type, KoHatchBoundaryLoop& loop);
void ztxOutPattern(KoDbZtxFiler* filer, const KoHatchPattern& pattern);
bool ztxInPattern(ZtxSequence& in, KoHatchPattern& pattern);

/// An elliptical edge's parameter as the exchange file holds it, the geometric angle from the centre, within pi
/// of the parameter; and back.
double ellipseAngleOfParameter(double parameter, double ratio);
double ellipseParameterOfAngle(double angle, double ratio);

} // namespace kodb
