// A stand-in for the solid modeler that offers the entries of its interface and does nothing else: each entry is a
// function of its own, exported under the name by which the library finds it by number and, at the same address,
// under its name in the table of names. Nothing calls them; only their addresses count. Built whole, and built with
// one entry left out by renaming its exports out of the way at compile time.

#define KODB_FIXTURE_EXPORT extern "C" __attribute__((visibility("default")))

#define KODB_MODELER_ENTRY(number, name, result, missing, parameters, arguments) \
    KODB_FIXTURE_EXPORT void name() {}
#define KODB_MODELER_MAKER(number, name, parameters, arguments, out) \
    KODB_FIXTURE_EXPORT void name() {}
#define KODB_MODELER_PROCEDURE(number, name, parameters, arguments) \
    KODB_FIXTURE_EXPORT void name() {}
#define KODB_MODELER_LOADER_ENTRY(number, name) \
    KODB_FIXTURE_EXPORT void name() {}
#include "entities/modeler_base/modeler_entries.inc"
#undef KODB_MODELER_ENTRY
#undef KODB_MODELER_MAKER
#undef KODB_MODELER_PROCEDURE
#undef KODB_MODELER_LOADER_ENTRY

// The entries that the library calls by no name of its own are offered by their names in the table alone.
#define KODB_MODELER_ENTRY_NAME(number, name) \
    KODB_FIXTURE_EXPORT void name() {}
#include "entities/modeler_base/modeler_entry_names.inc"
#undef KODB_MODELER_ENTRY_NAME
