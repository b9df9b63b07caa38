// Placeholder until amount entry lands.
#include "amount/amount_entry.h"

#include "forms/form_state.h"

void PromptAmount() {
    formState.amountWords.Clear();
}
Text<10> ReadAmountText() {
    return {};
}
