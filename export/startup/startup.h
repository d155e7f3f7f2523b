#pragma once
// Registers every class a report form may name with the class registry and the colour
// names with the property tables: Relato's report classes, the export pack's settings
// component and printables, the text and CSV components. The program, the tools, the
// test and benchmark mains call it once before the first form is read; calling it again
// is harmless. Explicit, since a static library drops a unit nothing refers to, and its
// static initialisers with it.
void RegisterFormClasses();
