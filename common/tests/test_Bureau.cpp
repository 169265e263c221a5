// The desktop registration shared by the editor and the viewer: the
// default in mimeapps.list beside the user's own lines, values that cannot
// end their line, and the type database refreshed once, within its time.
#include "Bureau.h"
#include "Plateforme.h"
#include "TestOutils.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace commun;
using tavtest::Ecrit;
using tavtest::Script_Ecrit;
using tavtest::Lit;

namespace {

const Type_Bureau Essai{QStringLiteral("application/x-essai"), QStringLiteral("*.ess"), QStringLiteral("Essai"),
                        QStringLiteral("essai.xml"),          QStringLiteral("essai.desktop"),
                        QStringLiteral("Essai"),              QStringLiteral("Programme d'essai")};

} // namespace

TEST(Bureau, DefautAcoteDesLignesDeLUtilisateur)
{
    const struct {
        const char* avant;
        const char* apres;
    } cas[] = {
        {"", "[Default Applications]\napplication/x-essai=essai.desktop\n"},
        // No section: added at the end, after one blank line.
        {"[Added Associations]\nx/y=z;\n",
         "[Added Associations]\nx/y=z;\n\n[Default Applications]\napplication/x-essai=essai.desktop\n"},
        {"[Added Associations]\nx/y=z;\n\n",
         "[Added Associations]\nx/y=z;\n\n[Default Applications]\napplication/x-essai=essai.desktop\n"},
        // The section without the key: right below its header.
        {"[Default Applications]\ntext/plain=editeur.desktop\n\n\n[Added Associations]\napplication/x-essai=a;\n",
         "[Default Applications]\napplication/x-essai=essai.desktop\ntext/plain=editeur.desktop\n\n\n"
         "[Added Associations]\napplication/x-essai=a;\n"},
        // The key, even twice and indented: each line of it, in place.
        {"# mine\n[Default Applications]\n  application/x-essai=autre.desktop\nb/c=d\napplication/x-essai=x\n",
         "# mine\n[Default Applications]\napplication/x-essai=essai.desktop\nb/c=d\napplication/x-essai=essai.desktop\n"},
        // No final line end: one is added, nothing else changes.
        {"[Default Applications]\nb/c=d", "[Default Applications]\napplication/x-essai=essai.desktop\nb/c=d\n"},
    };
    for (const auto& c : cas) {
        const QByteArray apres = Defaut_Applique(c.avant, Essai.type, Essai.entree);
        EXPECT_EQ(apres, QByteArray(c.apres)) << c.avant;
        EXPECT_EQ(Defaut_Applique(apres, Essai.type, Essai.entree), apres) << c.avant;
    }
}

TEST(Bureau, ValeursQuiNeFinissentPasLeurLigne)
{
    QTemporaryDir tmp;
    qputenv("XDG_DATA_HOME", tmp.filePath("data").toUtf8());
    qputenv("XDG_CONFIG_HOME", tmp.filePath("config").toUtf8());
    EXPECT_EQ(Exec_Guillemets(QStringLiteral("/a b/\"`$\\%")), QStringLiteral("\"/a b/\\\"\\`\\$\\\\%%\""));
    EXPECT_EQ(Valeur_Bureau(QStringLiteral("a\\b\nc\rd")), QStringLiteral("a\\\\b\\nc\\rd"));
    // A path with line ends adds no line to the entry.
    const Enregistrement e = Enregistrement_Textes(Essai, QStringLiteral("/opt/x\nTerminal=true\n/y"),
                                                   QStringLiteral("/i\nExec=/bin/false"));
    EXPECT_EQ(e.desktopTexte.count('\n'), 9);
    EXPECT_TRUE(e.desktopTexte.contains("\nExec=\"/opt/x\\nTerminal=true\\n/y\" %f\n")) << e.desktopTexte.toStdString();
    EXPECT_TRUE(e.desktopTexte.contains("\nIcon=/i\\nExec=/bin/false\n"));
    EXPECT_EQ(e.mimeFichier, tmp.filePath("data") + "/mime/packages/essai.xml");
    EXPECT_EQ(e.defautFichier, tmp.filePath("config") + "/mimeapps.list");
}

TEST(Bureau, BaseDesTypesRafraichieUneFoisDansSonDelai)
{
    QTemporaryDir tmp;
    qputenv("XDG_DATA_HOME", tmp.filePath("data").toUtf8());
    qputenv("XDG_CONFIG_HOME", tmp.filePath("config").toUtf8());
    // An update-mime-database that notes its argument, then hangs.
    const QString outils = tmp.filePath("outils");
    const QString journal = tmp.filePath("journal");
    Script_Ecrit(outils + "/update-mime-database", "#!/bin/sh\necho \"$1\" >> '" + journal.toUtf8() + "'\nexec sleep 120\n");
    const QByteArray chemin = qgetenv("PATH");
    qputenv("PATH", outils.toUtf8() + ':' + chemin);
    Ecrit(tmp.filePath("config") + "/mimeapps.list", "[Added Associations]\nx/y=z;\n");

    const Enregistrement e = Enregistrement_Textes(Essai, QStringLiteral("/opt/essai"), QStringLiteral("/opt/essai.ico"));
    QElapsedTimer t;
    t.start();
    Enregistrement_Ecrit(e, 3000);
    EXPECT_LT(t.elapsed(), 60000);  // stopped, not waited for
    EXPECT_EQ(Lit(journal), tmp.filePath("data").toUtf8() + "/mime\n");
    EXPECT_TRUE(Lit(e.mimeFichier).contains("<glob pattern=\"*.ess\"/>"));
    EXPECT_TRUE(Lit(e.desktopFichier).contains("\nMimeType=application/x-essai;\n"));
    EXPECT_EQ(Lit(e.defautFichier),
              "[Added Associations]\nx/y=z;\n\n[Default Applications]\napplication/x-essai=essai.desktop\n");

    // Nothing changed: nothing rewritten, the database left alone.
    const QDateTime avant = QFileInfo(e.desktopFichier).lastModified();
    QTest::qWait(20);  // a file rewritten now would get a later time
    Enregistrement_Ecrit(e, 300);
    EXPECT_EQ(Lit(journal).count('\n'), 1);
    EXPECT_EQ(QFileInfo(e.desktopFichier).lastModified(), avant);

    // A folder that cannot be written: the creation error.
    Enregistrement refuse = e;
    refuse.mimeFichier = QStringLiteral("/dev/null/mime/essai.xml");
    EXPECT_THROW(Enregistrement_Ecrit(refuse, 300), Erreur);
    qputenv("PATH", chemin);
}
