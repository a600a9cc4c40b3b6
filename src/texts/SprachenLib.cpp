#include "SprachenLib.h"

#include "Controls.h"
#include "TextUtils.h"

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QLibraryInfo>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabBar>
#include <QTextEdit>
#include <QToolButton>

#include <array>
#include <atomic>
#include <memory>

namespace {

std::unique_ptr<TSprachmanager> gManager;
std::atomic<TSprachmanager *> gManagerPtr{nullptr};

// The locale whose names Qt's controls use in the language: Qt's English
// for the custom language, as for its texts.
QLocale DialogLocale(TAppLanguage language)
{
    switch (language) {
    case TAppLanguage::de: return QLocale(QLocale::German, QLocale::Germany);
    case TAppLanguage::es: return QLocale(QLocale::Spanish, QLocale::Spain);
    case TAppLanguage::it: return QLocale(QLocale::Italian, QLocale::Italy);
    case TAppLanguage::ca: return QLocale(QLocale::Catalan, QLocale::Spain);
    case TAppLanguage::en:
    case TAppLanguage::custom: break;
    }
    return QLocale(QLocale::English, QLocale::UnitedKingdom);
}

// The action's tool tip is its own only when it differs from the text.
bool HasOwnToolTip(const QAction *action)
{
    QString plain = action->text();
    plain.remove(u'&');
    return !action->toolTip().isEmpty() && action->toolTip() != plain;
}

} // namespace

TSprachmanager &Sprachmanager()
{
    if (!gManager) {
        gManager = std::make_unique<TSprachmanager>();
        gManagerPtr = gManager.get();
    }
    return *gManager;
}

void FreeSprachmanager()
{
    gManagerPtr = nullptr;
    gManager.reset();
}

QString TranslateStr(const QString &text)
{
    const TSprachmanager *manager = gManagerPtr.load();
    return manager ? manager->TranslateText(text) : text;
}

QString TranslateLines(const QString &text)
{
    const TSprachmanager *manager = gManagerPtr.load();
    if (!manager)
        return text;
    QString result;
    for (const QString &line : SplitLines(text))
        result += manager->TranslateText(line) + QStringLiteral("\r\n");
    return result;
}

QString TSprachmanager::TranslateText(const QString &text) const
{
    QReadLocker lock(&fTranslateLock);
    for (const auto &[source, target] : slTranslate) {
        if (source.compare(text, Qt::CaseInsensitive) == 0)
            return target.isEmpty() ? text : target;
    }
    return text;
}

TSprachmanager::TSprachmanager() { LoadDialogTexts(fAktLang); }

void TSprachmanager::SetLanguage(TAppLanguage language)
{
    if (language != fAktLang) {
        SetAktLang(language);
        LoadSprache(language);
        TranslateForm();
    }
    LoadDialogTexts(language);
    // The names of months and days Qt's controls show (a date's calendar)
    // speak the language too; the logbook's own formats stay as they are.
    if (fForm)
        fForm->setLocale(DialogLocale(language));
}

void TSprachmanager::LoadDialogTexts(TAppLanguage language)
{
    static constexpr std::array<const char *, 5> kCodes{"de", "en", "es", "it", "ca"};
    if (fDialogTextsLanguage == language || !QCoreApplication::instance())
        return;
    fDialogTexts.clear(); // each takes itself out of the application
    fDialogTextsLanguage = language;
    const auto index = static_cast<size_t>(language);
    if (index >= kCodes.size())
        return; // the custom language: Qt's own English
    // The widgets' texts, and those of the camera.
    for (const char *catalogue : {"qtbase_", "qtmultimedia_"}) {
        auto texts = std::make_unique<QTranslator>();
        if (texts->load(QLatin1String(catalogue) + QLatin1String(kCodes[index]),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
            QCoreApplication::installTranslator(texts.get()))
            fDialogTexts.push_back(std::move(texts));
    }
}

void TSprachmanager::TranslateForm()
{
    if (!fForm)
        return;
    // The set of objects is taken once, before any text changes. Setting a
    // text may replace a control's inner objects, so each is watched.
    QList<QPointer<QObject>> objects;
    for (QObject *object : fForm->findChildren<QObject *>())
        if (object->isWidgetType() || qobject_cast<QAction *>(object))
            objects << object;
    for (const QPointer<QObject> &object : objects)
        if (object)
            TranslateObject(object);
}

QString TSprachmanager::TranslateMemoLines(const QString &text) const
{
    QStringList lines = text.split(u'\n');
    for (QString &line : lines)
        if (!line.isEmpty()) // empty lines stay where they are
            line = TranslateText(line);
    return lines.join(u'\n');
}

void TSprachmanager::TranslateObject(QObject *object)
{
    if (auto *action = qobject_cast<QAction *>(object)) {
        if (HasOwnToolTip(action))
            action->setToolTip(TranslateText(action->toolTip()));
        if (!action->text().isEmpty())
            action->setText(TranslateText(action->text()));
        return;
    }
    auto *widget = qobject_cast<QWidget *>(object);
    if (!widget)
        return; // timers, models, layouts and the like carry no texts
    // An expander's header is translated as the expander's text, once.
    if (auto *expander = qobject_cast<Expander *>(widget->parentWidget());
        expander && static_cast<QWidget *>(expander->header()) == widget)
        return;
    if (!widget->toolTip().isEmpty())
        widget->setToolTip(TranslateText(widget->toolTip()));

    if (auto *label = qobject_cast<QLabel *>(widget)) {
        if (!label->text().isEmpty())
            label->setText(TranslateText(label->text()));
    } else if (qobject_cast<QRadioButton *>(widget)) {
        // Radio buttons keep their texts, as edits and choice boxes do.
    } else if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
        if (!button->text().isEmpty())
            button->setText(TranslateText(button->text()));
    } else if (auto *tab = qobject_cast<TabItem *>(widget)) {
        if (!tab->text().isEmpty())
            tab->setText(TranslateText(tab->text()));
    } else if (auto *tabs = qobject_cast<QTabBar *>(widget)) {
        // The tabs of a tab control are tab items too, drawn by their bar.
        for (int i = 0; i < tabs->count(); ++i) {
            if (!tabs->tabToolTip(i).isEmpty())
                tabs->setTabToolTip(i, TranslateText(tabs->tabToolTip(i)));
            if (!tabs->tabText(i).isEmpty())
                tabs->setTabText(i, TranslateText(tabs->tabText(i)));
        }
    } else if (auto *plain = qobject_cast<QPlainTextEdit *>(widget)) {
        if (!plain->toPlainText().isEmpty())
            plain->setPlainText(TranslateMemoLines(plain->toPlainText()));
    } else if (auto *rich = qobject_cast<QTextEdit *>(widget)) {
        if (!rich->toPlainText().isEmpty())
            rich->setPlainText(TranslateMemoLines(rich->toPlainText()));
    } else if (auto *list = qobject_cast<QListWidget *>(widget)) {
        for (int i = 0; i < list->count(); ++i) {
            QListWidgetItem *item = list->item(i);
            if (!item->toolTip().isEmpty())
                item->setToolTip(TranslateText(item->toolTip()));
            if (!item->text().isEmpty())
                item->setText(TranslateText(item->text()));
        }
    } else if (auto *expander = qobject_cast<Expander *>(widget)) {
        if (!expander->text().isEmpty())
            expander->setText(TranslateText(expander->text()));
    }
}
