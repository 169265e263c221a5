// How long printing takes, on a print server of the benchmark's own (the
// tests' private cupsd and its PDF queue): for 1 page and for 50 pages,
// the whole "Impression" (the walk that loads, burns, prints and flattens
// each page), its drawing and spooling part alone, and the time from the
// end of spooling to the job's completion; beside them, `lp` of the same
// pages as BMP files on the same queue. Then the editor's own cost of
// "Envoi Signé et Crypté" with stand-ins that end at once (write the
// document, two starts, the check), and the same command with the real
// TAVSignature and the test card, its code typed into the signer's dialog
// with xdotool, beside the viewer's time from its start to its verdict on
// the signed file. Run by hand: cmake/xvfb-test bench_Impression (with no
// display, the real signer and the viewer are left out). One line per
// step, times in milliseconds.
#include "Banc.h"
#include "Dialogues.h"
#include "Ecran.h"
#include "Extensions.h"
#include "MedOutil.h"
#include "Plateforme.h"
#include "Securisation.h"
#include "TAVCerfa1.h"
#include "TAVStream.h"
#include "TestOutils.h"
#include "Unit3.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTimer>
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

// Pixels of the viewer's green verdict frame on the whole screen.
int verts()
{
    const QImage im = QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    int n = 0;
    for (int y = 0; y < im.height(); ++y)
        for (int x = 0; x < im.width(); ++x)
            n += im.pixel(x, y) == qRgb(0, 255, 0);
    return n;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TAV_DIR", TAV_DIR_BANC);
    qputenv("TAV_SOURCE_DIR", TAV_SOURCE_DIR_BANC);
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
        banc::Ligne(QStringLiteral("Impression, %1 page(s): the whole command").arg(n), tout);
        banc::Ligne(QStringLiteral("Impression, %1 page(s): then until the job is complete").arg(n), finTout);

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
        banc::Ligne(QStringLiteral("Impression, %1 page(s): drawing and spooling alone").arg(n), dessin);
        banc::Ligne(QStringLiteral("Impression, %1 page(s): then until the job is complete").arg(n), finDessin);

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
        banc::Ligne(QStringLiteral("lp of the %1 BMP file(s), until the job is complete").arg(n), lp);
        delete &f;
    }

    // "Envoi Signé et Crypté" with stand-ins that end at once.
    for (const char* nom : {"TAVSignature", "TAVAutoMail"}) {
        tavtest::Script_Ecrit(prog + QLatin1String(nom),
                              nom == QByteArray("TAVSignature") ? "#!/bin/sh\nprintf x > \"${1%.*}.tvs\"\n" : "#!/bin/sh\n");
    }
    {
        TForm1 w({});
        w.resize(1100, 900);
        const int fois = 20;
        double total = 0;
        for (int i = 0; i < fois; ++i) {
            w.Document_Ouvre(prog + QStringLiteral("@Cerfa/CERFA-Exemple.crf"), false);
            dialogues = {dossier.filePath(QStringLiteral("envoi.crf"))};
            total += mesure([&] { Securisation_Execute(w, Envoi::SignatureCourrier); });
        }
        banc::Ligne(QStringLiteral("Envoi Signé et Crypté, instant stand-ins (mean of %1)").arg(fois), total / fois);

        // The same command with the real signer and mail program, the test
        // card as the card, the code typed as soon as the signer's dialog
        // shows; then the viewer on the signed file, until its green frame.
        if (qEnvironmentVariableIsEmpty("DISPLAY")) {
            std::printf("(no X display: the real signer and the viewer are left out)\n");
        } else {
            for (const char* nom : {"TAVSignature", "TAVAutoMail"}) {
                QFile::remove(prog + QLatin1String(nom));
                QFile::copy(QStringLiteral(TAV_DIR_BANC "/") + QLatin1String(nom), prog + QLatin1String(nom));
            }
            QFile::remove(prog + QStringLiteral("TAVAutoMail.ini"));
            tavtest::Ecrit(prog + QStringLiteral("TAVAutoMail.ini"),
                           "Envoi=aucun\r\nJournal=" + QFile::encodeName(dossier.filePath(QStringLiteral("envois.txt"))) + "\r\n");
            const tavtest::Carte carte = tavtest::Fabrique_Carte(dossier.filePath(QStringLiteral("carte")));
            tavtest::Autorite_Installe(prog, carte.autorite);
            // What the children inherit: the card, their own desktop folders,
            // and the dialog seam for their messages.
            qputenv("SOFTHSM2_CONF", QFile::encodeName(carte.softhsm2Conf));
            qputenv("TAV_WINDOWS_DIR", QFile::encodeName(prog));
            qputenv("XDG_DATA_HOME", QFile::encodeName(dossier.filePath(QStringLiteral("data"))));
            qputenv("XDG_CONFIG_HOME", QFile::encodeName(dossier.filePath(QStringLiteral("config"))));
            QDir().mkpath(dossier.filePath(QStringLiteral("dialogues")));
            qputenv("TAV_DIALOGUES", QFile::encodeName(dossier.filePath(QStringLiteral("dialogues"))));
            qputenv("QT_QPA_PLATFORM", "xcb");

            const QString kQuestion = QStringLiteral("TAV-Signature - Question");
            const int essais = 3;
            double tout = 0, dialogue = 0, apresCode = 0, verdict = 0;
            for (int i = 0; i < essais; ++i) {
                w.Document_Ouvre(prog + QStringLiteral("@Cerfa/CERFA-Exemple.crf"), false);
                const QString D = dossier.filePath(QStringLiteral("envoi réel.crf"));
                dialogues = {D};
                // The command's wait runs timers: one watches for the dialog.
                QElapsedTimer t;
                double vu = -1, tape = -1;
                QTimer guetteur;
                guetteur.setInterval(5);
                QObject::connect(&guetteur, &QTimer::timeout, [&] {
                    if (vu >= 0 || !tavtest::Fenetre_Visible(kQuestion))
                        return;
                    vu = double(t.nsecsElapsed()) / 1e6;
                    guetteur.stop();
                    tavtest::Fenetre_Tape(tavtest::Fenetre_Attendue(kQuestion), QStringLiteral("1234"));
                    tape = double(t.nsecsElapsed()) / 1e6;
                });
                guetteur.start();
                t.start();
                Securisation_Execute(w, Envoi::SignatureCourrier);
                const double fin = double(t.nsecsElapsed()) / 1e6;
                guetteur.stop();
                if (vu < 0 || !QFileInfo(commun::Nom_Tvs(D)).isFile()) {
                    std::printf("(the real signer wrote no signed file: %.0f %.0f %s)\n", vu, fin,
                                tavtest::Lit(dossier.filePath(QStringLiteral("dialogues/journal.txt"))).constData());
                    break;
                }
                tout += fin;
                dialogue += vu;
                apresCode += fin - tape;

                QProcess visualiseur;
                QElapsedTimer v;
                v.start();
                visualiseur.start(prog + QStringLiteral("TAVVisualiseur"), {commun::Nom_Tvs(D)});
                while (verts() < 1500 && v.elapsed() < 60000)
                    QCoreApplication::processEvents();
                verdict += double(v.nsecsElapsed()) / 1e6;
                visualiseur.kill();
                visualiseur.waitForFinished();
            }
            banc::Ligne(QStringLiteral("Envoi Signé et Crypté, real signer: the whole command (mean of %1)").arg(essais), tout / essais);
            banc::Ligne(QStringLiteral("  of which from the start to the code dialog"), dialogue / essais);
            banc::Ligne(QStringLiteral("  of which from the code typed to the command's end"), apresCode / essais);
            banc::Ligne(QStringLiteral("TAVVisualiseur on the signed file: start to verdict (mean of %1)").arg(essais), verdict / essais);
        }
    }
    commun::Repondeur_Fixe(nullptr);
    return 0;
}
