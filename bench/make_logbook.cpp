// Writes a benchmark logbook: "Vantorel.db" (and its settings database) in a
// folder, made through TVantorelDBManager so the schema is the real one, with
// pilots, sites, models and N entries over three years, each carrying a PNG
// signature of about 3 KB.
//
//   make_logbook <folder> [entries = 200000]
//
// The folder must not exist yet: the logbook is written into a scratch folder
// next to it and renamed into place at the end, so an interrupted run never
// leaves a half-filled logbook that looks finished.

#include "DbConnection.h"
#include "DbQuery.h"
#include "VantorelBasisObjects.h"
#include "VantorelConst.h"
#include "VantorelDB_Lib.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <random>
#include <stdexcept>
#include <vector>

namespace {

using Rng = std::mt19937;

// Entries span this many calendar years from 2022-01-01; AddEntries turns it into an end date of
// 2025-01-01, so 1096 days for 2022 to 2024.
constexpr int kYears = 3;
// This many distinct PNGs are made; each entry picks one at random, while every pilot is given the
// first.
constexpr int kSignatureVariants = 6;
// MakeSignature adds strokes until its PNG reaches this size, but it stops at 60 strokes even if
// the PNG is still smaller.
constexpr qsizetype kSignatureMinBytes = 2900;

// Both bounds are inclusive, so Uniform(rng, 0, 2) yields 0, 1 or 2; low must not exceed high.
int Uniform(Rng &rng, int low, int high)
{
    return std::uniform_int_distribution<int>(low, high)(rng);
}

// Returns true with probability p, so Chance(rng, 0.8) is true in about four of five calls.
bool Chance(Rng &rng, double p)
{
    return std::bernoulli_distribution(p)(rng);
}

// The vector must not be empty, since the upper bound would become -1; the returned reference
// lives as long as the vector does.
template <class T> const T &Pick(Rng &rng, const std::vector<T> &items)
{
    return items[size_t(Uniform(rng, 0, int(items.size()) - 1))];
}

// --- signatures --------------------------------------------------------------

QByteArray ToPng(const QImage &image)
{
    // The buffer writes straight into `bytes`, so the returned array holds the whole PNG file as
    // encoded in memory.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A hand-written looking squiggle; more strokes until the PNG reaches about
// 3 KB (antialiased curves compress poorly, so each stroke adds a few
// hundred bytes).
QByteArray MakeSignature(Rng &rng)
{
    // 240 by 72 pixels; the PNG size is only known after encoding, so the loop re-encodes after
    // each added stroke.
    const QSize size(240, 72);
    std::vector<QPainterPath> strokes;
    QByteArray png;
    // Each pass repaints every stroke so far on a fresh white image, because strokes accumulate;
    // the 60-stroke cap bounds the loop if the size is never reached.
    while (png.size() < kSignatureMinBytes && strokes.size() < 60) {
        // Each stroke starts near the left edge (x 5..60) in the lower part of the image (y
        // 30..70).
        QPainterPath path(QPointF(Uniform(rng, 5, 60), Uniform(rng, 30, 70)));
        // Two cubic segments per stroke; control points may lie anywhere in the image, but end
        // points stay inside margins (x 20..235, y 15..57).
        for (int i = 0; i < 2; ++i)
            path.cubicTo(Uniform(rng, 0, size.width()), Uniform(rng, 0, size.height()),
                         Uniform(rng, 0, size.width()), Uniform(rng, 0, size.height()),
                         Uniform(rng, 20, size.width() - 5), Uniform(rng, 15, size.height() - 15));
        strokes.push_back(path);

        // A one-channel grayscale image keeps the PNG to pen strokes and their antialiased edges.
        QImage image(size, QImage::Format_Grayscale8);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        for (const QPainterPath &stroke : strokes)
            painter.drawPath(stroke);
        // The painter is ended before encoding so that every drawn path is in the image when ToPng
        // reads it.
        painter.end();
        png = ToPng(image);
    }
    return png;
}

// --- master data -------------------------------------------------------------

struct Pilot {
    // Copies of the saved pilot's values, kept so each entry can be filled without reading
    // tbSteuerer again.
    int id;
    QString name; // as an entry shows it: "Name, VorName"
    bool schulung;
};

// The saved model's values, copied into each entry row as text and codes.
struct Model {
    int id;
    QString bezeichnung;
    TFlugModellTypes typen;
    TModellMotorTypes motoren;
    TGewichtsKlasse gewicht;
    TFrequenz frequenz;
    // Empty for 2.4 GHz models, otherwise a number from 50 to 90.
    QString kanal;
};

struct Site {
    int id;
    QString name;
};

// Saves 40 pilots with names drawn at random, so two pilots may share a name; all carry the same
// signature, and a failed save throws to main.
std::vector<Pilot> AddPilots(TVantorelDBManager &db, Rng &rng, const QByteArray &signature)
{
    const std::vector<QString> names = {"Müller",  "Schmidt",  "Schneider", "Fischer", "Weber",
                                        "Meyer",   "Wagner",   "Becker",    "Schulz",  "Hoffmann",
                                        "Schäfer", "Koch",     "Bauer",     "Richter", "Klein",
                                        "Wolf",    "Schröder", "Neumann",   "Schwarz", "Zimmermann",
                                        "Braun",   "Krüger",   "Hofmann",   "Hartmann"};
    const std::vector<QString> vornamen = {"Peter",  "Thomas",    "Michael", "Andreas", "Stefan",
                                           "Jürgen", "Klaus",     "Sabine",  "Monika",  "Lukas",
                                           "Jonas",  "Franziska", "Günter",  "Helmut",  "Jörg"};
    std::vector<Pilot> pilots;
    for (int i = 0; i < 40; ++i) {
        TPilot pilot;
        pilot.Name = Pick(rng, names);
        pilot.VorName = Pick(rng, vornamen);
        pilot.hatSchulungsnachweis = Chance(rng, 0.8);
        pilot.Unterschrift = signature;
        if (!pilot.Save(db.tbSteuerer()))
            throw std::runtime_error("could not save a pilot");
        // The id is read from the pilot object only after Save has stored it.
        pilots.push_back({pilot.SteuererID(), pilot.GetBezeichnung(), pilot.hatSchulungsnachweis});
    }
    return pilots;
}

// Three fixed sites, no randomness; their order matters because SetEntryParams gives index 0 most
// flights and uses indices 1 and 2 for the rest.
std::vector<Site> AddSites(TVantorelDBManager &db)
{
    struct Row {
        const char *name, *street, *plz, *town;
        double lat, lon;
    };
    const Row rows[] = {
        {"Modellflugplatz Am Lerchenfeld", "Feldweg 3", "74821", "Mosbach", 49.3521, 9.1442},
        {"Segelfluggelände Hohe Warte", "Hohe Warte 1", "97980", "Bad Mergentheim", 49.4920,
         9.7731},
        {"Hallenflug Sporthalle Süd", "Schulstraße 12", "74072", "Heilbronn", 49.1330, 9.2101},
    };
    std::vector<Site> sites;
    for (const Row &row : rows) {
        TOrt ort;
        ort.SetOrtsName(QString::fromUtf8(row.name));
        ort.Strasse = QString::fromUtf8(row.street);
        // Postal codes are plain digits, while names and streets are converted from UTF-8 because
        // they hold umlauts.
        ort.Plz = QString::fromLatin1(row.plz);
        ort.Ort = QString::fromUtf8(row.town);
        ort.Latitude = row.lat;
        ort.Longitude = row.lon;
        if (!ort.Save(db.tbOrte()))
            throw std::runtime_error("could not save a site");
        sites.push_back({ort.ID(), ort.OrtsName()});
    }
    return sites;
}

// Saves 60 models, each of a kind drawn at random; the suffix "#1" to "#60" keeps every
// designation distinct even when kinds repeat.
std::vector<Model> AddModels(TVantorelDBManager &db, Rng &rng)
{
    struct Kind {
        const char *prefix;
        TFlugModellTyp typ;
        TModellMotorTyp motor;
        TGewichtsKlasse gewicht;
    };
    const Kind kinds[] = {
        {"Extra 330", fmt_Motorflugzeug, mt_Elektrisch, kg_bis_12kg},
        {"Piper J-3 Cub", fmt_Motorflugzeug, mt_Verbrenner, kg_bis_12kg},
        {"Ka 8 1:3", fmt_Segler, mt_Ohne, kg_bis_25kg},
        {"ASW 28", fmt_Segler, mt_Elektrisch, kg_bis_12kg},
        {"T-Rex 700", fmt_Hubschrauber, mt_Elektrisch, gk_bis_2kg},
        {"Quad 5 Zoll", fmt_Multikopter, mt_Elektrisch, gk_bis_250g},
        {"L-39 Albatros", fmt_Motorflugzeug, mt_Turbine, kg_bis_25kg},
        {"Easy Glider", fmt_Segler, mt_Elektrisch, gk_bis_2kg},
    };
    // 2.4 GHz is listed three times, so about 60 % of models use it and about 20 % each use 35 and
    // 40 MHz.
    const std::vector<TFrequenz> frequencies = {f_2400MHz, f_2400MHz, f_2400MHz, f_35MHz, f_40MHz};
    std::vector<Model> models;
    for (int i = 0; i < 60; ++i) {
        const Kind &kind = kinds[Uniform(rng, 0, int(std::size(kinds)) - 1)];
        TFlugmodell modell;
        modell.SetModellBezeichnung(
            QStringLiteral("%1 #%2").arg(QString::fromUtf8(kind.prefix)).arg(i + 1));
        modell.ModellTypCodes = {kind.typ};
        modell.MotorTypCodes = {kind.motor};
        modell.GewichtsKlasse = kind.gewicht;
        modell.Frequenz = Pick(rng, frequencies);
        // Only the older frequencies get a channel number (50..90); a 2.4 GHz model keeps an empty
        // channel.
        modell.Kanal =
            modell.Frequenz == f_2400MHz ? QString() : QString::number(Uniform(rng, 50, 90));
        if (!modell.Save(db.tbFlugmodelle()))
            throw std::runtime_error("could not save a model");
        models.push_back({modell.ID(), modell.ModellBezeichnung(), modell.ModellTypCodes,
                          modell.MotorTypCodes, modell.GewichtsKlasse, modell.Frequenz,
                          modell.Kanal});
    }
    return models;
}

// --- entries -----------------------------------------------------------------

const char *const kInsertEntry =
    "INSERT INTO tbVantorel (SteuererID, ModellID, OrtID, PilotenName, Start, Ende, "
    "Modellbezeichnung, ModellTypCodes, MotorTypCodes, Gewichtsklassen, Aufstiegsort, "
    "FrequenzCodes, Kanal, Notizen, istFlugleiter, hatSchulungsnachweis, wurdeImportiert, "
    "istGueltig, Unterschrift) VALUES (:SteuererID, :ModellID, :OrtID, :PilotenName, :Start, "
    ":Ende, :Modellbezeichnung, :ModellTypCodes, :MotorTypCodes, :Gewichtsklassen, "
    ":Aufstiegsort, :FrequenzCodes, :Kanal, :Notizen, :istFlugleiter, :hatSchulungsnachweis, "
    ":wurdeImportiert, :istGueltig, :Unterschrift)";

// Filled by main before AddEntries; every vector must be non-empty for Pick, and sites must hold
// at least three entries for the indices used in SetEntryParams.
struct MasterData {
    std::vector<Pilot> pilots;
    std::vector<Site> sites;
    std::vector<Model> models;
    std::vector<QByteArray> signatures;
};

// Binds all 19 parameters of kInsertEntry on the one prepared query; both branches set every
// parameter, so nothing from the previous row is carried over.
void SetEntryParams(DbQuery &insert, Rng &rng, const MasterData &data, TDateTime start,
                    TDateTime ende)
{
    static const std::vector<QString> notes = {
        "Landung etwas hart, Fahrwerk prüfen",
        "Seitenwind, zwei Platzrunden",
        "Erstflug nach Reparatur, alles in Ordnung",
        "Akku nach 8 Minuten gewechselt",
        "Thermik gut, Höhe ca. 250 m",
        "Schulungsflug mit Lehrer-Schüler-Anlage",
        "Motor lief unrund, Vergaser nachstellen",
        "Vorführung am Tag der offenen Tür",
    };
    const Pilot &pilot = Pick(rng, data.pilots);
    // Site 0 in 85 % of entries, otherwise site 1 or 2 with equal odds (about 7.5 % each).
    const Site &site = data.sites[size_t(Chance(rng, 0.85) ? 0 : Uniform(rng, 1, 2))];
    // About 2 % of entries record a flight-director duty rather than a flight with a model.
    const bool flugleiter = Chance(rng, 0.02);
    auto param = [&](const char *name) -> DbParam & {
        return insert.ParamByName(QString::fromLatin1(name));
    };

    param("SteuererID").SetAsInteger(pilot.id);
    param("OrtID").SetAsInteger(site.id);
    param("PilotenName").SetAsString(pilot.name);
    param("Start").SetAsDateTime(start);
    param("Ende").SetAsDateTime(ende);
    param("Aufstiegsort").SetAsString(site.name);
    param("istFlugleiter").SetAsBoolean(flugleiter);
    param("hatSchulungsnachweis").SetAsBoolean(pilot.schulung);
    param("wurdeImportiert").SetAsBoolean(Chance(rng, 0.1));
    // About 0.5 % of entries are marked invalid; about 10 % are marked imported.
    param("istGueltig").SetAsBoolean(!Chance(rng, 0.005));
    param("Notizen").SetAsString(Chance(rng, 0.3) ? Pick(rng, notes) : QString());
    param("Unterschrift").SetAsBlob(Pick(rng, data.signatures));
    // A flight-director entry has model id -1, a fixed designation and empty code, frequency and
    // channel texts.
    if (flugleiter) {
        param("ModellID").SetAsInteger(-1);
        param("Modellbezeichnung").SetAsString(QStringLiteral("Flugleiter"));
        for (const char *name :
             {"ModellTypCodes", "MotorTypCodes", "Gewichtsklassen", "FrequenzCodes", "Kanal"})
            param(name).SetAsString(QString());
        return;
    }
    // Codes are bound as text from the model's saved sets; Gewichtsklassen and FrequenzCodes wrap
    // the model's single value in a code set first.
    const Model &model = Pick(rng, data.models);
    param("ModellID").SetAsInteger(model.id);
    param("Modellbezeichnung").SetAsString(model.bezeichnung);
    param("ModellTypCodes")
        .SetAsString(ModellTypCodesToStr(model.typen, true, false, QStringLiteral(", ")));
    param("MotorTypCodes")
        .SetAsString(MotorTypCodesToStr(model.motoren, true, false, QStringLiteral(", ")));
    param("Gewichtsklassen")
        .SetAsString(GewichtsCodesToStr(TGewichtsCodes{model.gewicht}, true, false));
    param("FrequenzCodes")
        .SetAsString(FrequenzCodesToStr(TFrequenzCodes{model.frequenz}, true, false, false));
    param("Kanal").SetAsString(model.kanal);
}

// Entries in date order (so ids follow the calendar), spread evenly over the
// days; within a day the starts rise from 08:00, each flight 4 to 25 minutes.
void AddEntries(TVantorelDBManager &db, Rng &rng, const MasterData &data, int count)
{
    // Dates are day numbers, so adding `day` moves whole days and EncodeTime adds the time of day.
    const TDateTime firstDay = EncodeDate(2022, 1, 1);
    const int days = int(EncodeDate(2022 + kYears, 1, 1) - firstDay);
    DbQuery insert(db.Connection());
    insert.SetSQL(QString::fromLatin1(kInsertEntry));

    // A single transaction wraps all inserts, so they are not committed one by one; Commit is
    // reached only after every insert has run.
    DbTransaction transaction(db.Connection());
    int written = 0;
    for (int day = 0; day < days && written < count; ++day) {
        // The cumulative share floor(count*(day+1)/days) minus the entries already written spreads
        // the remainder evenly and reaches exactly `count` on the last day. With 200000 entries
        // and 1096 days, day 0 gets 182, day 1 gets 364-182 = 182, and day 2 gets 547-364 = 183.
        const int perDay = int((qint64(count) * (day + 1)) / days) - written;
        const int spanSeconds = 12 * 3600;
        int second = 8 * 3600;
        for (int i = 0; i < perDay; ++i) {
            // Steps are drawn from 0 to 2*12h/perDay, so on average they fill twelve hours from
            // 08:00; with 182 per day the step is at most 474 s. Starts are capped at 20:00, and
            // max(1, …) keeps the upper bound at least 1 when perDay is large.
            second = std::min(
                second + Uniform(rng, 0, std::max(1, 2 * spanSeconds / std::max(perDay, 1))),
                20 * 3600);
            const int duration = Uniform(rng, 4 * 60, 25 * 60);
            const TDateTime start =
                firstDay + day + EncodeTime(second / 3600, second / 60 % 60, second % 60);
            // The end is capped at 23:59 so that it stays on the same day as the start.
            const int endSecond = std::min(second + duration, 23 * 3600 + 59 * 60);
            const TDateTime ende =
                firstDay + day + EncodeTime(endSecond / 3600, endSecond / 60 % 60, endSecond % 60);
            SetEntryParams(insert, rng, data, start, ende);
            insert.ExecSQL();
            // Progress is printed every 20000 entries and flushed at once, so it appears even when
            // output is piped.
            if (++written % 20000 == 0) {
                std::printf("  %d entries\n", written);
                std::fflush(stdout);
            }
        }
    }
    transaction.Commit();
}

// Exit code 2 marks bad arguments, apart from 1 for failures.
int Usage()
{
    std::fprintf(stderr, "usage: make_logbook <folder> [entries = 200000]\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    // The offscreen platform lets the program run without a display unless the caller chose
    // another platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // QImage and QPainter want one
    const QStringList args = app.arguments();
    if (args.size() < 2 || args.size() > 3)
        return Usage();
    bool ok = true;
    // A non-number makes `ok` false; 0 is allowed and gives a logbook with master data only.
    const int count = args.size() == 3 ? args[2].toInt(&ok) : 200000;
    if (!ok || count < 0)
        return Usage();

    // Made absolute because the working folder changes below.
    const QString target = QFileInfo(args[1]).absoluteFilePath();
    if (QFileInfo::exists(target)) {
        std::fprintf(stderr, "%s exists already; remove it to make it anew\n", qPrintable(target));
        return 1;
    }
    const QString scratch = target + QStringLiteral(".part");
    QDir(scratch).removeRecursively(); // left over from an interrupted run
    // TVantorelDBManager creates the logbook in the current folder, so the program enters the
    // scratch folder first.
    if (!QDir().mkpath(scratch) || !QDir::setCurrent(scratch)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(scratch));
        return 1;
    }

    QElapsedTimer timer;
    timer.start();
    try {
        // A fixed seed makes two runs with the same count write the same contents.
        Rng rng(20240607);
        MasterData data;
        for (int i = 0; i < kSignatureVariants; ++i)
            data.signatures.push_back(MakeSignature(rng));
        std::printf("signatures:");
        for (const QByteArray &png : data.signatures)
            std::printf(" %lld", static_cast<long long>(png.size()));
        std::printf(" bytes\n");

        // Declared inside the try block, so the manager is destroyed before the scratch folder is
        // renamed.
        TVantorelDBManager db;
        if (!db.HasConnection() || !db.EinstConnectOK()) {
            std::fprintf(stderr, "cannot create the logbook in %s\n", qPrintable(scratch));
            return 1;
        }
        // Signatures come first because pilots take one; pilots, sites and models must exist
        // before entries pick from them.
        data.pilots = AddPilots(db, rng, data.signatures.front());
        data.sites = AddSites(db);
        data.models = AddModels(db, rng);
        AddEntries(db, rng, data, count);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "failed: %s\n", e.what());
        return 1;
    }

    // The program leaves the scratch folder before renaming it into place.
    QDir::setCurrent(QDir::rootPath());
    if (!QDir().rename(scratch, target)) {
        std::fprintf(stderr, "cannot rename %s to %s\n", qPrintable(scratch), qPrintable(target));
        return 1;
    }
    // The size is measured at the new path, after the rename.
    const double megabytes =
        QFileInfo(QDir(target).filePath(QStringLiteral("Vantorel.db"))).size() / 1e6;
    std::printf("%s: %d entries, %.1f MB, %.1f s\n", qPrintable(target), count, megabytes,
                timer.elapsed() / 1000.0);
    return 0;
}
