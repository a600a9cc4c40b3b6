/*
 * Sizes and places windows against the free area of their screen, taking the frame as the larger
 * of what the window manager reports and a fixed allowance. FitOnScreen shrinks the client to the
 * area less that frame, then shifts the window until frame and client both lie on the area.
 */
#include "ScreenFit.h"

#include <QRect>
#include <QScreen>
#include <QWidget>

namespace {

// Room for a window frame and title bar at the least.
constexpr QSize kFrameAllowance(8, 40);

} // namespace

QSize ToldFrame(const QWidget *window)
{
    return window->frameGeometry().size() - window->size();
}

QSize FrameEstimate(const QWidget *window)
{
    // The larger of the two is taken in each dimension: told (0, 0) gives (8, 40), and told (10,
    // 30) gives (10, 40).
    return ToldFrame(window).expandedTo(kFrameAllowance);
}

QSize RoomOnScreen(const QWidget *window)
{
    const QScreen *screen = window->screen();
    if (!screen)
        return {};
    return screen->availableGeometry().size() - FrameEstimate(window);
}

QSize SizeForScreen(const QWidget *window, const QSize &wanted)
{
    const QSize room = RoomOnScreen(window);
    if (!room.isValid() || room.width() >= wanted.width())
        return wanted;
    return {wanted.width(), qMax(wanted.height(), room.height())};
}

void FitOnScreen(QWidget *window, const QSize &wanted)
{
    FitOnScreen(window, wanted, FrameEstimate(window));
}

void FitOnScreen(QWidget *window, const QSize &wanted, const QSize &frame)
{
    const QScreen *screen = window->screen();
    if (!screen) {
        window->resize(wanted);
        return;
    }
    const QRect area = screen->availableGeometry();
    const QSize client = wanted.boundedTo(area.size() - frame);
    if (client != window->size())
        window->resize(client);
    const QSize outer = client + frame;
    const QRect now = window->frameGeometry();
    // Example: with an area 1024 wide starting at 0 and an outer width of 808, the left edge is
    // kept between 0 and 216.
    const QPoint topLeft(qBound(area.left(), now.left(), area.right() + 1 - outer.width()),
                         qBound(area.top(), now.top(), area.bottom() + 1 - outer.height()));
    if (topLeft != now.topLeft())
        window->move(topLeft);
}
