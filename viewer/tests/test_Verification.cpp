// The verification against the real openssl, without a window, one row per
// kind of signed file: verdict, names, signers, document and messages.
#include "Dialogues.h"
#include "FabriqueTvs.h"
#include "MedOutil.h"
#include "Plateforme.h"
#include "TestOutils.h"
#include "Travail.h"
#include "Verification.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace visualiseur;
using namespace tavtest;

namespace {

// Registration happens during static initialisation, before any test runs, and googletest owns and
// deletes the environment. The variable exists just to make that call, hence maybe_unused.
[[maybe_unused]] auto* const kEnvQt = ::testing::AddGlobalTestEnvironment(new tavtest::EnvQt);

// Setup signs this text and the tests build it again to compare it with what is handed out, so it
// must give the same bytes at every call. Its first line is 62 characters before the line end: the
// altered file takes its search pattern from the first 57 bytes and needs them to stay within
// fixed text.
QByteArray document()
{
    QByteArray d = "Premiere ligne du document signe, assez longue pour une ligne.\r\n";
    for (int i = 0; i < 200; ++i)
        d += "Ligne " + QByteArray::number(i) + " du compte rendu.\r\n";
    return d;
}

// How the program folder stands: its authorities, or its openssl missing.
// With revocation lists: the authority's own naming the revoked signer, its
// own gone out of date, another authority's.
enum class Autorites { Normales, Vides, Absentes, VidesCertFile, SansLiens, SansOpenssl, Crl, CrlPerimee, CrlAutre };
// What a case expects to be handed out: the signed text byte for byte, a text of the same size
// with other bytes, or no document at all.
enum class Doc { Original, Altere, Aucun };

// All that setup makes, shared by the tests of the suite. The certificates, keys, lists and signed
// files live under dir, which is deleted with this object, so none of the paths kept here may be
// used after it.
struct Fabrique {
    QTemporaryDir dir;
    Carte carte;
    QString crl, crlPerimee, crlAutre;
    QByteArray deux; // the S/MIME text of two signers
    // Builds the path and nothing more. Setup writes under the same short names that the tables
    // use to read, so a name changed on one side must change on the other.
    QString tvs(const QString& nom) const { return dir.path() + '/' + nom + QStringLiteral(".tvs"); }
};

// Set while the suite runs and null otherwise. verifie() reads it without a test, so it can be
// called from tests of the Verdicts fixture and not from elsewhere.
Fabrique* g = nullptr;

struct Vue {
    // A list rather than a bool, so that a verdict given twice, or not at all, makes a comparison
    // with a single value fail.
    QList<bool> verdicts; // as given to the window, in order
    visualiseur::Resultat r;
    QByteArray document;
    bool documentPresent = false;
    QStringList messages; // the message boxes and the error that ended it
};

// Runs the verification of a file in a program folder of its own.
// commandes: when given, receives the openssl runs, each as its sub-command
// and the options that tell the runs apart.
Vue verifie(const QString& tvs, Autorites autorites, const QString& racine, QStringList* commandes = nullptr)
{
    // The steps below delete, rename and add files in the program folder, so the run works on a
    // copy under racine. The caller gives a racine of its own to each run, or one case would
    // inherit the state of another. Names are appended straight to the returned path, which
    // therefore has to end with a separator.
    const QString prog = Copie_Dossier_Programme(racine + QStringLiteral("/prog"));
    QDir crlca(prog + QStringLiteral("@CRLCA"));
    // QDir::System is needed to list symbolic links whose target is gone. The hash links may
    // become such links, and without the flag they could stay behind in a folder meant to be
    // empty.
    for (const QString& f : crlca.entryList(QDir::Files | QDir::System))
        crlca.remove(f);
    // The authority goes in for the ordinary case, for the missing openssl and for the three with
    // revocation lists. The missing openssl case thus fails for that reason and not for want of an
    // authority.
    if (autorites != Autorites::Vides && autorites != Autorites::Absentes && autorites != Autorites::VidesCertFile
        && autorites != Autorites::SansLiens)
        Autorite_Installe(prog, g->carte.autorite);
    // The list is added beside the authority, not in its place: the signer's chain must still be
    // found, so that the list alone decides the verdict.
    if (autorites == Autorites::Crl || autorites == Autorites::CrlPerimee || autorites == Autorites::CrlAutre)
        Autorite_Installe(prog, autorites == Autorites::Crl ? g->crl
                                : autorites == Autorites::CrlPerimee ? g->crlPerimee : g->crlAutre);
    if (autorites == Autorites::SansOpenssl)
        QFile::remove(prog + QStringLiteral("openssl"));
    // A certificate dropped there by hand, without its hash link.
    if (autorites == Autorites::SansLiens)
        QFile::copy(g->carte.autorite, crlca.filePath(QStringLiteral("autorite.pem")));
    // Here the folder itself goes, whereas Vides leaves it in place with nothing in it. Both must
    // end in a refusal.
    if (autorites == Autorites::Absentes)
        crlca.removeRecursively();
    // openssl takes its default authorities from this variable, and child processes inherit it. It
    // names the very authority that would make the file valid, yet the table expects a refusal:
    // authorities from outside the program folder must not count.
    if (autorites == Autorites::VidesCertFile)
        qputenv("SSL_CERT_FILE", g->carte.autorite.toUtf8());
    // The log is kept next to the program folder, not inside it, so it adds nothing to what the
    // verification finds there.
    const QString journal = racine + QStringLiteral("/openssl.txt");
    if (commandes) {
        // A script takes the place of openssl, adds its arguments to the log as one line, then
        // becomes the real program through exec, so output and exit status are the real ones. "$@"
        // passes the arguments on unchanged, while "$*" flattens them with spaces for the log. The
        // paths are put between single quotes, so they must not contain one.
        QFile::rename(prog + QStringLiteral("openssl"), prog + QStringLiteral("openssl.reel"));
        Script_Ecrit(prog + QStringLiteral("openssl"), "#!/bin/sh\necho \"$*\" >> '" + QFile::encodeName(journal)
                                                           + "'\nexec '" + QFile::encodeName(prog) + "openssl.reel' \"$@\"\n");
    }
    // This setting outlives the function, unlike the session, which is why it is put back to an
    // empty path after the run.
    commun::Repertoire_Programme_Fixe(prog);
    Vue v;
    QString erreur;
    // Must exist before the verification starts and outlive it: its texts are read after the
    // session has ended.
    tavtest::Repondeur repondeur;
    {
        // The inner block ends the session before the environment variable and the program folder
        // are put back. The document is read, and the leftovers looked for, while the session
        // still lives.
        Session session(prog);
        try {
            // The callback writes straight into v.verdicts, so a verdict given before an exception
            // is kept. The result is assigned on normal return alone: after an exception v.r keeps
            // its default values, and the error text is carried by erreur.
            v.r = Verification(session, Poste{nullptr, [&v](bool valide) { v.verdicts << valide; }}).Execute(tvs);
        } catch (const commun::Erreur& e) {
            erreur = e.texte();
        }
        const QString chemin = session.Pieces() + v.r.document;
        // With an empty name, chemin would be the folder of the pieces itself, so the name is
        // tested first, and then that the path is a regular file.
        v.documentPresent = !v.r.document.isEmpty() && QFileInfo(chemin).isFile();
        if (v.documentPresent)
            v.document = Lit(chemin);
        // Nothing of the verification is left behind.
        const QStringList temp = QDir(prog + QStringLiteral("@Temp")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        for (const QString& e : temp)
            EXPECT_FALSE(e.endsWith(QLatin1String(".travail"))) << e.toStdString();
    }
    qunsetenv("SSL_CERT_FILE");
    commun::Repertoire_Programme_Fixe(QString());
    // The boxes come first and the error that ended the run last. The table searches the joined
    // text, so a case need not say which of the two ways a message took.
    v.messages = repondeur.textes();
    if (!erreur.isEmpty())
        v.messages << erreur;
    if (commandes) {
        // The options are added in the order of this list, not in that of the command line. An
        // option missing here leaves two different runs with the same short name.
        static const QStringList kDistinctives = {QStringLiteral("-text"), QStringLiteral("-subject"),
                                                  QStringLiteral("-issuer_hash"), QStringLiteral("-noverify"),
                                                  QStringLiteral("-crl_check")};
        // The log ends with a line break, so the split gives a last empty entry, which is skipped
        // below.
        for (const QByteArray& l : Lit(journal).split('\n')) {
            const QStringList mots = QString::fromUtf8(l).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (mots.isEmpty())
                continue;
            QString c = mots.first();
            // For example "x509 -noout -text -in /a/certif-x-1.cer" becomes "x509 -text
            // certif-x-1.cer": the sub-command, the option found in the list, then the file name
            // without its folder, since folders change from run to run.
            for (const QString& o : kDistinctives) {
                if (mots.contains(o))
                    c += QLatin1Char(' ') + o;
            }
            // The certificate a dump is made of.
            if (mots.contains(QStringLiteral("-text")))
                c += QLatin1Char(' ') + QFileInfo(mots.value(mots.indexOf(QStringLiteral("-in")) + 1)).fileName();
            *commandes << c;
        }
    }
    return v;
}

} // namespace

class Verdicts : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. The tests read these files and change none of
    // them, so their order does not matter.
    static void SetUpTestSuite()
    {
        g = new Fabrique;
        const QString d = g->dir.path();
        g->carte = Fabrique_Carte(d + QStringLiteral("/carte"));
        const Cle ca{g->carte.autorite, g->carte.autoriteCle};
        const QByteArray message = Message_Signataire({{"compte-rendu.txt", document()}});
        const QByteArray valide = Signe(d + QStringLiteral("/s1"), message, g->carte.certificat, g->carte.cle);
        Tvs_Ecrit(g->tvs(QStringLiteral("valide")), valide);
        // One byte of the document's text, inside what is signed.
        Tvs_Ecrit(g->tvs(QStringLiteral("altere")), Contenu_Altere(valide, document().left(57).toBase64().left(40)));

        // The certificate of this second authority is not installed in any program folder. A file
        // signed under it has a correct signature but an unknown issuer, which must be enough to
        // refuse it.
        const Cle autre = Autorite_Fabrique(d + QStringLiteral("/autre"), QStringLiteral("Autre autorite"));
        const Cle etranger = Certificat_Fabrique(d + QStringLiteral("/autre"), QStringLiteral("etranger"), autre,
                                                 QStringLiteral("/C=FR/SN=ETRANGER/GN=EVE"));
        Tvs_Ecrit(g->tvs(QStringLiteral("etranger")),
                  Signe(d + QStringLiteral("/s2"), message, etranger.certificat, etranger.cle));
        // The validity window is closed whatever the day of the run. Authority, usage and
        // signature are all in order, so the date alone causes the refusal.
        const Cle expire = Certificat_Fabrique(d + QStringLiteral("/ca"), QStringLiteral("expire"), ca,
                                               QStringLiteral("/C=FR/SN=ANCIEN/GN=PAUL"),
                                               QStringLiteral("digitalSignature"),
                                               {QStringLiteral("20200101000000Z"), QStringLiteral("20210101000000Z")});
        Tvs_Ecrit(g->tvs(QStringLiteral("expire")), Signe(d + QStringLiteral("/s3"), message, expire.certificat, expire.cle));
        // Allowed to encipher keys and not to sign: the signature itself verifies, and the verdict
        // must still be negative because of the usage.
        const Cle chiffre = Certificat_Fabrique(d + QStringLiteral("/ca"), QStringLiteral("chiffre"), ca,
                                                QStringLiteral("/C=FR/SN=CHIFFRE/GN=LEA"),
                                                QStringLiteral("keyEncipherment"));
        Tvs_Ecrit(g->tvs(QStringLiteral("sansds")), Signe(d + QStringLiteral("/s4"), message, chiffre.certificat, chiffre.cle));
        // Another certificate with digital signature, put last after signing.
        const Cle tiers = Certificat_Fabrique(d + QStringLiteral("/ca"), QStringLiteral("tiers"), ca,
                                              QStringLiteral("/C=FR/SN=MARTIN/GN=PAUL"));
        // The extra certificate travels in the signature without signing anything. Once the order
        // is reversed it stands after the signer's, so code that took the last certificate for the
        // signer would show MARTIN PAUL instead of DUPONT Hélène.
        const QByteArray avecTiers =
            Signe(d + QStringLiteral("/s5"), message, g->carte.certificat, g->carte.cle, tiers.certificat);
        const QByteArray inverse = Certificats_Inverses(avecTiers);
        Ecrit(d + QStringLiteral("/inverse.txt"), inverse);
        // The inner call runs first, being an argument of the outer one: it writes inverse.p7 and
        // prints nothing when it succeeds. Any output makes the outer call get an empty path, and
        // the check that follows then fails for want of MARTIN.
        const QByteArray ordre = Openssl({QStringLiteral("pkcs7"), QStringLiteral("-print_certs"), QStringLiteral("-noout"),
                                          QStringLiteral("-in"),
                                          QString::fromUtf8(Openssl({QStringLiteral("smime"), QStringLiteral("-pk7out"),
                                                                     QStringLiteral("-in"), d + QStringLiteral("/inverse.txt"),
                                                                     QStringLiteral("-out"), d + QStringLiteral("/inverse.p7")}))
                                              .isEmpty()
                                              ? d + QStringLiteral("/inverse.p7")
                                              : QString()});
        EXPECT_GT(ordre.lastIndexOf("SN = MARTIN"), ordre.indexOf("SN = DUPONT")) << ordre.toStdString();
        Tvs_Ecrit(g->tvs(QStringLiteral("inverse")), inverse);
        // Names hidden in other values, and names in each string type.
        const struct {
            const char* fichier;
            // "\\/" reaches openssl as "\/", a slash that belongs to the value instead of starting
            // a new field. In injO the organisation is thus the text "ACME/SN=DURAND", while the
            // real names are MARTIN and ALICE. In injSN the surname itself is "MARTIN/GN=PIERRE"
            // and must come out whole.
            const char* sujet;
            // Chooses the string type the names are stored in. The accented rows differ in it, and
            // the table expects correctly decoded letters from all of them.
            QByteArray masque;
        } signataires[] = {
            {"injO", "/C=FR/O=ACME\\/SN=DURAND/OU=Service\\/GN=PIERRE/CN=0751234567/SN=MARTIN/GN=ALICE", "utf8only"},
            {"injOU", "/C=FR/O=ACME/OU=Service\\/SN=DURAND\\/GN=PIERRE/CN=0751234567/SN=MARTIN/GN=ALICE", "utf8only"},
            {"injCN", "/C=FR/CN=0751234567\\/SN=DURAND\\/GN=PIERRE/SN=MARTIN/GN=ALICE", "utf8only"},
            {"injSN", "/C=FR/CN=0751234567/SN=MARTIN\\/GN=PIERRE/GN=ALICE", "utf8only"},
            {"utf8", "/C=FR/CN=0751234567/SN=LEFÈVRE/GN=Hélène", "utf8only"},
            {"bmp", "/C=FR/CN=0751234567/SN=LEFÈVRE/GN=ÉLISE", "MASK:0x800"},
            {"latin1", "/C=FR/CN=0751234567/SN=FRANÇOIS/GN=Zoë", "MASK:0x4"},
        };
        // fichier serves as certificate name, signing folder and .tvs name at once, so it must be
        // unique among the files made here.
        for (const auto& n : signataires) {
            const QString f = QLatin1String(n.fichier);
            const Cle c = Certificat_Fabrique(d + QStringLiteral("/ca"), f, ca, QString::fromUtf8(n.sujet),
                                              QStringLiteral("digitalSignature"), {}, {n.masque, {}});
            Tvs_Ecrit(g->tvs(f), Signe(d + QStringLiteral("/s-") + f, message, c.certificat, c.cle));
        }
        // MD5 refused, as the message's digest and as the certificate's;
        // SHA-1 kept for both.
        Tvs_Ecrit(g->tvs(QStringLiteral("md5")), Signe(d + QStringLiteral("/s-md5"), message, g->carte.certificat,
                                                        g->carte.cle, {}, {QStringLiteral("-md"), QStringLiteral("md5")}));
        // Here the weak digest is in the certificate's own signature, whereas the md5 file has it
        // in the message's. Two separate files show that each place is enough for a refusal.
        const Cle md5 = Certificat_Fabrique(d + QStringLiteral("/ca"), QStringLiteral("certmd5"), ca,
                                            QStringLiteral("/C=FR/SN=FAIBLE/GN=MAX"), QStringLiteral("digitalSignature"),
                                            {}, {"utf8only", QStringLiteral("-md5")});
        Tvs_Ecrit(g->tvs(QStringLiteral("certmd5")),
                  Signe(d + QStringLiteral("/s-certmd5"), message, md5.certificat, md5.cle));
        const Cle sha1 = Certificat_Fabrique(d + QStringLiteral("/ca"), QStringLiteral("certsha1"), ca,
                                             QStringLiteral("/C=FR/SN=ANCIEN/GN=JULES"),
                                             QStringLiteral("digitalSignature"), {}, {"utf8only", QStringLiteral("-sha1")});
        Tvs_Ecrit(g->tvs(QStringLiteral("sha1")), Signe(d + QStringLiteral("/s-sha1"), message, sha1.certificat,
                                                         sha1.cle, {}, {QStringLiteral("-md"), QStringLiteral("sha1")}));
        // A revoked signer, and the lists that name it or not.
        const Cle revoque = Certificat_Fabrique(d + QStringLiteral("/ca"), QStringLiteral("revoque"), ca,
                                                QStringLiteral("/C=FR/SN=RAYE/GN=LUC"));
        Tvs_Ecrit(g->tvs(QStringLiteral("revoque")),
                  Signe(d + QStringLiteral("/s-revoque"), message, revoque.certificat, revoque.cle));
        // The first list names the signer and comes from the right authority, so it must refuse
        // him. The second names nobody and is merely out of date, so a refusal of the valid file
        // can come from its age alone. The third names the same certificate but under another
        // authority, and must change nothing.
        g->crl = Revocations_Fabrique(d + QStringLiteral("/ca"), ca, {revoque.certificat});
        g->crlPerimee = Revocations_Fabrique(d + QStringLiteral("/ca"), ca, {}, QStringLiteral("20210101000000Z"));
        g->crlAutre = Revocations_Fabrique(d + QStringLiteral("/autre"), autre, {revoque.certificat});

        // Valid files with nothing to hand out, or a name in the extended
        // form only: a NUL in the content's headers ends what is read.
        const QByteArray nom = "Content-Type: application/octet-stream;\r\n        name=\"compte-rendu.txt\"\r\n";
        const QByteArray disposition = "Content-Disposition: attachment;\r\n        filename=\"compte-rendu.txt\"\r\n";
        // Works on a copy of the message. Both patterns must match the generated headers to the
        // byte, line breaks included: a header that did not match would stay as it was and keep
        // its plain name.
        const auto etendu = [&](const QByteArray& valeur) {
            return QByteArray(message)
                .replace(nom, "Content-Type: application/octet-stream\r\n")
                .replace(disposition, "Content-Disposition: attachment;\r\n        filename*=" + valeur + "\r\n");
        };
        const struct {
            const char* fichier;
            // The extended form is charset, language (empty here) and percent-encoded bytes:
            // "m%C3%A9dical" gives "médical". In the NUL row the length 32 is explicit, 19 bytes
            // for the first header line and 13 for the second, because a text taken without a
            // length would stop at the NUL.
            QByteArray message;
        } contenus[] = {
            {"rfc2231", etendu("UTF-8''compte%20rendu%20m%C3%A9dical.txt")},
            {"charset", etendu("x-inconnu''compte-rendu.txt")},
            {"nul", QByteArray(message).replace("MIME-Version: 1.0\r\n",
                                                QByteArray("MIME-Version: 1.0\r\nX-Note: a\0b\r\n", 32))},
        };
        // Signed as binary: openssl's text mode would end the line at the NUL.
        for (const auto& c : contenus)
            Tvs_Ecrit(g->tvs(QLatin1String(c.fichier)),
                      Signe(d + QStringLiteral("/s-") + QLatin1String(c.fichier), c.message, g->carte.certificat,
                            g->carte.cle, {}, {QStringLiteral("-binary")}));
        // Two signers: both trusted, or the second from another authority.
        g->deux = Signe(d + QStringLiteral("/s-deux"), message, g->carte.certificat, g->carte.cle, {},
                        {QStringLiteral("-signer"), tiers.certificat, QStringLiteral("-inkey"), tiers.cle});
        Tvs_Ecrit(g->tvs(QStringLiteral("deux")), g->deux);
        // One signer is trusted and the other is not: the table expects the whole file to be
        // refused, without any name.
        Tvs_Ecrit(g->tvs(QStringLiteral("mixte")),
                  Signe(d + QStringLiteral("/s-mixte"), message, g->carte.certificat, g->carte.cle, {},
                        {QStringLiteral("-signer"), etranger.certificat, QStringLiteral("-inkey"), etranger.cle}));

        // Written as it stands, without the wrapping Tvs_Ecrit gives, so the failure comes at
        // decompression, with zlib's "data error". The next file does decompress, but holds plain
        // text and no signature.
        Ecrit(g->tvs(QStringLiteral("paszlib")), "Ceci n'est pas un flux zlib.\r\n");
        Tvs_Ecrit(g->tvs(QStringLiteral("passigne")), "MIME-Version: 1.0\r\nContent-Type: text/plain\r\n\r\nbonjour\r\n");
    }
    static void TearDownTestSuite()
    {
        // Destroying the object also removes its temporary folder with everything made in it.
        delete g;
        g = nullptr;
    }
};

TEST_F(Verdicts, Table)
{
    const QString nom = QStringLiteral("DUPONT");
    // The card's GN is UTF-8 "Hélène".
    const QString prenom = QStringLiteral("Hélène");
    // The last three fields have defaults, so most rows stop at the message. The order of the
    // fields matters, as the rows are filled by position.
    struct Cas {
        const char* fichier;
        Autorites autorites;
        bool valide;
        QString nom, prenom;
        Doc doc;
        QString message;
        int signataires = 1; // when valid
        QStringList avis = {};
        QString nomDocument = QStringLiteral("compte-rendu.txt");
    };
    const QStringList sansDocument{QString::fromUtf8(kSansDocument)};
    // A refused file still hands out its document when one can be read, as the altered and
    // untrusted rows show. Conversely a valid one may have none, and then a notice is expected in
    // avis.
    const Cas cas[] = {
        {"valide", Autorites::Normales, true, nom, prenom, Doc::Original, {}},
        {"altere", Autorites::Normales, false, {}, {}, Doc::Altere, {}},
        {"etranger", Autorites::Normales, false, {}, {}, Doc::Original, {}},
        {"expire", Autorites::Normales, false, {}, {}, Doc::Original, {}},
        {"sansds", Autorites::Normales, false, {}, {}, Doc::Original, {}},
        {"valide", Autorites::Vides, false, {}, {}, Doc::Original, {}},
        {"valide", Autorites::Absentes, false, {}, {}, Doc::Original, {}},
        {"valide", Autorites::VidesCertFile, false, {}, {}, Doc::Original, {}},
        {"paszlib", Autorites::Normales, false, {}, {}, Doc::Aucun, QStringLiteral("data error")},
        {"passigne", Autorites::Normales, false, {}, {}, Doc::Aucun, {}},
        {"inverse", Autorites::Normales, true, nom, prenom, Doc::Original, {}},
        {"valide", Autorites::SansLiens, true, nom, prenom, Doc::Original, {}},
        {"valide", Autorites::SansOpenssl, false, {}, {}, Doc::Aucun, QStringLiteral("Fichier introuvable")},
        {"injO", Autorites::Normales, true, QStringLiteral("MARTIN"), QStringLiteral("ALICE"), Doc::Original, {}},
        {"injOU", Autorites::Normales, true, QStringLiteral("MARTIN"), QStringLiteral("ALICE"), Doc::Original, {}},
        {"injCN", Autorites::Normales, true, QStringLiteral("MARTIN"), QStringLiteral("ALICE"), Doc::Original, {}},
        {"injSN", Autorites::Normales, true, QStringLiteral("MARTIN/GN=PIERRE"), QStringLiteral("ALICE"), Doc::Original,
         {}},
        {"utf8", Autorites::Normales, true, QStringLiteral("LEFÈVRE"), QStringLiteral("Hélène"), Doc::Original, {}},
        {"bmp", Autorites::Normales, true, QStringLiteral("LEFÈVRE"), QStringLiteral("ÉLISE"), Doc::Original, {}},
        {"latin1", Autorites::Normales, true, QStringLiteral("FRANÇOIS"), QStringLiteral("Zoë"), Doc::Original, {}},
        {"md5", Autorites::Normales, false, {}, {}, Doc::Original, {}},
        {"certmd5", Autorites::Normales, false, {}, {}, Doc::Original, {}},
        {"sha1", Autorites::Normales, true, QStringLiteral("ANCIEN"), QStringLiteral("JULES"), Doc::Original, {}},
        {"revoque", Autorites::Normales, true, QStringLiteral("RAYE"), QStringLiteral("LUC"), Doc::Original, {}},
        {"revoque", Autorites::Crl, false, {}, {}, Doc::Original, {}},
        {"revoque", Autorites::CrlAutre, true, QStringLiteral("RAYE"), QStringLiteral("LUC"), Doc::Original, {}},
        {"valide", Autorites::Crl, true, nom, prenom, Doc::Original, {}},
        {"valide", Autorites::CrlPerimee, false, {}, {}, Doc::Original, {}},
        {"rfc2231", Autorites::Normales, true, nom, prenom, Doc::Original, {}, 1, {},
         QStringLiteral("compte rendu médical.txt")},
        {"charset", Autorites::Normales, true, nom, prenom, Doc::Aucun, {}, 1, sansDocument},
        {"nul", Autorites::Normales, true, nom, prenom, Doc::Aucun, {}, 1, sansDocument},
        {"mixte", Autorites::Normales, false, {}, {}, Doc::Original, {}},
    };
    // Numbers the folders cas0, cas1 and so on, because the same file appears in several rows and
    // its name alone would not keep them apart.
    int i = 0;
    for (const Cas& c : cas) {
        // The label shows the position in Autorites, counted from 0: "revoque (6)" is the row with
        // Crl. Inserting an enumerator shifts these numbers.
        const QString quoi = QStringLiteral("%1 (%2)").arg(QLatin1String(c.fichier)).arg(int(c.autorites));
        SCOPED_TRACE(quoi.toStdString());
        const Vue v = verifie(g->tvs(QLatin1String(c.fichier)), c.autorites,
                              g->dir.path() + QStringLiteral("/cas") + QString::number(i++));
        // The verdict is given once, as it is found.
        EXPECT_EQ(v.verdicts, QList<bool>{c.valide});
        EXPECT_EQ(v.r.valide, c.valide);
        // Refused rows expect empty names: a signer who was not accepted must not be shown.
        EXPECT_EQ(v.r.nom, c.nom);
        EXPECT_EQ(v.r.prenom, c.prenom);
        EXPECT_EQ(v.r.signataires, c.valide ? c.signataires : 0);
        EXPECT_EQ(Avis(v.r), c.avis);
        switch (c.doc) {
        case Doc::Original:
            EXPECT_TRUE(v.documentPresent);
            EXPECT_EQ(v.r.document, c.nomDocument);
            EXPECT_EQ(v.document, document());
            break;
        case Doc::Altere:
            EXPECT_TRUE(v.documentPresent);
            EXPECT_NE(v.document, document());
            // The same size shows that the content was changed in place and handed out whole, not
            // cut short at the altered byte.
            EXPECT_EQ(v.document.size(), document().size());
            break;
        case Doc::Aucun:
            EXPECT_FALSE(v.documentPresent);
            EXPECT_TRUE(v.r.document.isEmpty());
            break;
        }
        // An empty message is a check too: no box and no error may appear, even for a refused
        // file.
        if (c.message.isEmpty())
            EXPECT_TRUE(v.messages.isEmpty()) << v.messages.join('|').toStdString();
        else
            EXPECT_TRUE(v.messages.join('|').contains(c.message)) << v.messages.join('|').toStdString();
    }
}


// Two trusted signers: the names of the first, in the order the signature
// holds them (the one openssl lists first), and the count told.
TEST_F(Verdicts, DeuxSignataires)
{
    // The signers' order in the signature is not fixed by the order of the options, so the
    // expected name is asked of openssl instead of being written here. -noverify skips the check
    // of the chain, and -signer writes the signers' certificates to a file.
    const QString d = g->dir.path() + QStringLiteral("/deux");
    QDir().mkpath(d);
    Ecrit(d + QStringLiteral("/deux.txt"), g->deux);
    Openssl({QStringLiteral("smime"), QStringLiteral("-verify"), QStringLiteral("-noverify"), QStringLiteral("-in"),
             d + QStringLiteral("/deux.txt"), QStringLiteral("-signer"), d + QStringLiteral("/signataires.pem"),
             QStringLiteral("-out"), d + QStringLiteral("/contenu.txt")});
    // x509 reads the first certificate of the file and ignores the rest. With RFC2253 the subject
    // prints as "SN=DUPONT", without the spaces looked for in the check of the reversed file.
    const QByteArray premier = Openssl({QStringLiteral("x509"), QStringLiteral("-noout"), QStringLiteral("-subject"),
                                        QStringLiteral("-nameopt"), QStringLiteral("RFC2253"), QStringLiteral("-in"),
                                        d + QStringLiteral("/signataires.pem")});
    const bool carte = premier.contains("SN=DUPONT");
    // Stops the test if neither name is found. Otherwise carte would be false and MARTIN expected
    // without any ground.
    ASSERT_TRUE(carte || premier.contains("SN=MARTIN")) << premier.toStdString();
    const Vue v = verifie(g->tvs(QStringLiteral("deux")), Autorites::Normales, d);
    EXPECT_TRUE(v.r.valide);
    EXPECT_EQ(v.r.nom, carte ? QStringLiteral("DUPONT") : QStringLiteral("MARTIN"));
    EXPECT_EQ(v.r.prenom, carte ? QStringLiteral("Hélène") : QStringLiteral("PAUL"));
    EXPECT_EQ(v.r.signataires, 2);
    // Two signers bring a notice, while the table's valid rows with one signer expect none about
    // their number.
    EXPECT_EQ(Avis(v.r), QStringList{Texte_Signataires(2)});
    EXPECT_EQ(v.document, document());
}

// The openssl runs in their order, each once: the signer's certificate is
// not dumped again, the issuer asked only when @CRLCA/ holds revocation
// lists, the content taken out again only when the verdict is not valid.
TEST_F(Verdicts, ChaqueCommandeUneFois)
{
    // The trailing underscore keeps this name from hiding the function verifie(), which is called
    // further down.
    const QString base64 = QStringLiteral("enc"), certificats = QStringLiteral("pkcs7"),
                  verifie_ = QStringLiteral("smime"), sujet = QStringLiteral("x509 -subject");
    // The certificates are numbered from 1 in the order they are taken out, so in the reversed
    // file the signer's is number 2 and both are dumped.
    const auto dump = [](int n) { return QStringLiteral("x509 -text certif-x-%1.cer").arg(n); };
    const struct {
        const char* fichier;
        Autorites autorites;
        // The rows share the first steps and part after smime: a valid file goes on to the
        // subject, a refused one to a second smime that skips the chain check and takes the
        // content out. With a list present, the issuer's hash and a check against the list come in
        // between.
        QStringList commandes;
    } cas[] = {
        {"valide", Autorites::Normales, {base64, certificats, dump(1), verifie_, sujet}},
        {"inverse", Autorites::Normales, {base64, certificats, dump(1), dump(2), verifie_, sujet}},
        {"valide", Autorites::Crl,
         {base64, certificats, dump(1), verifie_, QStringLiteral("x509 -issuer_hash"),
          QStringLiteral("smime -crl_check"), sujet}},
        {"altere", Autorites::Normales,
         {base64, certificats, dump(1), verifie_, QStringLiteral("smime -noverify")}},
    };
    int i = 0;
    for (const auto& c : cas) {
        SCOPED_TRACE(c.fichier);
        QStringList commandes;
        verifie(g->tvs(QLatin1String(c.fichier)), c.autorites,
                g->dir.path() + QStringLiteral("/commandes") + QString::number(i++), &commandes);
        // The whole lists are compared, so a run that is repeated, missing, added or out of order
        // makes the case fail.
        EXPECT_EQ(commandes, c.commandes) << commandes.join('|').toStdString();
    }
}
