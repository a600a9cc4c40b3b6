#include "PDFCreator.h"

#include "DialogService.h"
#include "MainThread.h"
#include "SprachenLib.h"
#include "WholeFileWriter.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QFontInfo>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace {

constexpr int kPointsPerInch = 72;
constexpr qreal kCharacterSpacing = 0.05;

std::runtime_error Error(const QString &message)
{
    return std::runtime_error(message.toStdString());
}

} // namespace

// The document lives in memory until FinishDokument writes it, so that a
// failed export never leaves half a file. The painter is declared last: it
// ends (and completes the PDF) before the writer and buffer go.
struct TPDFHelper::Document {
    QByteArray bytes;
    QBuffer buffer{&bytes};
    QPdfWriter writer{&buffer};
    QPainter painter;
    int pageCount = 0;

    Document(int pageWidth, int pageHeight)
    {
        buffer.open(QIODevice::WriteOnly);
        writer.setResolution(kPointsPerInch);
        writer.setPageSize(QPageSize(QSizeF(pageWidth, pageHeight), QPageSize::Point, QString(),
                                     QPageSize::ExactMatch));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    }
};

TPDFHelper::TPDFHelper() = default;

TPDFHelper::~TPDFHelper() = default;

QFont TPDFHelper::MakeFont(const QString &family, float pointSize)
{
    QFont font;
    font.setFamilies({family, QStringLiteral("DejaVu Sans")});
    font.setPointSizeF(std::max(1.0f, pointSize));
    font.setStyleStrategy(QFont::PreferNoShaping);
    font.setLetterSpacing(QFont::AbsoluteSpacing, kCharacterSpacing);
    return font;
}

const QPaintDevice *TPDFHelper::MeasureDevice() const
{
    return fDocument ? &fDocument->writer : nullptr;
}

int TPDFHelper::PageCount() const
{
    return fDocument ? fDocument->pageCount : 0;
}

float TPDFHelper::GetZeilenHoehe()
{
    return fPage ? fPageFontSize : fFontSize;
}

float TPDFHelper::MeasureTextWidth(const QString &text)
{
    if (!fPage || !fMetrics)
        return 0;
    // Blanks count as "x", so that trailing blanks have a width too.
    QString measured = text;
    measured.replace(u' ', u'x');
    return float(std::ceil(fMetrics->horizontalAdvance(measured)));
}

void TPDFHelper::SetStrokeWidth(float width)
{
    fStrokeWidth = width;
    if (!fDocument || !fDocument->painter.isActive())
        return;
    QPen pen = fDocument->painter.pen();
    pen.setWidthF(width);
    fDocument->painter.setPen(pen);
}

void TPDFHelper::AddPaperBorder()
{
    if (!fDocument || !fPage)
        return;
    const QPointF topLeft(std::trunc(fRandLinks), std::trunc(fRandOben));
    const QPointF bottomRight(std::trunc(fRandLinks + GetTextBoundsWidth()),
                              std::trunc(fRandOben + GetTextBoundsHeight()));
    fPage->save();
    fPage->setBrush(Qt::NoBrush);
    fPage->drawRect(QRectF(topLeft, bottomRight));
    fPage->restore();
}

float TPDFHelper::AddText(const QString &text, bool incZeile)
{
    return AddText(fRandLinks, text, incZeile);
}

float TPDFHelper::AddText(float xPos, const QString &text, bool incZeile)
{
    const float y = GetYPosFromAktZeile();
    SetAktYPos(y);
    return AddTextAt(std::max(xPos, fRandLinks), y, text, incZeile);
}

float TPDFHelper::AddText(float xPos, float yPos, const QString &text, bool incZeile)
{
    // The line number is not derived from yPos: a cut text goes on from the
    // current line.
    SetAktYPos(yPos);
    return AddTextAt(std::max(xPos, fRandLinks), yPos, text, incZeile);
}

float TPDFHelper::AddTextAt(float xPos, float y, const QString &text, bool incZeile)
{
    if (y > GetTextBoundsHeight() + fRandOben) {
        CreateNewPage();
        y = GetYPosFromAktZeile();
    }
    const TextCut cut = CutText(text, fRandLinks + GetTextBoundsWidth() - xPos);
    if (cut.restFrom < text.size()) {
        // One line per printed line: the rest goes on from the left margin
        // on the next line and advances the line itself when asked to.
        DrawTextTop(xPos, y, text.left(cut.lineLength));
        ++fAktZeile;
        return AddText(0.0f, text.mid(cut.restFrom), incZeile);
    }
    DrawTextTop(xPos, y, text);
    if (incZeile) {
        ++fAktZeile;
        return fRandLinks;
    }
    return xPos + MeasureTextWidth(text);
}

TPDFHelper::TextCut TPDFHelper::CutText(const QString &text, float width)
{
    const qsizetype fit = FitTextLength(text, width);
    if (fit >= text.size())
        return {fit, fit};
    // Between words: the last blank that still lets the line end within the
    // width; the blanks at the cut print on neither line. A word longer than
    // the whole line is cut, as the last resort.
    qsizetype blank = fit;
    while (blank > 0 && text.at(blank) != u' ')
        --blank;
    qsizetype lineEnd = blank;
    while (lineEnd > 0 && text.at(lineEnd - 1) == u' ')
        --lineEnd;
    if (lineEnd == 0)
        return {fit, fit};
    qsizetype restFrom = blank;
    while (restFrom < text.size() && text.at(restFrom) == u' ')
        ++restFrom;
    return {lineEnd, restFrom};
}

qsizetype TPDFHelper::FitTextLength(const QString &text, float width)
{
    if (MeasureTextWidth(text) <= width)
        return text.size();
    // The widths of the leading parts grow with their length: search the
    // longest part (shorter than the text) within the whole-point width.
    const float limit = std::trunc(width);
    qsizetype lo = 0;
    qsizetype hi = text.size() - 1;
    while (lo < hi) {
        const qsizetype mid = (lo + hi + 1) / 2;
        if (MeasureTextWidth(text.left(mid)) <= limit)
            lo = mid;
        else
            hi = mid - 1;
    }
    if (lo > 0 && text.at(lo - 1).isHighSurrogate())
        --lo;    // never split a character
    if (lo == 0) // not even one character fits: it goes on a line of its own
        lo = (text.size() > 1 && text.at(0).isHighSurrogate()) ? 2 : 1;
    return lo;
}

void TPDFHelper::DrawTextTop(float x, float y, const QString &text)
{
    if (!fPage || !fMetrics || text.isEmpty())
        return;
    // Positions name the top of the text; the painter wants the baseline.
    fPage->drawText(QPointF(std::trunc(x), std::trunc(y) + fMetrics->ascent()), text);
}

void TPDFHelper::AddLine(const QString &text)
{
    const float y = GetYPosFromAktZeile();
    SetAktYPos(y);
    const float height = y + GetZeilenHoehe() / 2;
    const float bounds = GetTextBoundsWidth();
    const float length = text.isEmpty() ? bounds : std::min(MeasureTextWidth(text), bounds);
    if (fPage) {
        fPage->drawLine(QPointF(std::ceil(fRandLinks), std::ceil(height)),
                        QPointF(std::ceil(fRandLinks + length), std::ceil(height)));
    }
    ++fAktZeile;
}

void TPDFHelper::AddPNGStream(const QByteArray &aStream, float Width, float Height, float x,
                              float y)
{
    const QImage picture =
        ScaledPicture(aStream, std::max(1, qRound(Width)), std::max(1, qRound(Height)));
    const float newYPos = std::max(y + Height, GetYPosFromAktZeile());
    if (fPage && !picture.isNull())
        fPage->drawImage(QPointF(x, y), picture);
    SetAktYPos(newYPos);
    SetAktZeileByAktYPos();
}

QImage TPDFHelper::ScaledPicture(const QByteArray &stream, int width, int height)
{
    const QByteArray key =
        QByteArray::number(width) + 'x' + QByteArray::number(height) + ':' + stream;
    if (const auto known = fPictures.constFind(key); known != fPictures.cend())
        return *known;
    QImage picture;
    QImage source;
    if (source.loadFromData(stream))
        picture = source.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    fPictures.insert(key, picture);
    return picture;
}

void TPDFHelper::AddBitmap(const QImage &bmp, float x)
{
    const float y = GetYPosFromAktZeile();
    SetAktYPos(y + float(bmp.height()));
    if (fPage && !bmp.isNull())
        fPage->drawImage(QRectF(x, std::ceil(y), bmp.width(), bmp.height()), bmp);
    SetAktZeileByAktYPos();
}

void TPDFHelper::CreateNewDocument()
{
    fPictures.clear();
    fPage = nullptr;
    fMetrics.reset();
    fDocument = std::make_unique<Document>(fPageWidth, fPageHeight);
    CreateNewPage();
}

void TPDFHelper::CreateNewPage()
{
    if (!fDocument)
        return;
    Document &document = *fDocument;
    if (document.pageCount == 0) {
        if (!document.painter.begin(&document.writer))
            throw Error(QStringLiteral("The PDF document cannot be started"));
    } else {
        document.writer.newPage();
    }
    ++document.pageCount;
    fPage = &document.painter;
    fPageFontSize = fFontSize;

    const QFont font = MakeFont(QStringLiteral("Tahoma"), std::trunc(fFontSize));
    fPage->setFont(font);
    QPen pen(Qt::black);
    pen.setWidthF(fStrokeWidth);
    fPage->setPen(pen);
    fMetrics.emplace(font, &document.writer);
    fFontName = QFontInfo(font).family();

    TPDFHelperBasis::CreateNewPage();
}

bool TPDFHelper::FinishDokument(const QString &aFileName, bool OpenDocument,
                                const QString &subDirectory)
{
    if (!fDocument)
        throw Error(QStringLiteral("Zuerst ein Dokument erzeugen (CreateNewDokument)"));
    // The document is freed and the page forgotten on every way out.
    const std::unique_ptr<Document> document = std::move(fDocument);
    fPage = nullptr;
    fMetrics.reset();

    const QString path = GetOutputFileName(aFileName, subDirectory);
    // An old file of that name is replaced only by the complete new one, so
    // that a failed save leaves it as it was. A folder in its place could
    // never be replaced.
    if (QFileInfo(path).isDir())
        throw Error(QStringLiteral("Cannot delete file \"%1\": %2")
                        .arg(path, QString::fromLocal8Bit(std::strerror(EISDIR))));

    QString error;
    if (document->painter.isActive() && !document->painter.end())
        error = QStringLiteral("The PDF document cannot be completed");
    if (error.isEmpty() && !TWholeFileWriter::Write(path, document->bytes, error))
        error = QDir::toNativeSeparators(path) + QStringLiteral(": ") + error;
    if (!error.isEmpty()) {
        // Shown here, not raised: the caller learns of it from the result.
        const QString message =
            TranslateStr(QStringLiteral("Fehler beim Schreiben der PDF:")) + u' ' + error;
        MainThread::Synchronize([message] { DialogService::Instance().ShowError(message); });
        return false;
    }
    if (OpenDocument)
        OpenPdfFile(path);
    return true;
}
