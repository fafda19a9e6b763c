#pragma once
// Object names of the editor's steps that tests and the keyboard walk look for, below
// the steps so that the variants step names its title as the others do.

namespace product_edit_steps {

inline constexpr const char *kTitleName = "productEditStepTitle";
inline constexpr const char *kNameField = "productName";
// A step without a text field names the control that takes the focus when it is shown.
inline constexpr const char *kFirstFocusProperty = "stepFirstFocus";

} // namespace product_edit_steps
