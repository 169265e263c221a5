/*
 * Takes one path, accepts it when its extension is .TVS, runs the verification on it and shows the
 * verdict, the author's names and the extracted document. Showing the window leads to FormShow,
 * which creates the session; activation then leads to FormActivate, which dereferences that
 * session and so must come second. The result passes through montre, which switches NomFichier
 * from the .TVS path to the document's name and enables the two buttons. Both buttons go through
 * documentSur before they touch the document. While m_verification is set, closing is refused and
 * a requested stop is put off.
 */
#include "TAVVisualiseur1.h"

#include "Apparence.h"
#include "Dialogues.h"
#include "DossierPrive.h"
#include "Enregistrement.h"
#include "Fichiers.h"
#include "Icone.h"
#include "MedOutil.h"
#include "Plateforme.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMimeDatabase>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QUrl>

#include <sys/stat.h>

namespace visualiseur {

namespace {

QString texte(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

const QColor kVert(0, 255, 0);
const QColor kRouge(255, 0, 0);

// The types the desktop runs rather than shows.
const char* const kTypesProgrammes[] = {
    "application/x-executable", "application/x-pie-executable", "application/x-sharedlib",
    "application/x-desktop", "application/x-shellscript", "application/x-csh", "application/x-perl",
    "application/x-ruby", "text/x-python", "text/x-python3", "application/x-ms-dos-executable",
    "application/x-msdownload", "application/x-msi", "application/vnd.microsoft.portable-executable",
    "application/x-dosexec", "application/x-bat", "application/java-archive", "application/x-java-archive",
    "application/x-java-jnlp-file", "application/x-ms-shortcut", "application/x-mswinurl",
    "application/vnd.appimage", "application/x-iso9660-appimage", "application/vnd.flatpak",
    "application/vnd.flatpak.ref", "application/vnd.debian.binary-package", "application/x-rpm",
    "application/x-sh", "application/x-executable-script",
};

QFrame* cadre(QWidget* parent, const QRect& r)
{
    auto* f = new QFrame(parent);
    f->setGeometry(r);
    commun::Cadre_Releve(f);
    return f;
}

// Works on a copy of the widget's palette, so the other roles keep their colours. With the Window
// role the colour is a background, which a plain child widget paints only when autoFillBackground
// is set.
void couleurTexte(QWidget* w, const QColor& c, QPalette::ColorRole role = QPalette::WindowText)
{
    QPalette p = w->palette();
    p.setColor(role, c);
    w->setPalette(p);
}

QFont gras(QFont f, bool souligne = false)
{
    f.setBold(true);
    f.setUnderline(souligne);
    return f;
}

// Compares device and inode after following links, so two spellings of a path, a symbolic link or
// a hard link all count as the same file. A path that cannot be read, such as a destination not
// created yet, gives false.
bool memeFichier(const QString& a, const QString& b)
{
    struct stat sa, sb;
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0
        && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

} // namespace

// The result keeps its dot: "a.tvs" gives ".TVS" and "x.tar.gz" gives ".GZ". Without a dot it is
// empty, so FormActivate turns the path down.
QString Extension(const QString& chemin)
{
    const qsizetype point = chemin.lastIndexOf(QLatin1Char('.'));
    if (point < 0)
        return QString();
    return commun::Chaine_Majuscules(chemin.mid(point));
}

// Looks the type up by name, by content and by both together, and one match is enough: a script
// named "notes.txt" can be caught by its content, an empty file named as a program by its
// extension. inherits also accepts types derived from a listed one. The execute permission decides
// when no type matches.
bool Document_Executable(const QString& chemin)
{
    QMimeDatabase db;
    for (const QMimeType& type : {db.mimeTypeForFile(chemin, QMimeDatabase::MatchExtension),
                                  db.mimeTypeForFile(chemin, QMimeDatabase::MatchContent),
                                  db.mimeTypeForFile(chemin)}) {
        for (const char* programme : kTypesProgrammes) {
            if (type.inherits(QLatin1String(programme)))
                return true;
        }
    }
    return QFileInfo(chemin).isExecutable();
}

TForm1::TForm1(const QString& ligne, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint)
    , m_ligne(ligne)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(texte(kTitre));
    setFixedSize(332, 289);
    setAutoFillBackground(true);
    couleurTexte(this, commun::Orange(), QPalette::Window);
    QFont police(QStringLiteral("MS Sans Serif"));
    police.setPointSize(8);
    setFont(police);

    Panel1 = cadre(this, QRect(8, 8, 313, 273));
    Panel3 = cadre(Panel1, QRect(16, 16, 281, 201));
    Panel4 = new QLabel(Panel3);
    Panel4->setGeometry(88, 16, 177, 41);
    commun::Cadre_Releve(Panel4);
    Panel4->setAlignment(Qt::AlignCenter);
    Panel4->setFont(gras(font()));
    couleurTexte(Panel4, kRouge);

    GroupBox1 = new QGroupBox(texte("Auteur :"), Panel3);
    GroupBox1->setGeometry(16, 72, 249, 113);
    GroupBox1->setFont(gras(font(), true));
    couleurTexte(GroupBox1, Qt::blue);
    Label2 = new QLabel(texte("Nom :"), GroupBox1);
    Label2->setGeometry(8, 22, 233, 16);
    Label3 = new QLabel(texte("Prénom :"), GroupBox1);
    Label3->setGeometry(8, 62, 233, 16);
    Edit1 = new QLineEdit(GroupBox1);
    Edit1->setGeometry(8, 40, 233, 21);
    Edit2 = new QLineEdit(GroupBox1);
    Edit2->setGeometry(8, 80, 233, 21);
    for (QLabel* l : {Label2, Label3}) {
        l->setFont(gras(font()));
        couleurTexte(l, kRouge);
    }
    for (QLineEdit* e : {Edit1, Edit2}) {
        e->setReadOnly(true);
        e->setFont(gras(font()));
        couleurTexte(e, Qt::blue, QPalette::Text);
    }

    Panel2 = cadre(Panel1, QRect(32, 24, 57, 57));
    Panel2->setAutoFillBackground(true);
    // Red is the starting state; green comes only from verdict(true), so a run that stops before a
    // verdict stays red.
    couleurTexte(Panel2, kRouge, QPalette::Window);
    Panel2->raise();
    Image1 = new QLabel(Panel2);
    Image1->setGeometry(13, 12, 33, 33);
    Image1->setPixmap(QPixmap::fromImage(Icone_Image(33)));
    Image1->setAttribute(Qt::WA_TranslucentBackground);

    Button2 = new QPushButton(texte("Visualiser Fichier"), Panel1);
    Button2->setGeometry(32, 232, 121, 25);
    Button3 = new QPushButton(texte("Enregistrer Fichier"), Panel1);
    Button3->setGeometry(160, 232, 121, 25);
    for (QPushButton* b : {Button2, Button3}) {
        b->setFont(gras(font()));
        b->setEnabled(false); // nothing to hand out yet
    }
    // Both clicks go through Protege because Qt does not support exceptions that leave a slot.
    connect(Button2, &QPushButton::clicked, this, [this] { commun::Protege(this, [this] { Button2Click(); }); });
    connect(Button3, &QPushButton::clicked, this, [this] { commun::Protege(this, [this] { Button3Click(); }); });
    commun::Premiere_Activation(this, [this] { FormActivate(); });
}

TForm1::~TForm1() = default;

QString TForm1::Pieces() const
{
    return m_session ? m_session->Pieces() : QString();
}

void TForm1::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A window can receive several show events; a second FormShow would replace the session and
    // its document folder.
    if (m_montre)
        return;
    m_montre = true;
    // Subtracts half the window from the centre of the usable area: on 1920 x 1040 at the origin,
    // (959, 519) minus (165, 144) puts the corner at (794, 375).
    if (const QScreen* ecran = screen())
        move(ecran->availableGeometry().center() - rect().center());
    FormShow();
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // No end while openssl works for the window.
    if (m_verification) {
        event->ignore();
        return;
    }
    commun::Protege(this, [this] { FormClose(); });
    event->accept();
}

void TForm1::FormShow()
{
    const QString programme = commun::Repertoire_Application();
    // A refused registration is reported; the document folder is made all the same.
    commun::Protege(this, [&] {
        Tvs_Enregistre(QCoreApplication::applicationFilePath(), programme + QStringLiteral("ZK.ico"));
    });
    m_session = std::make_unique<Session>(programme);
    if (m_session->Temp_Refuse())
        commun::Message_Affiche(this, commun::Texte_Dossier_Refuse(QLatin1String(commun::Dossier_Temp)));
}

void TForm1::FormClose()
{
    if (m_session)
        m_session->Pieces_Vide();
}

// exit only asks the event loop to return, so the code after a call to fin still runs; callers
// must return by themselves.
void TForm1::fin()
{
    m_termine = true;
    QCoreApplication::exit(0);
}

void TForm1::Arret_Demande()
{
    // No end while openssl works for the window: asked again meanwhile.
    if (m_verification) {
        // With 250 ms of verification left, the retries at 100 and 200 ms wait again and the one
        // at 300 ms ends the program. Passing this as context drops the timer if the window is
        // destroyed.
        QTimer::singleShot(100, this, &TForm1::Arret_Demande);
        return;
    }
    fin();
}

// repaint draws at once, since the event loop may not get a turn while the verification is still
// running.
void TForm1::verdict(bool valide)
{
    Panel4->setText(texte(valide ? kValide : kInvalide));
    Panel4->repaint();
    couleurTexte(Panel2, valide ? kVert : kRouge, QPalette::Window);
    Panel2->repaint();
}

void TForm1::boutons()
{
    Button2->setEnabled(m_document);
    Button3->setEnabled(m_document);
}

void TForm1::FormActivate()
{
    if (m_active)
        return;
    m_active = true;
    repaint();
    Panel4->setText(texte(kEnCours));
    Panel4->repaint();
    if (m_ligne.isEmpty()) {
        fin();
        return;
    }
    NomFichier = m_ligne;
    if (Extension(NomFichier) != QLatin1String(".TVS")) {
        commun::Message_Affiche(this, texte(kPasTvs));
        fin();
        return;
    }
    if (!QFileInfo(NomFichier).isFile()) {
        commun::Message_Affiche(this, texte(kNonTrouve));
        fin();
        return;
    }
    // Must be cleared on both ways out of Execute: left set, it would make closeEvent refuse for
    // good and Arret_Demande retry without end.
    m_verification = true;
    Resultat r;
    try {
        r = Verification(*m_session, poste()).Execute(NomFichier);
    } catch (...) {
        m_verification = false;
        boutons();
        throw;
    }
    m_verification = false;
    montre(r);
}

// The callback captures this, so the Poste must not outlive the window; FormActivate uses it
// within a single expression.
Poste TForm1::poste()
{
    return Poste{this, [this](bool valide) { verdict(valide); }};
}

void TForm1::montre(const Resultat& r)
{
    if (r.contenu)
        NomFichier = r.document;
    m_document = !r.document.isEmpty();
    Edit1->setText(r.nom);
    Edit2->setText(r.prenom);
    // Comes before setFocus, because a disabled button cannot take the focus.
    boutons();
    Button2->setFocus();
    for (const QString& avis : Avis(r))
        commun::Message_Affiche(this, avis);
}

// Repeats its checks at each click, as the folder may have changed since the verification. The
// canonical path must be exactly the folder plus the file name, so "sub/a.txt" fails; "./a.txt"
// fails on the last test, its file name being "a.txt". The output is written only on success.
bool TForm1::documentSur(QString* chemin) const
{
    if (!m_document || !m_session)
        return false;
    const QString dossier = QFileInfo(m_session->Pieces()).canonicalFilePath();
    const QString c = commun::Chemin(m_session->Pieces(), NomFichier);
    const QFileInfo fi(c);
    // Only a plain file that lies in this run's document folder.
    if (dossier.isEmpty() || fi.isSymLink() || !fi.isFile() || fi.canonicalFilePath() != dossier + QLatin1Char('/') + fi.fileName()
        || fi.fileName() != NomFichier)
        return false;
    *chemin = c;
    return true;
}

void TForm1::Button2Click()
{
    QString chemin;
    if (!documentSur(&chemin))
        return;
    // Refusing to open a program leaves the window up, so the document can still be saved.
    if (Document_Executable(chemin)) {
        commun::Message_Affiche(this, texte(kProgramme));
        return;
    }
    // The desktop may read it after the viewer has ended.
    m_session->Pieces_Garde();
    QDesktopServices::openUrl(QUrl::fromLocalFile(chemin));
    fin();
}

void TForm1::Button3Click()
{
    QString source;
    if (!documentSur(&source))
        return;
    // For "rapport.pdf" the suffix is "pdf": a new name typed as "copie" becomes "copie.pdf",
    // while "copie.txt" or an existing "copie" is left as typed.
    const QString extension = QFileInfo(NomFichier).suffix();
    QString destination = commun::Fichier_Enregistrer(this, texte(kTitreEnregistre), commun::Repertoire_Bureau(),
                                                      QString(), NomFichier);
    bool garde = false;
    if (!destination.isEmpty()) {
        // The dialog's default extension, for a new name typed without one.
        if (!extension.isEmpty() && QFileInfo(destination).suffix().isEmpty() && !QFileInfo::exists(destination))
            destination += QLatin1Char('.') + extension;
        // Saved onto the document itself: it stays as it is.
        garde = memeFichier(source, destination);
        if (!garde)
            commun::Fichier_Copie(source, destination);
    }
    // A cancelled dialog also comes here with garde false, so the folder is emptied and the
    // program ends. If the copy raises, neither happens and the document remains for another try.
    if (garde)
        m_session->Pieces_Garde();
    else
        m_session->Pieces_Vide();
    fin();
}

} // namespace visualiseur
