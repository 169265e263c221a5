/*
 * Runs the file helpers on real files and compares the resulting bytes, error texts and folder
 * contents with the expected ones. Inputs come from seeded generators, so a failing case repeats
 * with the same bytes, and zlib called directly serves as an independent reference. TexteErreur
 * turns a raised Erreur into a text that can be compared, while /dev/full and LimiteTaille bring
 * about write failures. Each test gets its own temporary folder through the fixture, which is why
 * a count of the files in it can reveal one left behind by a helper.
 */
#include "Fichiers.h"
#include "Plateforme.h"
#include "TestOutils.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <zlib.h>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

using namespace commun;
using tavtest::Ecrit;
using tavtest::Lit;
using tavtest::Memoire_Crete_Remet;

namespace {

// The same size and seed give the same bytes. All 256 values can occur, NUL included, and such
// data hardly compresses, so its compressed form stays about as long as the source.
QByteArray Aleatoire(qsizetype n, quint32 graine)
{
    QRandomGenerator g(graine);
    QByteArray octets(n, '\0');
    for (qsizetype i = 0; i < n; ++i)
        octets[i] = static_cast<char>(g.bounded(256));
    return octets;
}

// Text that compresses, with some noise in it.
QByteArray Melange(qsizetype n)
{
    // Each round adds 38 bytes of phrase and 13 of noise, seeded with the length reached so far
    // (0, 51, 102...), so the noise differs from round to round. The last round may overshoot and
    // is cut: for 2048, 41 rounds give 2091 bytes, truncated to 2048.
    QByteArray octets;
    const QByteArray phrase = "Feuille de soins 10#20#30#Nom#Texte#\r\n";
    while (octets.size() < n)
        octets += phrase + Aleatoire(13, static_cast<quint32>(octets.size()));
    octets.truncate(n);
    return octets;
}

// The fixed text returned when nothing is raised makes a missing error fail the comparison, even
// where the expected text is empty. Exceptions other than Erreur are not caught here and fail the
// test through gtest.
QString TexteErreur(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Erreur& e) {
        return e.texte();
    }
    return QStringLiteral("(aucune erreur)");
}

// Builds a stream with zlib alone, so the decompression tests do not depend on Fichier_Compresse.
// The variable taille goes in as the room available, which compressBound makes large enough, and
// comes back as the real length, to which the buffer is then cut.
QByteArray Comprime(const QByteArray& octets)
{
    uLongf taille = compressBound(static_cast<uLong>(octets.size()));
    QByteArray sortie(static_cast<qsizetype>(taille), '\0');
    compress2(reinterpret_cast<Bytef*>(sortie.data()), &taille,
              reinterpret_cast<const Bytef*>(octets.constData()), static_cast<uLong>(octets.size()), 6);
    sortie.truncate(static_cast<qsizetype>(taille));
    return sortie;
}

class FichiersTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString f(const QString& nom) const { return tmp.filePath(nom); }
};

} // namespace

TEST_F(FichiersTest, CompressionEtRetourAuxBordsDesTampons)
{
    // Most sizes come in threes, one below, at and one above a multiple of 1024 (61440 is 60 *
    // 1024), where a loop working in blocks is most likely to lose or repeat a byte.
    const qsizetype tailles[] = {0, 1, 2047, 2048, 2049, 61439, 61440, 61441, 65535, 65536, 65537,
                                 131071, 131072, 131073, 262143, 262144, 262145, 1048576, 1048577, 3000017};
    for (const qsizetype n : tailles) {
        SCOPED_TRACE(n);
        // Odd sizes take noise and even ones compressible text, so both sides of each boundary see
        // different data: 2047 and 2049 are noise, 2048 is text.
        const QByteArray contenu = n % 2 ? Aleatoire(n, static_cast<quint32>(n)) : Melange(n);
        Ecrit(f("src"), contenu);
        Fichier_Compresse(f("src"), f("z"));
        const QByteArray z = Lit(f("z"));
        ASSERT_GE(z.size(), 2);
        // The two header bytes are part of the expected format: reference streams made at level 6
        // by Comprime begin differently, so changing the compression level can break this check.
        EXPECT_EQ(z.left(2), QByteArray("\x78\x01", 2));
        // zlib itself reads it as one stream with nothing after it.
        QByteArray brut(n + 1, '\0');
        // The buffer has one byte more than the content. A stream yielding n + 1 bytes then shows
        // up as a wrong length instead of being cut to the right one, and the buffer is not empty
        // when n is 0.
        uLongf taille = static_cast<uLongf>(brut.size());
        // Goes in as the length of the source and comes back as the number of bytes consumed;
        // equality below means that nothing follows the stream.
        uLong lu = static_cast<uLong>(z.size());
        ASSERT_EQ(uncompress2(reinterpret_cast<Bytef*>(brut.data()), &taille,
                              reinterpret_cast<const Bytef*>(z.constData()), &lu),
                  Z_OK);
        EXPECT_EQ(lu, static_cast<uLong>(z.size()));
        EXPECT_EQ(brut.left(static_cast<qsizetype>(taille)), contenu);
        Fichier_Decompresse(f("z"), f("retour"));
        EXPECT_EQ(Lit(f("retour")), contenu);
    }
}

TEST_F(FichiersTest, FichierVideDonneLesHuitOctets)
{
    Ecrit(f("vide"), QByteArray());
    Fichier_Compresse(f("vide"), f("z"));
    // The length 8 is given because the literal holds NUL bytes, at which a plain conversion would
    // stop. The last four bytes are the Adler-32 sum, which is 1 for no data.
    EXPECT_EQ(Lit(f("z")), QByteArray("\x78\x01\x03\x00\x00\x00\x00\x01", 8));
    // Old content is put there first, so that an empty result proves it was removed.
    Ecrit(f("retour"), "ancien contenu");
    Fichier_Decompresse(f("z"), f("retour"));
    EXPECT_TRUE(QFile::exists(f("retour")));
    EXPECT_EQ(Lit(f("retour")), QByteArray());
}

TEST_F(FichiersTest, FluxInvalidesLaissentUneDestinationVide)
{
    const QByteArray contenu = Melange(300000);
    const QByteArray bon = Comprime(contenu);
    QByteArray dictionnaire;
    {
        // The stream is driven by hand because compress2 cannot set a dictionary. It must be set
        // after deflateInit and before the first deflate, so that the header announces it and a
        // reader without it has to stop.
        z_stream z {};
        deflateInit(&z, 6);
        deflateSetDictionary(&z, reinterpret_cast<const Bytef*>("Feuille"), 7);
        QByteArray sortie(1000, '\0');
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>("Feuille de soins"));
        z.avail_in = 16;
        z.next_out = reinterpret_cast<Bytef*>(sortie.data());
        z.avail_out = 1000;
        deflate(&z, Z_FINISH);
        // What was produced is the room given less the room left.
        sortie.truncate(1000 - z.avail_out);
        deflateEnd(&z);
        dictionnaire = sortie;
    }
    QByteArray somme = bon;
    // Flips one bit in the last byte of the checksum. The compressed data stays valid, so only a
    // reader that compares the sum at the end can refuse this stream.
    somme[somme.size() - 1] = static_cast<char>(somme.at(somme.size() - 1) ^ 1);
    struct Cas {
        const char* nom;
        QByteArray source;
        const char* erreur;
    };
    // Cutting two bytes leaves all the data and half of the four-byte sum: even then the stream
    // counts as invalid, not as complete.
    const Cas cas[] = {
        {"texte", "Ceci n'est pas un flux\r\n", "data error"},
        {"vide", QByteArray(), "data error"},
        {"coupe au milieu", bon.left(bon.size() / 2), "data error"},
        {"coupe avant la somme", bon.left(bon.size() - 2), "data error"},
        {"somme fausse", somme, "data error"},
        {"dictionnaire", dictionnaire, "need dictionary"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        Ecrit(f("src"), c.source);
        // The destination holds something beforehand, so the size of 0 checked below shows that a
        // failed decompression empties it and keeps neither the old content nor a partial result.
        Ecrit(f("dest"), "ancien contenu");
        EXPECT_EQ(TexteErreur([&] { Fichier_Decompresse(f("src"), f("dest")); }), QString(c.erreur));
        EXPECT_TRUE(QFile::exists(f("dest")));
        EXPECT_EQ(QFileInfo(f("dest")).size(), 0);
        // In memory, the same loop and the same texts.
        EXPECT_EQ(TexteErreur([&] { Zlib_Decompresse(c.source, -1, QString()); }), QString(c.erreur));
    }
}

TEST_F(FichiersTest, OctetsApresLeFluxIgnores)
{
    const QByteArray contenu = Melange(70000);
    Ecrit(f("src"), Comprime(contenu) + "des octets en trop" + Aleatoire(100000, 7));
    Fichier_Decompresse(f("src"), f("dest"));
    EXPECT_EQ(Lit(f("dest")), contenu);
    // Starts at a value no count can have, so a call that leaves it unset fails the check. The
    // count expected is that of the stream alone, without the bytes added after it.
    qint64 lus = -1;
    EXPECT_EQ(Zlib_Decompresse(Lit(f("src")), -1, QString(), &lus), contenu);
    EXPECT_EQ(lus, Comprime(contenu).size());
    // In memory, the very bytes of a compressed file.
    Ecrit(f("clair"), contenu);
    Fichier_Compresse(f("clair"), f("z"));
    EXPECT_EQ(Zlib_Compresse(contenu), Lit(f("z")));
}

TEST_F(FichiersTest, PlafondDeDecompression)
{
    // A million identical bytes compress to a tiny source, so only a cap on the bytes produced,
    // not on the source size, can catch this. The cap is inclusive: 1000000 passes and 999999
    // raises.
    const QByteArray contenu(1000000, 'a');
    Ecrit(f("src"), Comprime(contenu));
    Fichier_Decompresse(f("src"), f("juste"), contenu.size());
    EXPECT_EQ(Lit(f("juste")), contenu);
    EXPECT_EQ(TexteErreur([&] { Fichier_Decompresse(f("src"), f("dest"), contenu.size() - 1); }),
              Texte_Trop_Volumineux(f("src"), contenu.size() - 1));
    // The check above compares the function with itself, so the start of its wording is verified
    // here.
    EXPECT_TRUE(Texte_Trop_Volumineux("x", 1).startsWith("Fichier trop volumineux"));
    EXPECT_TRUE(QFile::exists(f("dest")));
    EXPECT_EQ(QFileInfo(f("dest")).size(), 0);
    // In memory, the caller's text.
    const QByteArray flux = Lit(f("src"));
    EXPECT_EQ(Zlib_Decompresse(flux, contenu.size(), "trop"), contenu);
    EXPECT_EQ(TexteErreur([&] { Zlib_Decompresse(flux, contenu.size() - 1, "trop"); }), QString("trop"));
}

TEST_F(FichiersTest, ErreursDOuvertureEtDeCreation)
{
    Ecrit(f("src"), "contenu");
    Fichier_Compresse(f("src"), f("z"));
    const QString absent = f("absent");
    const QString impossible = f("pas/de/dossier/dest");
    QDir().mkpath(f("dossier"));
    EXPECT_EQ(TexteErreur([&] { Fichier_Compresse(absent, f("d1")); }),
              "Impossible d'ouvrir le fichier " + absent);
    EXPECT_EQ(TexteErreur([&] { Fichier_Compresse(f("dossier"), f("d1")); }),
              "Impossible d'ouvrir le fichier " + f("dossier"));
    EXPECT_EQ(TexteErreur([&] { Fichier_Decompresse(absent, f("d1")); }),
              "Impossible d'ouvrir le fichier " + absent);
    // Three calls with an unusable source named d1 as destination: the source has to be opened
    // before the destination is created.
    EXPECT_FALSE(QFile::exists(f("d1")));
    EXPECT_EQ(TexteErreur([&] { Fichier_Compresse(f("src"), impossible); }),
              QString::fromUtf8("Impossible de créer le fichier ") + impossible);
    EXPECT_EQ(TexteErreur([&] { Fichier_Decompresse(f("z"), impossible); }),
              QString::fromUtf8("Impossible de créer le fichier ") + impossible);
    // Only src and z remain. The subfolder is not counted, and QDir::Hidden makes a temporary file
    // with a dot name count.
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden).size(), 2) << "no leftover file";
}

TEST_F(FichiersTest, LectureBorneeRefuseCeQuiNEstPasUnFichier)
{
    // A pipe, a device and a socket are refused before anything is read:
    // the pipe's open does not wait for a writer, /dev/zero is not read.
    for (const tavtest::Non_Ordinaire& n : tavtest::Non_Ordinaires()) {
        SCOPED_TRACE(n.genre.toStdString());
        const QString chemin = f(QStringLiteral("piege ") + n.genre.left(4));
        n.cree(chemin);
        Memoire_Crete_Remet();
        // Taken after the entry is made, so that its own cost is left out. The cap passed is 1 <<
        // 30 and the growth allowed 8 << 20, 128 times less, so filling a buffer up to the cap
        // would be noticed.
        const qint64 avant = tavtest::Memoire_Crete();
        EXPECT_EQ(TexteErreur([&] { Fichier_Lit_Borne(chemin, qint64(1) << 30, "trop"); }),
                  chemin + QString::fromUtf8(" n'est pas un fichier ordinaire (tube, périphérique ou socket) : il "
                                             "n'est pas lu"));
        EXPECT_LT(tavtest::Memoire_Crete() - avant, 8 << 20);
    }
    QDir().mkpath(f("dossier"));
    for (const QString& chemin : {f("dossier"), f("absent")})
        EXPECT_EQ(TexteErreur([&] { Fichier_Lit_Borne(chemin, 100, "trop"); }), "Impossible d'ouvrir le fichier " + chemin);
}

TEST_F(FichiersTest, LectureBorneeSArreteAuPlafond)
{
    Ecrit(f("cent"), QByteArray(100, 'a'));
    // The cap is inclusive: 100 bytes pass with a cap of 100 and raise with 99, and an empty file
    // passes with a cap of 0.
    EXPECT_EQ(Fichier_Lit_Borne(f("cent"), 100, "trop"), QByteArray(100, 'a'));
    EXPECT_EQ(TexteErreur([&] { Fichier_Lit_Borne(f("cent"), 99, "trop"); }), "trop");
    Ecrit(f("vide"), "");
    EXPECT_EQ(Fichier_Lit_Borne(f("vide"), 0, "trop"), QByteArray());
    // A file that states a size of 0 and holds more: read in pieces, the
    // cap still holds.
    const QString maps = QStringLiteral("/proc/self/maps");
    // A reader that trusted the stated size would return nothing here, hence the check for more
    // than 100 bytes.
    EXPECT_GT(Fichier_Lit_Borne(maps, 1 << 24, "trop").size(), 100);
    EXPECT_EQ(TexteErreur([&] { Fichier_Lit_Borne(maps, 100, "trop"); }), "trop");
    // Through a link the user gave: its target is read.
    ASSERT_TRUE(QFile::link(f("cent"), f("lien")));
    EXPECT_EQ(Fichier_Lit_Borne(f("lien"), 100, "trop"), QByteArray(100, 'a'));
}

TEST_F(FichiersTest, SourceQuiEstSaDestinationRefusee)
{
    const QByteArray contenu = Melange(10000);
    Ecrit(f("doc"), contenu);
    ASSERT_TRUE(QFile::link(f("doc"), f("lien")));
    // A hard link is the same file under another name, with no link to resolve: comparing paths,
    // even canonical ones, does not reveal it, but device and inode numbers do.
    ASSERT_EQ(::link(QFile::encodeName(f("doc")).constData(), QFile::encodeName(f("dur")).constData()), 0);
    for (const QString& autre : {f("doc"), f("lien"), f("dur"), tmp.path() + "/./doc"}) {
        SCOPED_TRACE(autre.toStdString());
        EXPECT_TRUE(TexteErreur([&] { Fichier_Compresse(f("doc"), autre); }).contains("source"));
        // Read again after each call, because opening the destination for writing before the
        // comparison would already have emptied the source.
        EXPECT_EQ(Lit(f("doc")), contenu);
        EXPECT_TRUE(TexteErreur([&] { Fichier_Decompresse(f("doc"), autre); }).contains("source"));
        EXPECT_EQ(Lit(f("doc")), contenu);
    }
}

TEST_F(FichiersTest, CopieIdentiqueQuelleQueSoitLaTaille)
{
    for (const qsizetype n : {0, 1, 2047, 2048, 2049, 4096, 100000}) {
        SCOPED_TRACE(n);
        const QByteArray contenu = Aleatoire(n, 3);
        Ecrit(f("src"), contenu);
        // From the second size on, dest exists already, so the loop covers replacement as well as
        // creation.
        Fichier_Copie(f("src"), f("dest"));
        EXPECT_EQ(Lit(f("dest")), contenu);
    }
    // Replacing an existing file leaves nothing beside it.
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

TEST_F(FichiersTest, CopieSurLeMemeFichierNeFaitRien)
{
    const QByteArray contenu = Melange(5000);
    Ecrit(f("doc"), contenu);
    ASSERT_TRUE(QFile::link(f("doc"), f("lien")));
    ASSERT_EQ(::link(QFile::encodeName(f("doc")).constData(), QFile::encodeName(f("dur")).constData()), 0);
    for (const QString& autre : {f("doc"), f("lien"), f("dur"), tmp.path() + "/../" + QDir(tmp.path()).dirName() + "/doc"}) {
        SCOPED_TRACE(autre.toStdString());
        // Unlike the compression, which raises an error when both names are one file, the copy
        // returns quietly. The link must also still be a link at the end, not a file put in its
        // place.
        Fichier_Copie(f("doc"), autre);
        EXPECT_EQ(Lit(f("doc")), contenu);
    }
    EXPECT_TRUE(QFileInfo(f("lien")).isSymLink());
}

TEST_F(FichiersTest, NomsQuiNeDifferentQueParLaCasseSontDeuxFichiers)
{
    Ecrit(f("Cpsmsgsign.tvs"), "signé");
    Fichier_Copie(f("Cpsmsgsign.tvs"), f("cpsmsgsign.TVS"));
    EXPECT_EQ(Lit(f("cpsmsgsign.TVS")), QByteArray("signé"));
    EXPECT_EQ(Lit(f("Cpsmsgsign.tvs")), QByteArray("signé"));
}

TEST_F(FichiersTest, CopieDUneSourceAbsente)
{
    EXPECT_EQ(TexteErreur([&] { Fichier_Copie(f("absent"), f("dest")); }), QString("Fichier introuvable"));
    EXPECT_FALSE(QFile::exists(f("dest")));
    // The same name twice is left alone, as before, even when missing.
    Fichier_Copie(f("absent"), f("absent"));
}

TEST_F(FichiersTest, EcritureRefuseeEstUneErreur)
{
    Ecrit(f("src"), Aleatoire(10000, 5));
    // /dev/full can be opened but fails each write with ENOSPC, so the error has to come from
    // checking the writes. The text carries the errno value, 28 on Linux.
    const QString plein = QStringLiteral("Erreur E/S %1").arg(ENOSPC);
    EXPECT_EQ(TexteErreur([&] { Fichier_Copie(f("src"), "/dev/full"); }), plein);
    EXPECT_EQ(TexteErreur([&] { Fichier_Compresse(f("src"), "/dev/full"); }), plein);
    Fichier_Compresse(f("src"), f("z"));
    EXPECT_EQ(TexteErreur([&] { Fichier_Decompresse(f("z"), "/dev/full"); }), plein);
    // A device is written in place, never replaced.
    Fichier_Copie(f("src"), "/dev/null");
    // Putting a finished temporary file in the place of the destination, as is done for ordinary
    // files, would turn the device into a plain file when run as root.
    EXPECT_TRUE(QFileInfo("/dev/null").exists() && !QFileInfo("/dev/null").isFile());
}

namespace {
// Files of this process cannot grow past the limit while it is held: a
// write that crosses it is cut short and the next one fails (EFBIG), for
// root too.
class LimiteTaille {
public:
    // The signal is ignored before the limit is lowered: by default SIGXFSZ ends the process
    // instead of letting the write fail with EFBIG. Only the soft limit changes, so an ordinary
    // user can raise it again. It holds for all files the process writes, so keep the scope short.
    explicit LimiteTaille(rlim_t octets)
    {
        getrlimit(RLIMIT_FSIZE, &m_avant);
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit l = m_avant;
        l.rlim_cur = octets;
        setrlimit(RLIMIT_FSIZE, &l);
    }
    ~LimiteTaille()
    {
        // The limit is restored before the signal handler, so the low limit is never in force with
        // the default action.
        setrlimit(RLIMIT_FSIZE, &m_avant);
        std::signal(SIGXFSZ, m_signal);
    }

private:
    struct rlimit m_avant {};
    void (*m_signal)(int) = nullptr;
};
} // namespace

TEST_F(FichiersTest, DestinationRemplaceeSeulementParUneCopieComplete)
{
    const QByteArray ancien = "le document d'avant";
    const QByteArray grand = Aleatoire(50000, 9);
    // The files are prepared before the limit, which would cut this one short as well.
    Ecrit(f("grand"), grand);
    Ecrit(f("dest"), ancien);
    Ecrit(f("dest.tvs"), ancien);
    {
        LimiteTaille limite(10001); // not a multiple of the block size
        EXPECT_EQ(TexteErreur([&] { Fichier_Copie(f("grand"), f("dest")); }),
                  QStringLiteral("Erreur E/S %1").arg(EFBIG));
        // Noise does not shrink, so the compressed output crosses the limit too.
        EXPECT_EQ(TexteErreur([&] { Fichier_Compresse(f("grand"), f("dest.tvs")); }),
                  QStringLiteral("Erreur E/S %1").arg(EFBIG));
    }
    EXPECT_EQ(Lit(f("dest")), ancien);
    EXPECT_EQ(Lit(f("dest.tvs")), ancien);
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden).size(), 3) << "no partial file left";
    // The same copy succeeds once the limit is lifted, so the earlier failure came from the limit
    // alone.
    Fichier_Copie(f("grand"), f("dest"));
    EXPECT_EQ(Lit(f("dest")), grand);
}
