#pragma once

namespace kodb {

/// Registers the classes of the class system itself, in the fixed order of start-up.
void registerKernelClasses();

/// Creates the dynamic linker, the service dictionary and the kernel services, and stores them in the registry.
void startKernelServices();
/// Removes the services and deletes the service dictionary, the kernel, the dynamic linker and the protocol
/// reactor manager factory.
void stopKernelServices();

} // namespace kodb
