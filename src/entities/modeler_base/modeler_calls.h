#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/entities/modeler_base/modeler.h>
#include <kodb/geometry/linear/arrays.h>
#include <kodb/platform/export.h>

#include "entities/modeler_base/body_graph_rep.h"
#include "entities/modeler_base/modeler_area_props.h"
#include "entities/modeler_base/modeler_sweep_info.h"
#include "entities/modeler_base/modeler_tweak.h"

#include <cstdint>

class CurveIntxnPtList;
class Darray;
class DllDemandLoader;
class KoCmColor;
class KoCmEntityColor;
class KoDbDatabase;
class KoDbEntity;
class KoDbImpEntity;
class KoDbLoftOptions;
class KoDbRevolveOptions;
class KoDbShBlendCallback;
class KoDbSubentId;
class KoDbSweepOptions;
class KoDbZsfFiler;
class KoGeMatrix3d;
class KoGePlane;
class KoGiMapper;
class KoGiViewportDraw;
class KoGiWorldDraw;

namespace kodb {

// The library's side of the solid modeler's entries: one function for each, which looks the entry up (loading the
// modeler when needed), passes its arguments on unchanged and answers the entry's result, or the row's answer
// for a missing entry without calling anything. Objects handed out belong to the caller.

#define KODB_MODELER_ENTRY(number, name, result, missing, parameters, arguments) result name parameters;
#define KODB_MODELER_MAKER(number, name, parameters, arguments, out) Tarn::ErrorStatus name parameters;
#define KODB_MODELER_PROCEDURE(number, name, parameters, arguments) void name parameters;
#include "entities/modeler_base/modeler_entries.inc"
#undef KODB_MODELER_ENTRY
#undef KODB_MODELER_MAKER
#undef KODB_MODELER_PROCEDURE

/// Tells whether the modeler met a shortage of memory on this thread while the watch stood: made before a run of
/// calls whose entries answer null, a count or nothing, where a shortage would pass for what the modeler cannot make.
/// Watches may stand one inside another. A module that does not count its shortages never shows one.
class ModelerShortageWatch
{
public:
    ModelerShortageWatch() : mBefore(modelerShortagesMet()) {}
    bool met() const { return modelerShortagesMet() != mBefore; }

private:
    std::uint32_t mBefore;
};

/// The modeler's absolute resolution; -1 without a modeler.
double modelerResabs();
/// The next id of the kind that the walk of a map built from a body was started for; the null id at the end, and
/// without a modeler.
KoDbSubentId modelerNextSubent(void* map, std::uint32_t type);
void modelerLogging(std::int32_t level);
/// Discards the modeler's undo bulletins; nothing while the modeler is not loaded.
void modelerDeleteAllAcisBulletins();

/// The library's own use of the modeler, taken once and given back once whatever the number of calls.
void modelerStart();
void modelerEnd(bool unused = false);
bool modelerIsLoaded();
/// The version requested for the next modeler curve's data (0 for none), and its clearing after one write.
std::int32_t requestedModelerSaveVersion();
void clearRequestedModelerSaveVersion();
/// The temporary file of the modeler's text form, made (or made again) by the modeler's callback: made here when
/// there is none; its name, or null when it cannot be made.
const char16_t* ensureModelerTemporaryFile();

/// The loader of the modeler's module, the one of the process, through which every entry is found.
DllDemandLoader& modelerLoader();

/// The entry of a number; null when the modeler is not loaded and cannot be, or lacks the entry. Exported, so that
/// programs built with the library (its benchmark among them) can reach entries that it does not wrap.
KODB_API void* modelerEntry(std::int32_t number, const char* name);

} // namespace kodb
