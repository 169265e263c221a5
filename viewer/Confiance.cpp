#include "Confiance.h"

#include "Certificats.h"
#include "Commandes.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace visualiseur {

namespace {

// The DER of the MD5 object identifier, 1.2.840.113549.2.5.
const QByteArray kMd5("\x06\x08\x2A\x86\x48\x86\xF7\x0D\x02\x05", 10);

// One BER header at pos: its tag, where its content starts, and the length
// of that content (-1 when indefinite). False when it does not fit in d.
bool entete(const QByteArray& d, qsizetype pos, uchar* tag, qsizetype* debut, qsizetype* longueur)
{
    if (pos + 2 > d.size())
        return false;
    *tag = uchar(d[pos]);
    if ((*tag & 0x1F) == 0x1F) // long tags: none in this structure
        return false;
    const uchar l = uchar(d[pos + 1]);
    qsizetype p = pos + 2;
    if (l == 0x80) {
        *longueur = -1;
    } else if (l < 0x80) {
        *longueur = l;
    } else {
        const int n = l & 0x7F;
        if (n > 4 || p + n > d.size())
            return false;
        qsizetype v = 0;
        for (int i = 0; i < n; ++i)
            v = (v << 8) | uchar(d[p++]);
        *longueur = v;
    }
    *debut = p;
    return true;
}

// Enters the header of tag at pos (the position moves to its content).
bool entre(const QByteArray& d, qsizetype& pos, uchar attendu)
{
    uchar tag;
    qsizetype debut, longueur;
    if (!entete(d, pos, &tag, &debut, &longueur) || tag != attendu)
        return false;
    pos = debut;
    return true;
}

// Steps over a whole element of definite length at pos.
bool saute(const QByteArray& d, qsizetype& pos, uchar attendu)
{
    uchar tag;
    qsizetype debut, longueur;
    if (!entete(d, pos, &tag, &debut, &longueur) || tag != attendu || longueur < 0 || debut + longueur > d.size())
        return false;
    pos = debut + longueur;
    return true;
}

} // namespace

bool Empreinte_Refusee(const QByteArray& der)
{
    // ContentInfo { signedData, [0] SignedData { version, digestAlgorithms SET, ... } }
    qsizetype pos = 0;
    if (!entre(der, pos, 0x30) || !saute(der, pos, 0x06) || !entre(der, pos, 0xA0) || !entre(der, pos, 0x30)
        || !saute(der, pos, 0x02))
        return true;
    uchar tag;
    qsizetype debut, longueur;
    if (!entete(der, pos, &tag, &debut, &longueur) || tag != 0x31)
        return true;
    // Each AlgorithmIdentifier, up to the end of the set.
    pos = debut;
    for (;;) {
        if (longueur >= 0 && pos >= debut + longueur)
            return pos != debut + longueur;
        if (longueur < 0 && der.mid(pos, 2) == QByteArray(2, '\0'))
            return false;
        const qsizetype algo = pos;
        if (!saute(der, pos, 0x30))
            return true;
        qsizetype oid = algo;
        if (!entre(der, oid, 0x30) || der.mid(oid, kMd5.size()) == kMd5)
            return true;
    }
}

bool Certificat_Md5(const QByteArray& dump)
{
    static const QRegularExpression kMd5Texte(QStringLiteral("^\\s*Signature Algorithm:\\s*md5"),
                                              QRegularExpression::MultilineOption
                                                  | QRegularExpression::CaseInsensitiveOption);
    return kMd5Texte.match(QString::fromLatin1(dump)).hasMatch();
}

bool Signature_Md5(const Travail& t, const QString& signature, const QByteArray& dumpCertificat)
{
    QFile f(t.Chemin(signature));
    // The digests' list comes first, after a few headers.
    const QByteArray debut = f.open(QIODevice::ReadOnly) ? f.read(4096) : QByteArray();
    return Empreinte_Refusee(debut) || Certificat_Md5(dumpCertificat);
}

bool Revocations_Emetteur(const Travail& t, const QString& certificat)
{
    const QDir autorites(t.programme + kDossierCrlca);
    const auto listes = [&autorites](const QString& motif) {
        return !autorites.entryList({motif}, QDir::Files | QDir::System).isEmpty();
    };
    if (!listes(QStringLiteral("????????.r*")))
        return false;
    QByteArray sortie;
    if (Openssl(commun::Ligne_X509_Hachage_Emetteur(t.Nom(certificat)), sortie) != 0)
        return false;
    const QString hachage = QString::fromLatin1(sortie.trimmed());
    static const QRegularExpression kHachage(QStringLiteral("^[0-9a-f]{8}$"));
    if (!kHachage.match(hachage).hasMatch())
        return false;
    return listes(hachage + QStringLiteral(".r*"));
}

} // namespace visualiseur
