#include "TAVSignature1.h"

#include "CPS.h"
#include "CertificatCPS.h"
#include "Commandes.h"
#include "Console.h"
#include "Dialogues.h"
#include "Fichiers.h"
#include "Lignes.h"
#include "MedOutil.h"
#include "Moteur.h"
#include "Plateforme.h"
#include "Question.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace signature {

QString NomFichier;
QString RepWindows;
TForm1* Form1 = nullptr;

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
const QString kEffaces = QStringLiteral("Fichiers systemes effacés ...");
const QString kCertificatImpossible =
    QStringLiteral("      Chargement du certificat de signature CPS impossible ...      ");
const QString kMoteurImpossible = QStringLiteral("Chargement du moteur PKCS11 impossible ...");
const QString kTimeout = QStringLiteral("Erreur de Signature CPS : Timeout ...");
const QString kNonAccessible = QStringLiteral("    Signature CPS non accessible ...    ");

const QString kStatutAttente = QStringLiteral("En Attente ...");
const QString kStatutCode = QStringLiteral("Code porteur CPS ...");
const QString kStatutEnCours = QStringLiteral("Signature en cours ...");
const QString kStatutAnnulee = QStringLiteral("Signature annulée ...");
const QString kStatutMoteur = QStringLiteral("Chargement du moteur ...");
const QString kStatutSucces = QStringLiteral("Document Signé avec succès ...");
const QString kStatutNonAccessible = QStringLiteral("Signature CPS non accessible ...");

// Working files of the program folder, one spelling each.
const QString kIn = QStringLiteral("in.txt");
const QString kOut = QStringLiteral("Out.txt");
const QString kCpsmsg = QStringLiteral("cpsmsg.txt");
const QString kCpsmsgSign = QStringLiteral("cpsmsgsign.tvs");
const QString kCpsmsgComp = QStringLiteral("CpsmsgComp.tvs");
const QString kSigncertDER = QLatin1String(commun::kSigncertDER);
const QString kSigncertPEM = QStringLiteral("SigncertPEM.cer");

// The boundary of the signed message; peers rely on the text as it stands.
const QByteArray kFrontiere = "=_MoreStuf_2zzz1234sadvnqw3nerasdf";
constexpr int kOctetsParLigne = 57;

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

// ------------------------------------------------------------- helpers

// A file that exists in any form (a folder, a link, dangling or not).
bool Present(const QString& chemin)
{
    const QFileInfo f(chemin);
    return f.exists() || f.isSymLink();
}

// Deletes a working file; false when it is still there afterwards.
bool Efface(const QString& chemin)
{
    commun::Fichier_Efface(chemin);
    return !Present(chemin);
}

// True when the path names one of the working files of the program folder.
bool Fichier_De_Travail(const QString& chemin)
{
    const QFileInfo f(chemin);
    const QString dossier = QFileInfo(f.absolutePath()).canonicalFilePath();
    if (dossier.isEmpty() || dossier != QFileInfo(P()).canonicalFilePath())
        return false;
    for (const QString& nom : {kIn, kOut, kCpsmsg, kCpsmsgSign, kCpsmsgComp, kSigncertDER, kSigncertPEM}) {
        if (f.fileName() == nom)
            return true;
    }
    return false;
}

// Deletes the working files it names on every way out of a step.
class Nettoyage {
public:
    explicit Nettoyage(QStringList fichiers)
        : m_fichiers(std::move(fichiers))
    {
    }
    ~Nettoyage()
    {
        for (const QString& f : m_fichiers)
            commun::Fichier_Efface(f);
    }
    Nettoyage(const Nettoyage&) = delete;
    Nettoyage& operator=(const Nettoyage&) = delete;

private:
    QStringList m_fichiers;
};

// Working files of a run are the user's alone: they hold the document.
class MasquePrive {
public:
    MasquePrive() { m_ancien = ::umask(077); }
    ~MasquePrive() { ::umask(m_ancien); }
    mode_t ancien() const { return m_ancien; }

private:
    mode_t m_ancien;
};
MasquePrive* masqueCourant = nullptr;

void Courant(const QString& dossier)
{
    if (::chdir(QFile::encodeName(dossier).constData()) != 0)
        commun::Erreur_ES(errno);
}

void Ecrit(QIODevice& sortie, const QByteArray& octets)
{
    if (sortie.write(octets) != octets.size())
        commun::Erreur_ES(errno ? errno : EIO);
}

const char* const kJours[7] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
const char* const kMois[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

void Ecrit_Base64(QIODevice& sortie, const QString& chemin)
{
    QFile f(chemin);
    if (!f.open(QIODevice::ReadOnly))
        commun::Erreur_Ouverture(chemin);
    constexpr qint64 kMorceau = kOctetsParLigne * 1152;
    QByteArray reste;
    QByteArray lignes;
    for (;;) {
        QByteArray lu = f.read(kMorceau);
        if (lu.isEmpty() && f.error() != QFileDevice::NoError)
            commun::Erreur_ES(EIO);
        const bool fin = lu.isEmpty();
        reste += lu;
        qsizetype i = 0;
        lignes.clear();
        for (; i + kOctetsParLigne <= reste.size(); i += kOctetsParLigne)
            lignes += reste.mid(i, kOctetsParLigne).toBase64() + "\r\n";
        if (fin && i < reste.size()) {
            lignes += reste.mid(i).toBase64() + "\r\n";
            i = reste.size();
        }
        reste.remove(0, i);
        Ecrit(sortie, lignes);
        if (fin)
            break;
    }
}

} // namespace

// ------------------------------------------------------- the MIME message

QByteArray Date_Mime(const QDateTime& date)
{
    const QDate d = date.date();
    const QTime t = date.time();
    const int decalage = date.offsetFromUtc() / 60;
    const int absolu = decalage < 0 ? -decalage : decalage;
    char texte[64];
    std::snprintf(texte, sizeof texte, "%s, %d %s %04d %02d:%02d:%02d %c%02d%02d",
                  kJours[d.dayOfWeek() - 1], d.day(), kMois[d.month() - 1], d.year(), t.hour(),
                  t.minute(), t.second(), decalage < 0 ? '-' : '+', absolu / 60, absolu % 60);
    return QByteArray(texte);
}

QByteArray Nom_Piece(const QString& chemin)
{
    QString nom = QFileInfo(chemin).fileName();
    for (QChar& c : nom) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            c = QLatin1Char('_');
    }
    return commun::Texte_Ansi(nom);
}

void Message_Ecrit(QIODevice& sortie, const QString& corps, const QStringList& fichiers,
                   const QDateTime& date)
{
    const QByteArray fin = "\r\n";
    const QByteArray frontiere = "--" + kFrontiere;
    QByteArray corpsLignes;
    for (const QString& l : commun::Lignes_Liste(corps)) {
        const QByteArray octets = commun::Texte_Ansi(l);
        corpsLignes += (octets.startsWith('.') ? "." + octets : octets) + fin;
    }
    if (fichiers.isEmpty()) {
        Ecrit(sortie, "Date: " + Date_Mime(date) + fin + fin + corpsLignes + "." + fin);
        return;
    }
    Ecrit(sortie, "Content-Type: multipart/mixed; boundary=\"" + kFrontiere + "\"" + fin
                      + "MIME-Version: 1.0" + fin + "Date: " + Date_Mime(date) + fin + fin
                      + "This is a multi-part message in MIME format" + fin + fin + frontiere + fin
                      + "Content-Type: text/plain" + fin + "Content-Transfer-Encoding: 7bit" + fin
                      + fin + corpsLignes);
    for (const QString& f : fichiers) {
        const QByteArray n = Nom_Piece(f);
        Ecrit(sortie, fin + frontiere + fin + "Content-Type: application/octet-stream;" + fin
                          + "        name=\"" + n + "\"" + fin + "Content-Transfer-Encoding: base64"
                          + fin + "Content-Disposition: attachment;" + fin + "        filename=\"" + n
                          + "\"" + fin + fin);
        Ecrit_Base64(sortie, f);
        // Each block ends with its own empty line.
        Ecrit(sortie, fin);
    }
    Ecrit(sortie, frontiere + "--" + fin + "." + fin);
}

bool Fichier_Signe(const QString& chemin)
{
    QFile f(chemin);
    if (!QFileInfo(chemin).isFile() || !f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray debut = f.read(65536);
    if (debut.isEmpty())
        return false;
    for (const QByteArray& ligne : commun::Lignes_Liste(debut)) {
        const QByteArray l = ligne.trimmed();
        if (l.isEmpty())
            break;
        if (l.toLower().contains("smime-type=signed-data"))
            return true;
    }
    return false;
}

const QStringList& Bibliotheques_Support()
{
    static const QStringList liste = {QLatin1String(commun::kModuleCarte), QLatin1String(commun::kMoteurPkcs11), QStringLiteral("zlib1.dll"),
                                      QStringLiteral("libp11.dll"), QStringLiteral("libltdl3.dll"),
                                      QStringLiteral("opensc.dll")};
    return liste;
}

// ------------------------------------------------------------ main window

namespace {
const QColor kOrange(255, 128, 0); // colour value 33023

QPixmap Logo(const QSize& taille)
{
    QPixmap image(taille);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kOrange, 6));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRect(12, 12, taille.height() - 24, taille.height() - 24));
    QFont grand(QStringLiteral("Sans Serif"));
    grand.setBold(true);
    grand.setPixelSize(28);
    p.setFont(grand);
    p.setPen(QColor(0, 0, 128));
    p.drawText(QRect(12, 12, taille.height() - 24, taille.height() - 24), Qt::AlignCenter,
               QStringLiteral("TAV"));
    QFont petit = grand;
    petit.setPixelSize(18);
    p.setFont(petit);
    p.drawText(QRect(taille.height(), 0, taille.width() - taille.height() - 4, taille.height()),
               Qt::AlignCenter, QStringLiteral("Signature\nCPS"));
    return image;
}
} // namespace

TForm1::TForm1(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint
                          | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint)
{
    Form1 = this;
    setWindowTitle(QStringLiteral("TAV-Signature Ver 3.0"));
    setFixedSize(314, 209);
    QFont police(QStringLiteral("MS Sans Serif"));
    police.setPointSize(8);
    setFont(police);
    setAutoFillBackground(true);
    QPalette fond = palette();
    fond.setColor(QPalette::Window, kOrange);
    setPalette(fond);

    auto* cadre2 = new QFrame(this);
    cadre2->setFrameStyle(QFrame::Panel | QFrame::Raised);
    cadre2->setLineWidth(4);
    Panel2 = cadre2;
    Panel2->setGeometry(8, 8, 297, 153);
    Image1 = new QLabel(Panel2);
    Image1->setGeometry(32, 16, 233, 121);
    Image1->setScaledContents(true);
    Image1->setPixmap(Logo(Image1->size()));

    Panel1 = new Panneau(this);
    Panel1->setGeometry(8, 168, 297, 33);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setLineWidth(4);
    auto* statut = new QLabel(Panel1);
    statut->setObjectName(QStringLiteral("statut"));
    statut->setGeometry(Panel1->contentsRect());
    statut->setAlignment(Qt::AlignCenter);
    QFont rouge = police;
    rouge.setBold(true);
    statut->setFont(rouge);
    QPalette pr = statut->palette();
    pr.setColor(QPalette::WindowText, Qt::red);
    statut->setPalette(pr);
    statut->setText(kStatutAttente);
    connect(Panel1, &Panneau::clique, this, [this] { commun::Protege(this, [this] { Panel1Click(); }); });

    Memo1 = new Memo(this);
    Memo1->setGeometry(16, 16, 281, 89);
    Memo1->hide();

    DosCommand1 = new Console(this);
    DosCommand1->OutputLines = Memo1;

    if (const QScreen* ecran = screen()) {
        const QRect zone = ecran->availableGeometry();
        move(zone.x() + (zone.width() - width()) / 2, zone.y() + (zone.height() - height()) / 2);
    }
    commun::Protege(this, [this] { FormCreate(); });
    commun::Premiere_Activation(this, [this] { FormActivate(); });
}

TForm1::~TForm1()
{
    DosCommand1->Stop();
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::Statut(const QString& texte)
{
    auto* statut = Panel1->findChild<QLabel*>(QStringLiteral("statut"));
    statut->setText(texte);
    statut->repaint();
}

QString TForm1::StatutTexte() const
{
    return Panel1->findChild<QLabel*>(QStringLiteral("statut"))->text();
}

void TForm1::FormCreate()
{
    RepWindows = commun::Repertoire_Windows();
    for (const QString& nom : Bibliotheques_Support()) {
        if (!QFileInfo::exists(Chemin(RepWindows, nom)))
            commun::Fichier_CopieShell(this, Chemin(P(), nom), Chemin(RepWindows, nom));
    }
}

void TForm1::closeEvent(QCloseEvent* e)
{
    commun::Fichier_Efface(Travail(kSigncertPEM));
    e->accept();
    // A run in progress carries on; the program ends when it returns.
    QCoreApplication::quit();
}

void TForm1::FormActivate()
{
    Execution(Arguments_Ligne.isEmpty() ? QCoreApplication::arguments().mid(1) : Arguments_Ligne.mid(1));
}

void TForm1::Execution(const QStringList& arguments)
{
    RepWindows = commun::Repertoire_Windows();
    repaint();
    if (arguments.isEmpty() || arguments.first().isEmpty()) {
        termine();
        return;
    }
    NomFichier = arguments.join(QLatin1Char(' '));
    if (!QFileInfo(NomFichier).isFile()) {
        commun::Message_Affiche(this, kNonTrouve);
        termine();
        return;
    }
    // The run makes the program folder current: a relative path would put
    // the .tvs file there instead of beside the document.
    NomFichier = QFileInfo(NomFichier).absoluteFilePath();
    // The run deletes its working files: a document that is one of them, or
    // whose .tvs file would be one, would be lost.
    if (Fichier_De_Travail(NomFichier) || Fichier_De_Travail(commun::Nom_Tvs(NomFichier))) {
        commun::Message_Affiche(this, kFichierDeTravail);
        termine();
        return;
    }
    // The message's file list holds one name a line: a line end in the
    // path would split it and leave the document out of what is signed.
    if (NomFichier.contains(QLatin1Char('\n')) || NomFichier.contains(QLatin1Char('\r'))) {
        commun::Message_Affiche(this, kNomRetour);
        termine();
        return;
    }
    // Nothing is signed that the viewer would refuse to open.
    if (QFileInfo(NomFichier).size() > commun::Tvs_Document_Max()) {
        commun::Message_Affiche(this, Trop_Volumineux(NomFichier));
        termine();
        return;
    }
    QByteArray msg;
    {
        MasquePrive masque;
        masqueCourant = &masque;
        struct Remise {
            ~Remise() { masqueCourant = nullptr; }
        } remise;
        Mail_Message(QString(), NomFichier + QStringLiteral("\r\n"), msg);
        // A success always signs the document: the message holds it.
        if (!msg.contains("        filename=\"" + Nom_Piece(NomFichier) + "\"\r\n")) {
            commun::Message_Affiche(this, kSansPiece);
        } else {
            Statut(kStatutCode);
            Cps_Signer(msg);
        }
    }
    msg.fill('\0');
    attend(delais.pauseFin, false);
    commun::Fichier_Efface(Travail(kSigncertPEM));
    termine();
}

void TForm1::termine()
{
    if (Fin)
        Fin();
    else
        QCoreApplication::exit(m_signe ? 0 : 1);
}

void TForm1::attend(int ms, bool messages)
{
    if (ms > 0)
        QThread::msleep(static_cast<unsigned long>(ms));
    if (messages)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TForm1::Panel1Click()
{
    for (const QString& nom : Bibliotheques_Support()) {
        const QString chemin = Chemin(RepWindows, nom);
        if (QFileInfo::exists(chemin))
            commun::Fichier_Efface(chemin);
    }
    // Clicked on the code dialog's margin: the message stands over it.
    QWidget* const dialogue = QApplication::activeModalWidget();
    commun::Message_Affiche(dialogue ? dialogue : this, kEffaces);
}

void TForm1::Mail_Message(const QString& corps, const QString& fichiers, QByteArray& message)
{
    QStringList pieces;
    for (const QString& f : commun::Lignes_Liste(fichiers)) {
        if (!f.isEmpty() && QFileInfo(f).isFile())
            pieces << f;
    }
    const QString in = Travail(kIn);
    const QString out = Travail(kOut);
    Nettoyage nettoyage({out, in});
    commun::Fichier_Efface(out);
    if (!Efface(in))
        commun::Erreur_Creation(in);
    {
        QFile f(in);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            commun::Erreur_Creation(in);
        Message_Ecrit(f, corps, pieces, Horloge());
        if (!f.flush())
            commun::Erreur_ES(errno ? errno : EIO);
    }
    QFile f(in);
    if (!f.open(QIODevice::ReadOnly))
        commun::Erreur_Ouverture(in);
    message = commun::Lignes_CRLF(f.readAll());
}

bool TForm1::CPS_SignCertif_Load()
{
    commun::Demande_Certificat demande;
    demande.dossier = P();
    demande.pem = kSigncertPEM;
    demande.windows = RepWindows;
    demande.attentes = delais.attentesCertificat;
    demande.pasMs = delais.pasMs;
    demande.pauseConversion = delais.pauseConversion;
    demande.attend = [this](int ms) { attend(ms, true); };
    return commun::CPS_Certificat_Charge(demande);
}

bool TForm1::Invite_Attente()
{
    const QString invite = commun::Chaine_Majuscules(QLatin1String(commun::kInviteOpenssl));
    for (int n = 1; n <= delais.sondagesInvite; ++n) {
        attend(delais.pasMs, true);
        const QString t = commun::Chaine_Majuscules(Memo1->Text().mid(8));
        if (t.indexOf(invite) > 0)
            return true;
    }
    return false;
}

bool TForm1::Cps_Moteur_Charge()
{
    Memo1->Clear();
    Courant(P());
    DosCommand1->CommandLine = commun::Programme_Chemin(QLatin1String(commun::kProgrammeOpenssl));
    DosCommand1->Arguments.clear();
    DosCommand1->WorkingDirectory = P();
    DosCommand1->OutputLines = Memo1;
    DosCommand1->Execute();
    attend(delais.pauseMoteur, false);
    DosCommand1->SendLine(commun::Ligne_Moteur(RepWindows));
    Invite_Attente();
    if (commun::Chaine_Majuscules(Memo1->Text()).contains(QStringLiteral("[ AVAILABLE ]")))
        return true;
    DosCommand1->Stop();
    return false;
}

void TForm1::Copiefichier(const QString& source, const QString& destination)
{
    commun::Fichier_Copie(source, destination);
}

void TForm1::Cps_Signer(const QByteArray& message)
{
    // The files that hold the document, this run's or an interrupted
    // earlier run's, go on every way out.
    const QString cpsmsg = Travail(kCpsmsg);
    const QString signe = Travail(kCpsmsgSign);
    const QString comp = Travail(kCpsmsgComp);
    Nettoyage nettoyage({cpsmsg, signe, comp});
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    for (int n = 0; commun::Cps_SessionOuverte && n < 500; ++n)
        attend(delais.pasMs, true);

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
        commun::Message_Affiche(this, kCertificatImpossible);
        return;
    }

    if (!Efface(cpsmsg) || !Efface(signe)) {
        // A stale signed text is never taken for this run's.
        commun::Message_Affiche(this, kNonAccessible);
        Statut(kStatutNonAccessible);
        return;
    }

    Statut(kStatutEnCours);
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
        Statut(kStatutAnnulee);
        return;
    }
    {
        QFile f(cpsmsg);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            commun::Erreur_Creation(cpsmsg);
        Ecrit(f, commun::Lignes_CRLF(message));
        if (!f.flush())
            commun::Erreur_ES(errno ? errno : EIO);
    }
    QByteArray commande = commun::Ligne_Signature(code, kSigncertPEM, kCpsmsg, kCpsmsgSign);
    code.fill(QChar(0));
    code.clear();

    Courant(P());
    Statut(kStatutMoteur);
    if (!Cps_Moteur_Charge()) {
        commande.fill('\0');
        commun::Message_Affiche(this, kMoteurImpossible);
        return;
    }
    Statut(kStatutEnCours);
    Memo1->Clear();
    commande += '\r';
    DosCommand1->SendLine(std::move(commande));
    const bool vu = Invite_Attente();
    DosCommand1->Stop();
    if (!vu) {
        commun::Message_Affiche(this, kTimeout);
        return;
    }
    if (!Fichier_Signe(signe)) {
        commun::Message_Affiche(this, kNonAccessible);
        Statut(kStatutNonAccessible);
        return;
    }
    Memo1->Clear();
    const QString tvs = commun::Nom_Tvs(NomFichier);
    if (!Efface(comp))
        commun::Erreur_Creation(comp);
    commun::Fichier_Compresse(signe, comp);
    // The copy replaces an earlier .tvs file only once it is complete (it is
    // written beside it, then renamed); it takes the user's usual permissions.
    {
        const mode_t prive = ::umask(masqueCourant ? masqueCourant->ancien() : 022);
        struct Remet {
            mode_t m;
            ~Remet() { ::umask(m); }
        } remet{prive};
        Copiefichier(comp, tvs);
    }
    NomFichier = tvs;
    m_signe = true;
    Statut(kStatutSucces);
}

} // namespace signature
