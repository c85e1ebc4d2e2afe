/* Picks the texts of the edition being built; the build defines exactly one MAILVANE_EDITION_xx. */
#ifndef MAILVANE_EDITION_H
#define MAILVANE_EDITION_H

#include "resources/resource.h"

#if defined(MAILVANE_EDITION_DE)
#include "resources/edition_de.h"
#elif defined(MAILVANE_EDITION_FR)
#include "resources/edition_fr.h"
#else
#include "resources/edition_en.h"
#endif

#endif
