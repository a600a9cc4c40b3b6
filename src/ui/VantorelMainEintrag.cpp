// The entry page: sign-in of a pilot with a model, editing an entry, its
// note and remark texts.
#include "VantorelMain.h"

#include "Controls.h"
#include "DialogService.h"
#include "ExceptionGuard.h"
#include "SprachenLib.h"

#include <QDateEdit>
#include <QPointer>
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

std::unique_ptr<TVantorelEintrag> TVantorelMainDlg::CreateNewEintrag(bool isFlugleiter)
{
    const QPointer<TVantorelMainDlg> self(this);
    TPilot *pilot = GetSelectedPilot();
    if (!pilot) {
        DialogService::Instance().ShowMessage(TranslateStr(QStringLiteral("Sie müssen zuerst einen Piloten anlegen!")));
        if (self)
            ShowPilotDaten(true);
        return nullptr;
    }
    const TOrt *ort = GetSelectedOrt();
    if (!ort) {
        DialogService::Instance().ShowMessage(TranslateStr(QStringLiteral("Sie müssen zuerst ein Gelände anlegen!")));
        if (self)
            ShowOrtDaten(true);
        return nullptr;
    }
    const TFlugmodell *modell = GetSelectedModell();
    fModellId = modell ? modell->ID() : -1;

    auto eintrag = std::make_unique<TVantorelEintrag>();
    eintrag->SetStart();
    eintrag->Ende = 0;
    if (isFlugleiter) {
        eintrag->istFlugleiter = true;
        eintrag->SetModellbezeichnung(QStringLiteral("Flugleiter"));
    } else if (modell) {
        SetEintragModell(*eintrag, *modell);
    }
    eintrag->Pilot = pilot->GetBezeichnung();
    eintrag->SteuererID = pilot->SteuererID();
    eintrag->hatSchulungsnachweis = pilot->hatSchulungsnachweis;
    CopyPilotUnterschrift(*eintrag, pilot);
    eintrag->OrtID = ort->ID();
    eintrag->Aufstiegsort = ort->Adresse();
    return eintrag;
}

void TVantorelMainDlg::SetEintragModell(TVantorelEintrag &eintrag, const TFlugmodell &modell)
{
    eintrag.SetModellbezeichnung(modell.ModellBezeichnung());
    eintrag.ModellID = modell.ID();
    eintrag.ModellTypCodes = modell.ModellTypCodes;
    eintrag.MotorTypCodes = modell.MotorTypCodes;
    eintrag.GewichtsCodes = TGewichtsCodes{modell.GewichtsKlasse};
    eintrag.FrequenzCodes = TFrequenzCodes{modell.Frequenz};
    eintrag.Kanal = modell.Kanal;
    eintrag.Notizen = modell.Registriernummer.isEmpty()
                          ? QString()
                          : TranslateStr(QStringLiteral("Modell-Registrier-Nr.:")) + u' ' + modell.Registriernummer;
}

void TVantorelMainDlg::CopyPilotUnterschrift(TVantorelEintrag &eintrag, const TPilot *pilot)
{
    if (!pilot)
        pilot = GetSelectedPilot();
    if (pilot && !pilot->Unterschrift.isEmpty())
        eintrag.Unterschrift = pilot->Unterschrift;
}

void TVantorelMainDlg::OpenEintrag(int, bool) {}

void TVantorelMainDlg::DiscardNeuerEintrag() {}

void TVantorelMainDlg::DeleteEintrag(int) {}

void TVantorelMainDlg::NewEditNotiz(int) {}
