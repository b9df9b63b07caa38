/*
 * Holds the shared globals; a reset sets descriptor -1, because 0 is valid.
 */
#include "forms/form_state.h"

FormState formState;
LineHistory lineHistory;

void ResetProgramState() {
    formState = {};
    formState.copyFile.fd = -1;
    lineHistory = {};
}
