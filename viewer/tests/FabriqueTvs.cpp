/*
 * Makes signed test files by running openssl commands, and takes finished signatures apart to
 * change chosen bytes. The usual path starts with an authority, goes on to a certificate it issues
 * and a message text, and ends with the signature and the compressed .tvs. Keys and certificates
 * pass between these steps as file paths, so the folder must outlive the calls that use it. The
 * later functions work in memory: they split an S/MIME text into header and DER, edit the DER by
 * offsets and encode it again.
 */
#include "FabriqueTvs.h"

#include "Fichiers.h"
#include "Plateforme.h"
#include "TestOutils.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>


namespace tavtest {

namespace {
// The underscore is not in the standard base64 alphabet, so no encoded attachment line can be
// taken for a delimiter.
const QByteArray kFrontiere = "=_MoreStuf_2zzz1234sadvnqw3nerasdf";
} // namespace

void EnvQt::SetUp()
{
    Application_Essai();
}

QByteArray Message_Signataire(const QList<Piece>& pieces, const QByteArray& date)
{
    QByteArray m;
    m += "Content-Type: multipart/mixed; boundary=\"" + kFrontiere + "\"\r\n";
    m += "MIME-Version: 1.0\r\n";
    m += "Date: " + date + "\r\n";
    m += "\r\n";
    m += "This is a multi-part message in MIME format\r\n";
    m += "\r\n";
    m += "--" + kFrontiere + "\r\n";
    m += "Content-Type: text/plain\r\n";
    m += "Content-Transfer-Encoding: 7bit\r\n";
    m += "\r\n";
    for (const Piece& p : pieces) {
        m += "\r\n";
        m += "--" + kFrontiere + "\r\n";
        m += "Content-Type: application/octet-stream;\r\n";
        // The name's bytes go between the quotes unescaped: CP1252 letters and backslashes pass as
        // given, but a quote or a line end would break the header.
        m += "        name=\"" + p.first + "\"\r\n";
        m += "Content-Transfer-Encoding: base64\r\n";
        m += "Content-Disposition: attachment;\r\n";
        m += "        filename=\"" + p.first + "\"\r\n";
        m += "\r\n";
        // 57 bytes make 76 base64 characters and, being a multiple of 3, need no padding before
        // the last line. 58 bytes give one full line and a second of 4 characters; empty content
        // gives no line.
        for (qsizetype i = 0; i < p.second.size(); i += 57)
            m += p.second.mid(i, 57).toBase64() + "\r\n";
    }
    m += "\r\n";
    m += "--" + kFrontiere + "--\r\n";
    m += ".\r\n";
    return m;
}

QByteArray Signe(const QString& dossier, const QByteArray& message, const QString& certificat,
                 const QString& cle, const QString& autres, const QStringList& options)
{
    QDir().mkpath(dossier);
    const QString entree = dossier + QStringLiteral("/cpsmsg.txt");
    // Both names are fixed, so a second signature in the same folder replaces the first one's
    // files; the caller receives the bytes, not the path.
    const QString sortie = dossier + QStringLiteral("/cpsmsgsign.tvs");
    Ecrit(entree, message);
    QStringList a = {QStringLiteral("smime"), QStringLiteral("-sign"), QStringLiteral("-signer"), certificat,
                     QStringLiteral("-inkey"), cle, QStringLiteral("-in"), entree,
                     QStringLiteral("-nodetach"), QStringLiteral("-out"), sortie};
    if (!autres.isEmpty())
        a << QStringLiteral("-certfile") << autres;
    // The extra options come last: another -signer and -inkey pair there adds a second signer, and
    // -binary keeps the content's bytes unconverted.
    Openssl(a + options);
    return Lit(sortie);
}

void Tvs_Ecrit(const QString& chemin, const QByteArray& smime)
{
    // As the signer does: the S/MIME text written, then compressed.
    const QString texte = chemin + QStringLiteral(".smime");
    Ecrit(texte, smime);
    commun::Fichier_Compresse(texte, chemin);
    QFile::remove(texte);
}

Cle Autorite_Fabrique(const QString& dossier, const QString& nom)
{
    QDir().mkpath(dossier);
    Cle c{dossier + '/' + nom + QStringLiteral(".pem"), dossier + '/' + nom + QStringLiteral(".key")};
    // -nodes leaves the key unencrypted, so later commands need no passphrase. keyCertSign covers
    // the certificates issued with it, cRLSign the lists of Revocations_Fabrique.
    Openssl({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-new"), QStringLiteral("-newkey"),
             QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("3650"),
             QStringLiteral("-keyout"), c.cle, QStringLiteral("-out"), c.certificat, QStringLiteral("-subj"),
             QStringLiteral("/C=FR/O=Test/CN=") + nom, QStringLiteral("-addext"),
             QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
             QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")});
    return c;
}

Cle Certificat_Fabrique(const QString& dossier, const QString& nom, const Cle& autorite, const QString& sujet,
                        const QString& usage, const QStringList& dates, const Options_Certificat& options)
{
    QDir().mkpath(dossier);
    Cle c{dossier + '/' + nom + QStringLiteral(".pem"), dossier + '/' + nom + QStringLiteral(".key")};
    const QString csr = dossier + '/' + nom + QStringLiteral(".csr");
    const QString ext = dossier + '/' + nom + QStringLiteral(".ext");
    const QString cnf = dossier + '/' + nom + QStringLiteral(".cnf");
    Ecrit(ext, "basicConstraints=CA:FALSE\nkeyUsage=critical," + usage.toLatin1() + "\n");
    // string_mask is read from a config file, hence one per certificate. Its [dn] section stays
    // empty because -subj supplies the subject.
    Ecrit(cnf, "[req]\ndistinguished_name=dn\nstring_mask=" + options.masque + "\n[dn]\n");
    Openssl({QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
             QStringLiteral("-nodes"), QStringLiteral("-utf8"), QStringLiteral("-config"), cnf,
             QStringLiteral("-keyout"), c.cle, QStringLiteral("-out"), csr, QStringLiteral("-subj"), sujet});
    if (dates.isEmpty()) {
        QStringList a = {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), csr,
                         QStringLiteral("-CA"), autorite.certificat, QStringLiteral("-CAkey"), autorite.cle,
                         QStringLiteral("-CAcreateserial"), QStringLiteral("-days"), QStringLiteral("3650"),
                         QStringLiteral("-extfile"), ext, QStringLiteral("-out"), c.certificat};
        // The digest choice applies to this branch; with given dates, the ca configuration sets
        // sha256.
        if (!options.empreinte.isEmpty())
            a << options.empreinte;
        Openssl(a);
        return c;
    }
    // Given dates need the ca command and its small database.
    const QString base = dossier + '/' + nom + QStringLiteral("-ca");
    QDir().mkpath(base);
    Ecrit(base + QStringLiteral("/index.txt"), QByteArray());
    Ecrit(base + QStringLiteral("/serial"), "1000\n");
    const QString conf = base + QStringLiteral("/ca.cnf");
    // The policy section names no field, and ca drops subject fields its policy does not name:
    // -preserveDN below is what keeps the subject whole and in order. With copy_extensions=none
    // the extensions come from the .ext file.
    Ecrit(conf, "[ca]\ndefault_ca=tav\n[tav]\ndatabase=" + base.toUtf8() + "/index.txt\nserial=" + base.toUtf8()
                    + "/serial\nnew_certs_dir=" + base.toUtf8() + "\ndefault_md=sha256\npolicy=tout\n"
                    "unique_subject=no\ncopy_extensions=none\n[tout]\n");
    Openssl({QStringLiteral("ca"), QStringLiteral("-batch"), QStringLiteral("-config"), conf,
             QStringLiteral("-cert"), autorite.certificat, QStringLiteral("-keyfile"), autorite.cle,
             QStringLiteral("-in"), csr, QStringLiteral("-out"), c.certificat, QStringLiteral("-extfile"), ext,
             QStringLiteral("-startdate"), dates.value(0), QStringLiteral("-enddate"), dates.value(1),
             QStringLiteral("-notext"), QStringLiteral("-preserveDN"), QStringLiteral("-utf8")});
    return c;
}

QString Revocations_Fabrique(const QString& dossier, const Cle& autorite, const QStringList& revoques,
                             const QString& suivante)
{
    // Other certificates or another date give another folder, so lists can share dossier. The
    // authority is not in the hash: two authorities need separate folders.
    const QString base = dossier + QStringLiteral("/crl-") + QString::number(qHash(revoques.join(' ') + suivante), 16);
    QDir().mkpath(base);
    Ecrit(base + QStringLiteral("/index.txt"), QByteArray());
    Ecrit(base + QStringLiteral("/crlnumber"), "01\n");
    const QString conf = base + QStringLiteral("/ca.cnf");
    Ecrit(conf, "[ca]\ndefault_ca=tav\n[tav]\ndatabase=" + base.toUtf8() + "/index.txt\ncrlnumber=" + base.toUtf8()
                    + "/crlnumber\ndefault_md=sha256\ndefault_crl_days=30\n");
    // Each -revoke records its certificate in index.txt, which -gencrl then reads, so the
    // revocations must come first.
    for (const QString& r : revoques)
        Openssl({QStringLiteral("ca"), QStringLiteral("-config"), conf, QStringLiteral("-cert"), autorite.certificat,
                 QStringLiteral("-keyfile"), autorite.cle, QStringLiteral("-revoke"), r});
    const QString crl = base + QStringLiteral("/liste.crl.pem");
    QStringList a = {QStringLiteral("ca"), QStringLiteral("-config"), conf, QStringLiteral("-cert"),
                     autorite.certificat, QStringLiteral("-keyfile"), autorite.cle, QStringLiteral("-gencrl"),
                     QStringLiteral("-out"), crl};
    // The early fixed start lets suivante lie in the past, for an expired list, and still follow
    // the last update.
    if (!suivante.isEmpty())
        a << QStringLiteral("-crl_lastupdate") << QStringLiteral("20200101000000Z") << QStringLiteral("-crl_nextupdate")
          << suivante;
    Openssl(a);
    return crl;
}

} // namespace tavtest

namespace tavtest {

namespace {
struct Tlv {
    qsizetype debut;   // of the tag
    qsizetype contenu; // of the content
    qsizetype fin;     // after the content
    unsigned char tag;
};

// Reads the element at pos, which must have a one-byte tag and a definite length. Below 0x80 the
// length byte is the length itself; otherwise its low bits count the bytes that follow. With pos 0
// and length bytes 82 01 0A, n is 266, contenu 4 and fin 270.
Tlv lit(const QByteArray& d, qsizetype pos)
{
    Tlv t{pos, 0, 0, static_cast<unsigned char>(d.at(pos))};
    qsizetype i = pos + 1;
    qsizetype n = static_cast<unsigned char>(d.at(i++));
    if (n & 0x80) {
        const int octets = n & 0x7F;
        n = 0;
        for (int k = 0; k < octets; ++k)
            n = (n << 8) | static_cast<unsigned char>(d.at(i++));
    }
    t.contenu = i;
    t.fin = i + n;
    return t;
}
} // namespace

Smime Smime_Ouvre(const QByteArray& smime)
{
    qsizetype fin = smime.indexOf("\r\n\r\n");
    qsizetype saut = 4;
    if (fin < 0) {
        fin = smime.indexOf("\n\n");
        saut = 2;
    }
    Smime s;
    s.entete = smime.left(fin + saut);
    // fromBase64 skips characters outside its alphabet, so the line ends need no removal.
    s.der = QByteArray::fromBase64(smime.mid(fin + saut));
    return s;
}

QByteArray Smime_Ferme(const Smime& s)
{
    const QByteArray b64 = s.der.toBase64();
    QByteArray r = s.entete;
    const QByteArray fin = s.entete.endsWith("\r\n\r\n") ? "\r\n" : "\n";
    for (qsizetype i = 0; i < b64.size(); i += 64)
        r += b64.mid(i, 64) + fin;
    r += fin;
    return r;
}

QByteArray Certificats_Inverses(const QByteArray& smime)
{
    Smime s = Smime_Ouvre(smime);
    const QByteArray& d = s.der;
    // Reading at contenu goes into an element, reading at fin steps over it to its neighbour.
    const Tlv info = lit(d, 0);                 // ContentInfo
    const Tlv oid = lit(d, info.contenu);       // signedData
    const Tlv explicite = lit(d, oid.fin);      // [0]
    const Tlv signe = lit(d, explicite.contenu); // SignedData
    Tlv t = lit(d, signe.contenu);               // version
    t = lit(d, t.fin);                           // digestAlgorithms
    t = lit(d, t.fin);                           // contentInfo
    const Tlv certs = lit(d, t.fin);             // [0] certificates
    EXPECT_EQ(certs.tag, 0xA0);
    QList<QByteArray> liste;
    for (qsizetype p = certs.contenu; p < certs.fin;) {
        const Tlv c = lit(d, p);
        liste.prepend(d.mid(c.debut, c.fin - c.debut));
        p = c.fin;
    }
    // The same elements in another order fill the same number of bytes, so no enclosing length
    // needs rewriting. The list holds copies, which this replacement cannot disturb.
    s.der.replace(certs.contenu, certs.fin - certs.contenu, liste.join());
    return Smime_Ferme(s);
}

QByteArray Contenu_Altere(const QByteArray& smime, const QByteArray& motif)
{
    Smime s = Smime_Ouvre(smime);
    // The search runs over the decoded signature, where attachments are still base64, so motif
    // must be in that form to hit a document. One byte is replaced by another, so the DER lengths
    // stay right; an 'A' becomes 'B' so that the byte does change.
    const qsizetype p = s.der.indexOf(motif);
    EXPECT_GE(p, 0) << "motif absent";
    if (p >= 0)
        s.der[p] = s.der.at(p) == 'A' ? 'B' : 'A';
    return Smime_Ferme(s);
}

} // namespace tavtest
