#include "AppStyle.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>
#include <QStyledItemDelegate>
#include <QWidget>

namespace {

// The check boxes of list items: the sheet's indicator size does not move
// the item's text, so the text was drawn under a large box. The base style
// is told the same size, and the text starts after the box.
class TouchStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override
    {
        if (metric == PM_IndicatorWidth || metric == PM_IndicatorHeight)
            return 26;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

    // The drop-down lists of the choice boxes: the sheet's rows (high enough
    // for a finger, the chosen one readable) reach only the item view's own
    // delegate, not the menu-like one a styled box draws its list with.
    void polish(QWidget *widget) override
    {
        QProxyStyle::polish(widget);
        if (auto *combo = qobject_cast<QComboBox *>(widget);
            combo && !qobject_cast<QStyledItemDelegate *>(combo->itemDelegate()))
            combo->setItemDelegate(new QStyledItemDelegate(combo)); // owned by the box
    }
};

// Watches a control's enabled state and sets its opacity effect.
class DimFilter : public QObject {
public:
    using QObject::QObject;

    static void Apply(QWidget *w)
    {
        auto *effect = qobject_cast<QGraphicsOpacityEffect *>(w->graphicsEffect());
        if (w->isEnabled()) {
            if (effect)
                effect->setEnabled(false);
            return;
        }
        if (!effect) {
            effect = new QGraphicsOpacityEffect(w); // owned by the control
            w->setGraphicsEffect(effect);
        }
        effect->setOpacity(0.5);
        effect->setEnabled(true);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::EnabledChange)
            Apply(static_cast<QWidget *>(watched));
        return false;
    }
};

} // namespace

QString AppStyleSheet()
{
    return QStringLiteral(R"(
QWidget { font-size: 15px; }
QPushButton, QToolButton, QComboBox, QLineEdit, QDateEdit, QSpinBox { min-height: 44px; }
QPushButton { padding: 4px 14px; border-radius: 6px; border: 1px solid #9aa5b1; background: #f4f6f8; }
QPushButton:pressed { background: #dde3ea; }
QPushButton:disabled, QToolButton:disabled, QComboBox:disabled, QDateEdit:disabled, QLineEdit:disabled
  { color: rgba(0,0,0,0.5); }
QComboBox, QDateEdit, QLineEdit { padding: 2px 8px; border: 1px solid #9aa5b1; border-radius: 4px; background: white; }
QComboBox::drop-down, QDateEdit::drop-down { width: 36px; }
QComboBox QAbstractItemView { background: white; color: black; outline: 0;
  selection-background-color: #cfe3f7; selection-color: black; }
QComboBox QAbstractItemView::item { min-height: 44px; padding: 0 8px; background: white; color: black; }
QComboBox QAbstractItemView::item:selected { background: #cfe3f7; color: black; }
QCheckBox::indicator, QRadioButton::indicator { width: 28px; height: 28px; }
QCheckBox, QRadioButton { min-height: 44px; }
QListView::item, QListWidget::item { min-height: 40px; }
QScrollBar:vertical { width: 14px; }
QTabBar::tab { min-height: 44px; padding: 0 16px; }
#tabControlEingabeMode QTabBar::tab { min-height: 50px; }

#ToolBar1 { background: #1f5fa8; }
#ToolBar1 QLabel { color: white; }
QToolButton[styleLookup="backtoolbutton"], QToolButton[styleLookup="playtoolbutton"],
QToolButton[styleLookup="escapetoolbutton"], QToolButton[styleLookup="menutoolbutton"],
QToolButton[styleLookup="scantoolbutton"]
  { min-width: 48px; min-height: 48px; border: none; background: transparent; color: white; font-size: 22px; font-weight: bold; }
QToolButton[styleLookup="backtoolbutton"]:pressed, QToolButton[styleLookup="playtoolbutton"]:pressed,
QToolButton[styleLookup="escapetoolbutton"]:pressed, QToolButton[styleLookup="menutoolbutton"]:pressed,
QToolButton[styleLookup="scantoolbutton"]:pressed { background: rgba(255,255,255,0.2); }
QLabel[styleLookup="toollabel"] { color: white; font-size: 20px; font-weight: bold; }

QPushButton[styleLookup="ButtonStyleRot"] { background: #d9363e; color: white; border-color: #a3262c; font-weight: bold; }
QPushButton[styleLookup="ButtonGelb"] { background: #f5d33b; color: black; border-color: #c9a918; font-weight: bold; }
QPushButton[styleLookup="btEintragSpeichernStyle1"] { background: #9ACD32; color: black; border-color: #6f9a1e;
  font-weight: bold; font-size: 16px; min-height: 50px; }

QListWidget[styleLookup="ListboxItemBlue"]::item { color: #0000FF; }
QListWidget[styleLookup="listboxitemnodetail"]::item { min-height: 40px; padding-left: 8px; }
QListWidget[styleLookup="listboxitemnodetail"]::item:alternate { background: #eef3f8; }
)");
}

void ApplyAppStyle(QApplication &app)
{
    app.setStyle(new TouchStyle(QStyleFactory::create(QStringLiteral("Fusion")))); // owned by the application
    app.setStyleSheet(AppStyleSheet());
}

void SetStyleLookup(QWidget *control, const QString &styleName)
{
    control->setProperty("styleLookup", styleName);
    control->style()->unpolish(control);
    control->style()->polish(control);
}

void DimWhenDisabled(QWidget *control)
{
    static DimFilter *filter = new DimFilter(qApp); // owned by the application
    control->installEventFilter(filter);
    DimFilter::Apply(control);
}
