// A small club for the window tests of signing in and off: one site, two
// pilots and timer mode switched on; the entries the list shows and the
// entries as stored.
#pragma once

#include "PageTestSupport.h"

#include <QListView>

#include <set>

struct Club {
    int ort = -1;   // "Nord"
    int huber = -1; // "Huber, Anna"
    int berg = -1;  // "Berg, Carl"
};

inline Club SeedClub(WindowHarness &h)
{
    Club club;
    club.ort = h.AddOrt(QStringLiteral("Nord"));
    club.huber = h.AddPilot(QStringLiteral("Huber"), QStringLiteral("Anna"));
    club.berg = h.AddPilot(QStringLiteral("Berg"), QStringLiteral("Carl"));
    h.Seed().SetShowModeTimer(true);
    return club;
}

// The window with the club's site and the pilot chosen; the messages of
// start-up are cleared.
inline TVantorelMainDlg &OpenClub(WindowHarness &h, const Club &club, int pilotId)
{
    TVantorelMainDlg &w = h.Open();
    selectId(w, "cbGelaende", club.ort);
    selectId(w, "cbPilot", pilotId);
    h.Dialogs().Clear();
    return w;
}

// The entry ids the list shows, read to its end.
inline std::set<int> ListedIds(TVantorelMainDlg &w)
{
    auto *model = find<QListView>(&w, QStringLiteral("lvVantorel"))->model();
    while (model->canFetchMore({}))
        model->fetchMore({});
    std::set<int> ids;
    for (int i = 0; i < w.ListItemCount(); ++i)
        if (w.GetEintragId(i) != -1)
            ids.insert(w.GetEintragId(i));
    return ids;
}

// The entry as stored (not the window's cached copy); an empty entry when
// there is none.
inline TVantorelEintrag StoredEintrag(TVantorelMainDlg &w, int id)
{
    TVantorel &v = *w.Vantorel();
    TVantorelEintrag result;
    v.Eintraege().Clear();
    if (const TVantorelEintrag *e = v.GetEintrag(id))
        result = *e;
    v.Eintraege().Clear();
    return result;
}
