/*
 * Runs the editor's main window: it builds the widgets and menus, opens BMP and CRF pages, lays
 * field overlays over the page picture and writes pages back. Commands and handlers run inside
 * Action, which counts nested handlers and holds a close back until the outermost one has ended. A
 * CRF goes through Document_Ouvre, which empties the page store, then CRF_Charge, then
 * CERFA_Charge when the page holds data. The store keeps the pages of a multi-page document while
 * the screen shows one, so typed text must be saved in "Data" mode before another page is loaded.
 * Etat() carries the current page, the scales, the character size and the pending output between
 * these steps.
 */
#include "TAVCerfa1.h"

#include "Apparence.h"
#include "Dialogues.h"
#include "DossierSur.h"
#include "HookTimer.h"
#include "Lignes.h"
#include "Question.h"
#include "Plateforme.h"
#include "Saisie_Bloquee.h"
#include "TAVStream.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>

#include <utility>


namespace cerfa {

namespace {

// The system's own texts.
const QString Titre_Fenetre = QStringLiteral("TAV-Cerfa - Ver 3.0");
const QString Texte_Aucune_Donnee = QStringLiteral(
    "    Ce CERFA ne contient aucune données ... Il ne pourra etre enregistré ...    ");
const QString Texte_Fermeture_Suspendue = QStringLiteral(
    "La fenêtre reste ouverte : enregistrez la page avant de la fermer.");
const QString Titre_Chargement = QStringLiteral("Chargement Fichier CERFA ...");
const QString Titre_Sauvegarde = QStringLiteral("Sauvegarde Fichier CERFA ...");
const QString Titre_Sauvegarde_Multi = QStringLiteral("Sauvegarde Fichier CERFA Multi-Pages...");
const QString Filtre_Crf = QStringLiteral("Fichier CRF (*.crf)");
const QString Filtre_Crf_Court = QStringLiteral("CRF (*.crf)");
const QString Texte_Panel2 = QStringLiteral("Recherche Informations CPS ...");
const QString Separateur_Fichiers = QStringLiteral("--------------------");
const QString Separateur_Popup = QStringLiteral("----------------");

// Runs at the end of a scope whatever happens.
class Finalement {
public:
    explicit Finalement(std::function<void()> f) : m_f(std::move(f)) {}
    // The callable must not throw: a destructor is noexcept by default, so an exception leaving it
    // would end the program.
    ~Finalement() { m_f(); }
    // A copy would run the closing action twice, once for each object.
    Finalement(const Finalement&) = delete;
    Finalement& operator=(const Finalement&) = delete;

private:
    std::function<void()> m_f;
};

// The built-in logo.
QImage Logo()
{
    QImage logo(280, 200, QImage::Format_RGB32);
    logo.fill(QColor(255, 255, 255));
    QPainter p(&logo);
    p.setPen(QPen(commun::Orange(), 8));
    // The pen is 8 pixels wide and centred on the line, so the frame covers the outer 8 pixels of
    // the picture: 4 - 4 = 0 on the left, 4 + 272 + 4 = 280 on the right.
    p.drawRect(4, 4, 272, 192);
    QFont f = Police_Champ(40);
    p.setFont(f);
    p.setPen(QColor(200, 0, 0));
    p.drawText(QRect(0, 30, 280, 80), Qt::AlignCenter, QStringLiteral("TAV"));
    f.setPixelSize(30);
    p.setFont(f);
    p.setPen(QColor(0, 0, 128));
    p.drawText(QRect(0, 100, 280, 70), Qt::AlignCenter, QStringLiteral("CERFA"));
    return logo;
}

// Unwinds the handler that was making a page's overlays when a close was
// asked: the window closes once the handler has ended.
struct Ouverture_Interrompue {};

// Compares what follows the last dot, whatever its case: "form.v2.CRF" matches "crf", and a name
// without a dot matches neither of the types asked for here.
bool extension(const QString& chemin, const char* ext)
{
    return QFileInfo(chemin).suffix().compare(QLatin1String(ext), Qt::CaseInsensitive) == 0;
}

} // namespace

// Ends at the sign because Page_Parcours appends the page number: page 3 shows as "Traitement de
// la page N°3".
QString Texte_Traitement_Page()
{
    return QStringLiteral("Traitement de la page N°");
}

// ------------------------------------------------------------ editor state

Editeur_Etat& Etat()
{
    // One state for the whole process, made at the first call. FormCreate puts it back to its
    // defaults, so building another TForm1 would also reset what a first one is using.
    static Editeur_Etat etat;
    return etat;
}

// ------------------------------------------------------- plain operations

QString Filtre_Documents()
{
    return Filtre_Crf;
}

// Ten pixels up, stopping at the top: 25 gives 15, and 7 gives 0.
int Molette_Haut(int position)
{
    return std::max(0, position - 10);
}

// The step down is whole or not made at all. With a maximum of 100, 89 goes to 99 but 90 stays at
// 90; with a maximum of 10 or less the wheel does not move the page down.
int Molette_Bas(int position, int maximum)
{
    return position < maximum - 10 ? position + 10 : position;
}

// ---------------------------------------------------- the .crf registration

namespace {
const commun::Type_Bureau Type_Crf{
    QStringLiteral("application/x-tav-crf"), QStringLiteral("*.crf"), QStringLiteral("Fichier_crf"),
    QStringLiteral("tav-crf.xml"), QStringLiteral("tavcerfa.desktop"), QStringLiteral("TAV-Cerfa"),
    QStringLiteral("Éditeur de CERFA")};
} // namespace

Enregistrement Enregistrement_Textes(const QString& programme, const QString& icone)
{
    return commun::Enregistrement_Textes(Type_Crf, programme, icone);
}

QByteArray Defaut_Applique(const QByteArray& mimeapps)
{
    return commun::Defaut_Applique(mimeapps, Type_Crf.type, Type_Crf.entree);
}

// -------------------------------------------------------------- the window

TImage::TImage(QWidget* parent) : QWidget(parent)
{
    // The picture is drawn at its own size and may not cover the widget, so Qt has to go on
    // clearing what lies behind it; otherwise the uncovered part could keep old pixels.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

// update() merely schedules the painting, so the new picture appears when events are next handled.
// A caller about to start something slow uses Page_Peint to get it on screen at once.
void TImage::Picture_Change(const QImage& image)
{
    Picture = image;
    update();
}

void TImage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Drawn unscaled from the widget's corner. Scrolling is done by moving the widget itself
    // (ScrollBar1Change), so no offset belongs here.
    p.drawImage(0, 0, Picture);
}

TForm1::TForm1(const QStringList& arguments, QWidget* parent)
    : QMainWindow(parent), m_arguments(arguments)
{
    // The widgets come first: FormCreate works on Panel1, and the activation callback on Image1
    // and ScrollBar1.
    construit();
    FormCreate();
    m_activation = commun::Premiere_Activation(this, [this] { Action([this] { FormActivate(); }); });
}

TForm1::~TForm1()
{
    // The filter sees the events of the whole application. It is taken off before the members are
    // destroyed, so that an event sent meanwhile does not reach eventFilter on a window half gone.
    qApp->removeEventFilter(this);
}

void TForm1::construit()
{
    setWindowTitle(Titre_Fenetre);
    setObjectName(QStringLiteral("Form1"));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, commun::Orange());
    setPalette(pal);
    setAutoFillBackground(true);

    Client = new QWidget(this);
    Client->setObjectName(QStringLiteral("Client"));
    setCentralWidget(Client);

    Panel1 = new QFrame(Client);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setAutoFillBackground(true);
    QPalette gris = Panel1->palette();
    gris.setColor(QPalette::Window, QColor(240, 240, 240));
    Panel1->setPalette(gris);

    Image1 = new TImage(Panel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setContextMenuPolicy(Qt::CustomContextMenu);

    Panel3 = new QFrame(Panel1);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->resize(81, 28);
    Panel3->setAutoFillBackground(true);
    QPalette rouge = Panel3->palette();
    rouge.setColor(QPalette::Window, Qt::red);
    Panel3->setPalette(rouge);
    Panel3->hide();

    ScrollBar1 = new QScrollBar(Qt::Vertical, Client);
    ScrollBar1->setObjectName(QStringLiteral("ScrollBar1"));
    ScrollBar1->setFixedWidth(17);
    ScrollBar1->setRange(0, 0);
    ScrollBar1->setSingleStep(1);
    ScrollBar1->setPageStep(1);
    connect(ScrollBar1, &QScrollBar::valueChanged, this, [this] { Action([this] { ScrollBar1Change(); }); });

    // Placed in the client area below the menu bar, as its other panels.
    Panel2 = new QLabel(Texte_Panel2, Client);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->resize(377, 113);
    commun::Cadre_Releve(Panel2);
    Panel2->setAlignment(Qt::AlignCenter);
    Panel2->setAutoFillBackground(true);
    QFont fp = Panel2->font();
    fp.setBold(true);
    fp.setPixelSize(16);
    Panel2->setFont(fp);
    QPalette pr = Panel2->palette();
    pr.setColor(QPalette::WindowText, Qt::red);
    Panel2->setPalette(pr);
    Panel2->hide();

    // The poller of template creation runs only while fields are placed.
    HookTimer1 = new THookTimer(Entrees_Plateforme(), this);
    HookTimer1->setObjectName(QStringLiteral("HookTimer1"));

    Image2 = Logo();
    menus();

    connect(Image1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { PopupMenu1->popup(Image1->mapToGlobal(p)); });

    // Panel1's events can reach eventFilter by both routes, the application's first. The wheel,
    // drag and drop branches return true when they handle an event, which stops it there, so a
    // drop is not handled twice.
    Panel1->installEventFilter(this);
    qApp->installEventFilter(this);
}

void TForm1::menus()
{
    QMenuBar* barre = menuBar();
    barre->setObjectName(QStringLiteral("MainMenu1"));
    barre->setNativeMenuBar(false);
    // Makes a menu entry whose handler runs inside Action. A null handler gives an entry that does
    // nothing when chosen, as for the dashed lines N7, N6, N1 and N2.
    auto item = [this](QMenu* menu, const char* nom, const QString& texte, void (TForm1::*handler)()) {
        QAction* a = menu->addAction(texte);
        a->setObjectName(QLatin1String(nom));
        if (handler)
            connect(a, &QAction::triggered, this, [this, handler] { Action([this, handler] { (this->*handler)(); }); });
        return a;
    };
    Fichiers1 = barre->addMenu(QStringLiteral("Fichiers"));
    Fichiers1->setObjectName(QStringLiteral("Fichiers1"));
    ChargerCERFA2 = item(Fichiers1, "ChargerCERFA2", QStringLiteral("Charger CERFA"), &TForm1::ChargerCERFA2Click);
    N7 = item(Fichiers1, "N7", Separateur_Fichiers, nullptr);
    EnregistrerCERFA2 = item(Fichiers1, "EnregistrerCERFA2", QStringLiteral("Enregistrer CERFA"),
                             &TForm1::EnregistrerCERFA2Click);
    EnregistrerCERFADonnes2 = item(Fichiers1, "EnregistrerCERFADonnes2", QStringLiteral("Enregistrer CERFA + Données"),
                                   &TForm1::EnregistrerCERFADonnes2Click);
    N6 = item(Fichiers1, "N6", Separateur_Fichiers, nullptr);
    ImprimerCERFA2 = item(Fichiers1, "ImprimerCERFA2", QStringLiteral("Imprimer CERFA"), &TForm1::ImprimerCERFA2Click);

    Cration1 = barre->addMenu(QStringLiteral("Création"));
    Cration1->setObjectName(QStringLiteral("Cration1"));
    CrerCERFA1 = item(Cration1, "CrerCERFA1", QStringLiteral("Créer CERFA Editeur"), &TForm1::CrerCERFA1Click);
    CrerCERFAFichier1 = item(Cration1, "CrerCERFAFichier1", QStringLiteral("Créer CERFA Fichier"),
                             &TForm1::CrerCERFAFichier1Click);
    CrerCERFAMultiPage1 = item(Cration1, "CrerCERFAMultiPage1", QStringLiteral("Créer CERFA Multi-Pages"),
                               &TForm1::CrerCERFAMultiPage1Click);

    SignatureEnvoi1 = barre->addMenu(QStringLiteral("Sécurisation"));
    SignatureEnvoi1->setObjectName(QStringLiteral("SignatureEnvoi1"));
    Signature1 = item(SignatureEnvoi1, "Signature1", QStringLiteral("Signature"), &TForm1::Signature1Click);
    Chiffrement1 = item(SignatureEnvoi1, "Chiffrement1", QStringLiteral("Envoi Crypté"), &TForm1::Chiffrement1Click);
    SignatureCryptage1 = item(SignatureEnvoi1, "SignatureCryptage1", QStringLiteral("Envoi Signé et Crypté"),
                              &TForm1::SignatureCryptage1Click);

    N3 = barre->addAction(QStringLiteral("    #    "));
    N3->setObjectName(QStringLiteral("N3"));
    Page1 = barre->addAction(QStringLiteral("Page -"));
    Page1->setObjectName(QStringLiteral("Page1"));
    connect(Page1, &QAction::triggered, this, [this] { Action([this] { Page1Click(); }); });
    Page2 = barre->addAction(QStringLiteral("Page +"));
    Page2->setObjectName(QStringLiteral("Page2"));
    connect(Page2, &QAction::triggered, this, [this] { Action([this] { Page2Click(); }); });

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Copierdanspressepapier1 = item(PopupMenu1, "Copierdanspressepapier1", QStringLiteral("Copier dans presse papier"),
                                   &TForm1::Copierdanspressepapier1Click);
    N1 = item(PopupMenu1, "N1", Separateur_Popup, nullptr);
    InscrirelesDonnes1 = item(PopupMenu1, "InscrirelesDonnes1", QStringLiteral("Inscrire les Données"),
                              &TForm1::InscrirelesDonnes1Click);
    N2 = item(PopupMenu1, "N2", Separateur_Popup, nullptr);
    Effacerlemasque1 = item(PopupMenu1, "Effacerlemasque1", QStringLiteral("Effacer le masque"),
                            &TForm1::Effacerlemasque1Click);
}

void TForm1::Action(const std::function<void()>& action)
{
    // Handlers nest: a wheel step enters Action, moves the scroll bar, and its valueChanged enters
    // Action again, so the count reaches 2. A pending close waits for the count to be back at 0.
    ++m_occupe;
    // Declared before Protege is called, so it runs after it, error handling included. The close
    // is queued rather than called, so closeEvent meets it from the event loop with this handler
    // already counted out.
    Finalement fin([this] {
        if (--m_occupe == 0 && m_fermeture) {
            m_fermeture = false;
            QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
        }
    });
    commun::Protege(this, [&] {
        // An opening cut short by a close ends here, inside Protege, so it is not passed on as an
        // error; fin then queues the close that was asked.
        try {
            action();
        } catch (const Ouverture_Interrompue&) {
        }
    });
}

QLineEdit* TForm1::PEdit(int numero) const
{
    return Champs.PEdit(numero);
}

bool TForm1::Multi_Page() const
{
    // The visibility of the page items is the multi-page mode itself; no separate flag exists.
    // Calling Pages_Affiche therefore also decides whether the save commands work on the store's
    // pages or on the single page shown.
    return Page1->isVisible();
}

void TForm1::Pages_Affiche(bool visibles)
{
    N3->setVisible(visibles);
    Page1->setVisible(visibles);
    Page2->setVisible(visibles);
}

QString TForm1::Repertoire() const
{
    return commun::Repertoire_Programme();
}

QString TForm1::Page_Store() const
{
    return m_store.chemin;
}

QString TForm1::Page_Fichier(int numero) const
{
    // The qualifier is needed: inside the class, the member of the same name hides the free
    // function that takes the store's path.
    return cerfa::Page_Fichier(m_store.chemin, numero);
}

QString TForm1::Dossier_Cerfa() const
{
    return commun::Chemin(Repertoire(), QLatin1String(Nom_Dossier_Cerfa)) + QLatin1Char('/');
}

QString TForm1::CerfaIn_Chemin() const
{
    return commun::Chemin(Repertoire(), QLatin1String(Fichier_CerfaIn));
}

void TForm1::Page_Store_Vide()
{
    m_store.Vide();
}

Lecture TForm1::Lecture_Magasin()
{
    // The reader holds this, so it must not outlive the window. CRF_Charge reads the documents the
    // user picks through the same m_store.Lit, not just the pages of the store.
    return [this](const QString& chemin) { return m_store.Lit(chemin); };
}

// ------------------------------------------------------------ start-up

void TForm1::FormCreate()
{
    Editeur_Etat& e = Etat();
    e = Editeur_Etat();
    e.Fichier_Sortie.clear();
    e.Taille_Matrice = 12;
    Panel1->setAcceptDrops(true);
    Question_Form = new TQuestion_Form(this);
    // The page store is this editor's own: a second editor of the same
    // program folder works in a store of its own instead of emptying ours.
    // A refused store is reported once the window shows; the folder's other
    // troubles are not: the commands that need it fail at their own steps.
    m_store = Page_Store_Prend(Repertoire());
    // Page_Parcours takes the files it finds from page 1 upwards as the document, so the store
    // must be empty before a first document is opened.
    Page_Store_Vide();
    // With an input file waiting, the window keeps its title, system menu and close button but
    // asks for no minimise or maximise button. This is done before the first show, since
    // setWindowFlags hides a window already visible.
    if (QFileInfo::exists(commun::Chemin(Repertoire(), QLatin1String(Fichier_CerfaIn))))
        setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                       | Qt::WindowCloseButtonHint);
}

void TForm1::FormShow()
{
    // Resolves to the real path of the running program. canonicalFilePath returns an empty string
    // when the link cannot be resolved, and Qt's own idea of the path is used then.
    const QString programme = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    Enregistrement_Ecrit(Enregistrement_Textes(programme.isEmpty() ? QCoreApplication::applicationFilePath() : programme,
                                               commun::Chemin(Repertoire(), QLatin1String(Nom_Icone))));
    if (!m_store.refus.isEmpty())
        commun::Message_Affiche(this, m_store.refus);
}

void TForm1::FormActivate()
{
    Editeur_Etat& e = Etat();
    // Called directly because resizeEvent merely queues its layout, and the logo below is centred
    // with Image1's size: a width of 900 puts it at (900 - 300) / 2 = 300.
    FormResize();
    e.Nb_Champs = 0;
    Pages_Affiche(false);
    // At least 1 × 1, because a QImage without area is null and cannot be painted on.
    QImage page(Image1->size().expandedTo(QSize(1, 1)), QImage::Format_RGB888);
    page.fill(Qt::white);
    {
        QPainter p(&page);
        p.drawImage(QRect((Image1->width() - 300) / 2, (Image1->height() - 180) / 2, 300, 180), Image2);
    }
    Image1->Picture_Change(page);
    PEdit_ListBox.clear();
    if (!m_arguments.isEmpty() && !m_arguments.first().isEmpty()) {
        // A path with spaces passed without quotes arrives in pieces and is put together again:
        // "/home/mon" and "cerfa.crf" give "/home/mon cerfa.crf". The arguments therefore name one
        // document, not a list.
        const QString chemin = m_arguments.join(QLatin1Char(' '));
        if (extension(chemin, "BMP")) {
            Image_Ouvre(chemin);
            ScrollBar1->setMaximum(Image1->Picture.height());
        } else if (extension(chemin, "CRF")) {
            Document_Ouvre(chemin);
        }
    }
    ScrollBar1->setMaximum(Image1->Picture.height());
}

void TForm1::FormResize()
{
    const int CW = Client->width();
    const int CH = Client->height();
    // In a client area of 1000 × 800 the panel covers x from 5 to 972 and the scroll bar x from
    // 977 to 994, both 790 high. ScrollBar1Change relies on the panel's height when it extends the
    // picture.
    Panel1->setGeometry(5, 5, CW - 33, CH - 10);
    ScrollBar1->setGeometry(CW - 23, 5, 17, CH - 10);
    Image1->setGeometry(1, 1, Panel1->width(), Panel1->height());
}

void TForm1::ScrollBar1Change()
{
    const int P = ScrollBar1->value();
    Image1->move(Image1->x(), -P);
    // The widget grows by what it was moved up, so that its bottom stays at the panel's: with a
    // panel 790 high and P = 200 it starts at -200, is 990 high and ends at 790. A picture no
    // taller than the widget needs no growth.
    if (Image1->Picture.height() > Image1->height())
        Image1->resize(Image1->width(), Panel1->height() + P);
    // The overlays are children of Panel1, not of Image1, so they do not follow the picture by
    // themselves.
    Champs.Place(P);
}

void TForm1::FormMouseWheelUp()
{
    ScrollBar1->setValue(Molette_Haut(ScrollBar1->value()));
}

void TForm1::FormMouseWheelDown()
{
    ScrollBar1->setValue(Molette_Bas(ScrollBar1->value(), ScrollBar1->maximum()));
}

void TForm1::Fichiers_Deposes(const QStringList& noms)
{
    for (const QString& nom : noms) {
        // The pending output is made from the page and overlays on screen, so it must be written
        // before the lines below clear them. With several files dropped, each one replaces the one
        // before, and the last stays on screen.
        Sortie_Ecrit();
        Pages_Affiche(false);
        Page_Store_Vide();
        PEdit_Erase();
        if (extension(nom, "BMP")) {
            Image_Ouvre(nom);
        } else if (extension(nom, "CRF")) {
            Document_Ouvre(nom, false);
        }
    }
}

void TForm1::Image_Ouvre(const QString& chemin)
{
    Image1->Picture_Change(Bitmap_Ouvre(chemin, &Etat().Ratio_Image));
}

bool TForm1::FormClose()
{
    // The output document not written: the window stays open, with the
    // page and its store, so that the user can save the page by hand. The
    // output is no longer pending, so the next close ends.
    try {
        Sortie_Ecrit();
    } catch (const commun::Erreur& erreur) {
        commun::Erreur_Affiche(this, erreur.texte() + QStringLiteral("\n\n") + Texte_Fermeture_Suspendue);
        return false;
    }
    // Reached when the output was written or none was pending. A refused close returns earlier and
    // so keeps both the store and the input file.
    Page_Store_Vide();
    QFile::remove(commun::Chemin(Repertoire(), QLatin1String(Fichier_CerfaIn)));
    return true;
}

bool TForm1::Active_Fait() const
{
    return m_activation->Lancee();
}

void TForm1::showEvent(QShowEvent* ev)
{
    QMainWindow::showEvent(ev);
    if (!m_montre) {
        // Set before FormShow, which may open a message box with its own event loop; a further
        // show event, then or later, must not run the registration again.
        m_montre = true;
        Action([this] { FormShow(); });
        activateWindow();
    }
}

void TForm1::resizeEvent(QResizeEvent* ev)
{
    QMainWindow::resizeEvent(ev);
    // The client area gets its size when the window lays out.
    QMetaObject::invokeMethod(this, [this] { FormResize(); }, Qt::QueuedConnection);
}

void TForm1::closeEvent(QCloseEvent* ev)
{
    // A close asked while a handler runs (a card lookup that waits, the
    // input file's walk) happens once it ends: the page is whole by then.
    if (m_occupe > 0) {
        // Besides asking Action for a close at its end, the flag is read by Champs_Cree between
        // two slices, which lets a long opening stop early.
        m_fermeture = true;
        ev->ignore();
        return;
    }
    // Stays false when FormClose raises something that Action takes in, so the window is kept open
    // in that case too.
    bool ferme = false;
    Action([&] { ferme = FormClose(); });
    if (ferme)
        ev->accept();
    else
        ev->ignore();
}

bool TForm1::eventFilter(QObject* objet, QEvent* ev)
{
    if (ev->type() == QEvent::Wheel) {
        auto* w = qobject_cast<QWidget*>(objet);
        // Wheel turns over any widget of this window scroll the page; dialogs and message boxes
        // are windows of their own and keep theirs.
        if (w && w->window() == this) {
            auto* we = static_cast<QWheelEvent*>(ev);
            // Qt reports 120 for one notch, and fine wheels send less at a time. The rest is kept
            // between events: three turns of 50 make 150, that is one step with 30 left over.
            m_moletteReste += we->angleDelta().y();
            while (m_moletteReste >= 120) {
                m_moletteReste -= 120;
                Action([this] { FormMouseWheelUp(); });
            }
            while (m_moletteReste <= -120) {
                m_moletteReste += 120;
                Action([this] { FormMouseWheelDown(); });
            }
            // Taken out of circulation, so that the scroll bar or a field under the pointer does
            // not act on the same turn as well.
            return true;
        }
    }
    if (objet == Panel1) {
        // Files dropped while a command runs (a lookup that waits, a
        // dialog) are refused: the command owns the page until it ends.
        if (ev->type() == QEvent::DragEnter || ev->type() == QEvent::DragMove) {
            // Enter and move events both derive from QDropEvent in Qt, so one cast serves the two.
            auto* de = static_cast<QDropEvent*>(ev);
            if (de->mimeData()->hasUrls() && m_occupe == 0)
                de->acceptProposedAction();
            else
                de->ignore();
            return true;
        }
        if (ev->type() == QEvent::Drop && m_occupe > 0) {
            ev->ignore();
            return true;
        }
        if (ev->type() == QEvent::Drop) {
            auto* de = static_cast<QDropEvent*>(ev);
            // The names are copied out because the event and its data no longer exist when the
            // queued call runs.
            QStringList noms;
            for (const QUrl& u : de->mimeData()->urls())
                if (u.isLocalFile() && !u.toLocalFile().isEmpty())
                    noms.append(u.toLocalFile());
            de->acceptProposedAction();
            // Handled once the drop is over, so that no error box runs
            // inside the desktop's drop protocol.
            QMetaObject::invokeMethod(this, [this, noms] { Action([this, noms] { Fichiers_Deposes(noms); }); },
                                      Qt::QueuedConnection);
            return true;
        }
    }
    return QMainWindow::eventFilter(objet, ev);
}

// ------------------------------------------------------------ field overlays

void TForm1::Edit_Creer(qint32 Left, qint32 Top, qint32 Width, const QString& Kind, const QString& Text)
{
    const Editeur_Etat& e = Etat();
    const QString texte = Texte_Depart(Kind, Text, e, QDate::currentDate(), Langue_Dates());
    Champs.Cree(Panel1, Left, Top, Width, Kind, texte, e.Echelle_X, e.Echelle_Y,
                Police_Champ(Points_Pixels(e.Taille_Matrice)));
}

void TForm1::Champs_Cree(const std::vector<Champ_Lu>& champs)
{
    const Editeur_Etat& e = Etat();
    // Day and language are read once for the page: events are handled while the overlays are being
    // made, and fields made on either side of midnight must still carry the same date.
    const QDate jour = QDate::currentDate();
    const QLocale langue = Langue_Dates();
    const bool faits = Champs.Cree_Tous(
        Panel1, champs, [&](const Champ_Lu& c) { return Texte_Depart(c.Kind, c.Text, e, jour, langue); },
        e.Echelle_X, e.Echelle_Y, Police_Champ(Points_Pixels(e.Taille_Matrice)), [this] {
            // A close is honoured between two slices, unless a dialog of
            // the handler is open (it owns the events then).
            QCoreApplication::processEvents();
            // True means go on. A close received during processEvents finds m_occupe above 0, so
            // closeEvent sets m_fermeture without closing, and the making of the overlays stops
            // here.
            return !m_fermeture || QApplication::activeModalWidget();
        });
    // Thrown rather than returned, so that no caller carries on with a page lacking some of its
    // fields: Pages_Aplatit would otherwise burn it and store it as complete.
    if (!faits)
        throw Ouverture_Interrompue{};
}

void TForm1::PEdit_Erase()
{
    Champs.Efface();
}

void TForm1::PEdit_Inscrire()
{
    // The fields must be drawn before PEdit_Erase removes the overlays that hold their text.
    // Afterwards the text is part of the picture and can no longer be edited.
    Champs_Dessine(Image1->Picture);
    Image1->update();
    PEdit_Erase();
}

void TForm1::Champs_Dessine(QImage& image) const
{
    const Editeur_Etat& e = Etat();
    // At scale 1.0 the burnt text has the document's own size, for example 12 points; at another
    // horizontal scale it is 14 points whatever the document says. The overlays on screen use
    // Taille_Matrice in both cases.
    const int points = e.Echelle_X == 1.0 ? e.Taille_Matrice : 14;
    QFont f = Police_Champ(Points_Pixels(points));
    // Without smoothing the letters get no blended grey edges, which a black-and-white page could
    // not hold.
    f.setStyleStrategy(QFont::NoAntialias);
    Champs.Dessine(image, f, ScrollBar1->value());
}

// ------------------------------------------------------------ documents

void TForm1::CRF_Sauve(const QString& chemin, const QString& mode)
{
    CRF_Sauve(chemin, mode, [this](const QString& c, const QByteArray& octets) { m_store.Ecrit(c, octets); });
}

void TForm1::CRF_Sauve(const QString& chemin, const QString& mode, const Ecriture& ecrit)
{
    Editeur_Etat& e = Etat();
    // "Data" writes the picture with its fields and records the path; another mode writes the
    // picture alone. Overlays not yet burnt are absent from that second form, so callers run
    // PEdit_Inscrire first.
    if (mode == QLatin1String("Data")) {
        const Section_Champs section = Champs.Section(e.Taille_Matrice);
        ecrit(chemin, Page_Code(Forme::Donnees, Image1->Picture, section));
        e.Fichier_Donnees = chemin;
    } else {
        ecrit(chemin, Page_Code(Forme::Bmp, Image1->Picture));
    }
}

void TForm1::CRF_Charge(const QString& chemin)
{
    Editeur_Etat& e = Etat();
    PEdit_Erase();
    const QByteArray octets = m_store.Lit(chemin);
    Page_Lue page;
    // A multi-page document is unpacked into the store and its page 1 is then read from there like
    // a page of its own. From then on the commands work on the store's copies, not on the file
    // that was opened.
    if (Est_Multi(octets)) {
        Multi_Charge(octets, m_store);
        // The page items show once page 01 is in the store.
        Pages_Affiche(true);
        e.Page_Courante = 1;
        page = Page_Charge(Page_Fichier(1), Lecture_Magasin());  // a page is always a single one
    } else {
        page = Page_Decode(octets);
    }
    if (page.forme == Forme::Donnees)
        CERFA_Charge(page);
    else
        Image1->Picture_Change(page.image);
}

void TForm1::CERFA_Charge(const QString& chemin)
{
    CERFA_Charge(Page_Charge(chemin, Lecture_Magasin()));
}

void TForm1::CERFA_Charge(const Page_Lue& page)
{
    Editeur_Etat& e = Etat();
    PEdit_Erase();
    PEdit_ListBox.clear();
    // QImage shares its pixels until one holder is drawn on. Burning fields into Image1->Picture
    // detaches it, so Image3 keeps the page as it was loaded.
    Image3 = page.image;
    Image1->Picture_Change(Image3);
    // Set before the overlays are made, since Champs_Cree places them with these scales.
    Echelles_Page(Image1->Picture, e.Echelle_X, e.Echelle_Y);
    // Shut to input until the opening ends; the page is painted before its
    // first slow step (a card lookup, the input file).
    Saisie_Bloquee bloquee(this);
    // Both lookups and the input file may ask for the page to be painted; the flag lets the first
    // request do it and turns the later ones into nothing.
    bool peinte = false;
    auto peint = [&] {
        if (!std::exchange(peinte, true))
            Page_Peint();
    };
    // The lookups run before the overlays are made, so that these are
    // filled from what the cards gave.
    Recherches_Page(page, peint);
    if (page.section.Taille_Lue) {
        PEdit_ListBox = commun::Lignes_Liste(page.texte);
        // Must come before Champs_Cree, which takes the size of the overlays' font from the state
        // rather than from the page.
        e.Taille_Matrice = page.section.Taille_Matrice;
        Champs_Cree(page.section.Champs);
    }
    const Extensions& x = Extensions_Editeur();
    // Offered at each load of a data page for as long as CerfaIn_Fait is false. Document_Ouvre
    // clears that flag, so a newly opened document gets its turn.
    if (!e.CerfaIn_Fait && x.CerfaIn_Traite) {
        // Its messages stand over the page, not over an empty area.
        if (!Parcours_Actif() && QFileInfo(CerfaIn_Chemin()).isFile())
            peint();
        x.CerfaIn_Traite(*this);
    }
    ScrollBar1->setMaximum(Image1->Picture.height());
    // Called directly because setMaximum signals a change just when it has to lower the current
    // value; new overlays must be placed at the current scroll position in any case.
    ScrollBar1Change();
}

void TForm1::Recherches_Page(const Page_Lue& page, const std::function<void()>& avant)
{
    Editeur_Etat& e = Etat();
    const Extensions& x = Extensions_Editeur();
    auto lance = [&](bool& lu, const QString& marque, const std::function<void(TForm1&)>& recherche) {
        // The page's text is searched as bytes, so the marker is converted to the same ANSI form
        // first; its accented letters would not match otherwise. A page without the marker leaves
        // the flag alone, and a later page can still start the lookup.
        if (lu || !page.texte.contains(commun::Texte_Ansi(marque)))
            return;
        // Set before the lookup runs, and even when none is plugged in, so that a page loaded
        // during it or after it does not start it again. Document_Ouvre clears the flags for the
        // next document.
        lu = true;
        if (!recherche)
            return;
        if (avant)
            avant();
        recherche(*this);
    };
    lance(e.CPS_Lu, QStringLiteral("Médecin CPS :"), x.CPS_Recherche);
    lance(e.Vitale_Lu, QStringLiteral("Assuré : Nom"), x.Vitale_Recherche);
}

void TForm1::Page_Peint()
{
    // The page picture on screen at once, without the events that could
    // reach the window meanwhile.
    Panel1->show();
    // repaint() draws at once where update() would wait for the event loop. The panel has to be
    // shown first, as Document_Ouvre may have hidden it and a hidden widget is not painted.
    Panel1->repaint();
}

void TForm1::Page_Remplit(const QString& fichier, const std::function<void(std::vector<Champ_Lu>&)>& remplit)
{
    Editeur_Etat& e = Etat();
    Page_Lue page = Page_Charge(fichier, Lecture_Magasin());
    if (page.forme == Forme::Donnees)
        Recherches_Page(page, {});
    // A page without a readable field section gets no call to remplit, yet it is still written
    // back below, in the data form with an empty list of fields.
    if (page.forme != Forme::Donnees || !page.section.Taille_Lue) {
        page.section.Champs.clear();
    } else {
        e.Taille_Matrice = page.section.Taille_Matrice;
        const QDate jour = QDate::currentDate();
        const QLocale langue = Langue_Dates();
        // The starting texts are worked out before remplit runs, so it sees the values the user
        // would have seen and what it sets has the last word.
        for (Champ_Lu& c : page.section.Champs)
            c.Text = Texte_Depart(c.Kind, c.Text, e, jour, langue);
        remplit(page.section.Champs);
    }
    // A page that states no size of its own takes the one in force, left by the page handled
    // before it.
    page.section.Taille_Matrice = e.Taille_Matrice;
    m_store.Ecrit(fichier, Page_Code(Forme::Donnees, page.image, page.section));
    e.Fichier_Donnees = fichier;
}

void TForm1::Document_Ouvre(const QString& chemin, bool masque)
{
    Editeur_Etat& e = Etat();
    Pages_Affiche(false);
    // Emptied before the document is read, so chemin must not name a file of the store. The
    // single-page mode set just above holds unless CRF_Charge finds several pages.
    Page_Store_Vide();
    e.CPS_Lu = false;
    e.Vitale_Lu = false;
    e.CerfaIn_Fait = false;
    if (!masque) {
        CRF_Charge(chemin);
        return;
    }
    Panel1->hide();
    repaint();
    // Brings the panel back even when the load raises an error or is interrupted; without it the
    // window would stay blank.
    Finalement montre([this] { Panel1->show(); });
    CRF_Charge(chemin);
}

QString TForm1::MultiCerfa_Sauve(const QString& liste)
{
    // Accepts the three kinds of line end and drops empty lines: "a\r\n\r\nb" gives two paths, and
    // an empty list gives none.
    QStringList chemins = liste.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")), Qt::SkipEmptyParts);
    chemins = Multi_Trie(chemins);
    // One page does not make a multi-page document. The empty result is the same as for a
    // cancelled dialog, and callers take both as nothing saved.
    if (chemins.size() < 2) {
        commun::Message_Affiche(this, Texte_Cerfa_Insuffisant());
        return QString();
    }
    // Joined before a name is asked, so a page that cannot be read raises its error before the
    // user has chosen a file.
    const QByteArray document = Multi_Joint(chemins, Lecture_Magasin());
    QString nom = commun::Fichier_Enregistrer(this, Titre_Sauvegarde_Multi, Dossier_Cerfa(), Filtre_Crf);
    if (nom.isEmpty())
        return QString();
    // Adds the extension just to a name without one: "dossier" becomes "dossier.crf", while
    // "dossier.v2" is left as it is.
    if (QFileInfo(nom).suffix().isEmpty())
        nom += QStringLiteral(".crf");
    Stream_FileSauve(nom, document);
    return nom;
}

// ------------------------------------------------------------ status panel and walks

void TForm1::Panel2_Affiche(const QString& texte, int diviseur)
{
    const QSize cadre = frameGeometry().size();
    // The divisor sets the height: in a window 1000 × 800 this panel of 377 × 113 goes to x = 311,
    // and to y = 343 with a divisor of 2 or y = 171 with 4.
    Panel2->move((cadre.width() - Panel2->width()) / 2, (cadre.height() - Panel2->height()) / diviseur);
    Panel2->setText(texte);
    Panel2->show();
    Panel2->raise();
    // Painted at once, since a walk may not return to the event loop between two pages and the
    // number shown would lag behind.
    Panel2->repaint();
}

void TForm1::Panel2_Cache()
{
    Panel2->hide();
}

QStringList TForm1::Page_Parcours(const QString& legende, int diviseur,
                                  const std::function<void(int, const QString&)>& etape)
{
    ++m_parcours;
    Finalement fin([this, &legende] {
        --m_parcours;
        if (!legende.isEmpty())
            Panel2_Cache();
    });
    QStringList fichiers;
    for (int n = 1; n <= Pages_Max; ++n) {
        const QString fichier = Page_Fichier(n);
        // The walk ends at the first page missing: with pages 1, 2 and 4 in the store it gives 1
        // and 2. An empty store gives an empty list.
        if (!m_store.Presente(fichier))
            break;
        if (!legende.isEmpty())
            Panel2_Affiche(legende + QString::number(n), diviseur);
        if (etape)
            etape(n, fichier);
        fichiers.append(fichier);
    }
    return fichiers;
}

QStringList TForm1::Pages_Aplatit(const QString& legende, int diviseur, const std::function<void(int)>& etape)
{
    return Page_Parcours(legende, diviseur, [&](int n, const QString& fichier) {
        // Loading a page replaces the one on screen without touching Page_Courante, so a caller
        // can reload the page the user was on. etape runs once the fields are burnt and before the
        // page is written, so what it changes in the picture is stored too.
        CRF_Charge(fichier);
        PEdit_Inscrire();
        if (etape)
            etape(n);
        CRF_Sauve(fichier, QStringLiteral("Bmp"));
    });
}

QString TForm1::SaveDialog1_Document()
{
    QString nom = commun::Fichier_Enregistrer(this, Titre_Sauvegarde, Dossier_Cerfa(), Filtre_Crf_Court);
    if (!nom.isEmpty() && QFileInfo(nom).suffix().isEmpty())
        nom += QStringLiteral(".crf");
    return nom;
}

bool TForm1::pageAvecChamps(int numero)
{
    const Page_Lue page = Page_Charge(Page_Fichier(numero), Lecture_Magasin());
    return page.forme == Forme::Donnees && !page.section.Champs.empty();
}

// ------------------------------------------------------------ menu commands

void TForm1::ChargerCERFA2Click()
{
    const QString nom = commun::Fichier_Ouvrir(this, Titre_Chargement, Dossier_Cerfa(), Filtre_Crf);
    if (nom.isEmpty())
        return;
    // After the dialog, so that cancelling writes nothing, and before the opening, which replaces
    // the page the output is made from.
    Sortie_Ecrit();
    Document_Ouvre(nom);
}

void TForm1::EnregistrerCERFA2Click()
{
    Editeur_Etat& e = Etat();
    Panel1->hide();
    repaint();
    Finalement fin([this] { Panel1->show(); });
    // Must precede the burning below: the output is written with its fields, and after
    // PEdit_Inscrire there are no overlays left to take them from.
    Sortie_Ecrit();
    if (Multi_Page()) {
        // Pages_Aplatit reloads the pages from the store, this one included, so text typed since
        // the last save would be lost without this step.
        CRF_Sauve(Page_Fichier(e.Page_Courante), QStringLiteral("Data"));
        const QStringList liste = Pages_Aplatit(Texte_Traitement_Page());
        MultiCerfa_Sauve(liste.join(QStringLiteral("\r\n")));
        // The walk leaves the last page on screen, so the user's own page is loaded again. The
        // store's pages are flat by now, even when the save dialog was cancelled.
        CRF_Charge(Page_Fichier(e.Page_Courante));
        return;
    }
    PEdit_Inscrire();
    Panel1->show();
    const QString nom = SaveDialog1_Document();
    if (nom.isEmpty())
        return;
    CRF_Sauve(nom, QStringLiteral("Bmp"));
}

void TForm1::EnregistrerCERFADonnes2Click()
{
    EnregistrerCERFADonnes({});
}

void TForm1::EnregistrerCERFADonnes(const std::function<bool(const QString&)>& avant)
{
    Editeur_Etat& e = Etat();
    auto accepte = [&](const QString& chemin) { return !avant || avant(chemin); };
    // Filled again by CRF_Sauve in "Data" mode, so the name is still empty afterwards when the
    // command was refused or cancelled before a page was written.
    e.Fichier_Donnees.clear();
    if (Multi_Page()) {
        // Refused only when no page of the document has a field.
        const QStringList pages = Page_Parcours();
        // The shown page is judged by its live count, the others by their files in the store. The
        // search stops at the first field found: with page 2 of 3 shown and empty, page 1 is read,
        // then page 3 if page 1 has none.
        bool champs = e.Nb_Champs > 0;
        for (int n = 1; !champs && n <= pages.size(); ++n)
            if (n != e.Page_Courante)
                champs = pageAvecChamps(n);
        if (!champs) {
            commun::Message_Affiche(this, Texte_Aucune_Donnee);
            return;
        }
        const QString page = Page_Fichier(e.Page_Courante);
        // Asked before a byte is written. Here avant gets the store file of the shown page; for a
        // single page it gets the name the user chose.
        if (!accepte(page))
            return;
        CRF_Sauve(page, QStringLiteral("Data"));
        MultiCerfa_Sauve(Page_Parcours().join(QStringLiteral("\r\n")));
        return;
    }
    if (e.Nb_Champs == 0) {
        commun::Message_Affiche(this, Texte_Aucune_Donnee);
        return;
    }
    const QString nom = SaveDialog1_Document();
    if (nom.isEmpty() || !accepte(nom))
        return;
    CRF_Sauve(nom, QStringLiteral("Data"));
}

void TForm1::Copierdanspressepapier1Click()
{
    // Copies the picture alone: text still in the overlays is missing until it has been burnt in
    // with InscrirelesDonnes1Click.
    QGuiApplication::clipboard()->setImage(Image1->Picture);
}

void TForm1::InscrirelesDonnes1Click()
{
    Editeur_Etat& e = Etat();
    if (Multi_Page()) {
        // What was typed on the shown page goes into its file first.
        CRF_Sauve(Page_Fichier(e.Page_Courante), QStringLiteral("Data"));
        Pages_Aplatit(Texte_Traitement_Page());
        CRF_Charge(Page_Fichier(e.Page_Courante));
        return;
    }
    PEdit_Inscrire();
}

void TForm1::Effacerlemasque1Click()
{
    QImage& image = Image1->Picture;
    if (image.isNull())
        return;
    // QPainter cannot draw on an indexed 8-bit image. The reference makes the converted picture
    // the one on display.
    if (image.format() == QImage::Format_Indexed8)
        image = image.convertToFormat(QImage::Format_RGB888);
    QPainter p(&image);
    p.fillRect(image.rect(), Qt::white);
    p.end();
    Image1->update();
}

void TForm1::Page1Click()
{
    Editeur_Etat& e = Etat();
    const QString voisin = Page_Fichier(e.Page_Courante - 1);
    if (e.Page_Courante <= 1 || !m_store.Presente(voisin))
        return;
    CRF_Sauve(Page_Fichier(e.Page_Courante), QStringLiteral("Data"));
    Page_Va(e.Page_Courante - 1, voisin);
}

void TForm1::Page2Click()
{
    Editeur_Etat& e = Etat();
    const QString voisin = Page_Fichier(e.Page_Courante + 1);
    // No page count is kept: the end of the document is where the next file is missing. The shown
    // page is saved after this test and before the move, since loading the neighbour removes its
    // overlays.
    if (!m_store.Presente(voisin))
        return;
    CRF_Sauve(Page_Fichier(e.Page_Courante), QStringLiteral("Data"));
    Page_Va(e.Page_Courante + 1, voisin);
}

void TForm1::Page_Va(int numero, const QString& fichier)
{
    // The number is the page's while it loads (the input file's walk, run
    // by the load, ends on page 01 and sets it itself); a load that fails
    // leaves the number of the page still shown.
    Editeur_Etat& e = Etat();
    const quint16 avant = e.Page_Courante;
    e.Page_Courante = quint16(numero);
    try {
        CRF_Charge(fichier);
    } catch (...) {
        // Catches whatever the load throws, an interrupted opening included, and passes it on so
        // that Action still ends the command.
        e.Page_Courante = avant;
        throw;
    }
}

void TForm1::Sortie_Ecrit()
{
    Editeur_Etat& e = Etat();
    if (e.Fichier_Sortie.isEmpty())
        return;
    const QString sortie = e.Fichier_Sortie;
    // Cleared before the write, so that an output that cannot be written is tried once and does
    // not block each later command or the next close.
    e.Fichier_Sortie.clear();
    // Another program named it, and it was checked when the input file was
    // read: a link planted at it or on its way since is not followed.
    CRF_Sauve(sortie, QStringLiteral("Data"), commun::Fichier_Ecrit_Sans_Lien);
}

// The commands of later units: nothing until they plug in.
namespace {
void lance(const std::function<void(TForm1&)>& f, TForm1& fenetre)
{
    // A slot nobody has filled is an empty std::function, and calling one throws
    // std::bad_function_call; the menu entry does nothing instead.
    if (f)
        f(fenetre);
}
} // namespace

// The slots are looked up at each click, so a command may be plugged in after the window and its
// menus have been built.
void TForm1::ImprimerCERFA2Click() { lance(Extensions_Editeur().ImprimerCERFA, *this); }
void TForm1::CrerCERFA1Click() { lance(Extensions_Editeur().CrerCERFA, *this); }
void TForm1::CrerCERFAFichier1Click() { lance(Extensions_Editeur().CrerCERFAFichier, *this); }
void TForm1::CrerCERFAMultiPage1Click() { lance(Extensions_Editeur().CrerCERFAMultiPage, *this); }
void TForm1::Signature1Click() { lance(Extensions_Editeur().Signature, *this); }
void TForm1::Chiffrement1Click() { lance(Extensions_Editeur().Chiffrement, *this); }
void TForm1::SignatureCryptage1Click() { lance(Extensions_Editeur().SignatureCryptage, *this); }

} // namespace cerfa
