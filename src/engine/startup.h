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
/// Frees what kodbValidateSetup made.
void releaseSetup();

} // namespace kodb
