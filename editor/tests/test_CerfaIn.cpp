// CERFA-In.txt: its lines, the output path and its refusals, the filling of
// a page's fields, one and several pages, and hostile input files.
#include "CerfaIn.h"
#include "Dialogues.h"
#include "Extensions.h"
#include "FenetreCerfa.h"
#include "Plateforme.h"
#include "TAVStream.h"
#include "TestOutils.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

using namespace cerfa;

namespace {

// The input file is in the ANSI code page, while the literals here are Unicode; both the texts and
// the expected keys go through this, or an "é" would never match.
QByteArray ansi(const QString& s)
{
    return commun::Texte_Ansi(s);
}

TEST(CerfaIn_Lecture, LignesValeursEtFichier)
{
    // The three line breaks are mixed on purpose. The lines also repeat a kind, change only its
    // case, leave its value empty, add a third part, or have no "#" at all.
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
    // Nine lines: CR LF counts as one break, a lone CR also ends a line, and the last LF adds no
    // empty line.
    ASSERT_EQ(lignes.size(), 9);
    const QHash<QByteArray, QByteArray> v = CerfaIn_Valeurs(lignes);
    // The first value of a kind wins, and kinds are compared with their case.
    EXPECT_EQ(v.value(ansi(QStringLiteral("Assuré : Nom"))), "NOM1");
    EXPECT_EQ(v.value(ansi(QStringLiteral("assuré : nom"))), "minuscules");
    // An empty value does not take the kind's place, so the next line gives it; the value then
    // stops at the second "#", without the "X".
    EXPECT_EQ(v.value(ansi(QStringLiteral("Assuré : Prénom"))), "PRENOM1");
    EXPECT_FALSE(v.contains("sans diese"));
    EXPECT_TRUE(v.contains(" Date"));  // kinds are not trimmed
    EXPECT_FALSE(v.contains("Date"));
    EXPECT_EQ(CerfaIn_Fichier(lignes), QByteArray("/tmp/a.crf"));

    // An empty path and no path are two different answers: the first cancels a pending output, as
    // a window test below checks, the second says that no line names one.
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
    // Ends with "/" because the folder names are joined to it directly.
    const QString prog = t + QStringLiteral("/TAV/");
    for (const char* d : {"@Temp", "@HTML", "@Api", "@CRLCA", "@CERFA-Temp", "@CERFA-Temp-2", "@Cerfa"})
        QDir().mkpath(prog + QLatin1String(d));
    QDir().mkpath(t + QStringLiteral("/sortie/dossier.crf"));
    tavtest::Ecrit(t + QStringLiteral("/sortie/cible.crf"), "x");
    ASSERT_EQ(::symlink(QFile::encodeName(t + QStringLiteral("/sortie/cible.crf")).constData(),
                        QFile::encodeName(t + QStringLiteral("/sortie/lien.crf")).constData()), 0);
    // A link with an ordinary name that leads to a reserved folder: only a check of the resolved
    // path can refuse it.
    ASSERT_EQ(::symlink(QFile::encodeName(prog + QStringLiteral("@Temp")).constData(),
                        QFile::encodeName(t + QStringLiteral("/sortie/temp")).constData()), 0);
    ASSERT_EQ(::symlink("/dev/null", QFile::encodeName(t + QStringLiteral("/sortie/null.crf")).constData()), 0);
    // A folder whose path leaves less than a name's room within PATH_MAX.
    QString profond = QFileInfo(t).canonicalFilePath() + QLatin1Char('/');
    // Names of at most 200 letters are added until the path, "/" included, is 99 or 100 characters
    // short of PATH_MAX. A 9-character name then fits, and the 124-character one in the list below
    // does not.
    while (profond.size() < PATH_MAX - 100)
        profond += QString(std::min<qsizetype>(200, PATH_MAX - 100 - profond.size()), QLatin1Char('d')) + QLatin1Char('/');
    ASSERT_TRUE(QDir().mkpath(profond));

    // Each group breaks another rule: a path that is not absolute, a wrong or bare extension, a
    // missing folder, a folder or link as target, a reserved folder in any case or reached through
    // a link or "..", the example document, a name of 257 bytes, a folder where no file can be
    // made, a path too long.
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
        prog + QStringLiteral("@Cerfa/CERFA-Exemple.crf"),
        t + QStringLiteral("/sortie/") + QString(253, QLatin1Char('n')) + QStringLiteral(".crf"),
        QStringLiteral("/proc/self/Sortie.crf"),
        QStringLiteral("/proc/Sortie.crf"),
        QStringLiteral("/sys/Sortie.crf"),
        profond + QString(120, QLatin1Char('n')) + QStringLiteral(".crf"),
    };
    for (const QString& r : refuses)
        EXPECT_FALSE(CerfaIn_Sortie_Verifie(r, prog)) << r.toStdString();
    // A folder the user cannot write (root writes any: /proc and /sys above
    // stand for it then).
    if (::geteuid() != 0) {
        // Mode 0555 still lets the folder be listed and entered but not written, so its existence
        // is not what decides. The mode is put back right after the check.
        QDir().mkpath(t + QStringLiteral("/lecture"));
        ::chmod(QFile::encodeName(t + QStringLiteral("/lecture")).constData(), 0555);
        EXPECT_FALSE(CerfaIn_Sortie_Verifie(t + QStringLiteral("/lecture/Sortie.crf"), prog));
        ::chmod(QFile::encodeName(t + QStringLiteral("/lecture")).constData(), 0755);
    }

    // Turns a refusal into a text no path can equal, so that a failed comparison shows both sides
    // instead of reading an empty optional.
    const auto accepte = [&](const QString& donne) {
        return CerfaIn_Sortie_Verifie(donne, prog).value_or(QStringLiteral("(refusé)"));
    };
    // The accepted path comes back with its folder resolved, so the expected one must be resolved
    // too, in case the temporary folder itself lies behind a link.
    const QString sortie = QFileInfo(t + QStringLiteral("/sortie")).canonicalFilePath();
    // The extension is accepted in any case, and the name comes back as it was given. The file
    // need not exist.
    EXPECT_EQ(accepte(t + QStringLiteral("/sortie/Sortie.CRF")), sortie + QStringLiteral("/Sortie.CRF"));
    EXPECT_EQ(accepte(t + QStringLiteral("/sortie/cible.crf")), sortie + QStringLiteral("/cible.crf"));
    // Backslashes are accepted as separators when the path is absolute once they are turned; "C:\"
    // in the list above is still refused.
    QString windows = t + QStringLiteral("/sortie/Sortie.crf");
    windows.replace(QLatin1Char('/'), QLatin1Char('\\'));
    EXPECT_EQ(accepte(windows), sortie + QStringLiteral("/Sortie.crf"));
    // 251 letters and ".crf" make 255 bytes, the longest name accepted; the refused one above has
    // two more.
    const QString long255 = QString(251, QLatin1Char('n')) + QStringLiteral(".crf");
    EXPECT_EQ(accepte(t + QStringLiteral("/sortie/") + long255), sortie + QLatin1Char('/') + long255);
    EXPECT_EQ(accepte(profond + QStringLiteral("court.crf")), profond + QStringLiteral("court.crf"));
    // The program folder itself may hold the output; the refusals are for its "@" folders.
    EXPECT_EQ(accepte(prog + QStringLiteral("Sortie.crf")),
              QFileInfo(prog).canonicalFilePath() + QStringLiteral("/Sortie.crf"));
    // The probe of the folder leaves nothing.
    EXPECT_EQ(QDir(t + QStringLiteral("/sortie")).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                            | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{QStringLiteral("cible.crf"), QStringLiteral("dossier.crf"), QStringLiteral("lien.crf"),
                           QStringLiteral("null.crf"), QStringLiteral("temp")}));
}

} // namespace

// ------------------------------------------------------------- in the window

namespace {

using cerfatest::uni;

// Runs the editor's window with an input file in the program folder. A test writes entree, opens a
// document with the base fixture's ouvre, then looks at the fields, at Etat() and at demandes,
// where the dialogs asked for are recorded.
class EntreeFenetre : public cerfatest::Fenetre {
protected:
    void SetUp() override
    {
        // Must come first: prog and tmp, used just below, belong to the base fixture.
        cerfatest::Fenetre::SetUp();
        // Puts the reading of the input file in the editor's extension slot, through which the
        // window reaches it.
        Extensions_Editeur().CerfaIn_Traite = CerfaIn_Traite;
        entree = prog + QLatin1String(Fichier_CerfaIn);
        QDir().mkpath(tmp.filePath(QStringLiteral("sortie")));
        // The folder must exist by now, since canonicalFilePath gives an empty text for a missing
        // one. The resolved form is the one Etat().Fichier_Sortie holds, so the tests can compare
        // the two directly.
        sortie = QFileInfo(tmp.filePath(QStringLiteral("sortie"))).canonicalFilePath() + QStringLiteral("/Sortie.crf");
    }
    void entreeEcrit(const QString& texte) { tavtest::Ecrit(entree, ansi(texte)); }
    // Keeps only the plain messages, such as a refused path; tests look at errors apart, through
    // erreurs().
    QList<commun::Demande> messages() const
    {
        QList<commun::Demande> l;
        for (const auto& d : demandes)
            if (d.genre == commun::Demande::Message)
                l.append(d);
        return l;
    }
    // A page of one field of each kind, in the "Data" form.
    QByteArray page(const QStringList& kinds, QColor fond = Qt::white, const QString& texte = QString())
    {
        Section_Champs s;
        // Fields go down by 30 from 20, so three kinds stand at 20, 50 and 80. The tests recognise
        // a page's picture by its pixel (850, 250), which is away from them.
        int top = 20;
        for (const QString& k : kinds) {
            s.Champs.push_back(Champ_Lu{20, top, 300, k, texte});
            top += 30;
        }
        return Page_Code(Forme::Donnees, uni(900, 300, fond), s);
    }
    // The program folder's entries, the page store and the input file left out.
    QString entrees() const
    {
        // Sorted by name and joined, so the folder before and after a run compares as one text.
        QStringList l = QDir(prog).entryList(QDir::NoDotAndDotDot | QDir::AllEntries, QDir::Name);
        l.removeIf([](const QString& n) {
            return n.startsWith(QLatin1String(Nom_Page_Store)) || n == QLatin1String(Fichier_CerfaIn);
        });
        return l.join(QLatin1Char(' '));
    }

    QString entree, sortie;
};

const QString Nom = QStringLiteral("Assuré : Nom");
const QString Actes = QStringLiteral("Actes effectués");

TEST_F(EntreeFenetre, UnePageRempliePuisLaSortieEcriteUneFoisALaFermeture)
{
    // Each line tries one rule on real fields: a repeated kind, a kind in another case, a third
    // part to ignore, a field that already has a text, a kind without "#", and the output path.
    entreeEcrit(QStringLiteral("Assuré : Nom#NOM1\r\n"
                               "Assuré : Nom#NOM2\r\n"
                               "assuré : nom#minuscules\r\n"
                               "Actes effectués#Consultation à domicile#X\r\n"
                               "Date#01/01/2000\r\n"
                               "Lieu\r\n"
                               "[Fichier]#%1#\r\n").arg(sortie));
    TForm1& w = ouvre({exemple});
    EXPECT_FALSE(QFileInfo::exists(entree));  // used once
    EXPECT_TRUE(Etat().CerfaIn_Fait);
    EXPECT_EQ(champ(Nom)->text(), QStringLiteral("NOM1"));
    EXPECT_EQ(champ(Actes)->text(), QStringLiteral("Consultation à domicile"));
    EXPECT_NE(champ(QStringLiteral("Date"))->text(), QStringLiteral("01/01/2000"));  // filled on creation
    EXPECT_TRUE(champ(QStringLiteral("Lieu"))->text().isEmpty());
    // Reading the input file only records the output path; nothing is written until the document
    // is saved, replaced or closed.
    EXPECT_EQ(Etat().Fichier_Sortie, sortie);
    EXPECT_FALSE(QFileInfo::exists(sortie));
    EXPECT_TRUE(demandes.isEmpty());

    // Typed after the input file was applied: the output must hold the fields as they are at the
    // close, not as they were filled.
    champ(QStringLiteral("Lieu"))->setText(QStringLiteral("Paris"));
    w.close();
    const Page_Lue lue = Page_Charge(sortie);
    EXPECT_EQ(lue.forme, Forme::Donnees);
    QStringList textes;
    for (const Champ_Lu& c : lue.section.Champs)
        textes.append(c.Text);
    EXPECT_TRUE(textes.contains(QStringLiteral("NOM1")));
    EXPECT_TRUE(textes.contains(QStringLiteral("Paris")));
    EXPECT_TRUE(lue.texte.contains(ansi(QStringLiteral("Consultation à domicile"))));
    EXPECT_TRUE(Etat().Fichier_Sortie.isEmpty());
    // Written once: a second close writes nothing again.
    QFile::remove(sortie);
    // The window is already closed, so the handler is called directly to go through the closing
    // steps again.
    w.FormClose();
    EXPECT_FALSE(QFileInfo::exists(sortie));
}

TEST_F(EntreeFenetre, LaSortieEnAttenteSuitSonDocument)
{
    // "Enregistrer CERFA" writes it at once, and the close then does not.
    entreeEcrit(QStringLiteral("[Fichier]#%1\r\nAssuré : Nom#UN\r\n").arg(sortie));
    TForm1& w = ouvre({exemple});
    // The dialog gets an empty file name, and the pending output is written all the same.
    reponses = {QString()};
    w.Action([&] { w.EnregistrerCERFA2Click(); });
    EXPECT_TRUE(QFileInfo::exists(sortie));
    EXPECT_TRUE(Etat().Fichier_Sortie.isEmpty());

    // Another document opened with "Charger CERFA": the pending output of
    // the first is written before the page is replaced.
    QFile::remove(sortie);
    // A new input file written while the first document is still open; only a load that really
    // takes place may use it.
    entreeEcrit(QStringLiteral("[Fichier]#%1\r\nAssuré : Nom#DEUX\r\n").arg(sortie));
    w.Action([&] { w.ChargerCERFA2Click(); });  // cancelled: nothing
    reponses = {exemple};
    w.Action([&] { w.ChargerCERFA2Click(); });
    EXPECT_FALSE(QFileInfo::exists(sortie));
    EXPECT_EQ(champ(Nom)->text(), QStringLiteral("DEUX"));
    // Changed after the load, so the file written below shows whether it took the current text or
    // the one from the input file.
    champ(Nom)->setText(QStringLiteral("DEUX-MODIFIE"));
    reponses = {exemple};
    w.Action([&] { w.ChargerCERFA2Click(); });
    ASSERT_TRUE(QFileInfo::exists(sortie));
    EXPECT_TRUE(Page_Charge(sortie).texte.contains("DEUX-MODIFIE"));
    EXPECT_TRUE(champ(Nom)->text().isEmpty());  // the new document, no input file

    // "[Fichier]" without "#" empties the pending output.
    QFile::remove(sortie);
    // Both are set by hand: an output already waits, and the cleared flag lets this load read the
    // input file again.
    Etat().Fichier_Sortie = sortie;
    Etat().CerfaIn_Fait = false;
    entreeEcrit(QStringLiteral("[Fichier]\r\n"));
    w.CERFA_Charge(exemple);
    EXPECT_TRUE(Etat().Fichier_Sortie.isEmpty());
    w.close();
    EXPECT_FALSE(QFileInfo::exists(sortie));
}

// Planted after the input file was read: a link at the output to a file
// of another folder, a dangling link, the output's folder replaced by a link
// to another folder, a folder or a pipe at the output. The close writes
// through none of them: a link is replaced by the document, and where it
// cannot be written the window stays open once with the message.
TEST_F(EntreeFenetre, LaSortieNeSuitAucunLienPlanteApresLaLecture)
{
    const QString dossier = QFileInfo(sortie).path();
    const QString autre = tmp.filePath(QStringLiteral("autre"));
    const QString victime = autre + QStringLiteral("/victime.txt");
    const auto lien = [](const QString& cible, const QString& nom) { ASSERT_TRUE(QFile::link(cible, nom)); };
    // plante runs between the reading of the input file and the close; ecrite says whether the
    // close can still write the document, and so what it must return.
    struct Cas {
        const char* nom;
        std::function<void()> plante;
        bool ecrite;
    };
    // A link at the file's own name can be replaced, so the first two cases end with a real file.
    // In the others the folder now leads elsewhere, or something that is not a file holds the
    // name, and the write must fail.
    const QList<Cas> cas = {
        {"lien vers un fichier", [&] { lien(victime, sortie); }, true},
        {"lien pendant", [&] { lien(autre + QStringLiteral("/nouveau.crf"), sortie); }, true},
        {"dossier remplacé par un lien",
         [&] {
             ASSERT_TRUE(QDir().rename(dossier, dossier + QStringLiteral("-vrai")));
             lien(autre, dossier);
         },
         false},
        {"dossier", [&] { QDir().mkdir(sortie); }, false},
        {"tube", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(sortie).constData(), 0600), 0); }, false},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        for (const QString& d : {dossier, dossier + QStringLiteral("-vrai"), autre}) {
            // After the third case dossier is a link: remove takes the link away, while it fails
            // on a real folder, which the next line empties and removes. The other order would
            // delete through the link.
            QFile::remove(d);
            QDir(d).removeRecursively();
        }
        QDir().mkpath(dossier);
        QDir().mkpath(autre);
        tavtest::Ecrit(victime, "la victime");
        demandes.clear();
        entreeEcrit(QStringLiteral("Assuré : Nom#NOM1\r\n[Fichier]#%1#\r\n").arg(sortie));
        TForm1& w = ouvre({exemple});
        // Makes sure the path was accepted and is pending, so that the result comes from the close
        // and not from a refusal at reading.
        ASSERT_EQ(Etat().Fichier_Sortie, sortie);
        c.plante();

        EXPECT_EQ(w.close(), c.ecrite);
        EXPECT_EQ(tavtest::Lit(victime), "la victime");
        // Hidden and system entries are listed too, which would show a temporary file left there,
        // or "nouveau.crf" created through the dangling link.
        EXPECT_EQ(QDir(autre).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("victime.txt")});
        if (c.ecrite) {
            EXPECT_TRUE(erreurs().isEmpty());
            EXPECT_FALSE(QFileInfo(sortie).isSymLink());
            EXPECT_TRUE(Page_Charge(sortie).texte.contains("NOM1"));
        } else {
            // The failure is told once, with the path, and keeps the window open; the second close
            // goes through without a new error.
            ASSERT_EQ(erreurs().size(), 1);
            EXPECT_TRUE(erreurs()[0].texte.contains(sortie)) << erreurs()[0].texte.toStdString();
            EXPECT_TRUE(w.isVisible());
            EXPECT_TRUE(w.close());  // the second close ends
            EXPECT_EQ(erreurs().size(), 1);
        }
        // Destroys the window before the next case removes and rebuilds the folders.
        f.reset();
    }
}

TEST_F(EntreeFenetre, UnCheminRefuseEstDitEtLeRemplissageContinue)
{
    // The folder exists, so the refusal of "@Temp/Sortie.crf" comes from the rule on reserved
    // folders and not from a missing one.
    QDir().mkpath(prog + QStringLiteral("@Temp"));
    const QStringList refuses = {QStringLiteral("C:\\Dossier\\Sortie.crf"), QStringLiteral("Sortie.crf"),
                                 prog + QStringLiteral("@Temp/Sortie.crf"),
                                 prog + QStringLiteral("@CERFA-Temp/CERFA-Temp-01.crf"),
                                 tmp.filePath(QStringLiteral("sortie/Sortie.txt"))};
    for (const QString& r : refuses) {
        SCOPED_TRACE(r.toStdString());
        demandes.clear();
        entreeEcrit(QStringLiteral("Assuré : Nom#NOM\r\n[Fichier]#%1#\r\n").arg(r));
        TForm1& w = ouvre({exemple});
        ASSERT_EQ(messages().size(), 1);
        // The message repeats the path exactly as the input file gave it, and the field is filled
        // all the same.
        EXPECT_EQ(messages()[0].texte, QStringLiteral("Fichier de sortie refusé : ") + r);
        EXPECT_EQ(champ(Nom)->text(), QStringLiteral("NOM"));
        EXPECT_TRUE(Etat().Fichier_Sortie.isEmpty());
        w.close();
        f.reset();
    }
    // Looked at after all the closes: a refused path must not come back as a pending output. A
    // relative "Sortie.crf" would have landed in the program folder.
    QDir d(prog + QStringLiteral("@Temp"));
    EXPECT_TRUE(d.entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(prog + QStringLiteral("Sortie.crf")));
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath(QStringLiteral("sortie/Sortie.txt"))));
}

TEST_F(EntreeFenetre, TroisPagesRempliesEnDonneesEtLaPage01Montree)
{
    QList<QByteArray> pages = {page({Nom, QStringLiteral("Libre")}), page({Nom}, Qt::lightGray),
                               page({Nom, Actes}, Qt::cyan)};
    // The second page's field already has a text, which the input file must not replace; hence
    // "GARDE" between the two "NOM1" expected below.
    pages[1] = Page_Code(Forme::Donnees, uni(900, 300, Qt::lightGray),
                         Section_Champs{12, false, {Champ_Lu{20, 20, 300, Nom, QStringLiteral("GARDE")}}});
    tavtest::Ecrit(prog + "doc.crf", Multi_Assemble(pages));
    entreeEcrit(QStringLiteral("Assuré : Nom#NOM1\r\nActes effectués#ACTE\r\n"));
    QStringList legendes;
    // Records the label's text when it is painted, so a caption that was set but never shown is
    // missing from the list. Repeated paints of one text count once, and returning false lets the
    // painting go on.
    struct Regard : QObject {
        QStringList* l;
        bool eventFilter(QObject* o, QEvent* e) override
        {
            if (e->type() == QEvent::Paint)
                if (auto* p = qobject_cast<QLabel*>(o); p && p->isVisible()
                    && (l->isEmpty() || l->last() != p->text()))
                    l->append(p->text());
            return false;
        }
    } regard;
    regard.l = &legendes;
    // The window is built here and not with ouvre, because the filter must be in place before
    // show, when the pages begin to be processed.
    f = std::make_unique<TForm1>(QStringList{prog + "doc.crf"});
    f->Panel2->installEventFilter(&regard);
    f->resize(1100, 900);
    f->show();
    // The walk runs once the window is shown; it is over when the flag is set and the progress
    // panel is hidden again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return f->Active_Fait() && Etat().CerfaIn_Fait && !f->Panel2->isVisible(); }, 20000));
    TForm1& w = *f;
    EXPECT_EQ(legendes, (QStringList{QStringLiteral("Traitement de la page N°1"), QStringLiteral("Traitement de la page N°2"),
                                     QStringLiteral("Traitement de la page N°3")}));
    EXPECT_FALSE(QFileInfo::exists(entree));
    // The walk goes through the three pages but ends on the first, with that page's own fields and
    // white background.
    EXPECT_EQ(Etat().Page_Courante, 1);
    EXPECT_EQ(champ(Nom)->text(), QStringLiteral("NOM1"));
    EXPECT_EQ(QColor(w.Image1->Picture.pixel(850, 250)), QColor(Qt::white));
    const QList<QByteArray> attendus = {"NOM1", "GARDE", "NOM1"};
    // Pages are numbered from 1 and the list from 0. The store's files are read back, since pages
    // 2 and 3 are not on display.
    for (int n = 1; n <= 3; ++n) {
        const Page_Lue p = Page_Charge(w.Page_Fichier(n));
        EXPECT_EQ(p.forme, Forme::Donnees);
        EXPECT_TRUE(p.texte.contains(attendus[n - 1])) << n;
    }
    EXPECT_TRUE(Page_Charge(w.Page_Fichier(3)).texte.contains("ACTE"));
    EXPECT_TRUE(demandes.isEmpty());
}

// The input file's walk fills a page of the store without its overlays: a
// link planted at the page's name, before the page is read or while it is
// filled, is neither read as the page nor written through.
TEST_F(EntreeFenetre, LeParcoursNeSuitAucunLienPlanteDansLeStock)
{
    tavtest::Ecrit(prog + "doc.crf", Multi_Assemble({page({Nom}), page({Nom}, Qt::lightGray)}));
    const QString victime = tmp.filePath(QStringLiteral("Documents/victime.crf"));
    // A valid page with its own text and a red background: if it were read through the link, it
    // would load without error and show in the checks below.
    const QByteArray aLui = page({Nom}, Qt::red, QStringLiteral("victime"));
    tavtest::Ecrit(victime, aLui);
    TForm1& w = ouvre({prog + "doc.crf"});
    const QString fichier = w.Page_Fichier(2);
    // Takes the page's file away and puts the link under the same name, so anything that opens the
    // page by name reaches the victim.
    const auto plante = [&] {
        QFile::remove(fichier);
        EXPECT_TRUE(QFile::link(victime, fichier));
    };
    plante();
    // Page_Remplit reads the page, hands its fields to this function, then writes the page back.
    // The link is planted before the reading and again inside the function, just before the
    // writing.
    w.Page_Remplit(fichier, [&](std::vector<Champ_Lu>& champs) {
        ASSERT_EQ(champs.size(), 1u);
        EXPECT_EQ(champs[0].Text, QString());  // the page, not the link's target
        champs[0].Text = QStringLiteral("NOM1");
        plante();
    });
    EXPECT_EQ(tavtest::Lit(victime), aLui);
    EXPECT_FALSE(QFileInfo(fichier).isSymLink());
    const Page_Lue p = Page_Charge(fichier);
    EXPECT_TRUE(p.texte.contains("NOM1"));
    // Still the second page's grey, not the victim's red: the picture and the fields both come
    // from the real page.
    EXPECT_EQ(QColor(p.image.pixel(850, 250)), QColor(Qt::lightGray));
}

// Page 01 flat, page 02 with fields: the input file arrives with the
// navigation's load, and every page keeps its own picture.
TEST_F(EntreeFenetre, LaNavigationEtLaMiseAPlatGardentChaquePage)
{
    const QList<QByteArray> pages = {Page_Code(Forme::Bmp, uni(900, 300, Qt::yellow)),
                                     page({Nom}, Qt::lightGray), page({Nom}, Qt::cyan)};
    tavtest::Ecrit(prog + "doc.crf", Multi_Assemble(pages));
    TForm1& w = ouvre({prog + "doc.crf"});
    ASSERT_TRUE(w.Page1->isVisible());
    // Written after the document was opened, so the window has not read it yet.
    entreeEcrit(QStringLiteral("Assuré : Nom#NOM1\r\n"));

    // "Enregistrer CERFA" first: its walk leaves the input file alone.
    reponses = {QString()};
    w.Action([&] { w.EnregistrerCERFA2Click(); });
    EXPECT_TRUE(QFileInfo::exists(entree));
    // Empties the store and loads the document again, so the pages that the save went through do
    // not count in what follows.
    Page_Store_Vide(w.Page_Store());
    w.CRF_Charge(prog + "doc.crf");

    w.Action([&] { w.Page2Click(); });  // the input file's walk, back on page 01
    EXPECT_FALSE(QFileInfo::exists(entree));
    EXPECT_EQ(Etat().Page_Courante, 1);
    EXPECT_EQ(QColor(w.Image1->Picture.pixel(850, 250)), QColor(Qt::yellow));
    // The first click was spent on the walk; this one really goes to page 02, already filled.
    w.Action([&] { w.Page2Click(); });
    EXPECT_EQ(Etat().Page_Courante, 2);
    EXPECT_EQ(QColor(w.Image1->Picture.pixel(850, 250)), QColor(Qt::lightGray));
    EXPECT_EQ(champ(Nom)->text(), QStringLiteral("NOM1"));

    const QString joint = tmp.filePath(QStringLiteral("joint.crf"));
    reponses = {joint};
    w.Action([&] { w.EnregistrerCERFA2Click(); });
    EXPECT_TRUE(erreurs().isEmpty());
    const QList<QByteArray> lues = Multi_Decoupe(tavtest::Lit(joint));
    ASSERT_EQ(lues.size(), 3);
    // The three backgrounds differ, so a picture saved under the wrong page shows at once.
    const QColor fonds[3] = {Qt::yellow, Qt::lightGray, Qt::cyan};
    for (int n = 0; n < 3; ++n)
        EXPECT_EQ(QColor(Page_Decode(lues[n]).image.pixel(850, 250)), fonds[n]) << n + 1;
}

TEST_F(EntreeFenetre, UnePageIllisibleArreteLeParcours)
{
    const QByteArray p1 = page({Nom});
    // The second page starts with the two bytes of a zlib header, but plain text follows, so it is
    // found as a page and then fails to decompress. The first and third pages are good.
    const QByteArray document = Entete_Page(1, 3) + p1 + Entete_Page(2, 3) + QByteArray("\x78\x01pas une page", 14)
                                + Entete_Page(3, 3) + page({Nom});
    tavtest::Ecrit(prog + "doc.crf", document);
    entreeEcrit(QStringLiteral("Assuré : Nom#NOM1\r\n"));
    TForm1& w = ouvre({prog + "doc.crf"});
    ASSERT_EQ(erreurs().size(), 1);
    // The stop must still tidy up: the progress panel is hidden, page 01 is back with its filled
    // field, and the input file is gone.
    EXPECT_FALSE(w.Panel2->isVisible());
    EXPECT_EQ(Etat().Page_Courante, 1);
    EXPECT_EQ(champ(Nom)->text(), QStringLiteral("NOM1"));
    EXPECT_FALSE(Page_Charge(w.Page_Fichier(3)).texte.contains("NOM1"));  // not reached
    EXPECT_FALSE(QFileInfo::exists(entree));
}

// Hostile input files: no crash, nothing written anywhere but the fields.
TEST_F(EntreeFenetre, FichiersHostiles)
{
    // Lines of 98 to 101 bytes up to 1 MiB, a little over 10,000 of them, so the last few hundred
    // repeat kinds already seen.
    QByteArray million;
    for (int i = 0; million.size() < (1 << 20); ++i)
        million += "Kind" + QByteArray::number(i % 10000) + "#" + QByteArray(90, 'v') + "\r\n";
    QByteArray sansDiese;
    for (int i = 0; i < 10000; ++i)
        sansDiese += ansi(QStringLiteral("Assuré : Nom")) + "\n";
    struct Cas {
        const char* nom;
        QByteArray texte;
        int longueurNom;  // the text the "Assuré : Nom" field gets
        int messages;
    };
    // "FIN" comes after the whole megabyte, so its 3 letters show that the file was read to its
    // end. The line after the NUL is ignored. 40,000 letters are cut to 32,767, the default limit
    // of a QLineEdit. The 17 MiB file is refused with one message.
    const QList<Cas> cas = {
        {"1 Mo", million + ansi(QStringLiteral("Assuré : Nom#FIN")), 3, 0},
        {"sans diese", sansDiese, 0, 0},
        {"NUL", ansi(QStringLiteral("Assuré : Prénom#P\r\n")) + QByteArray("\0", 1)
                    + ansi(QStringLiteral("Assuré : Nom#APRES")), 0, 0},
        {"40000", ansi(QStringLiteral("Assuré : Nom#")) + QByteArray(40000, 'N'), 32767, 0},
        {"17 Mo", QByteArray(17 << 20, 'x'), 0, 1},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        demandes.clear();
        // Written as raw bytes: the texts are already in ANSI, and one holds a NUL.
        tavtest::Ecrit(entree, c.texte);
        const QString avant = entrees();
        TForm1& w = ouvre({exemple});
        EXPECT_EQ(champ(Nom)->text().size(), c.longueurNom);
        EXPECT_EQ(messages().size(), c.messages);
        EXPECT_TRUE(erreurs().isEmpty());
        EXPECT_TRUE(Etat().Fichier_Sortie.isEmpty());
        EXPECT_EQ(entrees(), avant);
        // Used or refused once: gone, and the next document is not told again.
        EXPECT_FALSE(QFileInfo::exists(entree));
        // Loads a second document after the input file is gone; the count of messages must stay
        // the same.
        reponses = {exemple};
        w.Action([&] { w.ChargerCERFA2Click(); });
        EXPECT_EQ(messages().size(), c.messages);
        w.close();
        f.reset();
    }
    // Checked once for all the cases: no input file here names an output, so the folder stays
    // empty.
    EXPECT_EQ(QDir(tmp.filePath(QStringLiteral("sortie"))).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size(), 0);
}

} // namespace
