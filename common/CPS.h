// The CPS card library interface: one session at a time with CPSW32.DLL,
// loaded from the Windows folder at each opening and unloaded at each
// closing; the card's state decoded into four flags; the signature
// certificate read into SigncertDER.cer of the program folder.
//
// Every call but the certificate read leaves a "CPS Api" block in the debug
// log. The state is the program's own, used on the GUI thread only.
#pragma once

#include <QString>
#include <QtGlobal>

namespace commun {

// The status block handed to every library call: eight 16-bit words.
struct TCpsStatus {
    quint16 NumVersionAPIs;
    quint16 NumVersionAPI;
    quint16 NumAPI;
    quint16 StatusAPI;
    quint16 StatusGestionnaire;
    quint16 StatusInterne;
    quint16 StatusLecteur;
    quint16 StatusCarte;
};
static_assert(sizeof(TCpsStatus) == 16, "the library's status block is 16 bytes");

// The library's file name, and the path it is loaded from.
inline constexpr char kCpsBibliotheque[] = "CPSW32.DLL";
QString Cps_Dll_Chemin();

// The unit's state.
extern bool Cps_SessionOuverte;
extern bool Cps_CartePresente;
extern bool Cps_CarteSousTension;
extern bool Cps_CodePorteurActif;
extern bool Cps_CarteInvalide;
extern qint32 Cps_Session;
extern quint32 Cps_NumLAD;    // the reader number is its lowest byte
extern qint32 Cps_Retour;
extern quint32 Cps_EtatCarte;

// Each returns the library's code, 0 for success. Cps_Session_Ouvre raises
// commun::Erreur when the library cannot be loaded or lacks its opening;
// Cps_SessionOuverte then stays true, as after a refused session, until
// Cps_Session_Ferme.
qint32 Cps_Session_Ouvre();
qint32 Cps_Session_Ferme();
qint32 Cps_Carte_Introduit();
qint32 Cps_Carte_Retire();
qint32 Cps_Carte_Teste();
// Opens, introduces, reads and closes; 0 when SigncertDER.cer was written.
qint32 Cps_Certificat_Lit();

void Cps_Dll_Charge();
void Cps_Status_Raz();
// Four lines, each ended by CR LF; sets the four card flags from bits 0-3.
QString Cps_Etat_Texte(quint32 etat);
// Bits n down to 0 of valeur as "1" and "0"; empty for a negative n.
QString Entier_Binaire(qint32 valeur, qint32 n);

// The log block of one call (title line first), as handed to the log;
// carte holds Cps_Etat_Texte's lines for the card calls, empty otherwise.
QString Cps_Journal_Bloc(const QString& titre, qint32 retour, const TCpsStatus& status,
                         qint32 session, quint32 numLAD, const QString& carte);
// The status block of the current session (zeroes without one).
TCpsStatus Cps_Status();
// The debug log text that the unit's blocks are appended to.
QString& Cps_Journal();
// The last block handed to the debug log.
const QString& Cps_Dernier_Bloc();

} // namespace commun
