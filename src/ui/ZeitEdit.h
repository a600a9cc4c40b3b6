// A time field that can stand empty: the end of an entry that is still open
// shows no time. 00:00 is the empty value (an end at midnight means "open"
// in the logbook); a tap on the arrows or a typed digit leaves the empty
// state from the time of a base field (the entry's start), Delete or
// Backspace over the whole text empties it again.
#pragma once

#include <QPointer>
#include <QTimeEdit>

class TZeitEdit : public QTimeEdit {
    Q_OBJECT
  public:
    explicit TZeitEdit(QWidget *parent = nullptr);

    bool IsLeer() const;
    void SetLeer();
    // The field whose hour and minute an empty field starts from.
    void SetBasis(QTimeEdit *basis) { fBasis = basis; }

    void stepBy(int steps) override;

  protected:
    void keyPressEvent(QKeyEvent *event) override;

  private:
    // Leaves the empty state at the base field's hour and minute.
    void VerlasseLeer();

    QPointer<QTimeEdit> fBasis;
};
