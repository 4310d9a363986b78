// The book of persistent names behind the persistent sub-entity manager.

#include "solids/modeler/pers_subent_naming.h"

#include <algorithm>
#include <set>

namespace PersSubentNaming {

namespace {

// The head of the saved contents; a later layout gets another number.
constexpr std::uint32_t kLayoutVersion = 1;
// More objects than this in one record are taken for damage.
constexpr std::uint32_t kLargestCount = 1u << 24;

} // namespace

// Ids come from one counter that starts at 1 and is shared by steps and sub-entities, so 0 is free
// to mean "no object" or "no step". Removing an object does not give its id back; the counter
// moves back only when setState puts in an earlier state.
std::uint32_t PersSubentManager::generateNewId()
{
    const std::uint32_t id = mNextId++;
    mObjects[id] = NamedObject{ObjectKind::kStep, 0, 0, false};
    return id;
}

std::uint32_t PersSubentManager::addPersSubent(std::uint32_t name, std::uint32_t step)
{
    const std::uint32_t id = mNextId++;
    mObjects[id] = NamedObject{ObjectKind::kPersSubent, name, step, false};
    return id;
}

std::uint32_t PersSubentManager::addCopy(const NamedObject& object)
{
    const std::uint32_t id = mNextId++;
    mObjects[id] = object;
    return id;
}

// Works only on the ids in copies, whose step fields still hold ids of the source book. With steps
// {3→11, 4→10} and copies {10, 11}, sub-entity 10 changes its step from 3 to 11, and 11, being a
// step itself, is passed over.
void PersSubentManager::remapSteps(const std::map<std::uint32_t, std::uint32_t>& steps,
                                   const std::vector<std::uint32_t>& copies, bool keepOthers)
{
    for (const std::uint32_t id : copies) {
        auto found = mObjects.find(id);
        if (found == mObjects.end() || found->second.kind != ObjectKind::kPersSubent)
            continue;
        if (auto step = steps.find(found->second.step); step != steps.end())
            found->second.step = step->second;
        else if (!keepOthers || !object(found->second.step))
            found->second.step = 0;
    }
}

void PersSubentManager::rename(std::uint32_t id, std::uint32_t name)
{
    if (auto found = mObjects.find(id); found != mObjects.end() && found->second.kind == ObjectKind::kPersSubent)
        found->second.name = name;
}

// The kind is read before the erase, because the iterator is no longer valid after it.
// Sub-entities of a step removed without its dependents stay in the book and keep the removed id
// in their step field.
void PersSubentManager::removeObject(std::uint32_t id, bool withDependents)
{
    auto found = mObjects.find(id);
    if (found == mObjects.end())
        return;
    const bool step = found->second.kind == ObjectKind::kStep;
    mObjects.erase(found);
    if (!step || !withDependents)
        return;
    std::erase_if(mObjects, [id](const auto& entry) {
        return entry.second.kind == ObjectKind::kPersSubent && entry.second.step == id;
    });
}

// The pointer leads into the map itself: adding other objects leaves it valid, but it ends with
// the removal of its object or with a setState.
const NamedObject* PersSubentManager::object(std::uint32_t id) const
{
    auto found = mObjects.find(id);
    return found == mObjects.end() ? nullptr : &found->second;
}

std::vector<std::uint32_t> PersSubentManager::getAllObjectIds() const
{
    std::vector<std::uint32_t> ids;
    ids.reserve(mObjects.size());
    for (const auto& entry : mObjects)
        ids.push_back(entry.first);
    return ids;
}

const char* PersSubentManager::className(const NamedObject* object)
{
    if (!object)
        return "";
    return object->kind == ObjectKind::kStep ? "Step" : "PersSubent";
}

// A step is judged by its own id alone, a sub-entity by its own id or its step's. With used {5},
// sub-entity 6 of step 5 stays though it is not listed, while step 4 and its unlisted sub-entity 7
// go.
void PersSubentManager::purgeUnusedObjectIds(const std::vector<std::uint32_t>& used)
{
    const std::set<std::uint32_t> inUse(used.begin(), used.end());
    std::erase_if(mObjects, [&inUse](const auto& entry) {
        if (inUse.count(entry.first))
            return false;
        return entry.second.kind == ObjectKind::kStep || !inUse.count(entry.second.step);
    });
}

// The mark is toggled rather than set, so mirroring the same object twice brings it back to
// unmirrored.
void PersSubentManager::mirror(const IsMirroredCallback& callback)
{
    for (auto& [id, object] : mObjects)
        if (callback.isMirrored(id))
            object.mirrored = !object.mirrored;
}

// The order of the values is the layout that read expects: four for the head, then five for each
// object, so a book of two objects takes 14. A change to it here needs the same change in read and
// another layout number.
void PersSubentManager::write(const State& state, OutputStream& out)
{
    out.writeUInt32(kLayoutVersion);
    out.writeUInt32(static_cast<std::uint32_t>(state.status));
    out.writeUInt32(state.nextId);
    out.writeUInt32(static_cast<std::uint32_t>(state.objects.size()));
    for (const auto& [id, object] : state.objects) {
        out.writeUInt32(id);
        out.writeUInt32(static_cast<std::uint32_t>(object.kind));
        out.writeUInt32(object.name);
        out.writeUInt32(object.step);
        out.writeUInt32(object.mirrored ? 1 : 0);
    }
}

bool PersSubentManager::read(InputStream& in, State& state)
{
    if (in.readUInt32() != kLayoutVersion || in.failedToRead())
        return false;
    const std::uint32_t status = in.readUInt32();
    state.nextId = in.readUInt32();
    const std::uint32_t count = in.readUInt32();
    // The count is checked before the loop, so that a damaged value cannot set off a huge run of
    // reads.
    if (in.failedToRead() || status > static_cast<std::uint32_t>(Status::kOn) || count > kLargestCount)
        return false;
    state.status = static_cast<Status>(status);
    state.objects.clear();
    for (std::uint32_t n = 0; n < count; ++n) {
        const std::uint32_t id = in.readUInt32();
        NamedObject object;
        const std::uint32_t kind = in.readUInt32();
        object.name = in.readUInt32();
        object.step = in.readUInt32();
        object.mirrored = in.readUInt32() != 0;
        // Each id must lie below nextId, or a later new object could take an id already in use and
        // overwrite its entry. The emplace fails on an id that occurs twice.
        if (in.failedToRead() || id == 0 || id >= state.nextId ||
            (kind != static_cast<std::uint32_t>(ObjectKind::kStep) &&
             kind != static_cast<std::uint32_t>(ObjectKind::kPersSubent)) ||
            !state.objects.emplace(id, object).second)
            return false;
        // The number becomes an ObjectKind only here, after the check above has found it to be one
        // of the two kinds.
        state.objects[id].kind = static_cast<ObjectKind>(kind);
    }
    return true;
}

void PersSubentManager::save(OutputStream& out) const
{
    write(state(), out);
}

// Reading goes into a local state, which may be half filled when read gives up; the book is
// replaced only after the whole record has passed.
void PersSubentManager::restore(InputStream& in)
{
    State read;
    if (PersSubentManager::read(in, read))
        setState(std::move(read));
    else
        in.setFailedToRead();
}

// The transaction members are left alone, so a restore within an open transaction is still
// compared with the state at its beginning.
void PersSubentManager::setState(State state)
{
    mStatus = state.status;
    mNextId = state.nextId;
    mObjects = std::move(state.objects);
}

// The outermost level keeps the state it began with; a copy that finds no memory begins no level.
void PersSubentManager::transactionBegin(UndoStreamProvider& provider)
{
    if (mDepth > 0) {
        ++mDepth;
        return;
    }
    mBefore = state();
    mProvider = &provider;
    mDepth = 1;
}

// The state kept is compared where it lies, without a copy.
void PersSubentManager::transactionEnd()
{
    if (mDepth == 0 || --mDepth > 0)
        return;
    UndoStreamProvider* provider = mProvider;
    mProvider = nullptr;
    if (mBefore.status == mStatus && mBefore.nextId == mNextId && mBefore.objects == mObjects)
        return;
    if (OutputStream* out = provider->outputStream())
        write(mBefore, *out);
}

void PersSubentManager::recordBeforeChange(UndoStreamProvider& provider) const
{
    const State now = state();
    if (OutputStream* out = provider.outputStream())
        write(now, *out);
}

void PersSubentManager::undoTransaction(UndoStreamProvider& provider)
{
    InputStream* in = provider.inputStream();
    if (!in)
        return;
    // The book as it stands goes into the record that redoes the step, so that a redo gives back the names it made.
    const State current = state();
    // After a failed read the book is unchanged, so the comparison below ends the call and no redo
    // record is written.
    restore(*in);
    if (current == state())
        return;
    if (OutputStream* out = provider.outputStream())
        write(current, *out);
}

// The flag is read only by performCloning, so it has to be set before that call.
void SolidCloner::setNotClonedIdHandling(std::uint32_t handling, bool keep)
{
    // The book knows one handling of ids that were not cloned: they stay as they are, or are dropped.
    (void)handling;
    mKeep = keep;
}

// The copy still carries the source's step id until performCloning, so a sub-entity and its step
// may be cloned in either order. Later calls for the same id find it in the map and add no second
// object.
std::uint32_t SolidCloner::cloneId(std::uint32_t id)
{
    if (auto found = mMap.find(id); found != mMap.end())
        return found->second;
    const NamedObject* object = mSource.object(id);
    if (!object)
        return 0;
    const std::uint32_t copy = mDestination.addCopy(*object);
    mMap[id] = copy;
    mCopies.push_back(copy);
    return copy;
}

void SolidCloner::performCloning(const std::function<void(std::vector<std::uint32_t>&)>& rename)
{
    // A sub-entity whose step was not cloned keeps it only where that step is in the destination's book.
    mDestination.remapSteps(mMap, mCopies, mKeep && &mSource == &mDestination);
    if (rename) {
        std::vector<std::uint32_t> ids;
        std::vector<std::uint32_t> names;
        for (const std::uint32_t id : mCopies)
            if (const NamedObject* copy = mDestination.object(id); copy && copy->kind == ObjectKind::kPersSubent) {
                ids.push_back(id);
                names.push_back(copy->name);
            }
        if (!names.empty()) {
            rename(names);
            // The callback may change the length of the list; names are matched to ids by
            // position, and only as far as both lists reach.
            for (std::size_t i = 0; i < ids.size() && i < names.size(); ++i)
                mDestination.rename(ids[i], names[i]);
        }
    }
    // Clearing the list keeps a second call from looking up already remapped steps as if they were
    // source ids. The map stays, so clonedSteps, mapped and repeated cloneId calls still know the
    // earlier copies.
    mCopies.clear();
}

// The kind is looked up in the source at the time of the call, so a step removed there since it
// was cloned is left out.
std::vector<std::pair<std::uint32_t, std::uint32_t>> SolidCloner::clonedSteps() const
{
    std::vector<std::pair<std::uint32_t, std::uint32_t>> steps;
    for (const auto& [id, copy] : mMap)
        if (const NamedObject* object = mSource.object(id); object && object->kind == ObjectKind::kStep && copy != 0)
            steps.emplace_back(id, copy);
    return steps;
}

std::uint32_t SolidCloner::sourceName(std::uint32_t id) const
{
    const NamedObject* object = mSource.object(id);
    return object && object->kind == ObjectKind::kPersSubent ? object->name : 0;
}

std::uint32_t SolidCloner::mapped(std::uint32_t id) const
{
    auto found = mMap.find(id);
    return found == mMap.end() ? id : found->second;
}

} // namespace PersSubentNaming
