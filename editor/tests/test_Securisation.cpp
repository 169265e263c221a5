// The "Sécurisation" commands in-process (offscreen), with a stand-in
// signer (a script that records its arguments and then signs, fails,
// signs nothing, or crashes) and the real TAVAutoMail recording what it
// is handed in its journal.
#include "Dialogues.h"
#include "Extensions.h"
#include "FenetreCerfa.h"
#include "MedOutil.h"
#include "Plateforme.h"
#include "Securisation.h"
#include "TAVCerfa1.h"
#include "TAVStream.h"
#include "TestOutils.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <deque>

using namespace cerfa;

namespace {

// The stand-in signer: $TAV_MODE_SIGNATURE in the program folder's
// mode.txt says what it does; every call is appended to appels.txt.
const char Signataire[] = R"sh(#!/bin/sh
dossier=$(dirname "$0")
printf '%s|%s\n' "$#" "$1" >> "$dossier/appels.txt"
nom=$(basename -- "$1")
case "$nom" in
  *.*) tvs="$(dirname -- "$1")/${nom%.*}.tvs" ;;
  *) tvs="$1.tvs" ;;
esac
case "$(cat "$dossier/mode.txt")" in
  signe) printf 'signé' > "$tvs"; exit 0 ;;
  echec) exit 1 ;;
  rien) exit 0 ;;
  plante) kill -SEGV $$ ;;
  attente) while [ ! -e "$dossier/suite" ]; do sleep 0.01; done; exit 1 ;;
esac
)sh";

class Securisation : public cerfatest::Fenetre {
protected:
    void SetUp() override
    {
        // Comes first because prog, where the next lines put the programs' files, belongs to the
        // base fixture.
        Fenetre::SetUp();
        tavtest::Script_Ecrit(prog + "TAVSignature", Signataire);
        // With this ini the real mail program sends nothing and only notes what it was given, in a
        // journal that envois() reads back.
        tavtest::Ecrit(prog + "TAVAutoMail.ini", "Envoi=aucun\nJournal=journal.txt\n");
        Securisation_Installe();
    }

    // The script reads this file at each call, so a test can change the signer's behaviour without
    // writing the script again.
    void mode(const char* m) { tavtest::Ecrit(prog + "mode.txt", m); }
    // The signer's calls, then the mail program's (argument count and path).
    QStringList appels() const
    {
        // The script ends each call with a newline, so the split leaves an empty last item, which
        // is dropped. With no log file the list is empty, which the tests read as "nothing was
        // started".
        QStringList l = QString::fromUtf8(tavtest::Lit(prog + "appels.txt")).split('\n');
        l.removeAll(QString());
        return l;
    }
    QStringList envois() const
    {
        QStringList l;
        // Takes the second and third tab-separated fields and joins them with "|", so a journal
        // line has the same "count|path" form as a line of appels().
        for (const QString& ligne : QString::fromUtf8(tavtest::Lit(prog + "journal.txt")).split('\n'))
            if (!ligne.isEmpty())
                l.append(ligne.section('\t', 1, 2).replace('\t', '|'));
        return l;
    }
    QStringList messages() const
    {
        QStringList l;
        // Name dialogs are recorded in the same list; they are left out here, so an expected empty
        // list means that no message was shown.
        for (const auto& d : demandes)
            if (d.genre == commun::Demande::Message || d.genre == commun::Demande::Erreur)
                l.append(d.texte);
        return l;
    }
    void commande(Envoi envoi)
    {
        // The three commands run inside Action, which also takes charge of the window while they
        // wait: the last test finds it disabled there and enabled afterwards.
        f->Action([&] {
            switch (envoi) {
            case Envoi::Signature: f->Signature1Click(); break;
            case Envoi::Courrier: f->Chiffrement1Click(); break;
            case Envoi::SignatureCourrier: f->SignatureCryptage1Click(); break;
            }
        });
    }

};

} // namespace

TEST_F(Securisation, CeQuiDemarreAvecQuelsArguments)
{
    // Blanks, accents and quotes in the folder, and a file name that begins with a dash: the path
    // must still arrive as one argument, unchanged.
    const QString dossier = tmp.filePath(QString::fromUtf8("Mes documents/été \"x\""));
    QDir().mkpath(dossier);
    const QString D = dossier + QString::fromUtf8("/-lettre n°1.crf");
    const QString D4 = dossier + "/lettre.docx";  // S is lettre.tvs all the same
    // S comes from Nom_Tvs, while S4 is written out by hand, which checks apart from that function
    // that ".docx" is replaced and not added to.
    const QString S = commun::Nom_Tvs(D), S4 = dossier + "/lettre.tvs";
    // Two texts for a failed signature: one when signing was all that was asked, the other when a
    // mailing would have followed and is given up.
    const QString nonSigne = QString::fromUtf8(Texte_Non_Signe);
    const QString rien = QString::fromUtf8(Texte_Non_Signe_Rien_Envoye);
    struct Cas {
        Envoi envoi;
        const char* mode;  // the signer's; nullptr: no signer
        QString D;
        bool ancienS;      // an older signed file lies there
        QStringList appels, envois, messages;
    };
    // An exit code of 0 is not enough: in mode "rien" the signer reports success but writes no
    // file, and nothing is mailed, even when an older signed file lies there. A crash is treated
    // like a refusal. With no signer at all, the message names the program and no call is logged.
    const QList<Cas> cas = {
        {Envoi::Signature, "signe", D, false, {"1|" + D}, {}, {}},
        {Envoi::Signature, "echec", D, false, {"1|" + D}, {}, {nonSigne}},
        {Envoi::Courrier, "signe", D, false, {}, {"1|" + D}, {}},
        {Envoi::SignatureCourrier, "signe", D, false, {"1|" + D}, {"1|" + S}, {}},
        {Envoi::SignatureCourrier, "signe", D4, false, {"1|" + D4}, {"1|" + S4}, {}},
        {Envoi::SignatureCourrier, "echec", D, false, {"1|" + D}, {}, {rien}},
        {Envoi::SignatureCourrier, "rien", D, false, {"1|" + D}, {}, {rien}},
        {Envoi::SignatureCourrier, "rien", D, true, {"1|" + D}, {}, {rien}},
        {Envoi::SignatureCourrier, "plante", D, false, {"1|" + D}, {}, {rien}},
        {Envoi::SignatureCourrier, nullptr, D, false, {}, {}, {Texte_Introuvable("TAVSignature.exe")}},
    };
    ouvre({exemple});
    for (const Cas& c : cas) {
        const std::string nom = std::string(c.mode ? c.mode : "sans signataire") + " " + std::to_string(int(c.envoi));
        QFile::remove(prog + "appels.txt");
        QFile::remove(prog + "journal.txt");
        // Takes away what an earlier "signe" case wrote, so only the cases that ask for an older
        // signed file have one.
        QFile::remove(commun::Nom_Tvs(c.D));
        demandes.clear();
        if (c.ancienS)
            tavtest::Ecrit(commun::Nom_Tvs(c.D), "ancien");
        if (c.mode)
            mode(c.mode);
        else
            QFile::rename(prog + "TAVSignature", prog + "TAVSignature.absent");
        // The answer to the name dialog that each command opens first.
        reponses = {c.D};
        // Loads the page afresh, so each command starts with the fields in place and not with a
        // page flattened by the case before.
        f->CRF_Charge(exemple);
        commande(c.envoi);
        EXPECT_EQ(appels(), c.appels) << nom;
        EXPECT_EQ(envois(), c.envois) << nom;
        EXPECT_EQ(messages(), c.messages) << nom;
        // The document is on disk as a plain picture whatever became of the signature.
        EXPECT_EQ(Page_Charge(c.D).forme, Forme::Bmp) << nom;  // D written flat
        if (c.ancienS) {
            EXPECT_EQ(tavtest::Lit(commun::Nom_Tvs(c.D)), "ancien") << nom;  // neither mailed nor deleted
        }
        // The signer was renamed and not deleted, so it can be put back for the next case.
        if (!c.mode)
            QFile::rename(prog + "TAVSignature.absent", prog + "TAVSignature");
    }

    // The mail program missing; a cancelled name dialog starts nothing.
    QFile::remove(prog + "TAVAutoMail");
    demandes.clear();
    reponses = {D};
    commande(Envoi::Courrier);
    EXPECT_EQ(messages(), QStringList(Texte_Introuvable("TAVAutoMail.exe")));
    QFile::remove(prog + "appels.txt");
    demandes.clear();
    // An empty name is how a cancelled dialog answers.
    reponses = {QString()};
    commande(Envoi::SignatureCourrier);
    EXPECT_TRUE(appels().isEmpty());
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(Securisation, MultiPageSigneCeQuiEstALEcran)
{
    QImage blanc(900, 400, QImage::Format_RGB888);
    blanc.fill(Qt::white);
    Section_Champs s;
    // The field is empty in the stored page, so any text in the signed document must come from the
    // screen.
    s.Champs.push_back(Champ_Lu{100, 100, 500, QStringLiteral("Libre"), QStringLiteral("")});
    tavtest::Ecrit(prog + "p.crf", Page_Code(Forme::Donnees, blanc, s));
    tavtest::Ecrit(prog + "doc.crf", Multi_Joint({prog + "p.crf", prog + "p.crf"}));
    TForm1& w = ouvre({prog + "doc.crf"});
    ASSERT_TRUE(w.Multi_Page());
    // Typed but not saved: at this moment the store still holds the empty field.
    w.PEdit(1)->setText(QStringLiteral("WWWWWWWW"));
    mode("signe");
    const QString D = tmp.filePath("joint.crf");
    reponses = {D};
    commande(Envoi::Signature);
    // The signer is called once, on the joined document, and not once for each page.
    EXPECT_EQ(appels(), QStringList("1|" + D));
    const QList<QByteArray> pages = Multi_Decoupe(tavtest::Lit(D));
    ASSERT_EQ(pages.size(), 2);
    // Page 1 of the signed document carries the text typed on the screen.
    const QImage p1 = Page_Decode(pages.at(0)).image.convertToFormat(QImage::Format_RGB888);
    // The page is plain white, so each black pixel counted belongs to the text burnt into it.
    int noirs = 0;
    for (int y = 0; y < p1.height(); ++y)
        for (int x = 0; x < p1.width(); ++x)
            noirs += p1.pixel(x, y) == qRgb(0, 0, 0);
    EXPECT_GT(noirs, 100);

    // Page 02 missing from the store: the join refuses, nothing starts.
    QFile::remove(prog + "appels.txt");
    // One page of two is left, too few to join, so the command stops with its message before the
    // signer is called.
    QFile::remove(w.Page_Fichier(2));
    demandes.clear();
    reponses = {tmp.filePath("autre.crf")};
    commande(Envoi::SignatureCourrier);
    EXPECT_TRUE(appels().isEmpty());
    EXPECT_EQ(messages(), QStringList(Texte_Cerfa_Insuffisant()));
}

TEST_F(Securisation, FermetureEtDepotSansEffetPendantLeSignataire)
{
    TForm1& w = ouvre({exemple});
    // In this mode the signer loops until the file "suite" appears and then exits with 1, which is
    // why the command ends with the "not signed" message below.
    mode("attente");
    const QImage avant = w.Image1->Picture;
    // A red picture: if the drop were taken, the pixel compared at the end would turn red.
    QImage autre(900, 1273, QImage::Format_RGB888);
    autre.fill(Qt::red);
    autre.save(tmp.filePath("autre.bmp"));
    bool visible = false, desactivee = false;
    // Armed before the command, which does not return until the signer ends; the timer fires from
    // the events handled in the meantime.
    QTimer::singleShot(100, [&] {
        desactivee = !w.isEnabled();
        w.close();
        QMimeData donnees;
        donnees.setUrls({QUrl::fromLocalFile(tmp.filePath("autre.bmp"))});
        QDropEvent depot(QPointF(50, 50), Qt::CopyAction, &donnees, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w.Panel1, &depot);
        // A drop may be queued and handled later, so the queue is run here while the signer is
        // still waiting.
        QCoreApplication::processEvents();
        visible = w.isVisible();
        // Lets the signer go. This has to come last in the timer: before it, the close and the
        // drop are sure to fall within the wait.
        tavtest::Ecrit(prog + "suite", "");
    });
    reponses = {tmp.filePath("lettre.crf")};
    commande(Envoi::Signature);
    // Runs whatever the drop or the close may have left queued, so that a late effect would show
    // in the checks below.
    QCoreApplication::processEvents();
    EXPECT_TRUE(desactivee);
    EXPECT_TRUE(visible);
    EXPECT_TRUE(w.isEnabled());
    EXPECT_EQ(w.Image1->Picture.pixel(10, 10), avant.pixel(10, 10));
    EXPECT_EQ(messages(), QStringList(QString::fromUtf8(Texte_Non_Signe)));
}
