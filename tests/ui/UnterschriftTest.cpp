/*
 * Tests the signature pad, which is placed as a child of a plain 400 by 200 panel. The fixture
 * shows the panel, waits until it is on screen and sets a pen thickness of 14. The tests then
 * drive mouse strokes through QTest. After each stroke they read the pad's bitmap, its stroke
 * flag, the PNG stream and the Base64 text. A separate test checks the line wrapping of
 * StreamToBase64 on a buffer.
 */
#include "TestSupport.h"
#include "Unterschrift_Lib.h"
#include "lib_Images.h"

#include <QBuffer>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Counts pixels darker than mid-gray (gray below 128), so a pad with nothing drawn gives 0.
int BlackPixels(const QImage &picture)
{
    int count = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            count += qGray(picture.pixel(x, y)) < 128;
    return count;
}

class SignaturePad : public ::testing::Test {
  protected:
    void SetUp() override
    {
        panel.resize(400, 200);
        panel.show();
        pad = new TUnterschrift(&panel);
        // Failing here ends the test before any stroke is sent to a window that is not yet
        // exposed. The event pass after it lets the pad settle on the panel's size, which
        // FillsThePanelWhite expects to be 400 by 200.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
        QCoreApplication::processEvents();
        pad->SetThickness(14);
    }
    // A stroke as a finger or the mouse draws it on the panel.
    // Aimed at the panel (as the window's tests do) or at the pad itself.
    void Stroke(QPoint from, QPoint to, QWidget *target = nullptr)
    {
        if (!target)
            target = &panel;
        QTest::mousePress(target, Qt::LeftButton, {}, from);
        // The midpoint gives the pad a move event between press and release, not only the two end
        // points.
        QTest::mouseMove(target, (from + to) / 2);
        QTest::mouseMove(target, to);
        QTest::mouseRelease(target, Qt::LeftButton, {}, to);
    }

    QWidget panel;
    // Created with the panel as parent, so Qt deletes it together with the panel.
    TUnterschrift *pad = nullptr; // owned by the panel
};

TEST_F(SignaturePad, FillsThePanelWhite)
{
    EXPECT_EQ(pad->Bitmap().size(), QSize(400, 200));
    EXPECT_EQ(BlackPixels(pad->Bitmap()), 0);
    EXPECT_EQ(pad->Bitmap().pixel(0, 0), 0xFFFFFFFFu);
    EXPECT_FALSE(pad->HatStriche());
}

TEST_F(SignaturePad, DrawnSignatureIsStoredAsPngOfThePadsSize)
{
    Stroke({50, 100}, {350, 100});
    EXPECT_TRUE(pad->HatStriche());
    const QImage png = QImage::fromData(pad->AsStream(), "PNG");
    ASSERT_FALSE(png.isNull());
    EXPECT_EQ(png.size(), QSize(400, 200));
    EXPECT_EQ(png.pixel(200, 100), 0xFF000000u);
    // A pen of 14 reaches 7 pixels on each side of row 100, so row 94 (6 away) is black and row 90
    // (10 away) stays white.
    EXPECT_EQ(png.pixel(200, 94), 0xFF000000u) << "pen 14 covers 7 pixels either side";
    EXPECT_EQ(png.pixel(200, 90), 0xFFFFFFFFu);
    EXPECT_EQ(png.pixel(200, 20), 0xFFFFFFFFu);
    EXPECT_EQ(pad->AsString(), StreamToBase64(pad->AsStream()));
}

TEST_F(SignaturePad, StrokeOnThePadItself)
{
    Stroke({100, 20}, {100, 180}, pad);
    EXPECT_EQ(pad->Bitmap().pixel(100, 100), 0xFF000000u);
    EXPECT_EQ(pad->Bitmap().pixel(120, 100), 0xFFFFFFFFu);
}

TEST_F(SignaturePad, MoveWithoutPressDrawsNothing)
{
    QTest::mouseMove(&panel, {50, 50});
    QTest::mouseMove(&panel, {300, 150});
    // The moves came before any press, and the press and release fall on one point, so no line is
    // expected.
    QTest::mousePress(&panel, Qt::LeftButton, {}, {300, 150});
    QTest::mouseRelease(&panel, Qt::LeftButton, {}, {300, 150});
    EXPECT_EQ(BlackPixels(pad->Bitmap()), 0);
    EXPECT_FALSE(pad->HatStriche());
}

TEST_F(SignaturePad, ResizeAndClearStartAnEmptyPad)
{
    Stroke({10, 10}, {390, 190});
    ASSERT_GT(BlackPixels(pad->Bitmap()), 0);
    pad->Clear();
    EXPECT_EQ(pad->Bitmap().size(), QSize(400, 200));
    EXPECT_EQ(BlackPixels(pad->Bitmap()), 0);
    EXPECT_FALSE(pad->HatStriche());

    Stroke({10, 10}, {390, 190});
    // Resizing the panel is expected to replace the drawn stroke with a blank pad of the new size.
    panel.resize(300, 150);
    QCoreApplication::processEvents();
    EXPECT_EQ(pad->Bitmap().size(), QSize(300, 150));
    EXPECT_EQ(BlackPixels(pad->Bitmap()), 0);
    EXPECT_FALSE(pad->HatStriche());
}

TEST(StreamToBase64, LinesOf76CharactersJoinedByCrLf)
{
    // 100 bytes make 34 Base64 groups of 4, which is 136 characters: one 76-character line plus
    // 60. Since 100 = 33·3 + 1, the last group ends in padding.
    QByteArray data(100, '\0');
    for (int i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 7);
    QBuffer stream(&data);
    stream.open(QIODevice::ReadOnly);
    stream.seek(50); // the whole stream counts, not the rest
    const QString text = StreamToBase64(stream);
    const QStringList lines = text.split("\r\n");
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines.at(0).size(), 76);
    EXPECT_EQ(lines.at(1).size(), 60);
    EXPECT_TRUE(lines.at(1).endsWith("="));
    EXPECT_EQ(QByteArray::fromBase64(lines.join("").toLatin1()), data);

    // Empty input yields an empty string, with no line break.
    EXPECT_EQ(StreamToBase64(QByteArray()), QString());
    // 57 bytes are 19 groups, which is exactly 76 characters, so no CRLF is added.
    EXPECT_EQ(StreamToBase64(QByteArray(57, 'x')).size(), 76) << "exactly one full line";
}

} // namespace
