// QR codes as pictures and from the camera: rendering a text into a bitmap
// of one pixel per module or into a square picture for the large view, the
// scrambling of the server-access text, and the camera scanner that crops
// frames to the bracket area and decodes them off the main thread.
#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <memory>

class QCamera;
class QMediaCaptureSession;
class QVideoFrame;
class QVideoSink;

// Every UTF-16 code unit above 31 is combined with the key (0 to 31) by
// exclusive or; code units 0 to 31 stay as they are. Scrambling twice with
// the same key gives the text back.
QString ScrambleText(const QString &text, int key);

// Clears the bitmap to opaque white (keeping its size); a non-empty text
// then replaces it by its QR code with one pixel per module and a quiet zone
// of 4 modules on every side.
void QRCodeToBitmap(const QString &text, QImage &bitmap);
// The decoded text of the first QR code in the picture; empty when none is
// found. Raises when the reader fails.
QString ReadQRText(const QImage &picture);

// The QR code of the text for a control of the given size: a square picture
// whose side is the smaller of width and height, with a quiet zone of 2
// modules and whole-pixel modules from the top left corner; the strip right
// of and below the last whole module stays transparent. A side smaller than
// the module count gets no modules; an empty text gives the white square.
QImage QRCodeToImage(const QSize &controlSize, const QString &text);
// Renders into the label as its picture, sized by the label.
void QRCodeToImage(QLabel *image, const QString &text);

// The scanner's status while it starts, in the interface language.
QString ScanStartText();

// The camera scanner of the scanner page. Frames are shown in the preview,
// cropped to the bracket frame and decoded on a pool thread; a found text
// reaches the result callback once, on the main thread, and ends the scan.
class TBarcodeManager : public QObject {
    Q_OBJECT
  public:
    using TScanTextProc = std::function<void(const QString &)>;

    explicit TBarcodeManager(QObject *parent = nullptr);
    ~TBarcodeManager() override;

    // True only when the machine has a video input.
    static bool CanUseScanner();

    // Starts the camera ("Starte Scanner, bitte warten..." until the first
    // decode); errors reach the status and LastError.
    void StarteScan();
    // Stops the camera and blackens the preview; a decode still running is
    // not reported any more.
    void StopScan();
    // The camera is running.
    bool IsScanning() const;

    // The preview label; its picture is stretched over it, so that the
    // bracket frame's place in the label is its place in the frame.
    QLabel *ScanImage() const { return fImgCamera; }
    void SetScanImage(QLabel *image);
    // The bracket frame inside the preview; none decodes the whole frame.
    QWidget *BracketsLayout() const { return fBracketsLayout; }
    void SetBracketsLayout(QWidget *brackets) { fBracketsLayout = brackets; }
    void SetGetResult(TScanTextProc proc) { fOnGetScanResult = std::move(proc); }
    void SetOnChangeScanStatus(TScanTextProc proc) { fOnGetScanStatus = std::move(proc); }
    QString LastError() const { return fLastError; }
    QString ScanStatus() const { return fScanStatus; }
    // A decode runs on the pool.
    bool IsDecoding() const { return fScanInProgress; }

    // One camera frame, on the main thread: preview, crop, and every second
    // frame that arrives while no decode runs starts one.
    void ParseBitmap(const QImage &frame);

  private:
    void ApplicationStateChanged(Qt::ApplicationState state);
    void VideoFrameChanged(const QVideoFrame &frame);
    void CopyScanArea(const QImage &frame);
    void DecodeScanBitmap(const QImage &bitmap);
    void ScanFinished(const QString &text);
    void ScanFailed(const QString &message);
    void PermissionRequestResult(bool granted);
    void StartCamera();
    void PlayScanBeep();
    void SetScanStatus(const QString &text);

    std::unique_ptr<QCamera> fCamera;
    std::unique_ptr<QMediaCaptureSession> fSession;
    std::unique_ptr<QVideoSink> fSink;
    QPointer<QLabel> fImgCamera;
    QImage fScanBitmap;
    QElapsedTimer fProcessTime; // invalid before the first copy
    QPointer<QWidget> fBracketsLayout;
    TScanTextProc fOnGetScanResult;
    bool fScanInProgress = false;
    // Cleared by StopScan (and so by a found code), set by StarteScan: a
    // frame or a decode result arriving after the stop is dropped.
    bool fAcceptFrames = true;
    int fFrameTake = 0;
    QString fLastError;
    QString fScanStatus;
    TScanTextProc fOnGetScanStatus;
    // One decode at a time; waited for on destruction.
    QThreadPool fPool;
};
