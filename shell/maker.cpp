/*
 * Cuts the export pack's web address down to its host and builds the page address from that.
 */
#include "shell/maker.h"

#include "xpexport/settings.h"

AnsiString MakerHost()
{
    AnsiString host = kXpWebAddress;
    if (const auto scheme = host.find("://"); scheme != AnsiString::npos)
        host.erase(0, scheme + 3);
    if (const auto path = host.find_first_of("/?#"); path != AnsiString::npos)
        host.erase(path);
    return host;
}

AnsiString MakerPageUrl()
{
    return "http://" + MakerHost() + "/index.html";
}
