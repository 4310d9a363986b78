#include <kodb/database/entities/entity.h>
#include <kodb/database/objects/object_reactor.h>
#include <kodb/graphics/interface/draw_hook.h>
#include <kodb/graphics/interface/graphics_types.h>

#include "database/objects/object_imp.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

/// Notes that it drew and answers that it needs a viewport draw.
class Marker : public KoDbEntity
{
public:
    bool subWorldDraw(KoGiWorldDraw*) override
    {
        ++draws;
        return false;
    }
    int draws = 0;
};

class Hook : public KoGiEntityDrawHook
{
public:
    KoGiWorldDraw* beginWorldDraw(KoDbEntity*, KoGiWorldDraw* draw) override
    {
        log += "b";
        return draw;
    }
    std::int32_t allowWorldDraw(KoDbEntity*, KoGiWorldDraw*) override
    {
        log += "a";
        return allow;
    }
    void endWorldDraw(KoDbEntity*, KoGiWorldDraw*) override { log += "e"; }
    KoGiViewportDraw* beginViewportDraw(KoDbEntity*, KoGiViewportDraw* draw) override { return draw; }
    std::int32_t allowViewportDraw(KoDbEntity*, KoGiViewportDraw*) override { return allow; }
    void endViewportDraw(KoDbEntity*, KoGiViewportDraw*) override {}

    std::string log;
    std::int32_t allow = 1;
};

TEST(EntityDrawing, TheHookWrapsEveryDraw)
{
    Marker entity;
    EXPECT_FALSE(entity.worldDraw(nullptr)); // no hook: the class's answer
    Hook hook;
    kogiSetEntityDrawHook(&hook);
    EXPECT_FALSE(entity.worldDraw(nullptr));
    hook.allow = 0;
    EXPECT_TRUE(entity.worldDraw(nullptr)); // declined: drawn completely, and still ended
    kogiSetEntityDrawHook(nullptr);
    EXPECT_EQ(hook.log, "baebae");
    EXPECT_EQ(entity.draws, 2);
}

TEST(EntityDrawing, InvisibleEntitiesSayItInTheirAttributes)
{
    Marker entity;
    EXPECT_EQ(entity.setAttributes(nullptr), static_cast<std::uint32_t>(kKoGiDrawableIsAnEntity));
    ASSERT_EQ(entity.setVisibility(KoDb::kInvisible), Tarn::eOk);
    EXPECT_EQ(entity.setAttributes(nullptr), 17u);
}

} // namespace

namespace {

class Watcher : public KoDbEntityReactor
{
public:
    void modifiedGraphics(const KoDbEntity*) override { log += "g"; }
    void dragCloneToBeDeleted(const KoDbEntity*, const KoDbEntity* clone) override { log += clone ? "c" : "0"; }
    std::string log;
};

TEST(EntityDrawing, ReactorsHearOfChangedGraphicsOnce)
{
    Marker entity;
    Watcher watcher;
    entity.imp()->addReactor(&watcher);
    entity.recordGraphicsModified(true);
    entity.recordGraphicsModified(false); // the mark was set: the reactors hear
    entity.recordGraphicsModified(false); // not set: nothing
    Marker clone;
    entity.sendCloneToBeDeletedNotification(&clone);
    EXPECT_EQ(watcher.log, "gc");
    EXPECT_FALSE(entity.isNotifying());
    entity.imp()->removeReactor(&watcher);
}

/// Takes the other reactors off the entity when it hears of its changed graphics.
class TakesOthersOff : public Watcher
{
public:
    void modifiedGraphics(const KoDbEntity* changed) override
    {
        Watcher::modifiedGraphics(changed);
        for (Watcher* other : others)
            const_cast<KoDbEntity*>(changed)->imp()->removeReactor(other);
    }
    std::vector<Watcher*> others;
};

// Every reactor listed when an entity's graphics change hears of it, also one that a reactor before it takes off
// as it hears, for short lists and long; the next change reaches only the reactors left.
TEST(EntityDrawing, EveryReactorListedWhenTheGraphicsChangeHearsOfIt)
{
    for (const int count : {1, 2, 8, 9, 20}) {
        Marker entity;
        TakesOthersOff first;
        std::vector<std::unique_ptr<Watcher>> others;
        entity.imp()->addReactor(&first);
        for (int other = 1; other < count; ++other) {
            others.push_back(std::make_unique<Watcher>());
            first.others.push_back(others.back().get());
            entity.imp()->addReactor(others.back().get());
        }
        entity.recordGraphicsModified(true);
        entity.recordGraphicsModified(false);
        ASSERT_EQ(entity.reactors()->length(), 1) << count;
        entity.recordGraphicsModified(true);
        entity.recordGraphicsModified(false);
        EXPECT_EQ(first.log, "gg") << count;
        for (const auto& other : others)
            EXPECT_EQ(other->log, "g") << count;
        EXPECT_FALSE(entity.isNotifying());
        entity.imp()->removeReactor(&first);
    }
}

} // namespace
