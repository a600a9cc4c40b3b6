// Small builders for the input pages: a bold page title, a labelled line
// edit in a two-column grid, a named push button and a row of buttons. All
// controls carry their names as object names and are owned by their parents.
#pragma once

#include <QString>

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

QLabel *PageTitle(const QString &name, const QString &text, QWidget *parent);
// A label in column 0 and the edit in column 1 of the row, spanning that
// many columns from there.
QLineEdit *AddLabelledEdit(QGridLayout *grid, int row, const QString &label, const QString &name,
                           QWidget *parent, int columnSpan = 1);
QPushButton *NamedButton(const QString &name, const QString &text, QWidget *parent,
                         const QString &style = QString());
