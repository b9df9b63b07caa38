// Placeholder until amount wording lands.
#include "amount/amount_wording.h"

#include "forms/form_state.h"

Text<15> NumberWord(int n) {
    (void)n;
    return {};
}
void AmountToWords(double amount) {
    (void)amount;
    formState.amountWords.Clear();
}
