// Persistent names: the entries that give, find and drop them.

#include "naming.h"

#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/darray.h>

#include <TopTools_IndexedMapOfShape.hxx>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace modeler {
namespace {

// Thread rule: the modeler works for one thread at a time (the library's rule), and so does its step count.
std::uint32_t gStep = 0;

// FNV-1a over the three numbers: names made again from the same step and sources come out the same.
std::uint32_t mix(std::uint32_t step, std::uint32_t source, std::uint32_t ordinal)
{
    std::uint32_t hash = 2166136261u;
    for (std::uint32_t word : {step, source, ordinal})
        for (int i = 0; i < 4; ++i) {
            hash ^= (word >> (8 * i)) & 0xFF;
            hash *= 16777619u;
        }
    return hash == 0 ? 1 : hash;
}

} // namespace

std::uint32_t currentStep()
{
    return gStep;
}

std::uint32_t derivedName(std::uint32_t step, std::uint32_t source, std::uint32_t ordinal)
{
    return mix(step, source, ordinal);
}

void putInPlaceOrder(std::vector<NamedSource>& sources)
{
    for (NamedSource& named : sources)
        std::sort(named.places.begin(), named.places.end());
    // Sources that reach the same places are alike to every part they reach; the name settles between them.
    std::stable_sort(sources.begin(), sources.end(), [](const NamedSource& left, const NamedSource& right) {
        if (left.places.empty() != right.places.empty())
            return right.places.empty();
        if (left.places != right.places)
            return left.places < right.places;
        return left.name < right.name;
    });
}

HeldParts partsWithAttributes(Body& body)
{
    HeldParts parts;
    for (const auto& [key, attributes] : body.partAttributes) {
        if (key.first != Kind::face && key.first != Kind::edge)
            continue;
        const TopTools_IndexedMapOfShape& map = body.map(key.first);
        if (key.second >= 1 && key.second <= map.Extent())
            parts.emplace_back(map(key.second), std::pair{key.first, attributes});
    }
    return parts;
}

std::map<std::pair<Kind, std::int32_t>, Attributes> attributesAt(const HeldParts& parts, const TopoDS_Shape& result)
{
    TopTools_IndexedMapOfShape faces;
    TopTools_IndexedMapOfShape edges;
    TopExp::MapShapes(result, TopAbs_FACE, faces);
    TopExp::MapShapes(result, TopAbs_EDGE, edges);
    std::map<std::pair<Kind, std::int32_t>, Attributes> at;
    for (const auto& [part, held] : parts)
        if (const std::int32_t index = (held.first == Kind::face ? faces : edges).FindIndex(part); index > 0)
            at.emplace(std::pair{held.first, index}, held.second);
    return at;
}

Names namesInOrder(const Names& names, const TopoDS_Shape& from, const TopoDS_Shape& to)
{
    Names given;
    if (names.IsEmpty())
        return given;
    for (const TopAbs_ShapeEnum kind : {TopAbs_FACE, TopAbs_EDGE}) {
        TopTools_IndexedMapOfShape before;
        TopTools_IndexedMapOfShape after;
        TopExp::MapShapes(from, kind, before);
        TopExp::MapShapes(to, kind, after);
        for (std::int32_t i = 1; i <= before.Extent() && i <= after.Extent(); ++i)
            if (names.IsBound(before(i)))
                given.Bind(after(i), names.Find(before(i)));
    }
    return given;
}

} // namespace modeler

using namespace modeler;

/// Sets the step whose number names what the following operations make; answers the step before.
MODELER_EXPORT std::uint32_t modelerSetNamingStep(std::uint32_t step)
{
    const std::uint32_t before = gStep;
    gStep = step;
    return before;
}

// Faces and edges without a name get one made from the step and their place in the body: the primitive that a
// step makes names its parts alike each time it is made again.
MODELER_EXPORT Tarn::ErrorStatus modelerNameSubentities(BODY* body, std::uint32_t step)
{
    Body* object = asBody(body);
    if (!object || object->shape.IsNull() || step == 0)
        return Tarn::eGeneralModelingFailure;
    for (const Kind kind : {Kind::face, Kind::edge}) {
        const TopTools_IndexedMapOfShape& parts = object->map(kind);
        for (std::int32_t i = 1; i <= parts.Extent(); ++i)
            if (!object->names.IsBound(parts(i)))
                object->names.Bind(parts(i),
                                   static_cast<std::int32_t>(derivedName(step, static_cast<std::uint32_t>(kind),
                                                                         static_cast<std::uint32_t>(i))));
    }
    return Tarn::eOk;
}

/// The name of a face or edge; 0 for none.
MODELER_EXPORT std::uint32_t modelerSubentName(ENTITY* subent)
{
    ENTITY* part = checked(subent);
    if (!part || (part->kind != Kind::face && part->kind != Kind::edge))
        return 0;
    const auto* held = static_cast<SubEntity*>(part);
    const Names& names = held->owner->names;
    return names.IsBound(held->shape) ? static_cast<std::uint32_t>(names.Find(held->shape)) : 0;
}

/// The faces and edges of a body that carry a name, appended in the body's order.
MODELER_EXPORT Tarn::ErrorStatus modelerFindSubentsByName(BODY* body, std::uint32_t name, Darray& found)
{
    Body* object = asBody(body);
    if (!object || name == 0)
        return Tarn::eGeneralModelingFailure;
    // A part the list has no room for would be missing from it as if it had gone: eOutOfMemory.
    for (const Kind kind : {Kind::face, Kind::edge}) {
        const TopTools_IndexedMapOfShape& parts = object->map(kind);
        for (std::int32_t i = 1; i <= parts.Extent(); ++i)
            if (object->names.IsBound(parts(i)) && static_cast<std::uint32_t>(object->names.Find(parts(i))) == name) {
                const std::int32_t before = found.length();
                (void)found.add(object->subEntity(kind, i));
                if (found.length() == before)
                    return Tarn::eOutOfMemory;
            }
    }
    return Tarn::eOk;
}

namespace {

// The name of a face or edge; false for another part or one without a name.
bool nameOfPart(ENTITY* subent, std::uint32_t& name, const SubEntity*& held)
{
    ENTITY* part = checked(subent);
    if (!part || (part->kind != Kind::face && part->kind != Kind::edge))
        return false;
    held = static_cast<SubEntity*>(part);
    const Names& names = held->owner->names;
    if (!names.IsBound(held->shape))
        return false;
    name = static_cast<std::uint32_t>(names.Find(held->shape));
    return true;
}

// Whether a name is the one given, or that of one of the first pieces a part of the given name was split into.
bool isNameOrPiece(std::uint32_t given, std::uint32_t name)
{
    constexpr std::uint32_t kPiecesTried = 64;
    if (given == name)
        return true;
    for (std::uint32_t piece = 1; piece <= kPiecesTried; ++piece)
        if (derivedName(0, given, piece) == name)
            return true;
    return false;
}

} // namespace

/// Whether a step named a face or edge: its name is one the step gives a part of its kind at some place of a body,
/// or a piece that such a part was split into. The places tried run past the part's own body's count by a margin,
/// since the body that the step named may have had more parts of the kind than the one asked about. Parts that an
/// operation made from others (the round of an edge) are named from their source, not from a step.
MODELER_EXPORT std::int32_t modelerIsNamedByStep(ENTITY* subent, std::uint32_t step)
{
    constexpr std::int32_t kPlaceMargin = 1024;
    std::uint32_t name = 0;
    const SubEntity* held = nullptr;
    if (step == 0 || !nameOfPart(subent, name, held))
        return 0;
    const std::int32_t places = held->owner->map(held->kind).Extent() + kPlaceMargin;
    for (std::int32_t i = 1; i <= places; ++i)
        if (isNameOrPiece(derivedName(step, static_cast<std::uint32_t>(held->kind), static_cast<std::uint32_t>(i)),
                          name))
            return 1;
    return 0;
}

/// Whether a face or edge was made from a part of the given name by an operation that named what it made from its
/// sources (the round or bevel of an edge, or a piece of one that a later operation split), in the way `carriedNames`
/// names such parts while no step is set.
MODELER_EXPORT std::int32_t modelerIsMadeFromName(ENTITY* subent, std::uint32_t source)
{
    constexpr std::uint32_t kMadeTried = 64;
    std::uint32_t name = 0;
    const SubEntity* held = nullptr;
    if (source == 0 || !nameOfPart(subent, name, held))
        return 0;
    for (std::uint32_t ordinal = 1; ordinal <= kMadeTried; ++ordinal)
        if (isNameOrPiece(derivedName(0, source, ordinal), name))
            return 1;
    return 0;
}

namespace {

// The names that steps gave, translated to those the steps' copies give. A name is made from a step and a place
// (the part a primitive step named), or from a source name, an ordinal and a step that may be none (a piece of a
// split part, the round of an edge, an edge a Boolean made from a face): the copy of a name made from a source is
// made from the source's copy. The derivations are traced through the names that are there, those of the bodies
// and lists given, so that a name several derivations away from a step is found without trying every name that
// could lie between.
class StepRenaming
{
public:
    StepRenaming(const std::uint32_t* from, const std::uint32_t* to, std::int32_t steps, std::int32_t places,
                 const std::vector<std::uint32_t>& present)
    {
        for (const std::uint32_t name : present)
            if (mPresent.insert(name).second)
                mOrder.push_back(name);
        std::vector<std::pair<std::uint32_t, std::uint32_t>> madeWith{{0, 0}};
        for (std::int32_t s = 0; s < steps; ++s) {
            madeWith.emplace_back(from[s], to[s]);
            for (const Kind kind : {Kind::face, Kind::edge})
                for (std::int32_t i = 1; i <= places; ++i) {
                    const auto kindWord = static_cast<std::uint32_t>(kind);
                    const auto place = static_cast<std::uint32_t>(i);
                    if (const std::uint32_t name = derivedName(from[s], kindWord, place); mPresent.contains(name))
                        mMade.emplace(name, Making{0, to[s], kindWord, place});
                }
        }
        findSources(madeWith);
        findPiecesOfPlacesNotThere(from, to, steps, places);
    }

    // The name a copy gives in place of `name`: the one made the same way from the copies of its step and source;
    // the name itself when no cloned step had a part in it.
    std::uint32_t copyOf(std::uint32_t name)
    {
        // The sources are walked first, so that a long chain of derivations needs no deep recursion.
        std::vector<std::uint32_t> chain;
        for (std::uint32_t at = name; !mCopies.contains(at);) {
            auto made = mMade.find(at);
            if (made == mMade.end()) {
                mCopies.emplace(at, at);
            } else if (made->second.source == 0) {
                mCopies.emplace(at, derivedName(made->second.step, made->second.kindOrSource, made->second.ordinal));
            } else if (std::find(chain.begin(), chain.end(), at) != chain.end()) {
                // Names that would make each other can only be a coincidence of numbers: such a name stays.
                mCopies.emplace(at, at);
            } else {
                chain.push_back(at);
                at = made->second.source;
            }
        }
        for (auto it = chain.rbegin(); it != chain.rend(); ++it)
            if (!mCopies.contains(*it)) {
                const Making& making = mMade.at(*it);
                mCopies.emplace(*it, derivedName(making.step, mCopies.at(making.source), making.ordinal));
            }
        return mCopies.at(name);
    }

    void rename(std::vector<std::uint32_t*>& names)
    {
        for (std::uint32_t* name : names)
            *name = copyOf(*name);
    }

private:
    // How a name was made: from a source name, or from a step's place when `source` is 0. `step` is the copy's
    // step, and `kindOrSource` the kind of part of a place, or the source.
    struct Making
    {
        std::uint32_t source;
        std::uint32_t step;
        std::uint32_t kindOrSource;
        std::uint32_t ordinal;
    };

    // Every name there is tried as the source of the others, made with no step or with one of the steps.
    void findSources(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& madeWith)
    {
        constexpr std::uint32_t kMadeTried = 64;
        for (const std::uint32_t source : mOrder)
            for (const auto& [step, copy] : madeWith)
                for (std::uint32_t ordinal = 1; ordinal <= kMadeTried; ++ordinal)
                    if (const std::uint32_t name = derivedName(step, source, ordinal);
                        name != source && mPresent.contains(name))
                        mMade.emplace(name, Making{source, copy, source, ordinal});
    }

    // A name whose source is not there may still be a piece or a round of a part that a step named: those of
    // every place are tried for the names left.
    void findPiecesOfPlacesNotThere(const std::uint32_t* from, const std::uint32_t* to, std::int32_t steps,
                                    std::int32_t places)
    {
        constexpr std::uint32_t kMadeTried = 64;
        std::unordered_set<std::uint32_t> left;
        for (const std::uint32_t name : mOrder)
            if (!mMade.contains(name))
                left.insert(name);
        for (std::int32_t s = 0; s < steps && !left.empty(); ++s)
            for (const Kind kind : {Kind::face, Kind::edge})
                for (std::int32_t i = 1; i <= places && !left.empty(); ++i) {
                    const auto kindWord = static_cast<std::uint32_t>(kind);
                    const auto place = static_cast<std::uint32_t>(i);
                    const std::uint32_t source = derivedName(from[s], kindWord, place);
                    for (std::uint32_t ordinal = 1; ordinal <= kMadeTried; ++ordinal)
                        if (const std::uint32_t name = derivedName(0, source, ordinal); left.erase(name) > 0) {
                            mMade.emplace(source, Making{0, to[s], kindWord, place});
                            mMade.emplace(name, Making{source, 0, source, ordinal});
                        }
                }
    }

    std::unordered_set<std::uint32_t> mPresent;
    std::vector<std::uint32_t> mOrder;
    // The first way found of making each name: a step's place before a source.
    std::unordered_map<std::uint32_t, Making> mMade;
    std::unordered_map<std::uint32_t, std::uint32_t> mCopies;
};

} // namespace

/// Gives a cloned body's faces and edges, and the names listed, the names that the copies of the steps give in
/// place of those their originals gave: `from` and `to` hold `steps` pairs of a step and its copy. The names of
/// the body and of the list are also those through which names made from other names are traced to their steps,
/// so a list may hold the names of the other bodies of the history. A null body leaves only the list.
MODELER_EXPORT Tarn::ErrorStatus modelerRemapNamingSteps(BODY* body, const std::uint32_t* from, const std::uint32_t* to,
                                                         std::int32_t steps, std::uint32_t* names, std::int32_t count)
{
    // Places tried past the body's own count, as the step's body may have had more parts of a kind.
    constexpr std::int32_t kPlaceMargin = 1024;
    Body* object = body ? asBody(body) : nullptr;
    if ((body && !object) || steps < 0 || count < 0 || (steps > 0 && (!from || !to)) || (count > 0 && !names))
        return Tarn::eGeneralModelingFailure;
    if (steps == 0)
        return Tarn::eOk;
    std::int32_t places = 0;
    if (object && !object->shape.IsNull())
        places = std::max(object->map(Kind::face).Extent(), object->map(Kind::edge).Extent());
    std::vector<std::uint32_t> bodyNames;
    std::vector<TopoDS_Shape> parts;
    if (object)
        for (Names::Iterator it(object->names); it.More(); it.Next()) {
            parts.push_back(it.Key());
            bodyNames.push_back(static_cast<std::uint32_t>(it.Value()));
        }
    std::vector<std::uint32_t> present = bodyNames;
    present.insert(present.end(), names, names + count);
    StepRenaming renaming(from, to, steps, places + kPlaceMargin, present);
    std::vector<std::uint32_t*> all;
    for (std::uint32_t& name : bodyNames)
        all.push_back(&name);
    for (std::int32_t i = 0; i < count; ++i)
        all.push_back(names + i);
    renaming.rename(all);
    if (object)
        for (std::size_t i = 0; i < parts.size(); ++i)
            object->names.Bind(parts[i], static_cast<std::int32_t>(bodyNames[i]));
    return Tarn::eOk;
}

/// Appends the names of a body's faces and edges, in the body's order, each once; parts without a name give none.
MODELER_EXPORT Tarn::ErrorStatus modelerGetSubentNames(BODY* body, KoArray<std::uint32_t>& names)
{
    Body* object = asBody(body);
    if (!object)
        return Tarn::eGeneralModelingFailure;
    if (object->shape.IsNull())
        return Tarn::eOk;
    std::unordered_set<std::uint32_t> listed;
    for (const Kind kind : {Kind::face, Kind::edge}) {
        const TopTools_IndexedMapOfShape& parts = object->map(kind);
        for (std::int32_t i = 1; i <= parts.Extent(); ++i)
            if (object->names.IsBound(parts(i)))
                if (const auto name = static_cast<std::uint32_t>(object->names.Find(parts(i)));
                    listed.insert(name).second)
                    (void)names.append(name);
    }
    return Tarn::eOk;
}

MODELER_EXPORT std::int32_t modelerHasSubentNames(BODY* body)
{
    const Body* object = asBody(body);
    return object && !object->names.IsEmpty() ? 1 : 0;
}

MODELER_EXPORT Tarn::ErrorStatus modelerRemoveSubentNames(BODY* body)
{
    Body* object = asBody(body);
    if (!object)
        return Tarn::eGeneralModelingFailure;
    object->names.Clear();
    return Tarn::eOk;
}
