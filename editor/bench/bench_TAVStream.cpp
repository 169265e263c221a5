// How fast the document layer is on real sizes: an A4 scan at 300 dpi
// (2480 × 3508, 24 bits) opened and resampled, saved in the "Data" form;
// a 50-page document joined, opened (split into the page store) and
// flattened; and the same resample by ImageMagick's convert, for
// comparison. The burn and the document commands are the window's own,
// run on a window that is never shown. Run by hand: bench_TAVStream
// [folder] (a temporary folder by default). Prints one line per step,
// times in milliseconds.
#include "Banc.h"
#include "TAVBitmap.h"
#include "TAVCerfa1.h"
#include "TAVStream.h"

#include "Dialogues.h"
#include "Plateforme.h"

#include <QCoreApplication>
#include <QScrollBar>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

using namespace cerfa;

namespace {

double mesure(const std::function<void()>& etape, int fois = 1)
{
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < fois; ++i)
        etape();
    return double(t.nsecsElapsed()) / 1e6 / fois;
}

// A white A4 scan: scanner grain, a frame, ruled lines and boxes in black.
QImage scan()
{
    QImage i(2480, 3508, QImage::Format_RGB32);
    QRandomGenerator alea(2026);
    for (int y = 0; y < i.height(); ++y) {
        auto* r = reinterpret_cast<QRgb*>(i.scanLine(y));
        for (int x = 0; x < i.width(); ++x) {
            const int g = 255 - int(alea.bounded(4u) == 0 ? alea.bounded(12u) : 0);
            r[x] = qRgb(g, g, g);
        }
    }
    for (int y = 300; y < 3300; y += 90)
        for (int x = 150; x < 2330; ++x)
            for (int e = 0; e < 3; ++e)
                i.setPixel(x, y + e, qRgb(20, 20, 20));
    for (int y = 300; y < 3300; ++y)
        for (int e = 0; e < 3; ++e) {
            i.setPixel(150 + e, y, qRgb(20, 20, 20));
            i.setPixel(2330 - e, y, qRgb(20, 20, 20));
        }
    return i;
}

Section_Champs quaranteChamps()
{
    Section_Champs s;
    for (int k = 0; k < 40; ++k)
        s.Champs.push_back({100 + (k % 2) * 400, 80 + 28 * k, 300, QStringLiteral("Champ %1").arg(k),
                            QStringLiteral("Texte du champ numéro %1").arg(k)});
    return s;
}

int lance()
{
    QTemporaryDir temporaire;
    const QString dossier = QCoreApplication::arguments().size() > 1
                                ? QCoreApplication::arguments().at(1)
                                : temporaire.path();
    auto chemin = [&](const QString& nom) { return dossier + QLatin1Char('/') + nom; };

    std::printf("Dossier : %s\n", dossier.toUtf8().constData());
    const QString bmp = chemin(QStringLiteral("scan.bmp"));
    banc::Ecrit(bmp, Bmp_Ecrit(scan()));
    std::printf("Numérisation 2480 x 3508, 24 bits : %lld octets\n\n",
                static_cast<long long>(QFile(bmp).size()));

    // ------------------------------------------------------ single page
    QImage page;
    const double ouverture = mesure([&] { page = Bitmap_Ouvre(bmp); }, 3);
    banc::Ligne("ouverture + rééchantillonnage à 900 de large", ouverture,
                QStringLiteral("%1 x %2").arg(page.width()).arg(page.height()));
    const QImage source = Bmp_Lit(Fichier_Lit(bmp));
    banc::Ligne("  dont rééchantillonnage seul", mesure([&] { TailleBitmap(source, 900, 1273); }, 3));
    const Section_Champs champs = quaranteChamps();
    commun::Repertoire_Programme_Fixe(dossier + QLatin1Char('/'));
    const QString plat = chemin(QStringLiteral("plat.crf"));
    commun::Repondeur_Fixe([&](const commun::Demande&) { return plat; });
    TForm1 w({});
    auto champsCrees = [&] {
        w.Image1->Picture_Change(page);
        Etat().Echelle_X = Etat().Echelle_Y = 1.0;
        for (const Champ_Lu& c : champs.Champs)
            w.Edit_Creer(c.Left, c.Top, c.Width, c.Kind, c.Text);
    };
    champsCrees();
    banc::Ligne("inscription de 40 champs (PEdit_Inscrire)", mesure([&] { w.PEdit_Inscrire(); }));
    const QString donnees = chemin(QStringLiteral("page.crf"));
    champsCrees();
    const double sauve = mesure([&] { w.CRF_Sauve(donnees, QStringLiteral("Data")); }, 3);
    banc::Ligne("enregistrement « Data » (CRF_Sauve, 40 champs)", sauve,
                QStringLiteral("%1 octets").arg(QFile(donnees).size()));
    banc::Ligne("ouverture « Data »", mesure([&] { Page_Charge(donnees); }, 3));

    // ImageMagick on the same file, in the same run.
    const QString convert = QStandardPaths::findExecutable(QStringLiteral("convert"));
    if (convert.isEmpty()) {
        banc::Ligne("convert -resize 900x", 0, QStringLiteral("convert introuvable"));
    } else {
        const QString sortie = chemin(QStringLiteral("convert.bmp"));
        const double im = mesure(
            [&] {
                QProcess p;
                p.start(convert, {bmp, QStringLiteral("-resize"), QStringLiteral("900x"), sortie});
                p.waitForFinished(-1);
            },
            3);
        banc::Ligne("convert scan.bmp -resize 900x convert.bmp", im);
        const double nous = mesure(
            [&] { banc::Ecrit(chemin(QStringLiteral("nous.bmp")), Bmp_Ecrit(Bitmap_Ouvre(bmp))); }, 3);
        banc::Ligne("  le même chemin ici (lire, rééchantillonner, écrire)", nous,
                    QStringLiteral("%1 fois le temps de convert").arg(nous / im, 0, 'f', 2));
    }

    // ------------------------------------------------------- 50 pages
    std::printf("\n");
    const QByteArray une = Fichier_Lit(donnees);
    const QStringList pages = banc::Pages_Ecrites(dossier, une);
    const QString doc = chemin(QStringLiteral("doc50.crf"));
    const double joint50 = mesure([&] { Stream_FileSauve(doc, Multi_Joint(Multi_Trie(pages))); });
    const double joint1 = mesure(
        [&] { Stream_FileSauve(chemin(QStringLiteral("doc1.crf")), Multi_Joint({pages[0]})); });
    banc::Ligne("50 pages : assemblage (MultiCerfa_Sauve sans dialogue)", joint50,
                QStringLiteral("%1 octets ; une page : %2 ms").arg(QFile(doc).size()).arg(joint1, 0, 'f', 1));

    // The window's commands on the 50-page document and on one page.
    const double ouvre50 = mesure([&] { w.CRF_Charge(doc); });
    const double aplatit50 = mesure([&] { w.EnregistrerCERFA2Click(); });
    banc::Ligne("50 pages : ouverture (CRF_Charge, découpe)", ouvre50,
                QStringLiteral("%1 pages dans le magasin").arg(Page_Store_Nombre(w.Page_Store())));
    banc::Ligne("50 pages : « Enregistrer CERFA » (aplatissement)", aplatit50,
                QStringLiteral("%1 octets").arg(QFile(plat).size()));
    // The same commands on a document of one page (the walk's work once;
    // fewer than two pages are not joined), then on a single page.
    const double ouvre1 = mesure([&] { w.CRF_Charge(chemin(QStringLiteral("doc1.crf"))); });
    const double aplatit1 = mesure([&] { w.EnregistrerCERFA2Click(); });
    banc::Ligne("document d'une page : ouverture (CRF_Charge, découpe)", ouvre1);
    banc::Ligne("document d'une page : « Enregistrer CERFA »", aplatit1);
    w.Pages_Affiche(false);
    const double ouvreS = mesure([&] { w.CRF_Charge(donnees); });
    const double aplatitS = mesure([&] { w.EnregistrerCERFA2Click(); });
    banc::Ligne("page seule : ouverture (CRF_Charge)", ouvreS);
    banc::Ligne("page seule : « Enregistrer CERFA » (sans relecture ni assemblage)", aplatitS);
    std::printf("\nRapports 50 pages / 1 page : assemblage %.1f, ouverture %.1f, "
                "« Enregistrer CERFA » %.1f (but : au plus 60)\n",
                joint50 / joint1, ouvre50 / ouvre1, aplatit50 / aplatit1);
    std::printf("Rapports 50 pages / page seule : ouverture %.1f, « Enregistrer CERFA » %.1f\n",
                ouvre50 / ouvreS, aplatit50 / aplatitS);
    w.Page_Store_Vide();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    return banc::Principal(argc, argv, lance);
}
