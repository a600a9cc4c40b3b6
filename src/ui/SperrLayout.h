// The busy overlay: while a worker runs it covers its parent (tool bar
// included) with a dark veil, swallows every tap and key, shows a turning
// indicator in the middle with a red line under it, and follows the
// parent's size. Notes (toasts) stay above it.
#pragma once

#include <QWidget>

class QLabel;
class QTimer;

// The turning activity indicator.
class TAniIndicator : public QWidget {
    Q_OBJECT
public:
    explicit TAniIndicator(QWidget *parent = nullptr);
    void setEnabled(bool on);
    bool isAnimating() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QTimer *fTimer;
    int fAngle = 0;
};

class TSperrLayout : public QWidget {
    Q_OBJECT
public:
    TSperrLayout(const QString &text, QWidget *parent);

    void ShowOverlay();
    void HideOverlay();
    TAniIndicator *Indicator() const { return fAniIndicator; }
    QLabel *Label() const { return fSperrLabel; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
    bool focusNextPrevChild(bool) override { return false; }

private:
    TAniIndicator *fAniIndicator;
    QLabel *fSperrLabel;
};
