// Any bytes as a coordinates file, read as a page built from it reads it:
// its lines (cut at CR LF, LF or CR, up to a NUL) stored as CR LF lines,
// then read as a field section. Refusals are French errors; beyond that,
// the stored lines read back as the same lines, and a section that reads,
// written again, reads back the same fields.
#include "Invariant.h"

#include "Plateforme.h"
#include "TAVStream.h"

#include <cstddef>
#include <cstdint>

using namespace cerfa;
using cerfa_fuzz::Exige;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray octets(reinterpret_cast<const char*>(data), qsizetype(size));
    const QList<QByteArray> lignes = Texte_Lignes(octets);
    QByteArray texte;
    for (const QByteArray& l : lignes)
        texte += l + "\r\n";
    Exige(Texte_Lignes(texte) == lignes, "CR LF lines read back as the same lines");
    Section_Champs section;
    try {
        section = Section_Analyse(lignes);
    } catch (const commun::Erreur&) {
        return 0;
    }
    Exige(section.Taille_Lue == !lignes.isEmpty(), "line 0 read when there is one");
    Exige(section.Champs.size() == size_t(std::max<qsizetype>(0, lignes.size() - 1)),
          "one field a line");
    Section_Champs relue;
    try {
        relue = Section_Analyse(Texte_Lignes(Section_Texte(section)));
    } catch (const commun::Erreur&) {
        Exige(false, "a section written reads back");
    }
    Exige(cerfa_fuzz::Memes_Champs(section, relue), "same fields");
    return 0;
}
