// The card lookups run while a page opens: the CPS card's certificate gives
// the professional's surname, given name and ADELI number; the Vitale card
// gives the insured and, from the list, the beneficiary.
//
// While a lookup runs the status panel says so and the window takes no user
// input (a close asked meanwhile happens once it ends). A lookup never ends
// the opening of the page: every way out hides the panel, and an error is
// shown with the fields it would have filled left empty.
//
// Each lookup also removes the working files that earlier versions left in
// the program folder: SigncertDER.cer and Certif-X.cer for the CPS card,
// CV_Xml.txt for the Vitale card.
#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace cerfa {

class TForm1;
struct Extensions;

// The pauses and seams of the lookups; tests shorten the pauses and choose
// in the list themselves.
struct Recherches_Reglages {
    int attentes = 500;         // waits for pkcs11-tool's certificate
    int pasMs = 10;             // one wait
    int pauseConversion = 100;  // before the certificate is converted
    int pauseFin = 1000;        // the panel stays readable, the window still
    std::function<QDate()> Horloge = [] { return QDate::currentDate(); };
    // Shows the persons of the card and returns the choice (0: none).
    std::function<int(QWidget* parent, const QStringList& lignes)> Liste_Choisit;
};
Recherches_Reglages& Recherches_Config();

// The professional's values from the output of "x509 -subject -nameopt
// compat": SN, GN and CN as whole components taken by their exact name, their
// escapes decoded (UTF-8, else Windows-1252), the CN less its first
// character (the kind of number). A missing one is empty.
struct CPS_Valeurs {
    QString Nom, Prenom, Adeli;
};
CPS_Valeurs CPS_Sujet_Valeurs(const QByteArray& sortie);

// The working folder of one CPS lookup: in the program folder, of its own
// (mode 0700), removed once the lookup ends.
inline constexpr char Prefixe_Dossier_CPS[] = "@CPS-";
// The PEM file of the lookup, in that folder.
inline constexpr char Fichier_Certif_X[] = "Certif-X.cer";

// The lookups.
void CPS_Recherche(TForm1& fenetre);
void Vitale_Recherche(TForm1& fenetre);

// Plugs the lookups into the editor.
void Recherches_Branche(Extensions& extensions);

} // namespace cerfa
