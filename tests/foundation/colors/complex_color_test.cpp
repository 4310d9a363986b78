/*
 * Checks the complex colour object: its value and reference count, its filing in binary and
 * exchange form, and how a plain colour reads past one embedded in its data. It files as a single
 * index, and the tests edit the recorded data to reach values that the setter refuses.
 */
#include "test_filers.h"

#include <kodb/database/entities/complex_color.h>
#include <kodb/foundation/colors/color.h>
#include <kodb/runtime/classes/rx_class.h>

#include <gtest/gtest.h>

#include <string>

TEST(KoCmComplexColor, ColourAndCount)
{
    KoCmComplexColor complex;
    // A new complex colour is true black, while a new KoCmColor is by layer.
    EXPECT_EQ(complex.color(), 0xC2000000u);
    EXPECT_EQ(complex.referenceCount(), 0u);
    EXPECT_EQ(complex.incReference(), &complex);
    complex.decReference();
    complex.decReference(); // nothing is deleted at 0
    // Indices run from 0 to 256 here, and even 257, which KoCmEntityColor takes as no colour, is
    // out of range.
    EXPECT_EQ(complex.setColorIndex(257), Tarn::eOutOfRange);
    EXPECT_EQ(complex.setColorIndex(-1), Tarn::eOutOfRange);
    EXPECT_EQ(complex.setColorIndex(256), Tarn::eOk);
    EXPECT_TRUE(complex.isByLayer());
    EXPECT_EQ(complex.setColor(0xC3000007), Tarn::eOk);
    EXPECT_TRUE(complex.isForeground());
    EXPECT_EQ(complex.audit(nullptr), Tarn::eNotImplementedYet);
    char16_t* text = nullptr;
    EXPECT_EQ(complex.getExplanation(text), Tarn::eOk);
    EXPECT_EQ(std::u16string(text), u"Tarnkit Color Index");
    // The explanation is a new array that the caller must free.
    delete[] text;

    KoCmComplexColor copy;
    EXPECT_EQ(copy.copyFrom(&complex), Tarn::eOk);
    EXPECT_EQ(copy.color(), complex.color());
    EXPECT_EQ(copy.copyFrom(nullptr), Tarn::eInvalidInput);
    EXPECT_TRUE(KoCmComplexColor::desc() != nullptr);
    EXPECT_TRUE(copy.isKindOf(KoZoVObject::desc()));
}

TEST(KoCmComplexColor, FilesItsIndex)
{
    KoCmComplexColor complex;
    ASSERT_EQ(complex.setColorIndex(5), Tarn::eOk);
    RecordingZsfFiler binary(27);
    ASSERT_EQ(complex.zsfOut(&binary), Tarn::eOk);
    ASSERT_EQ(binary.values.size(), 1u);
    EXPECT_EQ(binary.values[0].number, 5);
    // The filer notes that the base class took part in the filing, though that adds no value of
    // its own to the list.
    EXPECT_TRUE(binary.controller().baseFieldsFiled());
    binary.values[0].number = 257;
    KoCmComplexColor back;
    ASSERT_EQ(back.zsfIn(&binary), Tarn::eOk);
    EXPECT_TRUE(back.colorMethod() == KoCmEntityColor::kNone); // filed 257 is none, though setColorIndex refuses it

    GroupZtxFiler exchange(27);
    ASSERT_EQ(complex.ztxOutFields(&exchange), Tarn::eOk);
    ASSERT_EQ(exchange.groups.size(), 1u);
    EXPECT_EQ(exchange.groups[0].code, 62);
    KoCmComplexColor fromGroups;
    ASSERT_EQ(fromGroups.ztxInFields(&exchange), Tarn::eOk);
    EXPECT_EQ(fromGroups.colorIndex(), 5);
    exchange.groups = {{8, 0, {}}};
    exchange.readAt = 0;
    // A group other than 62 is an error here, while KoCmColor::ztxIn accepts it and leaves the
    // colour unchanged.
    EXPECT_EQ(fromGroups.ztxInFields(&exchange), Tarn::eInvalidZtxCode);
}

TEST(KoCmComplexColor, EmbeddedInAColourIsReadAndDropped)
{
    RecordingZsfFiler filer(27);
    ASSERT_EQ(filer.writeUInt16(265), Tarn::eOk);
    ASSERT_EQ(filer.writeUInt16(5), Tarn::eOk);
    KoCmColor color;
    ASSERT_EQ(color.zsfIn(&filer), Tarn::eOk);
    // The embedded index 5 has to be read to get past it, but the colour does not take it over.
    EXPECT_TRUE(filer.values.empty());
    EXPECT_TRUE(color.isByLayer());
}
