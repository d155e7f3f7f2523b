#pragma once
// Registers the data-aware controls with the form reader. Called from the application's
// start-up list (calling it again is harmless).
void RegisterDbCtrlsClasses();
