#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/platform/export.h>

#include <cstdint>
#include <memory>

class KoGiCommandBuffer;
class KoGiDrawable;

namespace kodb {
class ProxyWorldDrawImp;
}

/// The context through which a drawable's own drawing code is run while its graphics are recorded: the world
/// draw it hands out turns every primitive and every trait into a record of a command buffer (see
/// record_opcodes.h), laid out for a version of the binary drawing format.
///
/// What each version gets: up to 25 texts are recorded with code-page strings (opcodes 10 and 11), later ones in
/// UTF-16 (36 and 38); materials, mappers and lightweight polylines only from 25; polylines keep their normal
/// (opcode 32) only from 22. A selection marker outside 32 bits is kept in the traits but not recorded. A
/// nested drawable draws into the same draw, and nothing is recorded for the nesting itself.
class KODB_API ProxyContextImp : public KoGiContext
{
public:
    /// The version recorded for when none is given: the newest.
    static constexpr std::int32_t kNewestVersion = KoDb::kZsfCurrent;

    ProxyContextImp();
    ~ProxyContextImp() override;

    /// How the drawable is drawn into the recording draw; by default its setAttributes and worldDraw. An entity
    /// passes its own saving draw.
    using DrawFunction = void (*)(KoGiDrawable* drawable, KoGiWorldDraw* draw);

    /// Records a drawable's graphics into a buffer (appending to what it holds) for a format version.
    /// eNullObjectPointer, recording nothing, when the drawable, the buffer or the database is missing.
    Tarn::ErrorStatus record(KoGiDrawable* drawable, KoGiCommandBuffer* buffer, KoDbDatabase* database,
                             std::int32_t version = kNewestVersion, DrawFunction draw = nullptr);

    /// The recording draw; it records into the buffer given to record while record runs.
    KoGiWorldDraw& worldDraw();
    /// The format version that the graphics being recorded are laid out for.
    std::int32_t formatVersion() const;

    KoDbDatabase* database() const override;
    bool isPlotGeneration() const override;
    bool isPsOut() const override;
    /// Whether a recorded clip boundary is pushed.
    bool isBoundaryClipping() const override;
    /// Whether a nested drawable is being drawn.
    bool isNesting() const override;

private:
    friend class kodb::ProxyWorldDrawImp;
    std::unique_ptr<kodb::ProxyWorldDrawImp> mDraw;
};
