// Short hands of the page tests: an edit or a button of the window by its
// object name, a tap on a button, and choosing an object in a choice by id.
#pragma once

#include "WindowHarness.h"

#include "AnsiCodec.h"
#include "SprachenBasisLib.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>

#include <gtest/gtest.h>

inline QLineEdit *edit(TVantorelMainDlg &w, const char *name)
{
    return find<QLineEdit>(&w, QString::fromLatin1(name));
}

inline void click(TVantorelMainDlg &w, const char *name)
{
    auto *button = find<QAbstractButton>(&w, QString::fromLatin1(name));
    ASSERT_NE(button, nullptr) << name;
    button->click();
}

// Selects the item with that id in a choice box (its item data).
inline void selectId(TVantorelMainDlg &w, const char *combo, int id)
{
    auto *box = find<QComboBox>(&w, QString::fromLatin1(combo));
    box->setCurrentIndex(box->findData(id));
}

// The remark texts a new installation starts with, as the language gives
// them.
inline QStringList DefaultRemarkTexts(TAppLanguage language)
{
    switch (language) {
    case TAppLanguage::en:
        return {"Flight in the open category", "Alternating flight director", "Guest pilot",
                "+ airspace observer"};
    case TAppLanguage::es:
        return {"Vuelo en la categoría abierta", "Director de vuelo por turnos", "Piloto invitado",
                "+ observador del espacio aéreo"};
    case TAppLanguage::it:
        return {"Volo nella categoria aperta", "Direttore di volo a turno", "Pilota ospite",
                "+ osservatore dello spazio aereo"};
    case TAppLanguage::ca:
        return {"Vol en la categoria oberta", "Director de vol per torns", "Pilot convidat",
                "+ observador de l'espai aeri"};
    case TAppLanguage::de:
    case TAppLanguage::custom:
        break;
    }
    return {"Flug in der offenen Kategorie", "Flugleiter im Wechsel", "Gastpilot",
            "+ Luftraumbeobachter"};
}

// The remark-texts file's texts as the program reads them (UTF-8 after its
// mark, else the 8-bit code page), each line ended by CR LF; "(no file)"
// without one.
inline QString RemarkTextsFile(WindowHarness &h)
{
    QFile file(h.File(QStringLiteral("VantorelTexte.txt")));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("(no file)");
    const QByteArray bytes = file.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    return AnsiCodec::Decode(bytes);
}

// The texts as that file holds them.
inline QString AsRemarkTextsFile(const QStringList &texts)
{
    return texts.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}
