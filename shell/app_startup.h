#pragma once
// The application's start-up, above every library whose classes a form may name.

// Registers every class a form description may name: the report and export classes of
// the form-class list, then the windows' controls and the data-aware controls. The
// program, the tools, the test and benchmark mains call it once before the first form is
// read; calling it again is harmless.
void RegisterApplicationClasses();

// The program's modules, in the order the program starts them: the classes, the export
// pack's filters, Relato's preview windows, then the application object titled
// "Mercalis". What the program and the tools that drive its windows share.
void StartApplication();
