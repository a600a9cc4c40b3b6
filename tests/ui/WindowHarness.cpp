/*
 * Builds and tears down the world of one window test. The constructor points XDG_RUNTIME_DIR at a
 * private, owner-only temporary folder and installs a tap clock that reads fTapClock. Seeding goes
 * through a facade that is created only on first use. Open and OpenAsProgram drop that facade
 * before building the real main window. The destructor releases the window and facade, frees the
 * instance mutex, restores the runtime variable and removes the clock.
 */
#include "WindowHarness.h"

#include "MutexLib.h"
#include "TapGuard.h"

#include <QFile>

WindowHarness::WindowHarness(TDateTime now)
    : fOldRuntime(qgetenv("XDG_RUNTIME_DIR")), fClock(now)
{
    // The single-instance lock of this test alone (tests run in parallel).
    QFile::setPermissions(fRuntime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", fRuntime.path().toLocal8Bit());
    // The lambda captures this, which is why the destructor must clear the clock before the
    // harness goes away.
    TTapGuard::SetClock([this] { return fTapClock; });
}

WindowHarness::~WindowHarness()
{
    // The window and facade are released before the mutex is freed and the old runtime folder is
    // restored, so both stop while the private folder is still in effect.
    fWindow.reset();
    fSeed.reset();
    TMutexClass::Current().FreeMutex();
    qputenv("XDG_RUNTIME_DIR", fOldRuntime);
    TTapGuard::SetClock({});
}

TVantorel &WindowHarness::Seed()
{
    if (!fSeed)
        fSeed = std::make_unique<TVantorel>();
    return *fSeed;
}

int WindowHarness::AddOrt(const QString &name)
{
    auto ort = std::make_unique<TOrt>();
    ort->SetOrtsName(name);
    TOrt *listed = nullptr;
    Seed().SaveOrt(std::move(ort), &listed);
    // Gives -1 when the save leaves no listed site behind.
    return listed ? listed->ID() : -1;
}

int WindowHarness::AddPilot(const QString &name, const QString &vorname)
{
    auto pilot = std::make_unique<TPilot>();
    pilot->Name = name;
    pilot->VorName = vorname;
    TPilot *listed = nullptr;
    Seed().SavePilot(std::move(pilot), &listed);
    return listed ? listed->SteuererID() : -1;
}

int WindowHarness::AddModell(const QString &bezeichnung)
{
    auto modell = std::make_unique<TFlugmodell>();
    modell->SetModellBezeichnung(bezeichnung);
    TFlugmodell *listed = nullptr;
    Seed().SaveModell(std::move(modell), &listed);
    return listed ? listed->ID() : -1;
}

int WindowHarness::AddEintrag(const QString &pilot, const QString &ort, TDateTime start, TDateTime ende,
                              bool flugleiter, const QString &modell)
{
    TVantorelEintrag eintrag;
    eintrag.Pilot = pilot;
    // The controller ID is looked up by the pilot's name, so the pilot needs to be seeded first
    // for the entry to link to it.
    eintrag.SteuererID = Seed().GetSteuererIDByName(pilot);
    eintrag.Aufstiegsort = ort;
    eintrag.Start = start;
    eintrag.Ende = ende;
    eintrag.istFlugleiter = flugleiter;
    eintrag.SetModellbezeichnung(modell);
    Seed().SaveEintrag(eintrag, false);
    return eintrag.ID();
}

TVantorelMainDlg &WindowHarness::Open(bool show)
{
    // The seeding facade is closed before the window opens the same working folder.
    fSeed.reset();
    fWindow = std::make_unique<TVantorelMainDlg>();
    // A window that asked to terminate during construction is returned without being shown.
    if (show && !fWindow->TerminateRequested()) {
        fWindow->resize(480, 800);
        fWindow->show();
        QTest::qWait(20); // the start-up steps after showing
    }
    return *fWindow;
}

TVantorelMainDlg &WindowHarness::OpenAsProgram(QScreen *screen)
{
    fSeed.reset();
    fWindow = std::make_unique<TVantorelMainDlg>();
    // Without a screen, the window's size and place are left entirely to the window itself.
    if (screen) {
        fWindow->setScreen(screen);
        fWindow->move(screen->availableGeometry().topLeft());
    }
    fWindow->show();
    QTest::qWait(20); // the start-up steps after showing
    return *fWindow;
}
