/*
 * Provides a titled tab page that signals only real title changes, and an expander whose checkable
 * header button drives its content's visibility and arrow.
 */
#include "Controls.h"

#include <QToolButton>
#include <QVBoxLayout>

TabItem::TabItem(const QString &text, QWidget *parent) : QWidget(parent), fText(text) {}

void TabItem::setText(const QString &text)
{
    // Returning early on equal text means textChanged fires only on a real change.
    if (text == fText)
        return;
    fText = text;
    emit textChanged(fText);
}

Expander::Expander(const QString &text, QWidget *parent)
    : QWidget(parent), fHeader(new QToolButton(this)), fContent(new QWidget(this))
{
    fHeader->setText(text);
    fHeader->setCheckable(true);
    // Starts expanded. Clicks and setExpanded both go through the check state, and the toggled
    // handler below keeps visibility, arrow and signal in step.
    fHeader->setChecked(true);
    fHeader->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    fHeader->setArrowType(Qt::DownArrow);
    fHeader->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *layout = new QVBoxLayout(this); // owned by this widget
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(fHeader);
    layout->addWidget(fContent);
    connect(fHeader, &QToolButton::toggled, this, [this](bool on) {
        fContent->setVisible(on);
        fHeader->setArrowType(on ? Qt::DownArrow : Qt::RightArrow);
        emit expandedChanged(on);
    });
}

QString Expander::text() const { return fHeader->text(); }

void Expander::setText(const QString &text) { fHeader->setText(text); }

bool Expander::isExpanded() const { return fHeader->isChecked(); }

void Expander::setExpanded(bool expanded) { fHeader->setChecked(expanded); }
