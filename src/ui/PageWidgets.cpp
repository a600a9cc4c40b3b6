/*
 * Builds named controls for the input pages, each created with the given parent and carrying its
 * name as its object name. The labelled edit goes into a row of the caller's grid, and a button's
 * style is applied only when one is given.
 */
#include "PageWidgets.h"

#include "AppStyle.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

QLabel *PageTitle(const QString &name, const QString &text, QWidget *parent)
{
    auto *title = new QLabel(text, parent);
    title->setObjectName(name);
    title->setStyleSheet(
        QStringLiteral("font-size: 19px; font-weight: bold; color: #1f5fa8; padding: 4px 0;"));
    // No word wrap: a wrapping label would make the page control as high as
    // its highest page, shown or not.
    return title;
}

QLineEdit *AddLabelledEdit(QGridLayout *grid, int row, const QString &label, const QString &name,
                           QWidget *parent, int columnSpan)
{
    auto *caption = new QLabel(label, parent);
    // The caption's name is "lbTxt" followed by the edit's name, so each can be found from the
    // other's.
    caption->setObjectName(QStringLiteral("lbTxt") + name);
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    // Through the buddy, the label's shortcut moves the focus to the edit.
    caption->setBuddy(edit);
    grid->addWidget(caption, row, 0);
    grid->addWidget(edit, row, 1, 1, columnSpan);
    return edit;
}

QPushButton *NamedButton(const QString &name, const QString &text, QWidget *parent,
                         const QString &style)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    // An empty style leaves the button with its default look.
    if (!style.isEmpty())
        SetStyleLookup(button, style);
    return button;
}
