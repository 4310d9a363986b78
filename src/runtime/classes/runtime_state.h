#pragma once

#include <cstdint>
#include <vector>

class KoRxClass;
class KoRxObject;
class KoRxImpClass;
class KoRxImpDictionary;

namespace kodb {

/// What the class system, the dynamic linker and start-up share for the life of the process. It is used on the
/// thread that starts the library and loads modules, without locks.
struct RuntimeState
{
    /// Set while the class system starts or stops: registration and deletion then skip the module bookkeeping.
    bool busy = false;
    /// Set while shut-down deletes every class: a dying class leaves the others alone.
    bool deletingAllClasses = false;
    /// Set while every module is unloaded at once: a dying class keeps its children's links.
    bool unloadingAllModules = false;

    KoRxImpDictionary* registry = nullptr;
    KoRxImpDictionary* classes = nullptr;

    /// Entry i is the protocol class that owns protocol index i; null marks a free index.
    std::vector<KoRxImpClass*> protocolTable;

    /// How deep module loads and unloads nest, and the module records of the loads under way, innermost last.
    std::int32_t loadDepth = 0;
    std::int32_t unloadDepth = 0;
    std::vector<KoRxObject*> modulesUnderLoad;

    std::vector<KoRxClass*> newClasses;
    std::vector<KoRxClass*> deletedClasses;

    /// The indentation of the hierarchy printout.
    std::int32_t hierarchyDepth = 0;
    /// Counts the classes deleted, so that an answer kept about a class (its kind, its ancestors) is known to
    /// hold while no class has gone since.
    std::uint64_t classRemovals = 0;
};

RuntimeState& runtimeState();
/// Counts the changes of the protocol extensions that classes hold (given, taken away, inherited, gone with a class),
/// so that an answer kept about a class's extension is known to hold while none changed. Read where a look-up of the
/// extension would cost more than the answer: one load.
extern std::uint64_t gExtensionChanges;
/// Frees the state, last of all at shut-down.
void releaseRuntimeState();

} // namespace kodb
