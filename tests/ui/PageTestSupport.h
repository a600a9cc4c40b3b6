// Short hands of the page tests: an edit or a button of the window by its
// object name, a tap on a button, and choosing an object in a choice by id.
#pragma once

#include "WindowHarness.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>

#include <gtest/gtest.h>

inline QLineEdit *edit(TVantorelMainDlg &w, const char *name)
{
    return find<QLineEdit>(&w, QString::fromLatin1(name));
}

inline void click(TVantorelMainDlg &w, const char *name)
{
    auto *button = find<QAbstractButton>(&w, QString::fromLatin1(name));
    ASSERT_NE(button, nullptr) << name;
    button->click();
}

// Selects the item with that id in a choice box (its item data).
inline void selectId(TVantorelMainDlg &w, const char *combo, int id)
{
    auto *box = find<QComboBox>(&w, QString::fromLatin1(combo));
    box->setCurrentIndex(box->findData(id));
}
