// The form's layout for the run.
#include "layout/form_layout.h"

FormLayout formLayout = {};

void ResetFormLayout() {
    formLayout = {};
    formLayout.grouping = AmountGrouping::kThousands;
    formLayout.dateFormat = "%Y-%m-%d";
}
