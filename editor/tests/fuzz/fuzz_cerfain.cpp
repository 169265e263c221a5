// CERFA-In.txt as the editor reads it: its lines, the values by kind, and
// the output path of its "[Fichier]" line with its checks.
#include "CerfaIn.h"
#include "Plateforme.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// Cuts the input into lines, from which both the values and the output path are drawn, and aborts
// on a broken rule so that libFuzzer keeps the input. A stored value is never empty and holds no
// '#', line break or NUL. A path may be absent or refused; one accepted must be absolute, without
// backslash: "/a/B.CRF" passes, "a.crf" does not.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille)
{
    const QByteArray octets(reinterpret_cast<const char*>(donnees), qsizetype(taille));
    const QList<QByteArray> lignes = cerfa::CerfaIn_Lignes(octets);
    const QHash<QByteArray, QByteArray> valeurs = cerfa::CerfaIn_Valeurs(lignes);
    for (auto v = valeurs.cbegin(); v != valeurs.cend(); ++v)
        if (v.value().isEmpty() || v.key().contains('#') || v.value().contains('#') || v.value().contains('\n')
            || v.value().contains('\r') || v.value().contains('\0'))
            std::abort();
    if (const std::optional<QByteArray> fichier = cerfa::CerfaIn_Fichier(lignes)) {
        if (const std::optional<QString> accepte =
                cerfa::CerfaIn_Sortie_Verifie(commun::Ansi_Texte(*fichier), QStringLiteral("/nonexistent-tav/"))) {
            if (!accepte->startsWith(QLatin1Char('/')) || !accepte->endsWith(QLatin1String(".crf"), Qt::CaseInsensitive)
                || accepte->contains(QLatin1Char('\\')))
                std::abort();
        }
    }
    return 0;
}
