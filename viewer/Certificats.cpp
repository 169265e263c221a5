/*
 * Drives openssl over files of the working folder and reads back the files or console text it
 * leaves. Where a run's result is a file, the old one is removed first, so that a file found
 * afterwards comes from this run. Smime_PKCS7_Certif expects the signature already decoded to
 * bytes; it has SMime_X509_Visu dump each certificate it cuts out, and Dump_Connu then answers
 * from that list without another run.
 */
#include "Certificats.h"

#include "Commandes.h"
#include "Courrier.h"
#include "Dialogues.h"
#include "Fichiers.h"
#include "Lignes.h"
#include "MedOutil.h"
#include "Moteur.h"
#include "Plateforme.h"
#include "Sujet.h"

#include <QFile>


namespace visualiseur {

namespace {

QString texte(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

const QByteArray kDebut = "-----BEGIN CERTIFICATE-----";
const QByteArray kFin = "-----END CERTIFICATE-----";

} // namespace

int Openssl(const QString& ligne, QByteArray& sortie)
{
    return commun::Openssl_Execute(ligne, sortie);
}

void Smime_Base64(const Travail& t, QByteArrayView corps)
{
    commun::Fichier_Efface(t.Chemin(kOut));
    commun::Fichier_Efface(t.Chemin(kIn));
    Ecrit_Lignes(t.Chemin(kIn), corps);
    QByteArray sortie;
    Openssl(commun::Ligne_Base64_Decode(t.Nom(kIn), t.Nom(kOut)), sortie);
    // Only the input is cleared away; the decoded bytes stay in kOut for the caller. The exit code
    // is not looked at here, so a failed run shows only in what kOut holds.
    commun::Fichier_Efface(t.Chemin(kIn));
}

QList<Certificat_Dump> Smime_PKCS7_Certif(const Travail& t)
{
    QList<Certificat_Dump> sortis;
    try {
        commun::Fichier_Efface(t.Chemin(kCertif));
        // The certificates of the signature, from its bytes that Smime_Base64
        // already decoded: the list that "smime -pk7out" then "pkcs7
        // -print_certs" would give, for one run over the signature instead
        // of two over its base64 text.
        QByteArray sortie;
        Openssl(commun::Ligne_Pkcs7_Certificats(t.Nom(kSignData), t.Nom(kCertif)), sortie);
        if (Fichier_Taille(t.Chemin(kCertif)) > 0) {
            // The whole list is read into memory before the loop, which may then overwrite kCertif
            // without disturbing the blocks still to come.
            QByteArray liste = commun::Lignes_CRLF(Lit_Fichier(t.Chemin(kCertif)));
            for (int n = 1; n <= kCertificatsMax; ++n) {
                const qsizetype b = liste.indexOf(kDebut);
                const qsizetype e = b < 0 ? -1 : liste.indexOf(kFin, b);
                if (e < 0)
                    break;
                // Counts from the first dash of the opening line through the last dash of the
                // closing one: with b = 10 and e = 1000 the block takes 1000 + 25 - 10 = 1015
                // bytes. Removing it lets the next search start again from the front, past any
                // text left between blocks.
                const qsizetype taille = e + kFin.size() - b;
                const QString nom = Certif_N(n);
                Certificat_Dump c{liste.mid(b, taille), QByteArray()};
                Ecrit_Lignes(t.Chemin(nom), c.pem);
                liste.remove(b, taille);
                c.dump = SMime_X509_Visu(t, nom);
                // Each match replaces kCertif, so the last one stays: if certificates 1 and 3 of
                // three match, it ends as the third.
                if (c.dump.contains("Digital Signature"))
                    commun::Fichier_Copie(t.Chemin(nom), t.Chemin(kCertif));
                sortis.append(std::move(c));
            }
        }
    } catch (const commun::Erreur&) {
        commun::Message_Affiche(t.parent, texte(kMessageExtraction));
    }
    // After an error, the certificates completed before it are still returned.
    return sortis;
}

QByteArray Dump_Connu(const QList<Certificat_Dump>& connus, const QByteArray& pem)
{
    // The base64 of the certificate between its delimiters, blanks and line
    // ends left out.
    const auto corps = [](const QByteArray& texte) {
        const qsizetype b = texte.indexOf(kDebut);
        const qsizetype e = b < 0 ? -1 : texte.indexOf(kFin, b);
        QByteArray r;
        if (e < 0)
            return r;
        for (qsizetype i = b + kDebut.size(); i < e; ++i) {
            const char c = texte.at(i);
            if (c != '\r' && c != '\n' && c != ' ' && c != '\t')
                r += c;
        }
        return r;
    };
    const QByteArray cherche = corps(pem);
    // Without this test, an empty key would equal that of any entry whose block cannot be found.
    if (cherche.isEmpty())
        return QByteArray();
    for (const Certificat_Dump& c : connus) {
        // An entry without a dump is passed over, so an empty answer tells the caller to run the
        // dump itself.
        if (!c.dump.isEmpty() && corps(c.pem) == cherche)
            return c.dump;
    }
    return QByteArray();
}

QByteArray SMime_X509_Visu(const Travail& t, const QString& fichier)
{
    QByteArray resultat;
    commun::Fichier_Efface(t.Chemin(kInVisu));
    commun::Fichier_Efface(t.Chemin(kOutVisu));
    QByteArray sortie;
    Openssl(commun::Ligne_X509_Texte(t.Nom(fichier), t.Nom(kOutVisu)), sortie);
    // The output file, not the exit code, decides whether the PEM reading worked; that is why
    // kOutVisu had to be erased beforehand.
    if (QFile::exists(t.Chemin(kOutVisu))) {
        resultat = commun::Lignes_CRLF(Lit_Fichier(t.Chemin(kOutVisu)));
    } else {
        // Not PEM: taken for DER.
        Openssl(commun::Ligne_Der_Pem(t.Nom(fichier), t.Nom(kInVisu)), sortie);
        if (!QFile::exists(t.Chemin(kInVisu)))
            commun::Message_Affiche(t.parent, texte(kMessageDerPem));
        Openssl(commun::Ligne_X509_Texte(t.Nom(kInVisu), t.Nom(kOutVisu)), sortie);
        if (QFile::exists(t.Chemin(kOutVisu)))
            resultat = commun::Lignes_CRLF(Lit_Fichier(t.Chemin(kOutVisu)));
        else
            commun::Message_Affiche(t.parent, texte(kMessageErreur));
    }
    commun::Fichier_Efface(t.Chemin(kInVisu));
    commun::Fichier_Efface(t.Chemin(kOutVisu));
    return resultat;
}

QByteArray SMime_X509_Subject(const Travail& t, const QString& fichier, bool* certificat)
{
    QByteArray sortie;
    // The one-line form with "/" between components and \xXX escapes,
    // which is what the subject reading expects.
    const int code = Openssl(commun::Ligne_X509_Sujet(t.Nom(fichier)), sortie);
    // All three signs are required, as the subject is taken out of the same console text as the
    // PEM block.
    const bool lu = code == 0 && sortie.contains("subject=") && sortie.contains("-----BEGIN CERTIFICATE-----");
    // Lets a caller tell a file that is no certificate from one whose subject line comes out
    // empty.
    if (certificat)
        *certificat = lu;
    return lu ? commun::Sujet_Ligne(sortie) : QByteArray();
}

} // namespace visualiseur
