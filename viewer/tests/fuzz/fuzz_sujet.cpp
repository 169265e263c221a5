// Any bytes as openssl's subject output: the reading and the decoding
// table never crash and never make a text longer.
#include "Sujet.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray texte(reinterpret_cast<const char*>(data), qsizetype(size));
    if (visualiseur::Charset_UTF8(texte).size() > texte.size())
        __builtin_trap();
    const auto composants = commun::Sujet_Composants(commun::Sujet_Ligne(texte));
    visualiseur::Sujet_Nom(composants, "SN");
    visualiseur::Sujet_Nom(composants, "GN");
    commun::Sujet_Texte(texte);
    return 0;
}
