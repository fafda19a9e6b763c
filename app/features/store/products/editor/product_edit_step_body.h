#pragma once
// The content of one editor step: the step's title over its fields. Steps keep no state
// of their own; every field reads and writes the editor's form.
class ProductEditPage;
class QWidget;

namespace product_edit_steps {

// Object names of what tests and the keyboard walk look for.
inline constexpr const char *kTitleName = "productEditStepTitle";
inline constexpr const char *kNameField = "productName";
// A step without a text field names the control that takes the focus when it is shown.
inline constexpr const char *kFirstFocusProperty = "stepFirstFocus";

QWidget *buildStepBody(int step, ProductEditPage &editor);

} // namespace product_edit_steps
