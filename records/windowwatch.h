#pragma once
// Calls back whenever a record window becomes the active window, so that it reads again
// what other windows or programs saved meanwhile.
#include <functional>

class TForm;
class TActivationWatch;

// The watch lives as long as the form's widget.
TActivationWatch* WatchActivation(TForm* form, std::function<void()> activated);
