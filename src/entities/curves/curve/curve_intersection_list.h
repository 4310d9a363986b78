#pragma once

#include <kodb/platform/export.h>

#include <cstdint>
#include <memory>

/// How a curve passes an intersection on one side; the callers that fill the list give the values their
/// meaning.
enum CurveSegIntType : std::int32_t {};

/// One entry of a CurveIntxnPtList.
struct CurveIntxnPoint
{
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double param1 = 0.0;
    double param2 = 0.0;
    CurveSegIntType types1[2] = {};
    CurveSegIntType types2[2] = {};
    std::int32_t value = 0;
};

/// The points where two curves meet, with their parameters on both. The first four entries live inside the list;
/// it grows by four at a time beyond them. Exported for the solid modeler, which fills it.
class KODB_API CurveIntxnPtList
{
public:
    CurveIntxnPtList() = default;
    CurveIntxnPtList(const CurveIntxnPtList&) = delete;
    CurveIntxnPtList& operator=(const CurveIntxnPtList&) = delete;

    /// Appends an entry; a null pair of types leaves that pair zero. A point that cannot be stored for want of
    /// memory is dropped, and the list remembers that it ran short.
    void addPoint(double x, double y, double z, double param1, double param2, const CurveSegIntType* types1,
                  const CurveSegIntType* types2, std::int32_t value);
    /// Whether a point was dropped for want of memory, or a filler ran short before it found them all: the list
    /// then lacks points, and a query that hands them out answers eOutOfMemory.
    bool ranShort() const { return mShort; }
    /// Tells that the filler's own work ran out of memory.
    void markShort() { mShort = true; }
    std::int32_t count() const { return mCount; }
    std::int32_t capacity() const;
    /// The entry at the index; an index outside the list gives the first entry.
    CurveIntxnPoint& operator[](std::int32_t index);
    /// Orders the entries by the parameter on the first curve (byFirst) or on the second; equal keys keep their
    /// order.
    void sort(bool byFirst);

private:
    CurveIntxnPoint* entries() { return mHeap ? mHeap.get() : mInline; }

    CurveIntxnPoint mInline[4];
    std::unique_ptr<CurveIntxnPoint[]> mHeap;
    std::int32_t mCount = 0;
    bool mShort = false;
};
