#pragma once
// Registers every class a report form may name with the class registry and the colour
// names with the property tables: Relato's report classes, the export pack's settings
// component and printables, the text and CSV components. The application's start-up list
// calls it first (shell/app_startup.h); below the windows, the report-form fuzz target calls
// it alone. Calling it again is harmless. Explicit, since a static library drops a unit
// nothing refers to, and its static initialisers with it.
void RegisterFormClasses();
