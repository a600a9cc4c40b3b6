// The addresses the window hands to the desktop: the drone-zone maps (by
// interface language) and the privacy notice, a local file shipped next to
// the program.
#pragma once

#include "SprachenBasisLib.h"

#include <QCoreApplication>
#include <QDir>
#include <QString>

namespace VantorelLinks {

inline const QString kDrohnenKarteDe = QStringLiteral("https://maptool-dipul.dfs.de/");
inline const QString kDrohnenKarteEs = QStringLiteral("https://drones.enaire.es/");
inline const QString kDatenschutzDatei = QStringLiteral("Datenschutzerklaerung.html");

// Spanish and Catalan users get the Spanish map; everyone else the German
// one, in German or English.
inline QString DrohnenKarteUrl(TAppLanguage language)
{
    switch (language) {
    case TAppLanguage::de:
        return kDrohnenKarteDe + QStringLiteral("?language=de");
    case TAppLanguage::es:
    case TAppLanguage::ca:
        return kDrohnenKarteEs;
    default:
        return kDrohnenKarteDe + QStringLiteral("?language=en");
    }
}

// The privacy notice lies next to the program's executable.
inline QString DatenschutzDateiName()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(kDatenschutzDatei);
}

} // namespace VantorelLinks
