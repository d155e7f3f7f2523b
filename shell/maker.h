#pragma once
// The maker's web address, kept once in the export pack, as the about and credits windows
// show and open it.
#include "base/ansistring.h"

// The host of the address ("mercalis.example"), shown in both windows.
AnsiString MakerHost();
// The page the credits window opens: "http://" + host + "/index.html". A desktop opens
// only addresses with a scheme, so the scheme is always given.
AnsiString MakerPageUrl();
