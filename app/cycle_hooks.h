/* What the program hands the check cycle: the new-mail sound, the notice and the read walk. */
#ifndef MAILVANE_CYCLE_HOOKS_H
#define MAILVANE_CYCLE_HOOKS_H

#include "mail/check_cycle.h"

/* The hooks of the running program. */
CycleHooks ProgramCycleHooks(void);

#endif
