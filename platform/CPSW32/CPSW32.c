/*
 * CPSW32.DLL, the CPS card library as this machine stands it in.
 *
 * It exports the fourteen entry points of the card library by name. The six
 * that the toolkit calls check every argument they get and answer as the
 * settings file beside the library says; the eight others only answer 0.
 *
 * Settings file: CPSW32.ini in the library's own folder, read at each call,
 * one "key=value" a line ('#' starts a comment):
 *   carte=presente|absente|invalide  card state reported (default presente)
 *   etat=N                           raw card-state word, over carte=
 *   session=acceptee|refusee         answer of the opening (default acceptee)
 *   retour_carte=N                   return code of the card calls (default 0)
 *   lad=N                            reader number word written back (default 1)
 *   certificat=PATH                  DER file handed out by CPS_LectureX509
 *   longueur_certificat=N            length claimed by CPS_LectureX509
 *   journal=PATH                     one line appended per call
 * Numbers take C notation (0x.. for hexadecimal).
 *
 * A call whose arguments are not the expected ones returns CPS_ARG_INVALIDE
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

#define CPS_EXPORT __attribute__((visibility("default")))
#define CPS_ARG_INVALIDE 0x7FFF
#define CPS_SESSION_REFUSEE 0x0F01
#define CPS_PAS_DE_CERTIFICAT 0x0F02
#define CPS_SESSION_NUMERO 4660

typedef struct {
    uint16_t NumVersionAPIs;
    uint16_t NumVersionAPI;
    uint16_t NumAPI;
    uint16_t StatusAPI;
    uint16_t StatusGestionnaire;
    uint16_t StatusInterne;
    uint16_t StatusLecteur;
    uint16_t StatusCarte;
} TCpsStatus;

typedef struct {
    uint32_t etat;
    int refusee;
    int32_t retourCarte;
    uint32_t lad;
    char certificat[4096];
    long longueurCertificat; /* -1: the file's own */
    char journal[4096];
} Reglages;

static int32_t sessionOuverte = 0; /* the number handed out, 0 when none */

typedef struct {
    Reglages* r;
    int etatFixe;
} Lecture;

static void reglage(void* contexte, const char* cle, const char* valeur)
{
    Lecture* l = contexte;
    Reglages* r = l->r;
    if (strcmp(cle, "carte") == 0 && !l->etatFixe) {
        if (strcmp(valeur, "absente") == 0)
            r->etat = 0;
        else if (strcmp(valeur, "invalide") == 0)
            r->etat = 11;
        else
            r->etat = 3;
    } else if (strcmp(cle, "etat") == 0) {
        r->etat = (uint32_t)strtoul(valeur, NULL, 0);
        l->etatFixe = 1;
    } else if (strcmp(cle, "session") == 0) {
        r->refusee = strcmp(valeur, "refusee") == 0;
    } else if (strcmp(cle, "retour_carte") == 0) {
        r->retourCarte = (int32_t)strtol(valeur, NULL, 0);
    } else if (strcmp(cle, "lad") == 0) {
        r->lad = (uint32_t)strtoul(valeur, NULL, 0);
    } else if (strcmp(cle, "certificat") == 0) {
        snprintf(r->certificat, sizeof r->certificat, "%s", valeur);
    } else if (strcmp(cle, "longueur_certificat") == 0) {
        r->longueurCertificat = strtol(valeur, NULL, 0);
    } else if (strcmp(cle, "journal") == 0) {
        snprintf(r->journal, sizeof r->journal, "%s", valeur);
    }
}

static void lisReglages(Reglages* r)
{
    char chemin[4200];
    Lecture l = {r, 0};
    memset(r, 0, sizeof *r);
    r->etat = 3;
    r->lad = 1;
    r->longueurCertificat = -1;
    reglages_dossier(chemin, sizeof chemin);
    strncat(chemin, "CPSW32.ini", sizeof chemin - strlen(chemin) - 1);
    reglages_lis(chemin, reglage, &l);
}

#define journal(r, ...) reglages_journal((r)->journal, __VA_ARGS__)

static void remplitStatus(TCpsStatus* st)
{
    st->NumVersionAPIs = 0x0300;
    st->NumVersionAPI = 784;
    st->NumAPI = 1;
    st->StatusAPI = 0;
    st->StatusGestionnaire = 0;
    st->StatusInterne = 0;
    st->StatusLecteur = 0;
    st->StatusCarte = 0;
}

#define EXIGE(cond, appel, quoi)                          \
    do {                                                  \
        if (!(cond)) {                                    \
            journal(&r, "ARG_INVALIDE %s %s", appel, quoi); \
            return CPS_ARG_INVALIDE;                      \
        }                                                 \
    } while (0)

CPS_EXPORT int32_t CPS_OuvertureSession(const char* nom1, const char* nom2, TCpsStatus* st,
                                        int32_t* session, uint32_t* numLAD)
{
    Reglages r;
    lisReglages(&r);
    EXIGE(nom1 && nom2 && st && session && numLAD, "CPS_OuvertureSession", "pointeur nul");
    EXIGE(strcmp(nom1, "CPS") == 0, "CPS_OuvertureSession", "nom1");
    EXIGE(strcmp(nom2, "TAV") == 0, "CPS_OuvertureSession", "nom2");
    journal(&r, "CPS_OuvertureSession nom1=%s nom2=%s", nom1, nom2);
    remplitStatus(st);
    if (r.refusee) {
        st->StatusGestionnaire = 1;
        return CPS_SESSION_REFUSEE;
    }
    sessionOuverte = CPS_SESSION_NUMERO;
    *session = sessionOuverte;
    *numLAD = r.lad;
    return 0;
}

CPS_EXPORT int32_t CPS_FermetureSession(int32_t session, TCpsStatus* st)
{
    Reglages r;
    lisReglages(&r);
    journal(&r, "CPS_FermetureSession session=%d", (int)session);
    EXIGE(st, "CPS_FermetureSession", "pointeur nul");
    remplitStatus(st);
    if (session != sessionOuverte || session == 0)
        return CPS_SESSION_REFUSEE;
    sessionOuverte = 0;
    return 0;
}

static int32_t carte(const Reglages* r, TCpsStatus* st, uint32_t* etat)
{
    remplitStatus(st);
    st->StatusCarte = (uint16_t)(r->etat & 0xFFFF);
    *etat = r->etat;
    return r->retourCarte;
}

CPS_EXPORT int32_t CPS_IntroductionCarte(int32_t session, int32_t cinq, TCpsStatus* st,
                                         uint32_t* etat, uint32_t* lg, uint8_t* donnees)
{
    Reglages r;
    lisReglages(&r);
    EXIGE(st && etat && lg && donnees, "CPS_IntroductionCarte", "pointeur nul");
    journal(&r, "CPS_IntroductionCarte session=%d cinq=%d etat_in=%u lg=%u", (int)session,
            (int)cinq, (unsigned)*etat, (unsigned)*lg);
    EXIGE(session == sessionOuverte && session != 0, "CPS_IntroductionCarte", "session");
    EXIGE(cinq == 5, "CPS_IntroductionCarte", "cinq");
    EXIGE(*etat == 0, "CPS_IntroductionCarte", "etat");
    EXIGE(*lg == 499, "CPS_IntroductionCarte", "lg");
    memset(donnees, 0x5A, *lg); /* the library may write up to the length */
    return carte(&r, st, etat);
}

CPS_EXPORT int32_t CPS_RetraitCarte(int32_t session, int32_t cinq, TCpsStatus* st, uint32_t* etat)
{
    Reglages r;
    lisReglages(&r);
    EXIGE(st && etat, "CPS_RetraitCarte", "pointeur nul");
    journal(&r, "CPS_RetraitCarte session=%d cinq=%d etat_in=%u", (int)session, (int)cinq,
            (unsigned)*etat);
    EXIGE(session == sessionOuverte && session != 0, "CPS_RetraitCarte", "session");
    EXIGE(cinq == 5, "CPS_RetraitCarte", "cinq");
    EXIGE(*etat == 0, "CPS_RetraitCarte", "etat");
    return carte(&r, st, etat);
}

CPS_EXPORT int32_t CPS_TestPresenceCarte(int32_t session, char type, TCpsStatus* st,
                                         uint32_t* etat, uint32_t* lg, uint8_t* donnees)
{
    Reglages r;
    lisReglages(&r);
    EXIGE(st && etat && lg && donnees, "CPS_TestPresenceCarte", "pointeur nul");
    journal(&r, "CPS_TestPresenceCarte session=%d type=%d etat_in=%u lg=%u", (int)session,
            (int)type, (unsigned)*etat, (unsigned)*lg);
    EXIGE(session == sessionOuverte && session != 0, "CPS_TestPresenceCarte", "session");
    EXIGE(type == '0', "CPS_TestPresenceCarte", "type");
    EXIGE(*etat == 0, "CPS_TestPresenceCarte", "etat");
    EXIGE(*lg == 249, "CPS_TestPresenceCarte", "lg");
    memset(donnees, 0x5A, *lg);
    return carte(&r, st, etat);
}

CPS_EXPORT int32_t CPS_LectureX509(int32_t session, char type, uint32_t* lg, uint8_t* cert,
                                   TCpsStatus* st, uint32_t* etat)
{
    Reglages r;
    lisReglages(&r);
    EXIGE(lg && cert && st && etat, "CPS_LectureX509", "pointeur nul");
    journal(&r, "CPS_LectureX509 session=%d type=%d lg=%u etat_in=%u", (int)session, (int)type,
            (unsigned)*lg, (unsigned)*etat);
    EXIGE(session == sessionOuverte && session != 0, "CPS_LectureX509", "session");
    EXIGE(type == 'S', "CPS_LectureX509", "type");
    EXIGE(*lg == 2048, "CPS_LectureX509", "lg");
    EXIGE(*etat == 0, "CPS_LectureX509", "etat");
    int32_t retour = carte(&r, st, etat);
    if (retour != 0)
        return retour;
    if (!r.certificat[0])
        return CPS_PAS_DE_CERTIFICAT;
    FILE* f = fopen(r.certificat, "rb");
    if (!f)
        return CPS_PAS_DE_CERTIFICAT;
    size_t lu = fread(cert, 1, *lg, f);
    fclose(f);
    *lg = r.longueurCertificat >= 0 ? (uint32_t)r.longueurCertificat : (uint32_t)lu;
    return 0;
}

#ifndef CPS_SIX_SEULEMENT
/* Resolved by the toolkit, never called. */
#define POINT_MUET(nom) \
    CPS_EXPORT int32_t nom(void) { return 0; }
POINT_MUET(CPS_TestSession)
POINT_MUET(CPS_PresCodePorteur)
POINT_MUET(CPS_CondenseMessage)
POINT_MUET(CPS_CalculSign2)
POINT_MUET(CPS_Genere_Alea_CPS)
POINT_MUET(CPS_DirSituationPS)
POINT_MUET(CPS_LecSituationPS)
POINT_MUET(CPS_InformationsPS2)
#endif
