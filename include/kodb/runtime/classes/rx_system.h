#pragma once

#include <kodb/platform/export.h>

class KoRxDictionary;

/// The system registry: the one named root of the process-wide run-time objects ("ClassDictionary",
/// "DynamicLinker", "ServiceDictionary", "KoRxEvent"). Null before start-up and after shut-down.
KODB_API KoRxDictionary* korxSysRegistry();
/// The class dictionary, which owns every registered class.
KODB_API KoRxDictionary* korxSysClasses();

/// Brings the class system up: the registry, the class dictionary, the protocol table and the kernel classes.
/// The library runs it once, when it is loaded.
KODB_API void korxInitSystem();
/// Takes the class system down again, in the reverse order; every class is deleted.
KODB_API void korxKillSystem();
