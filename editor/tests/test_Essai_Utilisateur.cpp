// TAVCerfa tried as a new user would, in a real window under Xvfb: the
// sample template opens with its fields, two fields are typed into with
// the keyboard, "Enregistrer CERFA + Données" then "Charger CERFA" give the
// same page and texts back, and "Enregistrer CERFA" writes the page with
// the texts burnt in. The screenshots of each step stay in
// build/test-artifacts/cerfa/<test>/. A second trial reads the cards (the
// test card, the Vitale card of three persons) and takes an input file.
#include "Ecran.h"
#include "EcranCerfa.h"
#include "FenetreCerfa.h"
#include "Plateforme.h"
#include "TAVBitmap.h"
#include "TAVStream.h"
#include "TestOutils.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace {

class EssaiUtilisateur : public ::testing::Test {
protected:
    void SetUp() override
    {
        tavtest::Application_Essai();
        ASSERT_TRUE(tmp.isValid());
        copie = std::make_unique<tavtest::Programme_Copie>(tmp.path());
        prog = copie->P;
        dialogues = tmp.filePath(QStringLiteral("dialogues"));
        QDir().mkpath(dialogues);
        artefacts = qEnvironmentVariable("TAV_BUILD_DIR") + QStringLiteral("/test-artifacts/cerfa/")
                    + QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name()) + '/';
        QDir(artefacts).removeRecursively();
        QDir().mkpath(artefacts);
    }
    void TearDown() override
    {
        if (editeur.state() != QProcess::NotRunning) {
            editeur.kill();
            editeur.waitForFinished(5000);
        }
    }

    void lance(const QStringList& arguments)
    {
        env.insert(QStringLiteral("XDG_DATA_HOME"), copie->donnees);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), copie->config);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("TAV_DIALOGUES"), dialogues);
        editeur.setProcessEnvironment(env);
        editeur.setProgram(prog + QStringLiteral("TAVCerfa"));
        editeur.setArguments(arguments);
        editeur.setWorkingDirectory(prog);
        editeur.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        editeur.start();
        ASSERT_TRUE(editeur.waitForStarted(10000));
        // The window, then the page once the start-up work has run.
        ASSERT_FALSE(tavtest::Fenetre_Attendue(QStringLiteral("TAV-Cerfa - Ver 3.0")).isEmpty());
    }
    QImage capture(const QString& nom)
    {
        const QString chemin = artefacts + nom;
        const tavtest::Resultat r = tavtest::Lance(QStringLiteral("/usr/bin/import"),
                                                   {QStringLiteral("-window"), QStringLiteral("root"), chemin});
        EXPECT_EQ(r.code, 0) << r.erreurs.toStdString();
        return QImage(chemin);
    }
    QString journal() const
    {
        return QString::fromUtf8(tavtest::Lit(dialogues + QStringLiteral("/journal.txt")));
    }
    void reponds(const QStringList& reponses)
    {
        tavtest::Ecrit(dialogues + QStringLiteral("/reponses.txt"), reponses.join('\n').toUtf8() + '\n');
    }
    void fichiers(const cerfatest::Menus& pl, const QString& item)
    {
        cerfatest::Menu_Choisit(pl, QStringLiteral("Fichiers"), item);
    }
    // A field's middle on the screen: the page area stands 5 pixels inside
    // the client area, below the menu bar.
    QPoint champ(const cerfatest::Menus& pl, int left, int top) const { return QPoint(5 + left + 40, pl.barre + 5 + top + 9); }

    QTemporaryDir tmp;
    std::unique_ptr<tavtest::Programme_Copie> copie;
    QString prog, dialogues, artefacts;
    QProcess editeur;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
};

int noirs(const QImage& im, const QRect& r)
{
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (im.pixel(x, y) == qRgb(0, 0, 0))
                ++n;
    return n;
}



TEST_F(EssaiUtilisateur, ModeleRempliEnregistreRechargeEtAplati)
{
    const cerfatest::Menus pl = cerfatest::Menus_Editeur();
    ASSERT_GT(pl.barre, 10);
    const QString rempli = prog + QStringLiteral("@Cerfa/rempli.crf");
    const QString plat = prog + QStringLiteral("@Cerfa/plat.crf");
    reponds({rempli, rempli, plat});
    lance({prog + QStringLiteral("@Cerfa/CERFA-Exemple.crf")});

    // The sample page with its fields ("Assuré : Nom" at 60,418 and
    // "Adresse" at 60,678 in the page), once its heading's frame shows.
    const QPoint cadre(6 + 400, pl.barre + 5 + 30);
    // The logo shows first and may be dark there too: the page counts once
    // its heading stays the same over two screens in a row.
    const QRect entete(6, pl.barre + 5, 900, 160);
    const QImage debut = cerfatest::Ecran_Stable(entete, [&](const QImage& im) {
        return qGray(im.pixel(cadre)) < 100 && !cerfatest::Panneau_Visible(im, pl.barre);
    });
    ASSERT_FALSE(debut.isNull());
    debut.save(artefacts + QStringLiteral("01-modele.png"));
    ASSERT_LT(qGray(debut.pixel(cadre)), 100);
    const QRect nom(5 + 60, pl.barre + 5 + 418, 380, 18);
    const QRect adresse(5 + 60, pl.barre + 5 + 678, 780, 18);
    EXPECT_EQ(cerfatest::Rouges(debut, nom), 0);

    cerfatest::Champ_Tape(champ(pl, 60, 418), nom, QStringLiteral("DUPONT#"), 40);
    cerfatest::Champ_Tape(champ(pl, 60, 678), adresse, QStringLiteral("12 rue de la Paix"), 80);
    capture(QStringLiteral("02-champs-remplis.png"));

    fichiers(pl, QStringLiteral("Enregistrer CERFA + Données"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(rempli); }, 20000)) << journal().toStdString();
    // Saved, so every key typed before has been handled: once the page
    // has settled it shows all the typed text.
    const QRect page(6, pl.barre + 5, 900, 1024 - pl.barre - 15);
    const QImage tape = cerfatest::Ecran_Stable(page, [&](const QImage& im) {
        return cerfatest::Rouges(im, nom) > 40 && cerfatest::Rouges(im, adresse) > 80;
    });
    tape.save(artefacts + QStringLiteral("03-enregistre-avec-donnees.png"));
    EXPECT_GT(cerfatest::Rouges(tape, nom), 40);
    EXPECT_GT(cerfatest::Rouges(tape, adresse), 80);
    const cerfa::Page_Lue lu = cerfa::Page_Charge(rempli);
    ASSERT_EQ(lu.forme, cerfa::Forme::Donnees);
    bool nomVu = false, adresseVue = false;
    for (const cerfa::Champ_Lu& c : lu.section.Champs) {
        nomVu |= c.Kind == QStringLiteral("Assuré : Nom") && c.Text == QStringLiteral("DUPONT");  // "#" never got in
        adresseVue |= c.Kind == QStringLiteral("Adresse") && c.Text == QStringLiteral("12 rue de la Paix");
    }
    EXPECT_TRUE(nomVu);
    EXPECT_TRUE(adresseVue);

    // Typed after the save, and gone once the saved document is loaded.
    tavtest::Xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), QStringLiteral(" (modifié)")});
    auto differents = [&](const QImage& im) {
        int n = 0;
        for (int y = page.top(); y <= page.bottom(); ++y)
            for (int x = page.left(); x <= page.right(); ++x)
                if (tape.pixel(x, y) != im.pixel(x, y))
                    ++n;
        return n;
    };
    cerfatest::Ecran_Quand([&](const QImage& im) { return differents(im) > 200; });
    fichiers(pl, QStringLiteral("Charger CERFA"));
    // The same page and texts as before the save (the text cursor aside).
    cerfatest::Ecran_Quand([&](const QImage& im) { return differents(im) < 60; });
    const QImage recharge = capture(QStringLiteral("04-recharge.png"));
    EXPECT_GT(cerfatest::Rouges(recharge, nom), 40);
    EXPECT_GT(cerfatest::Rouges(recharge, adresse), 80);
    EXPECT_LT(differents(recharge), 60);

    fichiers(pl, QStringLiteral("Enregistrer CERFA"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(plat); }, 20000)) << journal().toStdString();
    // The page shown burnt: its fields' overlays gone, their text black.
    const QImage fin = cerfatest::Ecran_Quand([&](const QImage& im) {
        return cerfatest::Rouges(im, nom) == 0 && cerfatest::Rouges(im, adresse) == 0 && noirs(im, nom) > 40;
    });
    fin.save(artefacts + QStringLiteral("05-enregistre-aplati.png"));
    const cerfa::Page_Lue p = cerfa::Page_Charge(plat);
    EXPECT_EQ(p.forme, cerfa::Forme::Bmp);
    const QImage image = p.image.convertToFormat(QImage::Format_RGB888);
    image.save(artefacts + QStringLiteral("06-page-du-document-aplati.png"));
    // The texts are in the picture, in black, where the fields stood; on
    // screen the overlays are gone and the black text shows.
    EXPECT_GT(noirs(image, QRect(60, 418, 380, 24)), 40);
    EXPECT_GT(noirs(image, QRect(60, 678, 780, 24)), 80);
    EXPECT_EQ(cerfatest::Rouges(fin, nom), 0);

    const QString j = journal();
    EXPECT_FALSE(j.contains(QStringLiteral("ERREUR"))) << j.toStdString();
    EXPECT_EQ(j.count(QStringLiteral("ENREGISTRER\tSauvegarde Fichier CERFA ...")), 2) << j.toStdString();
    EXPECT_EQ(j.count(QStringLiteral("OUVRIR\tChargement Fichier CERFA ...")), 1) << j.toStdString();
    EXPECT_EQ(editeur.state(), QProcess::Running);
}

// The page painted first: while the CPS lookup waits for a card that is not
// there (its 500 waits, then its last second), the page already shows
// under the lookup's panel, and a click on the menu bar opens nothing. The
// menus answer once the lookup is over.
TEST_F(EssaiUtilisateur, PagePeinteAvantLaRechercheSaisieBloquee)
{
    const cerfatest::Menus pl = cerfatest::Menus_Editeur();
    env.remove(QStringLiteral("SOFTHSM2_CONF"));
    QImage page = cerfatest::uni(900, 1273);
    for (int y = 100; y < 300; ++y)
        for (int x = 100; x < 800; ++x)
            page.setPixelColor(x, y, Qt::blue);
    cerfa::Section_Champs s;
    s.Champs.push_back(cerfa::Champ_Lu{100, 400, 300, QStringLiteral("Médecin CPS : Nom"), QString()});
    const QString doc = tmp.filePath(QStringLiteral("cps.crf"));
    cerfa::CRF_Ecrit(doc, cerfa::Forme::Donnees, page, s);
    lance({doc});

    const QRect bande(5 + 1 + 150, pl.barre + 5 + 1 + 120, 600, 150);
    auto bleue = [&](const QImage& im) {
        int n = 0;
        for (int y = bande.top(); y <= bande.bottom(); ++y)
            for (int x = bande.left(); x <= bande.right(); ++x)
                n += im.pixel(x, y) == qRgb(0, 0, 255);
        return n == bande.width() * bande.height();
    };
    const QImage dessous = cerfatest::Ecran_Quand(
        [&](const QImage& im) { return bleue(im) && cerfatest::Panneau_Visible(im, pl.barre); });
    dessous.save(artefacts + QStringLiteral("01-page-sous-le-panneau.png"));
    ASSERT_TRUE(bleue(dessous) && cerfatest::Panneau_Visible(dessous, pl.barre));
    const QPoint fichiers = pl(QStringLiteral("Fichiers"));
    tavtest::Xdotool({QStringLiteral("mousemove"), QString::number(fichiers.x()), QString::number(fichiers.y()),
                      QStringLiteral("click"), QStringLiteral("1")});
    EXPECT_FALSE(QTest::qWaitFor(cerfatest::Menu_Visible, 1500)) << "a menu opened during the lookup";
    // Still within the lookup: otherwise the click proved nothing.
    EXPECT_TRUE(cerfatest::Panneau_Visible(cerfatest::Ecran(), pl.barre));

    const QImage apres = cerfatest::Ecran_Quand([&](const QImage& im) { return !cerfatest::Panneau_Visible(im, pl.barre); });
    apres.save(artefacts + QStringLiteral("02-recherche-finie.png"));
    EXPECT_TRUE(bleue(apres));
    cerfatest::Menu_Ouvre(pl, QStringLiteral("Fichiers"));
    tavtest::Xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
}

// The cards read as the template opens: the CPS test card and the Vitale
// card of three persons; the third chosen with the keyboard; the data saved
// in Windows-1252. Then an input file with an output document, written once
// when the window manager closes the window.
TEST_F(EssaiUtilisateur, CartesListeEtFichierDEntree)
{
    const cerfatest::Menus pl = cerfatest::Menus_Editeur();
    const tavtest::Carte carte = tavtest::Fabrique_Carte(tmp.filePath(QStringLiteral("carte")));
    env.insert(QStringLiteral("SOFTHSM2_CONF"), carte.softhsm2Conf);
    env.insert(QStringLiteral("TAV_WINDOWS_DIR"), prog);  // the card's module is there
    tavtest::Ecrit(prog + QStringLiteral("@Api/api_lec.ini"), "carte=Carte-3.xml\n");
    const QString donnees = prog + QStringLiteral("@Cerfa/cartes.crf");
    reponds({donnees});
    lance({prog + QStringLiteral("@Cerfa/CERFA-Exemple.crf")});

    // The lookups' panel over the page, then the list of the card's persons.
    const QImage recherche = cerfatest::Ecran_Quand([&](const QImage& im) { return cerfatest::Panneau_Visible(im, pl.barre); });
    recherche.save(artefacts + QStringLiteral("01-recherche.png"));
    EXPECT_TRUE(cerfatest::Panneau_Visible(recherche, pl.barre));
    const QString liste = tavtest::Fenetre_Attendue(QStringLiteral("Liste des Ayants Droits"));
    ASSERT_FALSE(liste.isEmpty());
    // The list has the keyboard: the third Down selects the third person.
    ASSERT_TRUE(tavtest::Fenetre_Clavier(liste, 20000));
    const QImage montree = capture(QStringLiteral("02-liste-des-ayants-droits.png"));
    tavtest::Xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("150"), QStringLiteral("Down"),
                      QStringLiteral("Down"), QStringLiteral("Down")});
    cerfatest::Ecran_Stable(montree.rect(), [&](const QImage& im) { return im != montree; })
        .save(artefacts + QStringLiteral("03-troisieme-choisie.png"));
    tavtest::Xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    ASSERT_TRUE(tavtest::Fenetre_Disparue(QStringLiteral("Liste des Ayants Droits")));

    // The fields once the panel has gone.
    const QRect cps(5 + 60, pl.barre + 5 + 268, 380, 18);
    const QRect benef(5 + 60, pl.barre + 5 + 618, 380, 18);
    const QImage rempli = cerfatest::Ecran_Quand([&](const QImage& im) {
        return !cerfatest::Panneau_Visible(im, pl.barre) && cerfatest::Rouges(im, cps) > 40 && cerfatest::Rouges(im, benef) > 40;
    });
    rempli.save(artefacts + QStringLiteral("04-champs-des-cartes.png"));
    EXPECT_GT(cerfatest::Rouges(rempli, benef), 40);

    fichiers(pl, QStringLiteral("Enregistrer CERFA + Données"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(donnees); }, 20000)) << journal().toStdString();
    const cerfa::Page_Lue lu = cerfa::Page_Charge(donnees);
    QMap<QString, QString> valeurs;
    for (const cerfa::Champ_Lu& c : lu.section.Champs)
        valeurs[c.Kind] = c.Text;
    EXPECT_EQ(valeurs[QStringLiteral("Médecin CPS : Nom+Prénom")], QStringLiteral("DUPONT Hélène"));
    EXPECT_EQ(valeurs[QStringLiteral("Médecin CPS : ADELI")], QStringLiteral("751234567"));
    EXPECT_EQ(valeurs[QStringLiteral("Assuré : Nom")], QStringLiteral("MARTIN"));
    EXPECT_EQ(valeurs[QStringLiteral("Assuré : Prénom")], QStringLiteral("Jean-pierre"));
    EXPECT_EQ(valeurs[QStringLiteral("Assuré : Immatriculation+Clé")], QStringLiteral("1850375123456 78"));
    EXPECT_EQ(valeurs[QStringLiteral("Bénéficiaire : Nom+Prénom")], QStringLiteral("MARTIN Élodie"));
    EXPECT_EQ(valeurs[QStringLiteral("Bénéficiaire : Date de Naissance")], QStringLiteral("03/09/2014"));
    // Stored in Windows-1252.
    EXPECT_TRUE(lu.texte.contains("DUPONT H\xE9l\xE8ne#"));
    EXPECT_TRUE(lu.texte.contains("MARTIN \xC9lodie#"));
    ASSERT_TRUE(tavtest::Fermeture_Demandee(tavtest::Fenetre_Attendue(QStringLiteral("TAV-Cerfa - Ver 3.0"))));
    ASSERT_TRUE(editeur.waitForFinished(20000));

    // A second run with an input file: an accented kind, a value for a field
    // the card fills (the card's stays), an output document.
    QDir().mkpath(tmp.filePath(QStringLiteral("sortie")));
    const QString sortie = tmp.filePath(QStringLiteral("sortie/Sortie.crf"));
    const QString entree = prog + QStringLiteral("CERFA-In.txt");
    tavtest::Ecrit(entree, commun::Texte_Ansi(QStringLiteral("Actes effectués#Séance à domicile\r\n"
                                                              "Médecin CPS : ADELI#999999999\r\n"
                                                              "[Fichier]#%1#\r\n").arg(sortie)));
    lance({prog + QStringLiteral("@Cerfa/CERFA-Exemple.crf")});
    const QString deuxieme = tavtest::Fenetre_Attendue(QStringLiteral("Liste des Ayants Droits"));
    ASSERT_FALSE(deuxieme.isEmpty());
    ASSERT_TRUE(tavtest::Fenetre_Clavier(deuxieme, 20000));
    tavtest::Xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    const QRect actes(5 + 60, pl.barre + 5 + 808, 780, 18);
    const QImage entre = cerfatest::Ecran_Quand([&](const QImage& im) {
        return !cerfatest::Panneau_Visible(im, pl.barre) && cerfatest::Rouges(im, actes) > 40 && cerfatest::Rouges(im, cps) > 40;
    });
    entre.save(artefacts + QStringLiteral("05-fichier-d-entree.png"));
    EXPECT_FALSE(QFileInfo::exists(entree));
    EXPECT_FALSE(QFileInfo::exists(sortie));  // written only when the window closes
    ASSERT_TRUE(tavtest::Fermeture_Demandee(tavtest::Fenetre_Attendue(QStringLiteral("TAV-Cerfa - Ver 3.0"))));
    ASSERT_TRUE(editeur.waitForFinished(20000));
    ASSERT_TRUE(QFileInfo::exists(sortie));
    EXPECT_EQ(QDir(tmp.filePath(QStringLiteral("sortie"))).entryList(QDir::Files | QDir::Hidden).size(), 1);
    const cerfa::Page_Lue s = cerfa::Page_Charge(sortie);
    EXPECT_EQ(s.forme, cerfa::Forme::Donnees);
    EXPECT_TRUE(s.texte.contains("#S\xE9" "ance \xE0 domicile#"));
    EXPECT_TRUE(s.texte.contains("#751234567#"));
    EXPECT_FALSE(s.texte.contains("999999999"));
    EXPECT_FALSE(QFileInfo::exists(entree));
    const QString j = journal();
    EXPECT_FALSE(j.contains(QStringLiteral("ERREUR"))) << j.toStdString();
}

// The output's folder replaced by a link to another folder while the
// editor is open: the close writes nothing there, the window stays open once
// with the message, and a second close ends it.
TEST_F(EssaiUtilisateur, SortieDetourneeLaFenetreResteOuverteUneFois)
{
    const QString page = tmp.filePath(QStringLiteral("page.crf"));
    cerfa::Section_Champs s;
    s.Champs.push_back(cerfa::Champ_Lu{20, 20, 300, QStringLiteral("Libre"), QString()});
    tavtest::Ecrit(page, cerfa::Page_Code(cerfa::Forme::Donnees, cerfatest::uni(900, 300), s));
    const QString dossier = tmp.filePath(QStringLiteral("sortie"));
    const QString autre = tmp.filePath(QStringLiteral("autre"));
    QDir().mkpath(dossier);
    QDir().mkpath(autre);
    const QString sortie = QFileInfo(dossier).canonicalFilePath() + QStringLiteral("/Sortie.crf");
    const QString entree = prog + QStringLiteral("CERFA-In.txt");
    tavtest::Ecrit(entree, "Libre#VALEUR\r\n[Fichier]#" + QFile::encodeName(sortie) + "#\r\n");
    lance({page});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(entree); }, 20000));
    ASSERT_TRUE(QDir().rename(dossier, dossier + QStringLiteral("-vrai")));
    ASSERT_TRUE(QFile::link(autre, dossier));

    const QString titre = QStringLiteral("TAV-Cerfa - Ver 3.0");
    ASSERT_TRUE(tavtest::Fermeture_Demandee(tavtest::Fenetre_Attendue(titre)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return journal().contains(QStringLiteral("ERREUR")); }, 20000));
    EXPECT_TRUE(journal().contains(sortie)) << journal().toStdString();
    EXPECT_FALSE(editeur.waitForFinished(1000));
    EXPECT_TRUE(tavtest::Fenetre_Visible(titre));
    ASSERT_TRUE(tavtest::Fermeture_Demandee(tavtest::Fenetre_Attendue(titre)));
    ASSERT_TRUE(editeur.waitForFinished(20000));
    EXPECT_EQ(journal().count(QStringLiteral("ERREUR")), 1);
    const auto entrees = [](const QString& d) {
        return QDir(d).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    };
    EXPECT_TRUE(entrees(autre).isEmpty());
    EXPECT_TRUE(entrees(dossier + QStringLiteral("-vrai")).isEmpty());
}

} // namespace
