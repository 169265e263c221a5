/*
 * Builds the arguments for openssl and pkcs11-tool and runs nothing itself; the program's own name
 * is in none of the lines. The pkcs11-tool arguments are a list, one string each, while the
 * one-shot openssl lines are single strings whose file names go through Ligne_Cite. The two lines
 * for the interactive console come back as bytes converted by Texte_Ansi, without a line end.
 */
#include "Commandes.h"

#include "Plateforme.h"

namespace commun {

namespace {

QString c(const QString& nom)
{
    return Ligne_Cite(nom);
}

} // namespace

QStringList Ligne_Pkcs11_Certificat(const QString& der, const QString& windows)
{
    return {QStringLiteral("-r"), QStringLiteral("--type"), QStringLiteral("cert"),
            QStringLiteral("--id"), QLatin1String(kIdCle), QStringLiteral("--output-file"), der,
            QStringLiteral("--module"), Chemin(windows, QLatin1String(kModuleCarte))};
}

QString Ligne_Der_Pem(const QString& der, const QString& pem)
{
    // Both names go into one call of arg, which fills the markers in a single pass. With chained
    // calls, a file named a%2.cer would have its own %2 replaced by the second name.
    return QStringLiteral("x509 -in %1 -inform DER -out %2 -outform PEM").arg(c(der), c(pem));
}

QString Ligne_X509_Sujet(const QString& certificat)
{
    return QStringLiteral("x509 -subject -nameopt compat -in %1").arg(c(certificat));
}

QString Ligne_X509_Texte(const QString& certificat, const QString& sortie)
{
    return QStringLiteral("x509 -in %1 -text -out %2 ").arg(c(certificat), c(sortie));
}

QString Ligne_Base64_Decode(const QString& in, const QString& out)
{
    return QStringLiteral("enc -d -base64 -in %1 -out %2").arg(c(in), c(out));
}

QString Ligne_Pkcs7_Certificats(const QString& signature, const QString& sortie)
{
    return QStringLiteral("pkcs7 -inform DER -in %1 -print_certs -out %2").arg(c(signature), c(sortie));
}

QString Ligne_Smime_Verifie(const QString& autorites, const QString& in, const QString& signataire,
                            const QString& out, bool revocations)
{
    // No blank stands before %5 because its text brings one: with revocations the line reads
    // "-no-CAstore -crl_check -in", without them "-no-CAstore -in".
    return QStringLiteral("smime -verify -CApath %1 -no-CAfile -no-CAstore%5 -in %2 -signer %3 -out %4")
        .arg(c(autorites), c(in), c(signataire), c(out),
             revocations ? QStringLiteral(" -crl_check") : QString());
}

QString Ligne_X509_Hachage_Emetteur(const QString& certificat)
{
    return QStringLiteral("x509 -noout -issuer_hash -in %1").arg(c(certificat));
}

QString Ligne_Smime_Contenu(const QString& in, const QString& out)
{
    return QStringLiteral("smime -verify -in %1 -noverify -out %2").arg(c(in), c(out));
}

QByteArray Ligne_Moteur(const QString& windows)
{
    // The -pre commands are carried out in order: SO_PATH must come before LOAD, and MODULE_PATH
    // after it, since it is the loaded engine that understands it. Each prefix is joined to its
    // path before quoting, so that both stay one word.
    const QString ligne = QStringLiteral("engine -t dynamic -pre ")
        + c(QStringLiteral("SO_PATH:") + Chemin(windows, QLatin1String(kMoteurPkcs11)))
        + QStringLiteral(" -pre ID:pkcs11 -pre LIST_ADD:1 -pre LOAD -pre ")
        + c(QStringLiteral("MODULE_PATH:") + Chemin(windows, QLatin1String(kModuleCarte)));
    return Texte_Ansi(ligne);
}

QByteArray Ligne_Signature(const QString& code, const QString& signataire, const QString& in,
                           const QString& out)
{
    // Room for the whole line and its line end: no copy of the code is
    // left behind by a reallocation.
    QByteArray ligne;
    // A code of 4 characters with names of 36 in all reserves 512 + 4 * 40 = 672 bytes.
    ligne.reserve(512 + 4 * (code.size() + signataire.size() + in.size() + out.size()));
    ligne += "smime -sign -engine pkcs11 -passin ";
    QString argument;
    // "pass:" takes 5 characters, so the 8 extra ones let the code be appended without a
    // reallocation.
    argument.reserve(code.size() + 8);
    argument += QStringLiteral("pass:");
    argument += code;
    QString passe = Ligne_Cite(argument);
    // If passe shares its characters with argument, this fill first gives argument a copy of its
    // own; the shared original is then overwritten by the fill of passe, which must wait until the
    // bytes have been made from it.
    argument.fill(QChar(0));
    QByteArray octets = Texte_Ansi(passe);
    ligne += octets;
    octets.fill('\0');
    passe.fill(QChar(0));
    ligne += " -signer \"";
    ligne += Texte_Ansi(signataire);
    ligne += "\" -in \"";
    ligne += Texte_Ansi(in);
    ligne += "\" -keyform engine -inkey ";
    ligne += kIdCle;
    ligne += " -nodetach -out \"";
    ligne += Texte_Ansi(out);
    ligne += "\"";
    return ligne;
}

} // namespace commun
