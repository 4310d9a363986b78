#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <cstdint>
#include <string>

// Reference paths that are web addresses, or relative to the address a host drawing came from. Remote files are
// only ever fetched through the host's services.

/// The address of a reference path saved relative to the host drawing's address (scheme, server, folders, file):
/// "..\" steps climb from the host's folder one at a time, a leading "\" starts at the server, and every "\"
/// becomes "/". False, with an empty result, for a host address without "/", a network path ("\\..."), or steps
/// that would climb above the server.
KODB_API bool ConstructXrefURL(std::u16string& result, const char16_t* savedPath, const std::u16string& hostUrl);
/// Whether a path is a web address, completing "www." to "http://www." and "ftp." to "ftp://ftp."; white space
/// at both ends is trimmed.
KODB_API bool normalizeUrl(std::u16string& path);
/// The universal name of a path: one that begins with "\\" is one already. This system maps no network drives,
/// so any other path has none (false, empty result).
KODB_API bool getUniversalName(const char16_t* path, std::u16string& result);
/// Whether a path lies on a fixed, removable, optical or memory drive of this machine.
KODB_API bool isLocalDrivePath(const std::u16string& path);
/// Fetches a remote file through the host into a local one; true, with its name, when the host answers eInetOk
/// or eInetInCache. status receives the host's answer.
KODB_API bool TransferFile(std::u16string& localName, const std::u16string& url, Tarn::ErrorStatus& status,
                           bool ignoreCache);

/// A function that redirects the path of a referenced drawing: called with the path, the referencing drawing, a
/// buffer of bufferLength units for the result, the found path and the kind of file (1 a drawing); true when it
/// wrote a path to use instead.
using KoDbXrefPathRedirector = bool (*)(const char16_t* path, const char16_t* referencingDrawing, char16_t* buffer,
                                        std::int32_t bufferLength, const char16_t* foundPath, std::int32_t kind);
/// Registers the redirector asked before the host's own redirection; null takes it away. Thread rule: set by the
/// host while no reference is being resolved.
KODB_API void kodbSetXrefPathRedirector(KoDbXrefPathRedirector redirector);
/// Redirects a reference path: through the registered redirector when there is one, else through the resolver of
/// remote paths that the host's function 119 hands out, else through the host's redirectPathName with
/// "path|referencingDrawing|foundPath" and mode. True with the new path in result; false,
/// result untouched, when nothing redirected it.
KODB_API bool redirectXrefPath(std::u16string& result, const char16_t* path, const char16_t* referencingDrawing,
                               const char16_t* foundPath, std::int32_t kind, std::int32_t mode);
/// The redirection of a path to be read (mode 1).
KODB_API bool getRedirectedXrefPathName(std::u16string& result, const char16_t* path,
                                        const char16_t* referencingDrawing, const char16_t* foundPath,
                                        std::int32_t kind);
