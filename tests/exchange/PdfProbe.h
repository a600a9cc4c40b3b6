// Reads a PDF back with independent tools (poppler-utils): page count and
// size, the text, the words with their boxes, the embedded fonts and
// pictures, and a page rendered to pixels at one pixel per point.
#pragma once

#include <QDir>
#include <QFile>
#include <QImage>
#include <QList>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

namespace PdfProbe {

// The tool's standard output; empty when it could not run or failed.
inline QString Run(const QString &program, const QStringList &args)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// "Key: value" lines of pdfinfo.
inline QString Info(const QString &pdf, const QString &key)
{
    const QStringList lines = Run(QStringLiteral("pdfinfo"), {pdf}).split(u'\n');
    for (const QString &line : lines) {
        if (line.startsWith(key + u':'))
            return line.mid(key.size() + 1).trimmed();
    }
    return QString();
}

inline int Pages(const QString &pdf)
{
    return Info(pdf, QStringLiteral("Pages")).toInt();
}

// The text in layout mode; page 0 means all pages.
inline QString Text(const QString &pdf, int page = 0)
{
    QStringList args{QStringLiteral("-layout"), QStringLiteral("-enc"), QStringLiteral("UTF-8")};
    if (page > 0)
        args << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l")
             << QString::number(page);
    args << pdf << QStringLiteral("-");
    return Run(QStringLiteral("pdftotext"), args);
}

// The lines of the text, right-trimmed, blank lines dropped.
inline QStringList Lines(const QString &pdf, int page = 0)
{
    QStringList result;
    for (QString line : Text(pdf, page).split(u'\n')) {
        while (!line.isEmpty() && line.back().isSpace())
            line.chop(1);
        if (!line.trimmed().isEmpty())
            result << line;
    }
    return result;
}

struct Word {
    int page = 0;
    QString text;
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};

inline QString Unescape(QString text)
{
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    text.replace(QStringLiteral("&apos;"), QStringLiteral("'"));
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return text;
}

// Every word with its box in points from the top left corner.
inline QList<Word> Words(const QString &pdf)
{
    const QString html =
        Run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-enc"),
                                          QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
    static const QRegularExpression token(
        QStringLiteral("<page |<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" "
                       "yMax=\"([0-9.]+)\">([^<]*)</word>"));
    QList<Word> words;
    int page = 0;
    for (auto it = token.globalMatch(html); it.hasNext();) {
        const auto match = it.next();
        if (match.captured(0).startsWith(QStringLiteral("<page"))) {
            ++page;
            continue;
        }
        words << Word{page,
                      Unescape(match.captured(5)),
                      match.captured(1).toDouble(),
                      match.captured(2).toDouble(),
                      match.captured(3).toDouble(),
                      match.captured(4).toDouble()};
    }
    return words;
}

// The first word of that text (on that page, 0: any page).
inline std::optional<Word> FindWord(const QList<Word> &words, const QString &text, int page = 0)
{
    for (const Word &word : words) {
        if (word.text == text && (page == 0 || word.page == page))
            return word;
    }
    return std::nullopt;
}

// "yes"/"no" of the emb column, one entry per font.
inline QStringList FontsEmbedded(const QString &pdf)
{
    QStringList result;
    const QStringList lines = Run(QStringLiteral("pdffonts"), {pdf}).split(u'\n');
    for (qsizetype i = 2; i < lines.size(); ++i) {
        const QStringList columns = lines.at(i).split(u' ', Qt::SkipEmptyParts);
        // name type [type] encoding emb sub uni object ID: emb is 5th from the end.
        if (columns.size() >= 7)
            result << columns.at(columns.size() - 5);
    }
    return result;
}

struct Picture {
    int page = 0;
    int width = 0;
    int height = 0;
};

inline QList<Picture> Pictures(const QString &pdf)
{
    QList<Picture> result;
    const QStringList lines =
        Run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf}).split(u'\n');
    for (qsizetype i = 2; i < lines.size(); ++i) {
        const QStringList columns = lines.at(i).split(u' ', Qt::SkipEmptyParts);
        if (columns.size() >= 5 && columns.at(2) == QStringLiteral("image"))
            result << Picture{columns.at(0).toInt(), columns.at(3).toInt(), columns.at(4).toInt()};
    }
    return result;
}

// The distinct objects behind the pictures drawn (one picture drawn twice is
// one object).
inline QStringList PictureObjects(const QString &pdf)
{
    QStringList objects;
    const QStringList lines =
        Run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf}).split(u'\n');
    for (qsizetype i = 2; i < lines.size(); ++i) {
        const QStringList columns = lines.at(i).split(u' ', Qt::SkipEmptyParts);
        // page num type width height color comp bpc enc interp object ID ...
        if (columns.size() >= 12 && columns.at(2) == QStringLiteral("image") &&
            !objects.contains(columns.at(10)))
            objects << columns.at(10);
    }
    return objects;
}

// The page rendered in grey at 72 dpi without smoothing: one pixel per point.
inline QImage Render(const QString &pdf, int page)
{
    QTemporaryDir dir;
    const QString prefix = QDir(dir.path()).filePath(QStringLiteral("page"));
    Run(QStringLiteral("pdftoppm"),
        {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-gray"),
         QStringLiteral("-png"), QStringLiteral("-aa"), QStringLiteral("no"),
         QStringLiteral("-aaVector"), QStringLiteral("no"), QStringLiteral("-f"),
         QString::number(page), QStringLiteral("-l"), QString::number(page),
         QStringLiteral("-singlefile"), pdf, prefix});
    return QImage(prefix + QStringLiteral(".png")).convertToFormat(QImage::Format_Grayscale8);
}

inline bool IsDark(const QImage &image, int x, int y)
{
    return image.valid(x, y) && qGray(image.pixel(x, y)) < 128;
}

// The box of the dark pixels within the area; empty when there are none.
inline QRect DarkBox(const QImage &image, const QRect &area)
{
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (IsDark(image, x, y))
                box = box.united(QRect(x, y, 1, 1));
    return box;
}

} // namespace PdfProbe
