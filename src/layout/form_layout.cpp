// The form's layout for the run.
#include "layout/form_layout.h"

namespace {

// A bare form: no fields, no fill, no suffix, thousands, %Y-%m-%d.
FormLayout BareFormLayout() {
    FormLayout layout = {};
    layout.grouping = AmountGrouping::kThousands;
    layout.dateFormat = "%Y-%m-%d";
    return layout;
}

}  // namespace

FormLayout formLayout = BareFormLayout();

void ResetFormLayout() {
    formLayout = BareFormLayout();
}
