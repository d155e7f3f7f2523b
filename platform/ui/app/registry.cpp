/*
 * Defines the shared array of window flags, all false at start.
 */
#include "ui/app/registry.h"

std::array<bool, kJanelas> JanelasAbertas{};
