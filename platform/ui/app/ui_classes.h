#pragma once
// Registers the class library's control, menu, action, image-list and dialog classes and
// the cursor names with the form reader. Called from the application's start-up list
// (calling it again is harmless): a static initialiser in a static library would be
// dropped by the linker.
void RegisterUiClasses();
