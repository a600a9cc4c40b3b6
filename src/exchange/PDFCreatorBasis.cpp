#include "PDFCreatorBasis.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <array>
#include <cmath>

namespace {

struct PaperPoints {
    int width;
    int height;
};

// Whole points per paper, in the order of TPDFHelperPaperSize.
constexpr std::array<PaperPoints, psUserDefined> kPaperPoints = {{
    {595, 842},   // A4
    {419, 595},   // A5
    {842, 1190},  // A3
    {1190, 1683}, // A2
    {1683, 2382}, // A1
    {2382, 3369}, // A0
    {612, 792},   // Letter
    {612, 1008},  // Legal
}};

// The folder made ready for writing; false when it neither exists nor can be
// created.
bool EnsureFolder(const QString &folder)
{
    return !folder.isEmpty() && QDir().mkpath(folder);
}

QString JoinPath(const QString &folder, const QString &name)
{
    if (name.isEmpty())
        return folder;
    return QDir(folder).filePath(name);
}

} // namespace

void TPDFHelperBasis::SetAktZeileByAktYPos()
{
    // A position exactly on a line must not fall one line short through the
    // rounding of the float fields.
    constexpr double kTolerance = 1e-3;
    const double lines = (double(fAktYPos) - fRandOben) / GetZeilenHoehe();
    fAktZeile = int(std::floor(lines + kTolerance));
}

void TPDFHelperBasis::CreateNewPage()
{
    fAktZeile = 1;
    SetAktYPos(GetZeilenHoehe() + fRandOben);
    if (fOnAfterCreateNewPage)
        fOnAfterCreateNewPage(*this);
}

float TPDFHelperBasis::GetTextBoundsWidth() const
{
    return float(fPageWidth) - fRandLinks - fRandRechts;
}

float TPDFHelperBasis::GetTextBoundsHeight() const
{
    return float(fPageHeight) - fRandOben - fRandUnten;
}

float TPDFHelperBasis::GetYPosFromAktZeile()
{
    return float(fAktZeile) * GetZeilenHoehe() + fRandOben;
}

void TPDFHelperBasis::SetRandLinks(float millimetres)
{
    fRandLinks = millimetres * MMToPoints;
}

void TPDFHelperBasis::SetUserDefinedPaperSize(int aWidthMM, int aHeightMM)
{
    fDefaultPaperSize = psUserDefined;
    // Halves go to the even neighbour.
    fPageWidth = int(std::nearbyint(double(aWidthMM) * double(MMToPoints)));
    fPageHeight = int(std::nearbyint(double(aHeightMM) * double(MMToPoints)));
}

void TPDFHelperBasis::SetDefaultPaperSize(TPDFHelperPaperSize size)
{
    fDefaultPaperSize = size;
    if (size == psUserDefined)
        return;
    fPageWidth = kPaperPoints[size].width;
    fPageHeight = kPaperPoints[size].height;
}

QString TPDFHelperBasis::GetOutputFileName(const QString &aFileName,
                                           const QString &subDirectory) const
{
    QString folder;
    if (!fExternPath.isEmpty()) {
        folder = JoinPath(fExternPath, subDirectory);
        EnsureFolder(folder);
    } else {
        // Downloads, then documents; the application's data folder is the
        // last resort and taken whatever happens.
        const std::array<QStandardPaths::StandardLocation, 2> candidates = {
            QStandardPaths::DownloadLocation, QStandardPaths::DocumentsLocation};
        for (const auto location : candidates) {
            const QString base = QStandardPaths::writableLocation(location);
            if (base.isEmpty())
                continue;
            const QString candidate = JoinPath(base, subDirectory);
            if (EnsureFolder(candidate)) {
                folder = candidate;
                break;
            }
        }
        if (folder.isEmpty()) {
            folder = JoinPath(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation),
                              subDirectory);
            EnsureFolder(folder);
        }
    }
    if (QFileInfo(aFileName).isAbsolute())
        return aFileName;
    return JoinPath(folder, aFileName);
}

void TPDFHelperBasis::OpenPdfFile(const QString &path)
{
    Q_UNUSED(path); // this writer leaves the display to its callers
}

float TPDFHelperBasis::AddCellText(const QList<QStringList> &matrix, const QList<float> &cellXPos)
{
    float result = fRandLinks;
    for (const QStringList &row : matrix) {
        for (qsizetype j = 0; j < row.size(); ++j) {
            const float x = j < cellXPos.size() ? cellXPos.at(j) : fRandLinks;
            result = AddText(x, row.at(j), j == row.size() - 1);
        }
    }
    return result;
}

void TPDFHelperBasis::SetFileName(const QString &name)
{
    // Only a preparation: a file that stays is reported by FinishDokument.
    fFileName = GetOutputFileName(name, QString());
    if (QFileInfo(fFileName).isFile())
        QFile::remove(fFileName);
}
