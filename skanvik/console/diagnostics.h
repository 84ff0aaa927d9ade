#pragma once

// The library's diagnostics (Qt logging categories) reach standard error only when the user
// asks for them with --debug; otherwise a recorder whose output goes to a service log writes
// nothing there but fatal errors. QT_LOGGING_RULES still overrides both.
void quietDiagnostics();
void showDiagnostics();
