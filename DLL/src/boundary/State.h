// The library's one process-wide state, the one the nine exports use.
#pragma once

#include "DecoderCore.h"

// Created on first use as MakeLibraryState() makes it.
LibraryState& TheLibraryState();
