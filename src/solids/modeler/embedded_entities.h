#pragma once

#include <kodb/foundation/basics/error_status.h>

#include <cstdint>

class KoDbEntity;
class KoDbMemoryBuffer;
struct resbuf;
class KoDbZsfFiler;
class KoDbZtxFiler;

// The record in which history nodes and surfaces file the private entities they were made from: a type code (the
// class's fixed object type number, 501 for a helix, 0 for none), then for the simple kinds the bits of their
// geometry, for every other kind the entity as a modeler body. See docs/formats/modeler-bodies.md.

/// The entity of a type code: a new entity of the built-in class that the number names, or a helix for 501.
/// eWrongObjectType, with entity null, for a number that names no entity class.
Tarn::ErrorStatus createEntityByTypeCode(std::uint32_t typeCode, KoDbEntity*& entity);

/// The type code under which an entity is written; 0 for null and for an entity whose class has no code.
std::uint32_t entityKindNumber(const KoDbEntity* entity);
/// eOk for the kinds whose geometry is stored as bits (arc, circle, line, point, 3D face, 2D solid, trace, ellipse,
/// spline, ray, construction line, lightweight polyline, helix), eWrongObjectType for every other code.
Tarn::ErrorStatus checkEmbeddableKind(std::uint32_t typeCode);

/// Writes an entity (null writes the code 0 alone). An entity whose class has no type code is refused with
/// eNotThatKindOfClass before anything is written, for a reader would take its code for an absent entity.
/// eInvalidInput for a null filer; a filer's failure ends the writing and is returned.
Tarn::ErrorStatus writeEmbeddedEntity(const KoDbEntity* entity, KoDbZsfFiler* filer);
/// The exchange form: the type code in typeGroup; a simple kind's bit count in bitCountGroup and its bits in
/// chunks of at most 127 bytes in chunkGroup; any other kind as the modeler's text.
Tarn::ErrorStatus writeEmbeddedEntity(const KoDbEntity* entity, KoDbZtxFiler* filer, std::int16_t typeGroup,
                                      std::int16_t chunkGroup, std::int16_t bitCountGroup);

/// Reads an entity into a slot. The code 0 empties the slot (deleting what it held). A slot that holds an entity
/// of the kind read is read into in place; one that holds another kind gets a new entity instead, and the old one
/// is deleted. A failed read leaves the slot holding what it held or the new entity as far as it was read.
Tarn::ErrorStatus readEmbeddedEntity(KoDbEntity*& entity, KoDbZsfFiler* filer);
/// The exchange form; the owner has read the type group already and passes its value. A simple kind whose next
/// group is not bitCountGroup fails with eMissingZtxField.
Tarn::ErrorStatus readEmbeddedEntity(KoDbEntity*& entity, KoDbZtxFiler* filer, std::uint32_t typeCode,
                                     std::int16_t chunkGroup, std::int16_t bitCountGroup);

/// Collects the bits of a simple kind's geometry into the buffer: a 32-bit bit count, the whole bytes, then one
/// byte whose leading bits complete the count.
Tarn::ErrorStatus readBitBlob(KoDbMemoryBuffer& buffer, KoDbZsfFiler* filer);
/// The exchange form: binary chunks of the item's group code, each taken up to the bits still missing. An item of
/// another code before the count is reached is given back and answers eBadZtxSequence; the bits so far stay.
Tarn::ErrorStatus readBitBlob(resbuf& item, KoDbMemoryBuffer& buffer, KoDbZtxFiler* filer, std::uint32_t bitCount);
