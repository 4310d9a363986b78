// A stand-in for the solid modeler that offers the entries of its interface and does nothing else: every entry is
// one function, exported under the name by which the library finds it by number and, at the same address, under its
// name in the table of names. Nothing calls it; only the addresses count. Built whole, with one entry left out by
// renaming its exports out of the way at compile time, and with one name in the table given to a function of its
// own.

extern "C" void kodbFixtureEntry() {}

#define KODB_FIXTURE_EXPORT extern "C" __attribute__((visibility("default"), alias("kodbFixtureEntry")))

#define KODB_MODELER_ENTRY(number, name, result, missing, parameters, arguments) KODB_FIXTURE_EXPORT void name();
#define KODB_MODELER_MAKER(number, name, parameters, arguments, out) KODB_FIXTURE_EXPORT void name();
#define KODB_MODELER_PROCEDURE(number, name, parameters, arguments) KODB_FIXTURE_EXPORT void name();
#define KODB_MODELER_LOADER_ENTRY(number, name) KODB_FIXTURE_EXPORT void name();
#include "entities/modeler_base/modeler_entries.inc"
#undef KODB_MODELER_ENTRY
#undef KODB_MODELER_MAKER
#undef KODB_MODELER_PROCEDURE
#undef KODB_MODELER_LOADER_ENTRY

// The entries that the library calls by no name of its own are offered by their names in the table alone.
#define KODB_MODELER_ENTRY_NAME(number, name) KODB_FIXTURE_EXPORT void name();
#include "entities/modeler_base/modeler_entry_names.inc"
#undef KODB_MODELER_ENTRY_NAME

#ifdef KODB_FIXTURE_CROSSED_NAME
// A name of the table that leads to another function than the entry of its number.
extern "C" __attribute__((visibility("default"))) void kodbFixtureCrossed() __asm__(KODB_FIXTURE_CROSSED_NAME);
extern "C" void kodbFixtureCrossed() {}
#endif
