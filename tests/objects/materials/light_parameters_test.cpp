/*
 * Checks the value objects for shadows, light attenuation, sky and tone operator, and then the
 * record that keeps tone operator values with a database object. The value tests push setters just
 * past their limits and use the equality operators to show that refused calls left nothing behind.
 * The record test writes through kodbWriteToneOperatorRecord into the extension dictionary of the
 * global material and reads back from there. It covers three cases in turn: no record yet, a
 * matching record and a record of the wrong shape.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/xrecord.h>
#include <kodb/objects/materials/light_parameters.h>
#include <kodb/objects/materials/material.h>
#include <kodb/objects/materials/tone_operator_record.h>

#include "support/test_host.h"

#include <gtest/gtest.h>

namespace {

TEST(LightParameters, DefaultsAndRangesOfShadowsAndAttenuation)
{
    kodb::test::TestHost host;
    KoGiShadowParameters shadows;
    EXPECT_FALSE(shadows.shadowsOn());
    EXPECT_EQ(shadows.shadowMapSize(), 128);
    // 61 lies below the accepted sizes and 62 within them, while 4097 is above. Each refusal
    // leaves the last good size, so 62 remains.
    EXPECT_FALSE(shadows.setShadowMapSize(61));
    EXPECT_TRUE(shadows.setShadowMapSize(62));
    EXPECT_FALSE(shadows.setShadowMapSize(4097));
    EXPECT_EQ(shadows.shadowMapSize(), 62);
    EXPECT_FALSE(shadows.setShadowMapSoftness(0));
    EXPECT_TRUE(shadows.setShadowMapSoftness(10));
    shadows.setShadowsOn(true);

    // The extended form takes the base settings and starts its own at the defaults.
    KoGiShadowParameters2 extended(shadows);
    EXPECT_EQ(extended.shadowMapSize(), 62);
    EXPECT_TRUE(extended.shadowsOn());
    EXPECT_EQ(extended.shadowSamples(), 16);
    EXPECT_EQ(extended.extendedLightShape(), KoGiShadowParameters2::kSphere);
    EXPECT_FALSE(extended.setShadowSamples(1025));
    // A cast can put any number into the enum, so the setter has to check the value itself.
    EXPECT_FALSE(extended.setExtendedLightShape(static_cast<KoGiShadowParameters2::ExtendedLightShape>(5)));
    // Zero is a valid radius; only the negative one is refused.
    EXPECT_FALSE(extended.setExtendedLightRadius(-0.1));
    EXPECT_TRUE(extended.setExtendedLightRadius(0.0));
    // A copy starts out equal, and changing one field that only the extended form has makes it
    // unequal, so the comparison must cover those fields too.
    KoGiShadowParameters2 copy = extended;
    EXPECT_TRUE(copy == extended);
    EXPECT_TRUE(copy.setExtendedLightWidth(2.0));
    EXPECT_FALSE(copy == extended);

    KoGiLightAttenuation attenuation;
    // Negative limits become 0 and the start never passes the end. For 6 and 4 the start is pulled
    // down to 4; for 2 and -1 the end is first raised to 0 and the start then follows it to 0.
    const struct
    {
        double start, end, wantStart, wantEnd;
    } limits[] = {{1.0, 5.0, 1.0, 5.0}, {-2.0, 3.0, 0.0, 3.0}, {6.0, 4.0, 4.0, 4.0}, {2.0, -1.0, 0.0, 0.0}};
    for (const auto& row : limits) {
        // The same object serves all rows, so each call must replace both limits left by the row
        // before.
        attenuation.setLimits(row.start, row.end);
        EXPECT_EQ(attenuation.startLimit(), row.wantStart);
        EXPECT_EQ(attenuation.endLimit(), row.wantEnd);
    }
}

TEST(LightParameters, SkyAndToneOperatorRefuseValuesOutsideTheirRanges)
{
    kodb::test::TestHost host;
    KoGiSkyParameters sky;
    // The default is a float widened to double. 0.35f and 0.35 differ as doubles, so the cast is
    // needed for the exact comparison.
    EXPECT_EQ(sky.sunDirection().x, static_cast<double>(0.35f));
    EXPECT_EQ(sky.groundColor().red(), 128);
    EXPECT_EQ(sky.nightColor().blue(), 5);
    // 15.0 is still accepted and 15.5 is not. This haze is the only change that gets through on
    // this object.
    EXPECT_FALSE(sky.setHaze(15.5));
    EXPECT_TRUE(sky.setHaze(15.0));
    EXPECT_FALSE(sky.setHorizonHeight(-10.5));
    EXPECT_FALSE(sky.setSolarDiskSamples(1001));
    // A zero vector has no direction to take.
    EXPECT_FALSE(sky.setSunDirection(KoGeVector3d(0, 0, 0)));
    EXPECT_FALSE(sky.setRedBlueShift(1.5));
    EXPECT_FALSE(sky.setIntensityFactor(-1.0));
    // The two differ at first because of the haze. Once the haze is set here as well they are
    // equal, which proves that the refused setters above changed nothing.
    KoGiSkyParameters other;
    EXPECT_FALSE(sky == other);
    EXPECT_TRUE(other.setHaze(15.0));
    EXPECT_TRUE(sky == other);

    KoGiToneOperatorParameters tone;
    EXPECT_TRUE(tone.isActive());
    EXPECT_EQ(tone.brightness(), 65.0);
    EXPECT_EQ(tone.exteriorDaylight(), KoGiToneOperatorParameters::kDaylightAuto);
    EXPECT_EQ(tone.whiteColor().colorMethod(), KoCmEntityColor::kByColor);
    EXPECT_EQ(tone.whiteColor().green(), 255);
    // Zero itself is outside the range, although a value as small as 0.01 is inside.
    EXPECT_FALSE(tone.setMidTones(0.0));
    EXPECT_TRUE(tone.setMidTones(0.01));
    EXPECT_FALSE(tone.setBrightness(200.5));
    EXPECT_FALSE(tone.setContrast(-1.0));
    EXPECT_FALSE(tone.setExteriorDaylight(static_cast<KoGiToneOperatorParameters::ExteriorDaylightMode>(3)));
    KoGiToneOperatorParameters same = tone;
    EXPECT_TRUE(same == tone);
    // The default white is a colour by value, so a colour given by index makes the two unequal and
    // shows that the white colour takes part in the comparison.
    KoCmColor white;
    ASSERT_EQ(white.setColorIndex(7), Tarn::eOk);
    same.setWhiteColor(white);
    EXPECT_FALSE(same == tone);
}

} // namespace

namespace {

TEST(LightParameters, TheToneOperatorRecordReadsBackAndRefusesAnotherShape)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    // Open for write, because storing the record adds to this material's extension dictionary.
    KoDbObjectPointer<KoDbMaterial> holder(database.globalMaterial(), KoDb::kForWrite);
    ASSERT_EQ(holder.status(), Tarn::eOk);

    KoGiToneOperatorParameters read;
    // Moved off its default on purpose. With no record stored the read succeeds and resets the
    // values, so 10.0 must be gone and the object equal to a new one.
    ASSERT_TRUE(read.setBrightness(10.0));
    ASSERT_EQ(kodbReadToneOperatorRecord(*holder, read), Tarn::eOk);
    EXPECT_TRUE(read == KoGiToneOperatorParameters());

    // The record has to keep which kind of colour it was given, so both kinds are tried. The index
    // of the first row is not used.
    const struct
    {
        const char* name;
        bool trueColor;
        std::uint16_t index;
    } whites[] = {{"true colour", true, 0}, {"colour index", false, 3}};
    for (const auto& row : whites) {
        SCOPED_TRACE(row.name);
        KoGiToneOperatorParameters written;
        written.setIsActive(false);
        written.setChromaticAdaptation(true);
        written.setProcessBackground(true);
        ASSERT_TRUE(written.setBrightness(120.0));
        ASSERT_TRUE(written.setContrast(20.0));
        ASSERT_TRUE(written.setMidTones(2.5));
        ASSERT_TRUE(written.setExteriorDaylight(KoGiToneOperatorParameters::kDaylightOn));
        KoCmColor white;
        if (row.trueColor)
            ASSERT_EQ(white.setRGB(10, 20, 30), Tarn::eOk);
        else
            ASSERT_EQ(white.setColorIndex(row.index), Tarn::eOk);
        written.setWhiteColor(white);
        // The second row writes over the record of the first, so this also checks that an existing
        // record is replaced.
        ASSERT_EQ(kodbWriteToneOperatorRecord(*holder, written), Tarn::eOk);
        KoGiToneOperatorParameters back;
        ASSERT_EQ(kodbReadToneOperatorRecord(*holder, back), Tarn::eOk);
        EXPECT_TRUE(back == written);
        // Checked in addition to the equality above, so that the colour's index is compared
        // directly.
        EXPECT_EQ(back.whiteColor().colorIndex(), white.colorIndex());
    }

    // A record of another shape leaves the caller's values alone.
    KoDbObjectPointer<KoDbDictionary> dictionary(holder->extensionDictionary(), KoDb::kForRead);
    ASSERT_EQ(dictionary.status(), Tarn::eOk);
    KoDbObjectId recordId;
    ASSERT_EQ(dictionary->getAt(u"CRVX_XREC_TONE_OPERATOR_INFO", recordId), Tarn::eOk);
    // Only the id is needed from the dictionary, so it is closed before the record is opened for
    // write.
    ASSERT_EQ(dictionary.close(), Tarn::eOk);
    {
        // The scope closes the record again before the reader has to open it.
        KoDbObjectPointer<KoDbXrecord> record(recordId, KoDb::kForWrite);
        // Only two groups, which is not the shape the reader expects. The list is still the
        // caller's after setFromRbChain, so it is released here.
        resbuf* shorter = koutBuildList(70, 1, 40, 0.0, RTNONE);
        ASSERT_EQ(record->setFromRbChain(*shorter), Tarn::eOk);
        koutRelRb(shorter);
    }
    // 77.0 is a marker. A missing record resets the values, but a malformed one must fail without
    // touching them.
    KoGiToneOperatorParameters untouched;
    ASSERT_TRUE(untouched.setContrast(77.0));
    EXPECT_EQ(kodbReadToneOperatorRecord(*holder, untouched), Tarn::eBadZtxSequence);
    EXPECT_EQ(untouched.contrast(), 77.0);
}

} // namespace
