// The Vitale card's text as the editor reads it: lines, the persons (at most
// 20, each with its row) and each person's values.
#include "Vitale.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille)
{
    if (taille > std::size_t(cerfa::Taille_Tampon_Vitale))
        return 0;
    const QByteArray octets(reinterpret_cast<const char*>(donnees), qsizetype(taille));
    const cerfa::Vitale_Liste liste = cerfa::Vitale_Idents(cerfa::Vitale_Texte(octets));
    if (liste.idents.size() > cerfa::Idents_Max || liste.idents.size() != liste.lignes.size())
        std::abort();
    for (qsizetype i = 0; i < liste.idents.size(); ++i) {
        if (liste.idents[i].isEmpty() || liste.lignes[i].size() != 40)
            std::abort();
        const cerfa::Vitale_Personne p = cerfa::Vitale_Lit(liste.idents[i], 2026);
        if (!p.Naissance.isEmpty() && p.Naissance.size() != 10)
            std::abort();
        if (p.Immat.size() > 13 || p.Cle.size() > 2)
            std::abort();
    }
    return 0;
}
