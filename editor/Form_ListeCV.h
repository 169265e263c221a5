// "Liste des Ayants Droits": the persons of the Vitale card, one row each,
// from which the user picks the beneficiary. Choix tells the pick once the
// dialog is closed: 0 for none, otherwise the row's number plus 1.
//
// "Valider" counts the first row (the insured) as no pick; a double-click
// or Enter on it picks it. Enter and the double-click read the selection,
// not the current row, and no row is current when the list shows, so the
// first Down selects the first row and End the last. Esc is the close box:
// no pick.
#pragma once

#include <QDialog>
#include <QStringList>

class QFrame;
class QGroupBox;
class QListWidget;
class QPushButton;

namespace cerfa {

class TForm_ListeCV : public QDialog {
    Q_OBJECT
public:
    explicit TForm_ListeCV(QWidget* parent = nullptr);

    QFrame* Panel1 = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QListWidget* ListBox_CV = nullptr;
    QPushButton* Button1 = nullptr;
    qint32 Choix = 0;

    // Replaces the rows.
    void Lignes_Fixe(const QStringList& lignes);

    void FormActivate();
    void Button1Click();
    void ListBox_CVDblClick();
    // The selected row, -1 when none is.
    int Selection() const;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* objet, QEvent* event) override;
};

// Shows the dialog modally over parent with these rows; returns Choix.
int Form_ListeCV_Choisit(QWidget* parent, const QStringList& lignes);

} // namespace cerfa
