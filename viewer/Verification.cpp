#include "Verification.h"

#include "Certificats.h"
#include "Commandes.h"
#include "Confiance.h"
#include "Courrier.h"
#include "Fichiers.h"
#include "MedOutil.h"
#include "MimeLecteur.h"
#include "Sujet.h"
#include "Travail.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace visualiseur {

namespace {

const QByteArray kDebutCertificat = "-----BEGIN CERTIFICATE-----";

} // namespace

QString Texte_Signataires(int nombre)
{
    return QStringLiteral("    Ce fichier porte %1 signatures, toutes vérifiées : les noms affichés sont ceux du "
                          "premier signataire ...    ")
        .arg(nombre);
}

QStringList Avis(const Resultat& r)
{
    QStringList avis;
    if (r.valide && r.document.isEmpty())
        avis << QString::fromUtf8(kSansDocument);
    if (r.valide && r.signataires > 1)
        avis << Texte_Signataires(r.signataires);
    return avis;
}

void Autorites_Prepare(const QString& programme)
{
    const QString dossier = programme + kDossierCrlca;
    const QFileInfoList entrees = QDir(dossier).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    static const QRegularExpression kHache(QStringLiteral("^[0-9a-f]{8}\\.r?[0-9]+$"));
    QStringList couverts;
    for (const QFileInfo& e : entrees) {
        if (kHache.match(e.fileName()).hasMatch())
            couverts << e.canonicalFilePath();
    }
    for (const QFileInfo& e : entrees) {
        if (kHache.match(e.fileName()).hasMatch() || couverts.contains(e.canonicalFilePath()))
            continue;
        QByteArray sortie;
        Openssl(QStringLiteral("rehash %1").arg(kDossierCrlca), sortie);
        return;
    }
}

Verification::Verification(Session& session, Poste poste)
    : m_session(session)
    , m_poste(std::move(poste))
{
}

Resultat Verification::invalide()
{
    if (m_poste.verdict)
        m_poste.verdict(false);
    return Resultat();
}

Resultat Verification::Execute(const QString& tvs)
{
    if (m_session.Pieces().isEmpty()) // no folder of its own to work in
        return invalide();
    const Travail t = m_session.Dossier_Travail();
    Resultat r;
    try {
        commun::Fichier_Decompresse(tvs, t.Chemin(kMsgCom), kPlafond);
        QByteArray message = Lit_Fichier(t.Chemin(kMsgCom));
        commun::Fichier_Efface(t.Chemin(kMsgCom));
        // Read as lines: up to the first NUL.
        const qsizetype nul = message.indexOf('\0');
        if (nul >= 0)
            message.truncate(nul);
        r = Signature(std::move(message));
    } catch (...) {
        // Whatever ended the verification, nothing vouches for the file.
        invalide();
        m_session.Travail_Supprime();
        throw;
    }
    m_session.Travail_Supprime();
    return r;
}

Resultat Verification::Signature(QByteArray message)
{
    Travail t = m_session.Dossier_Travail();
    t.parent = m_poste.fenetre;
    if (!commun::Chaine_Majuscules(Mail_Recup_Entete(message)).contains("SMIME-TYPE=SIGNED-DATA"))
        return invalide();
    for (const char* f : {kSignData, kIn, kOut, kMsg, kSMsg, kCertif})
        commun::Fichier_Efface(t.Chemin(f));
    Ecrit_Lignes(t.Chemin(kSMsg), message);
    Smime_Base64(t, Mail_Corps(message));
    message = QByteArray(); // in its files now: not held while the content is read
    // out.txt is not read again, so the decoded signature is moved rather
    // than copied; the copy raises "Fichier introuvable" when openssl wrote
    // nothing.
    if (!QFile::rename(t.Chemin(kOut), t.Chemin(kSignData)))
        commun::Fichier_Copie(t.Chemin(kOut), t.Chemin(kSignData));
    const QList<Certificat_Dump> certificats = Smime_PKCS7_Certif(t);

    // The names come only from the certificates that openssl writes after a
    // verification that succeeded, one per signer; the trust anchors are
    // exactly @CRLCA/.
    commun::Fichier_Efface(t.Chemin(kCertif));
    const QString programme = t.programme;
    const bool autorites = QFileInfo(programme + kDossierCrlca).isDir();
    int code = -1;
    QByteArray sortie;
    if (autorites) {
        Autorites_Prepare(programme);
        const auto verifie = [&](bool revocations) {
            return Openssl(commun::Ligne_Smime_Verifie(kDossierCrlca, t.Nom(kSMsg), t.Nom(kCertif),
                                                       t.Nom(kMsg), revocations),
                           sortie);
        };
        code = verifie(false);
        // Once the signer is known: its issuer's revocation lists, when
        // @CRLCA/ holds some (an issuer without any verifies as it is).
        if (code == 0 && Fichier_Taille(t.Chemin(kCertif)) > 0 && Revocations_Emetteur(t, kCertif))
            code = verifie(true);
    }
    bool certificat = false;
    QByteArray sujet;
    QByteArray signataires;
    if (code == 0 && Fichier_Taille(t.Chemin(kCertif)) > 0) {
        sujet = SMime_X509_Subject(t, kCertif, &certificat);
        signataires = Lit_Fichier(t.Chemin(kCertif));
    }
    // The signer's dump was taken with the signature's certificates.
    const auto dumpSignataire = [&] {
        const QByteArray connu = Dump_Connu(certificats, signataires);
        return connu.isEmpty() ? SMime_X509_Visu(t, kCertif) : connu;
    };
    Resultat r;
    r.valide = autorites && code == 0 && certificat && !Signature_Md5(t, kSignData, dumpSignataire());
    if (m_poste.verdict)
        m_poste.verdict(r.valide);

    // The content, whatever the verdict (a valid verification wrote it already).
    if (!r.valide)
        Openssl(commun::Ligne_Smime_Contenu(t.Nom(kSMsg), t.Nom(kMsg)), sortie);
    if (QFileInfo::exists(t.Chemin(kMsg))) {
        QByteArray contenu = Lit_Fichier(t.Chemin(kMsg));
        commun::Fichier_Efface(t.Chemin(kMsg));
        Contenu_Texte(contenu);
        if (!contenu.isEmpty()) {
            r.contenu = true;
            MimeMessage lu;
            TransfertToIdMessage(lu, std::move(contenu));
            r.document = Mail_Parts_Decompose(lu, QStringLiteral("PJ"), true,
                                              {m_session.Pieces(), programme + kDossierHtml});
        }
    }

    if (r.valide) {
        const QList<commun::Composant> composants = commun::Sujet_Composants(sujet);
        r.nom = Sujet_Nom(composants, "SN");
        r.prenom = Sujet_Nom(composants, "GN");
        r.signataires = int(signataires.count(kDebutCertificat));
    }
    return r;
}

} // namespace visualiseur
