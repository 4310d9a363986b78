#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <cstdint>

class KoCmColor;
class KoDbDatabase;
class KoDbEntity;
class KoDbUnderlayHost;
class KoRxClass;

// Settings and hooks that the host installs for the whole process. None is locked; each setter replaces the value.
// Thread rule: the host sets them while no other thread uses the library (at start-up, typically); after that
// any thread may read them. The fill setting below is the one exception: the library writes it as it draws.

/// The host of web-publishing underlays; answers the one before.
KODB_API KoDbUnderlayHost* kodbGetCurrentZpfHost();
KODB_API KoDbUnderlayHost* kodbSetCurrentZpfHost(KoDbUnderlayHost* host);

/// Called before a database is saved; answers the hook before.
using KoDbBeforeSaveFunc = void (*)(KoDbDatabase* database);
KODB_API KoDbBeforeSaveFunc kodbSetBeforeSaveFuncPointer(KoDbBeforeSaveFunc hook);
KODB_API KoDbBeforeSaveFunc kodbBeforeSaveFuncPointer();

/// Asked first when an entity is to be regenerated, with the caller's flag; its answer tells whether the entity was
/// regenerated, and the library does nothing more.
using KoDbEntityRegenOverride = bool (*)(KoDbEntity* entity, bool flag);
KODB_API void kodbSetEntityRegenOverride(KoDbEntityRegenOverride hook);
KODB_API KoDbEntityRegenOverride kodbEntityRegenOverride();

/// How blocks are inserted: 0 to 2. eInvalidInput above 2, eNotApplicable when the host's veto refuses.
KODB_API Tarn::ErrorStatus kodbSetInsertionRule(std::int32_t rule);
KODB_API std::int32_t kodbGetInsertionRule();
using KoDbInsertionRuleVeto = bool (*)(std::int32_t rule);
/// The host's veto of new insertion rules; none by default.
KODB_API void kodbSetInsertionRuleVeto(KoDbInsertionRuleVeto veto);

/// Whether the graphics ignore plot-style settings for fills; 0 by default. The library sets it to 1 and back to 0
/// around the fill of a text's background, on whichever thread draws it, so it may be read and written from any
/// thread at any time. While a thread fills such a background it reads 1 here, whatever another thread set since.
KODB_API std::int32_t kodbGetIgnorePlotStyleSettingsForFill();
KODB_API void kodbSetIgnorePlotStyleSettingsForFill(std::int32_t value);

/// The colour of authoring entities of a kind (0 to 2): index 7 for kinds 0 and 2, index 9 for kind 1. An unknown
/// kind reads kind 0's colour, and its setting is ignored.
KODB_API KoCmColor kodbGetAuthoringEntityColor(std::int32_t kind);
KODB_API void kodbSetAuthoringEntityColor(const KoCmColor& color, std::int32_t kind);

/// The run-time class of a kind of dynamic-block authoring entity, numbered as the host knows them: 1 to 3 the
/// element, parameter and one-point parameter entity bases, 4 to 7 the point, base-point, lookup and visibility
/// parameter entities, 8 the two-point base, 9 to 14 the XY, linear, polar, rotation, flip and alignment parameter
/// entities, 15 the grip entity base, 16 to 23 the XY, linear, rotation, polar, lookup, visibility, flip and
/// alignment grip entities, 24 the action entity base, 25 to 28 the move, stretch, polar stretch and lookup action
/// entities, 29 the base of those with a base point, 30 to 33 the scale, rotate, flip and array action entities.
/// Null for any other kind.
KODB_API KoRxClass* kodbGetRxClassPtr(std::int32_t kind);
