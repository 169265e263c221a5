#include "Plateforme.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

using namespace commun;

TEST(Plateforme, LigneDecoupeSuitLesReglesWindows)
{
    struct Cas {
        const char* ligne;
        QStringList attendu;
    };
    const Cas cas[] = {
        {"", {}},
        {"   ", {}},
        {"a b\tc", {"a", "b", "c"}},
        {"\"C:\\Mes documents\\feuille.crf\"", {"C:\\Mes documents\\feuille.crf"}},
        {"\"\"", {""}},
        {"a \"\" b", {"a", "", "b"}},
        {"a\\\\b", {"a\\\\b"}},            // backslashes not before a quote stay
        {"a\\\"b", {"a\"b"}},              // \" is a literal quote
        {"a\\\\\"b c\"", {"a\\b c"}},      // \\" : one backslash, quote opens
        {"\"a\"\"b\"", {"a\"b"}},          // "" inside quotes
        {"x\"y z\"w", {"xy zw"}},
        {"pass:\"1 2\\\"3\"", {"pass:1 2\"3"}},
    };
    for (const Cas& c : cas)
        EXPECT_EQ(Ligne_Decoupe(QString::fromUtf8(c.ligne)), c.attendu) << c.ligne;
}

TEST(Plateforme, LigneCiteEstLInverseDuDecoupage)
{
    const QStringList arguments = {"simple", "", "a b", "fin\\", "fin \\", "q\"uote",
                                   "\\\\\"", "é è", "\t", "a\\\\b"};
    for (const QString& a : arguments)
        EXPECT_EQ(Ligne_Decoupe(Ligne_Cite(a)), QStringList{a}) << a.toStdString();
    EXPECT_EQ(Ligne_Decoupe(Ligne_Cite("a") + " " + Ligne_Cite("b c")), (QStringList{"a", "b c"}));
}

TEST(Plateforme, AnsiAllerRetourSurTousLesOctets)
{
    QByteArray tous;
    for (int i = 0; i < 256; ++i)
        tous += static_cast<char>(i);
    EXPECT_EQ(Texte_Ansi(Ansi_Texte(tous)), tous);
    EXPECT_EQ(Ansi_Texte("M\xE9" "decin \x80"), QString::fromUtf8("Médecin €"));
    bool complet = true;
    EXPECT_EQ(Texte_Ansi(QString::fromUtf8("a\u4E2Db"), &complet), QByteArray("a?b"));
    EXPECT_FALSE(complet);
}

TEST(Plateforme, TextesDErreurDuSysteme)
{
    EXPECT_EQ(Texte_ES(ENOENT), QString::fromUtf8("Fichier introuvable"));
    EXPECT_EQ(Texte_ES(EACCES), QString::fromUtf8("Accès au fichier refusé"));
    EXPECT_EQ(Texte_ES(ENOSPC), QString("Erreur E/S %1").arg(ENOSPC));
    try {
        Erreur_Ouverture("/x/y");
        FAIL();
    } catch (const Erreur& e) {
        EXPECT_EQ(e.texte(), QString("Impossible d'ouvrir le fichier /x/y"));
    }
    try {
        Erreur_Zlib(-3);
        FAIL();
    } catch (const Erreur& e) {
        EXPECT_EQ(e.texte(), QString("data error"));
    }
}

TEST(Plateforme, CheminsEtNomsDeProgrammes)
{
    EXPECT_EQ(Chemin("/a/b/", "@Temp\\"), QString("/a/b/@Temp/"));
    EXPECT_EQ(Chemin("/a/b", "in.txt"), QString("/a/b/in.txt"));
    EXPECT_EQ(Chemin("/", "x"), QString("/x"));
    EXPECT_EQ(Nom_Programme("TAVSignature.exe"), QString("TAVSignature"));
    EXPECT_EQ(Nom_Programme("pkcs11-tool.EXE"), QString("pkcs11-tool"));
    EXPECT_EQ(Nom_Programme("cps_pkcs11_w32.dll"), QString("cps_pkcs11_w32.dll"));
    EXPECT_TRUE(Repertoire_Programme().endsWith('/'));
    Repertoire_Programme_Fixe("/tmp/tav-prog");
    EXPECT_EQ(Programme_Chemin("openssl.exe"), QString("/tmp/tav-prog/openssl"));
    Repertoire_Programme_Fixe(QString());
}

TEST(Plateforme, RepertoireWindowsCreeEtTermineParUnSeparateur)
{
    QTemporaryDir tmp;
    const QString dossier = tmp.path() + "/win/sys";
    qputenv("TAV_WINDOWS_DIR", dossier.toUtf8());
    EXPECT_EQ(Repertoire_Windows(), dossier + "/");
    EXPECT_TRUE(QDir(dossier).exists());
    qunsetenv("TAV_WINDOWS_DIR");
}

TEST(Plateforme, LeRepondeurReçoitLesDemandes)
{
    QStringList vues;
    Repondeur_Fixe([&](const Demande& d) {
        vues << Genre_Nom(d.genre) + ":" + d.texte;
        return d.genre == Demande::Question ? QString("Oui") : QString("/tmp/x.crf");
    });
    Message_Affiche(nullptr, "Bonjour");
    EXPECT_TRUE(Question_Pose(nullptr, "Sur ?"));
    EXPECT_EQ(Fichier_Enregistrer(nullptr, "Enregistrer", "/tmp", "*.crf"), QString("/tmp/x.crf"));
    Protege(nullptr, [] { Leve("Erreur E/S 28"); });
    EXPECT_EQ(vues, (QStringList{"MESSAGE:Bonjour", "QUESTION:Sur ?", "ENREGISTRER:Enregistrer",
                                 "ERREUR:Erreur E/S 28"}));
    Repondeur_Fixe({});
}

TEST(Plateforme, PlusieursFichiersSeparesParDesTabulations)
{
    QString genre;
    Repondeur_Fixe([&](const Demande& d) {
        genre = Genre_Nom(d.genre);
        return QString("/a/b c.crf\t/a/d.crf\t");
    });
    EXPECT_EQ(Fichiers_Ouvrir(nullptr, "Fichier CERFA ...", "/a", "Fichier CRF (*.crf)"),
              (QStringList{"/a/b c.crf", "/a/d.crf"}));
    EXPECT_EQ(genre, "OUVRIR-PLUSIEURS");
    Repondeur_Fixe([](const Demande&) { return QString(); });
    EXPECT_TRUE(Fichiers_Ouvrir(nullptr, "t", "/a", "f").isEmpty());
    Repondeur_Fixe({});
}
