/*
 * Draws QR codes into images and runs a camera scanner that decodes QR codes from live frames. A
 * scan starts with StarteScan, which goes through PermissionRequestResult to StartCamera; that
 * builds the capture session, sink and camera. Each frame then comes through VideoFrameChanged
 * into ParseBitmap. ParseBitmap shows the frame, has CopyScanArea crop the part under the bracket
 * frame, and on every second counted frame hands a copy to a one-thread pool. DecodeScanBitmap
 * posts the outcome back to ScanFinished or ScanFailed on this object's thread. fAcceptFrames
 * gates all frame and result handling, fScanInProgress allows one decode at a time, and StopScan
 * ends a scan on success, error, loss of activity or quit.
 */
#include "BarcodeManager.h"

#include "SprachenLib.h"

#include <QApplication>
#include <QCamera>
#include <QCameraDevice>
#include <QLabel>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPixmap>
#include <QVideoFrame>
#include <QVideoSink>
#include <QWidget>

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <ZXing/ReadBarcode.h>

#include <algorithm>
#include <exception>
#include <optional>

namespace {

constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kBlack = 0xFF000000;
// The crop under the bracket frame is refreshed at most this often, so that
// the main thread stays responsive while frames arrive.
constexpr int kCropIntervalMs = 500;

// The QR matrix of the text at error-correction level L with the given quiet
// zone, one element per module; nothing when the text is empty or does not
// fit into a QR code.
std::optional<ZXing::BitMatrix> EncodeQR(const QString &text, int quietZone)
{
    if (text.isEmpty())
        return std::nullopt;
    // The writer throws for text it cannot encode, such as text too long for any QR version; that
    // case becomes nothing as well.
    try {
        return ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode)
            .setEncoding(ZXing::CharacterSet::UTF8)
            .setEccLevel(0)
            .setMargin(quietZone)
            .encode(text.toStdString(), 0, 0);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// "Medium quality": the middle one of the camera's resolutions.
QCameraFormat MediumFormat(const QCameraDevice &device)
{
    QList<QCameraFormat> formats = device.videoFormats();
    if (formats.isEmpty())
        return {};
    // Sorted by pixel count. For 320x240, 640x480, 1280x720 and 1920x1080 the index is 4 / 2 = 2,
    // so 1280x720 is used; with an even count the upper of the two middle formats is taken.
    std::sort(formats.begin(), formats.end(), [](const QCameraFormat &a, const QCameraFormat &b) {
        return a.resolution().width() * a.resolution().height() <
               b.resolution().width() * b.resolution().height();
    });
    return formats.at(formats.size() / 2);
}

QString CameraFailedText(const QString &reason)
{
    return TranslateStr(QStringLiteral("Kamera konnte nicht gestartet werden!")) + u' ' + reason;
}

} // namespace

// The decoded text of the first QR code in the picture; empty when none is
// found. Raises when the reader fails.
QString ReadQRText(const QImage &picture)
{
    // Grayscale8 gives one luminance byte per pixel, as the Lum view expects; bytesPerLine is
    // passed because rows may be padded.
    const QImage gray = picture.convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(),
                                ZXing::ImageFormat::Lum, static_cast<int>(gray.bytesPerLine()));
    const ZXing::Result result =
        ZXing::ReadBarcode(view, ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::QRCode));
    return result.isValid() ? QString::fromStdString(result.text()) : QString();
}

QString ScrambleText(const QString &text, int key)
{
    // Only the low five bits of the key count, and control characters stay as they are. With key
    // 3, 'A' (0x41) becomes 'B' (0x42). Scrambling twice with the same key gives the original
    // back.
    const char16_t mask = static_cast<char16_t>(key & 0x1F);
    QString result = text;
    for (QChar &unit : result)
        if (unit.unicode() > 31)
            unit = QChar(static_cast<char16_t>(unit.unicode() ^ mask));
    return result;
}

void QRCodeToBitmap(const QString &text, QImage &bitmap)
{
    // The old bitmap is whitened first, so a failed encode leaves it white at its old size. On
    // success it is replaced by a picture of one pixel per module, quiet zone included, so its
    // size changes.
    bitmap.fill(kWhite);
    const std::optional<ZXing::BitMatrix> matrix = EncodeQR(text, 4);
    if (!matrix)
        return;
    QImage picture(matrix->width(), matrix->height(), QImage::Format_ARGB32);
    picture.fill(kWhite);
    for (int r = 0; r < matrix->height(); ++r)
        for (int c = 0; c < matrix->width(); ++c)
            if (matrix->get(c, r))
                picture.setPixel(c, r, kBlack);
    bitmap = picture;
}

QImage QRCodeToImage(const QSize &controlSize, const QString &text)
{
    const int side = std::max(0, std::min(controlSize.width(), controlSize.height()));
    QImage white(side, side, QImage::Format_ARGB32);
    white.fill(kWhite);
    const std::optional<ZXing::BitMatrix> matrix = EncodeQR(text, 2);
    if (!matrix || side == 0)
        return white;
    const int modules = matrix->width();
    // Integer division leaves a margin. For a 200 px side and 29 modules (25 plus a 2-module quiet
    // zone on each side) a module is 6 px, so 174 px are drawn and the right and bottom 26 px stay
    // transparent. With more modules than pixels the size is 0 and the whole picture stays
    // transparent.
    const int moduleSize = side / modules;
    QImage picture(side, side, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    for (int r = 0; r < modules && moduleSize > 0; ++r)
        for (int c = 0; c < modules; ++c) {
            const QRgb colour = matrix->get(c, r) ? kBlack : kWhite;
            for (int y = r * moduleSize; y < (r + 1) * moduleSize; ++y) {
                QRgb *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
                std::fill(line + c * moduleSize, line + (c + 1) * moduleSize, colour);
            }
        }
    return picture;
}

void QRCodeToImage(QLabel *image, const QString &text)
{
    if (image)
        image->setPixmap(QPixmap::fromImage(QRCodeToImage(image->size(), text)));
}

QString ScanStartText()
{
    return TranslateStr(QStringLiteral("Starte Scanner, bitte warten")) + QStringLiteral("...");
}

// --- TBarcodeManager ------------------------------------------------------------

TBarcodeManager::TBarcodeManager(QObject *parent) : QObject(parent)
{
    // A single pool thread, together with fScanInProgress, keeps decodes from overlapping.
    fPool.setMaxThreadCount(1);
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            &TBarcodeManager::ApplicationStateChanged);
    // The camera is switched off before the application shuts down.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        if (IsScanning())
            StopScan();
    });
}

TBarcodeManager::~TBarcodeManager()
{
    if (fCamera)
        fCamera->setActive(false);
    // A decode still running only posts to this object, which drops the
    // post once it is gone.
    fPool.waitForDone();
}

bool TBarcodeManager::CanUseScanner()
{
    return !QMediaDevices::videoInputs().isEmpty();
}

void TBarcodeManager::SetScanImage(QLabel *image)
{
    fImgCamera = image;
    // Scaled contents stretch the frame over the whole label, which is what the scale factors in
    // CopyScanArea assume.
    if (image)
        image->setScaledContents(true);
}

bool TBarcodeManager::IsScanning() const
{
    return fCamera && fCamera->isActive();
}

void TBarcodeManager::ApplicationStateChanged(Qt::ApplicationState state)
{
    // Inactive, hidden or suspended: the camera is not left running.
    if (state != Qt::ApplicationActive && IsScanning())
        StopScan();
}

void TBarcodeManager::StarteScan()
{
    SetScanStatus(ScanStartText());
    // The camera needs no permission question on this platform.
    PermissionRequestResult(true);
}

void TBarcodeManager::PermissionRequestResult(bool granted)
{
    if (!granted) {
        if (fCamera)
            fCamera->setActive(false);
        SetScanStatus(TranslateStr(QStringLiteral("Keine Berechtigung!")));
        return;
    }
    try {
        // StartCamera reports a missing camera by throwing; the scan is then stopped and the
        // reason shown.
        StartCamera();
    } catch (const std::exception &e) {
        StopScan();
        fLastError = QString::fromStdString(e.what());
        SetScanStatus(CameraFailedText(fLastError));
    }
}

void TBarcodeManager::StartCamera()
{
    const QCameraDevice device = QMediaDevices::defaultVideoInput();
    if (device.isNull())
        throw std::runtime_error(
            TranslateStr(QStringLiteral("Keine Kamera gefunden.")).toStdString());
    // The components are rebuilt only when there is no camera yet or the default device has
    // changed, so the signal connections are made once for each camera.
    if (!fCamera || fCamera->cameraDevice() != device) {
        fSession = std::make_unique<QMediaCaptureSession>();
        fSink = std::make_unique<QVideoSink>();
        fCamera = std::make_unique<QCamera>(device);
        fSession->setCamera(fCamera.get());
        fSession->setVideoSink(fSink.get());
        connect(fSink.get(), &QVideoSink::videoFrameChanged, this,
                &TBarcodeManager::VideoFrameChanged);
        connect(fCamera.get(), &QCamera::errorOccurred, this,
                [this](QCamera::Error, const QString &message) {
                    StopScan();
                    fLastError = message;
                    SetScanStatus(CameraFailedText(message));
                });
    }
    // The camera is stopped while focus and format are set. The frame counter and crop timer are
    // then reset, so the first decode comes on the second frame and the first frame is cropped at
    // once.
    fCamera->setActive(false);
    if (fCamera->isFocusModeSupported(QCamera::FocusModeAuto))
        fCamera->setFocusMode(QCamera::FocusModeAuto);
    const QCameraFormat format = MediumFormat(device);
    if (!format.isNull())
        fCamera->setCameraFormat(format);
    fAcceptFrames = true;
    fFrameTake = 0;
    fProcessTime.invalidate();
    fCamera->setActive(true);
}

void TBarcodeManager::StopScan()
{
    // Clearing the flag first makes ScanFinished and ScanFailed drop results of decodes still
    // running.
    fAcceptFrames = false;
    if (fCamera)
        fCamera->setActive(false);
    if (fImgCamera) {
        // expandedTo keeps the pixmap at least 1x1 when the label has no size yet.
        QPixmap black(fImgCamera->size().expandedTo(QSize(1, 1)));
        black.fill(QColor::fromRgba(kBlack));
        fImgCamera->setPixmap(black);
    }
}

void TBarcodeManager::VideoFrameChanged(const QVideoFrame &frame)
{
    // Frames still queued when the camera was stopped are dropped.
    if (IsScanning())
        ParseBitmap(frame.toImage());
}

void TBarcodeManager::ParseBitmap(const QImage &frame)
{
    if (!fAcceptFrames || frame.isNull())
        return;
    if (fImgCamera)
        fImgCamera->setPixmap(QPixmap::fromImage(frame));
    CopyScanArea(frame);
    // The preview and crop follow every frame, but frames that arrive during a decode are not
    // counted.
    if (fScanInProgress)
        return;
    // Counted frames 1, 2, 3, 4 start decodes on 2 and 4 only.
    ++fFrameTake;
    if (fFrameTake % 2 != 0)
        return;
    fScanInProgress = true;
    // The task decodes its own copy: the next crop never changes it.
    const QImage bitmap = fScanBitmap.copy();
    fPool.start([this, bitmap] { DecodeScanBitmap(bitmap); });
}

void TBarcodeManager::CopyScanArea(const QImage &frame)
{
    QWidget *brackets = fBracketsLayout;
    QLabel *preview = fImgCamera;
    // Without brackets or a sized preview, the whole frame is decoded and the time limit does not
    // apply.
    if (!brackets || !preview || preview->width() <= 0 || preview->height() <= 0) {
        fScanBitmap = frame;
        return;
    }
    // Inside the interval the previous crop is kept and decoded again.
    if (fProcessTime.isValid() && fProcessTime.elapsed() < kCropIntervalMs)
        return;
    fProcessTime.start();
    // Example: a 400x300 preview showing a 1280x960 frame gives sx = sy = 3.2. Brackets at (100,
    // 50) with a size of 200x200 then crop (320, 160, 640, 640).
    const QRect area(brackets->mapTo(preview, QPoint(0, 0)), brackets->size());
    const double sx = static_cast<double>(frame.width()) / preview->width();
    const double sy = static_cast<double>(frame.height()) / preview->height();
    fScanBitmap =
        frame.copy(static_cast<int>(area.x() * sx), static_cast<int>(area.y() * sy),
                   static_cast<int>(area.width() * sx), static_cast<int>(area.height() * sy));
}

void TBarcodeManager::DecodeScanBitmap(const QImage &bitmap)
{
    // On a pool thread: only the copy is touched, the outcome is posted.
    try {
        const QString text = ReadQRText(bitmap);
        QMetaObject::invokeMethod(
            this, [this, text] { ScanFinished(text); }, Qt::QueuedConnection);
    } catch (const std::exception &e) {
        const QString message = QString::fromStdString(e.what());
        QMetaObject::invokeMethod(
            this, [this, message] { ScanFailed(message); }, Qt::QueuedConnection);
    }
}

void TBarcodeManager::ScanFinished(const QString &text)
{
    fScanInProgress = false;
    if (!fAcceptFrames)
        return;
    // Each finished decode adds a star. A status longer than 10 characters, such as the start
    // text, restarts at "*", so the stars run from 1 to 11.
    SetScanStatus(fScanStatus.length() <= 10 ? fScanStatus + u'*' : QStringLiteral("*"));
    if (text.isEmpty())
        return;
    // The scan is stopped before the callback runs, so the callback may start a new scan.
    StopScan();
    if (fOnGetScanResult)
        fOnGetScanResult(text);
    PlayScanBeep();
}

void TBarcodeManager::ScanFailed(const QString &message)
{
    fScanInProgress = false;
    if (!fAcceptFrames)
        return;
    fLastError = message;
    SetScanStatus(message);
    StopScan();
    // On failure the callback gets an empty text, the same as "no code".
    if (fOnGetScanResult)
        fOnGetScanResult(QString());
}

void TBarcodeManager::PlayScanBeep()
{
    QApplication::beep();
}

void TBarcodeManager::SetScanStatus(const QString &text)
{
    fScanStatus = text;
    if (fOnGetScanStatus)
        fOnGetScanStatus(text);
}
