// Two small container widgets the pages are built from: a page with a
// title (an item of a tab control) and an expander with a header button.
#pragma once

#include <QString>
#include <QWidget>

class QToolButton;
class QVBoxLayout;

// A page of a tab control: its title is what the language switch translates.
class TabItem : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
public:
    explicit TabItem(const QString &text = {}, QWidget *parent = nullptr);

    QString text() const { return fText; }
    void setText(const QString &text);

signals:
    void textChanged(const QString &text);

private:
    QString fText;
};

// A header button that shows or hides its content below.
class Expander : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText)
    Q_PROPERTY(bool expanded READ isExpanded WRITE setExpanded NOTIFY expandedChanged)
public:
    explicit Expander(const QString &text = {}, QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);
    bool isExpanded() const;
    void setExpanded(bool expanded);
    // The widget holding the expander's controls; owned by the expander.
    QWidget *content() const { return fContent; }
    QToolButton *header() const { return fHeader; }

signals:
    void expandedChanged(bool expanded);

private:
    QToolButton *fHeader;
    QWidget *fContent;
};
