/*
 * Tests the QR code drawing helpers and the barcode scanner pipeline. QRCodeToBitmap and
 * QRCodeToImage are checked for size, quiet zone, module size and transparency, and their pictures
 * are read back by ZXing in process and by the zbarimg tool from a PNG file. The scanner tests
 * feed synthetic 800x600 frames to a TBarcodeManager held in a ScannerProbe, which records every
 * result and status callback in order. Each wait for a decode pumps events until IsDecoding turns
 * false. A last test checks that the camera permission handler grants at once.
 */
#include "BarcodeManager.h"
#include "KameraLib.h"
#include "TestSupport.h"

#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QWidget>

#include <ZXing/ReadBarcode.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

// 20 bytes: a version 2 symbol (25 modules) at level L.
const QString kVersion2Text = QStringLiteral("Gelaende#wiese;dorf;");

// Only opaque white counts, so a transparent pixel (alpha 0) or a near-white one is not white.
bool IsWhite(QRgb pixel)
{
    return pixel == 0xFFFFFFFF;
}

// The picture on white, each pixel blown up to a square of `scale` pixels,
// as decoders like to see it.
QImage OnWhite(const QImage &picture, int scale = 1)
{
    // The result is `scale` times the picture's size, e.g. a 33x33 bitmap at scale 4 becomes
    // 132x132. The opaque white RGB32 surface turns transparent parts of the picture white.
    QImage result(picture.size() * scale, QImage::Format_RGB32);
    result.fill(Qt::white);
    QPainter painter(&result);
    // Drawing into the whole rect stretches the picture, which is what enlarges each pixel to a
    // scale-by-scale block.
    painter.drawImage(result.rect(), picture);
    return result;
}

// Both fields stay empty when ZXing finds no code, so a comparison with the expected text fails
// with a readable difference.
struct Decoded {
    QString text;
    QString ecLevel;
};

Decoded DecodeWithZXing(const QImage &picture)
{
    // Grayscale8 gives one luminance byte per pixel, matching ImageFormat::Lum. The row stride is
    // passed separately because Qt pads each scan line to 4 bytes.
    const QImage gray = picture.convertToFormat(QImage::Format_Grayscale8);
    const ZXing::Result result =
        ZXing::ReadBarcode({gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                            static_cast<int>(gray.bytesPerLine())},
                           ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::QRCode));
    if (!result.isValid())
        return {};
    return {QString::fromStdString(result.text()), QString::fromStdString(result.ecLevel())};
}

// The independent decoder's reading of the picture saved as PNG.
QString DecodeWithZbar(const QImage &picture, const TempWorkDir &dir)
{
    // The PNG goes into the test's temporary folder; each call overwrites the same file.
    const QString file = dir.File("code.png");
    EXPECT_TRUE(picture.save(file, "PNG"));
    QProcess zbar;
    // --raw prints only the payload and -q drops the summary; -Sbinary keeps zbar from re-encoding
    // the payload, so the bytes can be read back as UTF-8 below.
    zbar.start("zbarimg", {"--raw", "-q", "-Sbinary", file});
    // EXPECT rather than ASSERT: after a timeout the test goes on and fails at the text comparison
    // instead.
    EXPECT_TRUE(zbar.waitForFinished(10000));
    QByteArray out = zbar.readAllStandardOutput();
    // zbarimg ends its output with one newline; only that one is cut, so a newline inside the text
    // survives.
    if (out.endsWith('\n'))
        out.chop(1);
    return QString::fromUtf8(out);
}

// Counts only exactly opaque black pixels; red fill, white and transparent pixels count zero.
int BlackPixels(const QImage &picture)
{
    int count = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            count += picture.pixel(x, y) == 0xFF000000;
    return count;
}

TEST(QRPicture, BitmapHasOnePixelPerModuleAndFourQuietModules)
{
    QImage bitmap(50, 40, QImage::Format_ARGB32);
    bitmap.fill(Qt::red);
    // An empty text keeps the bitmap's 50x40 size and paints it white: the red fill is gone, as
    // the corner pixel check shows.
    QRCodeToBitmap(QString(), bitmap);
    EXPECT_EQ(bitmap.size(), QSize(50, 40));
    EXPECT_EQ(BlackPixels(bitmap), 0);
    EXPECT_TRUE(IsWhite(bitmap.pixel(49, 39)));

    QRCodeToBitmap(kVersion2Text, bitmap);
    // 20 bytes at level L need version 2, 25 modules; with 4 quiet modules on each side that is 25
    // + 2*4 = 33 pixels.
    ASSERT_EQ(bitmap.size(), QSize(33, 33)) << "25 modules and 4 on every side";
    // For q = 0..3, rows q and 32-q and columns q and 32-q must be white along their whole length:
    // the four-module quiet zone on all sides.
    for (int i = 0; i < 33; ++i)
        for (int q = 0; q < 4; ++q) {
            EXPECT_TRUE(IsWhite(bitmap.pixel(i, q)) && IsWhite(bitmap.pixel(i, 32 - q)) &&
                        IsWhite(bitmap.pixel(q, i)) && IsWhite(bitmap.pixel(32 - q, i)))
                << i << "," << q;
        }
    // Pixel (4,4) is the first module after the quiet zone, the dark top-left corner of a finder
    // pattern.
    EXPECT_EQ(bitmap.pixel(4, 4), 0xFF000000u) << "the finder pattern starts after the quiet zone";

    // Scale 4 gives ZXing modules of 4 pixels; the level must come back as L, the level the bitmap
    // was drawn at.
    const Decoded zx = DecodeWithZXing(OnWhite(bitmap, 4));
    EXPECT_EQ(zx.text, kVersion2Text);
    EXPECT_EQ(zx.ecLevel, "L");
}

TEST(QRPicture, TextTooLongForACodeLeavesTheBitmapWhite)
{
    QImage bitmap(10, 10, QImage::Format_ARGB32);
    // 4000 'x' characters are more bytes than any QR version holds; the bitmap keeps its size and
    // gets no dark pixel.
    QRCodeToBitmap(QString(4000, u'x'), bitmap);
    EXPECT_EQ(bitmap.size(), QSize(10, 10));
    EXPECT_EQ(BlackPixels(bitmap), 0);
}

TEST(QRPicture, ImageFitsTheControlWithWholePixelModules)
{
    // The picture is a square of the control's smaller side: 300x200 gives 200x200.
    const QImage picture = QRCodeToImage(QSize(300, 200), kVersion2Text);
    ASSERT_EQ(picture.size(), QSize(200, 200));
    // 29 modules (25 and 2 on each side) of 6 pixels; 26 pixels stay unpainted.
    EXPECT_TRUE(IsWhite(picture.pixel(11, 11))) << "quiet zone of 2 modules";
    // Module size is 200 / 29 = 6 pixels, so the quiet zone ends at 12 and pixels 12..17 are the
    // first dark module of the finder pattern.
    EXPECT_EQ(picture.pixel(12, 12), 0xFF000000u);
    EXPECT_EQ(picture.pixel(17, 17), 0xFF000000u);
    // 29 modules of 6 pixels end at pixel 173; it is still painted and opaque.
    EXPECT_EQ(qAlpha(picture.pixel(173, 173)), 255);
    // Pixels 174..199 on the right and at the bottom stay transparent; i % 26 walks across that
    // strip while i runs over every row or column.
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(qAlpha(picture.pixel(174 + i % 26, i)), 0);
        EXPECT_EQ(qAlpha(picture.pixel(i, 174 + i % 26)), 0);
    }
    // OnWhite makes the transparent margin white, so the decoder sees a full quiet zone.
    EXPECT_EQ(DecodeWithZXing(OnWhite(picture)).text, kVersion2Text);
}

TEST(QRPicture, ControlSmallerThanTheModulesShowsNoModules)
{
    // 28 / 29 modules gives a module size of 0 pixels, so the 28x28 square gets no dark pixel; an
    // empty text keeps the full 80x80 size.
    const QImage picture = QRCodeToImage(QSize(28, 40), kVersion2Text);
    EXPECT_EQ(picture.size(), QSize(28, 28));
    EXPECT_EQ(BlackPixels(picture), 0);
    const QImage empty = QRCodeToImage(QSize(80, 80), QString());
    EXPECT_EQ(empty.size(), QSize(80, 80));
    EXPECT_EQ(BlackPixels(empty), 0);
}

// Three texts: plain ASCII, UTF-8 with non-ASCII letters and a currency sign, and a prefix
// followed by ScrambleText output. Each is drawn as a bitmap and as a 400x400 image and read by
// both decoders.
TEST(QRPicture, BothDecodersReadTheTextsBack)
{
    TempWorkDir dir;
    const std::vector<QString> texts = {
        kVersion2Text,
        QString::fromUtf8("Gelaende#Flugplatz S\xC3\xBC"
                          "d \xE2\x82\xAC;Stra\xC3\x9F"
                          "e 1;;;52.500000;9.750000;"),
        "QXV_FtpQR#" + ScrambleText("ftp.verein.de;pilot;Geheim!;21;/;0;T;;;;;;", 23),
    };
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        // A 1x1 start size is enough, because QRCodeToBitmap resizes the bitmap to the code.
        QImage bitmap(1, 1, QImage::Format_ARGB32);
        QRCodeToBitmap(text, bitmap);
        EXPECT_EQ(DecodeWithZXing(OnWhite(bitmap, 4)).text, text);
        EXPECT_EQ(DecodeWithZbar(OnWhite(bitmap, 4), dir), text);
        const QImage large = OnWhite(QRCodeToImage(QSize(400, 400), text));
        EXPECT_EQ(DecodeWithZXing(large).text, text);
        EXPECT_EQ(DecodeWithZbar(large, dir), text);
    }
}

TEST(QRPicture, LabelTakesThePicture)
{
    QLabel label;
    label.resize(300, 200);
    // The label overload follows the same square rule: a 300x200 label gets a 200x200 pixmap.
    QRCodeToImage(&label, kVersion2Text);
    EXPECT_EQ(label.pixmap().size(), QSize(200, 200));
}

// ---------------------------------------------------------------------------
// The scanner pipeline, fed with frames

// A camera frame: white with the code of the text drawn at `where`.
QImage Frame(const QString &text, const QRect &where, QSize size = {800, 600})
{
    // An empty text gives a plain white frame and `where` is ignored; otherwise the code is scaled
    // into `where`, its transparent margin made white.
    QImage frame(size, QImage::Format_RGB32);
    frame.fill(Qt::white);
    if (!text.isEmpty()) {
        QPainter painter(&frame);
        painter.drawImage(where, OnWhite(QRCodeToImage(where.size(), text)));
    }
    return frame;
}

// Records every result and status text the manager reports, in order of arrival.
struct ScannerProbe {
    TBarcodeManager manager;
    QStringList results;
    QStringList statuses;

    ScannerProbe()
    {
        // The lambdas hold `this`; the manager is a member, so it never outlives the probe its
        // callbacks write to.
        manager.SetGetResult([this](const QString &text) { results << text; });
        manager.SetOnChangeScanStatus([this](const QString &text) { statuses << text; });
    }
    // Two frames start one decode; waits for its end.
    void FeedPair(const QImage &frame)
    {
        manager.ParseBitmap(frame);
        manager.ParseBitmap(frame);
        // EXPECT: a decode that never ends is recorded as a failure, but the test carries on.
        EXPECT_TRUE(ProcessEventsUntil([this] { return !manager.IsDecoding(); }));
    }
};

TEST(BarcodeScanner, FramesWithoutCodeCycleTheStatus)
{
    ScannerProbe probe;
    const QImage blank = Frame(QString(), {});
    probe.manager.ParseBitmap(blank);
    // The first frame of a pair only counts; the second starts the decode.
    EXPECT_FALSE(probe.manager.IsDecoding()) << "only every second frame starts a decode";
    probe.manager.ParseBitmap(blank);
    EXPECT_TRUE(probe.manager.IsDecoding());
    ASSERT_TRUE(ProcessEventsUntil([&] { return !probe.manager.IsDecoding(); }));
    // With the first pair that makes 13 decodes without a code.
    for (int i = 1; i < 13; ++i)
        probe.FeedPair(blank);
    // The status grows by one star per empty decode up to 11 stars and then starts again at one:
    // decode 12 gives one star and decode 13 two.
    QStringList expected;
    for (int i = 1; i <= 11; ++i)
        expected << QString(i, u'*');
    expected << "*"
             << "**";
    EXPECT_EQ(probe.statuses, expected);
    EXPECT_TRUE(probe.results.isEmpty());
}

TEST(BarcodeScanner, FoundCodeReachesTheCallbackOnceAndStops)
{
    ScannerProbe probe;
    QLabel preview;
    preview.resize(400, 300);
    probe.manager.SetScanImage(&preview);
    const QString text = "Modell#M0;E1;G2;F0;BSegler";
    const QImage frame = Frame(text, {250, 150, 300, 300});
    // Six frames would make three pairs, yet only one result and one status arrive: the first
    // decode finds the code, and after it the frames start no decode.
    for (int i = 0; i < 6; ++i) {
        probe.manager.ParseBitmap(frame);
        ProcessEventsUntil([&] { return !probe.manager.IsDecoding(); });
    }
    EXPECT_EQ(probe.results, QStringList{text});
    EXPECT_EQ(probe.statuses, QStringList{"*"});
    const QImage shown = preview.pixmap().toImage();
    ASSERT_FALSE(shown.isNull());
    // Once the scan stops after the find, the preview label's pixmap is expected black at its
    // centre.
    EXPECT_EQ(shown.pixel(shown.width() / 2, shown.height() / 2), 0xFF000000u)
        << "the preview is black after the stop";
}

TEST(BarcodeScanner, OnlyTheBracketAreaIsDecoded)
{
    // One frame per case; `found` says whether the code lies inside the bracket area.
    struct Case {
        const char *name;
        QRect code;
        bool found;
    };
    // The brackets cover the middle of the preview: frame pixels 200..600 x 150..450.
    const std::vector<Case> cases = {
        {"code inside the brackets", {250, 150, 300, 300}, true},
        {"code outside the brackets", {0, 0, 190, 190}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScannerProbe probe;
        QLabel preview;
        preview.resize(400, 300);
        QWidget brackets(&preview);
        // The preview of 400x300 shows the 800x600 frame at half size, so brackets at 100,75 with
        // size 200x150 stand for frame pixels 200..600 by 150..450. The first code (250..550 by
        // 150..450) lies inside; the second (0..190) lies outside.
        brackets.setGeometry(100, 75, 200, 150);
        probe.manager.SetScanImage(&preview);
        probe.manager.SetBracketsLayout(&brackets);
        probe.FeedPair(Frame("Timer#M1;E0;G0;F0", c.code));
        EXPECT_EQ(probe.results.size(), c.found ? 1 : 0);
    }
}

TEST(BarcodeScanner, StopDropsFramesAndARunningDecode)
{
    ScannerProbe probe;
    const QImage frame = Frame("Abmeldung#P3", {100, 100, 300, 300});
    probe.manager.ParseBitmap(frame);
    probe.manager.ParseBitmap(frame);
    // The stop comes after the second frame, so a decode is already running; its result must be
    // dropped.
    probe.manager.StopScan();
    // Waits for the running decode to end, so the pair below cannot be mistaken for leftovers of
    // it.
    ASSERT_TRUE(ProcessEventsUntil([&] { return !probe.manager.IsDecoding(); }));
    probe.FeedPair(frame);
    EXPECT_TRUE(probe.results.isEmpty());
    // Neither result nor status: the stopped manager reports nothing, even for the frames fed
    // after the stop.
    EXPECT_TRUE(probe.statuses.isEmpty());
}

TEST(BarcodeScanner, StartWithoutCameraReportsIt)
{
    // With a camera the start would succeed, and this failure path could not be seen.
    if (TBarcodeManager::CanUseScanner())
        GTEST_SKIP() << "this machine has a camera";
    ScannerProbe probe;
    probe.manager.StarteScan();
    EXPECT_FALSE(probe.manager.IsScanning());
    // Exactly two statuses: the waiting message, then the failure message, whose tail carries the
    // reason; LastError holds that reason too.
    ASSERT_EQ(probe.statuses.size(), 2);
    EXPECT_EQ(probe.statuses.at(0), "Starte Scanner, bitte warten...");
    EXPECT_TRUE(probe.statuses.at(1).startsWith("Kamera konnte nicht gestartet werden! "));
    EXPECT_FALSE(probe.manager.LastError().isEmpty());
}

TEST(CameraPermission, GrantedAtOnce)
{
    int granted = 0;
    int denied = 0;
    // The first callback counts grants and the second denials; both are called synchronously here,
    // so the counts can be checked right after the call.
    TCameraPermissionHandler handler([&] { ++granted; }, [&] { ++denied; });
    handler.hasCameraPermission();
    EXPECT_EQ(granted, 1);
    EXPECT_EQ(denied, 0);
}

} // namespace
