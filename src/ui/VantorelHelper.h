// The window's overlay pick lists, and the texts of site coordinates.
//
// TSubAuswahlManager lays a half-transparent overlay over the whole window
// with a header bar (back, caption, done) and one list per requesting
// control: the entry filters ("AuswahlFilterArt"), the remark texts
// ("AuswahlSonderTexte") and the multi-model choice ("cbModell"). Requesting
// controls are told apart by their object names, without regard to case.
#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QToolButton;

using TAuswahlNotifyEvent = std::function<void(QWidget *Sender, QListWidgetItem *Item)>;
using TModellAuswahlNotifyEvent = std::function<void(QWidget *Sender, const QList<int> &ModellIdArr)>;

// The overlay itself: it covers its window, follows its size and keeps
// every tap from the controls below.
class TAuswahlOverlay : public QWidget {
    Q_OBJECT
public:
    explicit TAuswahlOverlay(QWidget *form);

signals:
    void layoutChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
};

class TSubAuswahlManager : public QObject {
    Q_OBJECT
public:
    static constexpr int kItemHeight = 40;
    static constexpr int kMaxListHeight = 240;
    static constexpr int kHeaderHeight = 48;

    explicit TSubAuswahlManager(QWidget *aForm);

    // Opens the overlay for the control; `yPos` is where its list would
    // start (the list is centred in the overlay; the model list fills it).
    void SetSender(QWidget *sender, int yPos, const QString &caption);
    void Hide();

    QWidget *Sender() const { return fSender; }
    bool IsVisible() const;
    bool IsModellauswahl() const { return SenderIs(QStringLiteral("cbModell")); }
    bool IsBemerkungsTextAuswahl() const { return SenderIs(QStringLiteral("AuswahlSonderTexte")); }
    bool IsFilterAuswahl() const { return SenderIs(QStringLiteral("AuswahlFilterArt")); }

    TAuswahlNotifyEvent OnItemClick;
    TModellAuswahlNotifyEvent OnAfterModellauswahl;
    bool MustReinitModelle() const { return fMustReinitModelle; }
    void SetMustReinitModelle(bool value) { fMustReinitModelle = value; }
    bool MustReinitBemTexte() const { return fMustReinitBemTexte; }
    void SetMustReinitBemTexte(bool value) { fMustReinitBemTexte = value; }
    // Not owned: the facade's list of remark texts.
    void SetBemerkungsTexte(const QStringList *texts) { fBemerkungsTexte = texts; }

    // The overlay's parts, for the window and its tests.
    QWidget *Overlay() const { return fBackgroundLayout; }
    QListWidget *ListBox(QWidget *sender) const;
    QToolButton *BackButton() const { return fBackButton; }
    QToolButton *DoneButton() const { return fDoneButton; }
    QLabel *Caption() const { return fBackLabel; }
    // Shown in place of the model list while no model exists to choose.
    QLabel *KeinModellHinweis() const { return fKeinModellHinweis; }

private:
    bool SenderIs(const QString &name) const;
    static QString Key(const QWidget *control);
    void InitListBox();
    void FillModellListe();
    void FillBemerkungsTexte();
    void HideListBoxes();
    void PlaceListBox();
    void BackButtonClick();
    void DoneButtonClick();
    void ListBoxItemClick(QListWidgetItem *item);

    QWidget *fBackPanel;
    QToolButton *fBackButton;
    QToolButton *fDoneButton;
    QLabel *fBackLabel;
    QLabel *fKeinModellHinweis;
    TAuswahlOverlay *fBackgroundLayout;
    QHash<QString, QListWidget *> fListBoxDict;
    QPointer<QWidget> fSender;
    QWidget *fForm;
    bool fMustReinitModelle = false;
    bool fMustReinitBemTexte = false;
    QListWidget *lb = nullptr;
    const QStringList *fBemerkungsTexte = nullptr;
};

// A coordinate as text with six decimals and always a point; empty for 0.
QString CoordinateToText(double value);
// Reads a coordinate written with a point or a comma; 0 when empty or no
// number.
double CoordinateFromText(const QString &text);
