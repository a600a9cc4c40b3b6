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
// The same with the frame around the window given, for a caller that knows
// it better than the allowance: the frame the window manager has told, or
// none where it has had time to tell and has not.
void FitOnScreen(QWidget *window, const QSize &wanted, const QSize &frame);

// The frame around the window as far as the window manager has told it:
// none before the window is on the screen, nor where no manager runs.
QSize ToldFrame(const QWidget *window);
// The frame to reckon with: the one told, at least the allowance.
QSize FrameEstimate(const QWidget *window);
