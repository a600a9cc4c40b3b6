// The language manager: the active interface language, the language switch,
// the translation of a form's texts, and the translate helpers that every
// subsystem calls with its German texts.
#pragma once

#include "SprachenBasisLib.h"

#include <QPointer>
#include <QString>
#include <QTranslator>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class TSprachmanager : public TSprachValues {
public:
    // German, as the interface starts; Qt's own texts speak German too.
    TSprachmanager();

    QWidget *Form() const { return fForm; }
    void SetForm(QWidget *form) { fForm = form; }

    TAppLanguage GetLanguage() const { return fAktLang; }
    // Switches to the language: the translation list maps the texts of the
    // language active until now onto the new one, then the form is
    // translated. Setting the active language again changes no text of
    // ours. Either way the dialogs' own buttons speak the language.
    void SetLanguage(TAppLanguage language);

    QString TranslateText(const QString &text) const;

private:
    void TranslateForm();
    void TranslateObject(QObject *object);
    QString TranslateMemoLines(const QString &text) const;
    // Qt's own texts (the buttons "Ja", "Abbrechen" of message boxes, the
    // labels of the file chooser) in the language: those of a built-in
    // language; Qt's own English for the custom language, whose language
    // nobody knows. The earlier language's texts go out first.
    void LoadDialogTexts(TAppLanguage language);

    QPointer<QWidget> fForm; // not owned
    // Installed while their language is active; the only Qt texts installed.
    std::vector<std::unique_ptr<QTranslator>> fDialogTexts;
    std::optional<TAppLanguage> fDialogTextsLanguage;
};

// The one manager, created on the first call (main thread only).
TSprachmanager &Sprachmanager();
// Frees the manager at program end, before the application object goes.
void FreeSprachmanager();

// The German text in the active language; unchanged while no manager exists.
QString TranslateStr(const QString &text);
// A text of several lines translated line by line and joined with CR LF
// after every line; unchanged while no manager exists.
QString TranslateLines(const QString &text);

// Marks a German text that reaches the translate helpers later, kept in a
// table or handed on to a helper that translates it. It changes nothing; the
// check of the sources finds the texts in it and asks for their rows.
#define TRANSLATABLE(text) text
