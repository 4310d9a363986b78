#pragma once

namespace kodb {

/// Whether the calling thread is the one that started the library: only there may a text ask the host to show a
/// notice, or a font load take the drawing's document lock. Defined with the library's start-up.
bool onLibraryMainThread();

} // namespace kodb
