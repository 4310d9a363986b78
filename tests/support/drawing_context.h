#pragma once

#include "support/recording_draw.h"

class KoDbDatabase;

namespace kodb::test {

/// A draw context that names a drawing, as a graphics system drawing that drawing's entities gives.
class DrawingContext : public KoGiContext
{
public:
    explicit DrawingContext(KoDbDatabase* database) : mDatabase(database) {}
    KoDbDatabase* database() const override { return mDatabase; }
    bool isPlotGeneration() const override { return false; }
    bool isPsOut() const override { return false; }
    bool isBoundaryClipping() const override { return false; }

private:
    KoDbDatabase* mDatabase;
};

/// A recording draw whose context names a drawing.
class DrawingDraw : public RecordingDraw
{
public:
    explicit DrawingDraw(KoDbDatabase* database) : mContext(database) {}
    KoGiContext* context() override { return &mContext; }

private:
    DrawingContext mContext;
};

} // namespace kodb::test
