#pragma once

#include <kodb/database/entities/entity.h>
#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/error_status.h>

#include "database/entities/entity_imp.h"
#include "database/objects/object_imp.h"

#include <span>
#include <type_traits>
#include <typeinfo>

namespace kodb {

/// A class of entity whose steps of open, erase and close are the entity's own, as plainEntityClass makes it: the
/// type that an entity of it has. Only an entity of that very type is plain: a class derived from it, even one that
/// keeps its class object, runs steps of its own.
struct PlainEntityClass
{
    const std::type_info* type;
};

/// Whether an entity is of one of the plain classes. The type's object is compared by its address, which asks no
/// class of the entity: the objects of one type are one in the library, and a type that another module spelled
/// again only goes the ordinary way.
inline bool isOfPlainClass(const KoDbObject& entity, std::span<const PlainEntityClass> plainClasses)
{
    const std::type_info* type = &typeid(entity);
    for (const PlainEntityClass& plain : plainClasses)
        if (type == plain.type)
            return true;
    return false;
}

/// Erases entities one after another, for a caller that runs nothing between them, as a block is emptied. An entity
/// of one of the plain classes it is given (plainEntityClass makes them) is opened, erased and closed without asking
/// its class's steps, which are the entity's own; what those steps and the one-go erase ask of the drawing is taken
/// once for the row while no one hears of the erasures.
class EntityEraser
{
public:
    explicit EntityEraser(std::span<const PlainEntityClass> plainClasses = {}) : mPlain(plainClasses) {}
    /// Opens an entity for write even on a locked layer, erases it and closes it, as emptying a block does to each
    /// of its entities: kodbOpenObjectOnLockedLayerForWrite, erase(true) and close(), a closed entity in memory in
    /// one go where KoDbImpObject::eraseAndClose takes it. The open's failure (eWrongObjectType for an object that
    /// is no entity), else the erase's status.
    Tarn::ErrorStatus erase(KoDbObjectId id);

private:
    bool isPlain(const KoDbObject& entity) const { return isOfPlainClass(entity, mPlain); }
    const KoDbImpObject::DrawingFacts* factsFor(KoDbImpDatabase* database);

    std::span<const PlainEntityClass> mPlain;
    // The drawing whose facts are held; null when they must be taken again.
    const KoDbImpDatabase* mFactsOf = nullptr;
    KoDbImpObject::DrawingFacts mFacts;
};

/// Closes new entities one after another, as a block that was emptied is refilled: an entity of one of the plain
/// classes it is given (plainEntityClass makes them), just added to its drawing and open for write, is closed in one
/// go where KoDbImpObject::closeNewInOneGo takes it; what that asks of the drawing is taken once for the row while
/// each close goes that way. Any other entity is closed the ordinary way, after which the facts are taken again.
class EntityCloser
{
public:
    explicit EntityCloser(std::span<const PlainEntityClass> plainClasses) : mPlain(plainClasses) {}
    /// close() of the entity: eOk for a close in one go, else what close() answers.
    Tarn::ErrorStatus close(KoDbEntity& entity);

private:
    std::span<const PlainEntityClass> mPlain;
    // The drawing whose facts are held; null when they must be taken again.
    const KoDbImpDatabase* mFactsOf = nullptr;
    KoDbImpObject::DrawingFacts mFacts;
};

/// Whether a class of entity, with the class of its state, runs only the entity's own steps of open, erase and
/// close: neither declares its own. `erasedCloses` leaves out the class's close, for a class whose close of an
/// erased entity is the entity's own.
template <class Entity, class Imp>
struct RunsOnlyEntitySteps : Entity
{
    static consteval bool value(bool erasedCloses = false)
    {
        constexpr bool entityCloses =
            std::is_same_v<decltype(&RunsOnlyEntitySteps::subClose), Tarn::ErrorStatus (KoDbObject::*)()>;
        return std::is_base_of_v<KoDbImpEntity, Imp> &&
               std::is_same_v<decltype(&RunsOnlyEntitySteps::subOpen),
                              Tarn::ErrorStatus (KoDbEntity::*)(KoDb::OpenMode)> &&
               std::is_same_v<decltype(&RunsOnlyEntitySteps::subErase), Tarn::ErrorStatus (KoDbObject::*)(bool)> &&
               (erasedCloses || entityCloses) &&
               std::is_same_v<decltype(&Imp::openHook), Tarn::ErrorStatus (KoDbImpEntity::*)(KoDb::OpenMode)> &&
               std::is_same_v<decltype(&Imp::closeHook), Tarn::ErrorStatus (KoDbImpEntity::*)()> &&
               std::is_same_v<decltype(&Imp::afterCloseHook), void (KoDbImpObject::*)()>;
    }
};

/// A class for EntityEraser's list of plain classes: the build stops when the class, or the class of its state,
/// comes to run steps of open, erase or close of its own.
template <class Entity, class Imp>
constexpr PlainEntityClass plainEntityClass()
{
    static_assert(RunsOnlyEntitySteps<Entity, Imp>::value(),
                  "a class that runs steps of open, erase or close of its own is not plain");
    return {&typeid(Entity)};
}

/// A class for EntityEraser's list of plain classes whose own close, of an entity that is erased, only runs the
/// entity's: the eraser closes the entities it erases, so to it the class is plain. The build stops when the class,
/// or the class of its state, comes to run steps of open or erase of its own; what the class's close does for an
/// erased entity is for whoever lists it to know.
template <class Entity, class Imp>
constexpr PlainEntityClass plainWhenErasedEntityClass()
{
    static_assert(RunsOnlyEntitySteps<Entity, Imp>::value(true),
                  "a class that runs steps of open or erase of its own is not plain");
    return {&typeid(Entity)};
}

} // namespace kodb
