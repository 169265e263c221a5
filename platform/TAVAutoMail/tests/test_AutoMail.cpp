// TAVAutoMail: its settings, its journal, and the real xdg-email reaching,
// on each of its roads, a mail client that records what it is handed,
// registered in the test's own desktop folders; the plain-named copies of
// the names xdg-email would misread, and their removal.
#include "AutoMail.h"
#include "PieceJointe.h"
#include "TestOutils.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>

#include <sys/stat.h>

using namespace automail;

TEST(Reglages, LusDuFichier)
{
    struct Cas {
        QByteArray texte;
        bool envoi;
        QString journal;
    };
    const QList<Cas> cas = {
        {"", true, ""},
        {"Envoi=aucun\r\n", false, ""},
        {"[TAVAutoMail]\r\n; Envoi=aucun\r\nenvoi = Courrier\r\nJournal=envois.txt\r\n", true, "/p/envois.txt"},
        {"Envoi=AUCUN\nJournal=/var/j.txt\nAutre=1\nsans egal\n", false, "/var/j.txt"},
    };
    for (const Cas& c : cas) {
        const Reglages r = Reglages_Lit(c.texte, "/p/");
        EXPECT_EQ(r.envoi, c.envoi) << c.texte.toStdString();
        EXPECT_EQ(r.journal, c.journal) << c.texte.toStdString();
    }
}

TEST(Envoi, IssueDuProgrammeDeCourrier)
{
    using commun::Fin_Programme;
    const QList<QPair<Fin_Programme, Issue>> cas = {
        {{Fin_Programme::Termine, 0}, Issue::Remis},
        {{Fin_Programme::Termine, 3}, Issue::SansCourrier},
        {{Fin_Programme::NonLance, -1}, Issue::SansCourrier},
        {{Fin_Programme::Termine, 2}, Issue::Echec},
        {{Fin_Programme::Plante, 0}, Issue::Echec},
    };
    for (const auto& c : cas)
        EXPECT_EQ(Issue_Envoi(c.first), c.second) << c.first.code;
    for (Issue i : {Issue::Remis, Issue::Enregistre})
        EXPECT_EQ(Issue_Code(i), 0);
    for (Issue i : {Issue::Absent, Issue::SansCourrier, Issue::CopieImpossible, Issue::Echec})
        EXPECT_EQ(Issue_Code(i), 1);
}

TEST(PieceJointe, NomSimple)
{
    const QList<QPair<QString, QString>> cas = {
        {"Lettre d'Anne (copie) n°2.tvs", "Lettre d_Anne _copie_ n_2.tvs"},
        {"Élève  3+4_b-c.tvs", "Élève  3+4_b-c.tvs"},
        // Accents typed as a letter and a combining mark stay letters.
        {QString::fromUtf8("e\xcc\x81le\xcc\x80ve.tvs"), "élève.tvs"},
        {"tab\tinsécable\u00a0.tvs", "tab_insécable_.tvs"},
        {QString::fromUtf8("\xf0\x9d\x92\x9c\xe2\x80\x8b.tvs"), QString::fromUtf8("\xf0\x9d\x92\x9c_.tvs")},
    };
    for (const auto& c : cas) {
        EXPECT_EQ(Nom_Simple(c.first), c.second) << c.first.toStdString();
        EXPECT_TRUE(Chemin_Simple("/a b/" + c.second)) << c.second.toStdString();
        EXPECT_EQ(Chemin_Simple(c.first), c.first == c.second) << c.first.toStdString();
    }
}

namespace {

// The roads xdg-email takes to a mail client: xdg-open with the desktop's
// mailto handler; its own command line for a handler it knows by the
// name of its program (two names); gio under a GNOME desktop; the MAILER
// variable; a hook program on the PATH.
enum class Route { XdgOpen, Thunderbird, Icedove, Gio, Mailer, Crochet };

const char* Route_Nom(Route r)
{
    switch (r) {
    case Route::XdgOpen: return "xdg-open";
    case Route::Thunderbird: return "thunderbird";
    case Route::Icedove: return "icedove";
    case Route::Gio: return "gio";
    case Route::Mailer: return "MAILER";
    case Route::Crochet: return "xdg-email-hook.sh";
    }
    return "";
}

// What the mail client takes from what it was handed: a mailto address,
// or the compose line of a client known by name (fields name=value split
// at commas, a value between single quotes running to the next quote,
// attachments listed with commas).
struct Message {
    QString destinataire;
    QString sujet;
    QStringList pieces;
    QStringList autres;  // the other fields' names
};

Message Compose_Lu(const QString& ligne)
{
    Message m;
    qsizetype i = 0;
    while (i < ligne.size()) {
        const qsizetype egal = ligne.indexOf('=', i);
        if (egal < 0) {
            m.autres.append(ligne.mid(i));
            break;
        }
        const QString nom = ligne.mid(i, egal - i);
        qsizetype fin;
        QString valeur;
        if (ligne.mid(egal + 1, 1) == "'") {
            fin = ligne.indexOf('\'', egal + 2);
            fin = fin < 0 ? ligne.size() : fin;
            valeur = ligne.mid(egal + 2, fin - egal - 2);
            fin = ligne.indexOf(',', fin);
        } else {
            fin = ligne.indexOf(',', egal);
            valeur = ligne.mid(egal + 1, fin < 0 ? -1 : fin - egal - 1);
        }
        if (nom == "subject")
            m.sujet = QUrl::fromPercentEncoding(valeur.toUtf8());
        else if (nom == "attachment")
            m.pieces.append(valeur.split(','));
        else
            m.autres.append(nom);
        i = fin < 0 ? ligne.size() : fin + 1;
    }
    return m;
}

Message Message_Lu(const QStringList& arguments)
{
    if (arguments.size() == 2 && arguments.at(0) == "-compose")
        return Compose_Lu(arguments.at(1));
    Message m;
    if (arguments.size() != 1) {
        m.autres = arguments;
        return m;
    }
    const QUrl url(arguments.at(0));
    m.destinataire = url.scheme() == "mailto" ? url.path() : url.toString();
    const QUrlQuery q(url);
    for (const auto& [nom, valeur] : q.queryItems(QUrl::FullyDecoded)) {
        if (nom == "subject")
            m.sujet = valeur;
        else if (nom == "attach")
            m.pieces.append(valeur);
        else
            m.autres.append(nom);
    }
    return m;
}

QString reel(const QString& chemin)
{
    return QFileInfo(chemin).canonicalFilePath();
}

int mode(const QString& chemin)
{
    struct stat st;
    return ::lstat(QFile::encodeName(chemin).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// A program folder holding TAVAutoMail alone, desktop folders with or
// without a recording mail client, a runtime and a cache folder, and the
// dialog seam's folder.
class Programme : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString dossier, dialogues, runtime, cache;
    QMap<QString, QString> variables;  // beyond the run's usual ones; "" removes one

    void SetUp() override
    {
        dossier = tmp.filePath("TAV/");
        dialogues = tmp.filePath("dialogues/");
        runtime = tmp.filePath("runtime");
        cache = tmp.filePath("cache");
        QDir().mkpath(dossier);
        QDir().mkpath(dialogues);
        QDir().mkpath(cache);
        ASSERT_EQ(::mkdir(QFile::encodeName(runtime).constData(), 0700), 0);
        ASSERT_TRUE(QFile::copy(tavtest::Dossier_Tav() + "/TAVAutoMail", dossier + "TAVAutoMail"));
        for (const char* d : {"home", "donnees/applications", "config", "systeme"})
            QDir().mkpath(tmp.filePath(d));
    }

    void reglages(const QByteArray& texte) { tavtest::Ecrit(dossier + Fichier_Reglages, texte); }

    // The recording client on that road, the only one set. It writes its
    // arguments, NUL-separated, to recu once complete; one whose arguments
    // name "attend" then waits for the file "continue".
    void client(Route route)
    {
        const QByteArray t = tmp.path().toUtf8();
        const QByteArray script = "#!/bin/sh\nprintf '%s\\0' \"$@\" > '" + t + "/recu.tmp' && mv '" + t + "/recu.tmp' '" + t +
                                  "/recu'\ncase \"$*\" in *attend*)\n  n=0\n  while [ ! -e '" + t +
                                  "/continue' ] && [ $n -lt 1200 ]; do sleep 0.05; n=$((n+1)); done;;\nesac\n";
        const QString programme = tmp.filePath(route == Route::Thunderbird ? "bin/thunderbird"
                                               : route == Route::Icedove   ? "bin/icedove"
                                               : route == Route::Crochet   ? "crochet/xdg-email-hook.sh"
                                                                           : "bin/enregistreur");
        QDir().mkpath(QFileInfo(programme).path());
        tavtest::Script_Ecrit(programme, script);
        variables.clear();
        QFile::remove(tmp.filePath("config/mimeapps.list"));
        switch (route) {
        case Route::Mailer: variables["MAILER"] = programme; return;
        case Route::Crochet: variables["PATH"] = tmp.filePath("crochet") + ":/usr/bin:/bin"; return;
        case Route::Gio: variables["XDG_CURRENT_DESKTOP"] = "GNOME"; break;
        default: break;
        }
        const QString nom = QFileInfo(programme).fileName() + ".desktop";
        tavtest::Ecrit(tmp.filePath("donnees/applications/") + nom,
                       "[Desktop Entry]\nType=Application\nName=Enregistreur\nExec=" + programme.toUtf8() +
                           " %u\nMimeType=x-scheme-handler/mailto;\n");
        tavtest::Ecrit(tmp.filePath("config/mimeapps.list"),
                       "[Default Applications]\nx-scheme-handler/mailto=" + nom.toUtf8() + "\n");
    }

    QProcessEnvironment env() const
    {
        QProcessEnvironment env;
        env.insert("PATH", "/usr/bin:/bin");
        env.insert("HOME", tmp.filePath("home"));
        env.insert("DISPLAY", qEnvironmentVariable("DISPLAY"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_DATA_HOME", tmp.filePath("donnees"));
        env.insert("XDG_CONFIG_HOME", tmp.filePath("config"));
        env.insert("XDG_DATA_DIRS", tmp.filePath("systeme"));
        env.insert("XDG_CONFIG_DIRS", tmp.filePath("systeme"));
        env.insert("XDG_RUNTIME_DIR", runtime);
        env.insert("XDG_CACHE_HOME", cache);
        env.insert("BROWSER", "tav-aucun-navigateur");
        env.insert("TAV_DIALOGUES", dialogues);
        for (auto v = variables.cbegin(); v != variables.cend(); ++v) {
            if (v.value().isEmpty())
                env.remove(v.key());
            else
                env.insert(v.key(), v.value());
        }
        return env;
    }

    tavtest::Resultat lance(const QStringList& arguments, const QString& courant = QString())
    {
        return tavtest::Lance(dossier + "TAVAutoMail", arguments, env(), 60000, courant.isEmpty() ? tmp.path() : courant);
    }

    // What the client recorded (gio starts it without waiting: waited
    // for); the record is taken away.
    QStringList recu()
    {
        const QString fichier = tmp.filePath("recu");
        const QDeadlineTimer delai(30000);
        while (!QFileInfo::exists(fichier) && !delai.hasExpired())
            QThread::msleep(10);
        QStringList arguments = QString::fromUtf8(tavtest::Lit(fichier)).split(QChar(0));
        QFile::remove(fichier);
        if (!arguments.isEmpty() && arguments.last().isEmpty())
            arguments.removeLast();
        return arguments;
    }

    QStringList messages() const
    {
        QStringList m;
        for (const QByteArray& l : tavtest::Lit(dialogues + "journal.txt").split('\n'))
            if (!l.isEmpty())
                m.append(QString::fromUtf8(l));
        return m;
    }

    QStringList journal(const QString& fichier) const
    {
        QStringList lignes = QString::fromUtf8(tavtest::Lit(fichier)).split('\n');
        lignes.removeAll(QString());
        return lignes;
    }
    QStringList journal() const { return journal(tmp.filePath("journal.txt")); }
    // The last journal line's fields after its date.
    QStringList derniere(const QString& fichier) const
    {
        const QStringList j = journal(fichier);
        return j.isEmpty() ? QStringList() : j.last().split('\t').mid(1);
    }

    // The copies' folder a run makes in the runtime folder.
    QString copies() const { return reel(runtime) + "/" + Dossier_Copies; }
};

QString sha256(const QByteArray& octets)
{
    return QString::fromLatin1(QCryptographicHash::hash(octets, QCryptographicHash::Sha256).toHex());
}

} // namespace

TEST_F(Programme, JournalSansEnvoi)
{
    reglages("Envoi=aucun\r\nJournal=" + tmp.filePath("journal.txt").toUtf8() + "\r\n");
    QDir().mkpath(tmp.filePath("Mes documents"));
    const QByteArray contenu = "contenu du document";
    tavtest::Ecrit(tmp.filePath("Mes documents/lettre  été.tvs"), contenu);
    tavtest::Ecrit(tmp.filePath("Mes documents/-reverse"), contenu);
    // A name that would forge a journal line of its own.
    const QString piege = QStringLiteral("piège\n2027-01-01T00:00:00\t1\tfaux\\n\r\x01.tvs");
    tavtest::Ecrit(tmp.filePath("Mes documents/" + piege), contenu);

    // Arguments are joined with single blanks; a relative path is the
    // current folder's, even one that reads as a Qt option.
    EXPECT_EQ(lance({tmp.filePath("Mes"), "documents/lettre", "", "été.tvs"}).code, 0);
    EXPECT_EQ(lance({"lettre", " été.tvs"}, tmp.filePath("Mes documents")).code, 0);
    EXPECT_EQ(lance({"-reverse"}, tmp.filePath("Mes documents")).code, 0);
    EXPECT_EQ(lance({tmp.filePath("absent.tvs")}).code, 1);
    EXPECT_EQ(lance({}).code, 1);
    EXPECT_EQ(lance({piege}, tmp.filePath("Mes documents")).code, 0);

    const QStringList j = journal();
    ASSERT_EQ(j.size(), 6);
    const QString chemin = tmp.filePath("Mes documents/lettre  été.tvs");
    const QString taille = QString::number(contenu.size());
    const QList<QStringList> attendu = {
        {"4", chemin, taille, sha256(contenu), "enregistré", "-"},
        {"2", chemin, taille, sha256(contenu), "enregistré", "-"},
        {"1", tmp.filePath("Mes documents/-reverse"), taille, sha256(contenu), "enregistré", "-"},
        {"1", tmp.filePath("absent.tvs"), "-", "-", "fichier absent", "-"},
        {"0", "", "-", "-", "fichier absent", "-"},
        {"1", tmp.filePath("Mes documents/piège\\n2027-01-01T00:00:00\\t1\\tfaux\\\\n\\r\\x01.tvs"), taille,
         sha256(contenu), "enregistré", "-"},
    };
    for (int i = 0; i < j.size(); ++i) {
        const QStringList champs = j.at(i).split('\t');
        ASSERT_EQ(champs.size(), 7) << j.at(i).toStdString();
        EXPECT_TRUE(QDateTime::fromString(champs.at(0), Qt::ISODate).isValid()) << j.at(i).toStdString();
        EXPECT_EQ(champs.mid(1), attendu.at(i)) << j.at(i).toStdString();
    }
    const QString absent = "MESSAGE\t" + QString::fromUtf8(Texte_Absent);
    EXPECT_EQ(messages(), QStringList({absent, absent}));
    EXPECT_FALSE(QFileInfo::exists(copies()));
}

// Every name on every road: the client gets the document's bytes as its
// only attachment, and no field but the subject. A plain path goes as it
// is; any other as a plain-named copy in a private folder of the run.
TEST_F(Programme, ChaqueNomSurChaqueRoute)
{
    reglages("Journal=journal.txt\n");
    const QString documents = tmp.filePath("documents/");
    struct Cas {
        QString nom;    // in documents/
        QString remis;  // the copy's name; "" when handed as it is
    };
    const QList<Cas> cas = {
        {"a',to='pirate@exemple.fr',x='.tvs", "a__to__pirate_exemple.fr__x__.tvs"},
        {"Dupont, Jean.tvs", "Dupont_ Jean.tvs"},
        {"barre\\cinverse.tvs", "barre_cinverse.tvs"},
        {"c\\\\d\\n\\x41\\0101\\.tvs", "c__d_n_x41_0101_.tvs"},
        {"guillemets \"doubles\".tvs", "guillemets _doubles_.tvs"},
        {"$HOME $(id).tvs", "_HOME __id_.tvs"},
        {"`id`.tvs", "_id_.tvs"},
        {"100% & #1 ?.tvs", "100_ _ _1 _.tvs"},
        {"Dossier, X/lettre.tvs", "lettre.tvs"},
        // Plain, but xdg-email resolves the link to a path that is not.
        {"lien.tvs", "lien.tvs"},
        {"-tiret.tvs", ""},
        {"Élève  n 2+3_b - copie.tvs", ""},
    };
    // What a cut at "\c" would attach instead.
    tavtest::Ecrit(documents + "barre", "autre document");
    for (const Cas& c : cas)
        tavtest::Ecrit(documents + (c.nom == "lien.tvs" ? "Cible, Y/lettre.tvs" : c.nom), "signé : " + c.nom.toUtf8());
    ASSERT_TRUE(QFile::link(documents + "Cible, Y/lettre.tvs", documents + "lien.tvs"));
    auto contenu = [&](const Cas& c) { return tavtest::Lit(documents + c.nom); };

    QList<Route> routes = {Route::XdgOpen, Route::Thunderbird, Route::Icedove, Route::Mailer, Route::Crochet};
    // gio is the GNOME desktop's opener, not part of xdg-email.
    if (!QStandardPaths::findExecutable("gio", {"/usr/bin", "/bin"}).isEmpty())
        routes.append(Route::Gio);
    for (Route route : routes) {
        client(route);
        for (const Cas& c : cas) {
            SCOPED_TRACE(std::string(Route_Nom(route)) + " : " + c.nom.toStdString());
            const QString chemin = documents + c.nom;
            const tavtest::Resultat r = lance({chemin});
            EXPECT_EQ(r.code, 0) << r.erreurs.toStdString() << messages().join('|').toStdString();
            const QStringList arguments = recu();
            const Message m = Message_Lu(arguments);
            const std::string vu = arguments.join('|').toStdString();
            EXPECT_EQ(m.destinataire, "") << vu;
            EXPECT_EQ(m.autres.join(QLatin1Char(',')).toStdString(), "") << vu;
            EXPECT_EQ(m.sujet, "Document TAV") << vu;
            EXPECT_EQ(m.pieces.size(), 1) << vu;
            const QString piece = m.pieces.value(0);
            EXPECT_EQ(tavtest::Lit(piece), contenu(c)) << vu;
            if (c.remis.isEmpty()) {
                EXPECT_EQ(piece.toStdString(), reel(chemin).toStdString());
            } else {
                const QString run = QFileInfo(piece).path();
                EXPECT_EQ(QFileInfo(piece).fileName().toStdString(), c.remis.toStdString());
                EXPECT_EQ(QFileInfo(run).path().toStdString(), copies().toStdString());
                EXPECT_EQ(mode(run), 0700);
                EXPECT_EQ(mode(piece), 0600);
            }
            // The journal, in the program folder, names both paths.
            const QStringList ligne = derniere(dossier + "journal.txt");
            ASSERT_EQ(ligne.size(), 6) << ligne.join('|').toStdString();
            EXPECT_EQ(ligne.at(1).toStdString(), QString(chemin).replace("\\", "\\\\").toStdString());
            EXPECT_EQ(ligne.at(4), "remis au courrier");
            EXPECT_EQ(reel(ligne.at(5)).toStdString(), piece.toStdString());
        }
    }
    EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
}

// A copy's folder stays for the mail client after its run, and goes at a
// later run's start once that run has ended; nothing else there is
// touched, no link followed.
TEST_F(Programme, CopiesOteesAuDemarrageSuivant)
{
    client(Route::XdgOpen);
    reglages("Journal=journal.txt\n");
    auto document = [&](const QString& nom) {
        tavtest::Ecrit(tmp.filePath(nom), "signé : " + nom.toUtf8());
        return tmp.filePath(nom);
    };
    auto envoi = [&](const QString& nom) {
        EXPECT_EQ(lance({document(nom)}).code, 0) << nom.toStdString();
        const Message m = Message_Lu(recu());
        return m.pieces.value(0);
    };

    const QString premiere = envoi("première, 1.tvs");
    ASSERT_TRUE(premiere.startsWith(copies() + "/" + Prefixe_Envoi)) << premiere.toStdString();
    const QString run = QFileInfo(premiere).path();
    EXPECT_EQ(tavtest::Lit(premiere), "signé : première, 1.tvs");
    // Beside it: a file and a folder of other names, a link named as a
    // run folder, and in the run folder a link; all lead to files kept.
    const QString dehors = tmp.filePath("dehors/");
    tavtest::Ecrit(dehors + "garde.tvs", "à garder");
    tavtest::Ecrit(copies() + "/autre.txt", "autre");
    tavtest::Ecrit(copies() + "/perso/garde.tvs", "à garder");
    ASSERT_TRUE(QFile::link(dehors, copies() + "/" + Prefixe_Envoi + "0000abcd"));
    ASSERT_TRUE(QFile::link(dehors + "garde.tvs", run + "/lien"));

    // A run kept waiting by its client: its start removed the first run's
    // folder; its own copy outlives another run's start.
    QProcess attente;
    const auto continuer = [&] { tavtest::Ecrit(tmp.filePath("continue"), ""); };
    // Never left waiting, even when a check below ends the test.
    auto libere = qScopeGuard(continuer);
    attente.setProcessEnvironment(env());
    attente.start(dossier + "TAVAutoMail", {document("attend, 2.tvs")});
    ASSERT_TRUE(attente.waitForStarted(30000));
    const QString deuxieme = Message_Lu(recu()).pieces.value(0);
    EXPECT_EQ(tavtest::Lit(deuxieme), "signé : attend, 2.tvs");
    EXPECT_FALSE(QFileInfo::exists(run));
    const QString troisieme = envoi("troisième, 3.tvs");
    EXPECT_EQ(tavtest::Lit(deuxieme), "signé : attend, 2.tvs");
    continuer();
    libere.dismiss();
    ASSERT_TRUE(attente.waitForFinished(60000));
    EXPECT_EQ(attente.exitCode(), 0);

    // Without a runtime folder the copy goes to the cache folder; a run
    // with one removes it too.
    variables["XDG_RUNTIME_DIR"] = "";
    const QString quatrieme = envoi("quatrième, 4.tvs");
    EXPECT_TRUE(quatrieme.startsWith(reel(cache) + "/" + Dossier_Copies + "/" + Prefixe_Envoi)) << quatrieme.toStdString();
    EXPECT_EQ(tavtest::Lit(quatrieme), "signé : quatrième, 4.tvs");
    variables.clear();
    reglages("Envoi=aucun\n");
    EXPECT_EQ(lance({document("rien.tvs")}).code, 0);

    for (const QString& piece : {deuxieme, troisieme, quatrieme})
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(piece).path())) << piece.toStdString();
    QStringList restes = QDir(copies()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    restes.sort();
    EXPECT_EQ(restes, QStringList({"autre.txt", QString(Prefixe_Envoi) + "0000abcd", "perso"}));
    EXPECT_EQ(tavtest::Lit(dehors + "garde.tvs"), "à garder");
    EXPECT_EQ(tavtest::Lit(copies() + "/perso/garde.tvs"), "à garder");
    EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
}

// No copy can be made: nothing goes to the mail client, and the user is
// told.
TEST_F(Programme, CopieImpossible)
{
    client(Route::XdgOpen);
    reglages("Journal=journal.txt\n");
    const QString chemin = tmp.filePath("lettre d'Anne.tvs");
    tavtest::Ecrit(chemin, "signé");
    const QString ailleurs = tmp.filePath("ailleurs");
    QDir().mkpath(ailleurs);
    struct Cas {
        const char* quoi;
        QString runtime;
    };
    const QList<Cas> cas = {
        {"copies' folder a link", tmp.filePath("r1")},
        {"copies' folder a file", tmp.filePath("r2")},
        {"runtime folder's path not plain", tmp.filePath("r3, virgule")},
    };
    for (const Cas& c : cas)
        ASSERT_EQ(::mkdir(QFile::encodeName(c.runtime).constData(), 0700), 0);
    ASSERT_TRUE(QFile::link(ailleurs, cas.at(0).runtime + "/" + Dossier_Copies));
    tavtest::Ecrit(cas.at(1).runtime + "/" + Dossier_Copies, "un fichier");

    const QString message = "MESSAGE\t" + QString::fromUtf8(Texte_Copie_Impossible);
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.quoi);
        variables["XDG_RUNTIME_DIR"] = c.runtime;
        EXPECT_EQ(lance({chemin}).code, 1);
        EXPECT_EQ(messages().value(messages().size() - 1), message);
        EXPECT_EQ(derniere(dossier + "journal.txt").mid(4), QStringList({"copie impossible", "-"}));
    }
    EXPECT_EQ(messages().size(), cas.size());
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath("recu")));
    EXPECT_TRUE(QDir(ailleurs).isEmpty());
    EXPECT_EQ(tavtest::Lit(cas.at(1).runtime + "/" + Dossier_Copies), "un fichier");
}

TEST_F(Programme, AucunClientDeCourrier)
{
    const QString chemin = tmp.filePath("lettre.tvs");
    tavtest::Ecrit(chemin, "signé");
    EXPECT_EQ(lance({chemin}).code, 1);
    EXPECT_EQ(messages(), QStringList("MESSAGE\t" + QString::fromUtf8(Texte_Sans_Courrier)));
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath("recu")));
}
