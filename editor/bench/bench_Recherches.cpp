// How long the card lookups and the input file take. The CPS lookup on the
// test card, less its fixed pauses (100 ms before the conversion, 1000 ms
// at its end), beside what it runs: pkcs11-tool alone and the console
// front's two x509 runs. The input file on a 50-page document and on one
// page, beside the 50-page "Enregistrer CERFA". The window is never shown.
// Run by hand: bench_Recherches [folder] (a temporary folder by default).
// Prints one line per step, times in milliseconds.
#include "Banc.h"
#include "CerfaIn.h"
#include "CertificatCPS.h"
#include "Commandes.h"
#include "Dialogues.h"
#include "Plateforme.h"
#include "Recherches.h"
#include "TAVCerfa1.h"
#include "TAVStream.h"
#include "TestOutils.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace cerfa;

namespace {

// The median of several runs.
double mesure(const std::function<void()>& etape, int fois = 5)
{
    std::vector<double> t;
    for (int i = 0; i < fois; ++i) {
        QElapsedTimer e;
        e.start();
        etape();
        t.push_back(double(e.nsecsElapsed()) / 1e6);
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

int lance_programme(const QString& programme, const QStringList& arguments, const QString& dossier)
{
    QProcess p;
    commun::Processus_Prepare(p, programme, arguments);
    p.setWorkingDirectory(dossier);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start();
    p.waitForFinished(-1);
    return p.exitCode();
}

// A page of 40 fields, 900 x 1273, in the "Data" form.
QByteArray page()
{
    QImage i(900, 1273, QImage::Format_RGB888);
    i.fill(Qt::white);
    Section_Champs s;
    for (int k = 0; k < 40; ++k)
        s.Champs.push_back(Champ_Lu{60, 30 + 30 * k, 380, QStringLiteral("Champ %1").arg(k), QString()});
    return Page_Code(Forme::Donnees, i, s);
}

QByteArray entree()
{
    QByteArray e;
    for (int k = 0; k < 40; ++k)
        e += commun::Texte_Ansi(QStringLiteral("Champ %1#Valeur numéro %1\r\n").arg(k));
    return e;
}

int lance()
{
    QTemporaryDir temporaire;
    const QString dossier = QCoreApplication::arguments().size() > 1 ? QCoreApplication::arguments().at(1)
                                                                     : temporaire.path();
    if (qEnvironmentVariableIsEmpty("TAV_DIR"))
        qputenv("TAV_DIR", TAV_DIR_BANC);
    if (qEnvironmentVariableIsEmpty("TAV_SOURCE_DIR"))
        qputenv("TAV_SOURCE_DIR", TAV_SOURCE_DIR_BANC);
    const tavtest::Programme_Copie copie(dossier);
    const QString P = copie.P;
    const tavtest::Carte carte = tavtest::Fabrique_Carte(dossier + QStringLiteral("/carte"));
    if (!QFile::exists(carte.softhsm2Conf))
        commun::Leve(QStringLiteral("carte de test impossible"));
    qputenv("SOFTHSM2_CONF", QFile::encodeName(carte.softhsm2Conf));
    qputenv("TAV_WINDOWS_DIR", QFile::encodeName(P));
    std::printf("Dossier : %s\n\n", dossier.toUtf8().constData());

    TForm1 w({});
    // ---------------------------------------------------------- CPS
    const double fixe = Recherches_Config().pauseConversion + Recherches_Config().pauseFin;
    const double cps = mesure([&] { CPS_Recherche(w); });
    if (Etat().CPS_Nom != QStringLiteral("DUPONT"))
        commun::Leve(QStringLiteral("la carte n'a pas été lue"));
    const QString travail = dossier + QStringLiteral("/nu/");
    QDir().mkpath(travail);
    const QString der = travail + QLatin1String(commun::kSigncertDER);
    const double outil = mesure([&] {
        QFile::remove(der);
        lance_programme(commun::Programme_Chemin(QLatin1String(commun::kProgrammePkcs11)),
                        commun::Ligne_Pkcs11_Certificat(QLatin1String(commun::kSigncertDER), P), travail);
    });
    const QString openssl = commun::Programme_Chemin(QLatin1String(commun::kProgrammeOpenssl));
    const double consoles = mesure([&] {
        lance_programme(openssl, commun::Ligne_Decoupe(commun::Ligne_Der_Pem(QLatin1String(commun::kSigncertDER),
                                                                             QLatin1String(Fichier_Certif_X))),
                        travail);
        lance_programme(openssl, commun::Ligne_Decoupe(commun::Ligne_X509_Sujet(travail + QLatin1String(Fichier_Certif_X))),
                        travail);
    });
    banc::Ligne("recherche CPS (CPS_Recherche), moins 1100 ms de pauses", cps - fixe,
                QStringLiteral("%1 ms en tout").arg(cps, 0, 'f', 1));
    banc::Ligne("  pkcs11-tool seul", outil);
    banc::Ligne("  deux x509 par la console (DER vers PEM, sujet)", consoles);
    std::printf("Rapport recherche / (pkcs11-tool + deux x509) : %.2f (but : au plus 2)\n\n",
                (cps - fixe) / (outil + consoles));

    // ---------------------------------------------------- input file
    const QByteArray une = page();
    const QStringList pages = banc::Pages_Ecrites(dossier, une);
    const QString doc50 = dossier + QStringLiteral("/doc50.crf");
    Stream_FileSauve(doc50, Multi_Joint(pages));
    const QString doc1 = dossier + QStringLiteral("/doc1.crf");
    Stream_FileSauve(doc1, Multi_Joint({pages[0]}));
    const QString cerfaIn = P + QLatin1String(Fichier_CerfaIn);
    const QByteArray texte = entree();
    // Each run opens the document afresh (not timed), then the input file.
    auto entreeSur = [&](const QString& document) {
        std::vector<double> t;
        for (int i = 0; i < 3; ++i) {
            Etat().CerfaIn_Fait = true;
            w.CRF_Charge(document);
            banc::Ecrit(cerfaIn, texte);
            Etat().CerfaIn_Fait = false;
            QElapsedTimer e;
            e.start();
            CerfaIn_Traite(w);
            t.push_back(double(e.nsecsElapsed()) / 1e6);
            if (QFile::exists(cerfaIn))
                commun::Leve(QStringLiteral("le fichier d'entrée n'a pas été traité"));
        }
        std::sort(t.begin(), t.end());
        return t[1];
    };
    const double sur50 = entreeSur(doc50);
    const double sur1 = entreeSur(doc1);
    w.Pages_Affiche(false);
    const double surPage = entreeSur(pages[0]);
    const QString plat = dossier + QStringLiteral("/plat.crf");
    commun::Repondeur_Fixe([&](const commun::Demande&) { return plat; });
    Etat().CerfaIn_Fait = true;
    const double enregistre50 = mesure(
        [&] {
            w.CRF_Charge(doc50);
            w.EnregistrerCERFA2Click();
        },
        1);
    banc::Ligne("fichier d'entrée, 50 pages de 40 champs (CerfaIn_Traite)", sur50);
    banc::Ligne("fichier d'entrée, document d'une page", sur1);
    banc::Ligne("fichier d'entrée, page seule (sans écriture)", surPage);
    banc::Ligne("50 pages : ouverture et « Enregistrer CERFA »", enregistre50);
    std::printf("Rapport 50 pages / 1 page : %.1f (but : au plus 60)\n", sur50 / sur1);
    w.Page_Store_Vide();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    return banc::Principal(argc, argv, lance);
}
