// Windows on a 480 by 800 portrait screen (the offscreen platform told so by
// its configuration file): nothing lies beyond the screen's edges.
#include "PageTestSupport.h"

#include "LanguageEditFrm.h"
#include "SprachenLib.h"

#include <QListWidget>
#include <QScreen>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace {

constexpr int kScreenWidth = 480;

QRect ScreenArea()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

} // namespace

TEST(PortraitScreen, TheTestRunsOnAPortraitScreen)
{
    EXPECT_EQ(ScreenArea().size(), QSize(kScreenWidth, 800))
        << "run with QT_QPA_PLATFORM=offscreen:configfile=<fixtures>/screens/portrait-480x800.json";
}

// The editor never reaches beyond the screen: its scroll bar stays on it.
TEST(PortraitScreen, LanguageEditorStaysOnTheScreen)
{
    TempWorkDir app;
    Sprachmanager().SetAppPath(app.Path());
    RecordingDialogs dialogs;
    QPointer<TLanguageDlg> dlg = new TLanguageDlg;
    dlg->show();
    auto *list = dlg->findChild<QListWidget *>(QStringLiteral("lbSprache"));
    ASSERT_TRUE(ProcessEventsUntil([&] { return list->count() > 0; }));
    QTest::qWait(20);
    const QRect area = ScreenArea();
    EXPECT_TRUE(area.contains(dlg->frameGeometry())) << dlg->frameGeometry().width();
    EXPECT_LE(dlg->width(), kScreenWidth);
    EXPECT_EQ(dlg->height(), 480) << "as high as its own size where the screen has room";
    QScrollBar *bar = list->verticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    EXPECT_TRUE(area.contains(QRect(bar->mapToGlobal(QPoint(0, 0)), bar->size())));
    delete dlg.data();
    Sprachmanager().SetAppPath(QString());
}
