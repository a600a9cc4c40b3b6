// Windows of their own (dialogs, choosers) on small screens: never larger
// than the screen's free area, and all of it, frame included, on that area.
#pragma once

#include <QSize>

class QWidget;

// The largest client size the window may have on its screen: the free area
// less its frame (an allowance until the window manager has told the frame,
// which it does only once the window is shown). Invalid without a screen.
QSize RoomOnScreen(const QWidget *window);

// The size for a window of lists and fields: `wanted`, or on a screen too
// narrow for its width (a handheld held upright) as high as the screen's
// free area, so that its lists reach down to the screen's bottom instead of
// leaving the lower part of the screen empty. `wanted` without a screen.
QSize SizeForScreen(const QWidget *window, const QSize &wanted);

// Gives the window `wanted`, or less where its screen has no room for that,
// and moves it so that the whole window lies on the screen's free area.
// Without a screen the window simply gets `wanted`.
void FitOnScreen(QWidget *window, const QSize &wanted);
