// Any bytes as the coordinates file of "Créer CERFA Fichier": the first
// four pick the picture's size (a page 900 wide, or another width), the
// rest is the file. The check before any write raises a French error or
// gives fields inside the page's frame, with a character size the page can
// show; written again as a field section they read back the same; and
// each field's overlay on that page has a rectangle a widget can take.
#include "Invariant.h"

#include "Plateforme.h"
#include "TAVStream.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace cerfa;
using cerfa_fuzz::Exige;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    const int w = (data[0] & 1) ? 900 : 1 + ((data[0] << 8 | data[1]) % 4000);
    const int h = 1 + ((data[2] << 8 | data[3]) % 6000);
    const QByteArray octets(reinterpret_cast<const char*>(data + 4), qsizetype(size - 4));
    const QSize cadre = Cadre_Page(QSize(w, h));
    Section_Champs section;
    try {
        section = Coordonnees_Analyse(octets, cadre);
    } catch (const commun::Erreur& e) {
        Exige(!e.texte().isEmpty(), "a refusal says why");
        return 0;
    }
    Exige(section.Taille_Lue && section.Taille_Matrice > 0, "a size the page can show");
    // The reader's scales for that picture.
    const double ex = w == 900 ? 1.0 : double(w) / 900, ey = w == 900 ? 1.0 : double(h) / 1273;
    for (const Champ_Lu& c : section.Champs) {
        Exige(Champ_Dans_Cadre(c.Left, c.Top, c.Width, cadre), "fields inside the frame");
        const QRect r = Champ_Rectangle(c.Left, c.Top, c.Width, 18, ex, ey);
        Exige(std::abs(r.left()) <= Position_Max && std::abs(r.top()) <= Position_Max && r.width() >= 0
                  && r.width() <= Position_Max && r.height() == 18,
              "an overlay rectangle a widget can take");
    }
    Section_Champs relue;
    try {
        relue = Coordonnees_Analyse(Section_Texte(section), cadre);
    } catch (const commun::Erreur&) {
        Exige(false, "a section accepted, written again, is accepted");
    }
    Exige(cerfa_fuzz::Memes_Champs(section, relue), "the same fields read back");
    return 0;
}
