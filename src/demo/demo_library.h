#pragma once
// A synthetic MIDIOUT.DLL of our own composition: the built-in demo and the tests' fixture.
#include "common/bytes.h"

ByteBuffer BuildDemoLibrary();
