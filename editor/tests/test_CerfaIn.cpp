// CERFA-In.txt: its lines, the output path and its refusals, the filling of
// a page's fields, one and several pages, and hostile input files.
#include "CerfaIn.h"
#include "Plateforme.h"
#include "TestOutils.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

using namespace cerfa;

namespace {

QByteArray ansi(const QString& s)
{
    return commun::Texte_Ansi(s);
}

TEST(CerfaIn_Lecture, LignesValeursEtFichier)
{
    const QByteArray texte = ansi(QStringLiteral(
        "Assuré : Nom#NOM1\r\n"
        "Assuré : Nom#NOM2\n"
        "assuré : nom#minuscules\r"
        "Assuré : Prénom##PREMIER-VIDE\n"
        "Assuré : Prénom#PRENOM1#X\n"
        "sans diese\n"
        " Date#avec blanc\n"
        "[Fichier]#/tmp/a.crf#\n"
        "x[Fichier]y#/tmp/b.crf\n"));
    const QList<QByteArray> lignes = CerfaIn_Lignes(texte);
    ASSERT_EQ(lignes.size(), 9);
    const QHash<QByteArray, QByteArray> v = CerfaIn_Valeurs(lignes);
    EXPECT_EQ(v.value(ansi(QStringLiteral("Assuré : Nom"))), "NOM1");
    EXPECT_EQ(v.value(ansi(QStringLiteral("assuré : nom"))), "minuscules");
    EXPECT_EQ(v.value(ansi(QStringLiteral("Assuré : Prénom"))), "PRENOM1");
    EXPECT_FALSE(v.contains("sans diese"));
    EXPECT_TRUE(v.contains(" Date"));  // kinds are not trimmed
    EXPECT_FALSE(v.contains("Date"));
    EXPECT_EQ(CerfaIn_Fichier(lignes), QByteArray("/tmp/a.crf"));

    EXPECT_EQ(CerfaIn_Fichier({"a#b", "[Fichier]"}), QByteArray());
    EXPECT_FALSE(CerfaIn_Fichier({"a#b"}));
    // Reading stops at a NUL.
    EXPECT_EQ(CerfaIn_Lignes(QByteArray("a#1\nb#2\0c#3\n", 12)), (QList<QByteArray>{"a#1", "b#2"}));
}

// Every refusal of an output path, and the forms accepted.
TEST(CerfaIn_Lecture, CheminsDeSortie)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString t = tmp.path();
    const QString prog = t + QStringLiteral("/TAV/");
    for (const char* d : {"@Temp", "@HTML", "@Api", "@CRLCA", "@CERFA-Temp", "@CERFA-Temp-2", "@Cerfa"})
        QDir().mkpath(prog + QLatin1String(d));
    QDir().mkpath(t + QStringLiteral("/sortie/dossier.crf"));
    tavtest::Ecrit(t + QStringLiteral("/sortie/cible.crf"), "x");
    ASSERT_EQ(::symlink(QFile::encodeName(t + QStringLiteral("/sortie/cible.crf")).constData(),
                        QFile::encodeName(t + QStringLiteral("/sortie/lien.crf")).constData()), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(prog + QStringLiteral("@Temp")).constData(),
                        QFile::encodeName(t + QStringLiteral("/sortie/temp")).constData()), 0);
    ASSERT_EQ(::symlink("/dev/null", QFile::encodeName(t + QStringLiteral("/sortie/null.crf")).constData()), 0);

    const QStringList refuses = {
        QStringLiteral("C:\\Dossier\\Sortie.crf"),
        QStringLiteral("Sortie.crf"),
        QStringLiteral("sortie/Sortie.crf"),
        t + QStringLiteral("/sortie/Sortie.txt"),
        t + QStringLiteral("/sortie/Sortie"),
        t + QStringLiteral("/sortie/.crf"),
        t + QStringLiteral("/absent/Sortie.crf"),
        t + QStringLiteral("/sortie/dossier.crf"),
        t + QStringLiteral("/sortie/lien.crf"),
        t + QStringLiteral("/sortie/null.crf"),
        prog + QStringLiteral("@Temp/Sortie.crf"),
        prog + QStringLiteral("@html/Sortie.crf"),
        prog + QStringLiteral("@Api/Sortie.crf"),
        prog + QStringLiteral("@CRLCA/Sortie.crf"),
        prog + QStringLiteral("@CERFA-Temp/CERFA-Temp-01.crf"),
        prog + QStringLiteral("@CERFA-Temp-2/Sortie.crf"),
        t + QStringLiteral("/sortie/temp/Sortie.crf"),
        t + QStringLiteral("/TAV/@Cerfa/../@Temp/Sortie.crf"),
    };
    for (const QString& r : refuses)
        EXPECT_FALSE(CerfaIn_Sortie_Verifie(r, prog)) << r.toStdString();

    const auto accepte = [&](const QString& donne) {
        return CerfaIn_Sortie_Verifie(donne, prog).value_or(QStringLiteral("(refusé)"));
    };
    const QString sortie = QFileInfo(t + QStringLiteral("/sortie")).canonicalFilePath();
    EXPECT_EQ(accepte(t + QStringLiteral("/sortie/Sortie.CRF")), sortie + QStringLiteral("/Sortie.CRF"));
    EXPECT_EQ(accepte(t + QStringLiteral("/sortie/cible.crf")), sortie + QStringLiteral("/cible.crf"));
    QString windows = t + QStringLiteral("/sortie/Sortie.crf");
    windows.replace(QLatin1Char('/'), QLatin1Char('\\'));
    EXPECT_EQ(accepte(windows), sortie + QStringLiteral("/Sortie.crf"));
    EXPECT_EQ(accepte(prog + QStringLiteral("@Cerfa/Sortie.crf")),
              QFileInfo(prog + QStringLiteral("@Cerfa")).canonicalFilePath() + QStringLiteral("/Sortie.crf"));
    EXPECT_EQ(accepte(prog + QStringLiteral("Sortie.crf")),
              QFileInfo(prog).canonicalFilePath() + QStringLiteral("/Sortie.crf"));
}

} // namespace
