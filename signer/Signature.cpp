#include "Signature.h"

#include "CPS.h"
#include "CertificatCPS.h"
#include "Commandes.h"
#include "Console.h"
#include "Dialogues.h"
#include "Fichiers.h"
#include "MedOutil.h"
#include "Message.h"
#include "Moteur.h"
#include "Plateforme.h"
#include "Question.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QThread>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace signature {

QString NomFichier;
QString RepWindows;

namespace {

using commun::Chemin;

// ------------------------------------------------------ texts and names

const QString kNonTrouve = QStringLiteral("    Fichier à signer non trouvé ...    ");
const QString kFichierDeTravail =
    QStringLiteral("    Ce fichier est un fichier de travail du programme : il ne peut être signé ...    ");
const QString kNomRetour = QStringLiteral(
    "    Le nom de ce fichier ou de son dossier contient un retour à la ligne : il ne peut être signé ...    ");
const QString kSansPiece =
    QStringLiteral("    Le document n'a pu être joint au message : il n'est pas signé ...    ");
const QString kCertificatImpossible =
    QStringLiteral("      Chargement du certificat de signature CPS impossible ...      ");
const QString kMoteurImpossible = QStringLiteral("Chargement du moteur PKCS11 impossible ...");
const QString kTimeout = QStringLiteral("Erreur de Signature CPS : Timeout ...");
const QString kNonAccessible = QStringLiteral("    Signature CPS non accessible ...    ");

const QString kStatutCode = QStringLiteral("Code porteur CPS ...");
const QString kStatutEnCours = QStringLiteral("Signature en cours ...");
const QString kStatutAnnulee = QStringLiteral("Signature annulée ...");
const QString kStatutMoteur = QStringLiteral("Chargement du moteur ...");
const QString kStatutSucces = QStringLiteral("Document Signé avec succès ...");
const QString kStatutNonAccessible = QStringLiteral("Signature CPS non accessible ...");

// Working files of the program folder, one spelling each.
const QString kCpsmsg = QStringLiteral("cpsmsg.txt");
const QString kCpsmsgSign = QStringLiteral("cpsmsgsign.tvs");
const QString kCpsmsgComp = QStringLiteral("CpsmsgComp.tvs");
const QString kSigncertDER = QLatin1String(commun::kSigncertDER);

QString Trop_Volumineux(const QString& chemin)
{
    return QStringLiteral("Fichier trop volumineux : %1 dépasse %2 octets, le plus grand document dont le "
                          "fichier signé s'ouvre ...")
        .arg(chemin)
        .arg(commun::Tvs_Document_Max());
}

QString P()
{
    return commun::Repertoire_Application();
}

QString Travail(const QString& nom)
{
    return Chemin(P(), nom);
}

// True when the path names one of the working files of the program folder.
bool Fichier_De_Travail(const QString& chemin)
{
    const QFileInfo f(chemin);
    const QString dossier = QFileInfo(f.absolutePath()).canonicalFilePath();
    if (dossier.isEmpty() || dossier != QFileInfo(P()).canonicalFilePath())
        return false;
    const QString noms[] = {QLatin1String(kIn), QLatin1String(kOut), kCpsmsg,     kCpsmsgSign,
                            kCpsmsgComp,        kSigncertDER,        kSigncertPEM};
    for (const QString& nom : noms) {
        if (f.fileName() == nom)
            return true;
    }
    return false;
}

// Working files of a run are the user's alone: they hold the document.
class MasquePrive {
public:
    MasquePrive() { m_ancien = ::umask(077); }
    ~MasquePrive() { ::umask(m_ancien); }
    mode_t ancien() const { return m_ancien; }

private:
    mode_t m_ancien;
};

void Courant(const QString& dossier)
{
    if (::chdir(QFile::encodeName(dossier).constData()) != 0)
        commun::Erreur_ES(errno);
}

} // namespace

const QString kSigncertPEM = QStringLiteral("SigncertPEM.cer");

const QStringList& Bibliotheques_Support()
{
    static const QStringList liste = {QLatin1String(commun::kModuleCarte), QLatin1String(commun::kMoteurPkcs11),
                                      QStringLiteral("zlib1.dll"), QStringLiteral("libp11.dll"),
                                      QStringLiteral("libltdl3.dll"), QStringLiteral("opensc.dll")};
    return liste;
}

Signature::Signature(Poste poste, const Delais& delais, std::function<QDateTime()> horloge)
    : m_poste(std::move(poste))
    , m_delais(delais)
    , m_horloge(std::move(horloge))
{
}

bool Signature::Execute(const QStringList& arguments)
{
    if (arguments.isEmpty() || arguments.first().isEmpty())
        return false;
    NomFichier = arguments.join(QLatin1Char(' '));
    if (!QFileInfo(NomFichier).isFile()) {
        commun::Message_Affiche(m_poste.fenetre, kNonTrouve);
        return false;
    }
    // The run makes the program folder current: a relative path would put
    // the .tvs file there instead of beside the document.
    NomFichier = QFileInfo(NomFichier).absoluteFilePath();
    // The run deletes its working files: a document that is one of them, or
    // whose .tvs file would be one, would be lost.
    if (Fichier_De_Travail(NomFichier) || Fichier_De_Travail(commun::Nom_Tvs(NomFichier))) {
        commun::Message_Affiche(m_poste.fenetre, kFichierDeTravail);
        return false;
    }
    // The message's file list holds one name a line: a line end in the
    // path would split it and leave the document out of what is signed.
    if (NomFichier.contains(QLatin1Char('\n')) || NomFichier.contains(QLatin1Char('\r'))) {
        commun::Message_Affiche(m_poste.fenetre, kNomRetour);
        return false;
    }
    // Nothing is signed that the viewer would refuse to open.
    if (QFileInfo(NomFichier).size() > commun::Tvs_Document_Max()) {
        commun::Message_Affiche(m_poste.fenetre, Trop_Volumineux(NomFichier));
        return false;
    }
    QByteArray msg;
    {
        MasquePrive masque;
        m_masqueUtilisateur = masque.ancien();
        struct Remise {
            std::optional<mode_t>& m;
            ~Remise() { m.reset(); }
        } remise{m_masqueUtilisateur};
        msg = Mail_Message(QString(), NomFichier + QStringLiteral("\r\n"), P(), m_horloge());
        // A success always signs the document: the message holds it.
        if (!Piece_Presente(msg, NomFichier)) {
            commun::Message_Affiche(m_poste.fenetre, kSansPiece);
        } else {
            m_poste.statut(kStatutCode);
            Cps_Signer(msg);
        }
    }
    msg.fill('\0');
    attend(m_delais.pauseFin, false);
    commun::Fichier_Efface(Travail(kSigncertPEM));
    return m_signe;
}

void Signature::attend(int ms, bool messages)
{
    if (ms > 0)
        QThread::msleep(static_cast<unsigned long>(ms));
    if (messages)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool Signature::CPS_SignCertif_Load()
{
    commun::Demande_Certificat demande;
    demande.dossier = P();
    demande.pem = kSigncertPEM;
    demande.windows = RepWindows;
    demande.attentes = m_delais.attentesCertificat;
    demande.pasMs = m_delais.pasMs;
    demande.pauseConversion = m_delais.pauseConversion;
    demande.attend = [this](int ms) { attend(ms, true); };
    return commun::CPS_Certificat_Charge(demande);
}

bool Signature::Invite_Attente()
{
    const QString invite = commun::Chaine_Majuscules(QLatin1String(commun::kInviteOpenssl));
    for (int n = 1; n <= m_delais.sondagesInvite; ++n) {
        attend(m_delais.pasMs, true);
        const QString t = commun::Chaine_Majuscules(m_poste.memo->Text().mid(8));
        if (t.indexOf(invite) > 0)
            return true;
    }
    return false;
}

bool Signature::Cps_Moteur_Charge()
{
    m_poste.memo->Clear();
    Courant(P());
    m_poste.console->CommandLine = commun::Programme_Chemin(QLatin1String(commun::kProgrammeOpenssl));
    m_poste.console->Arguments.clear();
    m_poste.console->WorkingDirectory = P();
    m_poste.console->OutputLines = m_poste.memo;
    m_poste.console->Execute();
    attend(m_delais.pauseMoteur, false);
    m_poste.console->SendLine(commun::Ligne_Moteur(RepWindows));
    Invite_Attente();
    if (commun::Chaine_Majuscules(m_poste.memo->Text()).contains(QStringLiteral("[ AVAILABLE ]")))
        return true;
    m_poste.console->Stop();
    return false;
}

void Signature::Copiefichier(const QString& source, const QString& destination)
{
    commun::Fichier_Copie(source, destination);
}

void Signature::Cps_Signer(const QByteArray& message)
{
    // The files that hold the document, this run's or an interrupted
    // earlier run's, go on every way out.
    const QString cpsmsg = Travail(kCpsmsg);
    const QString signe = Travail(kCpsmsgSign);
    const QString comp = Travail(kCpsmsgComp);
    commun::Nettoyage nettoyage({cpsmsg, signe, comp});
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    for (int n = 0; commun::Cps_SessionOuverte && n < 500; ++n)
        attend(m_delais.pasMs, true);

    qint32 r = 0;
    try {
        r = commun::Cps_Session_Ouvre();
    } catch (const commun::Erreur&) {
        commun::Cps_SessionOuverte = false;
        return;
    }
    qint32 test = -1;
    if (r == 0)
        test = commun::Cps_Carte_Teste();
    if (!commun::Cps_CartePresente || test != 0) {
        commun::Cps_Session_Ferme();
        return;
    }
    commun::Cps_Session_Ferme();

    if (!CPS_SignCertif_Load()) {
        commun::Message_Affiche(m_poste.fenetre, kCertificatImpossible);
        return;
    }

    if (!commun::Fichier_Efface_Verifie(cpsmsg) || !commun::Fichier_Efface_Verifie(signe)) {
        // A stale signed text is never taken for this run's.
        commun::Message_Affiche(m_poste.fenetre, kNonAccessible);
        m_poste.statut(kStatutNonAccessible);
        return;
    }

    m_poste.statut(kStatutEnCours);
    QString code;
    if (Question_Form) {
        // setText, unlike clear, also drops the box's undo history.
        Question_Form->Question_Edit->setText(QString());
        commun::Dialogue_Execute(*Question_Form);
        // A dialog that its loop left open (the program is ending) was
        // answered by none of its ways out: as if no code had been entered.
        if (Question_Form->isVisible())
            Question_Form->reject();
        code = Question_Form->Question_Edit->text();
        Question_Form->Question_Edit->setText(QString());
    }
    if (code.isEmpty()) {
        m_poste.statut(kStatutAnnulee);
        return;
    }
    Message_Sauve(cpsmsg, message);
    QByteArray commande = commun::Ligne_Signature(code, kSigncertPEM, kCpsmsg, kCpsmsgSign);
    code.fill(QChar(0));
    code.clear();

    Courant(P());
    m_poste.statut(kStatutMoteur);
    if (!Cps_Moteur_Charge()) {
        commande.fill('\0');
        commun::Message_Affiche(m_poste.fenetre, kMoteurImpossible);
        return;
    }
    m_poste.statut(kStatutEnCours);
    m_poste.memo->Clear();
    commande += '\r';
    m_poste.console->SendLine(std::move(commande));
    const bool vu = Invite_Attente();
    m_poste.console->Stop();
    if (!vu) {
        commun::Message_Affiche(m_poste.fenetre, kTimeout);
        return;
    }
    if (!Fichier_Signe(signe)) {
        commun::Message_Affiche(m_poste.fenetre, kNonAccessible);
        m_poste.statut(kStatutNonAccessible);
        return;
    }
    m_poste.memo->Clear();
    const QString tvs = commun::Nom_Tvs(NomFichier);
    if (!commun::Fichier_Efface_Verifie(comp))
        commun::Erreur_Creation(comp);
    commun::Fichier_Compresse(signe, comp);
    // The copy replaces an earlier .tvs file only once it is complete (it is
    // written beside it, then renamed); it takes the user's usual permissions.
    {
        std::optional<mode_t> prive;
        if (m_masqueUtilisateur)
            prive = ::umask(*m_masqueUtilisateur);
        struct Remet {
            std::optional<mode_t> m;
            ~Remet()
            {
                if (m)
                    ::umask(*m);
            }
        } remet{prive};
        Copiefichier(comp, tvs);
    }
    NomFichier = tvs;
    m_signe = true;
    m_poste.statut(kStatutSucces);
}

} // namespace signature
