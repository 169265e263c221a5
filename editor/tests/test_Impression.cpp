// Printing, headless: the geometry, then "Imprimer CERFA" in-process
// (offscreen) on a print server of this program's own, the print dialog
// answered through the seam, the PDF the queue writes read back with
// poppler's tools.
#include "Dialogues.h"
#include "FenetreCerfa.h"
#include "Plateforme.h"
#include "TAVCerfa1.h"
#include "TAVStream.h"
#include "TestOutils.h"
#include "Unit3.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPageLayout>
#include <QPrinter>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <deque>
#include <functional>
#include <utility>

using namespace cerfa;
using cerfatest::uni;

// ---------------------------------------------------------------- geometry

TEST(Geometrie, ArrondiCadresEtBoite)
{
    // Half to the even neighbour, negative numerators too.
    const QList<std::tuple<qint64, qint64, qint64>> arrondis = {
        {13577, 2, 6788}, {13579, 2, 6790}, {-5, 2, -2}, {-7, 2, -4}, {-6, 4, -2},
        {1273 * 4800, 900, 6789}, {7, 3, 2}, {8, 3, 3}, {-8, 3, -3}, {0, 5, 0},
        {qint64(1) << 40, 3, 366503875925},
    };
    for (const auto& [num, den, r] : arrondis)
        EXPECT_EQ(Arrondi_Pair(num, den), r) << num << "/" << den;

    struct Cas {
        qint64 W, H, PW, PH, Marge;
        Cadre cadre;
    };
    const QList<Cas> cadres = {
        {900, 1273, 4800, 6600, 0, {67, 0, 4733, 6600}},    // too tall: fitted to the height
        {900, 1273, 4800, 6600, 50, {17, -50, 4783, 6650}},
        {900, 1273, 4800, 6800, 0, {0, 0, 4800, 6789}},     // fits: the whole width
        {900, 1273, 4800, 6800, 50, {-50, -50, 4850, 6839}},
        {900, 1273, 4800, 6789, 0, {0, 0, 4800, 6789}},     // exactly
        {900, 1273, 4658, 6417, 0, {60, 0, 4597, 6417}},    // A4 queue; left 60.5 goes to 60
        {900, 1273, 4800, 6000, 0, {279, 0, 4521, 6000}},   // Letter
        {900, 300, 4800, 6600, 0, {0, 0, 4800, 1600}},
    };
    for (const Cas& c : cadres)
        EXPECT_EQ(Cadre_Impression(c.W, c.H, c.PW, c.PH, c.Marge), c.cadre) << c.PW << "x" << c.PH << " " << c.Marge;

    const QList<std::tuple<qint64, qint64, Boite>> boites = {
        {4800, 6600, {106, 33, 361, 496}},
        {4658, 6417, {106, 32, 361, 497}},   // 32.5 goes to 32
        {4800, 6000, {106, 56, 361, 451}},   // 55.5 goes to 56
        {4800, 9000, {106, 0, 361, 676}},    // taller than the scroll box: top 0
    };
    for (const auto& [pw, ph, b] : boites)
        EXPECT_EQ(Boite_Apercu(pw, ph), b) << pw << "x" << ph;
}

// ------------------------------------------------------------ the printer

namespace {

// One print server for the whole program: the client library keeps the
// first server it is given, so every test uses the same socket.
QTemporaryDir& dossierServeur()
{
    static QTemporaryDir* d = new QTemporaryDir(QStringLiteral("/tmp/tav-cups-XXXXXX"));
    return *d;
}

std::unique_ptr<tavtest::Imprimante>& serveur()
{
    static std::unique_ptr<tavtest::Imprimante> s;
    return s;
}

tavtest::Imprimante& imprimante()
{
    if (!serveur() || !serveur()->Prete()) {
        serveur().reset();
        serveur() = std::make_unique<tavtest::Imprimante>(dossierServeur().path());
        serveur()->File_Ajoute(QStringLiteral("Lettre"), QStringLiteral("Letter"));
        serveur()->Applique();
    }
    return *serveur();
}

// The server stops and its folder goes once every test has run.
class FinDuServeur : public ::testing::Environment {
public:
    void TearDown() override
    {
        serveur().reset();
        dossierServeur().remove();
    }
};
const ::testing::Environment* const kFinDuServeur = ::testing::AddGlobalTestEnvironment(new FinDuServeur);

struct Pdf {
    int pages = 0;
    QList<QImage> images;  // each page at 60 dpi
};

Pdf lirePdf(const QString& chemin, const QString& dossier)
{
    Pdf pdf;
    const tavtest::Resultat info = tavtest::Lance("/usr/bin/pdfinfo", {chemin});
    for (const QByteArray& l : info.sortie.split('\n'))
        if (l.startsWith("Pages:"))
            pdf.pages = l.mid(6).trimmed().toInt();
    const QString base = QDir(dossier).filePath("page");
    tavtest::Lance("/usr/bin/pdftoppm", {"-r", "60", "-png", chemin, base});
    for (int n = 1; n <= pdf.pages; ++n) {
        QDir d(dossier);
        const QStringList noms = d.entryList({QStringLiteral("page-*%1.png").arg(n)});
        QImage im;
        for (const QString& nom : noms)
            if (QFileInfo(nom).completeBaseName().section('-', -1).toInt() == n)
                im.load(d.filePath(nom));
        pdf.images.append(im);
    }
    return pdf;
}

// Rows holding a dark pixel (rendered colours vary a little).
QList<int> lignesEncrees(const QImage& im, QRgb couleur = qRgb(0, 0, 0), int tolerance = 60)
{
    QList<int> lignes;
    for (int y = 0; y < im.height(); ++y)
        for (int x = 0; x < im.width(); ++x) {
            const QRgb p = im.pixel(x, y);
            if (qAbs(qRed(p) - qRed(couleur)) + qAbs(qGreen(p) - qGreen(couleur)) +
                    qAbs(qBlue(p) - qBlue(couleur)) < tolerance) {
                lignes.append(y);
                break;
            }
        }
    return lignes;
}

class Impression : public cerfatest::Fenetre {
protected:
    void SetUp() override
    {
        Fenetre::SetUp();
        ASSERT_TRUE(imprimante().Prete());
        // The print dialog's answer comes from repondeurImprimante.
        repondeur->repond = [this](const commun::Demande& d) {
            demandes.push_back(d);
            if (d.genre == commun::Demande::Imprimer && repondeurImprimante)
                return repondeurImprimante();
            if (reponses.empty())
                return QString();
            const QString r = reponses.front();
            reponses.pop_front();
            return r;
        };
        // The preview, once it shows.
        repondeur->fenetre = [this](QDialog& d) {
            if (auto* p = dynamic_cast<TForm_Impression*>(&d); p && pendant)
                std::exchange(pendant, nullptr)(*p);
        };
        Impression_Installe();
        QFile::remove(imprimante().Sortie());
    }

    // "Imprimer CERFA"; once the preview shows, pendant runs inside it.
    void imprimer(const std::function<void(TForm_Impression&)>& action)
    {
        pendant = action;
        f->Action([&] { f->ImprimerCERFA2Click(); });
        pendant = nullptr;
    }
    // Prints at once ("Impression", the test queue chosen).
    void imprimeTout()
    {
        repondeurImprimante = [] { return serveur()->File(); };
        imprimer([](TForm_Impression& p) { p.Button1->click(); });
    }
    Pdf sortie(QString chemin = QString())
    {
        if (chemin.isEmpty())
            chemin = imprimante().Sortie();
        EXPECT_TRUE(serveur()->Attend_Travaux());
        EXPECT_GT(QFileInfo(chemin).size(), 0);
        return lirePdf(chemin, tmp.path());
    }
    QList<commun::Demande> de(commun::Demande::Genre genre) const
    {
        QList<commun::Demande> l;
        for (const auto& d : demandes)
            if (d.genre == genre)
                l.append(d);
        return l;
    }
    std::function<QString()> repondeurImprimante;
    std::function<void(TForm_Impression&)> pendant; // runs inside the preview, once
};

// The printable area of the preview's printer, in 60-dpi pixels of the
// rendered sheet.
QRectF zoneImprimable(TForm_Impression& p)
{
    const QRectF pt = p.Imprimante().pageLayout().paintRect(QPageLayout::Point);
    return QRectF(pt.x() * 60 / 72, pt.y() * 60 / 72, pt.width() * 60 / 72, pt.height() * 60 / 72);
}

} // namespace

TEST_F(Impression, PremiereEtDerniereLignesSurLePapier)
{
    // Black first and last rows (6 each, so that they survive 60 dpi).
    QImage page = uni(900, 1273);
    for (int y : {0, 1, 2, 3, 4, 5, 1267, 1268, 1269, 1270, 1271, 1272})
        for (int x = 0; x < 900; ++x)
            page.setPixel(x, y, qRgb(0, 0, 0));
    CRF_Ecrit(prog + "bandes.crf", Forme::Bmp, page);
    QList<QRectF> zones;
    for (const QString file : {"TAV", "Lettre"}) {
        const QString papier = file;
        ouvre({prog + "bandes.crf"});
        const QString pdfFile = file == "TAV" ? imprimante().Sortie() : imprimante().Sortie(file);
        QFile::remove(pdfFile);
        repondeurImprimante = [file] { return file; };
        imprimer([](TForm_Impression& p) { p.Button1->click(); });
        ASSERT_TRUE(Form_Impression());
        const QRectF zone = zoneImprimable(*Form_Impression());
        zones.append(zone);
        const Pdf pdf = sortie(pdfFile);
        ASSERT_EQ(pdf.pages, 1) << papier.toStdString();
        const QList<int> lignes = lignesEncrees(pdf.images.at(0));
        ASSERT_FALSE(lignes.isEmpty()) << papier.toStdString();
        EXPECT_GE(lignes.first(), int(zone.top()) - 1) << papier.toStdString();
        EXPECT_LE(lignes.last(), int(zone.bottom()) + 1) << papier.toStdString();
        // Both bands are there: ink near the top and near the bottom.
        EXPECT_LE(lignes.first(), zone.top() + 3) << papier.toStdString();
        EXPECT_GE(lignes.last(), zone.bottom() - 3) << papier.toStdString();
        f->close();
        f.reset();
    }
    // 770 pt and 720 pt high.
    ASSERT_EQ(zones.size(), 2);
    EXPECT_NEAR(zones.at(0).height(), 770 * 60 / 72.0, 2);
    EXPECT_NEAR(zones.at(1).height(), 720 * 60 / 72.0, 2);
}

namespace {

// Page n: white with one black band at its own height, and a field.
void pagesMagasin(TForm1& w, const QList<int>& numeros)
{
    Page_Store_Vide(w.Page_Store());
    for (int n : numeros) {
        QImage im = uni(900, 1273);
        for (int y = 200 * n; y < 200 * n + 40; ++y)
            for (int x = 100; x < 800; ++x)
                im.setPixel(x, y, qRgb(0, 0, 0));
        Section_Champs s;
        s.Champs.push_back(Champ_Lu{100, 1100, 300, QStringLiteral("Libre"), QStringLiteral("page")});
        CRF_Ecrit(w.Page_Fichier(n), Forme::Donnees, im, s);
    }
}

} // namespace

TEST_F(Impression, ToutesLesPagesDuMagasin)
{
    // A multi-page document, then the store rewritten as each case needs.
    Section_Champs s;
    s.Champs.push_back(Champ_Lu{100, 100, 300, QStringLiteral("Libre"), QStringLiteral("un")});
    tavtest::Ecrit(prog + "p.crf", Page_Code(Forme::Donnees, uni(900, 1273), s));
    tavtest::Ecrit(prog + "doc.crf", Multi_Joint({prog + "p.crf", prog + "p.crf", prog + "p.crf"}));
    TForm1& w = ouvre({prog + "doc.crf"});
    ASSERT_TRUE(w.Multi_Page());

    pagesMagasin(w, {1, 2, 3});
    w.CRF_Charge(w.Page_Fichier(1));
    imprimeTout();
    Pdf pdf = sortie();
    ASSERT_EQ(pdf.pages, 3);
    QList<int> premieres;
    for (const QImage& im : pdf.images) {
        const QList<int> l = lignesEncrees(im);
        ASSERT_FALSE(l.isEmpty());
        premieres.append(l.first());
    }
    EXPECT_LT(premieres.at(0), premieres.at(1));  // each page its own band
    EXPECT_LT(premieres.at(1), premieres.at(2));
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(Page_Charge(w.Page_Fichier(n)).forme, Forme::Bmp) << n;
    EXPECT_EQ(Etat().Nb_Champs, 0);
    EXPECT_FALSE(w.Panel2->isVisible());
    EXPECT_FALSE(Form_Impression()->isVisible());

    // Pages 01 and 03: one sheet; page 03 neither printed nor touched.
    pagesMagasin(w, {1, 3});
    w.CRF_Charge(w.Page_Fichier(1));
    const QByteArray trois = tavtest::Lit(w.Page_Fichier(3));
    QFile::remove(imprimante().Sortie());
    imprimeTout();
    pdf = sortie();
    EXPECT_EQ(pdf.pages, 1);
    EXPECT_EQ(tavtest::Lit(w.Page_Fichier(3)), trois);

    // An unreadable page 2: the error box, the first sheet printed, the
    // status panel hidden, the preview closed.
    pagesMagasin(w, {1, 2, 3});
    w.CRF_Charge(w.Page_Fichier(1));
    tavtest::Ecrit(w.Page_Fichier(2), "pas une page");
    QFile::remove(imprimante().Sortie());
    imprimeTout();
    pdf = sortie();
    EXPECT_EQ(pdf.pages, 1);
    EXPECT_EQ(de(commun::Demande::Erreur).size(), 1);
    EXPECT_FALSE(w.Panel2->isVisible());
    EXPECT_FALSE(Form_Impression()->isVisible());
}

TEST_F(Impression, ApercuSortieAnnulationEtImprimanteDisparue)
{
    TForm1& w = ouvre({exemple});
    ASSERT_GE(w.Champs.size(), 1u);
    w.PEdit(1)->setText(QStringLiteral("WWWWWWWWWW"));
    Etat().Fichier_Sortie = prog + "sortie.crf";

    // The preview shows the typed text, redraws as the margin moves, and a
    // cancelled dialog leaves it open with nothing changed.
    bool sortieAvant = false, resteOuvert = false, redessine = false, texteVu = false;
    QImage avant, apres;
    repondeurImprimante = [] { return QString(); };
    imprimer([&](TForm_Impression& p) {
        sortieAvant = Page_Charge(prog + "sortie.crf").forme == Forme::Donnees;
        avant = p.Image1->pixmap().toImage();
        // Ink where field 1 lies, scaled to the box.
        QImage sans = w.Image1->Picture.convertToFormat(QImage::Format_RGB32);
        const QSize page = p.Page();
        texteVu = avant != Apercu_Image(sans, page.width(), page.height(), 0).convertToFormat(avant.format());
        p.TrackBar1->setValue(50);
        apres = p.Image1->pixmap().toImage();
        redessine = apres != avant && p.Marge == 50;
        p.Button1->click();
        resteOuvert = p.isVisible();
        p.reject();
    });
    EXPECT_TRUE(sortieAvant);
    EXPECT_TRUE(texteVu);
    EXPECT_TRUE(redessine);
    EXPECT_TRUE(resteOuvert);
    EXPECT_EQ(Etat().Fichier_Sortie, QString());
    EXPECT_EQ(w.PEdit(1)->text(), QStringLiteral("WWWWWWWWWW"));
    const QByteArray sortie = tavtest::Lit(prog + "sortie.crf");
    QFile::remove(prog + "sortie.crf");

    // A printer gone since it was chosen: the message, nothing flattened;
    // the margin survived the last showing.
    int marge = -1;
    repondeurImprimante = [] {
        serveur()->Client("lpadmin", {"-x", serveur()->File()});
        return serveur()->File();
    };
    imprimer([&](TForm_Impression& p) {
        marge = p.TrackBar1->value();
        p.Button1->click();
        p.reject();
    });
    EXPECT_EQ(marge, 50);
    ASSERT_EQ(de(commun::Demande::Message).size(), 1);
    EXPECT_EQ(de(commun::Demande::Message).at(0).texte, QString::fromUtf8(Texte_Imprimante_Partie));
    EXPECT_EQ(w.PEdit(1)->text(), QStringLiteral("WWWWWWWWWW"));
    serveur().reset();  // the queue is gone: the next test makes a new server

    // Closing the window does not write the pending output again.
    f->close();
    EXPECT_FALSE(QFile::exists(prog + "sortie.crf"));
    EXPECT_FALSE(sortie.isEmpty());
}

TEST_F(Impression, SansServeurRienNeChange)
{
    TForm1& w = ouvre({exemple});
    w.PEdit(1)->setText(QStringLiteral("gardé"));
    Etat().Fichier_Sortie = prog + "sortie.crf";
    serveur()->Arrete();
    bool apercu = false;
    QTimer::singleShot(0, [&] { apercu = Form_Impression() && Form_Impression()->isVisible(); });
    w.Action([&] { w.ImprimerCERFA2Click(); });
    serveur().reset();
    ASSERT_EQ(de(commun::Demande::Message).size(), 1);
    EXPECT_EQ(de(commun::Demande::Message).at(0).texte, QString::fromUtf8(Texte_Aucune_Imprimante));
    EXPECT_FALSE(apercu);
    EXPECT_EQ(w.PEdit(1)->text(), QStringLiteral("gardé"));
    EXPECT_EQ(Page_Charge(prog + "sortie.crf").forme, Forme::Donnees);  // written first all the same
}
