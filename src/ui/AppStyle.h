// The application's one style sheet. Controls that need a look of their own
// carry its name in the dynamic property "styleLookup" ("ButtonStyleRot",
// "playtoolbutton", ...); the sheet selects on that property. Everything a
// finger taps is at least 44 px high; disabled controls are drawn dimmed.
#pragma once

#include <QString>

class QApplication;
class QWidget;

QString AppStyleSheet();
void ApplyAppStyle(QApplication &app);
// Gives the control the named look and re-applies the sheet to it.
void SetStyleLookup(QWidget *control, const QString &styleName);
// Draws the control (and its children) at half opacity when disabled; the
// style sheet alone cannot dim pictures and custom drawing.
void DimWhenDisabled(QWidget *control);
