#pragma once

namespace kodb {

/// Brings the library up: the class system, then every class and service of the engine. Runs once, when the
/// process loads the library.
void attachLibrary();
/// Takes the library down in the reverse order and frees everything it made. Runs when the process unloads it.
void detachLibrary();
/// Makes the library's services object and enters it in the service dictionary; takes it out and frees it.
void startLibraryServices();
void stopLibraryServices();
/// Frees what kodbValidateSetup made; the shallow-clone filer alone goes earlier, with the engine's teardown.
void releaseSetup();
void releaseShallowCloneFiler();
/// The engine's teardown: takes off the classes what start-up attached to them and frees the engine's process-wide
/// objects, in a fixed order, while the class system stands. Running it again finds nothing left to do.
void killKoDb();

} // namespace kodb
