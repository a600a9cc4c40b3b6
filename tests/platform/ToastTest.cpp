// The toast of the message-box service: a note near the bottom of the
// window that goes by itself.
#include "DialogService.h"

#include "TestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

const QString kPath = QStringLiteral(
    "/home/pilot/Vantorel/Export/Vantorel_050324_3F2504E04F8911D39A0C0305E82C3301.CSV");

QLabel *Toast(QWidget &window)
{
    return window.findChild<QLabel *>(QStringLiteral("Toast"));
}

// A message that names a file on a narrow window: the path wraps inside the
// note, so every character can be read, and the note stays long enough to
// read it before it goes by itself.
TEST(Toast, ALongPathWrapsInsideTheNoteAndStaysLongerToBeRead)
{
    QWidget window;
    window.resize(480, 800);
    window.show();
    const QString text = QStringLiteral("Mailweitergabe nicht möglich.\r\n") + kPath;
    MessageBoxDialogService().ShowToast(text);

    QLabel *note = Toast(window);
    ASSERT_NE(note, nullptr);
    // The widest piece that cannot be broken fits the note's fixed width.
    EXPECT_LE(note->minimumSizeHint().width(), note->width()) << note->width();
    QString shown = note->text();
    shown.remove(QChar(0x200B));
    EXPECT_EQ(shown, text);

    // Timers never fire early: after the short time of a short note it is
    // still there, and it goes by itself later.
    QElapsedTimer waited;
    waited.start();
    ProcessEventsUntil([&] { return waited.elapsed() >= 3500; }, 10000);
    EXPECT_NE(Toast(window), nullptr);
    EXPECT_TRUE(ProcessEventsUntil([&] { return Toast(window) == nullptr; }, 60000));
}

TEST(Toast, AShortNoteGoesAfterTheUsualTime)
{
    QWidget window;
    window.resize(480, 800);
    window.show();
    MessageBoxDialogService().ShowToast(QStringLiteral("Daten wurden exportiert."));
    QLabel *note = Toast(window);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(), QStringLiteral("Daten wurden exportiert."));
    EXPECT_TRUE(ProcessEventsUntil([&] { return Toast(window) == nullptr; }, 60000));
}

} // namespace
