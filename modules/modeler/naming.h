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

/// What an operation made of one named face or edge, as its record tells it.
struct NamedSource
{
    TopoDS_Shape shape;
    std::uint32_t name = 0;
    bool deleted = false;
    TopTools_ListOfShape modified;
    TopTools_ListOfShape generated;
    // The places in the result of the source itself and of all it became: where several sources reach one part,
    // the source whose places come first names it.
    std::vector<std::int32_t> places;
};

/// Sources in the order in which they name what they reach. A hashed map of shapes lists them by address, which
/// differs from one evaluation to the next, so the order comes from the places in the result instead: a part that
/// two faces made (the edge a Boolean cuts where they meet) is named from the same face every time.
void putInPlaceOrder(std::vector<NamedSource>& sources);

/// The names of a shape's faces and edges taken to the result of an operation whose record `history` holds
/// (any of the kernel's makers, or its history object): modified shapes keep the names of their sources,
/// generated ones get derived names, deleted ones lose theirs. A part that one source became and another made
/// keeps the name of the first.
template <typename History>
Names carriedNames(const Names& before, History& history, const TopoDS_Shape& result)
{
    TopTools_IndexedMapOfShape kept;
    TopExp::MapShapes(result, TopAbs_FACE, kept);
    TopExp::MapShapes(result, TopAbs_EDGE, kept);
    std::vector<NamedSource> sources;
    for (Names::Iterator it(before); it.More(); it.Next()) {
        NamedSource& named = sources.emplace_back();
        named.shape = it.Key();
        named.name = static_cast<std::uint32_t>(it.Value());
        // The record's lists are copied at once: a maker hands out one list that its next answer overwrites.
        named.modified = history.Modified(named.shape);
        // Some makers call deleted what they left alone (the edges of a face that a blend rebuilt): a shape still
        // in the result is not deleted.
        named.deleted = deletedBy(history, named.shape) && !kept.Contains(named.shape);
        named.generated = history.Generated(named.shape);
        if (const std::int32_t place = kept.FindIndex(named.shape); place > 0)
            named.places.push_back(place);
        for (const TopTools_ListOfShape* list : {&named.modified, &named.generated})
            for (const TopoDS_Shape& made : *list)
                if (const std::int32_t place = kept.FindIndex(made); place > 0)
                    named.places.push_back(place);
    }
    putInPlaceOrder(sources);
    Names after;
    // What the sources became first, in place order; what they made after.
    for (const NamedSource& named : sources) {
        if (named.deleted)
            continue;
        if (named.modified.IsEmpty()) {
            if (kept.Contains(named.shape) && !after.IsBound(named.shape))
                after.Bind(named.shape, static_cast<std::int32_t>(named.name));
            continue;
        }
        std::uint32_t ordinal = 0;
        for (const TopoDS_Shape& piece : named.modified)
            if (kept.Contains(piece) && !after.IsBound(piece))
                after.Bind(piece, static_cast<std::int32_t>(ordinal++ == 0 ? named.name
                                                                           : derivedName(0, named.name, ordinal)));
    }
    const std::uint32_t step = currentStep();
    for (const NamedSource& named : sources) {
        std::uint32_t ordinal = 0;
        for (const TopoDS_Shape& made : named.generated)
            if (kept.Contains(made) && !after.IsBound(made))
                after.Bind(made, static_cast<std::int32_t>(derivedName(step, named.name, ++ordinal)));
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
