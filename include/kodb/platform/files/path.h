#pragma once

#include <string>
#include <string_view>

namespace kodb::platform {

// Paths stored in drawings and given by callers keep their text: either separator, any case. Only these
// functions and the file operations turn such a text into a place on this system.

/// True when the text names its place from the root: it begins with either separator ("/a/b", "\\server\share").
bool isAbsolutePath(std::u16string_view text);

/// The text with every backslash turned into a slash and each run of separators folded into one, except a leading
/// pair, which names a server.
std::u16string withSlashes(std::u16string_view text);

/// The place that the text names on this system. Each part of the path is taken as it is written when an entry of
/// that name exists; otherwise the folder is searched for one that matches it when case is ignored, so that
/// "Sub\FILE.ZSF" finds "sub/file.zsf". Where two entries match, the one of lowest order by code unit is taken,
/// so the result does not depend on the order of the folder. A part that matches nothing, and everything behind
/// it, keeps its own text, which names what a create would make. A relative text is taken from the current folder
/// and stays relative.
std::u16string resolvePath(std::u16string_view text);

/// True when the text names an existing file or folder after resolvePath.
bool pathExists(std::u16string_view text);

/// The part behind the last separator ("b.zsf" of "a\b.zsf"), and the part in front of it ("a"; empty when there
/// is no separator, "/" for an entry of the root).
std::u16string_view fileNamePart(std::u16string_view text);
std::u16string_view folderPart(std::u16string_view text);

/// The text of folder and name joined by one slash.
std::u16string joinPath(std::u16string_view folder, std::u16string_view name);

/// The current folder of the process, absolute, with slashes; empty when it cannot be had.
std::u16string currentFolder();

/// The absolute form of a path: resolved, from the current folder when relative, with "." and ".." taken out.
std::u16string absolutePath(std::u16string_view text);

/// The folder for temporary files: TMPDIR when it is set and names a folder, else "/tmp". No trailing separator.
std::u16string temporaryFolder();

} // namespace kodb::platform
