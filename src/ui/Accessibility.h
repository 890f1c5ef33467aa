#pragma once

namespace hourglen::ui {

/// Gives the primitives their roles for screen readers (the sheet a dialog, the banner an
/// alert, the toast and the notice a status). Safe to call more than once.
void installAccessibleRoles();

} // namespace hourglen::ui
