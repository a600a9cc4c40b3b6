// The page writer on Qt's PDF engine: QPdfWriter pages at 72 dots per inch,
// so that one device unit is one point, drawn with a QPainter. The document
// is built in memory and written to its file as a whole at the end.
#pragma once

#include "PDFCreatorBasis.h"

#include <QByteArray>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QFontMetricsF>

#include <memory>
#include <optional>

class QPainter;

class TPDFHelper : public TPDFHelperBasis {
  public:
    TPDFHelper();
    ~TPDFHelper() override;

    float GetZeilenHoehe() override;
    float MeasureTextWidth(const QString &text) override;
    void SetStrokeWidth(float width) override;
    void AddPaperBorder() override;
    float AddText(const QString &text, bool incZeile) override;
    float AddText(float xPos, const QString &text, bool incZeile) override;
    float AddText(float xPos, float yPos, const QString &text, bool incZeile) override;
    void AddLine(const QString &text) override;
    void AddPNGStream(const QByteArray &aStream, float Width, float Height, float x,
                      float y) override;
    void AddBitmap(const QImage &bmp, float x) override;
    void CreateNewDocument() override;
    void CreateNewPage() override;
    bool FinishDokument(const QString &aFileName, bool OpenDocument,
                        const QString &subDirectory) override;

    // The writer's font: the family, else DejaVu Sans, at the size in points.
    // Shaping is off, so that no ligatures are formed and every letter stays
    // extractable from the PDF's text.
    static QFont MakeFont(const QString &family, float pointSize);
    // The PDF device, on which texts are measured; nullptr without document.
    const QPaintDevice *MeasureDevice() const;
    bool HasDocument() const { return fDocument != nullptr; }
    int PageCount() const;

  private:
    struct Document;

    // Where a text too wide for its line is cut: the line holds the first
    // lineLength units, the next line starts at restFrom. Both are the
    // text's size when it fits.
    struct TextCut {
        qsizetype lineLength;
        qsizetype restFrom;
    };

    float AddTextAt(float xPos, float y, const QString &text, bool incZeile);
    // Cut between words where the width ends; a word wider than the whole
    // line is cut inside.
    TextCut CutText(const QString &text, float width);
    // How many leading UTF-16 units of the text fit the width; at least the
    // first character, so that cutting always makes progress.
    qsizetype FitTextLength(const QString &text, float width);
    void DrawTextTop(float x, float y, const QString &text);

    // A picture drawn from its stream at its size; drawing the same QImage
    // again lets the PDF engine refer to the one image it already holds.
    QImage ScaledPicture(const QByteArray &stream, int width, int height);

    std::unique_ptr<Document> fDocument;
    // The pictures of the document by stream and size: each distinct
    // signature is decoded once and stored once in the file.
    QHash<QByteArray, QImage> fPictures;
    QPainter *fPage = nullptr; // the canvas of the current page; owned by fDocument
    float fPageFontSize = 0;
    std::optional<QFontMetricsF> fMetrics; // of the page's font on the PDF device
};
