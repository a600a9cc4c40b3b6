// The main window at start, shown as the program shows it, on an upright
// touch screen of 480 by 800, a desktop of 1280 by 800 and a laptop of 1366
// by 768 (the offscreen platform told so by its configuration file). It runs
// twice: once with a frame around each window, as a window manager puts it,
// and once without any, where no manager runs and none is ever told.
#include "WindowHarness.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace {

constexpr QSize kDesigned(480, 800);

QRect OnScreen(QWidget *control)
{
    return {control->mapToGlobal(QPoint(0, 0)), control->size()};
}

} // namespace

TEST(StartGeometry, TheTestHasItsThreeScreens)
{
    QStringList names;
    for (QScreen *screen : QGuiApplication::screens())
        names << screen->name();
    names.sort();
    EXPECT_EQ(names, QStringList({"Desktop", "Laptop", "Portrait"}))
        << "run with "
           "QT_QPA_PLATFORM=offscreen:configfile=<fixtures>/screens/portrait-desktop-laptop.json";
}

// The whole window, frame included, lies on the screen's free area: on the
// upright screen it fills it, elsewhere it has its designed width and as
// much of its designed height as the screen gives. The sign-in, sign-off and
// timer buttons are on the screen with it.
TEST(StartGeometry, TheWholeWindowStandsOnItsScreen)
{
    for (QScreen *screen : QGuiApplication::screens()) {
        SCOPED_TRACE(screen->name().toStdString());
        const QRect area = screen->availableGeometry();
        WindowHarness h;
        h.AddOrt(QStringLiteral("Modellflugplatz Nord"));
        h.AddPilot(QStringLiteral("Huber"), QStringLiteral("Anna"));
        h.AddModell(QStringLiteral("Segler 4m"));
        h.Seed().SetShowModeTimer(true);
        TVantorelMainDlg &w = h.OpenAsProgram(screen);
        const bool upright = area.height() > area.width();
        const auto stands = [&] {
            const QSize frame = w.frameGeometry().size() - w.size();
            const QSize outer = upright ? area.size() : (kDesigned + frame).boundedTo(area.size());
            return area.contains(w.frameGeometry()) && w.frameGeometry().size() == outer;
        };
        // Where no frame is told, the window waits a moment for one.
        EXPECT_TRUE(waitUntil(stands))
            << "the frame stands at " << w.frameGeometry().x() << "," << w.frameGeometry().y()
            << " " << w.frameGeometry().width() << "x" << w.frameGeometry().height();
        EXPECT_EQ(w.screen(), screen);
        if (!upright) {
            EXPECT_EQ(w.width(), kDesigned.width());
        }
        for (const char *name : {"btAnmelden", "btPilotAbmelden"}) {
            auto *button = find<QPushButton>(&w, QLatin1String(name));
            ASSERT_TRUE(button->isVisible()) << name;
            EXPECT_TRUE(area.contains(OnScreen(button))) << name;
        }
        w.tabControlEingabeMode->setCurrentWidget(w.tabModeTimer);
        QTest::qWait(10);
        for (const char *name : {"btTimeStart", "btTimeStop"}) {
            auto *button = find<QPushButton>(&w, QLatin1String(name));
            ASSERT_TRUE(button->isVisible()) << name;
            EXPECT_TRUE(area.contains(OnScreen(button))) << name;
        }
    }
}
