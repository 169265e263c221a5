// The screen of the editor's tests in real windows (under Xvfb): taken
// whole and waited for (the red of the overlays' text is counted by
// FenetreCerfa.h).
#pragma once

#include "FenetreCerfa.h"
#include "TestOutils.h"

#include <QImage>
#include <QRect>
#include <QTest>

#include <functional>

namespace cerfatest {

// The whole X screen (null when it cannot be taken).
inline QImage Ecran()
{
    const tavtest::Resultat r = tavtest::Lance(QStringLiteral("/usr/bin/import"),
                                               {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("png:-")});
    return QImage::fromData(r.sortie, "PNG");
}

// Waits until the screen shows what is asked (or the time is up), and
// returns that screen.
inline QImage Ecran_Quand(const std::function<bool(const QImage&)>& condition, int ms = 20000)
{
    QImage im;
    [[maybe_unused]] const bool vu = QTest::qWaitFor([&] {
        im = Ecran();
        return !im.isNull() && condition(im);
    }, ms);
    return im;
}

} // namespace cerfatest
