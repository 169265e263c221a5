// The MIME reader and the message-text operations, on the signer's exact
// message and on damaged or hostile ones.
#include "Courrier.h"
#include "FabriqueTvs.h"
#include "Lignes.h"
#include "MimeLecteur.h"
#include "Plateforme.h"
#include "TestOutils.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace visualiseur;
using tavtest::Piece;

namespace {

// Repeatable binary content: 11, 48, 85 and so on. As 37 is odd, each run of 256 bytes holds every
// byte value once, zeros and line ends included.
QByteArray octets(int n)
{
    QByteArray b;
    for (int i = 0; i < n; ++i)
        b += char((i * 37 + 11) & 0xFF);
    return b;
}

// Keeps what the reader answered (nom) apart from what it left on disk (fichiers), so a test can
// catch a file written without being named.
struct Extraction {
    QString nom;
    QStringList fichiers;
    QString dossier;
};

Extraction extrait(const QByteArray& message, const QString& dossier, const QString& mode = QStringLiteral("PJ"),
                   const QString& html = QString())
{
    MimeMessage m;
    TransfertToIdMessage(m, message);
    Extraction e;
    e.dossier = dossier + QStringLiteral("/pj");
    e.nom = Mail_Parts_Decompose(m, mode, !message.isEmpty(), {e.dossier, html});
    // Hidden and System bring in dot files and broken links, which a plain listing would leave
    // out. A folder that was not made gives an empty list.
    e.fichiers = QDir(e.dossier).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    return e;
}

} // namespace

TEST(MimeLecteur, MessageDuSignataire)
{
    const QByteArray doc = "%PDF-1.4 document\r\n";
    MimeMessage m;
    TransfertToIdMessage(m, tavtest::Message_Signataire({{"doc.pdf", doc}}));
    // The signer's empty text part counts too, so its first attachment is part 1.
    ASSERT_EQ(m.Nombre(), 2);
    EXPECT_EQ(m.Partie(0).genre, MimePartie::Texte);
    EXPECT_EQ(m.Partie(1).genre, MimePartie::PieceJointe);
    EXPECT_EQ(m.Partie(1).nomFichier, "doc.pdf");
    EXPECT_EQ(m.Partie(1).encodage, "base64");
}

// One table for what lands in the document folder and what the document
// is called.
TEST(MimeLecteur, PiecesJointes)
{
    const QByteArray f = "=_MoreStuf_2zzz1234sadvnqw3nerasdf";
    // The headers passed in end with their own CRLF; the one added here makes the empty line
    // before the body.
    auto piece = [](const QByteArray& entetes, const QByteArray& corps) {
        return entetes + "\r\n" + corps;
    };
    const QByteArray debut = "Content-Type: multipart/mixed; boundary=\"" + f + "\"\r\nMIME-Version: 1.0\r\n\r\n";
    // An empty nom means that no document is expected, and contenu is then not compared.
    struct Cas {
        const char* quoi;
        QByteArray message;
        QString nom;
        QStringList fichiers;
        QByteArray contenu; // of the named file, when given
    };
    const QByteArray cp1252 = "R\xE9sum\xE9 \xE9t\xE9.pdf";
    // The CRLF before a delimiter belongs to the delimiter, so the body "x\r\n" is expected back
    // as "x".
    const auto etendu = [&](const QByteArray& parametres) {
        return debut + "--" + f + "\r\n"
            + piece("Content-Type: application/octet-stream\r\nContent-Disposition: attachment; " + parametres + "\r\n",
                    "x\r\n")
            + "--" + f + "--\r\n";
    };
    const QString local = QString::fromUtf8("Résumé été.pdf");
    // 57 and 58 bytes lie on either side of one full base64 line. An empty attachment leaves no
    // file and does not replace an earlier document. Of two names the last is the document's, but
    // for a repeated name the first content stays. A name with a control character, or one too
    // long, becomes "Document" with its extension kept. In an unencoded part a lone dot ends the
    // content, and "..x" is read as ".x".
    const QList<Cas> cas = {
        {"0 octet", tavtest::Message_Signataire({{"vide.txt", ""}}), "", {}, {}},
        {"57 octets", tavtest::Message_Signataire({{"a57.bin", octets(57)}}), "a57.bin", {"a57.bin"}, octets(57)},
        {"58 octets", tavtest::Message_Signataire({{"a58.bin", octets(58)}}), "a58.bin", {"a58.bin"}, octets(58)},
        {"gros", tavtest::Message_Signataire({{"g.bin", octets(300000)}}), "g.bin", {"g.bin"}, octets(300000)},
        {"accents", tavtest::Message_Signataire({{cp1252, "x"}}), local, {local}, "x"},
        {"chemin relatif", tavtest::Message_Signataire({{"..\\..\\x.exe", "MZ"}}), "x.exe", {"x.exe"}, "MZ"},
        {"chemin absolu", tavtest::Message_Signataire({{"C:\\a\\b.txt", "b"}}), "b.txt", {"b.txt"}, "b"},
        {"barre", tavtest::Message_Signataire({{"a/b", "b"}}), "b", {"b"}, "b"},
        {"point", tavtest::Message_Signataire({{"..", "b"}}), "", {}, {}},
        {"controle", tavtest::Message_Signataire({{"a\x01" "b.pdf", "c"}}), "Document.pdf", {"Document.pdf"}, "c"},
        {"trop long", tavtest::Message_Signataire({{QByteArray(300, 'n') + ".odt", "c"}}), "Document.odt",
         {"Document.odt"}, "c"},
        {"deux du meme nom", tavtest::Message_Signataire({{"d.txt", "premier"}, {"d.txt", "second"}}), "d.txt",
         {"d.txt"}, "premier"},
        {"deux noms", tavtest::Message_Signataire({{"a.txt", "a"}, {"b.txt", "b"}}), "b.txt", {"a.txt", "b.txt"}, "b"},
        {"vide apres plein", tavtest::Message_Signataire({{"a.txt", "a"}, {"b.txt", ""}}), "a.txt", {"a.txt"}, "a"},
        {"pj dans un texte",
         debut + "--" + f + "\r\n" + piece("Content-Type: text/plain; x=pj\r\n", "../../../etc/passwd\r\n")
             + "--" + f + "--\r\n",
         "", {}, {}},
        {"point seul", debut + "--" + f + "\r\n"
             + piece("Content-Type: application/octet-stream; name=\"p.txt\"\r\n", "avant\r\n.\r\napres\r\n")
             + "--" + f + "--\r\n",
         "p.txt", {"p.txt"}, "avant"},
        {"points doubles", debut + "--" + f + "\r\n"
             + piece("Content-Type: application/octet-stream; name=\"p.txt\"\r\n", "..x\r\n") + "--" + f + "--\r\n",
         "p.txt", {"p.txt"}, ".x"},
        {"sans fermeture", debut + "--" + f + "\r\n"
             + piece("Content-Disposition: attachment; filename=\"f.txt\"\r\nContent-Transfer-Encoding: base64\r\n",
                     "SGVs!!bG8=\r\n"),
         "f.txt", {"f.txt"}, "Hello"},
        {"quoted-printable", debut + "--" + f + "\r\n"
             + piece("Content-Type: text/plain; name=q.txt\r\nContent-Transfer-Encoding: quoted-printable\r\n",
                     "caf=E9 =\r\nau lait\r\nfin\r\n") + "--" + f + "--\r\n",
         "q.txt", {"q.txt"}, "caf\xE9 au lait\r\nfin"},
        {"frontiere absente", "Content-Type: multipart/mixed\r\n\r\n--x\r\nContent-Type: a/b; name=n\r\n\r\nz\r\n--x--\r\n",
         "", {}, {}},
        {"frontiere pliee", "Content-Type: multipart/mixed;\r\n boundary=\"zz\"\r\n\r\n--zz\r\n"
             "Content-Type: a/b; name=n.bin\r\n\r\nzz\r\n--zz--\r\n",
         "n.bin", {"n.bin"}, "zz"},
        // Names in the extended form, read only when no other names the part.
        {"nom etendu", etendu("filename*=UTF-8''R%C3%A9sum%C3%A9%20%C3%A9t%C3%A9.pdf"), local, {local}, "x"},
        {"nom etendu en sections", etendu("filename*0*=ISO-8859-1''R%E9sum%E9; filename*1=\" \"; filename*2*=%E9t%E9.pdf"),
         local, {local}, "x"},
        {"nom simple d'abord", etendu("filename=\"a.txt\"; filename*=UTF-8''b.txt"), "a.txt", {"a.txt"}, "x"},
        {"nom etendu avec dossiers", etendu("filename*=UTF-8''..%2F..%2Fx.txt"), "x.txt", {"x.txt"}, "x"},
        {"nom etendu controle", etendu("filename*=UTF-8''a%00b.pdf"), "Document.pdf", {"Document.pdf"}, "x"},
        {"jeu inconnu", etendu("filename*=x-inconnu''a.txt"), "", {}, {}},
        {"pas multipart", "Content-Type: text/plain\r\n\r\nbonjour\r\n", "", {}, {}},
        {"vide", "", "", {}, {}},
    };
    int i = 0;
    for (const Cas& c : cas) {
        QTemporaryDir dir;
        const Extraction e = extrait(c.message, dir.filePath(QString::number(i++)));
        EXPECT_EQ(e.nom, c.nom) << c.quoi;
        EXPECT_EQ(e.fichiers, c.fichiers) << c.quoi;
        if (!c.nom.isEmpty()) {
            EXPECT_EQ(tavtest::Lit(e.dossier + '/' + c.nom), c.contenu) << c.quoi;
        }
        for (const QString& fichier : e.fichiers) {
            struct stat s;
            // lstat looks at the entry itself: a link would show its own mode, 0777 on Linux, and
            // fail the check below.
            ASSERT_EQ(::lstat(QFile::encodeName(e.dossier + '/' + fichier).constData(), &s), 0);
            EXPECT_EQ(s.st_mode & 0111, 0u) << c.quoi << ": written executable";
        }
        QDir(e.dossier).removeRecursively();
    }
}

TEST(MimeLecteur, IdentifiantsEtAutreMode)
{
    QTemporaryDir dir;
    // The HTML part carries NOTE in its Content-Type and the image has both a name and an
    // identifier, so one message serves the three extractions. The identifier's "..\" must be gone
    // from the file name made of it.
    const QByteArray m = "Content-Type: multipart/related; boundary=b\r\n\r\n--b\r\n"
                         "Content-Type: text/html; x=NOTE\r\n\r\n<p>texte</p>\r\n--b\r\n"
                         "Content-Type: image/png; name=\"i.png\"\r\nContent-ID: <..\\img1@x>\r\n\r\nPNG\r\n--b--\r\n";
    // No @HTML folder: nothing by identifier, and no folder made.
    const QString html = dir.path() + QStringLiteral("/html");
    Extraction e = extrait(m, dir.path() + QStringLiteral("/a"), QStringLiteral("PJ"), html);
    EXPECT_EQ(e.nom, "i.png");
    EXPECT_FALSE(QFileInfo::exists(html));
    // With it: the identifier without "<>" and in its plain form.
    QDir().mkpath(html);
    e = extrait(m, dir.path() + QStringLiteral("/b"), QStringLiteral("PJ"), html);
    EXPECT_EQ(tavtest::Lit(html + QStringLiteral("/img1@x")), "PNG");
    // Another mode names no attachment; a text part holding it gives its body.
    e = extrait(m, dir.path() + QStringLiteral("/c"), QStringLiteral("note"));
    // The mode "note" finds "NOTE" whatever the case. The body comes back with its last line end,
    // unlike an attachment's content.
    EXPECT_EQ(e.nom, "<p>texte</p>\r\n");
}

TEST(MimeLecteur, FichierDejaLaOuLien)
{
    QTemporaryDir dir;
    const QString pj = dir.path() + QStringLiteral("/pj");
    QDir().mkpath(pj);
    // The link must exist before the extraction, or the test would prove nothing about links; its
    // target is missing, so it dangles.
    ASSERT_EQ(::symlink("/nonexistent/cible", QFile::encodeName(pj + "/d.txt").constData()), 0);
    MimeMessage m;
    // The attachment is part 1, the index that Enregistre is given at the end of the test.
    const QByteArray t = tavtest::Message_Signataire({{"d.txt", "x"}});
    TransfertToIdMessage(m, t);
    // A link planted under the name is neither followed nor taken as the document.
    EXPECT_EQ(Mail_Parts_Decompose(m, QStringLiteral("PJ"), !t.isEmpty(), {pj, QString()}), QString());
    EXPECT_FALSE(QFileInfo::exists("/nonexistent/cible"));
    // An unwritable folder raises.
    EXPECT_THROW(m.Enregistre(1, QStringLiteral("/nonexistent/dossier/x")), commun::Erreur);
}

TEST(MimeLecteur, MessagesHostilesFinissentVite)
{
    QElapsedTimer chrono;
    chrono.start();
    // 200,000 nested multiparts.
    QByteArray bombe;
    // Each level opens the next with a boundary of its own and none is closed or holds a leaf,
    // hence the 0 parts expected. A reader that called itself once per level could exhaust the
    // stack.
    for (int i = 0; i < 200000; ++i)
        bombe += "Content-Type: multipart/mixed; boundary=b" + QByteArray::number(i) + "\r\n\r\n--b"
                 + QByteArray::number(i) + "\r\n";
    MimeMessage m;
    m.Charge(bombe);
    EXPECT_EQ(m.Nombre(), 0);
    // Many parts: capped.
    QByteArray beaucoup = "Content-Type: multipart/mixed; boundary=b\r\n\r\n";
    for (int i = 0; i < 5000; ++i)
        beaucoup += "--b\r\nContent-Type: a/b; name=x\r\n\r\nz\r\n";
    // The same object is loaded again each time. Going from the cap here to 0 at the next load
    // shows that Charge drops the earlier parts.
    m.Charge(beaucoup);
    EXPECT_EQ(m.Nombre(), MimeMessage::kPartiesMax);
    // A million empty lines, a huge header line, NUL bytes and garbage.
    m.Charge(QByteArray(1000000, '\n'));
    EXPECT_EQ(m.Nombre(), 0);
    // Neither the quote nor the line is ever closed; the load has only to return.
    m.Charge("Content-Type: multipart/mixed; boundary=\"" + QByteArray(1000000, 'q'));
    // The explicit length is needed because the literal holds a NUL, where the plain constructor
    // would stop.
    QByteArray nul("Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: a/b; name=n\0x\r\n\r\n\0\0\r\n",
                   80);
    m.Charge(nul);
    EXPECT_LE(m.Nombre(), 1);
    // One limit covers all the loads above, the building of their inputs included.
    EXPECT_LT(chrono.elapsed(), 20000);
}

TEST(Courrier, EnteteEtCorps)
{
    struct Cas {
        QByteArray texte;
        QByteArray entete;
        QByteArray corps;
    };
    // Each text goes through both functions. Without an empty line, the last line is expected as
    // the body: "Content-Type: x\nsuite\nfin" gives "fin\r\n", with LF turned into CRLF, while a
    // single line gives nothing on either side. A text that opens with an empty line has no
    // header, yet its body starts after the next empty line. In the "Received" case the header is
    // returned but not removed.
    const Cas cas[] = {
        {"MIME-Version: 1.0\r\nContent-Type: x\r\n\r\ncorps\r\n", "MIME-Version: 1.0\r\nContent-Type: x\r\n",
         "corps\r\n"},
        {"\r\nContent-Type: x\r\n\r\ncorps\r\n", "", "corps\r\n"},
        {"pas de mot\r\n\r\ncorps\r\n", "", "pas de mot\r\n\r\ncorps\r\n"},
        {"", "", ""},
        {"a: b\r\n\r\ncorps Content-Type\r\n", "a: b\r\n", "corps Content-Type\r\n"},
        {"Content-Type: x\nsuite\nfin", "Content-Type: x\r\nsuite\r\n", "fin\r\n"},
        {"Content-Type: x", "", ""},
        {"\r\nContent-Type: x", "", ""},
        {"Received: y\r\n\r\nz\r\n", "Received: y\r\n", "Received: y\r\n\r\nz\r\n"},
    };
    for (const Cas& c : cas) {
        EXPECT_EQ(Mail_Recup_Entete(c.texte), c.entete) << c.texte.toStdString();
        EXPECT_EQ(Mail_Elim_Entete(c.texte), c.corps) << c.texte.toStdString();
    }
}

// Written as lines: the file holds what Lignes_CRLF gives, whatever mix
// of line ends (or none at the end) the text has.
TEST(Courrier, EcritLignes)
{
    QTemporaryDir dir;
    const QString f = dir.path() + QStringLiteral("/l.txt");
    // About 900,000 bytes in lines of three. Since 3 divides no power of two, any writing in
    // blocks of such a size would at times cut between CR and LF.
    const QByteArray grand = QByteArray("x\r\n").repeated(300000) + "y\nz";
    for (const QByteArray& t : {QByteArray("a\rb\nc\r\nd"), QByteArray("a\r\n\r\n\n\r\rb\r\n"),
                                QByteArray("\r\n"), QByteArray("a\r\nb\0c\r\n", 8), QByteArray(""), grand}) {
        // The expected bytes come from Lignes_CRLF itself, so this checks that the two agree, not
        // what the conversion should give.
        Ecrit_Lignes(f, t);
        EXPECT_EQ(Lit_Fichier(f), commun::Lignes_CRLF(t)) << t.left(40).toStdString();
    }
}

TEST(Courrier, TailleSur64Bits)
{
    QTemporaryDir dir;
    const QString grand = dir.path() + QStringLiteral("/grand");
    QFile f(grand);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 3 << 30 is 3,221,225,472, above the 2,147,483,647 a signed 32-bit size can hold. The cast
    // comes before the shift, which would overflow in int.
    ASSERT_TRUE(f.resize(qint64(3) << 30)); // sparse: nothing is written
    f.close();
    EXPECT_EQ(Fichier_Taille(grand), qint64(3) << 30);
    // A folder and a missing file both give 0, so the result does not tell them from an empty
    // file.
    EXPECT_EQ(Fichier_Taille(dir.path()), 0);
    EXPECT_EQ(Fichier_Taille(dir.path() + QStringLiteral("/absent")), 0);
}

// The signed content as the reader takes it, rewritten in place.
TEST(Courrier, ContenuTexte)
{
    // CRLF, CR and LF each become one LF, and a last line without an end gains one, so a text can
    // grow by one byte at most. A NUL cuts the text: "x\0y..." leaves "x\n". A value folded right
    // after "boundary=" is joined to it without its leading blanks, whatever the case of the word;
    // the length 8 keeps the NUL in the literal.
    const struct {
        QByteArray texte, lu;
    } cas[] = {
        {"", ""},
        {"a\r\nb\rc\nd", "a\nb\nc\nd\n"},
        {QByteArray("x\0y\r\nz\r\n", 8), "x\n"},
        // A parameter folded before its name is left to the reader.
        {"Content-Type: multipart/mixed;\r\n boundary=\"zz\"\r\nX\r\n", "Content-Type: multipart/mixed;\n boundary=\"zz\"\nX\n"},
        // Joined once only, and only with a line that begins with a blank.
        {"a; BOUNDARY=\r\n  b\r\n  c\r\n", "a; BOUNDARY=b\n  c\n"},
        {"a; boundary=x\r\nb\r\n", "a; boundary=x\nb\n"},
        {"a; boundary=\r\n\tb", "a; boundary=b\n"},
    };
    for (const auto& c : cas) {
        // Contenu_Texte rewrites its argument, so it gets a copy and the failure message can still
        // show the input.
        QByteArray t = c.texte;
        Contenu_Texte(t);
        EXPECT_EQ(t, c.lu) << c.texte.toStdString();
    }
}
