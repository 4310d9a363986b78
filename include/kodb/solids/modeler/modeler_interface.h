#pragma once

#include <kodb/entities/modeler_base/modeler.h>
#include <kodb/platform/export.h>

/// Whether the loaded solid modeler offers every entry of the library's table of 283 numbered entries, each found by
/// its number and, under the modeler loader's check mode, by its name ("Func_001" to "Func_301") to the same
/// address (loading the modeler when it is not loaded). False when the modeler cannot be loaded or lacks one of them;
/// an entry found by name but not by number leaves the thread's last system error procedureNotFound (127). The
/// loader's check mode is as it was afterwards. Not to be run while other threads look entries up.
KODB_API bool kodbValidateModelerInterface();

/// Whether two bodies are the same shape with the same attributes; with withNames set their persistent names must
/// agree too. False without a modeler.
KODB_API bool kodbModelerAreBodiesIdentical(BODY* first, BODY* second, bool withNames);
