// The dialog seam: every message box, file dialog and modal dialog of the
// programs goes through here, so that tests answer them without a screen.
// A test answers them in-process with Repondeur_Fixe, or, for a program run
// as a real process, through the folder named by $TAV_DIALOGUES: each
// message or file dialog is appended to journal.txt there (one line: genre,
// a tab, the text with CR and LF written as \r and \n), and answers are
// taken in order from the lines of reponses.txt (missing answers: OK, or a
// cancelled dialog).
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QDialog;
class QWidget;

namespace commun {

struct Demande {
    // Fenetre: one of the program's own modal dialogs (Dialogue_Execute).
    enum Genre { Message, Erreur, Question, Ouvrir, OuvrirPlusieurs, Enregistrer, Imprimer, Fenetre };
    Genre genre = Message;
    QString titre;
    QString texte;    // the message, the dialog's caption, or its window title
    QString dossier;  // file dialogs: initial folder
    QString filtre;   // file dialogs: the filter
    QString nom;      // save dialog: the proposed name; print dialog: the printer
    QDialog* fenetre = nullptr; // the program's own dialog, shown
};
// Returns the answer: a path for file dialogs ("" = cancelled; several
// separated by tabs for OuvrirPlusieurs), a printer
// name for the print dialog ("" = cancelled), "Oui" or "Non" for a
// question, anything for a message; the answer to one of the
// program's own dialogs is what the answerer does to it (its fields filled,
// the dialog closed), the returned text is unused.
using Repondeur = std::function<QString(const Demande&)>;
void Repondeur_Fixe(Repondeur repondeur);
QString Genre_Nom(Demande::Genre genre);

// The platform's plain message box (an OK button).
void Message_Affiche(QWidget* parent, const QString& texte);
// The standard error box that shows an error no handler caught.
void Erreur_Affiche(QWidget* parent, const QString& texte);
// A yes/no question; true for yes.
bool Question_Pose(QWidget* parent, const QString& texte);
// Open and save dialogs; an empty result means cancelled.
QString Fichier_Ouvrir(QWidget* parent, const QString& titre,
                       const QString& dossier, const QString& filtre);
// The open dialog with several files chosen together; none when
// cancelled. A headless answer gives the paths on one line, separated by
// tabs.
QStringList Fichiers_Ouvrir(QWidget* parent, const QString& titre,
                            const QString& dossier, const QString& filtre);
QString Fichier_Enregistrer(QWidget* parent, const QString& titre,
                            const QString& dossier, const QString& filtre,
                            const QString& nom = QString());

// The print dialog: its caption and the printer it shows first; dialogue
// shows the real one (the toolkit knows nothing of printers) and returns
// the chosen printer's name. "" means cancelled.
QString Imprimante_Choisir(QWidget* parent, const QString& titre, const QString& imprimante,
                           const std::function<QString()>& dialogue);

// Shows one of the program's own modal dialogs and returns its result
// (QDialog::exec). An in-process answerer gets it once it shows and its
// loop runs; $TAV_DIALOGUES leaves it on the screen, for the user's keys.
int Dialogue_Execute(QDialog& dialogue);

// Runs an event handler: an error it raises ends the handler and shows in
// the standard error box; nothing ever crosses Qt's event loop.
void Protege(QWidget* parent, const std::function<void()>& action);

} // namespace commun
