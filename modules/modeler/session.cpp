// Loading, starting and ending the modeler, the library's routines it keeps, and the entries that look at no
// geometry: resolution, limits, versions, deleting and copying objects, and the kind of an object.

#include "session.h"
#include "naming.h"
#include "objects.h"
#include "storage/stored_form.h"

#include <BRepBuilderAPI_Copy.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <TopoDS.hxx>

#include <memory>
#include <string_view>

namespace modeler {

namespace {

// Thread rule for the session: the library hands over its routines and settings as it starts the modeler, and the
// modeler works for one thread at a time (the library's rule).
LibraryRoutines gLibrary;
std::int32_t gSaveVersion = 0;
std::int32_t gLogging = 0;
bool gDeleteBulletins = false;
bool gMouseInterrupts = false;
double gResfit = 1e-3;
bool gMerge = true;
ModelerNotifyFunction gNotify = nullptr;

// Thread rule: each thread counts the shortages its own calls met, and only it reads its count, so that a shortage
// one thread met never stands for another's.
thread_local std::uint32_t tShortages = 0;

// The kind of event by which the notification function hears that the user broke in.
constexpr std::uint32_t kUserBreakEvent = 12;

template <typename Routine>
Tarn::ErrorStatus keep(Routine& slot, void* routine)
{
    if (!routine)
        return Tarn::eInvalidInput;
    slot = reinterpret_cast<Routine>(routine);
    return Tarn::eOk;
}

} // namespace

void noteShortage()
{
    ++tShortages;
}

LibraryRoutines& library()
{
    return gLibrary;
}

bool stopRequested()
{
    if (gLibrary.interrupted && *gLibrary.interrupted)
        return true;
    return gLibrary.userBreak && gLibrary.userBreak() != 0;
}

bool userBrokeIn()
{
    if (!gMouseInterrupts || !stopRequested())
        return false;
    if (gNotify)
        gNotify(kUserBreakEvent, 0, 0, 0, 0, 0);
    return true;
}

bool mergesFaces()
{
    return gMerge;
}

std::int32_t saveVersion()
{
    return gSaveVersion;
}

} // namespace modeler

using namespace modeler;

MODELER_EXPORT Tarn::ErrorStatus modelerRegisterPrint(void* routine)
{
    return keep(gLibrary.print, routine);
}

MODELER_EXPORT Tarn::ErrorStatus modelerRegisterError(void* routine)
{
    return keep(gLibrary.fail, routine);
}

MODELER_EXPORT Tarn::ErrorStatus modelerRegisterBreak(void* routine)
{
    return keep(gLibrary.userBreak, routine);
}

MODELER_EXPORT Tarn::ErrorStatus modelerRegisterTemporaryFile(void* routine)
{
    return keep(gLibrary.temporaryFile, routine);
}

MODELER_EXPORT Tarn::ErrorStatus modelerRegisterWrite(void* routine)
{
    return keep(gLibrary.write, routine);
}

MODELER_EXPORT Tarn::ErrorStatus modelerRegisterRead(void* routine)
{
    return keep(gLibrary.read, routine);
}

MODELER_EXPORT Tarn::ErrorStatus modelerRegisterSaveList(void* routine)
{
    return keep(gLibrary.saveList, routine);
}

MODELER_EXPORT Tarn::ErrorStatus modelerRegisterRestoreList(void* routine)
{
    return keep(gLibrary.restoreList, routine);
}

// The library's file routines: the only way in which the modeler reads or writes a file.
MODELER_EXPORT Tarn::ErrorStatus modelerRegisterFiles(void* routines)
{
    const auto* table = static_cast<const kodb::ModelerFileRoutines*>(routines);
    if (!table || !table->open || !table->read || !table->write || !table->flush || !table->close)
        return Tarn::eInvalidInput;
    gLibrary.files = table;
    return Tarn::eOk;
}

MODELER_EXPORT Tarn::ErrorStatus modelerRegisterFlags(std::int32_t* shuttingDown, std::int32_t* interrupted)
{
    if (!shuttingDown || !interrupted)
        return Tarn::eInvalidInput;
    gLibrary.shuttingDown = shuttingDown;
    gLibrary.interrupted = interrupted;
    return Tarn::eOk;
}

MODELER_EXPORT void modelerInitialize()
{
    gSaveVersion = 0;
}

MODELER_EXPORT void modelerTerminate()
{
    gLibrary = LibraryRoutines{};
    gNotify = nullptr;
    gMerge = true;
}

MODELER_EXPORT void modelerSetNotifyFunction(ModelerNotifyFunction function)
{
    gNotify = function;
}

// The options by name; an unknown name is refused and nothing changes.
MODELER_EXPORT Tarn::ErrorStatus modelerGetOption(const char* name, std::int32_t& value)
{
    if (!name || std::string_view(name) != "merge")
        return Tarn::eInvalidInput;
    value = gMerge ? 1 : 0;
    return Tarn::eOk;
}

MODELER_EXPORT Tarn::ErrorStatus modelerSetOption(const char* name, std::int32_t value)
{
    if (!name || std::string_view(name) != "merge")
        return Tarn::eInvalidInput;
    gMerge = value != 0;
    return Tarn::eOk;
}

// The kernel keeps no undo bulletins of its own: the library's undo keeps whole bodies.
MODELER_EXPORT void modelerDeleteAllBulletins() {}

MODELER_EXPORT std::int32_t modelerGetDeleteBulletins()
{
    return gDeleteBulletins ? 1 : 0;
}

MODELER_EXPORT std::int32_t modelerSetDeleteBulletins(std::int32_t on)
{
    const bool before = gDeleteBulletins;
    gDeleteBulletins = on != 0;
    return before ? 1 : 0;
}

MODELER_EXPORT bool modelerSetMouseInterrupts(bool on)
{
    const bool before = gMouseInterrupts;
    gMouseInterrupts = on;
    return before;
}

// The fit resolution: how closely approximations of curves and surfaces follow them. The kernel's own
// approximations take their tolerances from the body; the setting is kept for those who ask.
MODELER_EXPORT void modelerSetResfit(double resfit)
{
    if (resfit > 0.0)
        gResfit = resfit;
}

MODELER_EXPORT double modelerResfit()
{
    return gResfit;
}

MODELER_EXPORT double modelerResabsEntry()
{
    return kResabs;
}

MODELER_EXPORT void modelerLoggingEntry(std::int32_t level)
{
    gLogging = level;
}

// The primitive index of a sub-entity lies in bits 24 to 31 of its 64-bit index, read signed: more than 127
// nodes would turn negative.
MODELER_EXPORT std::uint32_t modelerGetCountLimit()
{
    return 127;
}

MODELER_EXPORT std::uint32_t modelerShortagesMet()
{
    return tShortages;
}

MODELER_EXPORT std::int32_t modelerCheckSaveVersion(std::int32_t version)
{
    return isWritableVersion(version) ? 1 : 0;
}

MODELER_EXPORT Tarn::ErrorStatus modelerSetSaveVersion(std::int32_t version)
{
    if (!isWritableVersion(version))
        return Tarn::eInvalidInput;
    gSaveVersion = version;
    return Tarn::eOk;
}

MODELER_EXPORT Tarn::ErrorStatus modelerDeleteEntity(ENTITY* entity)
{
    ENTITY* object = checked(entity);
    if (!object)
        return Tarn::eGeneralModelingFailure;
    // Faces, edges and vertices belong to their body and go with it.
    if (object->kind != Kind::body && object->kind != Kind::curve)
        return Tarn::eOk;
    delete object;
    return Tarn::eOk;
}

// Taking a body over needs nothing of the modeler: the body already belongs to whoever holds the pointer.
MODELER_EXPORT Tarn::ErrorStatus modelerAdoptBody(BODY* body)
{
    return asBody(body) ? Tarn::eOk : Tarn::eGeneralModelingFailure;
}

MODELER_EXPORT Tarn::ErrorStatus modelerCopyEntityEntry(ENTITY* entity, ENTITY*& copy)
{
    copy = nullptr;
    ENTITY* object = checked(entity);
    if (!object)
        return Tarn::eGeneralModelingFailure;
    return guarded([&] {
        // A copy is handed out whole: one whose fields find no memory is freed again.
        if (object->kind == Kind::curve) {
            auto curve = std::make_unique<Curve>(BRepBuilderAPI_Copy(static_cast<Curve*>(object)->edge).Shape());
            curve->fit = static_cast<Curve*>(object)->fit;
            copy = curve.release();
            return Tarn::eOk;
        }
        if (object->kind != Kind::body) {
            // A face or edge copies into a body of its own.
            const TopoDS_Shape part = BRepBuilderAPI_Copy(static_cast<SubEntity*>(object)->shape).Shape();
            copy = reinterpret_cast<ENTITY*>(newBody(part));
            return Tarn::eOk;
        }
        const Body* source = static_cast<Body*>(object);
        auto made = std::make_unique<Body>(
            source->form, source->shape.IsNull() ? TopoDS_Shape() : BRepBuilderAPI_Copy(source->shape).Shape());
        made->names = namesInOrder(source->names, source->shape, made->shape);
        made->attributes = source->attributes;
        made->partAttributes = source->partAttributes;
        made->foreignBytes = source->foreignBytes;
        made->foreignIsText = source->foreignIsText;
        copy = made.release();
        return Tarn::eOk;
    });
}

// A body of its own made of a copy of a face (a region or sheet), an edge (a wire) or a vertex (a point) of a body;
// the caller owns it. Whole bodies and free curves are not sub-entities and give none.
MODELER_EXPORT Tarn::ErrorStatus modelerBodyFromSubentity(ENTITY* subentity, BODY*& body)
{
    body = nullptr;
    ENTITY* object = checked(subentity);
    if (!object || object->kind == Kind::body || object->kind == Kind::curve)
        return Tarn::eGeneralModelingFailure;
    ENTITY* copy = nullptr;
    const Tarn::ErrorStatus status = modelerCopyEntityEntry(object, copy);
    body = reinterpret_cast<BODY*>(copy);
    return status;
}

MODELER_EXPORT std::int32_t isSolid(ENTITY* entity, std::int32_t)
{
    const Body* body = asBody(entity);
    return body && body->form == BodyForm::solid ? 1 : 0;
}

MODELER_EXPORT std::int32_t isRegion(ENTITY* entity)
{
    const Body* body = asBody(entity);
    return body && body->form == BodyForm::region ? 1 : 0;
}

// A face, edge or vertex belongs to its body, and a body to itself.
MODELER_EXPORT BODY* modelerGetOwnerBody(ENTITY* entity)
{
    ENTITY* object = checked(entity);
    if (!object)
        return nullptr;
    if (object->kind == Kind::body)
        return toBody(static_cast<Body*>(object));
    if (object->kind == Kind::face || object->kind == Kind::edge || object->kind == Kind::vertex)
        return toBody(static_cast<SubEntity*>(object)->owner);
    return nullptr;
}

MODELER_EXPORT std::int32_t isEmpty(BODY* body)
{
    const Body* object = asBody(body);
    return !object || (object->shape.IsNull() && object->foreignBytes.empty()) ? 1 : 0;
}

MODELER_EXPORT std::int32_t isFace(ENTITY* entity)
{
    return asPart(entity, Kind::face) ? 1 : 0;
}

// A foreign body is a body too: its entity keeps it, though no operation can use it. A free curve is what the
// modeler's curves keep.
MODELER_EXPORT std::int32_t modelerIsBody(ENTITY* restored)
{
    const ENTITY* object = checked(restored);
    return object && (object->kind == Kind::body || object->kind == Kind::curve) ? 1 : 0;
}

MODELER_EXPORT Tarn::ErrorStatus modelerCheckEntity(ENTITY* entity)
{
    const TopoDS_Shape shape = shapeOf(entity);
    if (shape.IsNull())
        return Tarn::eGeneralModelingFailure;
    return guarded([&] {
        if (!finiteShape(shape))
            return Tarn::eGeneralModelingFailure;
        return BRepCheck_Analyzer(shape).IsValid() ? Tarn::eOk : Tarn::eGeneralModelingFailure;
    });
}
