#include "runtime/classes/class_table.h"

#include "runtime/classes/imp_class.h"

#include <array>

namespace kodb {
namespace {

// Object type numbers 0 to 83; 0, 9 and 83 stay empty. Thread rule: filled as the library registers its classes at
// start-up, read by any thread after.
std::array<KoRxClass*, 84>& numberedClasses()
{
    static std::array<KoRxClass*, 84> classes{};
    return classes;
}

} // namespace

void registerFolderClasses(const FolderTable& table)
{
    for (const ClassEntry& entry : table.classes)
        entry.rxInit();
    for (const ClassEntry& entry : table.classes) {
        if (entry.objectType == 0 || entry.objectType >= numberedClasses().size())
            continue;
        KoRxClass* aClass = entry.desc();
        if (!aClass)
            continue;
        KoRxImpClass* imp = impOf(aClass);
        // A class that has a number keeps it.
        if (imp->fixedObjectType() == 0)
            imp->setFixedObjectType(entry.objectType);
        numberedClasses()[imp->fixedObjectType()] = aClass;
    }
}

void attachFolderExtensions(const FolderTable& table)
{
    for (const ExtensionEntry& entry : table.extensions) {
        KoRxClass* host = entry.host();
        KoRxClass* protocol = entry.protocol();
        if (host && protocol)
            (void)host->addX(protocol, entry.make());
    }
}

KoRxClass* classOfObjectType(std::uint16_t objectType)
{
    return objectType < numberedClasses().size() ? numberedClasses()[objectType] : nullptr;
}

std::uint16_t objectTypeOf(const KoRxClass* aClass)
{
    return aClass ? impOf(aClass)->fixedObjectType() : 0;
}

void clearObjectTypes()
{
    numberedClasses().fill(nullptr);
}

} // namespace kodb
