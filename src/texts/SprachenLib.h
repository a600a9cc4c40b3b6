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

class TSprachmanager : public TSprachValues {
public:
    TSprachmanager() = default;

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
    void LoadDialogTexts(TAppLanguage language);

    QPointer<QWidget> fForm; // not owned
    // Qt's own texts (the buttons "Ja", "Abbrechen" of message boxes and
    // dialogs) for the active built-in language, installed while it is
    // active; none for the custom language, where the system's stay.
    std::unique_ptr<QTranslator> fDialogTexts;
    TAppLanguage fDialogTextsLanguage = TAppLanguage::custom;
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
