#pragma once

#include <kodb/storage/files/pathname.h>

#include <cstdint>
#include <string>

class KoDbDatabase;

namespace kodb::xrefs {

// Operations on the file names of referenced drawings and on their local copies. None reports an error status:
// a text that does not parse, or a refusal of the system, gives false, 0 or the text unchanged.

/// A path that names a folder part and is neither from a drive nor from a server.
bool isRelativeFolderPath(const char16_t* path);
/// The last part of a path with its extension.
PathErr getPathBaseName(const char16_t* path, std::u16string& name);
/// Folder (with its separator, empty for a bare name), stem and extension (with its '.'); each may be null.
/// 1 when the path has a stem, else 0.
int splitFilePath(const char16_t* path, std::u16string* folder, std::u16string* stem, std::u16string* extension);
/// The folder of the file a reference's drawing was read from; false without one.
bool getOriginalXrefFolder(const KoDbDatabase* database, KoDbPathname& folder);
/// A path of the referenced drawing's folder made relative to the host drawing's file; the full path when no
/// relative form exists.
void makeXrefPathRelative(const KoDbDatabase* referenced, const KoDbDatabase* host, std::u16string& path);
/// A path relative to folder made relative to the host drawing's file; its full path when no relative form exists.
void rebaseXrefPath(std::u16string& path, const KoDbPathname& folder, const std::u16string& hostFile);
/// Whether the text's stem is the stem of the drawing's file.
bool namesDatabaseDrawing(const char16_t* text, const KoDbDatabase* database);
/// Whether the text names the drawing's file by its last part, the drawing extension left out.
bool isSameDrawingName(const char16_t* text, const KoDbDatabase* database);
/// False for a drawing that a conversion from another design format is making; true otherwise.
bool isOrdinaryDrawingFile(const char16_t* text);
/// How the host loads referenced drawings on demand (its preference record's mode): 1 in place, 2 through local
/// copies. The record is fetched once and kept until resetDemandLoadMode.
std::int16_t demandLoadMode();
void resetDemandLoadMode();
/// The folder for local copies of referenced drawings, with its separator, when the host asks for copies
/// (demand-load mode 2) and the folder it names is there and writable.
bool getXrefCopyFolder(std::u16string& folder);
/// 0 when the file's attributes cannot be read, 3 for a read-only file, else 7.
int getFileAccess(const char16_t* path);
/// Copies a file byte for byte. False, and no target left behind, when any read or write fails.
bool copyFileRaw(const char16_t* source, const char16_t* target);
/// Appends to a copy the stamp that tells later whether it still reflects its source; false when it cannot.
bool stampCopy(const std::u16string& source, const std::u16string& copy);
/// The name of a local copy of source in folder: stem and "$n$.ko$" with n from 0 to 3. 2 for a free name, 1 for
/// an up-to-date stamped copy of source, 0 when all four hold other copies.
int findXrefCopyName(std::u16string& out, const std::u16string& folder, const std::u16string& stem,
                     const char16_t* source);

} // namespace kodb::xrefs
