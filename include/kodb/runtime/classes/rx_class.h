#pragma once

#include <kodb/runtime/classes/rx_object.h>

#include <cstdint>
#include <vector>

namespace kodb::platform {
struct Guid;
}

template <class T, class R>
class KoArray;
class KoRxDictionary;

/// Makes a new instance of a class; null for a class that cannot be instantiated.
using KoRxPseudoConstructor = KoRxObject* (*)();
/// Names the application of a class on request; kept for the callers, the class never calls it.
using KoRxAppNameCallback = void (*)(const KoRxClass* aClass, char16_t*& appName, std::int32_t proxyFlags);

/// The description of a run-time class: its name, its parent, the drawing version of its birth, its proxy flags,
/// how an instance is made, its record name in exchange files and the application that defines it. A class object
/// is created by registration, lives in the class dictionary and is deleted by it.
///
/// It also carries the class's protocol extensions: objects of other classes attached to this class that every
/// object of the class, or of a class derived from it, finds in constant time.
class KODB_API KoRxClass : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoRxClass);

    /// Attaches an extension of a protocol class to this class and to every descendant that has none of its own
    /// or that inherited the one replaced. Answers the extension in effect before (own or inherited), which the
    /// caller owns again. A null protocol class does nothing and answers null.
    virtual KoRxObject* addX(KoRxClass* protocolClass, KoRxObject* extension) = 0;
    /// As queryX, but a missing extension is a fatal error (null if the host returns from it).
    virtual KoRxObject* getX(const KoRxClass* protocolClass) = 0;
    /// Removes this class's extension of a protocol: the class and those that inherited it fall back to the
    /// parent's. Answers the removed extension, which the caller owns.
    virtual KoRxObject* delX(KoRxClass* protocolClass) = 0;
    /// The extension of a protocol class in effect for this class, or null. One array access.
    virtual KoRxObject* queryX(const KoRxClass* protocolClass) = 0;

    /// A new instance through the pseudo-constructor, or null.
    virtual KoRxObject* create() = 0;
    /// The application that defines the class, or null.
    virtual const char16_t* appName() const = 0;
    /// The record name of the class in exchange files, or null.
    virtual const char16_t* ztxName() const = 0;
    /// The class name. It is file content: drawings name the classes of their objects by it.
    virtual const char16_t* name() const = 0;
    /// The drawing format version and maintenance version in which the class appeared.
    virtual void getClassVersion(std::int32_t& drawingVersion, std::int32_t& maintenanceVersion) const = 0;
    virtual std::int32_t proxyFlags() const = 0;
    /// Whether this class is the other or derives from it; false for null. Constant time once connected.
    virtual bool isDerivedFrom(const KoRxClass* other) const = 0;
    /// The parent, null before the class is connected and for the root.
    virtual KoRxClass* parentClass() const = 0;
    virtual KoRxAppNameCallback appNameCallbackPtr() const = 0;

    /// Writes the chain from the root down to this class and every class below it to the host's text output.
    virtual void classHierarchyTree() const = 0;
    virtual void printAncestors() const = 0;
    virtual void printDescendants() const = 0;
    virtual void printHierarchyLine(std::int32_t depth) const = 0;

    /// Keeps an editing context for an object of the class: answers false for a null object or context and for an
    /// object that has one already. The context is the module record of the module that offers it.
    bool setUIContext(const KoRxObject* object, void* context);
    /// Forgets the first context kept for the object; false when there is none.
    bool delUIContext(const KoRxObject* object);
    /// An editing context kept for an object of the class: the object and the module record that offers it.
    struct EditCMInfo
    {
        const KoRxObject* object;
        void* module;
    };
    /// The editing contexts kept, in the order they were set.
    const std::vector<EditCMInfo>& UIContext() const;

protected:
    KoRxClass();
};

/// Registers a class: a copy of each text is kept. Answers the class, or null (after a fatal report) when the
/// parent may not be derived from. A class registered while a module loads belongs to that module.
KODB_API KoRxClass* newKoRxClass(const char16_t* name, const char16_t* parentName, std::int32_t drawingVersion,
                                 std::int32_t maintenanceVersion, std::int32_t proxyFlags,
                                 KoRxPseudoConstructor constructor, const char16_t* ztxName = nullptr,
                                 const char16_t* appName = nullptr, KoRxAppNameCallback appNameCallback = nullptr);
KODB_API KoRxClass* newKoRxClass(const char16_t* name, const char16_t* parentName, std::int32_t proxyFlags = 0,
                                 KoRxPseudoConstructor constructor = nullptr, const char16_t* ztxName = nullptr,
                                 const char16_t* appName = nullptr);

/// The registration itself, as newKoRxClass gives it.
KODB_API KoRxClass* newKoRxClassImp(const char16_t* name, const char16_t* parentName, std::int32_t drawingVersion,
                                    std::int32_t maintenanceVersion, std::int32_t proxyFlags,
                                    KoRxPseudoConstructor constructor, const char16_t* ztxName, const char16_t* appName,
                                    KoRxAppNameCallback appNameCallback);

/// Connects every registered class that has not found its parent yet. A class inherits the protocol extensions
/// its parent has at that moment.
KODB_API void korxBuildClassHierarchy();
KODB_API void korxBuildClassHierarchyImp();
/// Connects the classes of a dictionary of classes, in its order.
KODB_API void korxConnectNewClasses(KoRxDictionary* classes);

/// The classes registered while the outermost module load runs; 0 and null inside nested loads.
KODB_API std::int32_t korxNumNewClasses();
KODB_API KoRxClass* korxNthNewClass(std::int32_t n);
/// The classes whose removal was asked while the outermost module unload runs; they leave the class dictionary
/// when it ends.
KODB_API std::int32_t korxNumDeletedClasses();
KODB_API KoRxClass* korxNthDeletedClass(std::int32_t n);
/// Asks for the removal of a class that an unloading module defined. Nothing happens outside an unload.
KODB_API void deleteKoRxClass(KoRxClass* aClass);
KODB_API void deleteKoRxClassImp(KoRxClass* aClass);
/// Empty the lists of classes that module loads and unloads collected; the deleted ones leave the class dictionary.
KODB_API void clearNewClassesArray();
KODB_API void clearDeletedClassesArray();

/// Writes "(NULL)" to the host's text output for a null object and answers true; false otherwise.
KODB_API bool korx_PrintNullPtr(const KoRxObject* object);

/// The class id under which a run-time class is known to component hosts, as the settings store records it:
/// the value "CLSID" of the local machine's key "SOFTWARE\Corvanex\Plexibase\ActiveXCLSID\" and the class's name,
/// in the braced text form. 0 with the id; E_FAIL (0x80004005) when the key or the value cannot be read;
/// CO_E_CLASSSTRING (0x800401F3) when the text is no class id.
KODB_API std::int32_t CLSIDFromKoRxClassName(const char16_t* className, kodb::platform::Guid& clsid);
