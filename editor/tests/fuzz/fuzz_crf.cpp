// Any bytes as a .crf document, read as the window opens one: a multi-page
// document split into its pages (Multi_Decoupe, as Multi_Charge does),
// each page or the single page inflated, its form told, its picture
// decoded and its field section read (Page_Decode). Refusals are French
// errors; beyond that:
// - a page that reads, written again in its form, reads back the same
//   picture and fields, and writing it once more gives the same bytes;
// - what the writer makes, the joiner takes as a page;
// - a split whose pages the joiner takes joins and splits back into them.
#include "Invariant.h"

#include "Plateforme.h"
#include "TAVStream.h"

#include <cstddef>
#include <cstdint>

using namespace cerfa;
using cerfa_fuzz::Exige;

namespace {

void relit(const QByteArray& fichier)
{
    Page_Lue page;
    try {
        if (Est_Multi(fichier))
            return;  // Page_Charge refuses a page file that is multi-page
        page = Page_Decode(fichier);
    } catch (const commun::Erreur&) {
        return;
    }
    Exige(!page.image.isNull(), "a page read has a picture");
    QByteArray code;
    try {
        code = Page_Code(page.forme, page.image, page.section);
    } catch (const commun::Erreur&) {
        return;  // a picture whose bytes hold the section marker
    }
    Exige(!Est_Multi(code), "a page written is not taken for a multi-page document");
    Exige(Est_Page_Simple(code), "the joiner takes a page written");
    Page_Lue relue;
    try {
        relue = Page_Decode(code);
    } catch (const commun::Erreur&) {
        Exige(false, "a page written reads back");
    }
    Exige(relue.forme == page.forme, "same form");
    Exige(cerfa_fuzz::Memes_Pixels(page.image, relue.image), "same picture");
    if (page.forme == Forme::Donnees)
        Exige(cerfa_fuzz::Memes_Champs(page.section, relue.section), "same fields");
    Exige(Page_Code(relue.forme, relue.image, relue.section) == code, "the same bytes once more");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray octets(reinterpret_cast<const char*>(data), qsizetype(size));
    if (!Est_Multi(octets)) {
        relit(octets);
        return 0;
    }
    const QList<QByteArray> pages = Multi_Decoupe(octets);
    Exige(pages.size() <= Pages_Max, "at most 99 pages");
    qsizetype total = 0;
    bool simples = !pages.isEmpty();
    for (const QByteArray& p : pages) {
        Exige(!p.isEmpty(), "no empty page");
        total += Longueur_Entete + p.size();
        simples = simples && Est_Page_Simple(p);
        relit(p);
    }
    Exige(total <= octets.size(), "pages are parts of the document");
    if (simples) {
        QByteArray joint;
        try {
            joint = Multi_Assemble(pages);
        } catch (const commun::Erreur&) {
            Exige(false, "pages the joiner takes join");
        }
        Exige(Est_Multi(joint), "a joined document is multi-page");
        Exige(Multi_Decoupe(joint) == pages, "a joined document splits into its pages");
    }
    return 0;
}
