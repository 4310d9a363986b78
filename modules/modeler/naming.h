#pragma once

// Persistent names of faces and edges: numbers that a body's faces and edges keep through the operations that
// change the body, carried by the kernel's record of what each operation modified, generated and deleted. A face
// that an operation makes from a named face or edge gets a name made from the operation's step and that source,
// so that running the same step again on the same sources names the new faces alike.

#include "objects.h"

#include <BRepTools_History.hxx>
#include <TopLoc_Location.hxx>
#include <TopTools_ListOfShape.hxx>

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace modeler {

/// The name that the next operation gives what it makes, as the library set it; 0 when none was set.
std::uint32_t currentStep();

/// A name made from a step, a source name and the place of the made shape among those of that source.
std::uint32_t derivedName(std::uint32_t step, std::uint32_t source, std::uint32_t ordinal);

/// The names of a shape given to a copy or a moved image of it, whose faces and edges lie in the same order.
Names namesInOrder(const Names& names, const TopoDS_Shape& from, const TopoDS_Shape& to);

/// Whether an operation deleted a shape, in the words of each kind of record.
template <typename Maker>
bool deletedBy(Maker& maker, const TopoDS_Shape& shape)
{
    return maker.IsDeleted(shape);
}

inline bool deletedBy(BRepTools_History& history, const TopoDS_Shape& shape)
{
    return history.IsRemoved(shape);
}

/// The names of a shape's faces and edges taken to the result of an operation whose record `history` holds
/// (any of the kernel's makers, or its history object): modified shapes keep the names of their sources,
/// generated ones get derived names, deleted ones lose theirs.
template <typename History>
Names carriedNames(const Names& before, History& history, const TopoDS_Shape& result)
{
    TopTools_IndexedMapOfShape kept;
    TopExp::MapShapes(result, TopAbs_FACE, kept);
    TopExp::MapShapes(result, TopAbs_EDGE, kept);
    Names after;
    const std::uint32_t step = currentStep();
    for (Names::Iterator it(before); it.More(); it.Next()) {
        const TopoDS_Shape& source = it.Key();
        const auto name = static_cast<std::uint32_t>(it.Value());
        // A deleted shape keeps no name, but what it gave rise to (the round of an edge) is named from it. Some
        // makers call deleted what they left alone (the edges of a face that a blend rebuilt): a shape still in
        // the result is not deleted.
        const TopTools_ListOfShape& modified = history.Modified(source);
        if (deletedBy(history, source) && !kept.Contains(source)) {
        } else if (modified.IsEmpty()) {
            if (kept.Contains(source) && !after.IsBound(source))
                after.Bind(source, static_cast<std::int32_t>(name));
        } else {
            std::uint32_t ordinal = 0;
            for (const TopoDS_Shape& piece : modified)
                if (kept.Contains(piece) && !after.IsBound(piece))
                    after.Bind(piece, static_cast<std::int32_t>(ordinal++ == 0 ? name : derivedName(0, name, ordinal)));
        }
        std::uint32_t ordinal = 0;
        for (const TopoDS_Shape& made : history.Generated(source))
            if (kept.Contains(made) && !after.IsBound(made))
                after.Bind(made, static_cast<std::int32_t>(derivedName(step, name, ++ordinal)));
    }
    return after;
}

/// The colours and materials of faces and edges, each with the part it belongs to, as an operation carries them.
using HeldParts = std::vector<std::pair<TopoDS_Shape, std::pair<Kind, Attributes>>>;

/// The colours and materials of a body's faces and edges, each with the part it belongs to, before an operation.
HeldParts partsWithAttributes(Body& body);

/// The attributes of parts taken through an operation whose record `history` holds: a part the operation kept or
/// modified passes its attributes on to what it became; a deleted one and what the operation generated carry none.
template <typename History>
HeldParts carriedParts(const HeldParts& before, History& history)
{
    HeldParts after;
    for (const auto& [source, held] : before) {
        if (deletedBy(history, source))
            continue;
        const TopTools_ListOfShape& modified = history.Modified(source);
        if (modified.IsEmpty())
            after.emplace_back(source, held);
        for (const TopoDS_Shape& piece : modified)
            after.emplace_back(piece, held);
    }
    return after;
}

/// The record of a sweep of a profile (a prism or a turn) as names and attributes read it: a face or edge of the
/// profile becomes its images where the sweep began and ended, and gives rise to what it swept; nothing is
/// deleted. The sweep may have swept the profile moved to another place.
template <typename Sweep>
struct SweepRecord
{
    Sweep& maker;
    TopLoc_Location place;
    TopTools_ListOfShape ends;

    bool IsDeleted(const TopoDS_Shape&) { return false; }
    const TopTools_ListOfShape& Modified(const TopoDS_Shape& shape)
    {
        ends.Clear();
        const TopoDS_Shape swept = shape.Moved(place);
        for (const TopoDS_Shape& end : {maker.FirstShape(swept), maker.LastShape(swept)})
            if (!end.IsNull() && (ends.IsEmpty() || !ends.First().IsSame(end)))
                ends.Append(end);
        return ends;
    }
    const TopTools_ListOfShape& Generated(const TopoDS_Shape& shape) { return maker.Generated(shape.Moved(place)); }
};

/// The attributes of the parts keyed by the places of their parts in a shape; parts it lacks are left out, and
/// where two reach one part the first holds.
std::map<std::pair<Kind, std::int32_t>, Attributes> attributesAt(const HeldParts& parts, const TopoDS_Shape& result);

/// The attributes of the parts taken to the result of an operation, keyed by their places in the result.
template <typename History>
std::map<std::pair<Kind, std::int32_t>, Attributes> carriedAttributes(const HeldParts& before, History& history,
                                                                      const TopoDS_Shape& result)
{
    return attributesAt(carriedParts(before, history), result);
}

} // namespace modeler
