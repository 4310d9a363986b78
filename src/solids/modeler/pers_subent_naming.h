#pragma once

#include <kodb/entities/modeler_base/modeler.h>

#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

// The book of persistent names that a drawing's persistent sub-entity manager keeps: steps (the operations of
// solid histories, each an id) and persistent sub-entities (a face, edge or vertex named by a step). The names on
// the bodies themselves are the modeler's (it carries them through each operation's history); this book maps the
// ids that other objects hold onto them. Its contents pass through streams as 32-bit unsigned values.
namespace PersSubentNaming {

class OutputStream
{
public:
    virtual ~OutputStream() = default;
    /// Writes one value; nothing once the stream has failed.
    virtual void writeUInt32(std::uint32_t value) = 0;
    bool failedToWrite() const { return mFailed; }
    void setFailedToWrite() { mFailed = true; }

private:
    bool mFailed = false;
};

class InputStream
{
public:
    virtual ~InputStream() = default;
    /// Reads one value; 0 once the stream has failed.
    virtual std::uint32_t readUInt32() = 0;
    bool failedToRead() const { return mFailed; }
    void setFailedToRead() { mFailed = true; }

private:
    bool mFailed = false;
};

/// Where a transaction writes the state it can be undone to, and where an undo reads it back.
class UndoStreamProvider
{
public:
    virtual ~UndoStreamProvider() = default;
    /// Null when no record is being applied.
    virtual InputStream* inputStream() = 0;
    /// Null when the change is not to be recorded.
    virtual OutputStream* outputStream() = 0;
};

class IsMirroredCallback
{
public:
    virtual ~IsMirroredCallback() = default;
    virtual bool isMirrored(std::uint32_t id) const = 0;
};

/// 0: naming off; 1: names are re-evaluated but none made, deleted or cloned; 2: everything on.
enum class Status : std::uint32_t { kOff = 0, kReevaluateOnly = 1, kOn = 2 };

enum class ObjectKind : std::uint32_t { kStep = 1, kPersSubent = 2 };

struct NamedObject
{
    ObjectKind kind = ObjectKind::kStep;
    /// A persistent sub-entity: the modeler's name of its face, edge or vertex, and the step that named it.
    std::uint32_t name = 0;
    std::uint32_t step = 0;
    bool mirrored = false;

    bool operator==(const NamedObject&) const = default;
};

class PersSubentManager
{
public:
    Status status() const { return mStatus; }
    void setStatus(Status status) { mStatus = status; }

    /// A new step.
    std::uint32_t generateNewId();
    /// A new persistent sub-entity for a modeler name, made by a step.
    std::uint32_t addPersSubent(std::uint32_t name, std::uint32_t step);
    /// Removes an object; with its dependents, the persistent sub-entities of a removed step go too.
    void removeObject(std::uint32_t id, bool withDependents);
    /// Null for an id that names nothing.
    const NamedObject* object(std::uint32_t id) const;
    std::vector<std::uint32_t> getAllObjectIds() const;
    /// The class name of an object, for dumps; empty for none.
    static const char* className(const NamedObject* object);

    /// Removes every object that no id of the list uses: steps not in it, and sub-entities whose id and step are
    /// not in it.
    void purgeUnusedObjectIds(const std::vector<std::uint32_t>& used);
    /// Marks as mirrored, or back, each object whose id the callback names.
    void mirror(const IsMirroredCallback& callback);

    void save(OutputStream& out) const;
    /// Replaces the contents by what the stream holds; a failed or damaged stream leaves them as they were.
    void restore(InputStream& in);

    /// Keeps the state before a change; when the change ends and altered anything, the state goes to the
    /// provider's output stream as the undo record. Transactions nest; the outermost one records.
    void transactionBegin(UndoStreamProvider& provider);
    void transactionEnd();
    /// Restores the state of an undo record.
    void undoTransaction(UndoStreamProvider& provider);
    /// Records the book as it stands to the provider's output stream, as the undo record of a change that is to
    /// follow outside a transaction: for a change that must not fail once it has begun. A copy of the book that
    /// finds no memory throws std::bad_alloc with nothing recorded.
    void recordBeforeChange(UndoStreamProvider& provider) const;

    /// Takes a copy of another book's object under a new id; 0 when the source names nothing.
    std::uint32_t addCopy(const NamedObject& object);
    /// Points the copies' steps at the steps' copies; a step that was not copied stays with keepOthers when this
    /// book has it, else the copy keeps no step.
    void remapSteps(const std::map<std::uint32_t, std::uint32_t>& steps, const std::vector<std::uint32_t>& copies,
                    bool keepOthers);
    /// Gives a persistent sub-entity another modeler name.
    void rename(std::uint32_t id, std::uint32_t name);

private:
    struct State
    {
        Status status = Status::kOn;
        std::uint32_t nextId = 1;
        std::map<std::uint32_t, NamedObject> objects;

        bool operator==(const State&) const = default;
    };
    static void write(const State& state, OutputStream& out);
    static bool read(InputStream& in, State& state);

    Status mStatus = Status::kOn;
    std::uint32_t mNextId = 1;
    std::map<std::uint32_t, NamedObject> mObjects;

    int mDepth = 0;
    State mBefore;
    UndoStreamProvider* mProvider = nullptr;

    State state() const { return {mStatus, mNextId, mObjects}; }
    void setState(State state);
};

/// Copies named objects from one book into another (or into itself) as objects that carry them are cloned.
class SolidCloner
{
public:
    SolidCloner(const PersSubentManager& source, PersSubentManager& destination)
        : mSource(source), mDestination(destination)
    {}
    /// How an id that was not cloned is treated when the clones are put together: with keep, a copy of a
    /// sub-entity whose step was not cloned keeps that step (both books are one); without it, it keeps no step.
    void setNotClonedIdHandling(std::uint32_t handling, bool keep);
    /// The id of the copy; the same id again for an id cloned before; 0 for an id that names nothing.
    std::uint32_t cloneId(std::uint32_t id);
    /// Ties the copies of sub-entities to the copies of their steps; with a renaming, the copies' modeler names
    /// are handed to it, to be given those that the copied steps make.
    void performCloning(const std::function<void(std::vector<std::uint32_t>&)>& rename = {});
    /// The steps cloned so far, each with its copy, in the order of the steps' ids.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> clonedSteps() const;
    /// The modeler name of a persistent sub-entity of the source; 0 for another id.
    std::uint32_t sourceName(std::uint32_t id) const;
    /// The copy of an id, or the id itself when it was not cloned.
    std::uint32_t mapped(std::uint32_t id) const;

private:
    const PersSubentManager& mSource;
    PersSubentManager& mDestination;
    std::map<std::uint32_t, std::uint32_t> mMap;
    std::vector<std::uint32_t> mCopies;
    bool mKeep = false;
};

} // namespace PersSubentNaming
