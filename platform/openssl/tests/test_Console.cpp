// The console front: its splitting and adaptations, and every command line
// the suite sends, run against the real OpenSSL 3 with the test card.
#include "ConsoleOpenssl.h"
#include "Moteur.h"
#include "Plateforme.h"
#include "TestOutils.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace console {
// The unit tests only split and adapt; nothing is run through this.
const char* Openssl_Systeme()
{
    return "/usr/bin/openssl";
}
} // namespace console

using namespace tavtest;

namespace {

// Runs the extraction and then the adaptation on a copy of the arguments, and returns what the
// child would be given. Each secret comes back as its text, "@" and the descriptor number, so
// "pass:a" gives "a@3".
std::vector<std::string> apres(std::vector<std::string> arguments, std::vector<std::string>* secrets = nullptr)
{
    // The extraction points into writable buffers, as the front's own are.
    std::vector<std::vector<char>> tampons;
    std::vector<const char*> pointeurs;
    for (const std::string& a : arguments) {
        tampons.emplace_back(a.begin(), a.end());
        tampons.back().push_back('\0');
    }
    // The pointers are taken only once each buffer holds its final NUL, because push_back may move
    // the characters elsewhere.
    for (auto& t : tampons)
        pointeurs.push_back(t.data());
    std::vector<console::Secret> s;
    EXPECT_TRUE(console::Secrets_Extrait(pointeurs, s));
    console::Adapte(pointeurs);
    if (secrets) {
        secrets->clear();
        for (const auto& x : s)
            secrets->push_back(std::string(x.texte, x.taille) + "@" + std::to_string(x.descripteur));
    }
    // The arguments are copied into strings here since most pointers still lead into tampons,
    // which goes away on return.
    return std::vector<std::string>(pointeurs.begin(), pointeurs.end());
}

} // namespace

TEST(Console, DecoupeCommeLaLigneDeCommandeWindows)
{
    // The lines cover empty and blank input, empty quoted arguments, backslashes before a quote,
    // doubled quotes and a quote left open. For instance a\\"b c" must give the single argument
    // a\b c: the two backslashes become one and the quote opens a quoted part. The literal with
    // the accents is cut after \xA9 because the compiler would otherwise read the "d" that follows
    // as one more hexadecimal digit.
    const char* lignes[] = {
        "", "   ", "a b\tc", "\"C:\\Mes documents\\feuille.crf\"", "\"\"", "a \"\" b", "a\\\\b",
        "a\\\"b", "a\\\\\"b c\"", "\"a\"\"b\"", "x\"y z\"w", "pass:\"1 2\\\"3\"", "fin\\", "\"ouvert",
        "smime -sign -engine pkcs11 -passin pass:1234 -signer \"SigncertPEM.cer\" -in \"cpsmsg.txt\"",
        "x509 -in \"M\xC3\xA9" "decin \xC3\xA9\" -text",
    };
    for (const char* l : lignes) {
        // The expected list comes from the toolkit's own splitter, not from fixed strings, so the
        // test fails as soon as the two splitters differ on one of these lines.
        QStringList attendu = commun::Ligne_Decoupe(QString::fromUtf8(l));
        std::vector<std::string> obtenu = console::Decoupe_Texte(l);
        QStringList o;
        for (const auto& a : obtenu)
            o << QString::fromStdString(a);
        EXPECT_EQ(o, attendu) << l;
    }
}

TEST(Console, AdapteALaFormeDOpenssl3)
{
    using V = std::vector<std::string>;
    // One command before and after the change, with the secrets in the "text@descriptor" form that
    // apres() builds.
    struct Cas {
        V avant;
        V apres;
        V secrets;
    };
    // The cases include those that must stay as they are: a -nameopt already given, no -subject, a
    // password source other than pass:, a "pass:" that follows no -passin, and a -passin with
    // nothing after it. Descriptors are numbered by secret: with "pass:a" and then an empty
    // "pass:", the first gets fd:3 and the empty one still takes fd:4.
    const Cas cas[] = {
        {{"x509", "-subject", "-in", "c.cer"}, {"x509", "-nameopt", "compat", "-subject", "-in", "c.cer"}, {}},
        {{"x509", "-subject", "-nameopt", "oneline"}, {"x509", "-subject", "-nameopt", "oneline"}, {}},
        {{"x509", "-in", "c.cer", "-text"}, {"x509", "-in", "c.cer", "-text"}, {}},
        {{"engine", "-t", "dynamic", "-pre", "SO_PATH:/w/e.dll", "-pre", "ID:pkcs11", "-pre", "LOAD"},
         {"engine", "-t", "-pre", "SO_PATH:/w/e.dll", "-pre", "ID:pkcs11", "-pre", "LOAD", "dynamic"}, {}},
        {{"smime", "-sign", "-passin", "pass:1 2\"3", "-out", "x"},
         {"smime", "-sign", "-passin", "fd:3", "-out", "x"}, {"1 2\"3@3"}},
        {{"smime", "-passin=pass:a", "--passin", "pass:", "-passin", "env:X"},
         {"smime", "-passin=fd:3", "--passin", "fd:4", "-passin", "env:X"}, {"a@3", "@4"}},
        {{"pass:seul", "-passin"}, {"pass:seul", "-passin"}, {}},
    };
    for (const Cas& c : cas) {
        V secrets;
        EXPECT_EQ(apres(c.avant, &secrets), c.apres) << c.avant[0];
        EXPECT_EQ(secrets, c.secrets) << c.avant[0];
    }
}

TEST(Console, ConfigurationDesMoteursGardes)
{
    // SO_PATH becomes dynamic_path and ID becomes engine_id, whatever their place in the line.
    // LIST_ADD and LOAD leave no line of their own, MODULE_PATH is kept with its value, and
    // VERBOSE, which has none, is written as "EMPTY". Inside the quotes the blank, "$" and "#"
    // stay as they are; only the double quote gets a backslash.
    std::vector<const char*> ligne = {"engine", "-t", "-pre", "SO_PATH:/w/a b$c#d\"e.dll", "-pre", "ID:pkcs11",
                                      "-pre", "LIST_ADD:1", "-pre", "LOAD", "-pre", "MODULE_PATH:/w/m.dll",
                                      "-pre", "VERBOSE", "dynamic"};
    console::Moteur m;
    ASSERT_TRUE(console::Moteur_Lit(ligne, &m));
    EXPECT_EQ(console::Configuration({m}),
              "openssl_conf = tav_openssl_init\n\n[tav_openssl_init]\nengines = tav_engines\n\n"
              "[tav_engines]\nmoteur1 = tav_engine_1\n\n[tav_engine_1]\nengine_id = \"pkcs11\"\n"
              "dynamic_path = \"/w/a b$c#d\\\"e.dll\"\nMODULE_PATH = \"/w/m.dll\"\nVERBOSE = \"EMPTY\"\n");
    // Both conditions are needed: an engine command without -pre is refused, and so is -pre under
    // another command. The result pointer may be null here because nothing is filled in on a
    // refusal.
    EXPECT_FALSE(console::Moteur_Lit({"engine", "-t", "dynamic"}, nullptr));
    EXPECT_FALSE(console::Moteur_Lit({"x509", "-pre", "ID:x"}, nullptr));
    // Written as it is, this value would begin a second line that sets openssl_conf again. One
    // such value makes the whole configuration empty, even though the engine's other values are
    // fine.
    m.commandes.emplace_back("MODULE_PATH", "/w/a\nopenssl_conf = autre");
    EXPECT_EQ(console::Configuration({m}), "");
}

namespace {

// A program folder of the test's own, its Windows folder with the support
// libraries, and the test card.
class AvecCarte : public ::testing::Test {
protected:
    void SetUp() override
    {
        Application_Essai();
        ASSERT_TRUE(m_tmp.isValid());
        // The folder paths are joined to file names without a separator, so racine, programme and
        // windows must each end in "/".
        racine = m_tmp.path() + '/';
        programme = Copie_Dossier_Programme(racine + QStringLiteral("TAV"));
        // "$" and "#" in the Windows folder (the line is unquoted: no blank): the kept engine's configuration
        // must take the path as it is.
        windows = racine + QStringLiteral("win$HOME#1/");
        QDir().mkpath(windows);
        for (const char* nom : {"cps_pkcs11_w32.dll", "engine_pkcs11.dll", "zlib1.dll", "libp11.dll",
                                "libltdl3.dll", "opensc.dll"})
            ASSERT_TRUE(QFile::copy(programme + nom, windows + nom)) << nom;
        carte = Fabrique_Carte(racine + QStringLiteral("carte"));
        Autorite_Installe(programme, carte.autorite);
        QDir().mkpath(racine + QStringLiteral("tmp"));
        QDir().mkpath(racine + QStringLiteral("appels"));
        // env starts empty and inherits nothing from the test's own environment.
        // LeCodeNePasseQueParLeTuyau compares the child's environment with it entry by entry, so a
        // variable added here is expected there too.
        env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
        env.insert(QStringLiteral("HOME"), racine);
        // A temporary folder of its own lets the tests prove, by finding it empty, that the
        // console removed its configuration.
        env.insert(QStringLiteral("TMPDIR"), racine + QStringLiteral("tmp"));
        env.insert(QStringLiteral("SOFTHSM2_CONF"), carte.softhsm2Conf);
        env.insert(QStringLiteral("TAV_WINDOWS_DIR"), windows);
        env.insert(QStringLiteral("TAV_ENREGISTREMENT"), racine + QStringLiteral("appels"));
        // Sanitizer settings must be passed on by hand, since env does not take them from the
        // test's environment.
        for (const char* nom : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
            if (qEnvironmentVariableIsSet(nom))
                env.insert(QString::fromLatin1(nom), qEnvironmentVariable(nom));
        }
        // Openssl_Execute's children take the test's environment.
        qputenv("SOFTHSM2_CONF", carte.softhsm2Conf.toUtf8());
        commun::Repertoire_Programme_Fixe(programme);
        Ecrit(programme + QStringLiteral("cpsmsg.txt"), "Content-Type: text/plain\r\n\r\nBonjour\r\n.\r\n");
    }
    void TearDown() override
    {
        // The program folder and SOFTHSM2_CONF belong to the whole process. They are reset so that
        // a later test does not use paths under m_tmp, which is deleted with this test object.
        commun::Repertoire_Programme_Fixe(QString());
        qunsetenv("SOFTHSM2_CONF");
    }

    QString ligneMoteur() const
    {
        // One arg() call fills both %1 places with the Windows folder, whose final "/" joins it to
        // the file names.
        return QStringLiteral("engine -t dynamic -pre SO_PATH:%1engine_pkcs11.dll -pre ID:pkcs11 "
                              "-pre LIST_ADD:1 -pre LOAD -pre MODULE_PATH:%1cps_pkcs11_w32.dll")
            .arg(windows);
    }
    static QString ligneSignature(const QString& code, const QString& sortie = QStringLiteral("cpsmsgsign.tvs"))
    {
        // The signer's certificate and both files are relative names, so the child must run in the
        // program folder and certificat() must have made SigncertPEM.cer first. Both values go
        // into one arg() call, so a "%" in the code is not taken for a place to fill.
        return QStringLiteral("smime -sign -engine pkcs11 -passin pass:%1 -signer \"SigncertPEM.cer\" "
                              "-in \"cpsmsg.txt\" -keyform engine -inkey 01000000 -nodetach -out \"%2\"")
            .arg(code, sortie);
    }
    // The card's certificate as the signer gets it: pkcs11-tool, then x509.
    void certificat()
    {
        // Writes SigncertDER.cer into the program folder, the child's working directory; the x509
        // line then turns it into PEM. An ASSERT that fails here leaves only this helper, and the
        // calling test goes on.
        const Resultat r = Lance(programme + QStringLiteral("pkcs11-tool"),
                                 {QStringLiteral("-r"), QStringLiteral("--type"), QStringLiteral("cert"),
                                  QStringLiteral("--id"), QStringLiteral("01000000"), QStringLiteral("--output-file"),
                                  QStringLiteral("SigncertDER.cer"), QStringLiteral("--module"),
                                  windows + QStringLiteral("cps_pkcs11_w32.dll")},
                                 env, 30000, programme);
        ASSERT_EQ(r.code, 0) << r.erreurs.toStdString();
        QByteArray sortie;
        ASSERT_EQ(commun::Openssl_Execute(
                      QStringLiteral("x509 -in SigncertDER.cer -inform DER -out SigncertPEM.cer -outform PEM"), sortie),
                  0);
        ASSERT_TRUE(QFile::exists(programme + QStringLiteral("SigncertPEM.cer")));
    }

    QTemporaryDir m_tmp;
    QString racine;
    QString programme;
    QString windows;
    tavtest::Carte carte;
    QProcessEnvironment env;
};

// The interactive console as the signer drives it: stdout and stderr on one
// pipe, lines sent with CR LF, the prompt awaited after each.
class Session {
public:
    Session(const QString& front, const QProcessEnvironment& env, const QString& dossier)
    {
        m_p.setProgram(front);
        m_p.setProcessEnvironment(env);
        m_p.setWorkingDirectory(dossier);
        m_p.setProcessChannelMode(QProcess::MergedChannels);
        m_p.start();
        // EXPECT rather than ASSERT, because ASSERT returns from the function and a constructor
        // does not allow that.
        EXPECT_TRUE(m_p.waitForStarted());
    }
    ~Session()
    {
        // A test that stops before quitte() would otherwise leave the console running.
        if (m_p.state() != QProcess::NotRunning) {
            m_p.kill();
            m_p.waitForFinished();
        }
    }
    // Waits for the prompt after what was read so far; returns the text
    // before it, or "<pas d'invite>" after the time limit.
    QByteArray invite(int delaiMs = 60000)
    {
        QElapsedTimer t;
        t.start();
        for (;;) {
            // What was read is kept in m_lu from one call to the next, so a prompt that arrives in
            // two pieces is still found, and text behind the prompt is left for the next call.
            m_lu += m_p.readAll();
            const qsizetype i = m_lu.indexOf(console::kInvite);
            if (i >= 0) {
                const QByteArray avant = m_lu.left(i);
                m_lu.remove(0, i + qsizetype(std::strlen(console::kInvite)));
                return avant;
            }
            // The end of the process is looked at only after the search, so a prompt that was
            // already read counts even if the console has stopped since.
            if (t.elapsed() > delaiMs || m_p.state() == QProcess::NotRunning)
                return "<pas d'invite>";
            m_p.waitForReadyRead(100);
        }
    }
    // The line goes out as given, so the caller adds the line end. QProcess only buffers it here;
    // the waiting in invite() or quitte() sends it.
    void envoie(const QByteArray& ligne) { m_p.write(ligne); }
    qint64 pid() const { return m_p.processId(); }
    // quit, then the exit code.
    int quitte()
    {
        m_p.write("quit\r\n");
        // The negative results cannot be mistaken for an exit code: -1 when the console has not
        // ended after 10 seconds, -2 when a signal ended it.
        if (!m_p.waitForFinished(10000))
            return -1;
        m_lu += m_p.readAll();
        return m_p.exitStatus() == QProcess::NormalExit ? m_p.exitCode() : -2;
    }
    QByteArray reste() const { return m_lu; }

private:
    QProcess m_p;
    QByteArray m_lu;
};

QString front()
{
    return Dossier_Tav() + QStringLiteral("/openssl");
}

} // namespace

TEST_F(AvecCarte, LesCommandesUniquesDuSysteme)
{
    certificat();
    QByteArray sortie;
    // The engine line also works as a one-shot command.
    EXPECT_EQ(commun::Openssl_Execute(ligneMoteur(), sortie), 0);
    EXPECT_TRUE(sortie.contains("[ available ]")) << sortie.toStdString();

    EXPECT_EQ(commun::Openssl_Execute(
                  QStringLiteral("x509 -in SigncertDER.cer -inform DER -out Certif-X.cer -outform PEM"), sortie),
              0);
    EXPECT_TRUE(Lit(programme + QStringLiteral("Certif-X.cer")).startsWith("-----BEGIN CERTIFICATE-----"));

    EXPECT_EQ(commun::Openssl_Execute(QStringLiteral("x509 -subject -in \"%1\"").arg(programme + "Certif-X.cer"), sortie), 0);
    // The expected subject has the slash form, with the two UTF-8 bytes of "é" written as
    // \xC3\xA9. This is the form that the added "-nameopt compat" asks for.
    EXPECT_TRUE(sortie.startsWith("subject=/C=FR/O=Cabinet m\\xC3\\xA9dical de test/CN=0751234567/SN=DUPONT/GN=H\\xC3\\xA9l\\xC3\\xA8ne\n"))
        << sortie.toStdString();
    EXPECT_TRUE(sortie.contains("\n-----BEGIN CERTIFICATE-----\n"));

    EXPECT_EQ(commun::Openssl_Execute(QStringLiteral("x509 -in \"Certif-X.cer\" -text -out OutVisu.txt "), sortie), 0);
    EXPECT_TRUE(Lit(programme + QStringLiteral("OutVisu.txt")).contains("Digital Signature"));
    // outVisu.txt and the OutVisu.txt above differ only in case and are two files here, so the
    // second check cannot pass on the first file's text.
    EXPECT_EQ(commun::Openssl_Execute(QStringLiteral("x509 -in \"SigncertDER.cer\" -inform DER -out inVisu.txt -outform PEM"), sortie), 0);
    EXPECT_EQ(commun::Openssl_Execute(QStringLiteral("x509 -in inVisu.txt -text -out outVisu.txt "), sortie), 0);
    EXPECT_TRUE(Lit(programme + QStringLiteral("outVisu.txt")).contains("Digital Signature"));

    // A signed message, made with the card's key file, for the viewer's lines.
    const Resultat s = Lance(QStringLiteral("/usr/bin/openssl"),
                             {QStringLiteral("smime"), QStringLiteral("-sign"), QStringLiteral("-signer"), carte.certificat,
                              QStringLiteral("-inkey"), carte.cle, QStringLiteral("-in"), programme + "cpsmsg.txt",
                              QStringLiteral("-nodetach"), QStringLiteral("-out"), programme + "SMsg.txt"},
                             env);
    ASSERT_EQ(s.code, 0) << s.erreurs.toStdString();
    // QFile::copy does not overwrite, so in.txt must not exist before this line.
    QFile::copy(programme + "SMsg.txt", programme + "in.txt");
    EXPECT_EQ(commun::Openssl_Execute(QStringLiteral("smime -pk7out -in in.txt -out out.txt"), sortie), 0);
    EXPECT_TRUE(Lit(programme + "out.txt").startsWith("-----BEGIN PKCS7-----"));
    EXPECT_EQ(commun::Openssl_Execute(QStringLiteral("pkcs7 -in out.txt -print_certs -out Certif-X.cer"), sortie), 0);
    // contains() and not startsWith(), because -print_certs writes the subject and issuer lines
    // ahead of the certificate.
    EXPECT_TRUE(Lit(programme + "Certif-X.cer").contains("-----BEGIN CERTIFICATE-----"));
    // With -verify, -signer names an output file: the signer's certificate replaces what
    // Certif-X.cer held.
    EXPECT_EQ(commun::Openssl_Execute(
                  QStringLiteral("smime -verify -CApath @CRLCA/ -in SMsg.txt -signer Certif-X.cer -out Msg.txt"), sortie),
              0);
    EXPECT_EQ(Lit(programme + "Msg.txt"), Lit(programme + "cpsmsg.txt"));
    // Without this removal the next comparison could pass on the file left by the first
    // verification.
    QFile::remove(programme + "Msg.txt");
    EXPECT_EQ(commun::Openssl_Execute(QStringLiteral("smime -verify -in SMsg.txt -noverify -out Msg.txt"), sortie), 0);
    EXPECT_EQ(Lit(programme + "Msg.txt"), Lit(programme + "cpsmsg.txt"));

    // The body of the signed message, base64, decodes.
    const QByteArray signe = Lit(programme + "SMsg.txt");
    // The first empty line ends the headers; skipping its two line feeds leaves the base64 body
    // alone.
    Ecrit(programme + "in.txt", signe.mid(signe.indexOf("\n\n") + 2));
    EXPECT_EQ(commun::Openssl_Execute(QStringLiteral("enc -d -base64 -in in.txt -out out.txt"), sortie), 0);
    EXPECT_TRUE(Lit(programme + "out.txt").startsWith("\x30"));

    // An authority the folder does not hold verifies nothing.
    QDir(programme + "@CRLCA").removeRecursively();
    const tavtest::Carte autre = Fabrique_Carte(racine + QStringLiteral("autre"));
    Autorite_Installe(programme, autre.autorite);
    // The same line succeeded above with the card's own authority, so the change of authority is
    // what makes it fail.
    EXPECT_NE(commun::Openssl_Execute(
                  QStringLiteral("smime -verify -CApath @CRLCA/ -in SMsg.txt -signer Certif-X.cer -out Msg.txt"), sortie),
              0);
}

TEST_F(AvecCarte, LaConsoleChargeLeMoteurEtSigneAvecLaCarte)
{
    certificat();
    Session session(front(), env, programme);
    EXPECT_EQ(session.invite(), "");
    session.envoie(ligneMoteur().toUtf8() + "\r\n");
    EXPECT_TRUE(session.invite().contains("[ available ]"));
    // This line runs in another child than the engine line, so the engine must be loaded again
    // from the configuration the console kept. The line ends in CR CR LF, and both CRs must go:
    // one left over would become part of the output file's name, and the read below would find
    // nothing.
    session.envoie(ligneSignature(QStringLiteral("1234")).toUtf8() + "\r\r\n");
    const QByteArray signature = session.invite();
    // Both output channels are merged, so an echo of the code or an error text that quotes it
    // would show up here.
    EXPECT_FALSE(signature.contains("1234")) << signature.toStdString();
    const QByteArray signe = Lit(programme + "cpsmsgsign.tvs");
    EXPECT_TRUE(signe.contains("smime-type=signed-data")) << signe.toStdString();

    // A wrong code: openssl fails (libp11 makes it crash); the console
    // goes on and leaves no empty signed file.
    session.envoie(ligneSignature(QStringLiteral("9999"), QStringLiteral("mauvais.tvs")).toUtf8() + "\r\r\n");
    EXPECT_TRUE(session.invite().contains("error in smime"));
    EXPECT_FALSE(QFile::exists(programme + "mauvais.tvs"));
    // A plain command after the failure shows that the console still answers, and quit must then
    // give 0 in spite of that failure.
    session.envoie("version\r\n");
    EXPECT_TRUE(session.invite().startsWith("OpenSSL 3"));
    EXPECT_EQ(session.quitte(), 0);

    QByteArray sortie;
    Ecrit(programme + "SMsg.txt", signe);
    EXPECT_EQ(commun::Openssl_Execute(
                  QStringLiteral("smime -verify -CApath @CRLCA/ -in SMsg.txt -signer Certif-X.cer -out Msg.txt"), sortie),
              0);
    // -nodetach put the message inside the signature, so the verification gives it back and it can
    // be compared byte for byte.
    EXPECT_EQ(Lit(programme + "Msg.txt"), Lit(programme + "cpsmsg.txt"));
    // The private configuration went with the console.
    EXPECT_TRUE(QDir(racine + "tmp").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

TEST_F(AvecCarte, LeCodeNePasseQueParLeTuyau)
{
    certificat();
    // The variable gives the path of the front that runs the recording program. Without it no
    // record would be written, so the test stops at once.
    const QString essai = qEnvironmentVariable("TAV_OPENSSL_ESSAI");
    ASSERT_FALSE(essai.isEmpty());
    Session session(essai, env, programme);
    EXPECT_EQ(session.invite(), "");
    session.envoie(ligneMoteur().toUtf8() + "\r\n");
    EXPECT_TRUE(session.invite().contains("[ available ]"));

    // The kept engine's configuration lives only while a child runs.
    EXPECT_TRUE(QDir(racine + "tmp").entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());

    // Removes the engine line's record, so that the count below concerns the signing line alone.
    for (const QString& f : QDir(racine + "appels").entryList(QDir::Files))
        QFile::remove(racine + "appels/" + f);
    session.envoie(ligneSignature(QStringLiteral("1234")).toUtf8() + "\r\r\n");
    EXPECT_FALSE(session.invite().contains("1234"));
    EXPECT_TRUE(Lit(programme + "cpsmsgsign.tvs").contains("smime-type=signed-data"));
    EXPECT_TRUE(QDir(racine + "tmp").entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_EQ(session.quitte(), 0);

    const QStringList appels = QDir(racine + "appels").entryList(QDir::Files);
    // Exactly one record: the signing line started one child, and quit started none.
    ASSERT_EQ(appels.size(), 1);
    const QByteArray appel = Lit(racine + "appels/" + appels.first());
    // The record holds its parts in a fixed order, [cmdline], [environ], [fd], [conf], and each is
    // cut out up to the heading of the next.
    const QByteArray cmdline = appel.mid(0, appel.indexOf("[environ]"));
    const QByteArray environ = appel.mid(appel.indexOf("[environ]"), appel.indexOf("[fd]") - appel.indexOf("[environ]"));
    const QByteArray fds = appel.mid(appel.indexOf("[fd]"), appel.indexOf("[conf]") - appel.indexOf("[fd]"));
    // The configuration: private to the user, the engine in it, no code.
    const QByteArray conf = appel.mid(appel.indexOf("[conf]"));
    EXPECT_TRUE(conf.startsWith("[conf]\nfichier 600\ndossier 700\n")) << conf.toStdString();
    EXPECT_TRUE(conf.contains("engine_id = \"pkcs11\"")) << conf.toStdString();
    EXPECT_FALSE(conf.contains("1234"));
    EXPECT_FALSE(cmdline.contains("1234")) << cmdline.toStdString();
    // The record has a line feed wherever the command line had a NUL, so this text matches two
    // whole arguments side by side.
    EXPECT_TRUE(cmdline.contains("\n-passin\nfd:3\n")) << cmdline.toStdString();
    // Its environment is the console's, with the engines' configuration.
    QStringList attendu;
    for (const QString& k : env.keys())
        attendu << k + '=' + env.value(k);
    attendu.sort();
    // mid(1) drops the [environ] heading. OPENSSL_CONF is then taken out and checked by its
    // beginning alone, since env does not hold it; both lists are sorted so that order does not
    // matter.
    QStringList obtenu = QString::fromUtf8(environ).split('\n', Qt::SkipEmptyParts).mid(1);
    QString reglage;
    for (const QString& v : obtenu) {
        if (v.startsWith(QStringLiteral("OPENSSL_CONF=")))
            reglage = v;
    }
    obtenu.removeAll(reglage);
    obtenu.sort();
    EXPECT_EQ(obtenu, attendu);
    EXPECT_TRUE(reglage.startsWith(QStringLiteral("OPENSSL_CONF=") + racine + "tmp/tav-openssl-")) << reglage.toStdString();
    // The code comes on a pipe; no descriptor of the child is a file.
    EXPECT_TRUE(fds.contains("\n3 pipe:[")) << fds.toStdString();
    // "/proc/" is accepted because the recorder lists its own descriptors: the folder it has open
    // for that shows up among them.
    for (const QByteArray& l : fds.split('\n').mid(1)) {
        if (!l.isEmpty()) {
            EXPECT_TRUE(l.contains("pipe:[") || l.contains("/dev/null") || l.contains("/proc/")) << l.toStdString();
        }
    }

    // As a one-shot command too, the code goes to the child on the pipe.
    for (const QString& f : QDir(racine + "appels").entryList(QDir::Files))
        QFile::remove(racine + "appels/" + f);
    const Resultat r = Lance(essai,
                             {QStringLiteral("rsa"), QStringLiteral("-in"), carte.cle, QStringLiteral("-passin"),
                              QStringLiteral("pass:1234"), QStringLiteral("-noout")},
                             env, 30000, programme);
    EXPECT_EQ(r.code, 0) << r.erreurs.toStdString();
    const QStringList uniques = QDir(racine + "appels").entryList(QDir::Files);
    ASSERT_EQ(uniques.size(), 1);
    const QByteArray unique = Lit(racine + "appels/" + uniques.first());
    // The whole record is searched, so the code must be absent from the environment as well as
    // from the command line.
    EXPECT_FALSE(unique.contains("1234")) << unique.toStdString();
    EXPECT_TRUE(unique.contains("\n-passin\nfd:3\n"));
}
