// The application object that widget tests need, made once per test program.
#pragma once

#include "Plateforme.h"

inline commun::Application& Appli()
{
    static int argc = 1;
    static char nom[] = "tav_test";
    static char* argv[] = {nom, nullptr};
    static commun::Application* app = new commun::Application(argc, argv);
    return *app;
}

// First member of a fixture whose other members are widgets.
struct AvecAppli {
    AvecAppli() { Appli(); }
};
