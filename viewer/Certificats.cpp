#include "Certificats.h"

#include "Courrier.h"
#include "Fichiers.h"
#include "MedOutil.h"
#include "Moteur.h"
#include "Plateforme.h"
#include "Sujet.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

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

void Ecrit_Lignes(const QString& chemin, const QByteArray& t)
{
    QFile f(chemin);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        commun::Erreur_Creation(chemin);
    // Line by line through a buffer, so that a large text is not copied whole.
    QByteArray tampon;
    const char* d = t.constData();
    const qsizetype n = t.size();
    auto vide = [&] {
        if (f.write(tampon) != tampon.size())
            commun::Erreur_ES(ENOSPC);
        tampon.clear();
    };
    qsizetype i = 0;
    const qsizetype nul = t.indexOf('\0');
    const qsizetype fin = nul < 0 ? n : nul;
    while (i < fin) {
        qsizetype e = i;
        while (e < fin && d[e] != '\r' && d[e] != '\n')
            ++e;
        tampon.append(d + i, e - i);
        tampon.append("\r\n", 2);
        if (tampon.size() >= 65536)
            vide();
        if (e < fin && d[e] == '\r' && e + 1 < fin && d[e + 1] == '\n')
            ++e;
        i = e + 1;
    }
    vide();
    if (!f.flush())
        commun::Erreur_ES(ENOSPC);
    f.close();
}

QByteArray Lit_Fichier(const QString& chemin)
{
    QFile f(chemin);
    if (!f.open(QIODevice::ReadOnly))
        commun::Erreur_Ouverture(chemin);
    return f.readAll();
}

void Smime_Base64(const Travail& t, const QByteArray& corps)
{
    commun::Fichier_Efface(t.Chemin(kOut));
    commun::Fichier_Efface(t.Chemin(kIn));
    Ecrit_Lignes(t.Chemin(kIn), corps);
    QByteArray sortie;
    Openssl(QStringLiteral("enc -d -base64 -in %1 -out %2").arg(t.Nom(kIn), t.Nom(kOut)), sortie);
    commun::Fichier_Efface(t.Chemin(kIn));
}

void Smime_PKCS7_Certif(const Travail& t, const QByteArray& message)
{
    try {
        commun::Fichier_Efface(t.Chemin(kIn));
        commun::Fichier_Efface(t.Chemin(kOut));
        commun::Fichier_Efface(t.Chemin(kCertif));
        Ecrit_Lignes(t.Chemin(kIn), message);
        QByteArray sortie;
        Openssl(QStringLiteral("smime -pk7out -in %1 -out %2").arg(t.Nom(kIn), t.Nom(kOut)), sortie);
        Openssl(QStringLiteral("pkcs7 -in %1 -print_certs -out %2").arg(t.Nom(kOut), t.Nom(kCertif)), sortie);
        if (Fichier_Taille(t.Chemin(kCertif)) > 0) {
            QByteArray liste = Texte_Lignes(Lit_Fichier(t.Chemin(kCertif)));
            for (int n = 1; n <= kCertificatsMax; ++n) {
                const qsizetype b = liste.indexOf(kDebut);
                const qsizetype e = b < 0 ? -1 : liste.indexOf(kFin, b);
                if (e < 0)
                    break;
                const qsizetype taille = e + kFin.size() - b;
                const QString nom = Certif_N(n);
                Ecrit_Lignes(t.Chemin(nom), liste.mid(b, taille));
                liste.remove(b, taille);
                if (SMime_X509_Visu(t, nom).contains("Digital Signature"))
                    commun::Fichier_Copie(t.Chemin(nom), t.Chemin(kCertif));
            }
        }
        commun::Fichier_Efface(t.Chemin(kIn));
        commun::Fichier_Efface(t.Chemin(kOut));
    } catch (const commun::Erreur&) {
        commun::Message_Affiche(t.parent, texte(kMessageExtraction));
    }
}

QByteArray SMime_X509_Visu(const Travail& t, const QString& fichier)
{
    QByteArray resultat;
    commun::Fichier_Efface(t.Chemin(kInVisu));
    commun::Fichier_Efface(t.Chemin(kOutVisu));
    QByteArray sortie;
    Openssl(QStringLiteral("x509 -in %1 -text -out %2 ").arg(commun::Ligne_Cite(t.Nom(fichier)), t.Nom(kOutVisu)),
            sortie);
    if (QFile::exists(t.Chemin(kOutVisu))) {
        resultat = Texte_Lignes(Lit_Fichier(t.Chemin(kOutVisu)));
    } else {
        // Not PEM: taken for DER.
        Openssl(QStringLiteral("x509 -in %1 -inform DER -out %2 -outform PEM")
                    .arg(commun::Ligne_Cite(t.Nom(fichier)), t.Nom(kInVisu)),
                sortie);
        if (!QFile::exists(t.Chemin(kInVisu)))
            commun::Message_Affiche(t.parent, texte(kMessageDerPem));
        Openssl(QStringLiteral("x509 -in %1 -text -out %2 ").arg(t.Nom(kInVisu), t.Nom(kOutVisu)), sortie);
        if (QFile::exists(t.Chemin(kOutVisu)))
            resultat = Texte_Lignes(Lit_Fichier(t.Chemin(kOutVisu)));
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
    const int code =
        Openssl(QStringLiteral("x509 -subject -nameopt compat -in %1").arg(commun::Ligne_Cite(t.Nom(fichier))), sortie);
    const bool lu = code == 0 && sortie.contains("subject=") && sortie.contains("-----BEGIN CERTIFICATE-----");
    if (certificat)
        *certificat = lu;
    return lu ? Sujet_Ligne(sortie) : QByteArray();
}

} // namespace visualiseur
