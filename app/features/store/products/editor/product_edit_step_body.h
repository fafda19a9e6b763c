#pragma once
// The content of one editor step: the step's title over its fields. Steps keep no state
// of their own; every field reads and writes the editor's form.
#include "features/store/products/rules/product_edit_step_names.h"

class ProductEditPage;
class QWidget;

namespace product_edit_steps {

QWidget *buildStepBody(int step, ProductEditPage &editor);

} // namespace product_edit_steps
