// The window after a language switch on the settings page: every text of
// every page that the tables translate follows the switch, into each
// built-in language and into the custom one. A German text left over is
// found by comparing every shown text with the German table.
#include "PageTestSupport.h"

#include "Controls.h"
#include "SprachenLib.h"

#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace {

// The interface back in German whatever a test did.
struct GermanAgain {
    ~GermanAgain() { Sprachmanager().SetLanguage(TAppLanguage::de); }
};

// A custom language that marks every row, so that no German text can pass
// for its translation.
void WriteCustomLanguage()
{
    QByteArray data;
    for (const QString &german : Sprachmanager().DeutscheVorlage())
        data += (german + u'=' + QStringLiteral("X-") + german.trimmed()).toUtf8() + "\r\n";
    QFile file(Sprachmanager().GetCustomFileName());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(data);
}

// The texts a user sees on a control: captions, hints, tabs, list and choice
// items, memo lines.
QStringList TextsOf(QWidget *control)
{
    QStringList texts{control->toolTip()};
    if (auto *label = qobject_cast<QLabel *>(control))
        texts << label->text();
    else if (auto *button = qobject_cast<QAbstractButton *>(control))
        texts << button->text();
    else if (auto *tabs = qobject_cast<QTabBar *>(control))
        for (int i = 0; i < tabs->count(); ++i)
            texts << tabs->tabText(i) << tabs->tabToolTip(i);
    else if (auto *list = qobject_cast<QListWidget *>(control))
        for (int i = 0; i < list->count(); ++i)
            texts << list->item(i)->text() << list->item(i)->toolTip();
    else if (auto *combo = qobject_cast<QComboBox *>(control))
        for (int i = 0; i < combo->count(); ++i)
            texts << combo->itemText(i);
    else if (auto *edit = qobject_cast<QLineEdit *>(control))
        texts << edit->placeholderText();
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(control))
        texts << plain->toPlainText().split(u'\n');
    else if (auto *expander = qobject_cast<Expander *>(control))
        texts << expander->text();
    return texts;
}

// Compares shown texts with the tables of the active language, which was
// reached through German as the settings page does it.
class LeftoverFinder {
  public:
    LeftoverFinder()
    {
        for (const QString &german : Sprachmanager().DeutscheVorlage()) {
            if (german.trimmed().isEmpty())
                continue;
            const QString translated = TranslateStr(german);
            fTranslated.insert(translated);
            if (translated != german)
                fGerman << german;
        }
    }

    // The German row the text is (alone, or as "Pilot (3):" or "Gerät ID: …"
    // put together), when the active language has another text for it.
    QString GermanRowIn(const QString &text) const
    {
        const QString shown = text.trimmed();
        if (shown.isEmpty() || fTranslated.contains(shown))
            return {};
        static const QRegularExpression numbered(QStringLiteral("^(.+) \\(\\d+\\):$"));
        const QRegularExpressionMatch match = numbered.match(shown);
        for (const QString &german : fGerman) {
            if (shown.compare(german, Qt::CaseInsensitive) == 0)
                return german;
            if (match.hasMatch() && match.captured(1).compare(german, Qt::CaseInsensitive) == 0)
                return german;
            if (german.endsWith(u':') && shown.startsWith(german + u' '))
                return german;
        }
        return {};
    }

    void Check(QWidget *root, const QString &where, QStringList &leftovers) const
    {
        QList<QWidget *> controls = root->findChildren<QWidget *>();
        controls.prepend(root);
        for (QWidget *control : controls) {
            if (!control->isVisible())
                continue;
            for (const QString &text : TextsOf(control))
                if (const QString german = GermanRowIn(text); !german.isEmpty())
                    leftovers
                        << QStringLiteral("%1 %2: \"%3\"").arg(where, control->objectName(), text);
        }
    }

  private:
    QSet<QString> fTranslated;
    QStringList fGerman;
};

// Every page of the window as the user reaches it, each checked while shown;
// the side menu and the menus' items too.
QStringList LeftoversOfEveryPage(TVantorelMainDlg &w)
{
    const LeftoverFinder finder;
    QStringList leftovers;
    for (auto *expander : w.findChildren<Expander *>())
        expander->setExpanded(true);
    for (int i = 0; i < w.TabControl1->count(); ++i) {
        QWidget *page = w.TabControl1->widget(i);
        if (page == w.tabQRScanner)
            continue; // shows no table text; without a camera it is never shown
        w.ShowTab(page);
        QTest::qWait(5);
        // Each tab of a page's tab control in turn.
        const QList<QTabWidget *> tabControls = page->findChildren<QTabWidget *>();
        for (QTabWidget *tabs : tabControls) {
            for (int t = 0; t < tabs->count(); ++t) {
                tabs->setCurrentIndex(t);
                finder.Check(&w, page->objectName() + u'/' + QString::number(t), leftovers);
            }
            tabs->setCurrentIndex(0);
        }
        if (tabControls.isEmpty())
            finder.Check(&w, page->objectName(), leftovers);
    }
    w.ShowTab(w.tabUebersicht);
    click(w, "btMenu");
    finder.Check(&w, QStringLiteral("menu"), leftovers);
    click(w, "btMenu");
    for (QAction *action : w.findChildren<QAction *>())
        if (const QString german = finder.GermanRowIn(action->text()); !german.isEmpty())
            leftovers
                << QStringLiteral("action %1: \"%2\"").arg(action->objectName(), action->text());
    leftovers.removeDuplicates();
    return leftovers;
}

} // namespace

TEST(LanguageSwitch, EveryTableTextOfEveryPageFollowsEachLanguage)
{
    GermanAgain german;
    WindowHarness h;
    h.AddOrt(QStringLiteral("Nord"));
    const int pilot = h.AddPilot(QStringLiteral("Huber"), QStringLiteral("Anna"));
    h.AddModell(QStringLiteral("Segler 1"));
    h.AddEintrag(QStringLiteral("Huber, Anna"), QStringLiteral("Nord"),
                 EncodeDateTime(2026, 6, 13, 9, 0, 0), 0);
    TVantorelMainDlg &w = h.Open();
    h.Dialogs().Clear();
    WriteCustomLanguage();
    // The pilot is chosen, so that its label carries its id.
    selectId(w, "cbPilot", pilot);
    ASSERT_NE(w.GetSelectedPilot(), nullptr);

    auto *language = find<QComboBox>(&w, QStringLiteral("cbLanguage"));
    const struct {
        TAppLanguage language;
        const char *name;
    } languages[] = {{TAppLanguage::en, "en"},
                     {TAppLanguage::es, "es"},
                     {TAppLanguage::it, "it"},
                     {TAppLanguage::ca, "ca"},
                     {TAppLanguage::custom, "custom"}};
    for (const auto &c : languages) {
        SCOPED_TRACE(c.name);
        w.ShowTab(w.tabAppEinstellungen);
        language->setCurrentIndex(static_cast<int>(c.language));
        ASSERT_EQ(Sprachmanager().GetLanguage(), c.language);
        const QStringList leftovers = LeftoversOfEveryPage(w);
        EXPECT_TRUE(leftovers.isEmpty()) << leftovers.join(u'\n').toStdString();
    }
    // German again: the same walk finds the German texts in place.
    w.ShowTab(w.tabAppEinstellungen);
    language->setCurrentIndex(0);
    EXPECT_EQ(find<QLabel>(&w, QStringLiteral("lbBezPilot"))->text(),
              QStringLiteral("Pilot (%1):").arg(w.GetSelectedPilot()->SteuererID()));
    EXPECT_EQ(w.tabControlEingabeMode->tabText(0), QStringLiteral("Pilot/Modell"));
}
