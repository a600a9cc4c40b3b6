// What lay under each spot of the program's windows at one moment: the
// control a press there would have reached then. Taken from the places of
// the visible controls (nothing is drawn), and read after the windows have
// changed, to tell whether a spot still holds the control it held.
#pragma once

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QRegion>
#include <QWidget>

#include <vector>

class TControlMap {
  public:
    // The program's visible windows as they stand now.
    static TControlMap Take();

    // The control a press at that spot of the screen would have reached when
    // the map was taken: a control of the window on top there, or the
    // window's own widget where no control lay. nullptr where none of the
    // program's windows lay, or when that control is gone since.
    QWidget *At(QPoint globalPos) const;

  private:
    // A control that takes presses, with its place in its parent and the
    // controls on it, the last one on top.
    struct Node {
        QPointer<QWidget> control;
        QRect geometry;
        QRegion mask;
        std::vector<Node> children;
    };
    struct Window {
        QPoint origin; // of its widget, on the screen
        Node root;
    };

    static Node Capture(QWidget *control, QRect geometry);
    static const Node *ChildAt(const Node &node, QPoint pos);

    std::vector<Window> fWindows; // the one on top first
};
