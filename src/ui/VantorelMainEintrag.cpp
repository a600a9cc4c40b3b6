// The entry page: sign-in of a pilot with a model, editing an entry, its
// note and remark texts.
#include "VantorelMain.h"

#include "Controls.h"

#include <QDateEdit>
#include <QVBoxLayout>

void TVantorelMainDlg::BuildTabEintrag()
{
    tabEintrag = AddPage(QStringLiteral("tabEintrag"), QStringLiteral("Eintrag"));
    deEintragDatum = new QDateEdit(tabEintrag); // owned by the page
    deEintragDatum->setObjectName(QStringLiteral("deEintragDatum"));
    deEintragDatum->setDisplayFormat(QStringLiteral("dd.MM.yy"));
    deEintragDatum->hide();
    new QVBoxLayout(tabEintrag); // owned by the page; the page's controls go here
}

void TVantorelMainDlg::TabEintragShown() {}

// The details of the entry page follow the chosen model.
void TVantorelMainDlg::FillEintragDetails() {}

void TVantorelMainDlg::MultiModellAnmeldung(QWidget *, const QList<int> &) {}

void TVantorelMainDlg::AuswahlSonderTexteClick(QWidget *, QListWidgetItem *) {}

void TVantorelMainDlg::mnuNotizErfassenClick() {}

void TVantorelMainDlg::mnuEintragEditierenClick() {}
