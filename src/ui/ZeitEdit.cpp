#include "ZeitEdit.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace {

const QTime kLeer(0, 0);

} // namespace

TZeitEdit::TZeitEdit(QWidget *parent) : QTimeEdit(parent)
{
    setMinimumTime(kLeer);
    // A blank, not an empty text: an empty special text would switch the
    // special value off.
    setSpecialValueText(QStringLiteral(" "));
}

bool TZeitEdit::IsLeer() const
{
    return time() == kLeer;
}

void TZeitEdit::SetLeer()
{
    setTime(kLeer);
}

void TZeitEdit::VerlasseLeer()
{
    QTime start = fBasis ? fBasis->time() : QTime(12, 0);
    start = QTime(start.hour(), start.minute());
    // The base at midnight would be empty again.
    setTime(start == kLeer ? QTime(0, 1) : start);
    setCurrentSection(HourSection);
}

void TZeitEdit::stepBy(int steps)
{
    // The first tap on an empty field shows a time to start from.
    if (IsLeer()) {
        VerlasseLeer();
        return;
    }
    QTimeEdit::stepBy(steps);
}

void TZeitEdit::keyPressEvent(QKeyEvent *event)
{
    const bool allSelected = lineEdit()->hasSelectedText() && lineEdit()->selectedText() == text();
    if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) && allSelected) {
        SetLeer();
        event->accept();
        return;
    }
    if (IsLeer() && !event->text().isEmpty() && event->text().at(0).isDigit()) {
        VerlasseLeer();
        lineEdit()->setSelection(0, 2); // the digit replaces the hour
    }
    QTimeEdit::keyPressEvent(event);
}
