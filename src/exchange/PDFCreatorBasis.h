// The page writer behind the PDF report: page size, margins and a line
// cursor in points (1/72 inch, from the top left corner), page breaks, and
// the drawing operations a PDF engine implements (see PDFCreator.h).
#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QPaintDevice;

enum TPDFHelperPaperSize { psA4, psA5, psA3, psA2, psA1, psA0, psLetter, psLegal, psUserDefined };

class TPDFHelperBasis {
  public:
    // Called after every new page, with the writer.
    using TNotifyEvent = std::function<void(TPDFHelperBasis &)>;

    static constexpr float MMToPoints = 2.834f;

    TPDFHelperBasis() = default;
    virtual ~TPDFHelperBasis() = default;
    TPDFHelperBasis(const TPDFHelperBasis &) = delete;
    TPDFHelperBasis &operator=(const TPDFHelperBasis &) = delete;

    // --- operations of the engine -----------------------------------------
    virtual float GetZeilenHoehe() = 0;
    virtual float MeasureTextWidth(const QString &text) = 0;
    virtual void SetStrokeWidth(float width) = 0;
    // The line number becomes the whole number of lines from the top margin
    // to AktYPos.
    virtual void SetAktZeileByAktYPos();
    virtual void AddPaperBorder() = 0;
    // Text on the current line; returns the x after the text, or the left
    // margin when incZeile advanced the line.
    virtual float AddText(const QString &text, bool incZeile) = 0;
    virtual float AddText(float xPos, const QString &text, bool incZeile) = 0;
    virtual float AddText(float xPos, float yPos, const QString &text, bool incZeile) = 0;
    virtual void AddLine(const QString &text) = 0;
    // A picture scaled to Width x Height with its top left corner at (x, y);
    // bytes that are no picture draw nothing, the cursor moves all the same.
    virtual void AddPNGStream(const QByteArray &aStream, float Width, float Height, float x,
                              float y) = 0;
    virtual void AddBitmap(const QImage &bmp, float x) = 0;
    virtual void CreateNewDocument() = 0;
    // Line 1 of a fresh page, then OnAfterCreateNewPage.
    virtual void CreateNewPage();
    // Writes the document to the file and frees it, replacing an old file
    // only by the complete new one. Raises when there is no document or a
    // folder takes the file's name; a failed save is shown to the user, gives
    // false and leaves an old file as it was.
    virtual bool FinishDokument(const QString &aFileName, bool OpenDocument,
                                const QString &subDirectory) = 0;

    // --- geometry and cursor ----------------------------------------------
    float GetTextBoundsWidth() const;
    float GetTextBoundsHeight() const;
    float GetYPosFromAktZeile();
    void SetRandLinks(float millimetres);
    void SetUserDefinedPaperSize(int aWidthMM, int aHeightMM);
    void SetDefaultPaperSize(TPDFHelperPaperSize size);
    TPDFHelperPaperSize DefaultPaperSize() const { return fDefaultPaperSize; }
    // The folder (ExternPath or a system folder, with the subfolder, created
    // when missing) joined with the file name; a full path stays as it is.
    QString GetOutputFileName(const QString &aFileName, const QString &subDirectory) const;
    void OpenPdfFile(const QString &path);
    // Each row of the matrix on one line, cell j at x position j.
    float AddCellText(const QList<QStringList> &matrix, const QList<float> &cellXPos);

    // --- properties ---------------------------------------------------------
    float FontSize() const { return fFontSize; }
    void SetFontSize(float size) { fFontSize = size; }
    float RandLinks() const { return fRandLinks; }
    float RandRechts() const { return fRandRechts; }
    float RandOben() const { return fRandOben; }
    float RandUnten() const { return fRandUnten; }
    float TextBoundsWidth() const { return GetTextBoundsWidth(); }
    float StrokeWidth() const { return fStrokeWidth; }
    QString ExternPath() const { return fExternPath; }
    void SetExternPath(const QString &path) { fExternPath = path; }
    float AktYPos() const { return fAktYPos; }
    void SetAktYPos(float value) { fAktYPos = value; }
    int AktZeile() const { return fAktZeile; }
    const TNotifyEvent &OnAfterCreateNewPage() const { return fOnAfterCreateNewPage; }
    void SetOnAfterCreateNewPage(TNotifyEvent event) { fOnAfterCreateNewPage = std::move(event); }
    QString FontName() const { return fFontName; }
    QString FileName() const { return fFileName; }
    // Takes the name through GetOutputFileName and deletes an old file of
    // that path; errors are ignored.
    void SetFileName(const QString &name);
    int PageWidth() const { return fPageWidth; }
    int PageHeight() const { return fPageHeight; }

  protected:
    TNotifyEvent fOnAfterCreateNewPage;
    QString fFileName;
    TPDFHelperPaperSize fDefaultPaperSize = psA4;
    float fRandLinks = 28.34f;
    float fRandRechts = 28.34f;
    float fRandOben = 28.34f;
    float fRandUnten = 28.34f;
    int fPageWidth = 595;
    int fPageHeight = 842;
    float fStrokeWidth = 1.0f;
    int fAktZeile = 1;
    float fAktYPos = 0;
    QString fExternPath;
    float fFontSize = 12.0f;
    QString fFontName;
};

// The table layout of the PDF report: column widths and positions from
// percentages of the text width, and the wrapping of cell texts at their
// column width with the report font, measured on the PDF device.
struct TPDFCalcRec {
    QString FontName;
    float FontSize = 0;
    float RandLinks = 0;
    QList<qint32> CellProz;
    QList<float> CellWidths;
    QList<float> CellXPos; // one more than columns: the end of the last one
    // The device the texts are measured on (the PDF writer); not owned.
    // nullptr measures at the default resolution.
    const QPaintDevice *Device = nullptr;

    void InitValues(float aMaxPdfWidth, float aRandLinks, const QList<qint32> &aCellProz);
    // The value with CR LF inserted where it wraps at the width.
    QString SplitString(const QString &value, float maxLineLength) const;
    // One row per printed line; each as long as cells, cell i wrapped at the
    // width of column i.
    QList<QStringList> CalculateRowsInArray(const QStringList &cells) const;
};
