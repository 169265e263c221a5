/*
 * Fits a page picture to the printable area, previews it on a white sheet and prints it through
 * one QPrinter kept as long as the window. ImprimerCERFA points that printer at a queue, then runs
 * the single preview window, whose showing sizes the sheet and draws it. The button settles the
 * printer, hides the window and prints the shown page or the stored pages in turn. Preview and
 * print both go through Cadre_Impression with the same Marge, so a change there moves both. The
 * printer must be set before the window shows, since the sheet takes its proportions from the
 * paper.
 */
#include "Unit3.h"

#include "Apparence.h"
#include "Dialogues.h"
#include "Extensions.h"
#include "Plateforme.h"
#include "TAVCerfa1.h"

#include <QLabel>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QSlider>

namespace cerfa {

// ---------------------------------------------------------------- geometry

qint64 Arrondi_Pair(qint64 num, qint64 den)
{
    // Floor division first, so that negative numerators round the same way.
    qint64 q = num / den;
    // C++ division truncates toward zero and leaves a negative remainder; the step below turns
    // that into a floor. For -3 / 2, q = -1 and r = -1 become q = -2 and r = 1.
    qint64 r = num % den;
    if (r < 0) {
        --q;
        r += den;
    }
    // An exact half moves up only from an odd quotient: 5 / 2 stays at 2, 7 / 2 goes from 3 to 4.
    if (2 * r > den || (2 * r == den && (q % 2) != 0))
        ++q;
    return q;
}

Cadre Cadre_Impression(qint64 W, qint64 H, qint64 PageWidth, qint64 PageHeight, qint64 Marge)
{
    Cadre c;
    // A null picture has width 0, so this also keeps the divisions below from dividing by zero;
    // the result is then the empty rectangle.
    if (W <= 0 || H <= 0 || PageWidth <= 0 || PageHeight <= 0)
        return c;
    // A 900 x 1273 page on a 4760 x 6800 area gives B = 6733, which fits, so the frame is 0, 0,
    // 4760, 6733. On a 4760 x 6000 area it would not: the width becomes 4242 and the left edge
    // 259.
    const qint64 B = Arrondi_Pair(H * PageWidth, W);
    if (B <= PageHeight) {
        c = {0, 0, PageWidth, B};
    } else {
        // Fitted to the height: the page's last rows stay on the paper.
        const qint64 largeur = Arrondi_Pair(W * PageHeight, H);
        const qint64 gauche = Arrondi_Pair(PageWidth - largeur, 2);
        c = {gauche, 0, gauche + largeur, PageHeight};
    }
    // Applied after the fit, so a positive Marge pushes the edges past the printable area: left
    // and top turn negative when the frame starts at 0.
    c.gauche -= Marge;
    c.haut -= Marge;
    c.droite += Marge;
    c.bas += Marge;
    return c;
}

Boite Boite_Apercu(qint64 PageWidth, qint64 PageHeight)
{
    Boite b;
    if (PageWidth <= 0 || PageHeight <= 0)
        return b;
    b.largeur = Apercu_Largeur;
    // The height is truncated, not rounded: a 4760 x 6800 area gives 515. The top is then 47 / 2,
    // a half, rounded to the even 24, and the left 106.
    b.hauteur = int(Apercu_Largeur * PageHeight / PageWidth);
    b.haut = int(qMax<qint64>(0, Arrondi_Pair(Defilement_Hauteur - b.hauteur, 2)));
    b.gauche = int(qMax<qint64>(0, Arrondi_Pair(Defilement_Largeur - b.largeur, 2)));
    return b;
}

QImage Apercu_Image(const QImage& page, qint64 PageWidth, qint64 PageHeight, qint64 Marge)
{
    const Boite b = Boite_Apercu(PageWidth, PageHeight);
    if (b.largeur <= 0 || b.hauteur <= 0)
        return QImage();
    QImage apercu(b.largeur, b.hauteur, QImage::Format_RGB32);
    apercu.fill(Qt::white);
    if (page.isNull())
        return apercu;
    const Cadre c = Cadre_Impression(page.width(), page.height(), PageWidth, PageHeight, Marge);
    // One factor serves both axes, from printer pixels to preview pixels, so the picture keeps the
    // print's proportions. What Marge pushes outside the sheet is clipped by the image's edges.
    const double k = double(b.largeur) / double(PageWidth);
    QPainter p(&apercu);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(c.gauche * k, c.haut * k, (c.droite - c.gauche) * k, (c.bas - c.haut) * k), page);
    return apercu;
}

// ------------------------------------------------------------- the window

namespace {

// Returns the pointer by reference, so that Impression_Cree can fill it and the destructor can
// clear it.
TForm_Impression*& instance()
{
    static TForm_Impression* f = nullptr;
    return f;
}

// Dots per inch, given to the printer and used by Page() to turn the layout into pixels. Both must
// use the same value, or the frame would not match the paper.
constexpr int Resolution = 600;

// The position is set before the caller connects valueChanged. Connected earlier, TrackBar2's
// start at 4 would run Apercu while Image1 is still null.
QSlider* glissiere(QWidget* parent, const char* nom, QRect place, int maximum, int position)
{
    auto* s = new QSlider(Qt::Horizontal, parent);
    s->setObjectName(QLatin1String(nom));
    s->setGeometry(place);
    s->setRange(0, maximum);
    s->setValue(position);
    s->setTickPosition(QSlider::TicksBelow);
    s->setTickInterval(1);
    s->setPageStep(1);
    return s;
}

} // namespace

TForm_Impression::TForm_Impression(TForm1& form1)
    : QDialog(&form1, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_form1(form1),
      m_imprimante(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    setObjectName(QStringLiteral("Form_Impression"));
    setWindowTitle(QStringLiteral("Aperçu avant Impression"));
    setFixedSize(573, 619);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, commun::Orange());
    setPalette(pal);
    setAutoFillBackground(true);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(0, 0, 573, 57);
    Panel1->setAutoFillBackground(true);

    Button1 = new QPushButton(QStringLiteral("Impression"), Panel1);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(16, 16, 105, 25);
    QFont gras = Button1->font();
    gras.setBold(true);
    Button1->setFont(gras);
    // Push buttons in a QDialog are auto-default, so without this the Enter key could start a
    // print.
    Button1->setAutoDefault(false);
    connect(Button1, &QPushButton::clicked, this, [this] { commun::Protege(this, [this] { Button1Click(); }); });

    TrackBar1 = glissiere(Panel1, "TrackBar1", QRect(144, 16, 177, 33), 50, 0);
    connect(TrackBar1, &QSlider::valueChanged, this, [this] { TrackBar1Change(); });
    TrackBar2 = glissiere(Panel1, "TrackBar2", QRect(320, 16, 150, 33), 10, 4);
    TrackBar2->hide();
    connect(TrackBar2, &QSlider::valueChanged, this, [this] { TrackBar2Change(); });

    ScrollBox1 = new QScrollArea(this);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox1->setGeometry(0, 57, Defilement_Largeur, Defilement_Hauteur);
    ScrollBox1->setFrameShape(QFrame::NoFrame);
    QPalette gris = ScrollBox1->palette();
    gris.setColor(QPalette::Window, Qt::gray);
    ScrollBox1->setPalette(gris);
    ScrollBox1->setBackgroundRole(QPalette::Window);
    // Made without a parent because setWidget hands it to the scroll area, which then deletes it.
    auto* fond = new QWidget;
    fond->setPalette(gris);
    fond->setAutoFillBackground(true);
    ScrollBox1->setWidget(fond);
    // FormActivate sizes the content itself; a resizable widget would be fitted to the view
    // instead.
    ScrollBox1->setWidgetResizable(false);
    Image1 = new QLabel(fond);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->resize(Apercu_Largeur, Apercu_Largeur);

    m_imprimante->setResolution(Resolution);
}

TForm_Impression::~TForm_Impression()
{
    // The main window is the Qt parent and deletes this dialog with it; clearing the pointer keeps
    // Form_Impression from returning a dead window.
    if (instance() == this)
        instance() = nullptr;
}

QPrinter& TForm_Impression::Imprimante()
{
    return *m_imprimante;
}

bool TForm_Impression::Imprimante_Prepare()
{
    const QList<QPrinterInfo> disponibles = QPrinterInfo::availablePrinters();
    if (disponibles.isEmpty())
        return false;
    // Without a choice by the user the name stays empty, so the system's default is looked up
    // again at each call and a change of default is followed. A chosen printer that has gone is
    // forgotten the same way.
    QString nom = m_choisie ? m_imprimante->printerName() : QString();
    if (nom.isEmpty() || QPrinterInfo::printerInfo(nom).isNull()) {
        m_choisie = false;
        const QPrinterInfo defaut = QPrinterInfo::defaultPrinter();
        nom = defaut.isNull() ? disponibles.first().printerName() : defaut.printerName();
    }
    imprimante_Change(nom);
    return true;
}

void TForm_Impression::imprimante_Change(const QString& nom)
{
    // With the same name the paper is left alone, so a page size picked in the print dialog
    // survives.
    if (m_imprimante->printerName() != nom) {
        // Qt keeps the last printer's paper when the next one has it too:
        // each printer starts on its own default paper.
        m_imprimante->setPrinterName(nom);
        const QPrinterInfo info = QPrinterInfo::printerInfo(nom);
        if (!info.isNull())
            m_imprimante->setPageSize(info.defaultPageSize());
    }
    m_imprimante->setResolution(Resolution);
}

QSize TForm_Impression::Page() const
{
    return m_imprimante->pageLayout().paintRectPixels(Resolution).size();
}

void TForm_Impression::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The one window is shown again and again, so the sheet is measured and drawn anew at each
    // showing, for the current paper and page.
    FormActivate();
}

void TForm_Impression::FormActivate()
{
    const QSize page = Page();
    const Boite b = Boite_Apercu(page.width(), page.height());
    Image1->setGeometry(b.gauche, b.haut, b.largeur, b.hauteur);
    // At least as tall as the view, so the grey fills it; taller when the sheet runs lower, which
    // makes it scroll.
    ScrollBox1->widget()->resize(Defilement_Largeur, qMax(Defilement_Hauteur, b.haut + b.hauteur));
    Apercu();
}

void TForm_Impression::Apercu()
{
    // A copy of the shown page with its fields, as the paper will carry it.
    QImage page = m_form1.Image1->Picture;
    m_form1.Champs_Dessine(page);
    const QSize p = Page();
    Image1->setPixmap(QPixmap::fromImage(Apercu_Image(page, p.width(), p.height(), Marge)));
}

void TForm_Impression::TrackBar1Change()
{
    // Counted in printer pixels: at 600 dpi the maximum of 50 is about 2.1 mm on each side.
    Marge = TrackBar1->value();
    Apercu();
}

void TForm_Impression::TrackBar2Change()
{
    Apercu();
}

void TForm_Impression::Button1Click()
{
    const QString nom = commun::Imprimante_Choisir(
        this, QStringLiteral("Impression"), m_imprimante->printerName(), [this]() -> QString {
            // The dialog works on the window's own printer, so accepted settings are already in
            // place when it closes. An empty name returned from here means it was cancelled.
            QPrintDialog dialogue(m_imprimante.get(), this);
            // Every page prints: no range, selection or current page.
            dialogue.setOptions(QAbstractPrintDialog::PrintShowPageSize | QAbstractPrintDialog::PrintCollateCopies);
            if (dialogue.exec() != QDialog::Accepted)
                return QString();
            return m_imprimante->printerName();
        });
    if (nom.isEmpty())
        return;
    // Qt would take a job for a queue that is gone and lose it in silence.
    if (QPrinterInfo::printerInfo(nom).isNull()) {
        commun::Message_Affiche(this, QString::fromUtf8(Texte_Imprimante_Partie));
        return;
    }
    imprimante_Change(nom);
    m_choisie = true;
    m_imprimante->setDocName(QString::fromLatin1(Titre_Travail));
    m_imprimante->setPrintRange(QPrinter::AllPages);
    // Puts the painter's origin at the printable area's corner, which is where Cadre_Impression
    // counts from.
    m_imprimante->setFullPage(false);

    hide();
    m_form1.repaint();
    // The preview's showing ends once the handler has run, whatever happens.
    auto fin = qScopeGuard([this] { accept(); });
    imprime();
}

void TForm_Impression::imprime()
{
    Editeur_Etat& e = Etat();
    QPainter p;
    // Tried before the pages are touched, so a printer that cannot start leaves the document as it
    // was.
    if (!p.begin(m_imprimante.get()))
        commun::Leve(QString::fromUtf8(Texte_Imprimante_Partie));
    auto fin = qScopeGuard([&] { p.end(); });
    if (!m_form1.Multi_Page()) {
        // page_Imprime draws the form's picture and nothing else, so the fields have to be in it
        // first.
        m_form1.PEdit_Inscrire();
        page_Imprime(p);
        return;
    }
    // The walk below puts other pages in the form; the current one is saved as "Data", fields
    // included, so that the last line can load it back.
    m_form1.CRF_Sauve(m_form1.Page_Fichier(e.Page_Courante), QStringLiteral("Data"));
    // Covers an error during the walk. On the normal path the panel is hidden before the reload
    // and again here, so Panel2_Cache must bear a second call.
    auto cache = qScopeGuard([this] { m_form1.Panel2_Cache(); });
    bool premiere = true;
    // The caption after the burn, over the page being printed.
    m_form1.Pages_Aplatit(QString(), 3, [&](int n) {
        m_form1.Panel2_Affiche(QString::fromUtf8(Texte_Impression_Page) + QString::number(n), 2);
        // A new sheet only for a page that is there to go on it: a page
        // that fails to load leaves no blank sheet behind.
        if (!premiere)
            m_imprimante->newPage();
        // Cleared only once a page has arrived, so three pages call newPage twice.
        premiere = false;
        page_Imprime(p);
    });
    m_form1.Panel2_Cache();
    m_form1.CRF_Charge(m_form1.Page_Fichier(e.Page_Courante));
}

void TForm_Impression::page_Imprime(QPainter& p)
{
    const QImage& image = m_form1.Image1->Picture;
    const QSize page = Page();
    const Cadre c = Cadre_Impression(image.width(), image.height(), page.width(), page.height(), Marge);
    p.drawImage(QRect(int(c.gauche), int(c.haut), int(c.droite - c.gauche), int(c.bas - c.haut)), image);
}

// ------------------------------------------------------------ the command

TForm_Impression& Impression_Cree(TForm1& form1)
{
    // form1 counts only when the window is made; later calls return the existing window, still
    // bound to its first form.
    if (!instance())
        instance() = new TForm_Impression(form1);
    return *instance();
}

TForm_Impression* Form_Impression()
{
    return instance();
}

void ImprimerCERFA(TForm1& form1)
{
    form1.Sortie_Ecrit();
    TForm_Impression& f = Impression_Cree(form1);
    if (!f.Imprimante_Prepare()) {
        commun::Message_Affiche(&form1, QString::fromUtf8(Texte_Aucune_Imprimante));
        return;
    }
    commun::Dialogue_Execute(f);
}

void Impression_Installe()
{
    Extensions_Editeur().ImprimerCERFA = ImprimerCERFA;
}

} // namespace cerfa
