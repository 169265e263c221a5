/*
 * api_lec.dll, the Vitale card library as this machine stands it in.
 *
 * It exports the three entry points the editor calls, checks every argument
 * it gets as the card library checks its own, and answers as the settings
 * file beside it says. The card is an XML file; the bytes it hands out are
 * that file's, the rest of the caller's buffer filled with FILLER.
 *
 * Settings file: api_lec.ini in the library's own folder, read at each call,
 * one "key=value" a line ('#' starts a comment):
 *   carte=PATH     the card's XML (relative to the library's folder); none,
 *                  or a file that cannot be read: no card in the reader
 *   init=N         result of Hn_Init (default 0, ready)
 *   lecture=N      result of Hn_LectureVitale with a card (default 104)
 *   taille=N       size reported by Hn_LectureVitale (default: the bytes
 *                  written)
 *   journal=PATH   one line appended per call (relative to the folder)
 * Numbers take C notation (0x.. for hexadecimal).
 *
 * A call whose arguments are not the expected ones returns HN_ARG_INVALIDE
 * and writes "ARG_INVALIDE <call> <what>" to the journal.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "../Reglages.h"

#define HN_EXPORT __attribute__((visibility("default")))
#define HN_ARG_INVALIDE 0x7FFF
#define HN_PAS_DE_CARTE 101
#define HN_LECTURE_FAITE 104
#define HN_TAILLE_TAMPON 102400
#define FILLER 0x5A

typedef struct {
    char dossier[4096];
    char carte[4096];
    int32_t init;
    int32_t lecture;
    int tailleFixee;
    int32_t taille;
    char journal[4096];
} Reglages;

static int initialise = 0;

/* A path of the settings: absolute as it stands, else in the folder. */
static void chemin(const Reglages* r, const char* valeur, char* sortie, size_t taille)
{
    if (valeur[0] == '/' || valeur[0] == '\0')
        snprintf(sortie, taille, "%s", valeur);
    else
        snprintf(sortie, taille, "%s%s", r->dossier, valeur);
}

static void reglage(void* contexte, const char* cle, const char* valeur)
{
    Reglages* r = contexte;
    if (strcmp(cle, "carte") == 0)
        chemin(r, valeur, r->carte, sizeof r->carte);
    else if (strcmp(cle, "init") == 0)
        r->init = (int32_t)strtol(valeur, NULL, 0);
    else if (strcmp(cle, "lecture") == 0)
        r->lecture = (int32_t)strtol(valeur, NULL, 0);
    else if (strcmp(cle, "taille") == 0) {
        r->taille = (int32_t)strtol(valeur, NULL, 0);
        r->tailleFixee = 1;
    } else if (strcmp(cle, "journal") == 0)
        chemin(r, valeur, r->journal, sizeof r->journal);
}

static void lisReglages(Reglages* r)
{
    char fichier[4200];
    memset(r, 0, sizeof *r);
    r->lecture = HN_LECTURE_FAITE;
    reglages_dossier(r->dossier, sizeof r->dossier);
    snprintf(fichier, sizeof fichier, "%sapi_lec.ini", r->dossier);
    reglages_lis(fichier, reglage, r);
}

#define journal(r, ...) reglages_journal((r)->journal, __VA_ARGS__)

#define EXIGE(cond, appel, quoi)                            \
    do {                                                    \
        if (!(cond)) {                                      \
            journal(&r, "ARG_INVALIDE %s %s", appel, quoi); \
            return HN_ARG_INVALIDE;                         \
        }                                                   \
    } while (0)

HN_EXPORT int32_t Hn_Init(const char* dossier, int32_t* variable, int32_t* erreur)
{
    Reglages r;
    lisReglages(&r);
    EXIGE(dossier && variable && erreur, "Hn_Init", "pointeur nul");
    journal(&r, "Hn_Init dossier=%s erreur_in=%d", dossier, (int)*erreur);
    EXIGE(strcmp(dossier, r.dossier) == 0, "Hn_Init", "dossier");
    EXIGE(*erreur == 0, "Hn_Init", "erreur");
    *variable = 1;
    if (r.init != 0) {
        *erreur = r.init;
        return r.init;
    }
    initialise = 1;
    return 0;
}

HN_EXPORT int32_t Hn_LectureVitale(int32_t zero, uint8_t* tampon, int32_t* taille,
                                   int32_t* variable, int32_t* erreur)
{
    Reglages r;
    lisReglages(&r);
    EXIGE(tampon && taille && variable && erreur, "Hn_LectureVitale", "pointeur nul");
    journal(&r, "Hn_LectureVitale zero=%d taille_in=%d erreur_in=%d", (int)zero, (int)*taille,
            (int)*erreur);
    EXIGE(initialise, "Hn_LectureVitale", "init");
    EXIGE(zero == 0, "Hn_LectureVitale", "zero");
    EXIGE(*taille == HN_TAILLE_TAMPON, "Hn_LectureVitale", "taille");
    EXIGE(*erreur == 0, "Hn_LectureVitale", "erreur");
    *variable = 1;
    memset(tampon, FILLER, (size_t)*taille);
    FILE* f = r.carte[0] ? fopen(r.carte, "rb") : NULL;
    if (!f) {
        *taille = 0;
        *erreur = HN_PAS_DE_CARTE;
        journal(&r, "Hn_LectureVitale -> %d", HN_PAS_DE_CARTE);
        return HN_PAS_DE_CARTE;
    }
    size_t lu = fread(tampon, 1, HN_TAILLE_TAMPON, f);
    fclose(f);
    *taille = r.tailleFixee ? r.taille : (int32_t)lu;
    journal(&r, "Hn_LectureVitale -> %d taille=%d", (int)r.lecture, (int)*taille);
    return r.lecture;
}

#ifndef HN_SANS_FINIR
HN_EXPORT int32_t Hn_Finir(int32_t* erreur)
{
    Reglages r;
    lisReglages(&r);
    EXIGE(erreur, "Hn_Finir", "pointeur nul");
    journal(&r, "Hn_Finir erreur_in=%d", (int)*erreur);
    EXIGE(*erreur == 0, "Hn_Finir", "erreur");
    initialise = 0;
    return 0;
}
#endif
