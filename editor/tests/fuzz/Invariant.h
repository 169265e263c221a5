// What the editor's fuzz targets share: an invariant that does not hold
// stops the run at once, so libFuzzer keeps the input.
#pragma once

#include "TAVStream.h"

#include <QImage>

#include <cstdio>
#include <cstdlib>

namespace cerfa_fuzz {

inline void Exige(bool vrai, const char* quoi)
{
    if (!vrai) {
        std::fprintf(stderr, "==ERROR: invariant broken: %s\n", quoi);
        std::abort();
    }
}

// The same pixels, whatever the two pictures' formats.
inline bool Memes_Pixels(const QImage& a, const QImage& b)
{
    return a.size() == b.size()
        && a.convertToFormat(QImage::Format_RGB32) == b.convertToFormat(QImage::Format_RGB32);
}

inline bool Memes_Champs(const cerfa::Section_Champs& a, const cerfa::Section_Champs& b)
{
    if (a.Taille_Matrice != b.Taille_Matrice || a.Champs.size() != b.Champs.size())
        return false;
    for (size_t i = 0; i < a.Champs.size(); ++i) {
        const cerfa::Champ_Lu& x = a.Champs[i];
        const cerfa::Champ_Lu& y = b.Champs[i];
        if (x.Left != y.Left || x.Top != y.Top || x.Width != y.Width || x.Kind != y.Kind
            || x.Text != y.Text)
            return false;
    }
    return true;
}

} // namespace cerfa_fuzz
