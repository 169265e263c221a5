#include "Extensions.h"
#include "Securisation.h"
#include "Unit3.h"

// Each unit that owns slots adds its header here and its call below.
#include "CerfaIn.h"
#include "Creation.h"
#include "Recherches.h"

namespace cerfa {

Extensions& Extensions_Editeur()
{
    static Extensions e;
    return e;
}

void Extensions_Installe()
{
    Extensions& x = Extensions_Editeur();
    x = Extensions();
    Recherches_Branche(x);
    CerfaIn_Branche(x);
    Creation_Branche(x);
    Impression_Installe();
    Securisation_Installe();
    (void)x;
}

} // namespace cerfa
