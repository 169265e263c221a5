// The program's wiring: once installed, every slot whose unit is part of
// the editor is filled, and installing again starts from empty slots.
#include "Extensions.h"
#include "TestOutils.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <typeinfo>

using namespace cerfa;

namespace {

using Fente = std::function<void(TForm1&)> Extensions::*;
struct Cas {
    const char* nom;
    Fente fente;
    const char* unite;  // the unit that fills it, as editor/<unite>.cpp
};
const Cas Fentes[] = {
    {"CPS_Recherche", &Extensions::CPS_Recherche, "Recherches"},
    {"Vitale_Recherche", &Extensions::Vitale_Recherche, "Recherches"},
    {"CerfaIn_Traite", &Extensions::CerfaIn_Traite, "CerfaIn"},
    {"ImprimerCERFA", &Extensions::ImprimerCERFA, "Unit3"},
    {"CrerCERFA", &Extensions::CrerCERFA, "Creation"},
    {"CrerCERFAFichier", &Extensions::CrerCERFAFichier, "Creation"},
    {"CrerCERFAMultiPage", &Extensions::CrerCERFAMultiPage, "Creation"},
    {"Signature", &Extensions::Signature, "Securisation"},
    {"Chiffrement", &Extensions::Chiffrement, "Securisation"},
    {"SignatureCryptage", &Extensions::SignatureCryptage, "Securisation"},
};

// A unit is part of the editor once its source is.
bool construite(const char* unite)
{
    return QFileInfo::exists(tavtest::Dossier_Source() + QStringLiteral("/editor/") + QLatin1String(unite)
                             + QStringLiteral(".cpp"));
}

} // namespace

TEST(Extensions, ChaqueUniteConstruiteRemplitSesFentes)
{
    ASSERT_TRUE(construite("Extensions")) << "no source tree at TAV_SOURCE_DIR";
    // Left over from an earlier wiring: installing starts afresh.
    const auto reste = [](TForm1&) {};
    for (const Cas& c : Fentes)
        Extensions_Editeur().*c.fente = reste;
    Extensions_Installe();
    for (const Cas& c : Fentes) {
        const std::function<void(TForm1&)>& f = Extensions_Editeur().*c.fente;
        if (construite(c.unite))
            EXPECT_TRUE(f && f.target_type() != typeid(reste)) << c.nom << ": " << c.unite << " is built, the slot is empty";
        else
            EXPECT_FALSE(f) << c.nom << ": filled although " << c.unite << " is not built";
    }
    Extensions_Editeur() = Extensions();
}
