// A scripted source of cursor and key states for the poller and the
// placement handlers: tests set what the platform would answer; each
// reading takes a snapshot of it, and the fake records what was asked.
#pragma once

#include "HookTimer.h"

#include <array>
#include <functional>
#include <set>

namespace tavtest {

class Entrees_Fausses : public cerfa::Etat_Entrees {
public:
    // What the platform holds now.
    QPoint curseur;
    std::array<bool, 256> bas{};
    // Called at the start of each reading (to move things between two).
    std::function<void(Entrees_Fausses&)> avantReleve;

    // What was asked.
    int releves = 0;
    int relevesClavier = 0;
    mutable std::set<int> demandes;

    void Releve(bool clavier) override
    {
        ++releves;
        if (clavier)
            ++relevesClavier;
        if (avantReleve)
            avantReleve(*this);
        m_curseur = curseur;
        m_bas = bas;
        m_clavier = clavier;
    }
    QPoint Curseur() const override { return m_curseur; }
    bool Enfoncee(int code) const override
    {
        demandes.insert(code);
        if (code < 0 || code > 255)
            return false;
        const bool souris = code == 1 || code == 2 || code == 4 || (code >= 16 && code <= 18);
        return (souris || m_clavier) && m_bas[code];
    }

private:
    QPoint m_curseur;
    std::array<bool, 256> m_bas{};
    bool m_clavier = false;
};

} // namespace tavtest
