// How fast the document layer is on real sizes: an A4 scan at 300 dpi
// (2480 × 3508, 24 bits) opened and resampled, saved in the "Data" form;
// a 50-page document joined, opened (split into the page store) and
// flattened; and the same resample by ImageMagick's convert, for
// comparison. Run by hand: bench_TAVStream [folder] (a temporary folder
// by default). Prints one line per step, times in milliseconds.
#include "TAVBitmap.h"
#include "TAVStream.h"

#include "Plateforme.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <memory>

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

void ligne(const char* quoi, double ms, const QString& detail = QString())
{
    std::printf("%-52s %9.1f ms  %s\n", quoi, ms, detail.toUtf8().constData());
    std::fflush(stdout);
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

void ecrit(const QString& chemin, const QByteArray& octets)
{
    QFile f(chemin);
    if (!f.open(QIODevice::WriteOnly) || f.write(octets) != octets.size())
        commun::Erreur_Creation(chemin);
}

// "Enregistrer CERFA" on the page store: every page loaded, written in the
// "Bmp" form, then all joined into one document.
void aplatit(const QString& store, const QString& cible)
{
    QStringList pages;
    for (int n = 1; n <= Page_Store_Nombre(store); ++n) {
        const QString f = Page_Fichier(store, n);
        const Page_Lue p = Page_Charge(f);
        CRF_Ecrit(f, Forme::Bmp, p.image);
        pages << f;
    }
    Stream_FileSauve(cible, Multi_Joint(Multi_Trie(pages)));
}

void ouvre(const QString& document, const QString& store)
{
    const QByteArray octets = Fichier_Lit(document);
    if (Est_Multi(octets)) {
        Multi_Charge(octets, store);
        Page_Charge(Page_Fichier(store, 1));
    } else {
        Page_Charge(document);
    }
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
    ecrit(bmp, Bmp_Ecrit(scan()));
    std::printf("Numérisation 2480 x 3508, 24 bits : %lld octets\n\n",
                static_cast<long long>(QFile(bmp).size()));

    // ------------------------------------------------------ single page
    QImage page;
    const double ouverture = mesure([&] { page = Bitmap_Ouvre(bmp); }, 3);
    ligne("ouverture + rééchantillonnage à 900 de large", ouverture,
          QStringLiteral("%1 x %2").arg(page.width()).arg(page.height()));
    const QImage source = Bmp_Lit(Fichier_Lit(bmp));
    ligne("  dont rééchantillonnage seul", mesure([&] { TailleBitmap(source, 900, 1273); }, 3));
    ligne("inscription de 40 champs", 0,
          QStringLiteral("sautée : l'inscription appartient à la fenêtre (TForm1::PEdit_Inscrire)"));
    const Section_Champs champs = quaranteChamps();
    const QString donnees = chemin(QStringLiteral("page.crf"));
    const double sauve = mesure([&] { CRF_Ecrit(donnees, Forme::Donnees, page, champs); }, 3);
    ligne("enregistrement « Data » (40 champs)", sauve,
          QStringLiteral("%1 octets").arg(QFile(donnees).size()));
    ligne("ouverture « Data »", mesure([&] { Page_Charge(donnees); }, 3));

    // ImageMagick on the same file, in the same run.
    const QString convert = QStandardPaths::findExecutable(QStringLiteral("convert"));
    if (convert.isEmpty()) {
        ligne("convert -resize 900x", 0, QStringLiteral("convert introuvable"));
    } else {
        const QString sortie = chemin(QStringLiteral("convert.bmp"));
        const double im = mesure(
            [&] {
                QProcess p;
                p.start(convert, {bmp, QStringLiteral("-resize"), QStringLiteral("900x"), sortie});
                p.waitForFinished(-1);
            },
            3);
        ligne("convert scan.bmp -resize 900x convert.bmp", im);
        const double nous = mesure(
            [&] { ecrit(chemin(QStringLiteral("nous.bmp")), Bmp_Ecrit(Bitmap_Ouvre(bmp))); }, 3);
        ligne("  le même chemin ici (lire, rééchantillonner, écrire)", nous,
              QStringLiteral("%1 fois le temps de convert").arg(nous / im, 0, 'f', 2));
    }

    // ------------------------------------------------------- 50 pages
    std::printf("\n");
    const QByteArray une = Fichier_Lit(donnees);
    QStringList pages;
    for (int k = 1; k <= 50; ++k) {
        pages << chemin(QStringLiteral("p%1.crf").arg(k, 2, 10, QLatin1Char('0')));
        ecrit(pages.last(), une);
    }
    std::unique_ptr<QLockFile> verrou;
    const QString store = Page_Store_Prend(dossier + QLatin1Char('/'), verrou);

    struct Cas {
        int n;
        double joint, ouvre, aplatit;
    };
    std::vector<Cas> cas;
    for (int n : {1, 50}) {
        const QStringList liste = pages.mid(0, n);
        const QString doc = chemin(QStringLiteral("doc%1.crf").arg(n));
        Cas c{n, 0, 0, 0};
        c.joint = mesure([&] { Stream_FileSauve(doc, Multi_Joint(Multi_Trie(liste))); });
        c.ouvre = mesure([&] { ouvre(doc, store); });
        c.aplatit = mesure([&] { aplatit(store, chemin(QStringLiteral("plat%1.crf").arg(n))); });
        cas.push_back(c);
        const QString detail = QStringLiteral("%1 octets").arg(QFile(doc).size());
        ligne(qPrintable(QStringLiteral("%1 page(s) : assemblage").arg(n)), c.joint, detail);
        ligne(qPrintable(QStringLiteral("%1 page(s) : ouverture (découpe)").arg(n)), c.ouvre);
        ligne(qPrintable(QStringLiteral("%1 page(s) : « Enregistrer CERFA » (aplatissement)").arg(n)),
              c.aplatit);
    }
    std::printf("\nRapports 50 pages / 1 page : assemblage %.1f, ouverture %.1f, aplatissement "
                "%.1f (but : au plus 60)\n",
                cas[1].joint / cas[0].joint, cas[1].ouvre / cas[0].ouvre,
                cas[1].aplatit / cas[0].aplatit);
    Page_Store_Vide(store);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    try {
        return lance();
    } catch (const commun::Erreur& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
