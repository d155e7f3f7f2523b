#pragma once
// Registers the data-aware controls with the form reader. Called at start-up and by the
// windows that use them (calling it again is harmless).
void RegisterDbCtrlsClasses();
