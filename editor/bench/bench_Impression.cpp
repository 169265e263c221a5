// How long printing takes, on a print server of the benchmark's own (the
// tests' private cupsd and its PDF queue): for 1 page and for 50 pages,
// the whole "Impression" (the walk that loads, burns, prints and flattens
// each page), its drawing and spooling part alone, and the time from the
// end of spooling to the job's completion; beside them, `lp` of the same
// pages as BMP files on the same queue. Then the editor's own cost of
// "Envoi Signé et Crypté" with stand-ins that end at once (write the
// document, two starts, the check). Run by hand: bench_Impression (with
// QT_QPA_PLATFORM=offscreen when there is no display). One line per step,
// times in milliseconds.
#include "Dialogues.h"
#include "Extensions.h"
#include "Plateforme.h"
#include "Securisation.h"
#include "TAVCerfa1.h"
#include "TAVStream.h"
#include "TestOutils.h"
#include "Unit3.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

using namespace cerfa;

namespace {

double mesure(const std::function<void()>& etape)
{
    QElapsedTimer t;
    t.start();
    etape();
    return double(t.nsecsElapsed()) / 1e6;
}

void ligne(const QString& quoi, double ms)
{
    std::printf("%-58s %9.1f ms\n", quoi.toUtf8().constData(), ms);
    std::fflush(stdout);
}

// Page n: a form-like page of its own, with one field.
QImage page(int n)
{
    QImage im(900, 1273, QImage::Format_RGB888);
    im.fill(Qt::white);
    QPainter p(&im);
    p.setPen(Qt::black);
    for (int y = 60; y < 1240; y += 40)
        p.drawLine(40, y, 860, y);
    p.fillRect(40 + (n * 13) % 700, 100 + (n * 37) % 1000, 120, 30, Qt::black);
    p.drawText(60, 50, QStringLiteral("Page %1").arg(n));
    return im;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TAV_DIR", TAV_DIR_BANC);
    commun::Application app(argc, argv);
    QTemporaryDir dossier(QStringLiteral("/tmp/tav-banc-XXXXXX"));
    // The server's folder of its own: its filters must reach it.
    QTemporaryDir dossierServeur(QStringLiteral("/tmp/tav-cups-XXXXXX"));
    tavtest::Imprimante imprimante(dossierServeur.path());
    if (!imprimante.Prete())
        return 1;
    imprimante.Applique();
    const QString prog = tavtest::Copie_Dossier_Programme(dossier.filePath(QStringLiteral("TAV")));
    commun::Repertoire_Programme_Fixe(prog);
    QStringList dialogues;  // save dialogs: the answers, in order
    commun::Repondeur_Fixe([&](const commun::Demande& d) {
        if (d.genre == commun::Demande::Imprimer)
            return imprimante.File();
        return dialogues.isEmpty() ? QString() : dialogues.takeFirst();
    });
    Extensions_Editeur() = Extensions();
    Impression_Installe();
    Securisation_Installe();

    auto attend = [&] {
        return mesure([&] { imprimante.Attend_Travaux(120000); });
    };

    for (int n : {1, 50}) {
        // The document: one page alone, or a store of n pages.
        Section_Champs s;
        s.Champs.push_back(Champ_Lu{100, 1100, 300, QStringLiteral("Libre"), QStringLiteral("texte")});
        QStringList pages;
        for (int i = 1; i <= n; ++i) {
            const QString f = dossier.filePath(QStringLiteral("p%1.crf").arg(i));
            CRF_Ecrit(f, Forme::Donnees, page(i), s);
            pages.append(f);
        }
        const QString doc = dossier.filePath(QStringLiteral("doc%1.crf").arg(n));
        if (n == 1)
            QFile::copy(pages.first(), doc);
        else
            Stream_FileSauve(doc, Multi_Joint(pages));

        TForm1 w({});
        w.resize(1100, 900);
        w.CRF_Charge(doc);
        TForm_Impression& f = Impression_Cree(w);
        f.Imprimante_Prepare();
        QFile::remove(imprimante.Sortie());
        const double tout = mesure([&] { f.Button1Click(); });
        const double finTout = attend();
        ligne(QStringLiteral("Impression, %1 page(s): the whole command").arg(n), tout);
        ligne(QStringLiteral("Impression, %1 page(s): then until the job is complete").arg(n), finTout);

        // Drawing and spooling alone, on the flattened pages.
        QList<QImage> plates;
        for (int i = 1; i <= n; ++i)
            plates.append(n == 1 ? w.Image1->Picture : Page_Charge(w.Page_Fichier(i)).image);
        QPrinter& imp = f.Imprimante();
        const QSize zone = f.Page();
        const double dessin = mesure([&] {
            QPainter p(&imp);
            for (int i = 0; i < plates.size(); ++i) {
                if (i > 0)
                    imp.newPage();
                const QImage& im = plates.at(i);
                const Cadre c = Cadre_Impression(im.width(), im.height(), zone.width(), zone.height(), 0);
                p.drawImage(QRect(int(c.gauche), int(c.haut), int(c.droite - c.gauche), int(c.bas - c.haut)), im);
            }
        });
        const double finDessin = attend();
        ligne(QStringLiteral("Impression, %1 page(s): drawing and spooling alone").arg(n), dessin);
        ligne(QStringLiteral("Impression, %1 page(s): then until the job is complete").arg(n), finDessin);

        // lp of the same pages as BMP files.
        QStringList bmps = {QStringLiteral("-d"), imprimante.File()};
        for (int i = 0; i < plates.size(); ++i) {
            const QString b = dossier.filePath(QStringLiteral("plat%1.bmp").arg(i + 1));
            plates.at(i).save(b, "BMP");
            bmps.append(b);
        }
        const double lp = mesure([&] {
            imprimante.Client(QStringLiteral("lp"), bmps);
            imprimante.Attend_Travaux(300000);
        });
        ligne(QStringLiteral("lp of the %1 BMP file(s), until the job is complete").arg(n), lp);
        delete &f;
    }

    // "Envoi Signé et Crypté" with stand-ins that end at once.
    for (const char* nom : {"TAVSignature", "TAVAutoMail"}) {
        QFile::remove(prog + QLatin1String(nom));
        tavtest::Ecrit(prog + QLatin1String(nom),
                       nom == QByteArray("TAVSignature") ? "#!/bin/sh\nprintf x > \"${1%.*}.tvs\"\n" : "#!/bin/sh\n");
        QFile::setPermissions(prog + QLatin1String(nom), QFile::permissions(prog + QLatin1String(nom)) | QFileDevice::ExeOwner);
    }
    {
        TForm1 w({});
        w.resize(1100, 900);
        const int fois = 20;
        double total = 0;
        for (int i = 0; i < fois; ++i) {
            w.CRF_Charge(prog + QStringLiteral("@Cerfa/CERFA-Exemple.crf"));
            dialogues = {dossier.filePath(QStringLiteral("envoi.crf"))};
            total += mesure([&] { Securisation_Execute(w, Envoi::SignatureCourrier); });
        }
        ligne(QStringLiteral("Envoi Signé et Crypté, instant stand-ins (mean of %1)").arg(fois), total / fois);
    }
    commun::Repondeur_Fixe(nullptr);
    return 0;
}
