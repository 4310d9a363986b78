#pragma once

#include "foundation/basics/message.h"

KODB_MESSAGE(7634, systemErrorUnknown, "System error %d (0x%x).\n")
KODB_MESSAGE(7635, systemError, "System error %d: %s\n")
KODB_MESSAGE(7637, moduleWrongVersion,
             "\n%s was built for another release of the library (not %d); %s cannot load it.\n")
KODB_MESSAGE(7638, moduleNoEntryPoint, "\nThe entry point %s is missing from %s.\n")
KODB_MESSAGE(7639, moduleNotLoaded, "\nThe extension module %s could not be loaded.\n")
KODB_MESSAGE(7640, moduleEntryMissing, "\n%s needs an entry that no loaded library offers.\n")
KODB_MESSAGE(7641, moduleDependencyMissing, "\n%s needs a library that cannot be found.\n")
KODB_MESSAGE(7644, moduleNoVersionFunction, "\nThe version function %s is missing from %s.\n")
KODB_MESSAGE(7645, libraryModuleNotLoaded, "\nThe library module %s could not be loaded.\n")
KODB_MESSAGE(7649, moduleAlreadyLoaded, "\n%s is already loaded.\n")
KODB_MESSAGE(7650, moduleLoadFailed, "\n%s could not be loaded (asked by %s).\n")
KODB_MESSAGE(7652, moduleEntryPointGone, "The module %s has no %s.")
KODB_MESSAGE(7653, moduleWithoutHandle, "The module %s has no library behind it.")
KODB_MESSAGE(7654, serviceTwice, "The service %s is registered twice.")
KODB_MESSAGE(7656, symbolMissing, "\nThe symbol %s is missing from %s.\n")
KODB_MESSAGE(7657, applicationUnknown, "\nNo application %s is registered.\n")
KODB_MESSAGE(7658, applicationNotForThisReason, "\n%s is not to be loaded now.\n")
KODB_MESSAGE(7659, listedModuleMissing, "\n%d: %s cannot find the module %s.\n")
KODB_MESSAGE(7660, moduleHeldByProgram, "\n%s is in use by a program and cannot be unloaded.\n")
KODB_MESSAGE(7661, moduleNotMdiAware, "\n%s works with one drawing only; close the other drawings first.\n")
KODB_MESSAGE(7662, moduleNotLoadedForUnload, "\n%s is not loaded.\n")
KODB_MESSAGE(7663, moduleLocked, "\n%s is locked and cannot be unloaded.\n")
KODB_MESSAGE(7664, remoteModuleRefused, "\n%s comes from a remote location that the host did not approve.\n")
