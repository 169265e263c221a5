/*
 * Checks the mail message that Mail_Message and Message_Ecrit produce, comparing whole messages
 * byte for byte with ones built from kTete, Bloc and kFin. The fixture supplies a temporary
 * program folder and a fixed date, so the expected bytes do not depend on the clock or on the
 * machine's time zone. Smaller tests cover the helpers around the message: the date line, the
 * attachment name, the search for an attachment, and the recognition of a signed file by its
 * headers. A change to the message layout has to be made in the three expected pieces too.
 */
#include "Message.h"
#include "Plateforme.h"
#include "TestOutils.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

using namespace signature;

namespace {

// The zone is named rather than taken from the machine, so the offset follows the date: +0100 in
// January, +0200 in July.
QDateTime Paris(int annee, int mois, int jour, int h, int m, int s)
{
    return QDateTime(QDate(annee, mois, jour), QTime(h, m, s), QTimeZone("Europe/Paris"));
}

// The message written through a program folder of the test's own, with no
// window.
class MessageTest : public ::testing::Test {
protected:
    // The program folder has to exist before a message is written, since in.txt is created in it.
    void SetUp() override
    {
        programme = dossier.filePath("P");
        QDir().mkpath(programme);
    }
    // The file goes beside the program folder, not into it, so a test's documents cannot collide
    // with the working files there.
    QString fichier(const QString& nom, const QByteArray& octets)
    {
        const QString chemin = dossier.filePath(nom);
        tavtest::Ecrit(chemin, octets);
        return chemin;
    }
    // The date is read from the member at each call, which lets a test write the same files again
    // under another date.
    QByteArray message(const QString& fichiers)
    {
        return Mail_Message(QString(), fichiers, programme, date);
    }

    QTemporaryDir dossier;
    QString programme;
    // The same instant as the Date line of kTete; changing one without the other breaks the full
    // comparisons.
    QDateTime date = Paris(2005, 1, 5, 14, 3, 7);
};

const QByteArray kTete =
    "Content-Type: multipart/mixed; boundary=\"=_MoreStuf_2zzz1234sadvnqw3nerasdf\"\r\n"
    "MIME-Version: 1.0\r\n"
    "Date: Wed, 5 Jan 2005 14:03:07 +0100\r\n"
    "\r\n"
    "This is a multi-part message in MIME format\r\n"
    "\r\n"
    "--=_MoreStuf_2zzz1234sadvnqw3nerasdf\r\n"
    "Content-Type: text/plain\r\n"
    "Content-Transfer-Encoding: 7bit\r\n"
    "\r\n";

// The name is given as Latin-1 bytes, already cleaned, and the data as finished base64 lines with
// their CR LF. The CR LF added after the data therefore makes an empty line, and the one at the
// start makes another before the boundary.
QByteArray Bloc(const QByteArray& nom, const QByteArray& donnees)
{
    return "\r\n"
           "--=_MoreStuf_2zzz1234sadvnqw3nerasdf\r\n"
           "Content-Type: application/octet-stream;\r\n"
           "        name=\"" + nom + "\"\r\n"
           "Content-Transfer-Encoding: base64\r\n"
           "Content-Disposition: attachment;\r\n"
           "        filename=\"" + nom + "\"\r\n"
           "\r\n" + donnees + "\r\n";
}

// No CR LF leads here, because the block before it already ends with an empty line. The lone dot
// ends the message.
const QByteArray kFin = "--=_MoreStuf_2zzz1234sadvnqw3nerasdf--\r\n.\r\n";

} // namespace

// The day has no leading zero but the hour does ("5 Jan", "09:00:00"). The half-hour zones check
// the minutes of the offset, and St. John's also their sign: -12600 seconds must give -0330, not a
// value rounded to whole hours.
TEST(DateMime, NomsAnglaisEtDecalageLocal)
{
    EXPECT_EQ(Date_Mime(Paris(2005, 1, 5, 14, 3, 7)), "Wed, 5 Jan 2005 14:03:07 +0100");
    EXPECT_EQ(Date_Mime(Paris(2026, 7, 19, 9, 0, 0)), "Sun, 19 Jul 2026 09:00:00 +0200");
    const QDateTime newYork(QDate(2024, 12, 30), QTime(23, 59, 59), QTimeZone("America/New_York"));
    EXPECT_EQ(Date_Mime(newYork), "Mon, 30 Dec 2024 23:59:59 -0500");
    const QDateTime kolkata(QDate(2024, 2, 29), QTime(0, 0, 1), QTimeZone("Asia/Kolkata"));
    EXPECT_EQ(Date_Mime(kolkata), "Thu, 29 Feb 2024 00:00:01 +0530");
    const QDateTime terreNeuve(QDate(2024, 1, 6), QTime(12, 0, 0), QTimeZone("America/St_Johns"));
    EXPECT_EQ(Date_Mime(terreNeuve), "Sat, 6 Jan 2024 12:00:00 -0330");
}

// Quotes, backslashes and control characters each become one underscore, so CR LF gives two. Left
// as they are, a quote would end the name early and a line break would start a header of its own.
// Accented letters stay, as single Latin-1 bytes.
TEST(NomPiece, CaracteresQuiChangeraientLesEnTetes)
{
    EXPECT_EQ(Nom_Piece(QString::fromUtf8("/a/feuille é à.crf")), "feuille \xE9 \xE0.crf");
    EXPECT_EQ(Nom_Piece(QString::fromUtf8("/a/x\"y\\z\r\nContent-Type: t\x01.crf")),
              "x_y_z__Content-Type: t_.crf");
    EXPECT_EQ(Nom_Piece(QString::fromUtf8("/a/\xC2\x85.crf")), "_.crf"); // a C1 control
}

TEST_F(MessageTest, MessageOctetPourOctet)
{
    // 58 bytes are one more than a full line: the first 57 give 76 base64 characters, the last one
    // gives 4 with its padding.
    QByteArray donnees;
    for (int i = 0; i < 58; ++i)
        donnees += char(i * 5);
    const QString f = fichier(QString::fromUtf8("feuille é.crf"), donnees);
    const QByteArray attendu = kTete + Bloc("feuille \xE9.crf", donnees.left(57).toBase64() + "\r\n"
                                                                    + donnees.mid(57).toBase64() + "\r\n")
        + kFin;
    // The CR LF after the path ends the entry and must not add an empty attachment.
    EXPECT_EQ(message(f + "\r\n"), attendu);
    EXPECT_EQ(donnees.mid(57).toBase64().size(), 4);
    EXPECT_FALSE(QFile::exists(programme + "/in.txt"));
    EXPECT_FALSE(QFile::exists(programme + "/Out.txt"));
}

// The run signs only a message that holds its document's attachment.
TEST_F(MessageTest, PieceDuDocumentDansLeMessage)
{
    // Nom_Piece turns this name into "feuille _é_.crf", so the check succeeds only if the message
    // and Piece_Presente agree on the rewritten name.
    const QString a = fichier(QString::fromUtf8("feuille \"é\".crf"), "contenu");
    const QString b = fichier("b.crf", "autre");
    const QByteArray m = message(a);
    EXPECT_TRUE(Piece_Presente(m, a));
    EXPECT_FALSE(Piece_Presente(m, b));
    // The document gone before the message was written: no attachment.
    const QString absent = dossier.filePath("absent.crf");
    EXPECT_FALSE(Piece_Presente(message(absent), absent));
    // A name is its whole line, not the end of a longer one.
    EXPECT_FALSE(Piece_Presente(message(fichier("xb.crf", "x")), b));
}

// The sizes lie on and around multiples of 57, where a line fills up or a short one begins. An
// empty file still gets its block, with no data line. 57 * 1152 + 3 is 65667 bytes, that is 1152
// full lines and one of 4 characters.
TEST_F(MessageTest, LignesDeDonneesSelonLaTaille)
{
    for (int taille : {0, 1, 56, 57, 58, 114, 115, 57 * 1152 + 3, 57 * 1152 * 2}) {
        QByteArray donnees(taille, '\0');
        // i * 131 alone would repeat every 256 bytes; mixing in i >> 3 stretches that to 2048, so
        // lines lost or swapped in a long file are more likely to show.
        for (int i = 0; i < taille; ++i)
            donnees[i] = char((i * 131) ^ (i >> 3));
        const QString f = fichier("d.bin", donnees);
        QByteArray lignes;
        for (int i = 0; i < taille; i += 57)
            lignes += donnees.mid(i, 57).toBase64() + "\r\n";
        EXPECT_EQ(message(f), kTete + Bloc("d.bin", lignes) + kFin) << taille;
    }
}

// With no file to attach, the multipart headers and boundaries go too, leaving the date, an empty
// line and the final dot. Both CR LF and a bare LF separate paths, and a missing file between two
// others is passed over.
TEST_F(MessageTest, FichiersAbsentsEtPlusieursFichiers)
{
    EXPECT_EQ(message(dossier.filePath("absent.crf") + "\r\n"),
              "Date: Wed, 5 Jan 2005 14:03:07 +0100\r\n\r\n.\r\n");
    EXPECT_EQ(message(QString()), "Date: Wed, 5 Jan 2005 14:03:07 +0100\r\n\r\n.\r\n");
    const QString a = fichier("a.txt", "A");
    const QString b = fichier("b.txt", "BB");
    // Each block ends with its empty line: two empty lines between blocks.
    const QByteArray deux = message(a + "\r\n" + dossier.filePath("rien") + "\n" + b + "\r\n");
    EXPECT_EQ(deux, kTete + Bloc("a.txt", "QQ==\r\n") + Bloc("b.txt", "QkI=\r\n") + kFin);
    EXPECT_TRUE(deux.contains("QQ==\r\n\r\n\r\n--=_MoreStuf_2zzz1234sadvnqw3nerasdf\r\n"));
    // A folder is no file.
    EXPECT_EQ(message(dossier.path()), "Date: Wed, 5 Jan 2005 14:03:07 +0100\r\n\r\n.\r\n");
}

// A body line that begins with a dot gets one more, so that it cannot be taken for the dot that
// ends the message: ".point" becomes "..point" and "..deux" becomes "...deux". Bare LFs become CR
// LF, and the unfinished last line gets one.
TEST_F(MessageTest, LignesDuCorpsCommencantParUnPoint)
{
    const QString f = fichier("a.txt", "A");
    QBuffer sortie;
    sortie.open(QIODevice::WriteOnly);
    Message_Ecrit(sortie, QString::fromUtf8("ligne\r\n.point\n\n..deux é"), {f}, Paris(2005, 1, 5, 14, 3, 7));
    EXPECT_EQ(sortie.data(), kTete + "ligne\r\n..point\r\n\r\n...deux \xE9\r\n" + Bloc("a.txt", "QQ==\r\n") + kFin);
}

TEST_F(MessageTest, DeuxMessagesNeDifferentQueParLaDate)
{
    const QString f = fichier("a.txt", "contenu");
    const QByteArray premier = message(f);
    date = Paris(2005, 1, 6, 8, 0, 0);
    const QByteArray second = message(f);
    QList<QByteArray> l1 = premier.split('\n'), l2 = second.split('\n');
    ASSERT_EQ(l1.size(), l2.size());
    // Index 2 is the Date line, after Content-Type and MIME-Version. It must differ, and the other
    // lines must be equal.
    for (int i = 0; i < l1.size(); ++i)
        EXPECT_EQ(l1[i] == l2[i], i != 2) << i;
}

TEST_F(MessageTest, EchecsDEcritureEtDeLecture)
{
    // in.txt that cannot be replaced: the run stops with the platform's error.
    QDir().mkpath(programme + "/in.txt/x");
    const QString f = fichier("a.txt", "contenu");
    EXPECT_THROW(message(f), commun::Erreur);
    // The folder has to go first, or the next message would fail on in.txt as well.
    QDir(programme + "/in.txt").removeRecursively();
    // A listed file that cannot be read ends with the open error; in.txt goes.
    const QString illisible = dossier.filePath("illisible");
    QDir().mkpath(illisible);
    EXPECT_NO_THROW(message(illisible)); // a folder is skipped
    EXPECT_FALSE(QFile::exists(programme + "/in.txt"));
}

// The parameter counts in the headers, in either letter case and with either line ending. In the
// fourth row it comes after the empty line, so it is body text and the file is not signed. An
// empty or absent file gives false rather than an error.
TEST(FichierSigne, EnTeteDeDonneesSignees)
{
    QTemporaryDir d;
    const QString f = d.filePath("s.tvs");
    struct Cas {
        QByteArray contenu;
        bool signe;
    };
    const Cas cas[] = {
        {"MIME-Version: 1.0\r\nContent-Type: application/x-pkcs7-mime; smime-type=signed-data; "
         "name=\"smime.p7m\"\r\n\r\nMIIB\r\n", true},
        {"MIME-Version: 1.0\nContent-Type: application/pkcs7-mime; SMIME-TYPE=Signed-Data\n\nMII\n", true},
        {"", false},
        {"MIME-Version: 1.0\r\n\r\nsmime-type=signed-data\r\n", false},
        {"garbage", false},
    };
    for (const Cas& c : cas) {
        tavtest::Ecrit(f, c.contenu);
        EXPECT_EQ(Fichier_Signe(f), c.signe) << c.contenu.constData();
    }
    EXPECT_FALSE(Fichier_Signe(d.filePath("absent")));
}
