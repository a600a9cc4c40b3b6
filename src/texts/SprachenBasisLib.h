// The built-in user-text tables, the custom language file and the
// translation list that maps one language's texts onto another's, row by row.
#pragma once

#include "SprachTabellen.h"

#include <QReadWriteLock>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

enum class TAppLanguage { de = 0, en = 1, es = 2, it = 3, ca = 4, custom = 5 };

using TSprachArray = QStringList;

class TSprachValues {
public:
    TSprachValues();
    virtual ~TSprachValues() = default;

    QString AppPath() const { return fAppPath; }
    void SetAppPath(const QString &path) { fAppPath = path; }

    TSprachArray DeutscheVorlage() const;
    TSprachArray ExterneSprache() const;
    QString GetCustomFileName() const;
    // Drops the blank lines of the list; false (with a message) when more
    // lines remain than the tables have rows.
    bool CheckFileOk(QStringList &lines) const;
    // The checked lines of a language file, read as UTF-8 or else in the
    // ANSI code page; nothing when it cannot be read or fails the check.
    std::optional<QStringList> ReadLanguageLines(const QString &fileName) const;
    // The translation of each table row: the part after the first "=" of the
    // line at that position, empty without "=" and past the last line.
    static TSprachArray TranslationsOf(const QStringList &lines);
    void LoadSprache(TAppLanguage language);

    // A copy of the translation list: pairs of former and active text.
    std::vector<std::pair<QString, QString>> Translate() const;

    // The rows of every table.
    static int TextCount();
    // The German text as the built-in table of the language gives it; the
    // text itself for the custom language and for a text of no row.
    static QString BuiltInText(TAppLanguage language, const QString &german);

  protected:
    void SetAktLang(TAppLanguage language);
    TSprachArray TableOf(TAppLanguage language) const;

    TSprachArray EnglischeSprache() const;
    TSprachArray SpanischeSprache() const;
    TSprachArray ItalienischeSprache() const;
    TSprachArray KatalanischeSprache() const;

    QString fAppPath;
    TAppLanguage fAktLang = TAppLanguage::de;
    TSprachArray quelle;
    // Read by workers through the translate helpers while a language switch
    // on the main thread may rebuild it.
    mutable QReadWriteLock fTranslateLock;
    std::vector<std::pair<QString, QString>> slTranslate;
};
