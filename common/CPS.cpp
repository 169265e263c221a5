/*
 * Drives a smart card reader through a library loaded at run time, and saves the card's
 * certificate to a file. One session exists at a time: its buffers, library handle and entry
 * points live in the static s, while its results and card flags are globals that each call
 * rewrites. The order is Cps_Session_Ouvre, then the card calls, then Cps_Session_Ferme, which
 * releases everything. Cps_Certificat_Lit runs that whole sequence by itself. The session and card
 * calls log their outcome through journalise.
 */
#include "CPS.h"

#include "CertificatCPS.h"
#include "Dialogues.h"
#include "DossierSur.h"
#include "MedOutil.h"
#include "Moteur.h"
#include "Plateforme.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <iterator>

#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace commun {

// Set at the start of an opening, before the library is loaded, and cleared by Cps_Session_Ferme.
// After an opening that raises, it is still true.
bool Cps_SessionOuverte = false;
// The four card flags are derived from the state word by Cps_Etat_Texte and cleared by
// Cps_Status_Raz.
bool Cps_CartePresente = false;
bool Cps_CarteSousTension = false;
bool Cps_CodePorteurActif = false;
bool Cps_CarteInvalide = false;
qint32 Cps_Session = 0;
quint32 Cps_NumLAD = 0;
// Holds the result of the latest call. A closing overwrites it, so a caller that needs an earlier
// result must keep its own copy.
qint32 Cps_Retour = 0;
quint32 Cps_EtatCarte = 0;

namespace {

// The library's calling convention on this platform is the plain C one.
extern "C" {
using FnOuverture = qint32 (*)(const char*, const char*, TCpsStatus*, qint32*, quint32*);
using FnFermeture = qint32 (*)(qint32, TCpsStatus*);
using FnIntroduction = qint32 (*)(qint32, qint32, TCpsStatus*, quint32*, quint32*, quint8*);
using FnRetrait = qint32 (*)(qint32, qint32, TCpsStatus*, quint32*);
using FnTestPresence = qint32 (*)(qint32, char, TCpsStatus*, quint32*, quint32*, quint8*);
using FnLectureX509 = qint32 (*)(qint32, char, quint32*, quint8*, TCpsStatus*, quint32*);
}

// The fourteen entry points, in the order they are resolved.
enum Point {
    // Each value indexes both kPoints and Session::points; NombrePoints must stay last, as it
    // gives their size.
    OuvertureSession, FermetureSession, TestSession, TestPresenceCarte, IntroductionCarte,
    RetraitCarte, PresCodePorteur, CondenseMessage, CalculSign2, Genere_Alea_CPS,
    DirSituationPS, LecSituationPS, InformationsPS2, LectureX509, NombrePoints
};
// The names must stay in the order of Point, or a call would go to another function with the wrong
// signature.
const char* const kPoints[NombrePoints] = {
    "CPS_OuvertureSession", "CPS_FermetureSession", "CPS_TestSession",
    "CPS_TestPresenceCarte", "CPS_IntroductionCarte", "CPS_RetraitCarte",
    "CPS_PresCodePorteur", "CPS_CondenseMessage", "CPS_CalculSign2",
    "CPS_Genere_Alea_CPS", "CPS_DirSituationPS", "CPS_LecSituationPS",
    "CPS_InformationsPS2", "CPS_LectureX509",
};

// Both lengths are handed to the library along with s.donnees and must not exceed kTailleDonnees.
constexpr quint32 kLongueurIntroduction = 499;
constexpr quint32 kLongueurTest = 249;
constexpr int kTailleDonnees = 500;
constexpr quint32 kTailleCertificat = 2048;
constexpr int kTailleNom = 1001;
constexpr qint32 kPointAbsent = -1; // a library lacking the entry point called
const char kTitreJournal[] = "CPS Api";

// What an opening allocates and the closing releases.
struct Session {
    void* bibliotheque = nullptr;
    void* points[NombrePoints] = {};
    char* nomCps = nullptr;
    char* nomTav = nullptr;
    // Null when no session is allocated; statusCourant and Cps_Status_Raz test for that.
    TCpsStatus* status = nullptr;
    quint8* donnees = nullptr;
    // Passed to the library by address, so it may change during a call; appelCarte sets it again
    // before each one.
    quint32 longueur = 0;
};
Session s;

// Nothing checks that Fn matches the entry point asked for. The result is null when the library
// lacks it, so callers test it before calling.
template <typename Fn>
Fn point(Point p)
{
    return reinterpret_cast<Fn>(s.points[p]);
}

// May be called when nothing is allocated, since deleting null does nothing. Pointers obtained
// from point() are invalid afterwards.
void libere()
{
    delete[] s.donnees;
    delete s.status;
    delete[] s.nomCps;
    delete[] s.nomTav;
    if (s.bibliotheque)
        ::dlclose(s.bibliotheque);
    // Resets the pointers to null, so that a second call releases nothing twice.
    s = Session();
}

// Gives a zeroed status when no session is allocated, so the log can be built at any time.
TCpsStatus statusCourant()
{
    return s.status ? *s.status : TCpsStatus{};
}

QString& dernierBloc()
{
    static QString bloc;
    return bloc;
}

// Reads the current globals and status, so it must run after Cps_Retour is set and before libere.
void journalise(const char* titre, const QString& carte = QString())
{
    dernierBloc() = Cps_Journal_Bloc(QString::fromLatin1(titre), Cps_Retour, statusCourant(),
                                     Cps_Session, Cps_NumLAD, carte);
    Debug_Message(QString::fromLatin1(kTitreJournal), dernierBloc(), Cps_Journal());
}

// The common pattern of the three card calls.
template <typename Appel>
qint32 appelCarte(const char* titre, quint32 longueur, Appel appel)
{
    if (!Cps_SessionOuverte) {
        Message_Affiche(nullptr, QStringLiteral("Pas de Session ouverte"));
        return kPointAbsent;
    }
    // Clears what the previous call left, so that the log and flags describe this call alone, even
    // when the entry point is absent.
    Cps_Status_Raz();
    Cps_EtatCarte = 0;
    s.longueur = longueur;
    Cps_Retour = appel();
    // Also sets the four card flags, so this call is needed for more than the log text.
    const QString lignes = Cps_Etat_Texte(Cps_EtatCarte);
    journalise(titre, lignes);
    return Cps_Retour;
}

// Replaces any earlier file of that name and raises the system error of the first step that fails.
void ecritCertificat(const QString& chemin, const quint8* octets, quint32 longueur)
{
    const QByteArray nom = QFile::encodeName(chemin);
    Descripteur fd(::open(nom.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!fd.valide())
        Erreur_ES(errno);
    if (const int e = Octets_Ecrit(fd.fd(), reinterpret_cast<const char*>(octets), qsizetype(longueur)))
        Erreur_ES(e);
    // The close is checked as well, because some file systems report a write error only then.
    if (const int e = fd.ferme())
        Erreur_ES(e);
}

} // namespace

QString Cps_Dll_Chemin()
{
    return Chemin(Repertoire_Windows(), QString::fromLatin1(kCpsBibliotheque));
}

QString& Cps_Journal()
{
    static QString journal;
    return journal;
}

const QString& Cps_Dernier_Bloc()
{
    return dernierBloc();
}

TCpsStatus Cps_Status()
{
    return statusCourant();
}

// Raises nothing: a failed load leaves the handle null and a missing symbol leaves its slot null.
// Cps_Session_Ouvre turns the first case, or a missing opening function, into an error.
void Cps_Dll_Charge()
{
    if (s.bibliotheque) {
        ::dlclose(s.bibliotheque);
        s.bibliotheque = nullptr;
    }
    // The old addresses point into the library just closed, so they must go even if the new load
    // fails.
    std::fill(std::begin(s.points), std::end(s.points), nullptr);
    const QByteArray chemin = QFile::encodeName(Cps_Dll_Chemin());
    // RTLD_NOW makes a library with unresolved functions fail here rather than in the middle of a
    // card call.
    s.bibliotheque = ::dlopen(chemin.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!s.bibliotheque)
        return;
    for (int p = 0; p < NombrePoints; ++p)
        s.points[p] = ::dlsym(s.bibliotheque, kPoints[p]);
}

// Works without a session too, clearing just the flags. It leaves Cps_EtatCarte alone; callers
// reset that themselves.
void Cps_Status_Raz()
{
    if (s.status)
        *s.status = TCpsStatus{};
    Cps_CartePresente = false;
    Cps_CarteSousTension = false;
    Cps_CodePorteurActif = false;
    Cps_CarteInvalide = false;
}

// n is the index of the highest bit, so the text has n + 1 digits: valeur 5 with n 3 gives 0101. A
// negative n gives an empty text.
QString Entier_Binaire(qint32 valeur, qint32 n)
{
    QString texte;
    for (qint32 bit = qMin<qint32>(n, 31); bit >= 0; --bit)
        texte += (static_cast<quint32>(valeur) >> bit) & 1u ? QLatin1Char('1') : QLatin1Char('0');
    // Bits above 31 of a 32-bit word are clear.
    if (n > 31)
        texte.prepend(QString(n - 31, QLatin1Char('0')));
    return texte;
}

// Sets the card flags as well as returning the text. A state of 3 reads as present, powered,
// holder code inactive and valid.
QString Cps_Etat_Texte(quint32 etat)
{
    const QString b = Entier_Binaire(static_cast<qint32>(etat), 15);
    Cps_CartePresente = Cps_CarteSousTension = Cps_CodePorteurActif = Cps_CarteInvalide = false;
    struct Ligne {
        bool* drapeau;
        const char* sans;
        const char* avec;
    };
    const Ligne lignes[4] = {
        {&Cps_CartePresente, "Carte Absente", "Carte Presente"},
        {&Cps_CarteSousTension, "Carte Hors Tension", "Carte Sous Tension"},
        {&Cps_CodePorteurActif, "Carte Code porteur Inactif", "Carte Code porteur Actif"},
        {&Cps_CarteInvalide, "Carte Valide", "Carte Invalide"},
    };
    QString texte;
    for (int bit = 0; bit < 4; ++bit) {
        // The text has its highest bit first, so bit 0 is the last character.
        const bool actif = b.at(b.size() - 1 - bit) == QLatin1Char('1');
        *lignes[bit].drapeau = actif;
        texte += QString::fromLatin1(actif ? lignes[bit].avec : lignes[bit].sans);
        texte += QLatin1String("\r\n");
    }
    return texte;
}

// Builds the text from its arguments alone and changes no shared state.
QString Cps_Journal_Bloc(const QString& titre, qint32 retour, const TCpsStatus& st,
                         qint32 session, quint32 numLAD, const QString& carte)
{
    const QString fin = QStringLiteral("\r\n");
    // The high byte is the whole part and the low byte counts 256ths: a word of 384 gives 1.5.
    auto version = [](quint16 mot) {
        return QString::fromLatin1(Reel_Texte(1, 2, mot / 256.0));
    };
    QString b;
    b += titre + fin + fin;
    b += QStringLiteral("Retour = %1").arg(retour) + fin + fin;
    b += QStringLiteral("NumVersionAPIs = ") + version(st.NumVersionAPIs) + fin;
    b += QStringLiteral("NumVersionAPI = ") + version(st.NumVersionAPI) + fin;
    b += QStringLiteral("Version.NumAPI = %1").arg(st.NumAPI) + fin;
    b += QStringLiteral("StatusAPI = %1").arg(st.StatusAPI) + fin;
    b += QStringLiteral("StatusGestionnaire = %1").arg(st.StatusGestionnaire) + fin;
    b += QStringLiteral("StatusInterne = %1").arg(st.StatusInterne) + fin;
    b += QStringLiteral("StatusLecteur = %1").arg(st.StatusLecteur) + fin;
    b += QStringLiteral("StatusCarte = %1").arg(st.StatusCarte) + fin + fin;
    b += QStringLiteral("Session = %1").arg(session) + fin;
    // Only the low byte is shown, so 258 is logged as 2.
    b += QStringLiteral("NumLAD = %1").arg(numLAD & 0xFFu) + fin;
    if (!carte.isEmpty())
        b += fin + carte;
    return b;
}

// Returns the library's result, or -1 if a session is already open. It raises when the library or
// its opening function is missing. A refused opening keeps its buffers until Cps_Session_Ferme.
qint32 Cps_Session_Ouvre()
{
    if (Cps_SessionOuverte) {
        Message_Affiche(nullptr, QStringLiteral("Session deja ouverte"));
        return kPointAbsent;
    }
    Cps_SessionOuverte = true;
    Cps_Dll_Charge();
    s.nomCps = new char[kTailleNom]();
    s.nomTav = new char[kTailleNom]();
    std::strcpy(s.nomCps, "CPS");
    std::strcpy(s.nomTav, "TAV");
    s.status = new TCpsStatus();
    s.donnees = new quint8[kTailleDonnees]();
    Cps_Status_Raz();
    auto ouverture = point<FnOuverture>(OuvertureSession);
    if (!s.bibliotheque || !ouverture) {
        // The path is taken before libere so that the message can name the file tried.
        const QString chemin = Cps_Dll_Chemin();
        // Nothing of a session that cannot start is kept; the flag stays
        // set for the caller to reset, as after a refused session.
        libere();
        Leve(QStringLiteral("Bibliothèque de la carte CPS inutilisable : %1").arg(chemin));
    }
    Cps_Session = 0;
    Cps_NumLAD = 0;
    Cps_Retour = ouverture(s.nomCps, s.nomTav, s.status, &Cps_Session, &Cps_NumLAD);
    journalise("Ouverture Session :");
    return Cps_Retour;
}

qint32 Cps_Carte_Introduit()
{
    // The lambda captures nothing: it reads the globals when appelCarte runs it, after the length
    // and state have been reset.
    return appelCarte("Introduction Carte :", kLongueurIntroduction, [] {
        auto f = point<FnIntroduction>(IntroductionCarte);
        return f ? f(Cps_Session, 5, s.status, &Cps_EtatCarte, &s.longueur, s.donnees) : kPointAbsent;
    });
}

qint32 Cps_Carte_Retire()
{
    // This call exchanges no card data, hence the zero length.
    return appelCarte("Retrait Carte :", 0, [] {
        auto f = point<FnRetrait>(RetraitCarte);
        return f ? f(Cps_Session, 5, s.status, &Cps_EtatCarte) : kPointAbsent;
    });
}

qint32 Cps_Carte_Teste()
{
    return appelCarte("Test presente carte :", kLongueurTest, [] {
        auto f = point<FnTestPresence>(TestPresenceCarte);
        return f ? f(Cps_Session, '0', s.status, &Cps_EtatCarte, &s.longueur, s.donnees) : kPointAbsent;
    });
}

// Also handles a session whose library never loaded: the entry point is then null, the result is
// -1 and there is nothing to release.
qint32 Cps_Session_Ferme()
{
    if (!Cps_SessionOuverte) {
        Message_Affiche(nullptr, QStringLiteral("Ne peut fermer ... Pas de Session ouverte"));
        return kPointAbsent;
    }
    Cps_SessionOuverte = false;
    Cps_Status_Raz();
    auto f = point<FnFermeture>(FermetureSession);
    Cps_Retour = f && s.status ? f(Cps_Session, s.status) : kPointAbsent;
    // Must come before libere, which deletes the status being logged.
    journalise("Fermeture Session :");
    libere();
    return Cps_Retour;
}

// Returns the result of the certificate reading, 0 when the file was written, and not that of the
// closing. Failing to open or to find a card shows a message and returns -1; a file error is
// raised.
qint32 Cps_Certificat_Lit()
{
    try {
        Cps_Retour = Cps_Session_Ouvre();
    } catch (const Erreur&) {
        Message_Affiche(nullptr, QStringLiteral("Acces au lecteur de carte CPS impossible ..."));
        // Cps_Session_Ouvre leaves the flag set when it raises; without this reset the next
        // opening would be refused as already open.
        Cps_SessionOuverte = false;
        return kPointAbsent;
    }
    Cps_Retour = Cps_Carte_Introduit();
    if (Cps_Retour != 0) {
        // The card is withdrawn and the session closed before the message is shown, so the library
        // is not held while the user reads it.
        Cps_Retour = Cps_Carte_Retire();
        if (Cps_SessionOuverte)
            Cps_Retour = Cps_Session_Ferme();
        Message_Affiche(nullptr, QStringLiteral("      Aucune carte n'a été trouvée      "));
        return kPointAbsent;
    }
    Cps_Status_Raz();
    Cps_EtatCarte = 0;
    // Goes in as the size of the buffer and is read back as the certificate's length: 1200 writes
    // 1200 bytes, while 3000 would write 2048.
    quint32 longueur = kTailleCertificat;
    QByteArray tampon(kTailleCertificat, '\0');
    auto lecture = point<FnLectureX509>(LectureX509);
    const qint32 r = lecture ? lecture(Cps_Session, 'S', &longueur,
                                       reinterpret_cast<quint8*>(tampon.data()), s.status,
                                       &Cps_EtatCarte)
                             : kPointAbsent;
    // r keeps this result, because the closing below overwrites Cps_Retour.
    Cps_Retour = r;
    Cps_Etat_Texte(Cps_EtatCarte);
    try {
        // The length is the library's word: never more than the buffer.
        if (r == 0)
            ecritCertificat(Chemin(Repertoire_Programme(), QLatin1String(kSigncertDER)),
                            reinterpret_cast<const quint8*>(tampon.constData()),
                            qMin(longueur, kTailleCertificat));
    } catch (...) {
        // The session is closed before the error goes on, or the next reading would find it still
        // open.
        if (Cps_SessionOuverte)
            Cps_Retour = Cps_Session_Ferme();
        throw;
    }
    if (Cps_SessionOuverte)
        Cps_Retour = Cps_Session_Ferme();
    return r;
}

} // namespace commun
