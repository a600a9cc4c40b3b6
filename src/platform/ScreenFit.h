// Windows of their own (dialogs, choosers) on small screens: never larger
// than the screen's free area, and all of it, frame included, on that area.
#pragma once

#include <QSize>

class QWidget;

// The largest client size the window may have on its screen: the free area
// less its frame (an allowance until the window manager has told the frame,
// which it does only once the window is shown). Invalid without a screen.
QSize RoomOnScreen(const QWidget *window);

// Gives the window `wanted`, or less where its screen has no room for that,
// and moves it so that the whole window lies on the screen's free area.
// Without a screen the window simply gets `wanted`.
void FitOnScreen(QWidget *window, const QSize &wanted);
