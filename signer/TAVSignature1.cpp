/*
 * Builds the signer's window, keeps the support folder filled and carries one signing run from
 * start to exit status. The constructor makes the widgets first, then calls FormCreate and
 * registers FormActivate for the first activation. Execution then stays inside Signature::Execute,
 * which reports back through the status line, memo and console lent by poste(), and termine()
 * follows it. RepWindows is shared state: FormCreate and Execution set it, the run and Panel1Click
 * read it.
 */
#include "TAVSignature1.h"

#include "Apparence.h"
#include "Console.h"
#include "Dialogues.h"
#include "MedOutil.h"
#include "Plateforme.h"
#include "Question.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QPainter>
#include <QScreen>

namespace signature {

// Set by the constructor; the destructor clears it only if it still points at that window, so an
// older window going away leaves a newer one's pointer alone.
TForm1* Form1 = nullptr;

namespace {

using commun::Chemin;

const QString kEffaces = QStringLiteral("Fichiers systemes effacés ...");
const QString kStatutAttente = QStringLiteral("En Attente ...");

QString P()
{
    return commun::Repertoire_Application();
}

QString Travail(const QString& nom)
{
    return Chemin(P(), nom);
}

// The ring takes a square on the left and the text the rest: for 233 x 121 the ring is 97 pixels
// wide and the text box starts at x = 121, 108 wide.
QPixmap Logo(const QSize& taille)
{
    QPixmap image(taille);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(commun::Orange(), 6));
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

// CustomizeWindowHint turns off the default title bar controls, so only the title, system menu and
// close button listed here remain.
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
    fond.setColor(QPalette::Window, commun::Orange());
    setPalette(fond);

    auto* cadre2 = new QFrame(this);
    commun::Cadre_Releve(cadre2);
    Panel2 = cadre2;
    Panel2->setGeometry(8, 8, 297, 153);
    Image1 = new QLabel(Panel2);
    Image1->setGeometry(32, 16, 233, 121);
    Image1->setScaledContents(true);
    Image1->setPixmap(Logo(Image1->size()));

    Panel1 = new Panneau(this);
    Panel1->setGeometry(8, 168, 297, 33);
    commun::Cadre_Releve(Panel1);
    auto* statut = new QLabel(Panel1);
    // Statut and StatutTexte find the label by this name and use the result unchecked: change it
    // in all three places.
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

    // Never shown: it collects the console's output, in which Invite_Attente looks for openssl's
    // prompt.
    Memo1 = new Memo(this);
    Memo1->setGeometry(16, 16, 281, 89);
    Memo1->hide();

    DosCommand1 = new Console(this);
    DosCommand1->OutputLines = Memo1;

    // Centred on the area left free by task bars; zone.x() and zone.y() matter when it does not
    // start at 0. A free width of 1920 gives x = (1920 - 314) / 2 = 803.
    if (const QScreen* ecran = screen()) {
        const QRect zone = ecran->availableGeometry();
        move(zone.x() + (zone.width() - width()) / 2, zone.y() + (zone.height() - height()) / 2);
    }
    commun::Protege(this, [this] { FormCreate(); });
    commun::Premiere_Activation(this, [this] { FormActivate(); });
}

TForm1::~TForm1()
{
    // Child widgets are deleted after this body, so the console stops while its memo still exists.
    DosCommand1->Stop();
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::Statut(const QString& texte)
{
    auto* statut = Panel1->findChild<QLabel*>(QStringLiteral("statut"));
    statut->setText(texte);
    // An update() would wait for the event loop, which the run holds up, for instance during its
    // final pause.
    statut->repaint();
}

QString TForm1::StatutTexte() const
{
    return Panel1->findChild<QLabel*>(QStringLiteral("statut"))->text();
}

void TForm1::FormCreate()
{
    // A library already in place is kept, whatever its content; only absent ones are copied.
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
    // Both lists start with the program's name, dropped here. Execute joins the rest with spaces,
    // so "My" and "doc.pdf" become "My doc.pdf".
    Execution(Arguments_Ligne.isEmpty() ? QCoreApplication::arguments().mid(1) : Arguments_Ligne.mid(1));
}

Poste TForm1::poste()
{
    // Everything lent here stays owned by the window, which must outlive the run.
    return {this, [this](const QString& t) { Statut(t); }, Memo1, DosCommand1};
}

void TForm1::Execution(const QStringList& arguments)
{
    RepWindows = commun::Repertoire_Windows();
    // Draws the window before the run takes over the thread.
    repaint();
    Signature run(poste(), delais, Horloge);
    // An error thrown by Execute leaves m_signe unchanged and skips termine().
    m_signe = run.Execute(arguments);
    termine();
}

void TForm1::termine()
{
    if (Fin)
        Fin();
    else
        QCoreApplication::exit(m_signe ? 0 : 1);
}

void TForm1::Panel1Click()
{
    // Absent libraries are passed over, and the message appears even if none was found. The next
    // start copies them back through FormCreate.
    for (const QString& nom : Bibliotheques_Support()) {
        const QString chemin = Chemin(RepWindows, nom);
        if (QFileInfo::exists(chemin))
            commun::Fichier_Efface(chemin);
    }
    // Clicked on the code dialog's margin: the message stands over it.
    QWidget* const dialogue = QApplication::activeModalWidget();
    commun::Message_Affiche(dialogue ? dialogue : this, kEffaces);
}

} // namespace signature
